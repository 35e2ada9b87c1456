#pragma once
// Files replaced whole: written under a temporary name beside the target, synced to disk,
// renamed over the target and the folder synced after it, so that a kill or a power cut
// at any moment leaves the old content or the new one, never a broken file. A private
// file (kPrivateFile) is readable by the user only, whatever the file it replaces was; a
// shared one (kSharedFile: the user's documents) keeps the mode of the file it replaces,
// and a new one gets the user's umask.
//
// The temporary files have names of their own (".~<target>.<8 hex>.tmp"; a workbook's
// package is written beside it as "<that>.zip", and libzip adds six letters of its own
// while it writes), so that those left by a killed program are found again and removed by
// removeStaleTemps(), and nothing else is. A writer holds a lock on its temporary file
// while it needs it, so that no clean-up, of this process or of another one (a second
// logon, another machine on a shared folder), removes a file in flight.
#include <sys/types.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tv::safefile {

// Modes of the files and folders the program keeps for the user alone.
inline constexpr mode_t kPrivateFile = 0600;
inline constexpr mode_t kPrivateFolder = 0700;
// A new file anyone may read, as the user's umask allows (documents the user saves).
inline constexpr mode_t kSharedFile = 0666;

// The program's data folder ("Brelmond" below the data root of common/Seams.h), and
// whether a path lies in it (the folder itself included). Whatever a caller asks for,
// every folder made and every file written there is the user's alone: files 0600
// (0700 when the caller asks for an executable one), folders 0700, whatever the umask.
QString dataFolder();
bool inDataFolder(const QString& path);
// The mode a file or folder written at `path` gets when the caller asks for `mode`.
mode_t fileModeFor(const QString& path, mode_t mode);
mode_t folderModeFor(const QString& path, mode_t mode);
// Gives an existing file or folder under the data folder its owner-only mode (a file
// written by a library that does not take a mode); elsewhere nothing changes.
bool keepPrivate(const QString& path);

// A fresh temporary file beside `target`, made empty (with the mode of a new file by the
// rule above) and held by this process until release(): removeStaleTemps() of any
// process leaves it, and its package file (packageFor()), alone. release() does not remove
// the file; the writer removes it (or renames it) before it lets go.
QString tempFor(const QString& target, mode_t newMode = kPrivateFile);
// The file beside a held temporary file that a library writes under a name of its own
// choice (libzip, which renames its own temporary over it): held with it.
QString packageFor(const QString& temp);
// Registers a temporary file of another name (a database being made) as in use by this
// process, by its name only.
void hold(const QString& temp);
void release(const QString& temp);

// Creates the folder and the missing folders above it with `mode` (by the data-folder
// rule above; a private mode is set as asked whatever the umask); folders that exist are
// left as they are.
bool makeFolder(const QString& path, mode_t mode = kPrivateFolder);

// Writes `bytes` as the new content of `path` with the mode rule above. The folder must
// exist.
bool writeAtomic(const QString& path, const QByteArray& bytes, mode_t newMode, QString* error = nullptr);
// Copies `source` over `target` the same way.
bool copyAtomic(const QString& source, const QString& target, mode_t newMode, QString* error = nullptr);
// The last steps of a replacement whose temporary file is written: the file gets its
// mode by the rule above, is synced, renamed over the target, and the folder is synced. The temporary file is
// removed when a step fails.
bool commit(const QString& temp, const QString& target, mode_t newMode, QString* error = nullptr);

bool syncFile(const QString& path);
bool syncFolder(const QString& path);

// Files replaced together with one sync: each is written under its temporary name at
// once, and commit() makes them all durable by one sync of their file system, renames
// them over their targets in the order written and syncs each folder once. Many small
// files cost one sync instead of one each. What is not committed is removed when the
// batch ends or is abandoned.
class Batch {
 public:
  Batch() = default;
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Writes the temporary file for `path` (the folder must exist); errno tells why not.
  bool write(const QString& path, const QByteArray& bytes, mode_t newMode, QString* error = nullptr);
  // The bytes last written for `path` and not yet committed, or null.
  const QByteArray* pending(const QString& path) const;
  // The file names waiting in `folder`.
  QStringList pendingNames(const QString& folder) const;
  bool isEmpty() const { return entries_.isEmpty(); }
  bool commit(QString* error = nullptr);
  void abandon();

 private:
  struct Entry {
    QString temp, target;
    QByteArray bytes;
    mode_t mode;
  };
  QList<Entry> entries_;
  QHash<QString, qsizetype> last_;  // target -> its last entry
};

// Whether a file name is one of the program's temporary files: its replacements', the
// client working copy's ".<uuid>.part" and a database's "<name>.new<pid>" with its
// journals.
bool isStaleTempName(const QString& fileName);
// Removes the program's temporary files left in `folder` (and its subfolders when
// `recursive`) that no save is writing: none of this process, none whose lock another
// process holds, and, where a lock cannot tell, none younger than any save lasts;
// returns how many went.
int removeStaleTemps(const QString& folder, bool recursive = false);

// What the steps of a replacement do, for tests: called with "fsync <path>",
// "syncfs <folder>" (a batch), "rename <from> <to>" and "fsync-dir <path>" in their order.
using StepHook = void (*)(const QString& step);
void setStepHook(StepHook hook);
// Other writes of several steps (a row stored, a file moved, a request sent) report
// theirs to the same hook, before each step is taken.
void reportStep(const QString& step);

}  // namespace tv::safefile
