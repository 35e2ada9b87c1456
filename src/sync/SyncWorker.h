#pragma once
// The start-up worker: runs the loading steps of every part of the program in a fixed
// order while the synchronisation window is modal, then closes the window.
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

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

// One loading step: its log line (null: it goes on under the step before), the text shown
// in the synchronisation window and on the status line (null: none), the operation, and
// the bar's position after it (0: none).
struct StartStep {
  const char* logLine;
  const char* shown;
  std::function<void()> run;
  int position;
};
// The loading steps in their fixed order, bound to the windows open when it is called;
// the table is window-side (sync/FormSyncSteps.cpp), the worker runs it.
std::vector<StartStep> startSteps();
// Closes the synchronisation window on the window thread unless the user already has.
void closeSyncWindowLater(const QPointer<TFormSync>& window);
}  // namespace tv

class TMyThread2 : public tv::TMyThreadBase {
  Q_OBJECT
 public:
  explicit TMyThread2(TFormSync* window);  // sync/FormSyncSteps.cpp

 protected:
  void Execute() override;

 private:
  QPointer<TFormSync> window_;
};
