#pragma once
// The service poller: checks the service (the status lamp) and polls the messenger's
// user list every 15 seconds until it is asked to stop.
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
}  // namespace tv
