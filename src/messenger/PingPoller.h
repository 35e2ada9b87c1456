#pragma once
// The service poller: checks the service (the status lamp) and polls the messenger's
// user list every 15 seconds until it is asked to stop.
#include <functional>

#include "app/Worker.h"

class TMyTread9 : public tv::TMyThreadBase {
  Q_OBJECT
 public:
  // Pause between two rounds.
  static constexpr int kIntervalMs = 15000;

 protected:
  void Execute() override;
};

namespace tv {
// Starts the poller unless one already runs (a repeated synchronisation keeps one).
void startPingPoller();

// One round on the main window, when there is one: the service check, then (unless
// `stop` says the poller is asked to end) the user list. Both members run on workers
// and touch no widget (messenger/FormMainPing.cpp).
void pollMainWindow(const std::function<bool()>& stop);
}  // namespace tv
