#include "messenger/PingPoller.h"

#include <QCoreApplication>

#include "messenger/MessengerGlobals.h"

void TMyTread9::Execute() {
  while (!Terminated()) {
    tv::pollMainWindow([this] { return Terminated(); });
    if (Terminated() || !sleepUnlessTerminated(kIntervalMs)) break;
  }
}

namespace tv {

void startPingPoller() {
  auto& m = messenger();
  if (m.MyPingOnline && m.MyPingOnline->isRunning()) return;
  auto* poller = new TMyTread9;
  // The start-up worker that starts it ends long before the poller does: the poller's
  // object must belong to the window thread so that its deletion at the end is served.
  if (QCoreApplication::instance()) poller->moveToThread(QCoreApplication::instance()->thread());
  m.MyPingOnline = poller;  // cleared by itself when the poller deletes itself
  poller->startDetached();
}

}  // namespace tv
