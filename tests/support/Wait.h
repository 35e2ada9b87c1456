#pragma once
// Waiting in tests without a window: run the event loop until a condition holds, or for
// a while. WindowEnv offers the same as members; tests of child processes, workers and
// other windows include this alone.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>
#include <functional>

namespace tv::test {

// Runs the event loop until `done` holds or `ms` pass; the result is `done()`. The wait
// is generous: a passing test returns as soon as `done` holds, and a loaded machine
// must not make a slow but sound run fail.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Runs the event loop for `ms` (0: once over what is queued, deferred deletes included).
inline void pump(int ms = 0) {
  QDeadlineTimer deadline(ms);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (ms > 0) QThread::msleep(2);
  } while (!deadline.hasExpired());
}

}  // namespace tv::test
