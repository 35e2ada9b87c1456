// Legacy workbook formats go through LibreOffice headless, run as our own child in its
// own process group with a private profile folder, and killed by us when it overruns.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "excel/Internal.h"

namespace tv::excel {

QString findSoffice(const OpenOptions& options) {
  if (!options.soffice.isEmpty()) {
    QFileInfo fi(options.soffice);
    return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
  }
  for (const char* name : {"soffice", "libreoffice"}) {
    QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!p.isEmpty()) return p;
  }
  for (const char* p : {"/usr/lib/libreoffice/program/soffice", "/opt/libreoffice/program/soffice"})
    if (QFileInfo(QString::fromLatin1(p)).isExecutable()) return QString::fromLatin1(p);
  return QString();
}

QString convertWithOffice(const QString& input, const QString& toExt, const QString& workDir,
                          const OpenOptions& options, bool inputIsHtml) {
  QString soffice = findSoffice(options);
  if (soffice.isEmpty()) fail(QString::fromUtf8(kNoExcelMessage));
  QDir work(workDir);
  QString outDir = work.filePath("out-" + toExt);
  QString profile = work.filePath("profile");
  work.mkpath(outDir);
  work.mkpath(profile);
  QString filter;
  if (toExt == "xlsx") filter = "xlsx:Calc MS Excel 2007 XML";
  else if (toExt == "xls") filter = "xls:MS Excel 97";
  else if (toExt == "ods") filter = "ods:calc8";
  else if (toExt == "xlsb") filter = "xlsb:Calc MS Excel 2007 XML";
  else fail(QStringLiteral("Формат %1 не поддерживается").arg(toExt));
  QStringList args{"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(),
                   "--headless", "--invisible", "--nologo", "--norestore", "--nolockcheck", "--nodefault"};
  if (inputIsHtml) args << "--infilter=HTML (StarCalc)";
  args << "--convert-to" << filter << "--outdir" << outDir << input;

  QProcess proc;
  proc.setProgram(soffice);
  proc.setArguments(args);
  proc.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", workDir);  // nothing of the user's own LibreOffice is touched
  proc.setProcessEnvironment(env);
  // Its own process group, so that the launcher and the office process it starts can be
  // ended together.
  proc.setChildProcessModifier([] { ::setsid(); });
  proc.start();
  if (!proc.waitForStarted(30000)) fail(QStringLiteral("Не удалось запустить LibreOffice для преобразования книги"));
  const qint64 pid = proc.processId();
  bool finished = proc.waitForFinished(options.convertTimeoutMs);
  if (!finished) {
    if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
    proc.kill();
    proc.waitForFinished(5000);
    fail(QStringLiteral("Преобразование книги не завершилось за %1 с и было прервано").arg(options.convertTimeoutMs / 1000));
  }
  if (pid > 0) ::kill(-pid_t(pid), SIGKILL);  // anything of the group still left over
  QString produced = QDir(outDir).filePath(QFileInfo(input).completeBaseName() + "." + toExt);
  if (!QFileInfo(produced).isFile() || QFileInfo(produced).size() == 0) {
    // LibreOffice's own words go to the log only
    const QByteArray log = proc.readAll().trimmed();
    if (!log.isEmpty())
      qWarning("excel: LibreOffice converting %s: %s", qPrintable(input), log.left(2000).constData());
    fail(QStringLiteral("Не удалось преобразовать книгу %1").arg(QFileInfo(input).fileName()));
  }
  return produced;
}

}  // namespace tv::excel
