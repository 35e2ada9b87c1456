#pragma once
// The data folder at start: its sub-folders, the take-over of an older data folder,
// the changed files of the service's download folder fetched into Update, and the
// shipped databases and chat style sheet installed from there. Widget-free: what it
// shows goes through the hooks, what it logs into the start-up log.
#include <QString>
#include <QStringList>
#include <functional>

#include "service/ServiceRequest.h"

namespace tv {

class LogLines;

namespace provision {

// The file entries of the download folder's index page, in page order: the link
// targets of the lines after the first line whose target is exactly "/" (the parent
// folder). With `skipProgramFiles`, lines naming "update.new" or "Tarvelin.new" are
// left out (the update download fetches those). A target that is not a plain file name
// is never an entry; it goes to `rejected` when given.
QStringList parseUpdateListing(const QString& page, bool skipProgramFiles, QStringList* rejected = nullptr);

// The service's download folder as one host and a folder path ending in "/". It is
// always reached over verified TLS (to port 443 unless the address names a port), also
// when the address says "http://".
struct DownloadFolder {
  service::Endpoint endpoint;
  QString path;
  bool valid = false;
};
DownloadFolder downloadFolderAt(const QString& url);
// The folder's index page as text.
bool fetchListing(const DownloadFolder& folder, int timeoutMs, QString* page, QString* error);
// The size a HEAD of the file announces (-1 when the answer names none).
bool announcedSize(const DownloadFolder& folder, const QString& name, int timeoutMs, qint64* size, QString* error);
// Fetches the file into `dir` through "name.part", renamed over the name only when the
// body is complete; on failure the earlier file stays and no part file is left.
bool downloadFile(const DownloadFolder& folder, const QString& name, const QString& dir, int timeoutMs,
                  const std::function<void(qint64 received, qint64 total)>& progress, QString* error);

// The two texts of a download's progress: for the synchronisation window and for the
// status line. `total` is the announced size (bytes), `received` what has come.
struct ProgressTexts {
  QString window;
  QString status;
};
ProgressTexts downloadProgressTexts(const QString& name, qint64 total, qint64 received, const QString& loadspeed);

// Megabytes of a size as the log and the status line write them ("0.0#", decimal comma).
QString megabytes(qint64 bytes);

// What the data folder looked like before this run wrote anything into it.
struct StartState {
  QString documents;         // the Documents folder (or the test root)
  QString pathuser;          // "/Brelmond"
  bool dataExisted = false;  // the data folder existed
  bool olderExisted = false; // Documents + "/Halvoric" existed
};
// Records the state now; call it before anything writes into the data folder.
StartState recordStartState(const QString& documents, const QString& pathuser);

struct Hooks {
  std::function<bool()> online;                          // the connectivity gate
  std::function<void(const QString&)> status;            // the main window's status line
  std::function<void(const QString&)> window;            // the synchronisation window
  std::function<void(qint64)> progressMax;               // the main window's bar maximum
  std::function<void(const ProgressTexts&)> progress;    // a download's progress
  std::function<void()> styleReplaced;                   // the chat style sheet was replaced
  std::function<void(const QString&)> databaseReplaced;  // a database file was installed
};

// The whole provisioning step. `folderUrl` is the download folder's address.
void rebuildProfile(const StartState& start, const QString& folderUrl, LogLines& log, const Hooks& hooks,
                    QString* fileNameLoad = nullptr, const QString& loadspeed = QString());

// Installs `source` as `target`: every connection to a database target is closed first,
// a stale journal of the target removed, and the copy made under a temporary name
// (readable by the user only) and renamed over the target. A database source that is
// not a whole database (no SQLite header, or its quick check fails) is refused. False
// with a reason when nothing was installed.
bool installFile(const QString& source, const QString& target, bool database, QString* error = nullptr);

// The diagnostic fetch of every listed file without the change test: for a file
// already in Update, `localLine` gets "Loc:[" + name + "][" + md5(name + size) + "]".
void HashTest(const StartState& start, const QString& folderUrl, LogLines& log,
              const std::function<void(const QString&)>& localLine, int pauseMs = 1000);

}  // namespace provision
}  // namespace tv
