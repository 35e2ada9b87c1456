/*
 * Runs Python and LibreOffice as child processes and hands their output back to the tests. Both go
 * through run(), which blocks until the child ends or its time is up and then kills what is left
 * of its process group. Conversions are judged by the file they leave behind, and the CSV reader
 * builds on the conversion.
 */
#include "support/WorkbookOracle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <csignal>
#include <unistd.h>

namespace tv::test {

namespace {
const char* const kPython = "/usr/bin/python3";

// A child that fails to start, crashes or overruns timeoutMs gives exitCode -1, so ok() is false;
// after a crash or an overrun, the output read so far is still returned.
OracleRun run(const QString& program, const QStringList& args, int timeoutMs, const QString& home = QString()) {
  OracleRun r;
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  if (!home.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    p.setProcessEnvironment(env);
  }
  // The child becomes leader of a new session and process group whose id equals its pid. The
  // kill(-pid) calls below rely on this to reach its descendants too, without touching the test
  // process.
  p.setChildProcessModifier([] { ::setsid(); });
  p.start();
  if (!p.waitForStarted(30000)) return r;
  // Read now because processId() returns 0 once the process has ended.
  qint64 pid = p.processId();
  bool done = p.waitForFinished(timeoutMs);
  if (!done && pid > 0) ::kill(-pid_t(pid), SIGKILL);
  // Gives the killed child time to be reaped before its output is read.
  if (!done) p.waitForFinished(5000);
  // Also done after a normal exit, since a launcher may end while helpers of its group still run.
  // With no group left the call merely fails, and its result is ignored.
  if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  r.exitCode = done && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}
}  // namespace

bool haveOpenpyxl() {
  // The function-local static runs the import probe once per process; later calls reuse the
  // result.
  static const bool have = run(kPython, {"-c", "import openpyxl"}, 60000).ok();
  return have;
}

bool haveSoffice() { return !QStandardPaths::findExecutable("soffice").isEmpty(); }

OracleRun runPython(const QString& script, const QStringList& args, int timeoutMs) {
  QStringList a{"-c", script};
  a << args;
  return run(kPython, a, timeoutMs);
}

// Profile and HOME both lie under outDir, which keeps the run apart from the user's own
// LibreOffice settings. Later conversions into the same outDir reuse the profile.
QString sofficeConvert(const QString& path, const QString& filter, const QString& outDir, QString* log) {
  QDir().mkpath(outDir);
  QString profile = QDir(outDir).filePath(".profile");
  QDir().mkpath(profile + "/user");
  // The oracle recomputes every formula of the files it reads (LibreOffice's default for
  // .xlsx is to trust the cached results).
  QFile conf(profile + "/user/registrymodifications.xcu");
  // Written only when missing, so a profile already in use keeps its settings.
  if (!conf.exists() && conf.open(QIODevice::WriteOnly)) {
    conf.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
    conf.close();
  }
  QString soffice = QStandardPaths::findExecutable("soffice");
  if (soffice.isEmpty()) {
    if (log) *log = "soffice not found";
    return QString();
  }
  OracleRun r = run(soffice,
                    {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(), "--headless", "--norestore",
                     "--nolockcheck", "--convert-to", filter, "--outdir", outDir, path},
                    180000, outDir);
  // The extension is the part before the first colon: "xls:MS Excel 97" gives "xls", so a.b.xlsx
  // is expected as a.b.xls.
  QString ext = filter.section(':', 0, 0);
  QString produced = QDir(outDir).filePath(QFileInfo(path).completeBaseName() + "." + ext);
  if (log) *log = r.out + r.err;
  // The exit code isn't consulted; the presence of the expected file decides.
  return QFileInfo(produced).isFile() ? produced : QString();
}

QString sofficeCsv(const QString& path, const QString& workDir, int sheet) {
  QString filter = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,%1").arg(sheet);
  QString log;
  QString produced = sofficeConvert(path, filter, workDir, &log);
  if (produced.isEmpty()) {
    // With a sheet number LibreOffice names the file <base>-<SheetName>.csv.
    QDir d(workDir);
    // For book.xlsx the pattern is book*.csv, which finds book-Sheet1.csv. entryList() sorts by
    // name, so with several matches the first by name is read, whatever the sheet order.
    QStringList found = d.entryList({QFileInfo(path).completeBaseName() + "*.csv"}, QDir::Files);
    if (found.isEmpty()) return QString();
    produced = d.filePath(found.first());
  }
  QFile f(produced);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

}  // namespace tv::test
