#pragma once
// Base of the program's worker threads (TMy... classes). run() calls Execute(); a
// worker polls Terminated() in its loops and ends when it is set. Workers never touch
// widgets: they report through sendMessage() (app/Messages.h).
//
// Every worker registers itself while it exists, so that the main window can ask all
// of them to stop when it closes and wait for them a bounded time (stopAllWorkers).
// A worker that does not end in time is left running and the process ends around it
// (see endProcess in app/Program.h): a QThread object is never destroyed while its
// thread still runs.
//
// Ownership: a worker started with startDetached() deletes itself when it finishes
// (on the window thread's event loop); hold it in a QPointer to know whether it
// still exists.
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>

namespace tv {

class TMyThreadBase : public QThread {
  Q_OBJECT
 public:
  explicit TMyThreadBase(QObject* parent = nullptr);
  ~TMyThreadBase() override;

  // The stop request (VCL's Terminate / Terminated).
  void Terminate() { stop_.store(true, std::memory_order_release); requestInterruption(); }
  bool Terminated() const { return stop_.load(std::memory_order_acquire); }

  // Gives up the worker's service requests: the one under way ends at once and every
  // later one fails at once, while the worker itself goes on (unlike Terminate, whose
  // stop mark lets a request under way finish).
  void AbandonRequests() { abandon_.store(true, std::memory_order_release); }

  // Starts the thread and lets it delete itself once it has finished.
  void startDetached();

  // Sleeps up to ms, waking early when a stop is requested; false when asked to stop.
  bool sleepUnlessTerminated(int ms);

 protected:
  virtual void Execute() = 0;
  void run() final;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> abandon_{false};
};

// Asks every live worker to stop and waits for all of them at most totalMs; true when
// none is still running afterwards.
bool stopAllWorkers(int totalMs);
// Number of workers whose thread still runs.
int runningWorkerCount();

}  // namespace tv
