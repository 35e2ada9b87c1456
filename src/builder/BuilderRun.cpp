/*
 * Passes a run's reports from the worker to the window through fields guarded by one mutex. The
 * worker's calls overwrite the latest status and progress but append log lines, so take() may skip
 * intermediate progress values yet loses no line unless clearLog() drops it. Execute() runs the
 * job and turns an exception into the state's error text.
 */
#include "builder/BuilderRun.h"

#include <QThread>

#include "app/Guard.h"
#include "app/Shutdown.h"

namespace tv::build {

void RunState::log(const QString& line) {
  QMutexLocker lock(&mutex_);
  all_ << line;
}

void RunState::log(const QStringList& lines) {
  QMutexLocker lock(&mutex_);
  all_ << lines;
}

void RunState::clearLog() {
  QMutexLocker lock(&mutex_);
  all_.clear();
  taken_ = 0;
  clear_ = true;
}

void RunState::status(const QString& text) {
  QMutexLocker lock(&mutex_);
  status_ = text;
  statusSet_ = true;
}

void RunState::progressMax(qint64 maximum) {
  QMutexLocker lock(&mutex_);
  maximum_ = maximum;
  visible_ = true;
  progressSet_ = true;
}

void RunState::progressPos(qint64 position) {
  QMutexLocker lock(&mutex_);
  position_ = position;
  visible_ = true;
  progressSet_ = true;
}

void RunState::progressVisible(bool visible) {
  QMutexLocker lock(&mutex_);
  visible_ = visible;
  progressSet_ = true;
}

bool RunState::stopping() const {
  if (stop_.load() || shutdownRequested()) return true;
  QThread* t = QThread::currentThread();
  // Terminate() also requests interruption, so a stop asked of the worker thread is seen here.
  return t && t->isInterruptionRequested();
}

void RunState::fail(const QString& text) {
  QMutexLocker lock(&mutex_);
  error_ = text;
}

RunState::Reports RunState::take(bool withLog) {
  QMutexLocker lock(&mutex_);
  Reports r;
  if (withLog) {
    r.clear = clear_;
    clear_ = false;
    // With five lines logged and three already taken, mid(3) gives the last two and taken_ becomes
    // 5.
    r.lines = all_.mid(taken_);
    taken_ = all_.size();
  }
  r.statusSet = statusSet_;
  r.status = status_;
  statusSet_ = false;
  r.progressSet = progressSet_;
  r.maximum = maximum_;
  r.position = position_;
  r.visible = visible_;
  progressSet_ = false;
  return r;
}

QStringList RunState::lines() const {
  QMutexLocker lock(&mutex_);
  return all_;
}

QString RunState::error() const {
  QMutexLocker lock(&mutex_);
  return error_;
}

bool RunState::failed() const {
  QMutexLocker lock(&mutex_);
  return !error_.isEmpty();
}

BuilderRun::BuilderRun(std::shared_ptr<RunState> state, Job job, QObject* parent)
    : TMyThreadBase(parent), state_(std::move(state)), job_(std::move(job)) {}

void BuilderRun::Execute() {
  try {
    job_(*state_);
  } catch (...) {
    // Caught here so that the error reaches the window through the state, not the status line
    // message of TMyThreadBase::run().
    state_->fail(currentErrorText(std::current_exception()));
  }
}

}  // namespace tv::build
