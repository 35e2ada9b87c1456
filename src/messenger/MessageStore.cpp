#include "messenger/MessageStore.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Windows.h"
#include "app/WorkstationIdentity.h"
#include "common/Cp1251.h"
#include "common/PlainName.h"
#include "common/Seams.h"
#include "common/myfunc.h"
#include "messenger/MessRequest.h"
#include "messenger/MessengerGlobals.h"
#include "service/Tags.h"

namespace tv::mess {

namespace {

const QString kCrlf = QStringLiteral("\r\n");
const QString kBr = QStringLiteral("<br>");

void status(const QString& text) { sendMessage(Target::Main, kMsgShowMainInfo, text); }

QString ownId() { return shell().identity.global_mess; }

// The fields of a stored or received text, with where its names list stands.
struct Layout {
  MessageFields f;
  qsizetype filesFrom = -1;  // first character of the names list
  qsizetype filesTo = -1;    // one past its last character
};

bool parseLayout(const QString& text, Layout* out) {
  static const QString open = QStringLiteral("<TEXTM>");
  static const QString textEnd = QStringLiteral("</TEXTM><DATE>");
  if (!text.startsWith(open)) return false;
  const qsizetype te = text.lastIndexOf(textEnd);
  if (te < open.size()) return false;
  Layout l;
  l.f.text = text.mid(open.size(), te - open.size());
  // Everything behind the text is ours: the date and the ids hold no tags, and no name
  // of the list can hold "</FILES>" (a plain name has no "/").
  qsizetype p = te + textEnd.size();
  auto take = [&](const QString& close, const QString& nextOpen, QString* value) {
    const qsizetype c = text.indexOf(close + nextOpen, p);
    if (c < 0) return false;
    *value = text.mid(p, c - p);
    p = c + close.size() + nextOpen.size();
    return true;
  };
  if (!take(QStringLiteral("</DATE>"), QStringLiteral("<OUTM>"), &l.f.date)) return false;
  if (!take(QStringLiteral("</OUTM>"), QStringLiteral("<FILES>"), &l.f.sender)) return false;
  l.filesFrom = p;
  if (!take(QStringLiteral("</FILES>"), QStringLiteral("<HMES>"), &l.f.files)) return false;
  l.filesTo = l.filesFrom + l.f.files.size();
  const qsizetype he = text.indexOf(QStringLiteral("</HMES>"), p);
  if (he < 0) return false;
  l.f.hmes = text.mid(p, he - p);
  // Only the line break that reading back adds may follow.
  const QString rest = text.mid(he + 7);
  if (!rest.isEmpty() && rest != kCrlf) return false;
  if (out) *out = l;
  return true;
}

QSqlDatabase messDb(QString* error) {
  QSqlDatabase db = Db::connection(DbFile::Mess);
  if (!db.isOpen() && error) *error = Db::lastError(DbFile::Mess);
  return db;
}

QString isoNow() { return Clock::now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

struct Row {
  QString hashb, daten, datel, textm, outm, innm, hashe, hashmess;
  int readNot = 0;
};

// Inserts the row; its Id, or -1 and *error.
qint64 insertRow(const Row& r, QString* error) {
  QSqlDatabase db = messDb(error);
  if (!db.isOpen()) return -1;
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "INSERT INTO blockmess (hashb, daten, datel, textm, outm, innm, hashe, hashmess, ReadNot) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  for (const QString& v : {r.hashb, r.daten, r.datel, r.textm, r.outm, r.innm, r.hashe, r.hashmess})
    q.addBindValue(v);
  q.addBindValue(r.readNot);
  if (!q.exec()) {
    if (error) *error = q.lastError().text();
    return -1;
  }
  return q.lastInsertId().toLongLong();
}

// "0.000#" with the decimal comma.
QString mibText(qint64 bytes) {
  QString s = QString::number(double(bytes) / 1048576.0, 'f', 4);
  if (s.endsWith(u'0')) s.chop(1);
  return s.replace(u'.', u',');
}

void removeFrom(const QString& folder, const QStringList& names) {
  for (const QString& n : names)
    if (isPlainFileName(n)) QFile::remove(folder + u'/' + n);
}

}  // namespace

// ---- formats ------------------------------------------------------------------------

QString hmac(const QString& key, const QString& data) {
  return QString::fromLatin1(
      QMessageAuthenticationCode::hash(data.toUtf8(), key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString crlfBreaks(const QString& text) {
  QString out;
  out.reserve(text.size() + 16);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' || c == u'\n') {
      const QChar other = c == u'\r' ? u'\n' : u'\r';
      if (i + 1 < text.size() && text[i + 1] == other) ++i;
      out += kCrlf;
    } else {
      out += c;
    }
  }
  return out;
}

QString carriedText(const QString& text) { return cp1251::decode(cp1251::encode(crlfBreaks(text))); }

QString composeMessageFile(const QString& text, const QString& date, const QString& sender,
                           const QString& names, const QString& hmes) {
  return QStringLiteral("<TEXTM>") + text + QStringLiteral("</TEXTM><DATE>") + date +
         QStringLiteral("</DATE><OUTM>") + sender + QStringLiteral("</OUTM><FILES>") + names +
         QStringLiteral("</FILES><HMES>") + hmes + QStringLiteral("</HMES>");
}

QString formatDate(const QDateTime& t) { return t.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")); }

QDateTime parseDate(const QString& text) {
  const QString s = text.trimmed();
  for (const QString& f : {QStringLiteral("dd.MM.yyyy H:mm:ss"), QStringLiteral("d.M.yyyy H:mm:ss")}) {
    QDateTime t = QDateTime::fromString(s, f);
    if (t.isValid()) return t;
  }
  const QDate d = QDate::fromString(s, QStringLiteral("dd.MM.yyyy"));
  if (d.isValid()) return QDateTime(d, QTime(0, 0));
  QDateTime t = QDateTime::fromString(s, Qt::ISODate);
  if (t.isValid()) return t;
  return QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool parseMessageFile(const QString& f, MessageFields* out) {
  Layout l;
  if (!parseLayout(f, &l)) return false;
  if (out) *out = l.f;
  return true;
}

QStringList splitNames(const QString& list) {
  QStringList items;
  qsizetype from = 0;
  for (;;) {
    const qsizetype e = list.indexOf(kBr, from);
    if (e < 0) break;
    items << list.mid(from, e - from);
    from = e + kBr.size();
  }
  return items;
}

bool isMessengerId(const QString& id) {
  if (id.size() != 32) return false;
  for (QChar c : id)
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  return true;
}

bool writeMessageFile(const QString& path, const QString& text, QString* error) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(cp1251::encode(text)) < 0 || !f.commit()) {
    if (error)
      *error = QStringLiteral("Не удалось записать файл сообщения %1: %2").arg(path, f.errorString());
    return false;
  }
  return true;
}

QString readLinesCrlf(const QString& path, bool* ok) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (ok) *ok = false;
    return QString();
  }
  const QString text = cp1251::decode(f.readAll());
  if (ok) *ok = true;
  // Lines end at CR LF, LF or CR; a break at the very end makes no empty last line.
  QString out;
  out.reserve(text.size() + 2);
  qsizetype i = 0;
  while (i < text.size()) {
    qsizetype j = i;
    while (j < text.size() && text[j] != u'\r' && text[j] != u'\n') ++j;
    out += QStringView(text).mid(i, j - i);
    out += kCrlf;
    if (j < text.size() && text[j] == u'\r' && j + 1 < text.size() && text[j + 1] == u'\n') ++j;
    i = j + 1;
  }
  return out;
}

// ---- the archive ----------------------------------------------------------------------

bool makeArchive(const QString& zipPath, const QString& textFile, const QString& textName,
                 const QStringList& files, QString* error) {
  QFile::remove(zipPath);
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) {
    if (error) *error = QStringLiteral("Не удалось создать архив %1").arg(zipPath);
    return false;
  }
  auto add = [&](const QString& path, const QString& name) {
    zip_source_t* src = zip_source_file(z, QFile::encodeName(path).constData(), 0, -1);
    if (!src) return false;
    // Without ZIP_FL_OVERWRITE a second entry of one name is refused.
    const zip_int64_t idx = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(src);
      return false;
    }
    zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0);
    return true;
  };
  bool good = QFileInfo(textFile).isFile() && add(textFile, textName);
  for (const QString& p : files) {
    if (!good) break;
    const QFileInfo fi(p);
    good = fi.isFile() && add(p, fi.fileName());
  }
  if (!good) {
    if (error) *error = QStringLiteral("Не удалось добавить файл в архив: %1").arg(zip_strerror(z));
    zip_discard(z);
    QFile::remove(zipPath);
    return false;
  }
  if (zip_close(z) != 0) {
    if (error) *error = QStringLiteral("Не удалось записать архив: %1").arg(zip_strerror(z));
    zip_discard(z);
    QFile::remove(zipPath);
    return false;
  }
  return true;
}

Extraction extractArchive(const QString& zipPath, const QString& folder, int maxEntries, qint64 maxBytes) {
  Extraction x;
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
  if (!z) {
    // A file that is no zip archive at all never becomes one.
    x.invalid = err == ZIP_ER_NOZIP || err == ZIP_ER_INCONS;
    x.error = QStringLiteral("Архив сообщения не читается: %1").arg(zipPath);
    return x;
  }
  const zip_int64_t n = zip_get_num_entries(z, 0);
  if (n > maxEntries) {
    x.invalid = true;
    x.error = QStringLiteral("В архиве сообщения слишком много файлов: %1").arg(n);
    zip_discard(z);
    return x;
  }
  if (!QDir().mkpath(folder)) {
    x.error = QStringLiteral("Не удалось создать папку %1").arg(folder);
    zip_discard(z);
    return x;
  }
  qint64 total = 0;
  bool good = true;
  for (zip_int64_t i = 0; i < n && good; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      continue;
    QString name = QString::fromUtf8(st.name);
    if (name.endsWith(u'/') || name.endsWith(u'\\')) continue;  // a folder entry
    name = name.mid(qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    if (!isPlainFileName(name)) continue;
    zip_file_t* zf = zip_fopen_index(z, zip_uint64_t(i), 0);
    if (!zf) {
      good = false;
      x.error = QStringLiteral("Не удалось распаковать %1: %2").arg(name, zip_strerror(z));
      break;
    }
    QFile out(folder + u'/' + name);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      zip_fclose(zf);
      good = false;
      x.error = QStringLiteral("Не удалось записать %1").arg(out.fileName());
      break;
    }
    x.names.removeAll(name);
    x.names << name;
    char buf[65536];
    for (;;) {
      const zip_int64_t got = zip_fread(zf, buf, sizeof buf);
      if (got < 0) {
        good = false;
        x.error = QStringLiteral("Архив сообщения повреждён: %1").arg(name);
        break;
      }
      if (got == 0) break;
      total += got;
      if (total > maxBytes) {
        good = false;
        x.invalid = true;
        x.error = QStringLiteral("Архив сообщения слишком велик");
        break;
      }
      if (out.write(buf, got) != got) {
        good = false;
        x.error = QStringLiteral("Не удалось записать %1").arg(out.fileName());
        break;
      }
    }
    zip_fclose(zf);
    out.close();
  }
  zip_discard(z);
  x.ok = good;
  return x;
}

// ---- paths ----------------------------------------------------------------------------

QString messFolder() { return dataFolder(shell().start.pathuser) + QStringLiteral("/MessFiles"); }

QString dayName(const QDateTime& t) { return t.toString(QStringLiteral("yyyy.MM.dd")); }

QString freeName(const QString& folder, const QString& name, const QStringList& reserved) {
  auto free = [&](const QString& n) {
    return !reserved.contains(n) && !QFileInfo::exists(folder + u'/' + n);
  };
  if (free(name)) return name;
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString ext = dot > 0 ? name.mid(dot) : QString();
  for (int k = 2;; ++k) {
    const QString candidate = stem + QStringLiteral(" (%1)").arg(k) + ext;
    if (free(candidate)) return candidate;
  }
}

// ---- the chain ------------------------------------------------------------------------

QString lastChainHash(const QString& column, const QString& id) {
  QSqlDatabase db = messDb(nullptr);
  if (!db.isOpen() || id.isEmpty()) return QString();
  const QString col = column == QStringLiteral("outm") ? QStringLiteral("outm") : QStringLiteral("innm");
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT hashe FROM blockmess WHERE %1 = ? AND %1 <> '' ORDER BY Id DESC LIMIT 1")
                .arg(col));
  q.addBindValue(id);
  if (q.exec() && q.next()) return q.value(0).toString();
  return QString();
}

Links chainLinks(const QString& previousHashe, const QString& sender, const QString& recipient,
                 const QString& f, const QString& date, const QString& text) {
  Links l;
  l.hashb = previousHashe.trimmed().isEmpty() ? hmac(sender, f) : previousHashe;
  l.hashe = hmac(sender, l.hashb + date + f + sender + recipient);
  l.hashmess = hmac(recipient, sender + recipient + text);
  return l;
}

// ---- the requests -------------------------------------------------------------------

QString SendMessFile(const QString& archive, const QString& hashmess) {
  if (archive.isEmpty() && hashmess.isEmpty()) return QStringLiteral("Нет отправителя!");
  if (!QFileInfo(archive).isFile()) return QString();
  if (!Connectivity::online()) return QStringLiteral("Нет соединения с интернетом!");
  service::Request r = messRequest({}, 5000, QStringLiteral("utf-8"));
  r.multipart = {
      service::MultipartPart::field(QStringLiteral("SEND_MESS_FILE"), shell().identity.global_ident),
      service::MultipartPart::field(QStringLiteral("HASH_TEXTM"), hashmess),
      service::MultipartPart::file(QStringLiteral("mnf"), archive, QStringLiteral("application/zip"))};
  const service::Result res = runRequest(r);
  if (res.offline) return QStringLiteral("Нет соединения с интернетом!");
  const QString reply = res.ok ? res.body : QString();
  Ui::inform(reply);
  if (!res.ok) return QStringLiteral("Ошибка отправки сообщения:[") + res.error + u']';
  if (reply.isEmpty()) return QStringLiteral("Сервер:[Не вернул ответ]");
  if (!myfunc::FindTag2(QStringLiteral("<DATEMESS>"), QStringLiteral("</DATEMESS>"), reply).isEmpty())
    return reply;
  return QStringLiteral("Ошибка на сервере:[") +
         myfunc::FindTag2(QStringLiteral("<err>"), QStringLiteral("</err>"), reply) + u']';
}

QString DellMessUser(const QString& hashmess, const QString& outm) {
  if (!Connectivity::online()) return QStringLiteral("Нет соединения с интернетом!");
  const service::Result res =
      runRequest(messRequest({QStringLiteral("DELMESSUSER=") + shell().identity.global_ident,
                              QStringLiteral("HASHMESS=") + hashmess, QStringLiteral("HASHOUT=") + outm},
                             10000, QStringLiteral("utf8")));
  if (res.offline) return QStringLiteral("Нет соединения с интернетом!");
  if (!res.ok) {
    const QString text = QStringLiteral("При удаление возникла ошибка![") + res.error + u']';
    status(text);
    return text;
  }
  if (res.body.isEmpty()) return QStringLiteral("Сервер не вернул ответ или неправильный hash!");
  if (res.body.contains(QStringLiteral("<err>")))
    return myfunc::FindTag2(QStringLiteral("<err>"), QStringLiteral("</err>"), res.body);
  if (res.body.contains(QStringLiteral("<DelOk>"))) return QStringLiteral("DelOk");
  return QString();
}

// ---- the operations -------------------------------------------------------------------

void InsertOutMessLocal(const QString& innmess, const QString& textrich) {
  const QStringList files = messenger().mess_file_mass;
  if (innmess.trimmed().isEmpty()) return;
  if (textrich.trimmed().isEmpty() && files.isEmpty()) return;
  if (!isMessengerId(innmess)) {
    status(QStringLiteral("Неверный получатель сообщения"));
    return;
  }
  const QString own = ownId();
  const QString date = formatDate(Clock::now());
  QString names, paths;
  for (const QString& p : files) {
    names += QFileInfo(p).fileName() + kBr;
    paths += p + kBr;
  }
  const QString text = carriedText(textrich);
  const QString dir = messFolder();
  QDir().mkpath(dir);
  const QString textFile = dir + u'/' + innmess + QStringLiteral(".txt");
  QString error;
  if (!writeMessageFile(textFile, composeMessageFile(text, date, own, names, hmac(innmess, text)), &error)) {
    Ui::error(error);
    return;
  }
  const QString zipPath = dir + u'/' + innmess + QStringLiteral(".zip");
  makeArchive(zipPath, textFile, innmess + QStringLiteral(".txt"), files, &error);
  if (QFileInfo(zipPath).isFile())
    status(QStringLiteral("Архивирование завершено.Файл создан.[") + mibText(QFileInfo(zipPath).size()) +
           QStringLiteral(" Мб]"));
  else
    status(QStringLiteral("Ошибка архивирования файла:[ ") + zipPath + u']');
  if (!QFileInfo(textFile).isFile()) return;
  bool read = false;
  const QString f = readLinesCrlf(textFile, &read);
  QFile::remove(textFile);
  MessageFields fields;
  parseMessageFile(f, &fields);
  const Links links =
      chainLinks(lastChainHash(QStringLiteral("innm"), innmess), own, innmess, f, date, fields.text);

  const QString reply = SendMessFile(zipPath, links.hashmess);
  const QString daten = myfunc::FindTag2(QStringLiteral("<DATEMESS>"), QStringLiteral("</DATEMESS>"), reply);
  if (daten.isEmpty()) {
    Ui::inform(reply);
    QFile::remove(zipPath);
    return;
  }
  Row row;
  row.hashb = links.hashb;
  row.daten = daten;
  row.datel = isoNow();
  row.textm =
      QString(f).replace(QStringLiteral("<FILES>") + names + QStringLiteral("</FILES>"),
                         QStringLiteral("<FILES>") + paths + QStringLiteral("</FILES>"), Qt::CaseInsensitive);
  row.outm = own;
  row.innm = innmess;
  row.hashe = links.hashe;
  row.hashmess = links.hashmess;
  row.readNot = 0;
  const qint64 id = insertRow(row, &error);
  QFile::remove(zipPath);
  if (id < 0) {
    status(QStringLiteral("Сообщение отправлено, но не сохранено локально:[") + error + u']');
    return;
  }
  bool shown;
  {
    QMutexLocker lock(&chatLock());
    shown = messenger().outmess_innmess == messenger().mess_active;
  }
  if (shown) {
    const QString chat = QStringLiteral("<DATEOUT>") + daten + QStringLiteral("</DATEOUT><DATEIN>") +
                         Clock::now().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                         QStringLiteral("</DATEIN>") + row.textm;
    if (TFormMain* main = windows().FormMain) main->SendNewMess(chat, QString::number(id));
  }
  status(QStringLiteral("Сообщение успешно отправлено!"));
}

Receipt InsertInMessLocal(const QString& filemess, qint64* newId) {
  if (!isPlainFileName(filemess)) return Receipt::Missing;
  return storeArchive(messFolder() + u'/' + filemess, newId);
}

Receipt storeArchive(const QString& archive, qint64* newId) {
  const QString dir = messFolder();
  if (!QFileInfo(archive).isFile()) return Receipt::Missing;
  const QDateTime stamp = QFileInfo(archive).lastModified();
  const QString dt = myfunc::GetFileDate(archive);
  const QString day = dayName(stamp);
  const QString temp = dir + QStringLiteral("/Temp");
  const QString own = ownId();

  auto refuse = [&](const QStringList& leftovers, const QString& notice) {
    removeFrom(temp, leftovers);
    QFile::remove(archive);
    status(notice);
    return Receipt::Refused;
  };

  const Extraction x = extractArchive(archive, temp);
  if (!x.ok) {
    if (x.invalid) return refuse(x.names, QStringLiteral("Сообщение отклонено: ") + x.error);
    status(x.error);
    return Receipt::Kept;
  }
  const QString textPath = temp + u'/' + own + QStringLiteral(".txt");
  bool read = false;
  const QString f = readLinesCrlf(textPath, &read);
  QFile::remove(textPath);
  if (!read) return refuse(x.names, QStringLiteral("Сообщение отклонено: в архиве нет текста сообщения"));
  Layout l;
  if (!parseLayout(f, &l) || hmac(own, l.f.text) != l.f.hmes)
    return refuse(x.names, QStringLiteral("Сообщение отклонено: неверная контрольная сумма"));
  const QString sender = l.f.sender;
  if (!isMessengerId(sender))
    return refuse(x.names, QStringLiteral("Сообщение отклонено: неверный отправитель"));

  const Links links =
      chainLinks(lastChainHash(QStringLiteral("outm"), sender), sender, own, f, l.f.date, l.f.text);

  // Where each attachment goes: a plain name the archive holds, under a name that no
  // earlier message of that sender and day uses.
  const QString target = dir + u'/' + sender + u'/' + day;
  struct Move {
    QString from, to;
  };
  QList<Move> moves;
  QString storedList;
  QStringList taken;
  for (const QString& item : splitNames(l.f.files)) {
    if (!isPlainFileName(item) || !x.names.contains(item) || taken.contains(item)) continue;
    taken << item;
    QStringList reserved;
    for (const Move& m : moves) reserved << m.to;
    const QString to = freeName(target, item, reserved);
    moves.append({item, to});
    storedList += to + kBr;
  }
  Row row;
  row.hashb = links.hashb;
  row.daten = dt;
  row.datel = isoNow();
  row.textm = f.left(l.filesFrom) + storedList + f.mid(l.filesTo);
  row.outm = sender;
  row.innm = own;
  row.hashe = links.hashe;
  row.hashmess = links.hashmess;
  QString active;
  {
    QMutexLocker lock(&chatLock());
    active = messenger().mess_active;
  }
  const bool fromShown = sender.trimmed() == active.trimmed();
  row.readNot = fromShown ? 0 : 1;
  QString error;
  const qint64 id = insertRow(row, &error);
  if (id < 0) {
    status(QStringLiteral("Не удалось сохранить полученное сообщение:[") + error + u']');
    return Receipt::Kept;
  }
  if (newId) *newId = id;
  if (!moves.isEmpty()) QDir().mkpath(target);
  for (const Move& m : moves) QFile::rename(temp + u'/' + m.from, target + u'/' + m.to);
  QFile::remove(archive);

  const QString chat = QStringLiteral("<IDM>") + QString::number(id) + QStringLiteral("</IDM><DATEOUT>") +
                       dt + QStringLiteral("</DATEOUT><DATEIN>") + formatDate(parseDate(row.datel)) +
                       QStringLiteral("</DATEIN>") + row.textm;
  auto& m = messenger();
  if (!fromShown) {
    m.read_count_mess_user = 1;
  } else {
    sendMessage(Target::Main, kMsgNewMessHead, qint64(m.mess_count.lowerToZero()));
    sendMessage(Target::Main, kMsgMyLoadMessUser, chat);
  }
  return Receipt::Stored;
}

bool DeleteMessageBase(const QString& idmess) {
  if (idmess.isEmpty()) return false;
  QString peer;
  {
    QMutexLocker lock(&chatLock());
    peer = messenger().outmess_innmess;
  }
  bool numeric = false;
  const qint64 id = idmess.toLongLong(&numeric);
  if (!numeric || !isMessengerId(peer)) return false;
  Row row;
  bool found = false;
  {
    QSqlDatabase db = messDb(nullptr);
    if (db.isOpen()) {
      QSqlQuery q(db);
      q.prepare(
          QStringLiteral("SELECT hashmess, outm, innm, textm, daten FROM blockmess WHERE Id = ? AND (outm = "
                         "? OR innm = ?)"));
      q.addBindValue(id);
      q.addBindValue(peer);
      q.addBindValue(peer);
      if (q.exec() && q.next()) {
        found = true;
        row.hashmess = q.value(0).toString();
        row.outm = q.value(1).toString();
        row.innm = q.value(2).toString();
        row.textm = q.value(3).toString();
        row.daten = q.value(4).toString();
      }
    }
  }
  const QString r = DellMessUser(row.hashmess, row.outm);
  if (r != QStringLiteral("DelOk")) {
    Ui::inform(QStringLiteral("Произошла ошибка сообщение не удалено![") + r + u']');
    return false;
  }
  if (found && row.innm == ownId()) {
    MessageFields fields;
    if (parseMessageFile(row.textm, &fields)) {
      const QString folder = messFolder() + u'/' + peer + u'/' + dayName(parseDate(row.daten));
      QStringList names = splitNames(fields.files);
      std::reverse(names.begin(), names.end());
      removeFrom(folder, names);
    }
  }
  if (found) {
    QSqlDatabase db = messDb(nullptr);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM blockmess WHERE Id = ?"));
    q.addBindValue(id);
    q.exec();
  }
  Ui::inform(QStringLiteral("Сообщение удалено!"));
  return found;
}

}  // namespace tv::mess
