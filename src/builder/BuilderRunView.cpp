/*
 * Runs one builder job at a time and shows its progress in the main form or the log window.
 * start() disables the buttons, creates a fresh state shared with the worker, and starts a timer
 * whose ticks poll that state on the window's thread. When the thread ends, finish() shows the
 * remaining reports, enables the buttons again and hands the state to the caller's callback.
 */
#include "builder/BuilderRunView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/Shutdown.h"
#include "app/Ui.h"
#include "app/Windows.h"

namespace tv::build {

namespace {
constexpr int kBarMs = 50;
constexpr int kLogMs = 200;

void appendLines(QTextEdit* edit, const QStringList& lines) {
  if (!edit || lines.isEmpty()) return;
  QTextCursor c(edit->document());
  c.movePosition(QTextCursor::End);
  QString text = lines.join(u'\n');
  // The separator goes in front only when there is text already: a and b give two lines in an
  // empty view, and a later c starts a third without a blank line between.
  if (!edit->document()->isEmpty()) text.prepend(u'\n');
  c.insertText(text);
}

}  // namespace

RunView::RunView(TFormMain* form) : QObject(form), form_(form) {
  timer_ = new QTimer(this);
  timer_->setInterval(kBarMs);
  connect(timer_, &QTimer::timeout, this, [this] { tick(); });
}

RunView::~RunView() {
  // The window goes: a run still going is asked to end; the worker deletes itself.
  if (state_) state_->requestStop();
}

void RunView::addButton(QWidget* button) {
  if (button) buttons_.append(QPointer<QWidget>(button));
}

QLabel* RunView::statusLine() const {
  if (options_.logTo == LogTo::LogWindow && windows().FormLog) return windows().FormLog->PanelInfo;
  return form_->PanelInfo;
}

QProgressBar* RunView::bar() const {
  if (options_.logTo == LogTo::LogWindow && windows().FormLog) return windows().FormLog->ProgressBar1;
  return form_->ProgressBar1;
}

bool RunView::refuseIfBusy() {
  // a web crawl writes the same nomenclature: it counts as a run of the builder
  if (!running_ && !form_->builderWebRunning()) return false;
  Ui::inform(QStringLiteral("Построитель номенклатуры уже выполняет операцию. Дождитесь её окончания."),
             QStringLiteral("Предупреждение!"), UiIcon::Warning, form_);
  return true;
}

bool RunView::start(BuilderRun::Job job, Done done, Options options) {
  if (refuseIfBusy()) return false;
  options_ = options;
  done_ = std::move(done);
  state_ = std::make_shared<RunState>();
  running_ = true;
  for (const auto& b : buttons_)
    if (b) b->setEnabled(false);
  if (options_.logTo == LogTo::LogWindow && windows().FormLog) {
    if (options_.clearLog) windows().FormLog->Memo1->clear();
    windows().FormLog->show();
  } else if (options_.clearLog && form_->RichEdit4) {
    form_->RichEdit4->clear();
  }
  auto* worker = new BuilderRun(state_, std::move(job));
  run_ = worker;
  // Connected before the thread starts, so even a very short job is noticed. The queued connection
  // runs finish() on this object's thread, where widgets may be touched.
  connect(
      worker, &QThread::finished, this, [this] { finish(); }, Qt::QueuedConnection);
  sinceLog_.start();
  timer_->start();
  worker->startDetached();
  return true;
}

void RunView::show(const RunState::Reports& r) {
  if (r.progressSet) {
    if (QProgressBar* b = bar()) {
      b->setMaximum(static_cast<int>(qMin<qint64>(r.maximum, INT_MAX)));
      // The maximum is set first because QProgressBar ignores a value outside its range. The
      // position is clamped as well: 120 of 100 shows as 100.
      b->setValue(static_cast<int>(qBound<qint64>(0, r.position, qMin<qint64>(r.maximum, INT_MAX))));
      b->setVisible(r.visible);
    }
  }
  if (r.statusSet)
    if (QLabel* l = statusLine()) l->setText(r.status);
  if (r.clear || !r.lines.isEmpty()) {
    if (options_.logTo == LogTo::LogWindow && windows().FormLog) {
      QPlainTextEdit* memo = windows().FormLog->Memo1;
      if (r.clear) memo->clear();
      for (const QString& l : r.lines) memo->appendPlainText(l);
    } else if (form_->RichEdit4) {
      if (r.clear) form_->RichEdit4->clear();
      appendLines(form_->RichEdit4, r.lines);
    }
  }
}

void RunView::tick() {
  if (!state_) return;
  // The bar moves at each 50 ms tick, but log lines wait until 200 ms have passed, about every
  // fourth tick.
  const bool withLog = sinceLog_.elapsed() >= kLogMs;
  if (withLog) sinceLog_.restart();
  show(state_->take(withLog));
}

void RunView::finish() {
  if (!running_) return;
  timer_->stop();
  std::shared_ptr<RunState> state = state_;
  // Takes what was reported after the last tick, log lines included, whatever the log interval
  // says.
  show(state->take(true));
  if (QProgressBar* b = bar()) b->setVisible(false);
  running_ = false;
  for (const auto& b : buttons_)
    if (b) b->setEnabled(true);
  // The callback is moved out and running_ is already false, so it may call start() for another
  // run. That replaces done_ and state_, while the local copies keep the finished run's data
  // alive.
  Done done = std::move(done_);
  done_ = {};
  if (done && !shutdownRequested()) done(*state);
}

}  // namespace tv::build
