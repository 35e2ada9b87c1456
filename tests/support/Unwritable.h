#pragma once
// Makes a folder refuse new files for a test's length, also for root: the owner's write
// right is taken away and, where the file system allows it, the folder is marked
// immutable. Files already in it stay readable. ok() tells whether a write really fails
// (tests skip themselves otherwise).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

namespace tv::test {

class UnwritableFolder {
 public:
  explicit UnwritableFolder(const QString& path) : path_(path) {
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    if (writable())
      immutable_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
    ok_ = !writable();
  }
  ~UnwritableFolder() {
    if (immutable_) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;
  bool ok() const { return ok_; }

 private:
  bool writable() const {
    QFile probe(path_ + QStringLiteral("/.probe"));
    if (!probe.open(QIODevice::WriteOnly)) return false;
    probe.close();
    probe.remove();
    return true;
  }
  QString path_;
  bool immutable_ = false;
  bool ok_ = false;
};

}  // namespace tv::test
