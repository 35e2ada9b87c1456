// The poller's round on the main window (messenger/PingPoller.h).
#include "app/FormMain.h"
#include "app/Windows.h"
#include "messenger/PingPoller.h"

void tv::pollMainWindow(const std::function<bool()>& stop) {
  TFormMain* main = windows().FormMain;
  if (!main) return;
  main->PingMyServer();
  if (stop()) return;
  main->ListMessageWeb();
}
