#pragma once
// The window side of the builder's runs: starts one BuilderRun at a time, keeps the
// builder's buttons disabled while it goes, and moves its reports onto the widgets in
// batches (the progress bar and status line at most every 50 ms, the log view at most
// every 200 ms). When the run has ended, the last reports are shown, the bar hidden,
// the buttons enabled again, and the caller's `done` step runs on the window thread
// (not once the program is closing).
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>

#include "builder/BuilderRun.h"

class QLabel;
class QProgressBar;
class QTimer;
class QWidget;
class TFormMain;

namespace tv::build {

// Where the log lines show: the details pane RichEdit4 of the TN VED tab with the main
// window's status line and ProgressBar1, or the log window "Логирование" with its own
// panel and bar (the window is shown).
enum class LogTo { Details, LogWindow };
struct RunOptions {
  LogTo logTo = LogTo::Details;
  bool clearLog = false;  // empty the view before the run starts
};

class RunView : public QObject {
  Q_OBJECT
 public:
  using Options = RunOptions;
  using Done = std::function<void(RunState&)>;

  explicit RunView(TFormMain* form);
  ~RunView() override;

  // Disabled while a run goes (Button1 and the builder's other buttons).
  void addButton(QWidget* button);
  // Starts a run. A second start while one runs is refused with a warning: false.
  bool start(BuilderRun::Job job, Done done = {}, RunOptions options = RunOptions());
  bool busy() const { return running_; }
  // True, with the same warning as a refused start, while a run or a web crawl goes: an
  // operation asks this before its file dialogs.
  bool refuseIfBusy();

 private:
  void tick();
  void finish();
  void show(const RunState::Reports& r);
  QLabel* statusLine() const;
  QProgressBar* bar() const;

  TFormMain* form_;
  QVector<QPointer<QWidget>> buttons_;
  QTimer* timer_ = nullptr;
  QElapsedTimer sinceLog_;
  QPointer<BuilderRun> run_;
  std::shared_ptr<RunState> state_;
  Done done_;
  Options options_;
  bool running_ = false;
};

}  // namespace tv::build
