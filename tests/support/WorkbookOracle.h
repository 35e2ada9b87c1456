#pragma once
// Readers of workbooks that we did not write, for checking what the program writes and
// for making fixtures at test time: openpyxl under /usr/bin/python3 and LibreOffice
// headless (with a private profile, as our own child).
#include <QString>
#include <QStringList>

namespace tv::test {

struct OracleRun {
  int exitCode = -1;  // -1: did not start or timed out
  QString out;        // stdout (UTF-8)
  QString err;        // stderr
  bool ok() const { return exitCode == 0; }
};

// Whether /usr/bin/python3 can import openpyxl.
bool haveOpenpyxl();
// Whether soffice is on this machine.
bool haveSoffice();

// Runs a Python snippet under /usr/bin/python3; `args` are in sys.argv[1:]. The snippet
// prints what the test compares.
OracleRun runPython(const QString& script, const QStringList& args = {}, int timeoutMs = 120000);

// Converts `path` with LibreOffice headless into `outDir`; `filter` is what follows
// --convert-to ("xlsx", "xls:MS Excel 97", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1").
// Returns the produced file's path, empty on failure (the reason in *log when given).
QString sofficeConvert(const QString& path, const QString& filter, const QString& outDir, QString* log = nullptr);

// The first sheet of `path` as CSV text (comma, double quotes, UTF-8) as LibreOffice
// computes it (formulas recalculated where the file asks for it). `sheet` = 1-based
// sheet number; 0 = every sheet is converted and the first returned.
QString sofficeCsv(const QString& path, const QString& workDir, int sheet = 1);

}  // namespace tv::test
