// The tools window's hidden page "Дополнение": a folder of one post's reply workbooks
// listed with their post dates and statuses, then the mail upload run on every file not
// yet processed, each outcome recorded in the mail tables and the run in the day's log.
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTableWidget>
#include <QToolButton>
#include <atomic>

#include "app/Db.h"
#include "app/FormInst.h"
#include "app/GridCells.h"
#include "app/Guard.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/Worker.h"
#include "common/Seams.h"
#include "mail/MailGlobals.h"
#include "mail/MailStore.h"
#include "requests/ReplyBatch.h"
#include "requests/ReplyUpload.h"
#include "requests/RequestsGlobals.h"

using namespace tv;

namespace {

// The post at a position of ComboBox5: the directory's posts that have an id, in order.
bool postAt(int index, QString* id, QString* name) {
  const PostClientLists& l = lists();
  int n = 0;
  for (int i = 0; i < l.id_post_data.size(); ++i) {
    if (l.id_post_data[i].isEmpty()) continue;
    if (n++ == index) {
      *id = l.id_post_data[i];
      *name = l.name_post_data.value(i);
      return true;
    }
  }
  return false;
}

std::function<void(reply::MailReplyContext&, const QString&)>& uploadOverride() {
  static std::function<void(reply::MailReplyContext&, const QString&)> f;
  return f;
}

// The batch's worker: the whole loop over the files (uploads, database rows, the log
// file) runs here, so the window keeps painting and taking input ("Отмена") however long
// a file or the service takes. What the list and the panels show goes to the window as
// queued calls; a window that is gone by then drops them.
class TMyReplyBatch : public tv::TMyThreadBase {
 public:
  TMyReplyBatch(TFormInst* window, replybatch::Input in) : window_(window), in_(std::move(in)) {
    upload_ = uploadOverride() ? uploadOverride() : reply::ReadOtvetPostAuto;
  }
  // "Отмена": the file under way is finished, the next is not started.
  void requestStop() { cancel_.store(true); }

 protected:
  void Execute() override {
    replybatch::Hooks h;
    h.upload = upload_;
    h.stopRequested = [this] { return Terminated() || cancel_.load(); };
    h.progress = [this](int i) {
      onWindow([i](TFormInst* w) { w->ProgressBar1->setValue(i); });
    };
    h.rowStatus = [this](int i, const QString& status, const QString& id) {
      onWindow([i, status, id](TFormInst* w) {
        setCell(w->StringGrid10, i, 3, status);
        setCell(w->StringGrid10, i, 4, id);
      });
    };
    h.panInfo = [this](const QString& t) {
      onWindow([t](TFormInst* w) { w->PanInfo->setText(t); });
    };
    replybatch::runBatch(Db::connection(DbFile::Sett), in_, h);
  }

 private:
  // The guard is looked at on the window thread only, where the window is destroyed.
  void onWindow(std::function<void(TFormInst*)> f) {
    QMetaObject::invokeMethod(
        qApp,
        [guard = window_, f = std::move(f)] {
          if (guard) f(guard.data());
        },
        Qt::QueuedConnection);
  }

  const QPointer<TFormInst> window_;
  replybatch::Input in_;
  std::function<void(reply::MailReplyContext&, const QString&)> upload_;
  std::atomic<bool> cancel_{false};
};

// The batch under way (one at a time); window thread only.
QPointer<TMyReplyBatch>& runningBatch() {
  static QPointer<TMyReplyBatch> p;
  return p;
}

}  // namespace

namespace tv::replybatch {
// Tests put their own upload in place of the mail upload (an empty function restores it).
void setUploadForTests(std::function<void(reply::MailReplyContext&, const QString&)> upload) {
  uploadOverride() = std::move(upload);
}
}  // namespace tv::replybatch

void TFormInst::BuildBatchPage() {
  if (StringGrid10) return;
  auto* page = qobject_cast<QBoxLayout*>(TabSheet8->layout());
  if (!page) page = new QVBoxLayout(TabSheet8);
  auto* top = new QHBoxLayout;
  SpeedButton27 = named<QToolButton>(TabSheet8, "SpeedButton27", QStringLiteral("Папка"));
  Panel58 = named<QLabel>(TabSheet8, "Panel58", QStringLiteral("Инфо"));
  Panel59 = named<QLabel>(TabSheet8, "Panel59", QStringLiteral("Пост"));
  ComboBox5 = named<QComboBox>(TabSheet8, "ComboBox5");
  ComboBox5->addItems(postclient::comboBox5Items(lists()));
  SpeedButton22 = named<QToolButton>(TabSheet8, "SpeedButton22", QStringLiteral("Загрузить"));
  StringGrid10 = named<QTableWidget>(TabSheet8, "StringGrid10");
  StringGrid10->setColumnCount(5);
  StringGrid10->setRowCount(1);
  StringGrid10->horizontalHeader()->hide();
  StringGrid10->verticalHeader()->hide();
  StringGrid10->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid10->setEditTriggers(QAbstractItemView::NoEditTriggers);
  top->addWidget(SpeedButton27);
  top->addWidget(Panel58, 1);
  top->addWidget(Panel59);
  top->addWidget(ComboBox5);
  top->addWidget(SpeedButton22);
  page->addLayout(top);
  page->addWidget(StringGrid10, 1);
  // The page and its controls stay hidden: nothing in the program shows them.
  for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton27, Panel58, Panel59, ComboBox5, SpeedButton22,
                                                    StringGrid10})
    w->setVisible(false);
  connect(SpeedButton27, &QToolButton::clicked, this,
          [this] { runGuarded(this, [this] { SpeedButton27Click(); }); });
  connect(SpeedButton22, &QToolButton::clicked, this,
          [this] { runGuarded(this, [this] { SpeedButton22Click(); }); });
  connect(ComboBox5, &QComboBox::activated, this, [this] { runGuarded(this, [this] { ComboBox5Click(); }); });
}

void TFormInst::SpeedButton27Click() {
  BuildBatchPage();
  const QString folder = Ui::chooseFolder(QStringLiteral("Папка"), QStringLiteral("./"), this);
  if (folder.isEmpty()) return;
  QString shown = folder;
  if (!shown.endsWith(u'/')) shown += u'/';
  Panel58->setText(shown);
  const replybatch::Listing l = replybatch::listFolder(Db::connection(DbFile::Sett), shown);
  Ui::inform(QStringLiteral("Найдено файлов:") + QString::number(l.found), QString(), UiIcon::Information,
             this);
  if (l.found == 0) return;
  StringGrid10->clearContents();
  StringGrid10->setRowCount(std::max<int>(1, l.rows.size()));
  for (int i = 0; i < l.rows.size(); ++i) {
    const replybatch::FileRow& r = l.rows[i];
    const QString cells[5] = {QString::number(i + 1), r.name, r.date, r.status, r.id};
    for (int c = 0; c < 5; ++c) setCell(StringGrid10, i, c, cells[c]);
    requests().idpost_date = r.date;
  }
  if (!l.error.isEmpty()) Ui::error(l.error, this);
}

void TFormInst::SpeedButton22Click() {
  BuildBatchPage();
  if (batchRunning) {
    brk_true = true;  // seen by the worker before the next file
    if (runningBatch()) runningBatch()->requestStop();
    return;
  }
  auto& m = mailg();
  if (m.work_auto_mail) {
    PanInfo->setText(QStringLiteral("Идет загрузка почты: дождитесь ее окончания"));
    return;
  }
  if (m.replyBatchRunning) {
    PanInfo->setText(QStringLiteral("Идет обработка папки ответов: дождитесь ее окончания"));
    return;
  }
  m.replyBatchRunning = true;
  batchRunning = true;
  brk_true = false;
  replybatch::Input in;
  in.folder = Panel58->text();
  for (int r = 0; r < StringGrid10->rowCount(); ++r)
    in.rows << replybatch::FileRow{cellText(StringGrid10, r, 1), cellText(StringGrid10, r, 2),
                                   cellText(StringGrid10, r, 3), cellText(StringGrid10, r, 4)};
  postAt(ComboBox5->currentIndex(), &in.postId, &in.postName);
  in.dataFolder = mail::mailDataFolder();
  in.today = Clock::today();
  ProgressBar1->setMaximum(std::max(0, int(in.rows.size()) - 1));
  ProgressBar1->setValue(0);
  ProgressBar1->setVisible(true);
  SpeedButton22->setText(QStringLiteral("Отмена"));
  auto* worker = new TMyReplyBatch(this, std::move(in));
  runningBatch() = worker;
  // Runs on the window thread after the worker's last queued update; the mail fetch is
  // let go even when the window has gone meanwhile.
  connect(worker, &QThread::finished, qApp, [guard = QPointer<TFormInst>(this)] {
    mailg().replyBatchRunning = false;
    if (!guard) return;
    guard->brk_true = false;
    guard->batchRunning = false;
    guard->ProgressBar1->setVisible(false);
    guard->SpeedButton22->setText(QStringLiteral("Загрузить"));
  });
  worker->startDetached();
}

void TFormInst::ComboBox5Click() {
  BuildBatchPage();
  QString id, name;
  postAt(ComboBox5->currentIndex(), &id, &name);
  Ui::inform(QStringLiteral("Выбран ИД поста:") + id + QStringLiteral(" Название поста:") + name, QString(),
             UiIcon::Information, this);
}
