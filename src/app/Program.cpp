#include "app/Program.h"

#include <QDeadlineTimer>
#include <QLibraryInfo>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/Application.h"
#include "app/FileDialogUi.h"
#include "app/FormMain.h"
#include "common/InstanceGuard.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Windows.h"
#include "app/Worker.h"
#include "common/Allocator.h"
#include "common/RuFormat.h"
#include "common/ScramblerConfig.h"
#include "mail/MimeLetter.h"

namespace tv {
namespace {

// Message boxes as lines on standard error, for tests that run the program as a child.
class StderrUi : public UiSource {
 public:
  void inform(QWidget*, const QString& title, const QString& text, UiIcon icon) override {
    write(icon == UiIcon::Error ? "error" : "inform", title, text);
  }
  int ask(QWidget*, const QString& title, const QString& text, UiIcon, int, int defaultButton) override {
    write("ask", title, text);
    return defaultButton;
  }
  QString chooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString chooseOpenFileFiltered(QWidget*, const QString&, const QString&, const QString&,
                                 const QString&) override {
    return {};
  }
  QString chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  bool openFile(const QString& path) override {
    write("open", QString(), path);
    return true;
  }
  void balloon(const QString& title, const QString& text) override { write("balloon", title, text); }

 private:
  static void write(const char* kind, const QString& title, const QString& text) {
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray line = QStringLiteral("ui: %1: %2: %3\n").arg(QLatin1String(kind), title, flat).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
  }
};

// One line describing the main window, for tests: "state: visible=1 started=1 tabs=..."
// with the visible tabs' captions joined by "|".
void writeState(TFormMain& main) {
  QStringList tabs;
  for (int i = 0; i < main.MainPage->count(); ++i)
    if (main.MainPage->isTabVisible(i)) tabs << main.MainPage->tabText(i);
  const QByteArray line = QStringLiteral("state: visible=%1 started=%2 title=%3 tabs=%4\n")
                              .arg(main.isVisible() ? 1 : 0)
                              .arg(main.startFinished() ? 1 : 0)
                              .arg(main.windowTitle(), tabs.join(QLatin1Char('|')))
                              .toUtf8();
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

bool installQtTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  const bool loaded =
      translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (loaded)
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
  installFileDialogTexts();  // consulted first: the file dialogs' texts Qt's translation lacks
  return loaded;
}

int runProgram(int argc, char** argv, const ProgramHooks& hooks) {
  limitAllocatorPools();
  TApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Tarvelin"));
  app.setQuitOnLastWindowClosed(false);  // the main window's close ends the program
  ru::install();  // decimal comma and Russian date formats, whatever the machine's locale
  installQtTranslations(app);  // Qt's own buttons, dialogs and menus in Russian
  mail::initMime();  // the MIME library's set-up, once, before any worker reads a letter

  StderrUi stderrUi;
  if (qEnvironmentVariableIntValue("TARVELIN_UI_STDERR") == 1) SeamSlot<UiSource>::exchange(&stderrUi);

  // Before any window exists.
  InstanceGuard guard(InstanceGuard::programLockName());
  guard.acquire();
  shell().start.hMutex = &guard;

  auto* main = new TFormMain;
  windows().FormMain = main;
  if (!main->FormCreate()) {
    destroyWindows();
    shell().start.hMutex = nullptr;
    return 0;
  }
  // The scramblers' alphabets and keys are shared with the service: without them the
  // requests that carry scrambled fields cannot work, which the user must know at once.
  const QString scramblerError = loadScramblerConfig();
  if (!scramblerError.isEmpty()) Ui::error(scramblerError, main);
  createOtherWindows();
  main->show();
  if (hooks.started) hooks.started(*main);
  bool ok = false;
  const int autoclose = qEnvironmentVariableIntValue("TARVELIN_TEST_AUTOCLOSE_MS", &ok);
  if (ok && autoclose > 0) {
    const bool report = qEnvironmentVariableIntValue("TARVELIN_UI_STDERR") == 1;
    // Counted from the end of the start: a loaded machine may take long over it, and
    // closing in the middle would test something else. At most half a minute more.
    auto* timer = new QTimer(main);
    timer->setSingleShot(true);
    auto deadline = std::make_shared<QDeadlineTimer>(autoclose + 30000);
    QObject::connect(timer, &QTimer::timeout, main, [main, report, timer, autoclose, deadline] {
      if (!main->startFinished() && !deadline->hasExpired()) {
        timer->start(100);
        return;
      }
      if (main->startFinished() && timer->property("waited").toBool() == false) {
        timer->setProperty("waited", true);
        timer->start(autoclose);
        return;
      }
      if (report) writeState(*main);
      main->close();
    });
    timer->start(0);
  }

  const int rc = app.exec();

  // A worker that did not stop within the close step's wait still runs: destroying its
  // thread object (or the windows it may still call) would abort the process, so the
  // process ends here without running destructors. The lock goes first.
  if (runningWorkerCount() > 0) {
    guard.release();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
  }
  destroyWindows();
  shell().start.hMutex = nullptr;
  SeamSlot<UiSource>::exchange(nullptr);
  return rc;
}

}  // namespace tv
