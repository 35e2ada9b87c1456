// The tools window's "Посты" page, the part of the warehouse requests: the selected
// post's settlements ("Расчеты по СВХ", edited in "Расчет поста") and its templates
// ("Шаблоны"), applied to the current request book or chosen for the client tab.
#include <QBoxLayout>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>

#include "app/Db.h"
#include "app/Directories.h"
#include "app/DirectoriesUi.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/GridCells.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/ServiceWait.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/Windows.h"
#include "invoices/ClientGrid.h"
#include "requests/FormCompPost.h"
#include "requests/PostLists.h"
#include "requests/PostTemplates.h"
#include "requests/RequestBookGrid.h"
#include "requests/RequestsGlobals.h"

using namespace tv;

namespace {

// Every cell emptied, the rows kept.
void emptyCells(QTableWidget* g) {
  for (int r = 0; r < g->rowCount(); ++r)
    for (int c = 0; c < g->columnCount(); ++c)
      if (QTableWidgetItem* it = g->item(r, c)) it->setText(QString());
}

// Grows the list with empty entries until index i exists: with one entry and i = 3 it becomes four
// long, then entry 3 is set. A negative index is ignored, as it has no place in the list.
void setAt(QStringList& list, int i, const QString& value) {
  if (i < 0) return;
  while (list.size() <= i) list << QString();
  list[i] = value;
}

// Columns with a width are shown and the rest hidden; the hidden ones carry record data that the
// click handlers read back. SgCompPost has 10 columns and 8 widths, so 8 (removed mark) and 9 (id)
// are hidden; SGShablons has 8 and 3, so 3 to 7 are. flag is the text that marks a removed row in
// flagColumn.
QTableWidget* recordGrid(QWidget* parent, const char* name, int cols, const QVector<int>& widths,
                         int flagColumn, const QString& flag) {
  auto* g = named<QTableWidget>(parent, name);
  g->setColumnCount(cols);
  g->setRowCount(1);
  g->horizontalHeader()->hide();  // the captions are panels above the grid
  g->verticalHeader()->hide();
  for (int c = 0; c < cols; ++c) {
    if (c < widths.size())
      g->setColumnWidth(c, widths[c]);
    else
      g->setColumnHidden(c, true);
  }
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  directory::paintRemovedRows(g, flagColumn, flag);
  return g;
}

// The caption panels above a grid's columns. A column whose caption needs more than
// its width at the window's font is widened to the caption, the grid's with it.
QWidget* captions(QWidget* parent, QVector<int>& widths, const QStringList& texts) {
  auto* row = new QWidget(parent);
  auto* l = new QHBoxLayout(row);
  // Any margin or gap here would push the captions off the grid columns below.
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  for (int c = 0; c < texts.size(); ++c) {
    auto* t = new QLabel(texts[c], row);
    t->setFrameShape(QFrame::Panel);
    // widths is the caller's own vector, so the change reaches the grid: a caption needing 74
    // pixels over a column of 60 makes both 74. texts must not be longer than widths.
    widths[c] = std::max(widths[c], t->sizeHint().width());
    t->setFixedWidth(widths[c]);
    l->addWidget(t);
  }
  l->addStretch(1);
  return row;
}

void notice(const QString& text) { sendMessage(Target::Main, kMsgShowMess, text); }

}  // namespace

void TFormInst::BuildPostsPage() {
  // SgCompPost doubles as the mark that the page is built. Several handlers call this method
  // again, and a second pass would add the widgets and connections twice.
  if (SgCompPost) return;
  BuildDirectoryPages();
  auto* page = qobject_cast<QBoxLayout*>(TabSheet2->layout());
  if (!page) page = new QVBoxLayout(TabSheet2);

  // "Расчеты по СВХ"
  {
    auto* box = named<QGroupBox>(TabSheet2, "GroupBoxComp", QStringLiteral("Расчеты по СВХ"));
    auto* l = new QVBoxLayout(box);
    auto* buttons = new QHBoxLayout;
    ButtCompAdd = directory::makeButton(box, "ButtCompAdd", QStringLiteral("Добавить"));
    // Off until SgCompPostClick finds an id in the clicked row.
    ButtComp = directory::makeButton(box, "ButtComp", QStringLiteral("Изменить")) | enabled(false);
    ButtCompDel = directory::makeButton(box, "ButtCompDel", QStringLiteral("Удалить")) | enabled(false);
    for (QWidget* b : {static_cast<QWidget*>(ButtCompAdd), static_cast<QWidget*>(ButtComp),
                       static_cast<QWidget*>(ButtCompDel)})
      buttons->addWidget(b);
    buttons->addStretch(1);
    l->addLayout(buttons);
    QVector<int> widths{35, 160, 60, 80, 90, 80, 90, 80};
    // captions has to run before recordGrid: it may widen entries of widths, and the grid then
    // takes the same widths for its columns.
    l->addWidget(
        captions(box, widths,
                 {QString(), QStringLiteral("Наименование"), QStringLiteral("Скидка"),
                  QStringLiteral("СВХ услуги"), QStringLiteral("БАНК услуги %"), QStringLiteral("Транспорт"),
                  QStringLiteral("Доп. расходы"), QStringLiteral("Наличные")}));
    SgCompPost = recordGrid(box, "SgCompPost", 10, widths, 8, QStringLiteral("1"));
    l->addWidget(SgCompPost, 1);
    page->addWidget(box, 1);
  }
  // "Шаблоны": the grid; its four buttons stay hidden (double clicks run two of them)
  {
    auto* box = named<QGroupBox>(TabSheet2, "GroupBoxShablons", QStringLiteral("Шаблоны"));
    auto* l = new QVBoxLayout(box);
    auto* buttons = new QHBoxLayout;
    SpeedButton9 = directory::makeButton(box, "SpeedButton9", QStringLiteral("Создать"));
    SpeedButton1 = directory::makeButton(box, "SpeedButton1", QStringLiteral("Изменить"));
    SpeedButton7 = directory::makeButton(box, "SpeedButton7", QStringLiteral("Удалить"));
    for (QToolButton* b : {SpeedButton9, SpeedButton1, SpeedButton7}) {
      b->setVisible(false);
      buttons->addWidget(b);
    }
    buttons->addStretch(1);
    l->addLayout(buttons);
    QVector<int> widths{35, 71, 178};
    l->addWidget(captions(box, widths, {QString(), QStringLiteral("Дата"), QStringLiteral("Шаблон")}));
    SGShablons = recordGrid(box, "SGShablons", 8, widths, 6, QStringLiteral("True"));
    l->addWidget(SGShablons, 1);
    page->addWidget(box, 1);
  }

  // Turns a member function into a slot that runs through runGuarded. The slot takes no arguments,
  // so the row and column of the cell signals are dropped and the handlers ask the grid for its
  // current row.
  auto guarded = [this](void (TFormInst::*handler)()) {
    return [this, handler] { runGuarded(this, [this, handler] { (this->*handler)(); }); };
  };
  connect(ButtCompAdd, &QToolButton::clicked, this, guarded(&TFormInst::ButtCompAddClick));
  connect(ButtComp, &QToolButton::clicked, this, guarded(&TFormInst::ButtCompClick));
  connect(ButtCompDel, &QToolButton::clicked, this, guarded(&TFormInst::ButtCompDelClick));
  connect(SgCompPost, &QTableWidget::cellClicked, this, guarded(&TFormInst::SgCompPostClick));
  connect(SGShablons, &QTableWidget::cellClicked, this, guarded(&TFormInst::SGShablonsClick));
  connect(SGShablons, &QTableWidget::cellDoubleClicked, this, guarded(&TFormInst::SGShablonsDblClick));
  connect(SpeedButton1, &QToolButton::clicked, this, guarded(&TFormInst::SpeedButton1Click));
  // Unlike the other three template buttons, this one is not created in this method, so it must
  // exist before the connection is made.
  connect(SpeedButton6, &QToolButton::clicked, this, guarded(&TFormInst::SpeedButton6Click));
  connect(SpeedButton7, &QToolButton::clicked, this, guarded(&TFormInst::SpeedButton7Click));
  connect(SpeedButton9, &QToolButton::clicked, this, guarded(&TFormInst::SpeedButton9Click));
  BuildUnprocessedPage();
  BuildBatchPage();
}

// ---- post selection ------------------------------------------------------------------------

void TFormInst::TabSheet2Show() {
  BuildPostsPage();
  // Taken before WriteGridPost refills the grid, so the refill cannot alter which row is restored.
  const int r = dirs().s2_row;
  WriteGridPost();
  // Row 5 of a grid that now holds 4 rows falls back to row 0.
  const int row = r > 0 && r < SGPost->rowCount() ? r : 0;
  SGPost->selectRow(row);
  SGPost->setCurrentCell(row, 1);
  SGPostClick();
}

// Moves the page to the current post: the caption of the delete button follows the row's removed
// mark, then the templates and settlements are reloaded. A row without an id changes only the
// caption and leaves both lists as they are.
void TFormInst::SGPostClick() {
  BuildPostsPage();
  const int row = SGPost->currentRow();
  const QString id = cellText(SGPost, row, directory::kPostIdRow);
  if (!id.isEmpty()) {
    // FillCompPost below drops the settlement selection, so its buttons go off until a settlement
    // is clicked.
    ButtComp->setEnabled(false);
    ButtCompDel->setEnabled(false);
  }
  SBDelPost->setText(cellText(SGPost, row, directory::kFlagRow) == QLatin1String("1")
                         ? QStringLiteral("Восстановить")
                         : QStringLiteral("Удалить"));
  if (id.isEmpty()) return;
  // Must be set before FillCompPost, which picks the settlements by it; SaveCompPost also sends it
  // as the post of a new settlement.
  dirs().id_post_ed = id;
  ReadShablonPost(id);
  FillCompPost();
}

// ---- settlements ---------------------------------------------------------------------------

void TFormInst::FillCompPost() {
  BuildPostsPage();
  const QSignalBlocker block(SgCompPost);
  SgCompPost->clearSelection();
  // Leaves no current row, so the settlement picked for the post before is not taken as chosen for
  // this one.
  SgCompPost->setCurrentItem(nullptr);
  emptyCells(SgCompPost);
  // The rows come from the settlements already held in memory, so a change on the service shows
  // only after ReadAllComp has run.
  const QVector<TCompAdd> rows = postlists::settlementsOf(requests().all_post_comp, dirs().id_post_ed);
  SgCompPost->setRowCount(std::max<int>(1, rows.size()));
  for (int r = 0; r < rows.size(); ++r) {
    const QStringList cells = postlists::settlementCells(rows[r], r + 1);
    for (int c = 0; c < cells.size(); ++c) setCell(SgCompPost, r, c, cells[c]);
  }
}

// Records the clicked settlement for the dialog: hidden column 9 is its id, column 8 the removed
// mark. A blank row gives an empty id, which disables both buttons and clears id_comp_post.
void TFormInst::SgCompPostClick() {
  const int row = SgCompPost->currentRow();
  const QString idc = cellText(SgCompPost, row, 9);
  ButtComp->setEnabled(!idc.isEmpty());
  ButtCompDel->setEnabled(!idc.isEmpty());
  compPost().id_comp_post = idc;
  ButtCompDel->setText(cellText(SgCompPost, row, 8) == QLatin1String("1") ? QStringLiteral("Восстановить")
                                                                          : QStringLiteral("Удалить"));
}

// Opens the dialog for a new settlement of the current post. It fills the boxes itself instead of
// through ReadCompPost and ShowValues, as there is nothing to read.
void TFormInst::ButtCompAddClick() {
  if (waitingOnWorker()) return;  // a request of this window is waiting
  TFormCompPost* f = windows().FormCompPost;
  const int row = SGPost->currentRow();
  const QString id = cellText(SGPost, row, directory::kPostIdRow), name = cellText(SGPost, row, 1);
  if (!f || id.isEmpty() || name.isEmpty()) return;
  dirs().id_post_ed = id;
  CompPostGlobals& g = compPost();
  // The empty id is what makes SaveCompPost add a settlement; a leftover id would make it change
  // the one last clicked.
  g.id_comp_post.clear();
  g.name_txt_post = QStringLiteral("Новый");
  for (QString* t : {&g.cost_txt_post, &g.svh_txt_post, &g.bank_txt_post, &g.trn_txt_post,
                     &g.addprice_txt_post, &g.nalmoney_txt_post, &g.bank_chek_txt_post})
    *t = QStringLiteral("0");
  for (QLineEdit* box : {f->EditCost, f->Edit1, f->Edit2, f->Edit3, f->Edit4, f->Edit5})
    box->setText(QStringLiteral("0"));
  f->CBBank->setChecked(false);
  f->setWindowTitle(QStringLiteral("Расчет поста"));
  f->EditName->setText(QStringLiteral("Новый") + id);
  f->exec();
}

void TFormInst::ButtCompClick() {
  if (waitingOnWorker()) return;  // a request of this window is waiting
  TFormCompPost* f = windows().FormCompPost;
  const QString idc = cellText(SgCompPost, SgCompPost->currentRow(), 9);
  if (!f || idc.isEmpty()) return;
  dirs().id_post_ed = cellText(SGPost, SGPost->currentRow(), directory::kPostIdRow);
  // Set before ReadCompPost, which takes the id from here and returns false on an empty one.
  compPost().id_comp_post = idc;
  for (QLineEdit* box : {f->EditCost, f->Edit1, f->Edit2, f->Edit3, f->Edit4, f->Edit5})
    box->setText(QStringLiteral("0"));
  f->setWindowTitle(QStringLiteral("Расчет поста [") + idc + u']');
  f->EditName->clear();
  // Offline, or when the read fails, the status text stays and no dialog opens: a
  // dialog of zeros would save zeros over the settlement or add a copy of them.
  if (!f->ReadCompPost()) return;
  f->ShowValues();
  f->exec();
}

// Asks first, then sets or lifts the removed mark through DelCompPost. A row marked "1" in column
// 8 is restored with recv "0"; any other is deleted with "1". The dialog is not shown, but it must
// exist, because DelCompPost is its method.
void TFormInst::ButtCompDelClick() {
  if (waitingOnWorker()) return;  // a request of this window is waiting
  TFormCompPost* f = windows().FormCompPost;
  const int row = SgCompPost->currentRow();
  const bool restore = cellText(SgCompPost, row, 8) == QLatin1String("1");
  const QString question = restore ? QStringLiteral("Восстановить расчет") : QStringLiteral("Удалить расчет");
  const QString recv = restore ? QStringLiteral("0") : QStringLiteral("1");
  const QString idc = cellText(SgCompPost, row, 9), name = cellText(SgCompPost, row, 1);
  if (!f || idc.isEmpty() || name.isEmpty()) return;
  if (Ui::ask(question + u':' + name + u'?', QStringLiteral("Предупреждение!"), UiIcon::Warning, UiYes | UiNo,
              UiNo, this) != UiYes)
    return;
  // DelCompPost takes its id from compPost(), so it is set just before; clearing it afterwards
  // keeps the settlement from staying chosen.
  compPost().id_comp_post = idc;
  f->DelCompPost(recv);
  compPost().id_comp_post.clear();
  ReadAllComp();
  // Read after the request, during which the windows stay live, so the selected post may have
  // changed. ReadAllComp comes earlier because FillCompPost only shows what is in memory.
  const QString post = cellText(SGPost, SGPost->currentRow(), directory::kPostIdRow);
  if (post.isEmpty()) return;
  dirs().id_post_ed = post;
  ReadShablonPost(post);
  FillCompPost();
}

// ---- templates -----------------------------------------------------------------------------

void TFormInst::ReadShablonPost(const QString& idps) {
  BuildPostsPage();
  const QSignalBlocker block(SGShablons);
  emptyCells(SGShablons);
  const QVector<postlists::TemplateRow> rows = postlists::postTemplates(Db::connection(DbFile::Sett), idps);
  if (!rows.isEmpty()) SGShablons->setRowCount(rows.size());
  for (int n = 0; n < rows.size(); ++n) {
    const postlists::TemplateRow& t = rows[n];
    // The column order is a contract with the handlers below, which read by number: 2 name, 3
    // file, 5 local id, 6 removed mark, 7 service id. Only the first three columns are visible.
    const QString cells[8] = {QString::number(n + 1),
                              t.date,
                              t.name,
                              t.fileExcel,
                              t.idPost,
                              t.id,
                              t.removed ? QStringLiteral("True") : QStringLiteral("False"),
                              t.idGlobal};
    for (int c = 0; c < 8; ++c) setCell(SGShablons, n, c, cells[c]);
  }
}

void TFormInst::SGShablonsClick() {
  const int row = SGShablons->currentRow();
  SpeedButton7->setText(cellText(SGShablons, row, 6) == QLatin1String("True") ? QStringLiteral("Восстановить")
                                                                              : QStringLiteral("Удалить"));
  const bool choosing = dirs().vubor != 0;
  const bool has = !cellText(SGShablons, row, 5).isEmpty();
  SpeedButton7->setEnabled(has);
  SpeedButton1->setEnabled(has);
  // Two of the four cases change the button: a filled row while choosing turns it on, a blank row
  // while not choosing turns it off. In the other two it keeps its state.
  if (has && choosing)
    SpeedButton6->setEnabled(true);
  else if (!has && !choosing)
    SpeedButton6->setEnabled(false);
}

// Runs the button handlers directly, whatever the buttons' enabled state; each handler checks for
// itself that the row holds a template.
void TFormInst::SGShablonsDblClick() {
  if (dirs().vubor != 0)
    SpeedButton6Click();
  else
    SpeedButton1Click();
}

// Opens the chosen template in the main window for editing. The choice travels through requests(),
// because ReadPostShablon takes no arguments, so those fields are set before the call.
void TFormInst::SpeedButton1Click() {
  TFormMain* main = windows().FormMain;
  const int prow = SGPost->currentRow(), trow = SGShablons->currentRow();
  const QString postId = cellText(SGPost, prow, directory::kPostIdRow);
  const QString name = cellText(SGShablons, trow, 2), id = cellText(SGShablons, trow, 5);
  if (!main || postId.isEmpty() || name.isEmpty() || id.isEmpty()) return;
  RequestsGlobals& g = requests();
  const int k = g.Tab_index;
  g.idpost_global = postId;
  setAt(g.postmail_global, k, cellText(SGPost, prow, 4));
  g.post_name = cellText(SGPost, prow, 1);
  g.shablon_post_name = name;
  g.idshabpost_global = id;
  setAt(g.fileexcel_global, k, cellText(SGShablons, trow, 3));
  g.id_global_post_shablon = cellText(SGShablons, trow, 7);
  main->ClearZapros();
  main->ReadPostShablon();
  for (QWidget* w : std::initializer_list<QWidget*>{main->ButtSavePost, main->ButtCloseSh})
    if (w) w->setEnabled(true);
  if (main->ButtSaveZapros) main->ButtSaveZapros->setEnabled(false);
  if (main->MainPage && main->TabSheet5) main->MainPage->setCurrentWidget(main->TabSheet5);
  close();
}

// Applies the template to the current request book. The post's fields are written first, while the
// template's name, id and post_vubor follow only once its workbook proves usable. The main window
// may be absent here; the choice is then still recorded, but nothing is loaded.
void TFormInst::SpeedButton6Click() {
  TFormMain* main = windows().FormMain;
  const int prow = SGPost->currentRow(), trow = SGShablons->currentRow();
  const QString postId = cellText(SGPost, prow, directory::kPostIdRow);
  const QString name = cellText(SGShablons, trow, 2), id = cellText(SGShablons, trow, 5);
  if (postId.isEmpty() || name.isEmpty() || id.isEmpty()) return;
  RequestsGlobals& g = requests();
  const int k = g.Tab_index;
  const QString file = cellText(SGShablons, trow, 3);
  g.idpost_global = postId;
  setAt(g.postmail_global, k, cellText(SGPost, prow, 4));
  g.post_name = cellText(SGPost, prow, 1);
  setAt(g.fileexcel_global, k, file);
  if (file.isEmpty()) {
    // A template without a file name cannot be applied, so its local row is deleted and the list
    // read again; this needs idpost_global, set above.
    postlists::deleteTemplateRow(Db::connection(DbFile::Sett), id);
    ReadShablonPost(g.idpost_global);
    notice(QStringLiteral("Не верный шаблон:[") + name + u']');
    return;
  }
  QString path;
  switch (postlists::workbookState(posttpl::templateFolder(), file, &path)) {
    case postlists::WorkbookState::Missing:
      postlists::deleteTemplateRow(Db::connection(DbFile::Sett), id);
      ReadShablonPost(g.idpost_global);
      notice(QStringLiteral("Не верный размер файла ексель шаблон:[") + name + u']');
      return;
    case postlists::WorkbookState::Unreadable:
      // A lock or a permission problem is no reason to destroy a valid template.
      notice(QStringLiteral("Не верный размер файла ексель шаблон:[") + name + u']');
      return;
    case postlists::WorkbookState::Usable:
      break;
  }
  g.shablon_post_name = name;
  g.idshabpost_global = id;
  g.post_vubor = true;
  if (main) {
    if (main->ButtCloseSh) main->ButtCloseSh->setEnabled(true);
    main->ReadPostShablon();
  }
  dirs().vubor = 1;
  if (main) {
    // The opposite of SpeedButton1Click, which enables this button: here the template is used for
    // a request and not edited.
    if (main->ButtSavePost) main->ButtSavePost->setEnabled(false);
    if (main->MainPage && main->TabSheet4) main->MainPage->setCurrentWidget(main->TabSheet4);
  }
  close();
}

// Hidden "Удалить": marks the template removed (also under the caption "Восстановить"),
// after removing it on the service when it has a service id.
void TFormInst::SpeedButton7Click() {
  if (waitingOnWorker()) return;  // a request of this window is waiting
  const int prow = SGPost->currentRow(), trow = SGShablons->currentRow();
  const QString code = cellText(SGPost, prow, 2), id = cellText(SGShablons, trow, 5);
  if (code.isEmpty() || id.isEmpty()) return;
  const QString name = cellText(SGShablons, trow, 2), idGlobal = cellText(SGShablons, trow, 7);
  if (Ui::ask(QStringLiteral("Удалить шаблон:") + name + u'?', QStringLiteral("Предупреждение!"),
              UiIcon::Warning, UiYes | UiNo, UiNo, this) != UiYes)
    return;
  // With no service id the request is skipped and only the local row is marked.
  if (!idGlobal.isEmpty()) DelShablonPost(idGlobal);
  postlists::markTemplateRemoved(Db::connection(DbFile::Sett), id);
  SpeedButton7->setEnabled(false);
  SpeedButton1->setEnabled(false);
  ReadShablonPost(cellText(SGPost, prow, directory::kPostIdRow));
}

// Hidden "Создать": a new template of the selected post from a workbook, as the
// requests tab starts one.
void TFormInst::SpeedButton9Click() {
  TFormMain* main = windows().FormMain;
  if (!main) return;
  RequestsGlobals& g = requests();
  const int k = g.Tab_index;
  // Everything kept from an earlier template goes, so nothing of it is carried into the new one;
  // the post's name and id and the name in the current template row are then set anew.
  g.shablon_post_name.clear();
  g.idshabpost_global.clear();
  setAt(g.fileexcel_global, k, QString());
  g.idpost_date.clear();
  g.open_mail_file.clear();
  setAt(g.postmail_global, k, QString());
  g.post_name.clear();
  g.id_global_post_shablon.clear();
  const int prow = SGPost->currentRow();
  g.shablon_post_name = cellText(SGShablons, SGShablons->currentRow(), 2);
  g.post_name = cellText(SGPost, prow, 1);
  g.idpost_global = cellText(SGPost, prow, directory::kPostIdRow);
  g.post_vubor = true;
  // The main window is cleared and switched to TabSheet5 before a file is chosen, so cancelling
  // the file dialog leaves the cleared page there and loads nothing.
  main->ClearShablonPost();
  if (main->SGMainSvhModel) main->SGMainSvhModel->clearCells();
  requestbooks::repaintBook(main, 0);
  if (main->EditShablonPost) main->EditShablonPost->clear();
  if (main->ButtWork) main->ButtWork->setEnabled(false);
  if (main->ButtCloseSh) main->ButtCloseSh->setEnabled(true);
  if (main->MainPage && main->TabSheet5) main->MainPage->setCurrentWidget(main->TabSheet5);
  close();
  const QString file = Ui::chooseOpenFile(
      QStringLiteral("Открыть файл"), QStringLiteral("./"),
      QStringLiteral(
          "Excel (*.xlsx *.xls *.xls*);;Text file (*.txt);;PDF (*.pdf);;Word (*.doc*);;All files (*)"),
      this);
  if (file.isEmpty()) return;
  main->LoadPostSample(file, QStringLiteral("пер.: "), QStringLiteral("пос.: "));
}
