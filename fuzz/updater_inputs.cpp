// libFuzzer target: the updater's inputs, the files the download left in the data
// folder's "Update". The input's first byte chooses the file the rest becomes: the new
// program (0), or a database (1 local_base.new beside an older database, 2 local_sett.new
// with none yet); then the installation runs on a program folder, data folder and
// desktop of their own. What must hold: nothing is written outside those folders; the
// program is replaced only by a file that carries a version, and then by that very file;
// the old program is never lost (its backup stays); an installed database holds the
// downloaded bytes and is the user's alone.
#include <sys/stat.h>

#include <QApplication>

#include "FuzzSupport.h"
#include "updater/Updater.h"

using namespace tv::updater;

namespace {

QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
bool put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
mode_t modeOf(const QString& path) {
  struct stat st;
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  static tv::fuzz::Sandbox box(QStringLiteral("all"));
  box.reset();
  const QString all = box.folder();
  Paths paths;
  paths.program = all + QStringLiteral("/program");
  paths.documents = all + QStringLiteral("/documents");
  paths.desktop = all + QStringLiteral("/desktop");
  paths.lockFolder = all + QStringLiteral("/run");
  for (const QString& d : {paths.program, paths.desktop, paths.lockFolder, paths.data() + QStringLiteral("/Update")})
    QDir().mkpath(d);
  const QByteArray oldProgram("old program TARVELIN_VERSION=1.0.0.1;");
  const QByteArray oldBase("SQLite format 3\0 the user's own data", 36);
  put(paths.program + QStringLiteral("/Tarvelin"), oldProgram);
  put(paths.data() + QStringLiteral("/local_base.sqlite"), oldBase);

  const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
  const int kind = data[0] % 3;
  const char* names[] = {"Tarvelin.new", "local_base.new", "local_sett.new"};
  if (!put(paths.data() + QStringLiteral("/Update/") + QLatin1String(names[kind]), bytes)) return 0;
  const bool carriesVersion = !GetVersFile(paths.data() + QStringLiteral("/Update/Tarvelin.new")).isEmpty();
  {
    TFormMain w(paths);
    w.lockWaitMs = 0;
    w.restartDelayMs = 0;
    w.startProgram = [](const QString&) {};
    w.SpeedButton1Click();
  }
  const QByteArray program = contents(paths.program + QStringLiteral("/Tarvelin"));
  if (kind == 0 && carriesVersion) {
    tv::fuzz::check(program == bytes, "the program is not the downloaded file");
    tv::fuzz::check(contents(paths.program + QStringLiteral("/Tarvelin.bak")) == oldProgram, "the old program is lost");
  } else {
    tv::fuzz::check(program == oldProgram, "the program replaced by a file without a version");
  }
  if (kind == 1) {
    const QByteArray base = contents(paths.data() + QStringLiteral("/local_base.sqlite"));
    tv::fuzz::check(base == oldBase || base == bytes, "the database is neither the old one nor the download");
  }
  if (kind == 2) {
    const QString sett = paths.data() + QStringLiteral("/local_sett.sqlite");
    tv::fuzz::check(contents(sett) == bytes, "the settings database is not the download");
    tv::fuzz::check(modeOf(sett) == 0600, "an installed database readable by others");
  }
  const QStringList strays = box.strays();
  tv::fuzz::check(strays.isEmpty(), "written outside the updater's folders", strays.join(u' '));
  return 0;
}
