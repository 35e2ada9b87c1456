#include "sync/SyncWorker.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <iterator>

#include "analysis/FormAnalizSett.h"
#include "app/Db.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Shutdown.h"
#include "app/Windows.h"
#include "app/WorkstationIdentity.h"
#include "common/Cp1251.h"
#include "common/RuFormat.h"
#include "common/SafeFile.h"
#include "common/Seams.h"
#include "messenger/PingPoller.h"
#include "messenger/Support.h"
#include "sync/FormSync.h"
#include "sync/SyncGlobals.h"
#include "sync/TemplateDownload.h"
#include "sync/TemplateUpload.h"

namespace {

// One loading step: its log line, the text shown in the window and on the status line
// (null: none), the operation, and the bar's position after it (0: none).
struct Step {
  const char* logLine;
  const char* shown;
  std::function<void()> run;
  int position;
};

// The log of the run, replacing the file: one line per entry, CR LF, the ANSI code page.
void saveSyncLog() {
  const QString folder = tv::dataFolder(tv::shell().start.pathuser);
  if (!QDir(folder).exists()) return;  // nothing to keep it in yet
  tv::safefile::writeAtomic(folder + QStringLiteral("/sync_log.txt"),
                            tv::cp1251::encode(tv::shell().start.LogSync.text()), tv::safefile::kPrivateFile);
}

// A new post template's workbook moves the main window's bar.
tv::tpldown::Hooks templateDownloadHooks(TFormMain* main) {
  tv::tpldown::Hooks h;
  h.progressMax = [](qint64 size) { tv::sendMessage(tv::Target::Main, tv::kMsgSetProgressMax, size); };
  if (main) h.progress = [main](qint64 received) { main->IdHTTP2Work(received); };
  h.newPauseMs = tv::sync().templateNewPauseMs;
  h.refreshPauseMs = tv::sync().templateRefreshPauseMs;
  return h;
}

}  // namespace

bool tv::syncFailedLine(const QString& line) {
  return line.contains(QLatin1String("Error")) || line.contains(QStringLiteral("Ошибка")) ||
         line.contains(QLatin1String("Timed out"));
}

void tv::waitForSyncWorker() {
  QPointer<QThread> worker = tv::sync().MyThread2;
  if (!worker || worker->isFinished()) return;
  QEventLoop loop;
  QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
  // The program closing also ends the wait: its close handler stops the worker.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!worker || worker->isFinished() || tv::shutdownRequested()) loop.quit();
  });
  poll.start(50);
  if (worker && !worker->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// The loading steps that exist so far run in their fixed order; the others join this
// list as their parts are built.
void TMyThread2::Execute() {
  if (Terminated()) return;
  auto& state = tv::sync();
  auto& log = tv::shell().start.LogSync;
  TFormMain* main = tv::windows().FormMain;
  TFormInst* inst = tv::windows().FormInst;
  state.syncerr = 0;
  std::fill(std::begin(state.True_load), std::end(state.True_load), 0);
  tv::sendMessage(tv::Target::Sync, tv::kMsgSyncProgressMax, qint64(19));
  tv::sendMessage(tv::Target::Sync, tv::kMsgSyncProgressPos, qint64(1));

  const Step steps[] = {
      {"Загрузка графики", "Загрузка графики",
       [main] {
         if (main) main->LoadStyleWebChat();
       },
       0},
      {"Загрузка настроек почты", "Загрузка настроек почты",
       [inst] {
         if (inst) inst->ReadMailSett();
       },
       2},
      {"Загрузка настроек для анализ данных", "Загрузка настроек для анализ данных",
       [] {
         if (TFormAnalizSett* sett = tv::windows().FormAnalizSett) sett->ReadFileAnaliz();
       },
       3},
      {"Проверка профиля пользователя", "Проверка профиля пользователя",
       [main] {
         if (main) main->RebuildProfile();
       },
       4},
      {"Загрузка пошлин и тнвэд кодов", "Синхронизация пошлин и тнвэд кодов",
       [main] {
         if (main) main->LoadStavka();
       },
       5},
      {"Проверка таблиц", "Проверка таблиц",
       [main] {
         if (main) main->SyncTables();
       },
       6},
      {"Провекра шаблонов поста", "Провекра шаблонов поста",
       [main] {
         if (main) main->RebuildShablonPost();
       },
       7},
      {"Синхронизация клиентских шаблонов", "Синхронизация клиентских шаблонов",
       [main] {
         // The lists of the client tab stand in for a template's missing country or
         // currency row; they are read once, on the window thread.
         int country = -1, currency = -1;
         tv::runOnWindowThread([main, &country, &currency] {
           if (main && main->ComboBox2) country = main->ComboBox2->currentIndex();
           if (main && main->ComboBox1) currency = main->ComboBox1->currentIndex();
         });
         tv::tplsync::SyncClientShablon(tv::Db::connection(tv::DbFile::Sett), country, currency);
       },
       8},
      {nullptr, nullptr, [] { tv::tpldown::Sync2ClientShablon(tv::Db::connection(tv::DbFile::Sett)); }, 9},
      {"Синхронизация складских шаблонов", "Синхронизация складских шаблонов сервера",
       [] { tv::tplsync::SyncPostShablon(tv::Db::connection(tv::DbFile::Sett)); }, 10},
      {"Синхронизация складских шаблонов", "Синхронизация складских шаблонов клиента",
       [main] {
         tv::tpldown::Sync2PostShablon(tv::Db::connection(tv::DbFile::Sett), templateDownloadHooks(main));
       },
       11},
      {"Синхронизация данных клиенты", "Синхронизация данных клиенты",
       [inst] {
         if (inst) inst->ReadClients();
       },
       12},
      {"Синхронизация данных постов", "Синхронизация данных постов",
       [inst] {
         if (inst) inst->ReadPost();
       },
       13},
      {"Синхронизация расчетов постов", "Синхронизация расчетов постов",
       [inst] {
         if (inst) inst->ReadAllComp();
       },
       14},
      {"Загрузка данных о необработанных файлов постов", "Загрузка данных о необработанных файлов постов",
       [inst] {
         if (!inst) return;
         try {
           inst->ReadNonFile();
         } catch (const std::exception& e) {  // a database error must not end the worker
           tv::shell().start.LogSync.append(QStringLiteral("Ошибка загрузки не обработанных файлов:") +
                                            QString::fromUtf8(e.what()));
         }
       },
       15},
      {"Синхронизация рабочего пространства", "Синхронизация рабочего пространства",
       [main] {
         if (main) main->ReadWorkSpace();
       },
       16},
      {"Синхронизация доступа к данным", "Синхронизация доступа к данным",
       [main] {
         if (!main) return;
         main->LookMinRb();
         main->LookMinRf();
       },
       17},
      {"Синхронизация таможенных постов", "Синхронизация таможенных постов",
       [main] {
         if (main) main->CustomsAll();
         tv::sendMessage(tv::Target::Sync, tv::kMsgShowInfoLoad,
                         QStringLiteral("Синхронизация таможенных постов: Ок"));
         tv::sendMessage(tv::Target::Sync, tv::kMsgSyncProgressPos, qint64(18));
       },
       0},
  };
  QString current;  // the log line of the step that runs
  int index = 0;
  for (const Step& step : steps) {
    if (Terminated()) return;
    if (step.logLine) current = QString::fromUtf8(step.logLine);
    if (step.logLine) log.append(current);
    if (step.shown) {
      tv::sendMessage(tv::Target::Sync, tv::kMsgShowInfoLoad, QString::fromUtf8(step.shown));
      tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo, QString::fromUtf8(step.shown));
    }
    // A step reports its failures as log lines; one that throws is logged the same way
    // and the sequence goes on.
    try {
      if (state.beforeStepForTests) state.beforeStepForTests(index);
      step.run();
    } catch (...) {
      log.append(QStringLiteral("Ошибка: ") + current + QStringLiteral(": ") +
                 tv::currentErrorText(std::current_exception()));
    }
    ++index;
    if (step.position > 0) tv::sendMessage(tv::Target::Sync, tv::kMsgSyncProgressPos, qint64(step.position));
  }
  if (Terminated()) return;

  // Every line counts, also those other code wrote before this run.
  for (const QString& line : log.lines())
    if (tv::syncFailedLine(line)) state.syncerr = 1;
  const QDateTime now = tv::Clock::now();
  const QString stamp = tv::ru::formatDate(now.date()) + QLatin1Char(' ') + tv::ru::formatTime(now.time());
  if (state.syncerr == 1) {
    log.append(QStringLiteral("Синхронизация завершена c ОШИБКОЙ:") + stamp);
    tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo,
                    QStringLiteral("Синхронизация завершена c ОШИБКОЙ: ") + stamp);
  } else {
    log.append(QStringLiteral("Синхронизация завершена:") + stamp);
    tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo,
                    QStringLiteral("Синхронизация завершена: ") + stamp);
  }
  tv::sendMessage(tv::Target::Sync, tv::kMsgSyncProgressPos, qint64(19));
  saveSyncLog();
  tv::startPingPoller();
  tv::mess::startSupportPoller();
  if (Terminated()) return;
  // The user may have closed the window already.
  QMetaObject::invokeMethod(
      qApp,
      [w = window_] {
        if (w && w->isVisible()) w->close();
      },
      Qt::QueuedConnection);
}
