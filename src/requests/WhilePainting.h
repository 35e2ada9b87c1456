#pragma once
// Work that takes a while (reading a workbook, converting a legacy file) runs on a
// worker while the window thread keeps painting and takes no input; the result, or the
// error's text, comes back to the caller on the window thread.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>

namespace tv {

template <class T>
struct Outcome {
  std::optional<T> value;  // empty when the work failed
  QString error;           // the failure's text
};

// Runs `work` (returning T, may throw) off the window thread; without an application
// object it runs in place.
template <class T, class F>
Outcome<T> runWhilePainting(F work) {
  auto guarded = [work]() mutable {
    Outcome<T> out;
    try {
      out.value.emplace(work());
    } catch (const std::exception& e) {
      out.error = QString::fromUtf8(e.what());
    } catch (...) {
      out.error = QStringLiteral("Неизвестная ошибка");
    }
    return out;
  };
  if (!QCoreApplication::instance()) return guarded();
  QFuture<Outcome<T>> future = QtConcurrent::run(guarded);
  QFutureWatcher<Outcome<T>> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcher<Outcome<T>>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(future);
  if (!future.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return future.result();
}

}  // namespace tv
