#pragma once
// One run of the nomenclature builder. The window thread chooses the input files, then a
// BuilderRun worker does the reading, parsing and database work on its own connection,
// and reports through a RunState: log lines, the progress bar, the status line. The
// window side (builder/BuilderRunView.h) takes those reports in batches, so a run of
// thousands of lines neither floods nor freezes the window, and no widget is touched
// from the worker.
//
// A run asked to stop (the program ends) sees stopping() at its next line or row, rolls
// its transaction back and ends, so nothing is left half-written.
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "app/Worker.h"

namespace tv::build {

class RunState {
 public:
  // ---- the worker's side (any thread) ----
  void log(const QString& line);
  void log(const QStringList& lines);
  // Empties the log view: what was logged before is no longer shown (the run's own list
  // of lines is emptied too).
  void clearLog();
  void status(const QString& text);  // the status line
  void progressMax(qint64 maximum);
  void progressPos(qint64 position);
  void progressVisible(bool visible);
  // True once the run should end: the program closes or the worker was asked to stop.
  bool stopping() const;
  void requestStop() { stop_.store(true); }
  // An error that ends the run; the window side shows it in the error box.
  void fail(const QString& text);

  // ---- the window's side ----
  struct Reports {
    bool clear = false;      // the view is to be emptied before `lines` are added
    QStringList lines;       // log lines not taken yet (only when asked for)
    bool statusSet = false;  // status changed since the last take
    QString status;
    bool progressSet = false;
    qint64 maximum = 0, position = 0;
    bool visible = false;
  };
  // What changed since the last take; the log lines only when `withLog`.
  Reports take(bool withLog);
  // Every line logged since the start (or the last clearLog): the run's log file.
  QStringList lines() const;
  QString error() const;
  bool failed() const;

 private:
  mutable QMutex mutex_;
  QStringList all_;
  qsizetype taken_ = 0;  // lines of all_ already handed to the view
  bool clear_ = false;
  bool statusSet_ = false, progressSet_ = false;
  QString status_, error_;
  qint64 maximum_ = 0, position_ = 0;
  bool visible_ = false;
  std::atomic<bool> stop_{false};
};

// The worker: runs the job with the run's state. An exception out of the job ends the
// run as a failure with its text.
class BuilderRun : public TMyThreadBase {
  Q_OBJECT
 public:
  using Job = std::function<void(RunState&)>;
  BuilderRun(std::shared_ptr<RunState> state, Job job, QObject* parent = nullptr);
  const std::shared_ptr<RunState>& state() const { return state_; }

 protected:
  void Execute() override;

 private:
  std::shared_ptr<RunState> state_;
  Job job_;
};

}  // namespace tv::build
