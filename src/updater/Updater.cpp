#include "updater/Updater.h"

#include <stdio.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "common/DatabaseCheck.h"
#include "common/InstanceGuard.h"
#include "common/SafeFile.h"
#include "common/Seams.h"
#include "common/VersionMarker.h"
#include "common/myfunc.h"

namespace tv::updater {

namespace {

bool exists(const QString& p) { return QFileInfo::exists(p); }

// The files this program replaces, each through a temporary file beside it: in the
// program folder, in the data folder and on the desktop.
const char* const kProgramFiles[] = {"Tarvelin", "Tarvelin.bak", "sorvaldi.bak"};
const char* const kDatabaseFiles[] = {"local_base.sqlite", "poysn.sqlite", "local_sett.sqlite"};
const char* const kEntryName = "Tarvelin Онлайн.desktop";

// The target is replaced in one step: it is never missing, whatever fails.
bool replaceFile(const QString& source, const QString& target, mode_t mode) {
  return safefile::copyAtomic(source, target, mode);
}

bool installDatabase(const QString& source, const QString& target) {
  // The old file's journals would be applied to the new one; the old file itself is
  // whole without them, so a kill before the rename leaves a database that opens.
  QFile::remove(target + QStringLiteral("-wal"));
  QFile::remove(target + QStringLiteral("-shm"));
  return replaceFile(source, target, safefile::kPrivateFile);
}

// Removes the temporary files that a run killed in the middle of replacing one of
// `names` left in `folder` (a program-sized file each); no other file is touched.
void removeLeftovers(const QString& folder, std::initializer_list<const char*> names) {
  QStringList alternatives;
  for (const char* n : names) alternatives << QRegularExpression::escape(QString::fromUtf8(n));
  const QRegularExpression leftover(QStringLiteral("^\\.~(?:") + alternatives.join(u'|') +
                                    QStringLiteral(")\\.[0-9a-f]{8}\\.tmp$"));
  const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& e : entries)
    if (leftover.match(e).hasMatch()) QFile::remove(folder + u'/' + e);
}

// Makes what was copied into the data folder the user's alone: folders 0700, files 0600.
void makePrivate(const QString& root) {
  ::chmod(QFile::encodeName(root).constData(), safefile::kPrivateFolder);
  QDirIterator it(root,
                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo fi = it.fileInfo();
    if (fi.isSymLink()) continue;
    ::chmod(QFile::encodeName(path).constData(),
            fi.isDir() ? safefile::kPrivateFolder : safefile::kPrivateFile);
  }
}

QLabel* panel(QWidget* parent, const char* name, int width) {
  auto* l = new QLabel(parent);
  l->setObjectName(QLatin1String(name));
  l->setFixedSize(width, 25);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setAutoFillBackground(true);
  return l;
}

// A path inside a desktop entry's Exec line, quoted by the entry format's rules.
QString quotedExec(const QString& path) {
  QString q;
  for (QChar c : path) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') q += u'\\';
    q += c;
  }
  return u'"' + q + u'"';
}

}  // namespace

QString GetVersFile(const QString& path) { return marker::versionIn(path, marker::kProgramPrefix); }

Paths defaultPaths() {
  Paths p;
  p.program = QCoreApplication::applicationDirPath();
  p.documents = DataRoot::documentsFolder();
  p.desktop = myfunc::GetSpecialPath(QStandardPaths::DesktopLocation);
  return p;
}

bool CreateLink(const QString& programDir, const QString& entryPath) {
  const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tarvelin Онлайн\nExec=") +
                       quotedExec(programDir + QStringLiteral("/Tarvelin")) + QStringLiteral("\nPath=") + programDir +
                       QStringLiteral("\nTerminal=false\n");
  QDir().mkpath(QFileInfo(entryPath).absolutePath());
  return safefile::writeAtomic(entryPath, text.toUtf8(), 0755);
}

TFormMain::TFormMain(const Paths& paths, QWidget* parent) : QWidget(parent), paths_(paths) {
  setObjectName(QStringLiteral("FormMain"));
  setFixedSize(465, 132);
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(1);
  Panel5 = panel(this, "Panel5", 462);
  Panel1 = panel(this, "Panel1", 462);
  for (QLabel* p : {Panel5, Panel1}) {
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, Qt::white);
    p->setPalette(pal);
  }
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setFixedSize(462, 24);
  ProgressBar1->setVisible(false);
  auto* bottom = new QHBoxLayout;
  Panel2 = panel(this, "Panel2", 349);
  Panel2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Panel2->setBackgroundRole(QPalette::ToolTipBase);
  SpeedButton1 = new QPushButton(QStringLiteral("Начать"), this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setFixedSize(110, 25);
  SpeedButton1->setEnabled(false);
  bottom->addWidget(Panel2);
  bottom->addWidget(SpeedButton1);
  layout->addWidget(Panel5);
  layout->addWidget(Panel1);
  layout->addWidget(ProgressBar1);
  layout->addLayout(bottom);
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  bool ok = false;
  const int tick = qEnvironmentVariableIntValue("TARVELIN_UPDATE_TICK_MS", &ok);
  Timer1->setInterval(ok && tick > 0 ? tick : 1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  startProgram = [](const QString& program) { QProcess::startDetached(program, {}, QFileInfo(program).absolutePath()); };
  FormCreate();
  Timer1->start();
}

void TFormMain::status(const QString& text) {
  Panel2->setText(text);
  statuses << text;
}

void TFormMain::FormCreate() {
  setWindowTitle(QStringLiteral("Update Tarvelin Online v.") + myfunc::GetVersExe());
  const QString P = paths_.program;
  if (exists(P + QStringLiteral("/sorvaldi"))) currentVersion = GetVersFile(P + QStringLiteral("/sorvaldi"));
  if (exists(P + QStringLiteral("/sorvaldi.new"))) newVersion = GetVersFile(P + QStringLiteral("/sorvaldi.new"));
  if (exists(P + QStringLiteral("/Tarvelin"))) currentVersion = GetVersFile(P + QStringLiteral("/Tarvelin"));
  if (exists(P + QStringLiteral("/Tarvelin.new"))) newVersion = GetVersFile(P + QStringLiteral("/Tarvelin.new"));
  // What a run killed in the middle of a replacement left behind goes first. The
  // databases' leftovers only while no copy of the program runs: its provisioning makes
  // files of the same names.
  removeLeftovers(P, {kProgramFiles[0], kProgramFiles[1], kProgramFiles[2]});
  removeLeftovers(paths_.desktop, {kEntryName});
  const QString B = paths_.data();
  if (exists(B)) {
    InstanceGuard guard(QStringLiteral("Tarvelin"), paths_.lockFolder);
    if (guard.acquire()) removeLeftovers(B, {kDatabaseFiles[0], kDatabaseFiles[1], kDatabaseFiles[2]});
  }
  if (!exists(B) && !exists(paths_.older())) {
    status(QStringLiteral("Создание папок программы версии программы"));
    // The data folder and everything in it are the user's alone, whichever program
    // makes them.
    safefile::makeFolder(B, safefile::kPrivateFolder);
    for (const char* sub : {"/Update", "/LocalSett", "/ExcelShablon", "/Mail", "/Error", "/Img"})
      safefile::makeFolder(B + QLatin1String(sub), safefile::kPrivateFolder);
  }
  const QString olderNew = paths_.older() + QStringLiteral("/Update/sorvaldi.new");
  if (exists(olderNew)) newVersion = GetVersFile(olderNew);
  const QString shipped = B + QStringLiteral("/Update/Tarvelin.new");
  if (exists(shipped)) newVersion = GetVersFile(shipped);
  Panel5->setText(QStringLiteral("Ваша версия:") + currentVersion);
  Panel1->setText(QStringLiteral("Новая версия:") + newVersion);
  status(QStringLiteral("Проверка версии программы"));
}

void TFormMain::Timer1Timer() {
  ++counter;
  if (currentVersion == newVersion) return;  // nothing to install: the window just stays
  if (counter <= 5) SpeedButton1->setText(QStringLiteral("Начать ") + QString::number(5 - counter) + QStringLiteral(" c."));
  if (counter == 6) {
    Timer1->stop();
    SpeedButton1->setText(QStringLiteral("Обновляется"));
    SpeedButton1Click();
    SpeedButton1->setVisible(false);
  }
}

void TFormMain::installProgram() {
  const QString P = paths_.program;
  const QString shipped = paths_.data() + QStringLiteral("/Update/Tarvelin.new");
  if (!exists(shipped)) return;
  // A file without a version marker is an error page or a cut download, not a program.
  if (GetVersFile(shipped).isEmpty()) {
    status(QStringLiteral("Файл новой версии не распознан: программа не заменена"));
    return;
  }
  status(QStringLiteral("Удаление предыдущей версии"));
  // The backups, too, are whole or absent: a killed copy leaves no half a backup that
  // would then never be made again.
  const QString program = P + QStringLiteral("/Tarvelin");
  if (exists(program) && !exists(P + QStringLiteral("/Tarvelin.bak")))
    replaceFile(program, P + QStringLiteral("/Tarvelin.bak"), 0755);
  const QString older = P + QStringLiteral("/sorvaldi");
  if (exists(older)) {
    if (!exists(P + QStringLiteral("/sorvaldi.bak")))
      replaceFile(older, P + QStringLiteral("/sorvaldi.bak"), 0755);
    QFile::remove(older);
  }
  // One rename puts the new file in place: the folder never lacks a program, and a
  // program still running keeps its old file until it ends.
  replaceFile(shipped, program, 0755);
  ProgressBar1->setValue(0);
}

void TFormMain::installDatabases() {
  const QString B = paths_.data();
  const QString U = B + QStringLiteral("/Update/");
  status(QStringLiteral("Проверка файлов базы данных"));
  struct Rule {
    const char* source;
    const char* target;
    bool whenDiffers;
  };
  const Rule rules[] = {{"local_base.new", "local_base.sqlite", true},
                        {"poysn.new", "poysn.sqlite", true},
                        {"local_base.new", "local_base.sqlite", false},
                        {"local_sett.new", "local_sett.sqlite", false},
                        {"poysn.new", "poysn.sqlite", false}};
  for (const Rule& r : rules) {
    const QString source = U + QLatin1String(r.source);
    const QString target = B + u'/' + QLatin1String(r.target);
    if (!exists(source)) continue;
    if (r.whenDiffers) {
      if (!exists(target) || myfunc::GetFileSize(source) == myfunc::GetFileSize(target)) continue;
    } else if (exists(target)) {
      continue;
    }
    // An error page or a damaged download under the database's name never replaces a
    // database; the file stays for the program's next start to fetch again.
    if (!dbcheck::isWholeDatabase(source)) {
      status(QStringLiteral("Файл ") + QLatin1String(r.source) +
             QStringLiteral(" поврежден: база данных не заменена"));
      continue;
    }
    installDatabase(source, target);
  }
  status(QStringLiteral("Копирование файлов базы данных завершено"));
}

void TFormMain::SpeedButton1Click() {
  const QString P = paths_.program;
  const QString B = paths_.data();
  if (!exists(B) && exists(paths_.older())) {
    status(QStringLiteral("Идет копирование файлов работы предыдущей версии"));
    safefile::makeFolder(B, safefile::kPrivateFolder);
    myfunc::CopyDir(paths_.older() + QStringLiteral("/*.*"), B);
    makePrivate(B);
  }
  if (exists(P + QStringLiteral("/Tarvelin")) || exists(P + QStringLiteral("/sorvaldi"))) {
    installProgram();
    // The databases only while no copy of the program runs: its lock is held for the
    // whole installation, so none starts meanwhile either.
    InstanceGuard guard(QStringLiteral("Tarvelin"), paths_.lockFolder);
    QElapsedTimer waited;
    waited.start();
    while (!guard.acquire() && waited.elapsed() < lockWaitMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(100);
    }
    if (guard.held())
      installDatabases();
    else
      status(QStringLiteral("Программа запущена: базы данных не обновлены"));
  }
  status(QStringLiteral("Создание ярлыка на рвбочем столе"));
  const QString oldEntry = paths_.desktop + QStringLiteral("/Вельдорин.desktop");
  const QString newEntry = paths_.desktop + QStringLiteral("/Tarvelin Онлайн.desktop");
  if (exists(oldEntry)) QFile::remove(oldEntry);
  if (!exists(newEntry)) CreateLink(P, newEntry);
  QElapsedTimer pause;
  pause.start();
  while (pause.elapsed() < restartDelayMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
  close();
  const QString program = P + QStringLiteral("/Tarvelin");
  if (exists(program) && startProgram) startProgram(program);  // a missing program fails silently
}

}  // namespace tv::updater
