#pragma once
// The newer version: the check against the service's information endpoint, the
// download of the whole update file set into Update, the speed text, and the hand-over
// of the new updater before it is started. Widget-free; the main window applies the
// results and shows the texts.
#include <QString>
#include <atomic>
#include <functional>

namespace tv::update {

struct VersionReply {
  bool ok = false;
  QString error;
  QString version;  // "<VER>", empty when the reply names none
  QString info;     // "<HST>"
};
// POSTs "VERS=2" to the information endpoint (TLS verified, 3000 ms).
VersionReply lookVersion(const QString& infoUrl);

// "Найдены файлы обновления(" + n + " " + word + ")".
QString foundFilesText(int n);
// The speed text of a half-second tick: " 0 Мб/с" on the first, else " x,x Мб/c".
QString speedText(double positionMb, double lastPosMb);

struct RunHooks {
  std::function<void(const QString&)> status;  // the main window's status line
  std::function<void(qint64)> progressMax;     // the bar's maximum (the announced size)
  std::function<void(qint64)> progressPos;     // the bar's position (bytes received)
  std::function<void(bool)> progressShown;
  std::function<void(bool)> timer;             // the speed timer on or off
  std::function<void(const QString&)> fileName;  // the file being fetched ("" after the run)
  std::function<void()> fileStarted;           // before each file (the speed measure restarts)
  std::function<void(bool)> loading;           // file_load_true
  int pauseMs = 1000;                          // before each GET
  std::function<bool()> stop;                  // true once the program is closing
};

// How a download run ended.
enum class RunOutcome : int {
  NotListed,   // offline, or the listing failed: nothing more happens in this run
  Incomplete,  // a file could not be fetched
  Complete,    // every listed file was fetched or already present (updok)
};

// The download run over the listed files. Without a connection only the status text.
RunOutcome downloadUpdateSet(const QString& folderUrl, const QString& updateDir, bool online,
                             const RunHooks& hooks);

// Puts the new updater in place: the data folder's Update/update.new, then the program
// folder's update.new, each copied over the program folder's `update` (mode 0755, through
// a temporary file) and then deleted. A source that does not carry the updater's version
// marker (an error page, a cut download, another program) is not installed but removed,
// so that the next download run fetches it again. False with the reason in Russian when
// a source was refused or a copy failed (the old updater stays). What a killed earlier
// replacement left in the program folder is removed first.
bool installUpdater(const QString& programDir, const QString& updateDir, QString* error);

// Starts the program folder's updater detached, without arguments.
bool startUpdater(const QString& programDir);

}  // namespace tv::update
