/*
 * Brings the user's data folder into working order: makes or takes over the folder tree, fetches
 * changed files from a download folder and installs databases and the style sheet. Downloads land
 * in the Update sub-folder first, and rebuildProfile installs from there, so an installation can
 * also use what an earlier run fetched. File sizes decide both what is fetched and which existing
 * files are replaced. recordStartState has to run before the data folder is made, because its
 * flags choose between a first run, a takeover and an ordinary run. HashTest uses the same listing
 * and download path but installs nothing.
 */
#include "sync/Provisioning.h"

#include <stdio.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include "app/Db.h"
#include "app/LogLines.h"
#include "common/DatabaseCheck.h"
#include "common/PlainName.h"
#include "common/RuFormat.h"
#include "common/SafeFile.h"
#include "common/myfunc.h"
#include "service/ServiceRequest.h"

namespace tv::provision {

namespace {

// Bytes in one megabyte, kept as a double so that dividing a byte count by it keeps the fraction.
constexpr double kMb = 1048576.0;

// Sub-folders of a first run, and those every run makes sure of, in their order.
const char* const kFirstRunFolders[] = {"/Update", "/LocalSett", "/ExcelShablon", "/Mail",     "/Error",
                                        "/Img",    "/Mail/Other", "/Arhiv",       "/MessFiles"};
// The empty first entry stands for the data folder itself, which has to exist before its
// sub-folders; likewise "/Mail" comes before "/Mail/Other". "/Img" is made on a first run only.
const char* const kEveryRunFolders[] = {"",          "/Update", "/Error",  "/Mail",     "/LocalSett",
                                        "/Mail/Other", "/ExcelShablon", "/Arhiv", "/MessFiles"};

// Returns the text between the first link opening and the next quote followed directly by ">", so
// <a href="webchat.css"> gives webchat.css. A line without such a link, or with an empty target,
// sets has to false. Later links on the same line are not looked at.
QString linkTarget(const QString& line, bool* has) {
  static const QString open = QStringLiteral("<a href=\"");
  static const QString close = QStringLiteral("\">");
  *has = false;
  const qsizetype a = line.indexOf(open);
  if (a < 0) return QString();
  const qsizetype from = a + open.size();
  const qsizetype b = line.indexOf(close, from);
  if (b < 0) return QString();
  const QString target = line.mid(from, b - from);
  *has = !target.isEmpty();
  return target;
}

// Builds the common request with a text reply, as the listing needs; downloadFile switches the
// decoding to bytes for file contents.
service::Request request(service::Request::Method method, const QString& path, int timeoutMs = 3000) {
  service::Request r;
  r.method = method;
  r.path = path;
  r.readTimeoutMs = timeoutMs;  // an idle time-out: a long download goes on while bytes flow
  r.decoding = service::ReplyDecoding::Text;
  return r;
}

// A complete body replaces the file in one step; a failure leaves the earlier file.
bool storeDownload(const QString& path, const QByteArray& bytes, QString* error) {
  return safefile::writeAtomic(path, bytes, safefile::kPrivateFile, error);
}

// The change test: fetched when Update has no such file, or its size is not the announced one.
bool changed(const QString& name, qint64 announced, const QString& local) {
  if (!QFileInfo::exists(local)) return true;
  // The name is the same on both sides, so the size alone decides: for "a.css" announced with 10
  // bytes and stored with 12, "a.css10" is hashed against "a.css12" and the file is fetched. A
  // changed file of equal length counts as unchanged.
  return myfunc::md5(name + QString::number(announced)) != myfunc::md5(name + QString::number(myfunc::GetFileSize(local)));
}

bool sizesDiffer(const QString& a, const QString& b) { return myfunc::GetFileSize(a) != myfunc::GetFileSize(b); }

bool exists(const QString& path) { return QFileInfo::exists(path); }

}  // namespace

// Collects file names from a folder page, one link per line. Names that fail isPlainFileName go to
// rejected, if given, because callers append an accepted name to local paths, where a folder part
// would lead out of Update.
QStringList parseUpdateListing(const QString& page, bool skipProgramFiles, QStringList* rejected) {
  QStringList entries;
  bool afterParent = false;
  const QStringList lines = page.split(QLatin1Char('\n'));
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    bool has = false;
    const QString target = linkTarget(line, &has);
    if (!has) continue;
    // Everything up to and including the link to "/" is page furniture, such as column headings,
    // and is dropped. A page without a link to exactly "/" therefore gives an empty list.
    if (!afterParent) {
      afterParent = target == QLatin1String("/");
      continue;
    }
    if (skipProgramFiles &&
        (line.contains(QLatin1String("update.new")) || line.contains(QLatin1String("Tarvelin.new"))))
      continue;
    if (!isPlainFileName(target)) {
      if (rejected) rejected->append(target);
      continue;
    }
    entries.append(target);
  }
  return entries;
}

// Splits the setting into endpoint and path. An address that does not parse or has no host returns
// before valid is set, and fetchListing turns that into an error text.
DownloadFolder downloadFolderAt(const QString& url) {
  DownloadFolder f;
  const QUrl u(url);
  if (!u.isValid() || u.host().isEmpty()) return f;
  // Program files, databases and the version come from here: always over verified TLS,
  // whatever scheme the setting names (a plain "http://" would let anyone on the way
  // hand over a program of theirs).
  f.endpoint.tls = true;
  f.endpoint.host = u.host();
  // A port named in the address is kept, even with another scheme; 443 applies only when none is
  // given.
  f.endpoint.port = QString::number(u.port(443));
  f.path = u.path(QUrl::FullyEncoded);
  // Callers append the file name straight to the path, so it must end in a slash: "/files" becomes
  // "/files/".
  if (!f.path.endsWith(QLatin1Char('/'))) f.path += QLatin1Char('/');
  f.valid = true;
  return f;
}

bool fetchListing(const DownloadFolder& folder, int timeoutMs, QString* page, QString* error) {
  if (!folder.valid) {
    *error = QStringLiteral("Неверный адрес папки загрузки");
    return false;
  }
  const service::Result r = service::perform(folder.endpoint, request(service::Request::Method::Get, folder.path, timeoutMs));
  if (!r.ok) {
    *error = r.error;
    return false;
  }
  *page = r.body;
  return true;
}

// Asks for the headers only. On failure size is left untouched, so the caller has to give it a
// value of its own.
bool announcedSize(const DownloadFolder& folder, const QString& name, int timeoutMs, qint64* size, QString* error) {
  const service::Result head =
      service::perform(folder.endpoint, request(service::Request::Method::Head, folder.path + name, timeoutMs));
  if (!head.ok) {
    *error = head.error;
    return false;
  }
  *size = head.contentLength;
  return true;
}

bool downloadFile(const DownloadFolder& folder, const QString& name, const QString& dir, int timeoutMs,
                  const std::function<void(qint64, qint64)>& progress, QString* error) {
  service::Request r = request(service::Request::Method::Get, folder.path + name, timeoutMs);
  r.decoding = service::ReplyDecoding::Bytes;  // a file: its bytes are stored as they came
  r.progress = progress;
  const service::Result got = service::perform(folder.endpoint, r);
  if (!got.ok) {
    *error = got.error;
    QFile::remove(dir + u'/' + name + QStringLiteral(".part"));
    return false;
  }
  // A reply cut short must not be stored as a whole file: 900 bytes received of 1000 announced is
  // a failure. A negative contentLength means there is nothing to compare with, and the check is
  // skipped.
  if (got.contentLength >= 0 && got.bytes.size() != got.contentLength) {
    *error = QStringLiteral("Передача прервана: получено %1 из %2 байт").arg(got.bytes.size()).arg(got.contentLength);
    return false;
  }
  return storeDownload(dir + u'/' + name, got.bytes, error);
}

QString megabytes(qint64 bytes) { return ru::formatFloat(QStringLiteral("0.0#"), bytes < 1 ? 0.0 : bytes / kMb); }

ProgressTexts downloadProgressTexts(const QString& name, qint64 total, qint64 received, const QString& loadspeed) {
  const double x = total / kMb;
  // With a total of 0 the received part is shown as 0 too, so the text never claims more than the
  // whole. For 524288 of 2097152 bytes the values are 0.25 and 2.
  const double y = total > 0 ? received / kMb : 0.0;
  const QString ys = ru::formatFloat(QStringLiteral("0.00"), y);
  const QString xs = ru::formatFloat(QStringLiteral("0.0#"), x);
  ProgressTexts t;
  t.window = QStringLiteral("Загрузка файла: ") + name + QStringLiteral(" ( ") + ys + QStringLiteral(" Мб из ") + xs +
             QStringLiteral(" Мб)");
  // Below 10 an extra space takes the place of the missing digit, which keeps the status text from
  // shifting as the number grows.
  t.status = QStringLiteral("Загрузка файла: ") + name + (y < 10 ? QStringLiteral(" ( ") : QStringLiteral(" (")) + ys +
             QStringLiteral(" Мб из ") + xs + QStringLiteral(" Мб) Скорость загрузки:") + loadspeed;
  return t;
}

// Records what was on disk at the start. rebuildProfile trusts these flags instead of looking
// again, since by then this run may have made the folder and its databases itself.
StartState recordStartState(const QString& documents, const QString& pathuser) {
  StartState s;
  s.documents = documents;
  s.pathuser = pathuser;
  s.dataExisted = QFileInfo::exists(documents + pathuser);
  s.olderExisted = QFileInfo::exists(documents + QStringLiteral("/Halvoric"));
  return s;
}

// The source is checked before the journals are removed, so a refused database leaves the target
// and its journals as they were. Connections to the target are not closed here; the caller must do
// that first.
bool installFile(const QString& source, const QString& target, bool database, QString* error) {
  if (database && !dbcheck::isWholeDatabase(source, error)) return false;
  if (database) {
    // Journals of the old file would be applied to the new one.
    QFile::remove(target + QStringLiteral("-wal"));
    QFile::remove(target + QStringLiteral("-shm"));
  }
  return safefile::copyAtomic(source, target, safefile::kPrivateFile, error);
}

// Runs the whole sequence: folders, download, installation. Hooks are optional and tested before
// each use. One file's failed download or installation is passed over and the rest go on.
void rebuildProfile(const StartState& start, const QString& folderUrl, LogLines& log, const Hooks& hooks,
                    QString* fileNameLoad, const QString& loadspeed) {
  const QString d = start.documents + start.pathuser;
  const QString update = d + QStringLiteral("/Update");

  // 1-2: a first run makes the tree; an older data folder is taken over instead.
  if (!start.dataExisted && !start.olderExisted) {
    if (hooks.status) hooks.status(QStringLiteral("Создание папок программы версии программы"));
    safefile::makeFolder(d);
    for (const char* sub : kFirstRunFolders) safefile::makeFolder(d + QLatin1String(sub));
  } else if (!start.dataExisted && start.olderExisted) {
    log.append(QStringLiteral("Идет копирование файлов работы предыдущей версии"));
    // The databases this run made from the schema hold nothing yet: the older folder's
    // copies take their place, and from then on they are the user's.
    for (DbFile w : Db::all) Db::closeAll(w);
    const QString older = start.documents + QStringLiteral("/Halvoric");
    myfunc::CopyDir(older + QStringLiteral("/*.*"), d);
    for (DbFile w : Db::all)
      if (QFileInfo::exists(older + u'/' + Db::fileName(w))) Db::setCreatedThisRun(w, false);
  }
  // 3: every run.
  for (const char* sub : kEveryRunFolders) safefile::makeFolder(d + QLatin1String(sub));

  // 4-6: the download folder.
  const bool online = hooks.online ? hooks.online() : true;
  // Without a connection the run goes on to install what Update already holds. A listing that
  // cannot be fetched, by contrast, ends the run before the installation.
  if (!online) {
    log.append(QStringLiteral("Нет соединения с интернетом."));
  } else {
    const DownloadFolder folder = downloadFolderAt(folderUrl);
    QString page, error;
    if (!fetchListing(folder, 3000, &page, &error)) {
      log.append(QStringLiteral("Ошибка запроса файлов с сервера:[") + error + QLatin1Char(']'));
      return;
    }
    QStringList rejected;
    const QStringList names = parseUpdateListing(page, true, &rejected);
    for (const QString& bad : rejected) log.append(QStringLiteral("Недопустимое имя файла:[") + bad + QLatin1Char(']'));
    for (const QString& name : names) {
      qint64 announced = 0;
      QString headError;
      if (!announcedSize(folder, name, 3000, &announced, &headError)) {
        // With the size unknown, 0 is compared with the local copy, so a missing or non-empty file
        // is still fetched; the progress texts then show 0 of 0.
        announced = 0;
        log.append(QStringLiteral("Сбой запроса hash:[") + headError + QStringLiteral("] файла:[") + name + QLatin1Char(']'));
      }
      if (hooks.progressMax) hooks.progressMax(announced);
      const QString local = update + u'/' + name;
      if (!changed(name, announced, local)) continue;
      const QString mb = megabytes(announced);
      const QString shown = QStringLiteral("Загрузка файла:[ ") + name + QStringLiteral(" [") + mb + QStringLiteral(" Мб]");
      if (hooks.status) hooks.status(shown);
      if (hooks.window) hooks.window(shown);
      log.append(shown + QLatin1Char(']'));
      if (fileNameLoad) *fileNameLoad = name;
      QString failure;
      const bool ok = downloadFile(
          folder, name, update, 3000,
          [&](qint64 received, qint64) {
            if (hooks.progress) hooks.progress(downloadProgressTexts(name, announced, received, loadspeed));
          },
          &failure);
      // The failure is only reported. The loop moves on to the next file, and the installation
      // below works with whatever Update holds under this name.
      if (!ok) {
        const QString line = QStringLiteral("Сбой загрузки:[") + failure + QStringLiteral("] файла:[") + name + QLatin1Char(']');
        log.append(line);
        if (hooks.status) hooks.status(line);
        if (hooks.window) hooks.window(line);
      }
      if (fileNameLoad) fileNameLoad->clear();
    }
  }

  // 7-8: installation from Update, in its fixed order.
  log.append(QStringLiteral("Проверка файлов профиля базы данных"));
  struct Rule {
    const char* source;
    DbFile db;        // the database, when `database`
    bool database;
    bool whenDiffers; // replace when both exist and sizes differ; else only when missing
  };
  // The order matters: replacements of differing files come first, copies of missing ones later.
  // With local_base.new in Update and no base of the user's, the first rule passes and the fifth
  // installs it; with one of another size, the first replaces it and the fifth finds it present.
  // The message and settings databases have only a missing-file rule, so an existing one of the
  // user's is not overwritten.
  const Rule rules[] = {
      {"local_base.new", DbFile::Base, true, true},   {"webchat.css", DbFile::Base, false, true},
      {"poysn.new", DbFile::Poysn, true, true},       {"local_mess.new", DbFile::Mess, true, false},
      {"local_base.new", DbFile::Base, true, false},  {"webchat.css", DbFile::Base, false, false},
      {"local_sett.new", DbFile::Sett, true, false},  {"poysn.new", DbFile::Poysn, true, false},
  };
  for (const Rule& rule : rules) {
    const QString source = update + u'/' + QLatin1String(rule.source);
    const QString target = rule.database ? d + u'/' + Db::fileName(rule.db) : d + QStringLiteral("/webchat.css");
    if (!exists(source)) continue;
    // A database this run made from its schema holds nothing of the user's: it counts as missing.
    const bool present = exists(target) && !(rule.database && Db::createdThisRun(rule.db));
    if (rule.whenDiffers) {
      if (!present) continue;
      if (rule.database) Db::closeAll(rule.db);  // sizes compared once nothing writes to it
      if (!sizesDiffer(source, target)) continue;
    } else if (present) {
      continue;
    } else if (rule.database) {
      // A database made from the schema in this run may still be open, so its connections are
      // closed before the file is replaced.
      Db::closeAll(rule.db);
    }
    if (rule.database && !dbcheck::isWholeDatabase(source)) {
      // An error page or a damaged download never takes the database's place. It is
      // removed, so that the next start fetches it again whatever size it has.
      log.append((dbcheck::hasSqliteHeader(source)
                      ? QStringLiteral("Ошибка: файл базы данных поврежден:[")
                      : QStringLiteral("Ошибка: файл не является базой данных:[")) +
                 QLatin1String(rule.source) + QLatin1Char(']'));
      QFile::remove(source);
      continue;
    }
    QString why;
    if (!installFile(source, target, rule.database, &why)) continue;  // the next start tries again
    if (rule.database) {
      // From here the file counts as present, so a later rule for the same database does not copy
      // over it again.
      Db::setCreatedThisRun(rule.db, false);
      if (hooks.databaseReplaced) hooks.databaseReplaced(Db::fileName(rule.db));
    } else if (rule.whenDiffers && hooks.styleReplaced) {
      hooks.styleReplaced();  // a sheet copied because it was missing is read at the next start
    }
  }
  log.append(QStringLiteral("Проверка файлов базы данных завершено:Ок"));
  log.append(QStringLiteral("Проверка профиля пользователя завершена:Ok"));
}

// Fetches every listed file except update.new into Update, whatever the size of the local copy.
// Without a listing it returns silently; a failed file is logged and the next one follows.
void HashTest(const StartState& start, const QString& folderUrl, LogLines& log,
              const std::function<void(const QString&)>& localLine, int pauseMs) {
  const QString update = start.documents + start.pathuser + QStringLiteral("/Update");
  const DownloadFolder folder = downloadFolderAt(folderUrl);
  QString page, error;
  if (!fetchListing(folder, 3000, &page, &error)) return;
  QStringList entries;
  for (const QString& name : parseUpdateListing(page, false))
    if (name != QLatin1String("update.new")) entries << name;
  for (const QString& name : entries) {
    qint64 ignored = 0;
    announcedSize(folder, name, 3000, &ignored, &error);
    // The local line has to be made before the download, which replaces this file. It hashes name
    // plus size, the same formula as the change test.
    const QString local = update + u'/' + name;
    if (QFileInfo::exists(local) && localLine)
      localLine(QStringLiteral("Loc:[") + name + QStringLiteral("][") +
                myfunc::md5(name + QString::number(myfunc::GetFileSize(local))) + QLatin1Char(']'));
    log.append(QStringLiteral("Загрузка файла:[ ") + name + QStringLiteral(" [") + megabytes(0) + QStringLiteral(" Мб]"));
    if (pauseMs > 0) QThread::msleep(pauseMs);
    QString failure;
    if (!downloadFile(folder, name, update, 3000, {}, &failure))
      log.append(QStringLiteral("Сбой загрузки:[") + failure + QStringLiteral("] файла:[") + name + QLatin1Char(']'));
  }
}

}  // namespace tv::provision
