#pragma once
// Slow work that a window handler asks for (a service request, above all) runs on a
// pool thread while the window thread waits in a local event loop: every window keeps
// painting and answering clicks, and the busy cursor shows the wait. The work touches
// no widget and no global that the window thread changes; the caller applies its
// result after the wait, on the window thread.
//
// One wait at a time: a handler that would start a service wait of its own (a second
// load of the same directory, a save while a load runs) checks waitingOnWorker() first
// and does nothing while it holds. Handlers that only show or switch (tabs, grids,
// scrolling) stay live.
//
// Off the window thread (the start-up worker calls the same loaders) and without an
// application object the work runs in place.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

#include "app/WindowThread.h"

namespace tv {

// True while a window handler waits for work on a pool thread.
bool waitingOnWorker();

// The busy cursor over every window of the program for the object's life; nested
// ones keep it until the outermost ends. Without a GUI application it does nothing.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  bool set_ = false;
};

namespace detail {
// Counts the waits in progress (window thread only).
struct WaitScope {
  WaitScope();
  ~WaitScope();
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;
};
}  // namespace detail

// Runs `work` (copied; it must not throw) on a pool thread and returns its result once
// it ends; meanwhile the window thread handles events, user input included. Should the
// program end during the wait, the loop returns early and the call waits for the work
// (service requests give up at once then).
template <class F>
auto waitOnWorker(F work) -> std::invoke_result_t<F&> {
  using T = std::invoke_result_t<F&>;
  if (!QCoreApplication::instance() || !isWindowThread()) return work();
  detail::WaitScope scope;
  BusyCursor busy;
  QFuture<T> future = QtConcurrent::run(std::move(work));
  {
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
  }
  future.waitForFinished();
  if constexpr (!std::is_void_v<T>) return future.result();
}

}  // namespace tv
