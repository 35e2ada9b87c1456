#include "app/Worker.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QSet>
#include <QtDebug>

#include "app/Guard.h"
#include "app/Messages.h"
#include "service/ServiceRequest.h"

namespace tv {
namespace {

QMutex& registryMutex() {
  static QMutex m;
  return m;
}

QSet<TMyThreadBase*>& registry() {
  static QSet<TMyThreadBase*> s;
  return s;
}

}  // namespace

TMyThreadBase::TMyThreadBase(QObject* parent) : QThread(parent) {
  QMutexLocker lock(&registryMutex());
  registry().insert(this);
}

TMyThreadBase::~TMyThreadBase() {
  {
    QMutexLocker lock(&registryMutex());
    registry().remove(this);
  }
  // Deleting a running worker would abort the process; its owner must let it finish
  // first. As a last resort ask it to stop and wait for it.
  if (isRunning()) {
    Terminate();
    wait();
  }
}

void TMyThreadBase::startDetached() {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  start();
}

bool TMyThreadBase::sleepUnlessTerminated(int ms) {
  QDeadlineTimer deadline(ms);
  while (!Terminated()) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0) return true;
    QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 20)));
  }
  return false;
}

void TMyThreadBase::run() {
  service::setThreadRequestStop(&abandon_);
  struct Unset {
    ~Unset() { service::setThreadRequestStop(nullptr); }
  } unset;
  try {
    Execute();
  } catch (...) {
    // No window belongs to a worker: the error goes to the status line.
    const QString text = currentErrorText(std::current_exception());
    qWarning("worker %s: %s", metaObject()->className(), qPrintable(text));
    sendMessage(Target::Main, kMsgShowMainInfo, QStringLiteral("Ошибка: ") + text);
  }
}

bool stopAllWorkers(int totalMs) {
  QList<QPointer<TMyThreadBase>> workers;
  {
    QMutexLocker lock(&registryMutex());
    for (TMyThreadBase* w : registry()) {
      w->Terminate();
      workers.append(QPointer<TMyThreadBase>(w));
    }
  }
  QDeadlineTimer deadline(totalMs);
  bool allDone = true;
  for (const auto& w : workers) {
    // A worker may finish and be deleted meanwhile; deletion happens on this thread
    // (deleteLater), so the pointer stays valid while we wait here.
    if (w && !w->wait(deadline)) allDone = false;
  }
  return allDone && runningWorkerCount() == 0;
}

int runningWorkerCount() {
  QMutexLocker lock(&registryMutex());
  int n = 0;
  for (TMyThreadBase* w : registry())
    if (w->isRunning()) ++n;
  return n;
}

}  // namespace tv
