// Main window members of the builders that read web pages. No control starts them. Each
// runs on a worker of its own with its own database connection while the window stays
// usable; the worker's reports reach the status line, the log window, the progress bars
// and the hidden memo Memo2 in batches on the window thread.
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <functional>
#include <mutex>

#include "app/Db.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WindowThread.h"
#include "app/Windows.h"
#include "app/Worker.h"
#include "app/WorkstationIdentity.h"
#include "builder/BuilderGlobals.h"
#include "builder/BuilderRunView.h"
#include "builder/DocCrawl.h"
#include "builder/OutsidePages.h"
#include "builder/WebFetch.h"
#include "common/Seams.h"

namespace {

// What a worker has to show, gathered between two deliveries.
struct Pending {
  // The latest text replaces the earlier one within a batch. The flags tell a reported empty text,
  // which clears the panel, from no report at all.
  QString status, logStatus;
  bool hasStatus = false, hasLogStatus = false;
  // Unlike the statuses, these lines accumulate, so none is dropped between deliveries.
  QStringList memo, memo2;
  // bar 0: the log window's; 1 and 2: the status bar's first and second
  struct Bar {
    bool set = false;
    qint64 value = 0, maximum = 0;
  } bars[3];
};

// Carries a job's reports from the worker to the window. The job calls the report methods, these
// change pending_, and deliver posts a copy of the batch to the window thread, where show applies
// it. pending_, dirty_ and clock_ have no lock, so reports must come from the thread that runs
// Execute.
class TMyBuilderWeb : public tv::TMyThreadBase {
 public:
  using Job = std::function<void(TMyBuilderWeb&)>;
  TMyBuilderWeb(TFormMain* window, Job job) : window_(window), job_(std::move(job)) {}

  void status(const QString& text) {
    update([&](Pending& p) { p.status = text, p.hasStatus = true; });
  }
  void logStatus(const QString& text) {
    update([&](Pending& p) { p.logStatus = text, p.hasLogStatus = true; });
  }
  void memo(const QString& line) {
    update([&](Pending& p) { p.memo << line; });
  }
  void memo2(const QString& line) {
    update([&](Pending& p) { p.memo2 << line; });
  }
  // The value of which indexes bars directly and must be 0, 1 or 2. A negative maximum hides the
  // bar.
  void bar(int which, qint64 value, qint64 maximum) {
    update([&](Pending& p) { p.bars[which] = {true, value, maximum}; });
  }
  // Runs `done` on the window thread after everything reported before it.
  void finish(std::function<void(TFormMain&)> done) {
    // The pending batch is posted first. Both calls are queued to the same window and Qt keeps
    // their order, so done finds those reports already shown. finish itself returns without
    // waiting for done.
    deliver();
    QPointer<TFormMain> w = window_;
    QMetaObject::invokeMethod(
        window_,
        [w, done] {
          if (w) done(*w);
        },
        Qt::QueuedConnection);
  }

 protected:
  void Execute() override {
    // Must precede the job, because update reads the elapsed time from the first report on.
    clock_.start();
    job_(*this);
    // Sends reports made since the last delivery; without it the final ones could stay in
    // pending_.
    deliver();
  }

 private:
  template <class F>
  void update(F change) {
    // Limits how often the window is disturbed. With reports 60, 120 and 170 ms after a delivery,
    // the first two wait and the third sends all three together. No timer is involved: a waiting
    // report goes out with a later report, with finish or at the end of the job.
    change(pending_);
    dirty_ = true;
    if (clock_.elapsed() >= 150) deliver();
  }
  void deliver() {
    clock_.restart();
    if (!dirty_) return;
    dirty_ = false;
    Pending batch = std::move(pending_);
    // A move leaves the flags and bar numbers as they were, so without this reset the next batch
    // would repeat old values.
    pending_ = Pending{};
    QPointer<TFormMain> w = window_;
    QMetaObject::invokeMethod(
        window_,
        [w, batch] {
          if (w) show(*w, batch);
        },
        Qt::QueuedConnection);
  }
  static void setBar(QProgressBar* bar, const Pending::Bar& b) {
    if (!bar || !b.set) return;
    // A negative maximum is the signal to reset and hide the bar.
    if (b.maximum < 0) {
      bar->setValue(0);
      bar->setVisible(false);
      return;
    }
    // The bar counts in int: large transfers are shown in kilobytes.
    const int shift = b.maximum > 0x7fffffff ? 10 : 0;
    // Value and maximum are shifted alike, so the proportion holds: 2500000000 of 5000000000
    // becomes 2441406 of 4882812. qMin is needed because QProgressBar ignores a value above its
    // maximum.
    bar->setMaximum(int(b.maximum >> shift));
    bar->setValue(int(qMin(b.value, b.maximum) >> shift));
    bar->setVisible(true);
  }
  static void show(TFormMain& w, const Pending& p) {
    // Looked up at each delivery, since the log window may be absent; its parts of the batch are
    // then skipped while the main window is still updated.
    TFormLog* log = tv::windows().FormLog;
    if (p.hasStatus && w.PanelInfo) w.PanelInfo->setText(p.status);
    if (log && p.hasLogStatus && log->PanelInfo) log->PanelInfo->setText(p.logStatus);
    // Joined first, so that a batch costs one append instead of one for each line.
    if (log && !p.memo.isEmpty() && log->Memo1) log->Memo1->appendPlainText(p.memo.join(u'\n'));
    if (!p.memo2.isEmpty() && w.Memo2) w.Memo2->appendPlainText(p.memo2.join(u'\n'));
    setBar(log ? log->ProgressBar1 : nullptr, p.bars[0]);
    setBar(w.ProgressBar1, p.bars[1]);
    setBar(w.ProgressBar2, p.bars[2]);
  }

  TFormMain* window_;
  Job job_;
  Pending pending_;
  bool dirty_ = false;
  QElapsedTimer clock_;
};

QString dataFolderPath() { return tv::dataFolder(tv::shell().start.pathuser); }

// Starts `job` with the site's base address on a worker; refuses a second run and an
// address setting that names no site.
void startWeb(TFormMain& w, const QString& setting, std::function<void(TMyBuilderWeb&, const QString&)> job) {
  // Web runs and the builderRun runs exclude each other here: either one in progress ends the call
  // before a worker is created.
  if (w.builderWebRunning()) {
    w.PanelInfo->setText(QStringLiteral("Загрузка с сайта уже идет"));
    return;
  }
  if (w.builderRun && w.builderRun->refuseIfBusy()) return;
  const QString base = tv::build::siteBase(setting);
  if (base.isEmpty()) {
    w.PanelInfo->setText(tv::build::kNoSiteAddress);
    return;
  }
  // job and base are copied into the worker's function, because startWeb returns while the worker
  // is still running.
  auto* worker = new TMyBuilderWeb(&w, [job, base](TMyBuilderWeb& t) { job(t, base); });
  // Stored before the start, so builderWebRunning already reports the run; worker is not touched
  // again once startDetached has been called.
  tv::builder().web_run = worker;
  worker->startDetached();
}

// The callbacks hold t by reference, so the report must not be used after the worker's job has
// ended. Both log and memo2 end up in the hidden Memo2.
tv::build::PagesReport pagesReport(TMyBuilderWeb& t) {
  tv::build::PagesReport r;
  r.status = [&t](const QString& s) { t.status(s); };
  r.memo2 = [&t](const QString& s) { t.memo2(s); };
  r.log = [&t](const QString& s) { t.memo2(s); };
  r.progress = [&t](int which, qint64 value, qint64 maximum) { t.bar(which, value, maximum); };
  r.stopRequested = [&t] { return t.Terminated(); };
  return r;
}

void showFailure(TFormMain& w, const QString& error) {
  tv::Ui::inform(error, QStringLiteral("Ошибка"), tv::UiIcon::Error, &w);
}

// Runs one of the outside-pages readers on the worker.
void runPages(
    TMyBuilderWeb& t,
    const std::function<tv::build::PagesOutcome(QSqlDatabase, const tv::build::PagesReport&)>& read) {
  // Obtained here on the worker, because a Qt database connection may be used only in the thread
  // that created it.
  QSqlDatabase db = tv::Db::connection(tv::DbFile::Base);
  tv::build::PagesOutcome out;
  if (!db.isOpen()) {
    out.ok = false;
    out.error = tv::Db::lastError(tv::DbFile::Base);
  } else {
    out = read(db, pagesReport(t));
  }
  // out is copied into the closure, since it runs on the window thread after runPages may have
  // returned.
  t.finish([out](TFormMain& w) {
    if (!out.ok) showFailure(w, out.error);
  });
}

}  // namespace

void TFormMain::BuildBuilderWeb() {
  Memo2 = new QPlainTextEdit(this);
  Memo2->setObjectName(QStringLiteral("Memo2"));
  Memo2->setVisible(false);
}

bool TFormMain::builderWebRunning() const { return !tv::builder().web_run.isNull(); }

// The crawl position is copied out of tv::builder() here, changed by the worker in its own copy,
// and written back by the function given to finish. The shared fields are thus read and written on
// the window thread, not from the job.
void TFormMain::NewPars() {
  TV_WINDOW_THREAD();
  if (TFormLog* log = tv::windows().FormLog) log->show();
  const auto& g = tv::builder();
  tv::build::CrawlState state{g.url_plus, g.soderjanie, g.log_pars};
  const QString folder = dataFolderPath();
  // The lambda is mutable because runDocCrawl receives the captured state and its changes have to
  // reach finish.
  startWeb(*this, tv::shell().settings.host_doc,
           [state, folder](TMyBuilderWeb& t, const QString& base) mutable {
             tv::build::CrawlReport r;
             r.status = [&t](const QString& s) { t.status(s); };
             r.logStatus = [&t](const QString& s) { t.logStatus(s); };
             r.memo = [&t](const QString& s) { t.memo(s); };
             r.progress = [&t](int value, int maximum) { t.bar(0, value, maximum); };
             r.stopRequested = [&t] { return t.Terminated(); };
             QSqlDatabase db = tv::Db::connection(tv::DbFile::Base);
             tv::build::CrawlOutcome out;
             if (!db.isOpen()) {
               out.ok = false;
               out.error = tv::Db::lastError(tv::DbFile::Base);
             } else {
               out = tv::build::runDocCrawl(base, db, state, r, folder);
             }
             // Runs whether the crawl succeeded or not, so the position is stored after a failure
             // too.
             t.finish([state, out](TFormMain& w) {
               auto& b = tv::builder();
               b.url_plus = state.url_plus;
               b.soderjanie = state.soderjanie;
               b.log_pars = state.log_pars;
               if (TFormLog* log = tv::windows().FormLog) {
                 // The last batch has been shown by now, so this also empties the lines it added
                 // to the log.
                 log->Memo1->clear();
                 if (out.closeLogWindow) log->close();
               }
               // The two errors are tested separately, so one run can show both messages.
               if (!out.ok) showFailure(w, out.error);
               if (!out.logError.isEmpty()) showFailure(w, out.logError);
             });
           });
}

void TFormMain::LoadNetTnvd() {
  TV_WINDOW_THREAD();
  const QString netLoad = dataFolderPath() + QStringLiteral("/NetLoad");
  startWeb(*this, tv::shell().settings.host_eec, [netLoad](TMyBuilderWeb& t, const QString& base) {
    // Capturing by reference works because runPages calls the reader before it returns and does
    // not keep it.
    runPages(t, [&](QSqlDatabase db, const tv::build::PagesReport& r) {
      return tv::build::loadNetTnvd(base, db, netLoad, r);
    });
  });
}

void TFormMain::LoadAndPars() {
  TV_WINDOW_THREAD();
  startWeb(*this, tv::shell().settings.host_tnvd, [](TMyBuilderWeb& t, const QString& base) {
    runPages(t, [&](QSqlDatabase db, const tv::build::PagesReport& r) {
      return tv::build::loadAndPars(base, db, r);
    });
  });
}
