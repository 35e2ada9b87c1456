#pragma once
// The updater's window and its installation: shows the installed and the new version,
// counts down five seconds, then puts the new program file in place (keeping a first
// backup), installs the databases it may install, takes over an older data folder,
// replaces the desktop entry and starts the program again. It talks to no network and
// opens no database; it works with files only.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tv::updater {

// The version a main program file carries ("TARVELIN_VERSION=" + version + ";" in its
// bytes), read without running it; empty when the file carries none (an error page, a
// cut download, the updater itself).
QString GetVersFile(const QString& path);

// The folders the updater works on.
struct Paths {
  QString program;    // P: the updater's own folder
  QString documents;  // the Documents folder (or the data root of the environment)
  QString desktop;    // the desktop folder
  QString lockFolder; // where the program's single-instance lock lives ("": the runtime folder)
  QString data() const { return documents + QStringLiteral("/Brelmond"); }   // B
  QString older() const { return documents + QStringLiteral("/Halvoric"); }  // H
};
Paths defaultPaths();

// Writes the desktop entry for the program in `programDir` (mode 0755, through a
// temporary file).
bool CreateLink(const QString& programDir, const QString& entryPath);

class TFormMain : public QWidget {
  Q_OBJECT
 public:
  explicit TFormMain(const Paths& paths, QWidget* parent = nullptr);

  void FormCreate();
  void Timer1Timer();
  void SpeedButton1Click();  // the installation

  QLabel* Panel5 = nullptr;   // "Ваша версия:"
  QLabel* Panel1 = nullptr;   // "Новая версия:"
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* Panel2 = nullptr;   // status
  QPushButton* SpeedButton1 = nullptr;
  QTimer* Timer1 = nullptr;

  QString currentVersion, newVersion;
  int counter = 0;
  QStringList statuses;  // every status text shown, in order

  // How long the installation waits for the running program to end, and the pause
  // before the restart; tests shorten them.
  int lockWaitMs = 30000;
  int restartDelayMs = 1000;
  // Starts the program again; the default starts P/Tarvelin detached without arguments.
  std::function<void(const QString& program)> startProgram;

 private:
  void status(const QString& text);
  void installProgram();
  void installDatabases();
  Paths paths_;
};

}  // namespace tv::updater
