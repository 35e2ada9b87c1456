#pragma once
// What the fuzz targets share: a Qt core application for the readers that need one, a
// sandbox folder whose walk shows whether a reader wrote anything outside the folder it
// was given, and the check that ends the run (as a crash libFuzzer keeps) when what must
// hold does not.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tv::fuzz {

inline void ensureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

[[noreturn]] inline void broken(const char* what, const QString& detail = QString()) {
  std::fprintf(stderr, "fuzz invariant broken: %s %s\n", what, detail.toLocal8Bit().constData());
  std::abort();
}
inline void check(bool ok, const char* what, const QString& detail = QString()) {
  if (!ok) broken(what, detail);
}

inline QString bytesText(const std::uint8_t* data, std::size_t size) {
  return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A folder of its own for each run: `folder()` is the only place a reader may write
// (created fresh by reset()); strays() lists what lies in the sandbox outside it.
class Sandbox {
 public:
  explicit Sandbox(const QString& inner = QStringLiteral("docs/Brelmond"))
      : dir_(QDir::tempPath() + QStringLiteral("/tv-fuzz-XXXXXX")), inner_(inner) {}
  QString root() const { return dir_.path(); }
  QString folder() const { return dir_.path() + u'/' + inner_; }
  void reset() {
    QDir(root()).removeRecursively();
    QDir().mkpath(folder());
  }
  QStringList strays() const {
    QStringList out;
    const QString inside = QDir::cleanPath(folder());
    QDirIterator it(root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString p = QDir::cleanPath(it.next());
      if (p == inside || p.startsWith(inside + u'/')) continue;
      if (inside.startsWith(p + u'/')) continue;  // a folder on the way to it
      out << p;
    }
    // Something made beside the sandbox (a name that climbed out of it).
    return out;
  }
  // Files under the folder, with their sizes.
  qint64 bytesWritten() const {
    qint64 n = 0;
    QDirIterator it(folder(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) n += QFileInfo(it.next()).size();
    return n;
  }

 private:
  QTemporaryDir dir_;
  QString inner_;
};

}  // namespace tv::fuzz
