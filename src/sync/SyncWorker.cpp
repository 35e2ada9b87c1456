#include "sync/SyncWorker.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <optional>

#include "app/Guard.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Shutdown.h"
#include "app/WorkstationIdentity.h"
#include "common/Cp1251.h"
#include "common/RuFormat.h"
#include "common/SafeFile.h"
#include "common/Seams.h"
#include "messenger/PingPoller.h"
#include "messenger/Support.h"
#include "service/KeptConnection.h"
#include "sync/SyncGlobals.h"

namespace {

// The log of the run, replacing the file: one line per entry, CR LF, the ANSI code page.
void saveSyncLog() {
  const QString folder = tv::dataFolder(tv::shell().start.pathuser);
  if (!QDir(folder).exists()) return;  // nothing to keep it in yet
  tv::safefile::writeAtomic(folder + QStringLiteral("/sync_log.txt"),
                            tv::cp1251::encode(tv::shell().start.LogSync.text()), tv::safefile::kPrivateFile);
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

// The loading steps run in their fixed order (the table is tv::startSteps()).
void TMyThread2::Execute() {
  if (Terminated()) return;
  auto& state = tv::sync();
  auto& log = tv::shell().start.LogSync;
  state.syncerr = 0;
  std::fill(std::begin(state.True_load), std::end(state.True_load), 0);
  tv::sendMessage(tv::Target::Sync, tv::kMsgSyncProgressMax, qint64(19));
  tv::sendMessage(tv::Target::Sync, tv::kMsgSyncProgressPos, qint64(1));

  const std::vector<tv::StartStep> steps = tv::startSteps();
  QString current;  // the log line of the step that runs
  int index = 0;
  // The steps' requests (a template upload or check per template, above all) go over the
  // connection the first one opened, where the server keeps it, rather than a new
  // connection and handshake each.
  std::optional<tv::service::KeptConnection> keep(std::in_place);
  for (const tv::StartStep& step : steps) {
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
  keep.reset();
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
  tv::closeSyncWindowLater(window_);
}
