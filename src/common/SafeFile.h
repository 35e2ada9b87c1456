#pragma once
// Files replaced whole: written under a temporary name beside the target, synced to disk,
// renamed over the target and the folder synced after it, so that a kill or a power cut
// at any moment leaves the old content or the new one, never a broken file. A private
// file (kPrivateFile) is readable by the user only, whatever the file it replaces was; a
// shared one (kSharedFile: the user's documents) keeps the mode of the file it replaces,
// and a new one gets the user's umask.
//
// The temporary files have names of their own (".~<target>.<8 hex>.tmp", with the six
// letters libzip adds to it while it writes a workbook), so that those left by a killed
// program are found again and removed by removeStaleTemps(), and nothing else is.
#include <sys/types.h>

#include <QByteArray>
#include <QString>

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

// A fresh temporary name beside `target`, registered as in use by this process until
// release() (removeStaleTemps() leaves it alone).
QString tempFor(const QString& target);
// Registers a temporary file of another name (a database being made) the same way.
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

// Whether a file name is one of the program's temporary files: its replacements', the
// client working copy's ".<uuid>.part" and a database's "<name>.new<pid>" with its
// journals.
bool isStaleTempName(const QString& fileName);
// Removes the program's temporary files left in `folder` (and its subfolders when
// `recursive`) that no save of this process is writing; returns how many went.
int removeStaleTemps(const QString& folder, bool recursive = false);

// What the steps of a replacement do, for tests: called with "fsync <path>",
// "rename <from> <to>" and "fsync-dir <path>" in their order.
using StepHook = void (*)(const QString& step);
void setStepHook(StepHook hook);

}  // namespace tv::safefile
