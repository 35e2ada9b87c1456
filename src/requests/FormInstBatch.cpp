// The tools window's hidden page "Дополнение": a folder of one post's reply workbooks
// listed with their post dates and statuses, then the mail upload run on every file not
// yet processed, each outcome recorded in the mail tables and the run in the day's log.
#include <QBoxLayout>
#include <QComboBox>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include "app/Db.h"
#include "app/FormInst.h"
#include "app/GridCells.h"
#include "app/Guard.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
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

// The upload of one file runs on a pool thread while the window goes on taking input,
// so that "Отмена" is seen.
void uploadWhileResponsive(reply::MailReplyContext& ctx, const QString& path) {
  QFuture<void> f = QtConcurrent::run([&ctx, path] { reply::ReadOtvetPostAuto(ctx, path); });
  QFutureWatcher<void> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(f);
  if (!f.isFinished()) loop.exec();
  f.waitForFinished();
}

std::function<void(reply::MailReplyContext&, const QString&)>& uploadOverride() {
  static std::function<void(reply::MailReplyContext&, const QString&)> f;
  return f;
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
    brk_true = true;  // seen before the next file
    return;
  }
  auto& m = mailg();
  if (m.work_auto_mail) {
    PanInfo->setText(QStringLiteral("Идет загрузка почты: дождитесь ее окончания"));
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
  struct Done {
    TFormInst* w;
    ~Done() {
      w->brk_true = false;
      w->batchRunning = false;
      mailg().replyBatchRunning = false;
      w->ProgressBar1->setVisible(false);
      w->SpeedButton22->setText(QStringLiteral("Загрузить"));
    }
  } done{this};
  replybatch::Hooks h;
  h.upload = uploadOverride() ? uploadOverride() : uploadWhileResponsive;
  h.stopRequested = [this] { return brk_true; };
  h.progress = [this](int i) { ProgressBar1->setValue(i); };
  h.rowStatus = [this](int i, const QString& status, const QString& id) {
    setCell(StringGrid10, i, 3, status);
    setCell(StringGrid10, i, 4, id);
  };
  h.panInfo = [this](const QString& t) { PanInfo->setText(t); };
  replybatch::runBatch(Db::connection(DbFile::Sett), in, h);
}

void TFormInst::ComboBox5Click() {
  BuildBatchPage();
  QString id, name;
  postAt(ComboBox5->currentIndex(), &id, &name);
  Ui::inform(QStringLiteral("Выбран ИД поста:") + id + QStringLiteral(" Название поста:") + name, QString(),
             UiIcon::Information, this);
}
