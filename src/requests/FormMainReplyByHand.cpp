// Main window members of a post's reply opened by hand: "Открыть ответ" (and a drop on
// the requests tab) loads the workbook into the book grid; "Обработать ответ" uploads
// the grid's rows on a worker of its own, from a copy of the grid and the roles taken
// when it starts, with progress on the status line and the lines in the log window.
#include <QDateTimeEdit>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>
#include <optional>

#include "app/Db.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/TaggedFile.h"
#include "app/Ui.h"
#include "app/WindowThread.h"
#include "app/Windows.h"
#include "app/Worker.h"
#include "common/RuFormat.h"
#include "common/Seams.h"
#include "common/myfunc.h"
#include "excel/Workbook.h"
#include "invoices/ClientGrid.h"
#include "invoices/InvoiceGlobals.h"
#include "requests/ReplyByHand.h"
#include "requests/RequestBookGrid.h"
#include "requests/RequestsGlobals.h"
#include "service/ServiceRequest.h"

namespace {

// The read time-out of each row's record (tests shorten it).
std::atomic<int> g_manTimeoutMs{15000};

// The reply upload by hand: the row upload, then the end step on the window thread.
class TMyThreadOtvetMan : public tv::TMyThreadBase {
 public:
  TMyThreadOtvetMan(TFormMain* main, tv::replyhand::ManualRun run, int generation)
      : main_(main), run_(std::move(run)), generation_(generation) {}

 protected:
  void Execute() override {
    if (!main_) return;
    main_->ReadOtvetPostMan(run_.path, run_, generation_);
  }

 private:
  QPointer<TFormMain> main_;
  tv::replyhand::ManualRun run_;
  int generation_;
};

QPointer<QThread> g_manWorker;

}  // namespace

namespace tv::replyhand {
void setManualRecordTimeoutMs(int ms) { g_manTimeoutMs = ms; }
bool manualRunActive() { return !g_manWorker.isNull() && g_manWorker->isRunning(); }
}  // namespace tv::replyhand

void TFormMain::SpeedButton11Click() {
  TV_WINDOW_THREAD();
  const QString path = tv::Ui::chooseOpenFile(
      QStringLiteral("Открыть файл"), QString(),
      QStringLiteral("Excel (*.xlsx *.xls *.xls*);;Text file (*.txt);;All files (*)"), this);
  if (path.isEmpty()) return;
  tv::requestbooks::showReplyPage(this);
  auto& g = tv::requests();
  g.idpost_global.clear();
  g.work_file_post = true;
  g.open_mail_file.clear();
  SGMainSvhModel->clearCells();
  ClearShablonPost();
  g.silent_mode = 0;
  g.file_open_for_post = path;
  bool ok = false;
  const QDateTime stamp = tv::ru::parseDateTime(myfunc::GetFileDate(path), &ok);
  if (ok && stamp.isValid()) DateTimePicker1->setDateTime(stamp);
  g.idpost_date = DateTimePicker1->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  OpenPostFile(path);
  ButtWork->setEnabled(false);
  ButtCloseSh->setEnabled(true);
}

void TFormMain::OpenPostFile(const QString& path) {
  TV_WINDOW_THREAD();
  auto& g = tv::requests();
  auto& inv = tv::inv();
  ++g.reply_generation;  // a run still going writes nothing into this reply
  tv::requestbooks::showReplyPage(this);
  inv.frst_file_excel = path;
  inv.col_next = 0;
  inv.row_next = 0;
  SGMainSvhModel->clearCells();
  const QString name = QFileInfo(path).fileName();
  PanelInfo->setText(QStringLiteral("Загрузка и обработка Excel файла:[") + name + u']');
  // The workbook is read on a worker while the window paints and takes no input; the
  // progress bar follows the rows.
  auto rowsDone = std::make_shared<std::atomic<int>>(0);
  auto rowsAll = std::make_shared<std::atomic<int>>(0);
  struct Loaded {
    std::optional<tv::replyhand::LoadedReply> reply;
    QString error;
  };
  QFuture<Loaded> future = QtConcurrent::run([path, rowsDone, rowsAll] {
    Loaded out;
    try {
      const tv::clientbook::RawSheet raw = tv::clientbook::readClientSheet(path);
      rowsAll->store(raw.rows);
      out.reply = tv::replyhand::replyCells(raw, [&](int r) { rowsDone->store(r); });
    } catch (const tv::excel::Error& e) {
      out.error = e.message();
    } catch (const std::exception& e) {
      out.error = QString::fromUtf8(e.what());
    }
    return out;
  });
  {
    QFutureWatcher<Loaded> watcher;
    QEventLoop loop;
    QTimer progress;
    connect(&watcher, &QFutureWatcher<Loaded>::finished, &loop, &QEventLoop::quit);
    connect(&progress, &QTimer::timeout, this, [this, rowsDone, rowsAll] {
      if (rowsAll->load() > 0) ProgressBar1->setMaximum(rowsAll->load() + 1);
      ProgressBar1->setValue(rowsDone->load());
    });
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    watcher.setFuture(future);
    progress.start(50);
    if (!future.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  Loaded loaded = future.result();
  ProgressBar1->setValue(0);
  ProgressBar1->setVisible(false);
  if (!loaded.reply) {
    if (loaded.error.contains(QString::fromUtf8(tv::excel::kNoExcelMessage))) {
      tv::Ui::inform(QString::fromUtf8(tv::excel::kNoExcelMessage), QString(), tv::UiIcon::None, this);
      return;
    }
    PanelInfo->setText(QStringLiteral("Ошибка открытия файла:[") + name + QStringLiteral("][") +
                       loaded.error + u']');
    return;
  }
  tv::replyhand::LoadedReply& r = *loaded.reply;
  inv.col_next = r.cols;
  inv.row_next = r.rows;
  PageControl4->setTabText(PageControl4->indexOf(TabSheet6),
                           r.sheetName + QStringLiteral(" (") + path + QStringLiteral(")"));
  SGMainSvhModel->assign(r.grid.colCount, r.grid.rowCount, std::move(r.grid.cells));
  g.fr_zap = r.inl;
  g.ls_zap = r.ind;
  PanFR->setText(QStringLiteral("first: ") + QString::number(r.inl));
  PanLS->setText(QStringLiteral("last: ") + QString::number(r.ind));
  tv::requestbooks::repaintBook(this, 0);
}

void TFormMain::ButtWorkClick() {
  TV_WINDOW_THREAD();
  auto& g = tv::requests();
  if (g.file_open_for_post.isEmpty() || tv::replyhand::manualRunActive()) return;
  // The start step.
  PanelInfo->setText(QStringLiteral("Обработка документа"));
  if (TFormLog* log = tv::windows().FormLog) log->Memo1->clear();
  ButtWork->setEnabled(false);
  if (g.idpost_date.isEmpty() && g.date_cl == 0)
    g.idpost_date = DateTimePicker1->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // What the run sends, copied now: the reply's grid (book 0's, whatever page is shown),
  // its roles, the date column and the post, so that the page may change meanwhile
  // without changing what is sent.
  tv::replyhand::ManualRun run;
  const int k = 0;
  const tv::ClientGridModel* model = SGMainSvhModel;
  run.colCount = model->ColCount();
  run.rowCount = model->RowCount();
  run.cells.reserve(qsizetype(run.colCount) * run.rowCount);
  for (int r = 0; r < run.rowCount; ++r)
    for (int c = 0; c < run.colCount; ++c) run.cells.append(model->cell(c, r));
  run.roles = tv::posttpl::layoutOfBook(g, k, 0, 0);
  run.dateCol = g.date_cl;
  run.postId = g.idpost_global;
  run.postDate = g.idpost_date;
  run.postName = g.post_name;
  run.shablonName = g.shablon_post_name;
  run.shablonId = g.idshabpost_global;
  run.templateFile = g.fileexcel_global.value(k);
  run.mailAttachId = g.open_mail_file;
  run.path = g.file_open_for_post;
  run.ident = tv::shell().identity.global_ident;
  ProgressBar1->setRange(0, std::max(1, run.rowCount));
  ProgressBar1->setValue(0);
  ProgressBar1->setVisible(true);
  auto* worker = new TMyThreadOtvetMan(this, std::move(run), g.reply_generation);
  g_manWorker = worker;
  worker->startDetached();
}

void TFormMain::ReadOtvetPostMan(const QString& file_excel_otvet, tv::replyhand::ManualRun& run,
                                 int generation) {
  QPointer<TFormMain> self(this);
  // Lines and cleaned cells wait for the next hand-over to the window thread.
  QStringList lines, allLines;
  struct CellWrite {
    int col, row;
    QString text;
  };
  QVector<CellWrite> writes;
  const auto flush = [&](const std::function<void(TFormMain*)>& more) {
    QStringList l = std::move(lines);
    QVector<CellWrite> w = std::move(writes);
    lines.clear();
    writes.clear();
    tv::runOnWindowThread([self, l, w, generation, more] {
      if (!self) return;
      if (TFormLog* log = tv::windows().FormLog)
        for (const QString& line : l) log->Memo1->appendPlainText(line);
      if (tv::requests().reply_generation == generation && self->SGMainSvhModel)
        for (const CellWrite& c : w) self->SGMainSvhModel->setCell(c.col, c.row, c.text);
      if (more) more(self);
    });
  };
  tv::replyhand::ManualHooks h;
  h.log = [&](const QString& line) {
    lines << line;
    allLines << line;
  };
  h.write = [&](int c, int r, const QString& t) { writes.append({c, r, t}); };
  h.progress = [&](int r, int n) {
    flush([r, n](TFormMain* w) {
      w->PanelInfo->setText(tv::replyhand::progressText(r, n));
      w->ProgressBar1->setValue(r);
    });
  };
  h.online = [] { return tv::Connectivity::online(); };
  QThread* thread = QThread::currentThread();
  h.stop = [thread] { return thread->isInterruptionRequested(); };
  const tv::replyhand::ManualOutcome out =
      tv::replyhand::uploadRows(run, tv::Db::connection(tv::DbFile::Sett), h, g_manTimeoutMs.load());

  // The end of the upload, then the end step, on the window thread.
  const QString path = file_excel_otvet;
  const QString logFile =
      tv::DataRoot::documentsFolder() + tv::shell().start.pathuser + QStringLiteral("/work_man_log.txt");
  flush([out, path, generation, allLines, logFile](TFormMain* w) {
    auto& g = tv::requests();
    w->ProgressBar1->setVisible(false);
    if (out.noPost)
      w->PanelInfo->setText(QStringLiteral("Инфо: не выбран пост!"));
    else if (!out.error.isEmpty())
      w->PanelInfo->setText(QStringLiteral("Ошибка обработки файла [") + out.error + u']');
    else
      w->PanelInfo->setText(QStringLiteral("Файл обработан: ") + path + u' ' + out.lastReply.trimmed());
    // The page is reset only while it still shows this reply: after "Закрыть" or another
    // reply it belongs to the user's newer work.
    if (g.reply_generation == generation) {
      w->ClearShablonPost();
      w->SGMainSvhModel->clearCells();
      tv::requestbooks::repaintBook(w, 0);
      w->ButtWork->setEnabled(false);
      w->ButtCloseSh->setEnabled(true);
      g.idpost_global.clear();
      if (w->EditShablonPost) w->EditShablonPost->clear();
      g.work_file_post = false;
    }
    TFormLog* log = tv::windows().FormLog;
    const QStringList saved = log ? log->lines() : allLines;
    QString error;
    if (!tv::tagged::writeLines(logFile, saved, &error))
      w->PanelInfo->setText(QStringLiteral("Ошибка записи файла: ") + logFile + u' ' + error);
  });
}
