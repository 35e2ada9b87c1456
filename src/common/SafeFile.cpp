#include "common/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/Seams.h"
#include "common/SystemErrors.h"

namespace tv::safefile {

namespace {

std::atomic<StepHook> stepHook{nullptr};

void step(const QString& what) {
  if (StepHook h = stepHook.load()) h(what);
}

QMutex& inUseMutex() {
  static QMutex m;
  return m;
}
// The temporary files this process is writing, each with the descriptor that holds its
// lock (-1: held by name only).
QHash<QString, int>& inUse() {
  static QHash<QString, int> s;
  return s;
}

// A temporary file a writer holds carries a lock on its first byte for as long as the
// writer needs it (an open file description's lock: it ends with the writer, also when
// the writer is killed, and two descriptors of one process exclude each other as well).
// What the lock test found.
enum class Holder { None, Writer, Unknown };

flock firstByte(short type) {
  flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fl;
}

// Takes the lock: None when taken, Writer when someone holds it, Unknown when the file
// system keeps no locks.
Holder takeLock(int fd) {
  flock fl = firstByte(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return Holder::None;
  return errno == EAGAIN || errno == EACCES ? Holder::Writer : Holder::Unknown;
}

// Tests the lock without taking it.
Holder testLock(int fd) {
  flock fl = firstByte(F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return Holder::Unknown;
  return fl.l_type == F_UNLCK ? Holder::None : Holder::Writer;
}

// Whether `path` still names the file open as `fd`.
bool stillNamed(int fd, const QByteArray& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::lstat(path.constData(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Where no lock can tell (a file system without locks, another user's file), a temporary
// file is litter only when it is older than any save lasts.
constexpr qint64 kUnsureAgeSeconds = 60 * 60;
bool oldEnough(const QByteArray& path) {
  struct stat st;
  if (::lstat(path.constData(), &st) != 0) return true;
  return ::time(nullptr) - st.st_mtime > kUnsureAgeSeconds;
}

QString lastError() { return systemErrorText(errno); }

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

// Gives the temporary file its mode: a private file is the user's alone whatever the
// old one was; a shared one takes the mode of the file it replaces, or keeps the mode it
// was made with under the user's umask.
bool setMode(const QByteArray& temp, const QString& target, mode_t newMode) {
  newMode = fileModeFor(target, newMode);
  if (newMode != kSharedFile) return ::chmod(temp.constData(), newMode) == 0;
  struct stat st;
  if (::stat(QFile::encodeName(target).constData(), &st) == 0)
    return ::chmod(temp.constData(), st.st_mode & 07777) == 0;
  return true;
}

mode_t createMode(const QString& target, mode_t newMode) {
  return fileModeFor(target, newMode) == kSharedFile ? 0666 : 0600;
}

bool writeAll(int fd, const char* data, qint64 size) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size_t(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

void setStepHook(StepHook hook) { stepHook.store(hook); }

void reportStep(const QString& what) { step(what); }

// The target's name as far as it fits into a temporary name within the 255 bytes a
// file name may have (".~", ".<8 hex>.tmp", ".zip" and libzip's six letters take 26),
// never cut inside a character.
static QString tempStem(const QString& fileName) {
  constexpr qsizetype room = 255 - 26;
  QString stem = fileName;
  while (QFile::encodeName(stem).size() > room) {
    stem.chop(1);
    if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
  }
  return stem;
}

QString dataFolder() { return DataRoot::documentsFolder() + QStringLiteral("/Brelmond"); }

bool inDataFolder(const QString& path) {
  const QString root = dataFolder();
  if (root.isEmpty() || path.isEmpty()) return false;
  auto under = [](const QString& p, const QString& folder) {
    return !folder.isEmpty() && (p == folder || p.startsWith(folder + u'/'));
  };
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QString cleanRoot = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
  if (under(clean, cleanRoot)) return true;
  // The same folders reached through a link: compare the real paths of what exists.
  const QString realRoot = QFileInfo(cleanRoot).canonicalFilePath();
  if (realRoot.isEmpty()) return false;
  QString existing = clean, rest;
  while (!QFileInfo::exists(existing)) {
    const QString parent = QFileInfo(existing).absolutePath();
    if (parent == existing) return false;
    rest = QFileInfo(existing).fileName() + (rest.isEmpty() ? QString() : u'/' + rest);
    existing = parent;
  }
  const QString real = QFileInfo(existing).canonicalFilePath();
  return under(rest.isEmpty() ? real : real + u'/' + rest, realRoot);
}

mode_t fileModeFor(const QString& path, mode_t mode) {
  if (!inDataFolder(path)) return mode;
  return (mode & 0100) ? kPrivateFolder : kPrivateFile;
}

mode_t folderModeFor(const QString& path, mode_t mode) {
  return inDataFolder(path) ? kPrivateFolder : mode;
}

bool keepPrivate(const QString& path) {
  if (!inDataFolder(path)) return true;
  const QByteArray name = QFile::encodeName(path);
  struct stat st;
  if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  const mode_t want = S_ISDIR(st.st_mode) ? kPrivateFolder : fileModeFor(path, st.st_mode & 0777);
  return (st.st_mode & 07777) == want || ::chmod(name.constData(), want) == 0;
}

QString tempFor(const QString& target, mode_t newMode) {
  const QFileInfo fi(target);
  const QString stem = tempStem(fi.fileName());
  for (int attempt = 0;; ++attempt) {
    const QString temp =
        fi.absoluteDir().filePath(QStringLiteral(".~%1.%2.tmp")
                                      .arg(stem)
                                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    QMutexLocker lock(&inUseMutex());
    if (inUse().contains(temp)) continue;
    const QByteArray name = QFile::encodeName(temp);
    const int fd =
        ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode(target, newMode));
    if (fd < 0) {
      if (errno == EEXIST) continue;
      inUse().insert(temp, -1);  // the folder takes no file: the write that follows says so
      return temp;
    }
    // A clean-up of another process that opened the new file before the lock was taken
    // removes it: then another name.
    if (attempt < 16 && (takeLock(fd) == Holder::Writer || !stillNamed(fd, name))) {
      ::close(fd);
      continue;
    }
    inUse().insert(temp, fd);
    return temp;
  }
}

QString packageFor(const QString& temp) { return temp + QStringLiteral(".zip"); }

void hold(const QString& temp) {
  QMutexLocker lock(&inUseMutex());
  if (!inUse().contains(temp)) inUse().insert(temp, -1);
}

void release(const QString& temp) {
  QMutexLocker lock(&inUseMutex());
  const auto it = inUse().constFind(temp);
  if (it == inUse().cend()) return;
  if (*it >= 0) ::close(*it);
  inUse().erase(it);
}

bool makeFolder(const QString& path, mode_t mode) {
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  if (QFileInfo(clean).isDir()) return true;
  const QString parent = QFileInfo(clean).absolutePath();
  if (parent != clean && !makeFolder(parent, mode)) return false;
  const mode_t want = folderModeFor(clean, mode);
  const QByteArray name = QFile::encodeName(clean);
  if (::mkdir(name.constData(), want) != 0) return errno == EEXIST && QFileInfo(clean).isDir();
  // A stricter umask would leave a private folder the user cannot enter.
  if ((want & 077) == 0 && ::chmod(name.constData(), want) != 0) return false;
  return QFileInfo(clean).isDir();
}

bool syncFile(const QString& path) {
  step(QStringLiteral("fsync ") + path);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool syncFolder(const QString& path) {
  step(QStringLiteral("fsync-dir ") + path);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  ::fsync(fd);  // some file systems cannot sync a folder; the rename has happened anyway
  ::close(fd);
  return true;
}

bool commit(const QString& temp, const QString& target, mode_t newMode, QString* error) {
  const QByteArray from = QFile::encodeName(temp),
                   to = QFile::encodeName(QFileInfo(target).absoluteFilePath());
  auto abandon = [&] {
    setError(error, lastError());
    ::unlink(from.constData());
    release(temp);
    return false;
  };
  if (!setMode(from, target, newMode)) return abandon();
  if (!syncFile(temp)) return abandon();
  step(QStringLiteral("rename ") + temp + u' ' + target);
  if (::rename(from.constData(), to.constData()) != 0) return abandon();
  release(temp);
  syncFolder(QFileInfo(target).absolutePath());
  return true;
}

bool writeAtomic(const QString& path, const QByteArray& bytes, mode_t newMode, QString* error) {
  const QString temp = tempFor(path, newMode);
  const QByteArray name = QFile::encodeName(temp);
  const int fd =
      ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, createMode(path, newMode));
  if (fd < 0) {
    setError(error, lastError());
    release(temp);
    return false;
  }
  const bool written = writeAll(fd, bytes.constData(), bytes.size());
  const int savedErrno = errno;
  if (::close(fd) != 0 || !written) {
    errno = written ? errno : savedErrno;
    setError(error, lastError());
    ::unlink(name.constData());
    release(temp);
    return false;
  }
  return commit(temp, path, newMode, error);
}

bool copyAtomic(const QString& source, const QString& target, mode_t newMode, QString* error) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    setError(error, fileErrorText(in));
    return false;
  }
  const QString temp = tempFor(target, newMode);
  const QByteArray name = QFile::encodeName(temp);
  const int fd =
      ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, createMode(target, newMode));
  if (fd < 0) {
    setError(error, lastError());
    release(temp);
    return false;
  }
  bool ok = true;
  QByteArray buf;
  while (ok && !in.atEnd()) {
    buf = in.read(1 << 20);
    if (buf.isEmpty() && in.error() != QFileDevice::NoError)
      ok = false;
    else
      ok = writeAll(fd, buf.constData(), buf.size());
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    setError(error, in.error() != QFileDevice::NoError ? fileErrorText(in) : lastError());
    ::unlink(name.constData());
    release(temp);
    return false;
  }
  return commit(temp, target, newMode, error);
}

Batch::~Batch() { abandon(); }

bool Batch::write(const QString& path, const QByteArray& bytes, mode_t newMode, QString* error) {
  const QString target = QFileInfo(path).absoluteFilePath();
  const QString temp = tempFor(target, newMode);  // made empty and held
  const QByteArray name = QFile::encodeName(temp);
  const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    setError(error, lastError());
    release(temp);
    return false;
  }
  bool ok = writeAll(fd, bytes.constData(), bytes.size());
  int savedErrno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (ok && !setMode(name, target, newMode)) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    ::unlink(name.constData());
    release(temp);
    errno = savedErrno;
    setError(error, lastError());
    return false;
  }
  last_.insert(target, entries_.size());
  entries_.append({temp, target, bytes, newMode});
  return true;
}

const QByteArray* Batch::pending(const QString& path) const {
  const auto it = last_.constFind(QFileInfo(path).absoluteFilePath());
  return it == last_.cend() ? nullptr : &entries_.at(it.value()).bytes;
}

QStringList Batch::pendingNames(const QString& folder) const {
  const QString dir = QFileInfo(folder).absoluteFilePath();
  QStringList names;
  for (const Entry& e : entries_) {
    const QFileInfo fi(e.target);
    if (fi.absolutePath() == dir && !names.contains(fi.fileName())) names << fi.fileName();
  }
  return names;
}

bool Batch::commit(QString* error) {
  if (entries_.isEmpty()) return true;
  // One sync for every file system the temporary files are on.
  QList<dev_t> synced;
  QStringList folders;
  for (const Entry& e : entries_) {
    const QString folder = QFileInfo(e.target).absolutePath();
    if (folders.contains(folder)) continue;
    folders << folder;
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || synced.contains(st.st_dev)) continue;
    synced << st.st_dev;
    step(QStringLiteral("syncfs ") + folder);
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::syncfs(fd) == 0;
    const int savedErrno = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) {
      errno = savedErrno;
      setError(error, lastError());
      abandon();
      return false;
    }
  }
  last_.clear();
  while (!entries_.isEmpty()) {
    const Entry e = entries_.takeFirst();
    step(QStringLiteral("rename ") + e.temp + u' ' + e.target);
    const bool ok =
        ::rename(QFile::encodeName(e.temp).constData(), QFile::encodeName(e.target).constData()) == 0;
    if (!ok) {
      setError(error, lastError());
      ::unlink(QFile::encodeName(e.temp).constData());
      release(e.temp);
      abandon();
      return false;
    }
    release(e.temp);
  }
  for (const QString& folder : folders) syncFolder(folder);
  return true;
}

void Batch::abandon() {
  for (const Entry& e : entries_) {
    ::unlink(QFile::encodeName(e.temp).constData());
    release(e.temp);
  }
  entries_.clear();
  last_.clear();
}

namespace {

// The program's temporary names; the first group that matches is the held file whose
// lock stands for the name: a replacement's own (also for libzip's files beside it), the
// client working copy's of before, a database being made (also for its journals).
const QRegularExpression& tempPattern() {
  static const QRegularExpression patterns(QStringLiteral(
      "^(?:"
      "(\\.~.+\\.[0-9a-f]{8}\\.tmp)(?:\\.zip)?(?:\\.[A-Za-z0-9]{6})?"              // replacements, libzip's
      "|(\\.[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.part)"  // client working copy
      "|([^/]+\\.sqlite\\.new[0-9]+)(?:-journal|-wal|-shm)?"                       // database creation
      ")$"));
  return patterns;
}

// Removes one temporary file when no writer holds it: `held` is the file whose lock
// stands for it. A held file itself is removed under its lock, so that a writer that made
// it a moment ago and locks it next finds it gone and takes another name. A file that can
// only be looked at (another user's) or whose lock says nothing goes only when old.
bool removeUnheld(const QString& path, const QString& held) {
  const QByteArray p = QFile::encodeName(path), h = QFile::encodeName(held);
  const bool self = path == held;
  constexpr int kOpen = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  bool lockable = self;
  int fd = self ? ::open(h.constData(), O_RDWR | kOpen) : ::open(h.constData(), O_RDONLY | kOpen);
  if (fd < 0 && self && errno == EACCES) {
    lockable = false;
    fd = ::open(h.constData(), O_RDONLY | kOpen);
  }
  if (fd < 0) {
    if (errno == ENOENT) return !self && ::unlink(p.constData()) == 0;  // its writer is done
    return oldEnough(p) && (self || oldEnough(h)) && ::unlink(p.constData()) == 0;
  }
  const Holder who = lockable ? takeLock(fd) : testLock(fd);
  bool removed = false;
  if (who == Holder::None && (lockable || !self))
    removed = (!self || stillNamed(fd, p)) && ::unlink(p.constData()) == 0;
  else if (who != Holder::Writer)
    removed = oldEnough(p) && (self || oldEnough(h)) && ::unlink(p.constData()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace

bool isStaleTempName(const QString& fileName) { return tempPattern().match(fileName).hasMatch(); }

int removeStaleTemps(const QString& folder, bool recursive) {
  int removed = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                  recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) {
    const QString path = it.next();
    const QRegularExpressionMatch m = tempPattern().match(it.fileName());
    if (!m.hasMatch()) continue;
    QString heldName;
    for (int g = 1; g <= 3 && heldName.isEmpty(); ++g) heldName = m.captured(g);
    const QString held = QFileInfo(path).absolutePath() + u'/' + heldName;
    {
      QMutexLocker lock(&inUseMutex());
      if (inUse().contains(path) || inUse().contains(held)) continue;
    }
    if (removeUnheld(path, held)) ++removed;
  }
  return removed;
}

}  // namespace tv::safefile
