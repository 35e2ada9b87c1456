/*
 * Runs a service request to its end while a nested event loop serves the caller's thread, and
 * builds the messenger's form posts.
 */
#include "messenger/MessRequest.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace tv::mess {

service::Result runRequest(const service::Request& request) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return service::serviceRequest(request);
  QFuture<service::Result> future = QtConcurrent::run([request] { return service::serviceRequest(request); });
  QFutureWatcher<service::Result> watcher;
  QEventLoop loop;
  // Connected before the watcher gets its future, so that the finish is not missed.
  QObject::connect(&watcher, &QFutureWatcher<service::Result>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(future);
  // Timers and posted events still run in this loop, so state shared with the caller can change
  // before runRequest returns.
  if (!future.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return future.result();
}

service::Request messRequest(const QStringList& fields, int readTimeoutMs, const QString& acceptCharset) {
  service::Request r;
  r.path = QStringLiteral("/logmess.php");
  r.fields = fields;
  r.readTimeoutMs = readTimeoutMs;
  r.acceptCharset = acceptCharset;
  r.decoding = service::ReplyDecoding::Text;
  return r;
}

}  // namespace tv::mess
