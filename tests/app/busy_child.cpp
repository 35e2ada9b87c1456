// The program with three extra workers started once the main window is shown: one
// that polls its stop request, one that keeps sending status texts, and one that never
// looks at its stop request. Prints "closing <ms since epoch>" when the main window
// gets its close event.
#include <QCloseEvent>
#include <QDateTime>
#include <QThread>
#include <atomic>
#include <cstdio>

#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/Program.h"
#include "app/Worker.h"

namespace {

class PollingWorker : public tv::TMyThreadBase {
 protected:
  void Execute() override {
    volatile unsigned long long n = 0;
    while (!Terminated()) n = n + 1;
  }
};

class ChattyWorker : public tv::TMyThreadBase {
 protected:
  void Execute() override {
    int i = 0;
    while (!Terminated()) tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo, QString::number(++i));
  }
};

class StuckWorker : public tv::TMyThreadBase {
 protected:
  void Execute() override {
    for (;;) QThread::msleep(50);
  }
};

class CloseStamp : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Close)
      std::fprintf(stderr, "closing %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  tv::ProgramHooks hooks;
  hooks.started = [](TFormMain& main) {
    auto* stamp = new CloseStamp;
    stamp->setParent(&main);
    main.installEventFilter(stamp);
    (new PollingWorker)->startDetached();
    (new ChattyWorker)->startDetached();
    if (qEnvironmentVariableIntValue("BUSY_CHILD_STUCK") == 1) (new StuckWorker)->startDetached();
  };
  return tv::runProgram(argc, argv, hooks);
}
