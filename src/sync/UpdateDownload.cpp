/*
 * Asks the service which version is current, brings the listed update files into a local folder
 * and swaps in a new updater before starting it. Downloading and installing share no variables,
 * only files on disk: a run leaves them in the update folder, and the install step looks there for
 * the updater's file. Progress reaches the caller through optional hooks, called on the thread
 * that runs the download. That thread also sleeps between files, so a run blocks its caller until
 * it ends. Installation must come before the start, which simply launches whatever updater is in
 * place.
 */
#include "sync/UpdateDownload.h"

#include <stdio.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include "common/PlainName.h"
#include "common/RuFormat.h"
#include "common/SafeFile.h"
#include "common/VersionMarker.h"
#include "common/myfunc.h"
#include "service/ServiceRequest.h"
#include "service/Tags.h"
#include "sync/Provisioning.h"

namespace tv::update {

namespace {

// An unset stop hook means the run is never interrupted.
bool stopped(const RunHooks& h) { return h.stop && h.stop(); }

// Removes what a run killed while it replaced `name` left in `folder`: a temporary file
// of the program's size each.
void removeLeftovers(const QString& folder, const QString& name) {
  // The name is escaped and the pattern anchored at both ends, so for "update" a file such as
  // ".~update.1a2b3c4d.tmp" matches while "update.new" does not.
  const QRegularExpression leftover(QStringLiteral("^\\.~") + QRegularExpression::escape(name) +
                                    QStringLiteral("\\.[0-9a-f]{8}\\.tmp$"));
  // Hidden is needed because the leftovers' names begin with a dot, and QDir omits such entries
  // otherwise.
  for (const QString& e : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (leftover.match(e).hasMatch()) QFile::remove(folder + u'/' + e);
}

// Copies `source` over `target` in one step, made executable, then removes the source.
bool replaceExecutable(const QString& source, const QString& target, QString* error) {
  // On failure the source stays, so a later call can try again.
  if (!safefile::copyAtomic(source, target, 0755, error)) return false;
  QFile::remove(source);
  return true;
}

}  // namespace

// The ok flag and the version are set independently: a failed request may still carry a version,
// and a successful one may have none. Callers need to look at both.
VersionReply lookVersion(const QString& infoUrl) {
  VersionReply v;
  const provision::DownloadFolder where = provision::downloadFolderAt(infoUrl);
  service::Request r;
  r.method = service::Request::Method::Post;
  r.path = QUrl(infoUrl).path(QUrl::FullyEncoded);
  if (r.path.isEmpty()) r.path = QStringLiteral("/log.php");
  r.fields = {QStringLiteral("VERS=2")};
  r.acceptCharset = QStringLiteral("utf8");
  r.readTimeoutMs = 3000;
  r.decoding = service::ReplyDecoding::Text;
  service::Endpoint e = where.endpoint;
  if (!where.valid) {
    v.error = QStringLiteral("Неверный адрес сервера: ") + infoUrl;
    return v;
  }
  const service::Result got = service::perform(e, r);
  v.ok = got.ok;
  v.error = got.error;
  // The tags are read from whatever arrived.
  v.version = myfunc::FindTag2(QStringLiteral("<VER>"), QStringLiteral("</VER>"), got.body);
  v.info = myfunc::FindTag2(QStringLiteral("<HST>"), QStringLiteral("</HST>"), got.body);
  return v;
}

QString foundFilesText(int n) {
  const QString word = n == 1 ? QStringLiteral("файл")
                       : (n >= 2 && n <= 4) ? QStringLiteral("файла")
                                            : QStringLiteral("файлов");
  return QStringLiteral("Найдены файлы обновления(") + QString::number(n) + QLatin1Char(' ') + word + QLatin1Char(')');
}

QString speedText(double positionMb, double lastPosMb) {
  if (lastPosMb == 0) return QStringLiteral(" 0 Мб/с");
  return QLatin1Char(' ') + ru::formatFloat(QStringLiteral("#0.0#"), (positionMb - lastPosMb) * 2) +
         QStringLiteral(" Мб/c");
}

RunOutcome downloadUpdateSet(const QString& folderUrl, const QString& updateDir, bool online,
                             const RunHooks& h) {
  auto status = [&](const QString& t) {
    if (h.status) h.status(t);
  };
  if (h.loading) h.loading(false);
  if (!online) {
    status(QStringLiteral("Нет соединения с интернетом."));
    return RunOutcome::NotListed;
  }
  const provision::DownloadFolder folder = provision::downloadFolderAt(folderUrl);
  QString page, error;
  if (!provision::fetchListing(folder, 5000, &page, &error)) {
    status(QStringLiteral("Обновление не доступно"));
    return RunOutcome::NotListed;
  }
  const QStringList names = provision::parseUpdateListing(page, false);
  safefile::makeFolder(updateDir);  // made at start; a user may have removed it since
  status(foundFilesText(int(names.size())));
  if (h.timer) h.timer(true);
  // Only a failed file clears this, so an empty listing ends as Complete.
  bool allOk = true;
  if (!names.isEmpty()) {
    if (h.loading) h.loading(true);
    if (h.progressShown) h.progressShown(true);
    int timeout = 5000;
    for (const QString& name : names) {
      // Stopping returns at once and skips the closing hooks at the end of the function.
      if (stopped(h)) return RunOutcome::Incomplete;
      if (h.fileStarted) h.fileStarted();
      qint64 size = 0;
      const bool headOk = provision::announcedSize(folder, name, timeout, &size, &error);
      // Only the first size query has the 5000 ms limit; the first download and everything after
      // it get 15000 ms.
      timeout = 15000;  // from the first size query on
      if (h.progressMax) h.progressMax(headOk ? size : 0);
      if (h.fileName) h.fileName(name);
      if (!headOk) {
        // A size that cannot be had is reported like a failed download.
        status(QStringLiteral("Сбой загрузки:[") + error + QStringLiteral("] файла:[") + name + QLatin1Char(']'));
        allOk = false;
        // One failed file does not end the run; the remaining names are still tried.
        continue;
      }
      const QString local = updateDir + u'/' + name;
      // Only presence and size count: a local file of 400 bytes is fetched again when 1000 are
      // announced, and one of 1000 is kept.
      const bool fetch = !QFileInfo::exists(local) || myfunc::GetFileSize(local) != size;
      if (fetch) {
        if (h.pauseMs > 0) QThread::msleep(h.pauseMs);
        // Asked again because the stop may have come during the pause.
        if (stopped(h)) return RunOutcome::Incomplete;
        QString failure;
        const bool ok = provision::downloadFile(folder, name, updateDir, timeout,
                                                [&](qint64 received, qint64) {
                                                  if (h.progressPos) h.progressPos(received);
                                                },
                                                &failure);
        if (!ok) {
          status(QStringLiteral("Сбой загрузки:[") + failure + QStringLiteral("] файла:[") + name + QLatin1Char(']'));
          if (h.timer) h.timer(false);
          allOk = false;
        }
      }
      if (h.progressPos) h.progressPos(0);
    }
  }
  // After a failure the status line keeps the text of the last file that failed.
  if (allOk) status(QStringLiteral("Все файлы загружены!"));
  if (h.progressShown) h.progressShown(false);
  if (h.loading) h.loading(false);
  if (h.fileName) h.fileName(QString());
  if (h.timer) h.timer(false);
  return allOk ? RunOutcome::Complete : RunOutcome::Incomplete;
}

bool installUpdater(const QString& programDir, const QString& updateDir, QString* error) {
  const QString target = programDir + QStringLiteral("/update");
  removeLeftovers(programDir, QStringLiteral("update"));
  bool ok = true;
  // The order matters when both sources exist: the program folder's copy is installed last and so
  // is the one that remains.
  for (const QString& source : {updateDir + QStringLiteral("/update.new"), programDir + QStringLiteral("/update.new")}) {
    if (!QFileInfo::exists(source)) continue;
    if (marker::versionIn(source, marker::kUpdaterPrefix).isEmpty()) {
      QFile::remove(source);
      if (error) *error = QStringLiteral("файл новой версии программы обновления не распознан");
      // A refused source does not stop the loop, so the result can be false although the second
      // source was installed.
      ok = false;
      continue;
    }
    QString why;
    if (!replaceExecutable(source, target, &why)) {
      if (error) *error = QStringLiteral("не удалось записать файл программы обновления");
      qWarning("update: %s", qPrintable(why));
      return false;
    }
  }
  return ok;
}

bool startUpdater(const QString& programDir) {
  return QProcess::startDetached(programDir + QStringLiteral("/update"), {}, programDir);
}

}  // namespace tv::update
