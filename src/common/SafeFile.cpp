#include "common/SafeFile.h"

#include "common/Seams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <cerrno>
#include <cstring>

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
QSet<QString>& inUse() {
  static QSet<QString> s;
  return s;
}

QString lastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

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

QString tempFor(const QString& target) {
  const QFileInfo fi(target);
  for (;;) {
    const QString temp =
        fi.absoluteDir().filePath(QStringLiteral(".~%1.%2.tmp")
                                      .arg(fi.fileName())
                                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    QMutexLocker lock(&inUseMutex());
    if (inUse().contains(temp) || QFileInfo::exists(temp)) continue;
    inUse().insert(temp);
    return temp;
  }
}

void hold(const QString& temp) {
  QMutexLocker lock(&inUseMutex());
  inUse().insert(temp);
}

void release(const QString& temp) {
  QMutexLocker lock(&inUseMutex());
  inUse().remove(temp);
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
  const QString temp = tempFor(path);
  const QByteArray name = QFile::encodeName(temp);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode(path, newMode));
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
    setError(error, in.errorString());
    return false;
  }
  const QString temp = tempFor(target);
  const QByteArray name = QFile::encodeName(temp);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode(target, newMode));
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
    setError(error, in.error() != QFileDevice::NoError ? in.errorString() : lastError());
    ::unlink(name.constData());
    release(temp);
    return false;
  }
  return commit(temp, target, newMode, error);
}

bool isStaleTempName(const QString& fileName) {
  static const QRegularExpression patterns(QStringLiteral(
      "^(?:"
      "\\.~.+\\.[0-9a-f]{8}\\.tmp(?:\\.[A-Za-z0-9]{6})?"                         // replacements, libzip's own
      "|\\.[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.part"  // client working copy
      "|[^/]+\\.sqlite\\.new[0-9]+(?:-journal|-wal|-shm)?"                       // database creation
      ")$"));
  return patterns.match(fileName).hasMatch();
}

int removeStaleTemps(const QString& folder, bool recursive) {
  int removed = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                  recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!isStaleTempName(it.fileName())) continue;
    {
      QMutexLocker lock(&inUseMutex());
      if (inUse().contains(path) || inUse().contains(path.left(path.size() - 7))) continue;
    }
    if (QFile::remove(path)) ++removed;
  }
  return removed;
}

}  // namespace tv::safefile
