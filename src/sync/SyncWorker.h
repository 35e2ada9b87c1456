#pragma once
// The start-up worker: runs the loading steps of every part of the program in a fixed
// order while the synchronisation window is modal, then closes the window.
#include <QPointer>
#include <QString>

#include "app/Worker.h"

class TFormSync;

namespace tv {
// A log line that marks the start-up as failed: it holds "Error", "Ошибка" or
// "Timed out" (case counts).
bool syncFailedLine(const QString& line);
// Runs the window thread's events, user input excepted, until the start-up worker has
// ended (or the program closes). Called after the synchronisation window has closed,
// which the user may do before the worker is done.
void waitForSyncWorker();
}  // namespace tv

class TMyThread2 : public tv::TMyThreadBase {
  Q_OBJECT
 public:
  explicit TMyThread2(TFormSync* window) : window_(window) {}

 protected:
  void Execute() override;

 private:
  QPointer<TFormSync> window_;
};
