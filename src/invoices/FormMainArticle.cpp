// Main window members of the page "Артикул": the article book's grid, opening and
// closing a workbook, the column roles and data rows, the button rule, the grid's keys,
// mouse and painting. The two exchanges with the article base are in
// FormMainArticleBase.cpp.
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <optional>

#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/WindowThread.h"
#include "common/myfunc.h"
#include "excel/Workbook.h"
#include "invoices/ArticleBook.h"
#include "invoices/ArticleBookGrid.h"

namespace {

using tv::named;

QToolButton* articleButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = named<QToolButton>(parent, name, caption);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

// The grid's keys and mouse go to the window's handlers.
bool articleInput(TFormMain* form, QObject* watched, QEvent* event) {
  // Returns true to swallow the event and false to let the grid handle it as well. Keys arrive at
  // the table itself but mouse events at its viewport, which is why BuildArticleTab watches both.
  QTableView* grid = form->SGArticle;
  if (watched == grid && event->type() == QEvent::KeyPress) {
    const auto* ke = static_cast<QKeyEvent*>(event);
    // Stays false if the guarded call ends early, and the key then goes on to the grid.
    bool handled = false;
    tv::runGuarded(form, [&] { handled = form->SGArticleKeyDown(ke->key(), ke->modifiers()); });
    return handled;
  }
  if (watched == grid->viewport() && event->type() == QEvent::MouseButtonRelease) {
    // The release ends the window's own drag but is not swallowed, so the view can finish its
    // mouse handling too.
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) form->SGArticleMouseUp();
  }
  return false;
}

// The first width belongs to the row header, the other four to grid columns 1 to 4.
const int kArticleWidths[] = {39, 49, 84, 92, 125};

void applyArticleSizes(QTableView* grid) {
  grid->verticalHeader()->setMinimumWidth(kArticleWidths[0]);
  const int cols = grid->model() ? grid->model()->columnCount() : 0;
  // Grid column c is model column c - 1, so width 49 goes to model column 0 and 125 to model
  // column 3. The second test stops early when the model has fewer than four columns; columns past
  // the fourth are not touched.
  for (int c = 1; c < 5 && c - 1 < cols; ++c) grid->setColumnWidth(c - 1, kArticleWidths[c]);
}

}  // namespace

// Builds the page once, on first need. SGArticle doubles as the "already built" flag, so handlers
// can call this first at no cost. Grid coordinates used by the window and the globals count the
// header row and header column as 0, while Qt's model indexes begin at the first data cell: model
// index (0, 0) is grid cell (1, 1). That is the reason for the + 1 in the slots below.
void TFormMain::BuildArticleTab() {
  TV_WINDOW_THREAD();
  if (SGArticle || !TabSheet14) return;
  QWidget* page = TabSheet14;
  // A widget keeps its first layout and refuses another, so the page's old one has to go before
  // the new one is created.
  delete page->layout();
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(4, 4, 4, 4);

  auto* bar = new QHBoxLayout;
  SBNewArticle = articleButton(page, "SBNewArticle", QStringLiteral("Новый"));
  SBOpenArticle = articleButton(page, "SBOpenArticle", QStringLiteral("Открыть файл"));
  SBCloseArticle = articleButton(page, "SBCloseArticle", QStringLiteral("Закрыть"));
  SBAddNewArticle = articleButton(page, "SBAddNewArticle", QStringLiteral("Добавить в базу"));
  SBAddNewArticle->setToolTip(QStringLiteral("Добавляет и обновляет базу артиклей"));
  SBFillArticle = articleButton(page, "SBFillArticle", QStringLiteral("Заполнить"));
  SBFillArticle->setToolTip(QStringLiteral("Заполняет документ из базы артиклей"));
  CBArticleAll = named<QCheckBox>(page, "CBArticleAll", QStringLiteral("Выводить все поля")) |
                 tv::tip(QStringLiteral("Снятая галочка дает выбрать куда записывать данные"));
  PFA = named<QLabel>(page, "PFA");
  PEA = named<QLabel>(page, "PEA");
  for (QLabel* p : {PFA, PEA}) {
    p->setFrameShape(QFrame::Panel);
    p->setFrameShadow(QFrame::Sunken);
    p->setMinimumWidth(80);
  }
  PFA->setText(QStringLiteral("пер.: 0"));
  PEA->setText(QStringLiteral("пос.: 0"));
  for (QWidget* w : std::initializer_list<QWidget*>{SBNewArticle, SBOpenArticle, SBCloseArticle, SBAddNewArticle,
                                                    SBFillArticle, CBArticleAll, PFA, PEA})
    bar->addWidget(w);
  bar->addStretch();
  outer->addLayout(bar);
  SBNewArticle->setEnabled(false);
  SBCloseArticle->setEnabled(false);
  SBAddNewArticle->setEnabled(false);
  SBFillArticle->setEnabled(false);

  PageControl1 = named<QTabWidget>(page, "PageControl1");
  TabSheet15 = named<QWidget>(PageControl1, "TabSheet15");
  auto* bl = new QVBoxLayout(TabSheet15);
  bl->setContentsMargins(0, 0, 0, 0);
  SGArticle = named<QTableView>(TabSheet15, "SGArticle");
  SGArticleModel = new tv::ArticleGridModel(SGArticle);
  SGArticleModel->setObjectName(QStringLiteral("SGArticleModel"));
  // The rule reads the shared article globals each time it is asked for a colour, so code that
  // changes those globals calls the model's repaint() afterwards.
  SGArticleModel->setColourRule([](int c, int r, bool empty) { return tv::articleCellColour(tv::article(), c, r, empty); });
  // Sizes include the header row and column: 5 by 5 gives 4 by 4 data cells.
  SGArticleModel->setSize(5, 5);
  SGArticle->setModel(SGArticleModel);
  SGArticle->setSelectionMode(QAbstractItemView::ContiguousSelection);
  SGArticle->setSelectionBehavior(QAbstractItemView::SelectItems);
  SGArticle->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
  SGArticle->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  SGArticle->horizontalHeader()->setDefaultSectionSize(64);
  SGArticle->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
  SGArticle->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  SGArticle->verticalHeader()->setDefaultSectionSize(24);
  SGArticle->verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
  SGArticle->setWordWrap(true);
  QPalette pal = SGArticle->palette();
  pal.setColor(QPalette::Highlight, tv::articleSelectionColour());
  pal.setColor(QPalette::HighlightedText, Qt::black);
  SGArticle->setPalette(pal);
  // Without tracking the view reports entered cells only while a button is held, and
  // SGArticleMouseMove would miss plain hovering.
  SGArticle->setMouseTracking(true);
  // The menu assigns roles and row limits to a loaded sheet, so it stays off until a file is
  // opened; SBCloseArticleClick turns it off again.
  SGArticle->setContextMenuPolicy(Qt::NoContextMenu);
  applyArticleSizes(SGArticle);
  tv::keepFitted(SGArticle, true);  // a cell of two codes gets the height of its two lines
  bl->addWidget(SGArticle);
  PageControl1->addTab(TabSheet15, QStringLiteral("Книга"));
  outer->addWidget(PageControl1, 1);

  PMArticle = named<QMenu>(SGArticle, "PMArticle");
  auto item = [this](const char* name, const QString& caption) {
    QAction* a = PMArticle->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  // Addresses of the members, in the order of tv::articleRoleItems(), since the loop below fills
  // them by position. A change to that list has to be matched here, and it may not grow past these
  // ten entries.
  QAction** roleItems[] = {&N15, &N16, &N17, &N18, &N19, &N110, &N20, &N21, &N22, &N23};
  const auto& roles = tv::articleRoleItems();
  for (int i = 0; i < roles.size(); ++i) {
    QAction* a = item(roles[i].item, QString::fromUtf8(roles[i].caption));
    *roleItems[i] = a;
    // Copied by value because the slot outlives the loop. ArticleRoleClick uses this number as an
    // index into the same list, so each role's value has to equal its position there.
    const int role = int(roles[i].role);
    connect(a, &QAction::triggered, this, [this, role] { tv::runGuarded(this, [&] { ArticleRoleClick(role); }); });
    if (roles[i].role == tv::ArticleRole::Producer || roles[i].role == tv::ArticleRole::Country ||
        roles[i].role == tv::ArticleRole::Ediz)
      PMArticle->addSeparator();
  }
  N25 = item("N25", QStringLiteral("Сброс"));
  PMArticle->addSeparator();
  N27 = item("N27", QStringLiteral("Первую строку"));
  N28 = item("N28", QStringLiteral("Последнюю строку"));
  connect(N25, &QAction::triggered, this, [this] { tv::runGuarded(this, [this] { N25Click(); }); });
  connect(N27, &QAction::triggered, this, [this] { tv::runGuarded(this, [this] { N27Click(); }); });
  connect(N28, &QAction::triggered, this, [this] { tv::runGuarded(this, [this] { N28Click(); }); });

  connect(SBOpenArticle, &QToolButton::clicked, this, [this] { tv::runGuarded(this, [this] { SBOpenArticleClick(); }); });
  connect(SBCloseArticle, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SBCloseArticleClick(); }); });
  connect(SBFillArticle, &QToolButton::clicked, this, [this] { tv::runGuarded(this, [this] { SBFillArticleClick(); }); });
  connect(SBAddNewArticle, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SBAddNewArticleClick(); }); });
  connect(CBArticleAll, &QCheckBox::toggled, this, [this] { tv::runGuarded(this, [this] { CBArticleAllClick(); }); });

  for (QObject* watched : {static_cast<QObject*>(SGArticle), static_cast<QObject*>(SGArticle->viewport())})
    tv::onEvent(watched, this, [this, watched](QEvent* e) { return articleInput(this, watched, e); });
  connect(SGArticle, &QTableView::pressed, this, [this](const QModelIndex& i) {
    // The signal comes for other buttons too; a right press must not start a drag selection.
    if (QApplication::mouseButtons() & Qt::LeftButton) SGArticleCellPressed(i.column() + 1, i.row() + 1);
  });
  connect(SGArticle, &QTableView::entered, this,
          [this](const QModelIndex& i) { SGArticleMouseMove(i.column() + 1, i.row() + 1); });
  // Keeps the globals in step when the cursor moves by keyboard. The selection model exists only
  // after setModel, so this connection has to come later than that call.
  connect(SGArticle->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& i) {
            // An invalid index means there is no current cell; the last known position is then
            // kept.
            if (!i.isValid()) return;
            tv::article().glcol_article = i.column() + 1;
            tv::article().glrow_article = i.row() + 1;
            SGArticleModel->repaint();
          });
  // The position is in viewport coordinates, as indexAt expects. The cell under it becomes the
  // current one in the globals, so the menu's commands act on the cell that was right-clicked and
  // not on the last selected one.
  connect(SGArticle, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QModelIndex i = SGArticle->indexAt(pos);
    if (i.isValid()) {
      tv::article().glcol_article = i.column() + 1;
      tv::article().glrow_article = i.row() + 1;
    }
    PMArticle->popup(SGArticle->viewport()->mapToGlobal(pos));
  });
  // The model is replaced when the grid changes size; the widths are the grid's own.
  connect(SGArticleModel, &QAbstractItemModel::modelReset, this, [this] { applyArticleSizes(SGArticle); });
}

// Takes grid coordinates, so row 0 or column 0 reads a header; before the page is built the answer
// is an empty text.
QString TFormMain::articleCell(int col, int row) const {
  return SGArticleModel ? SGArticleModel->cell(col, row) : QString();
}

void TFormMain::SBOpenArticleClick() {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  if (articleBusy) return;
  const QString path = tv::Ui::chooseOpenFile(QStringLiteral("Открыть файл"), QString(),
                                              QStringLiteral("Excel (*.xlsx *.xls *.xls*)"), this);
  // A cancelled dialog returns before the roles are reset, so the open book stays as it was.
  if (path.isEmpty()) return;
  tv::article().resetRoles();
  tv::article().file_open_article = path;
  OpenFileArticle(path);
  SGArticle->setContextMenuPolicy(Qt::CustomContextMenu);
}

// Loads a workbook's active sheet into the grid: state is reset, the cells are read and copied
// with room for headers, the first and last data rows are set, and the buttons are updated last
// because their rule depends on all of that.
void TFormMain::OpenFileArticle(const QString& path) {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  if (path.isEmpty() || articleBusy) return;
  tv::ArticleGlobals& g = tv::article();
  // A dropped file comes here without the dialog: the exchanges work on this file.
  g.file_open_article = path;
  g.file_excel_article.clear();
  g.col_next = 0;
  g.row_next = 0;
  // Placeholder limits, so that values from the previous book do not survive a load that stops
  // early.
  g.inl_article = -1;
  g.ind_article = 0;
  SBCloseArticle->setEnabled(true);
  SBOpenArticle->setEnabled(false);

  if (!myfunc::CheckExcelInstall()) {
    tv::Ui::inform(QString::fromUtf8(tv::excel::kNoExcelMessage), QString(), tv::UiIcon::None, this);
    return;
  }
  // Emptied before the file is opened; after a failure the grid shows no cells of the previous
  // book.
  SGArticleModel->clearCells();
  PanelInfo->setText(QStringLiteral("Загрузка и обработка Excel файла:[ ") + path + QLatin1Char(']'));

  // An optional lets the workbook be opened inside the try block, used after it, and released at a
  // chosen moment further down.
  std::optional<tv::excel::Workbook> book;
  try {
    book.emplace(tv::excel::Workbook::open(path));
  } catch (const tv::excel::Error& e) {
    PanelInfo->setText(QStringLiteral("Ошибка открытия файла:[") + path + QLatin1Char(']'));
    // The load failed, so another file may be chosen at once.
    SBOpenArticle->setEnabled(true);
    // A legacy workbook needs the converter: say so as a missing Excel is said.
    if (e.message() == QString::fromUtf8(tv::excel::kNoExcelMessage))
      tv::Ui::inform(e.message(), QString(), tv::UiIcon::None, this);
    return;
  }

  tv::excel::Worksheet& sheet = book->activeSheet();
  const tv::ArticleSheetCells read = tv::readArticleCells(sheet.usedBlock());
  const int R = read.rows, C = read.cols;
  const QStringList names = book->sheetNames();
  PageControl1->setTabText(PageControl1->indexOf(TabSheet15),
                           (names.isEmpty() ? QString() : names.first()) + QStringLiteral(" (") + path + QLatin1Char(')'));
  g.col_next = C;
  g.row_next = R;
  ProgressBar1->setValue(0);
  ProgressBar1->setMaximum(R + 1);
  ProgressBar1->setVisible(true);

  // Row 0 and column 0 are reserved for headers. For a sheet of 3 rows and 2 columns this makes 4
  // rows, and a data row gets an empty text in front, so the sheet's first cell lands at grid (1,
  // 1).
  QVector<QStringList> cells(R + 1, QStringList());
  cells[0] = QStringList(QVector<QString>(C + 1));
  for (int r = 1; r <= R; ++r) cells[r] = QStringList(QString()) + read.cells[r - 1];
  SGArticleModel->setSize(C + 1, R + 1);
  SGArticleModel->setCells(cells);
  ProgressBar1->setValue(R);

  // A limit below 1 means the reader gave none, and the whole sheet is taken instead: for 20 rows
  // without limits the data runs from row 1 to row 20.
  g.inl_article = read.inl < 1 ? 1 : read.inl;
  g.ind_article = read.ind < 1 ? R : read.ind;
  // Has to follow setCells, which has just filled the header row and column with empty texts.
  WriteGridHead();
  PFA->setText(QStringLiteral("пер.: ") + QString::number(g.inl_article));
  PEA->setText(QStringLiteral("пос.: ") + QString::number(g.ind_article));
  // The workbook is released before remakeArticleWorkingCopy is given the same path.
  book.reset();
  ProgressBar1->setValue(0);

  QString loaded = QStringLiteral("Файл загружен: [");
  // The test covers the whole path, folder names included. A path with "_tmp" in it gets no
  // working copy, and file_excel_article stays empty as set at the start.
  if (!path.contains(QStringLiteral("_tmp"))) {
    g.file_excel_article = path;
    QString copy;
    // A failed copy changes the message but not the load: the grid stays filled and usable.
    if (!tv::remakeArticleWorkingCopy(path, &copy))
      loaded = QStringLiteral("Файл загружен, копия не создана: [");
  }
  PanelInfo->setText(loaded + g.file_excel_article + QLatin1Char(']'));
  // Comes after the globals are final, since tv::articleButtonRule decides from them.
  ButtonWorkTrue();
  SGArticleModel->repaint();
  ProgressBar1->setVisible(false);
  SGArticle->setContextMenuPolicy(Qt::CustomContextMenu);
}

// Returns the page to its state before a file was opened. The exchanges and this handler must not
// overlap, hence the articleBusy test ahead of any change.
void TFormMain::SBCloseArticleClick() {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  if (articleBusy) return;
  tv::ArticleGlobals& g = tv::article();
  g.inl_article = 0;
  g.ind_article = 0;
  g.file_open_article.clear();
  PFA->setText(QStringLiteral("пер.: 0"));
  PEA->setText(QStringLiteral("пос.: 0"));
  PageControl1->setTabText(PageControl1->indexOf(TabSheet15), QString());
  // The roles go before ButtonWorkTrue runs, so the button rule no longer sees the closed book's
  // columns.
  g.resetRoles();
  SGArticleModel->clearCells();
  SGArticleModel->setSize(5, 5);
  SBCloseArticle->setEnabled(false);
  SBOpenArticle->setEnabled(true);
  ButtonWorkTrue();
  SGArticle->setContextMenuPolicy(Qt::NoContextMenu);
}

void TFormMain::CBArticleAllClick() {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  // A ticked box disables these eight role items; N15 and N18 are not in the list and stay
  // available either way.
  const bool on = !CBArticleAll->isChecked();
  for (QAction* a : {N16, N17, N19, N110, N20, N21, N22, N23}) a->setEnabled(on);
}

void TFormMain::ButtonWorkTrue() {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  // Brings the role items in line with the check box too, so callers need just this one call after
  // a state change.
  CBArticleAllClick();
  const tv::ArticleButtons b = tv::articleButtonRule(tv::article());
  SBAddNewArticle->setEnabled(b.add);
  SBFillArticle->setEnabled(b.fill);
}

// Writes row numbers down column 0 and plain headers over the columns without a role. Role columns
// are skipped, so their captions survive; after resetRoles the former role columns are no longer
// skipped and get plain headers back.
void TFormMain::WriteGridHead() {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  const tv::ArticleGlobals& g = tv::article();
  for (int r = 0; r < SGArticleModel->rowCountGrid(); ++r) SGArticleModel->setCell(0, r, QString::number(r));
  for (int c = 1; c < SGArticleModel->colCount(); ++c)
    if (!g.isRoleColumn(c)) SGArticleModel->setCell(c, 0, tv::articlePlainHeader(c));
}

void TFormMain::ArticleRoleClick(int role) {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  tv::ArticleGlobals& g = tv::article();
  const int col = g.glcol_article;
  // Column 0 is the row header or no position yet, and cannot hold a role; the role number is
  // checked because it indexes the list below.
  if (col < 1 || role < 0 || role >= tv::kArticleRoleCount) return;
  const tv::ArticleRoleItem& item = tv::articleRoleItems()[role];
  // A role has one column. If it was on column 2 and is now given to 5, column 2 stops counting
  // for it, and WriteGridHead below can put the plain header back there.
  g.roleColumn(item.role) = col;
  // The column is already registered at this point, so the WriteGridHead call that follows leaves
  // this caption alone.
  SGArticleModel->setCell(col, 0, tv::articleRoleHeader(col, QString::fromUtf8(item.label)));
  WriteGridHead();
  SGArticleModel->repaint();
  if (item.role == tv::ArticleRole::Art) SBFillArticle->setEnabled(true);
  ButtonWorkTrue();
}

void TFormMain::N25Click() {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  // The roles are dropped first; WriteGridHead would otherwise still skip their columns and leave
  // the old captions.
  tv::article().resetRoles();
  WriteGridHead();
  SGArticleModel->repaint();
  ButtonWorkTrue();
}

void TFormMain::N27Click() {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  tv::ArticleGlobals& g = tv::article();
  // glrow_article counts from 1 like the sheet's rows, so the row is stored without conversion.
  g.inl_article = g.glrow_article;
  PFA->setText(QStringLiteral("пер.: ") + QString::number(g.inl_article));
  SGArticleModel->repaint();
  ButtonWorkTrue();
}

void TFormMain::N28Click() {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  tv::ArticleGlobals& g = tv::article();
  // The counterpart of N27Click for the end of the data; the repaint lets the colour rule see the
  // new limit.
  g.ind_article = g.glrow_article;
  PEA->setText(QStringLiteral("пос.: ") + QString::number(g.ind_article));
  SGArticleModel->repaint();
  ButtonWorkTrue();
}

namespace {

// The selection as grid cells (c, r): its bounding rectangle, or the current cell.
struct GridRect {
  // The defaults form an empty rectangle: the ends lie before the starts, so loops over it do not
  // run when there is neither a selection nor a current cell.
  int c1 = 0, r1 = 0, c2 = -1, r2 = -1;
};

GridRect articleSelection(QTableView* grid) {
  GridRect rect;
  const QItemSelection sel = grid->selectionModel()->selection();
  bool any = false;
  for (const QItemSelectionRange& range : sel) {
    const int c1 = range.left() + 1, c2 = range.right() + 1, r1 = range.top() + 1, r2 = range.bottom() + 1;
    // The first range sets the rectangle and later ones widen it. Ranges over rows 1 to 2 and 4 to
    // 5 give rows 1 to 5, with row 3 included.
    if (!any) {
      rect = {c1, r1, c2, r2};
      any = true;
    } else {
      rect.c1 = qMin(rect.c1, c1);
      rect.r1 = qMin(rect.r1, r1);
      rect.c2 = qMax(rect.c2, c2);
      rect.r2 = qMax(rect.r2, r2);
    }
  }
  if (!any) {
    const QModelIndex i = grid->currentIndex();
    if (i.isValid()) rect = {i.column() + 1, i.row() + 1, i.column() + 1, i.row() + 1};
  }
  return rect;
}

// Selects the rectangle between two grid cells given in either order, since QItemSelection sorts
// the corners itself; a drag up or to the left therefore works. The second cell becomes the
// current one.
void selectArticleRect(QTableView* grid, int c1, int r1, int c2, int r2) {
  QAbstractItemModel* m = grid->model();
  if (m->rowCount() == 0 || m->columnCount() == 0) return;
  // Limits to the data cells and converts to model numbering: with 4 columns, 9 becomes 4 and then
  // index 3, and 0 becomes 1 and then index 0.
  auto clampC = [m](int c) { return qBound(1, c, m->columnCount()) - 1; };
  auto clampR = [m](int r) { return qBound(1, r, m->rowCount()) - 1; };
  const QModelIndex a = m->index(clampR(r1), clampC(c1));
  const QModelIndex b = m->index(clampR(r2), clampC(c2));
  // NoUpdate moves the cursor without touching the selection, which the next line then replaces in
  // a single step.
  grid->selectionModel()->setCurrentIndex(b, QItemSelectionModel::NoUpdate);
  grid->selectionModel()->select(QItemSelection(a, b), QItemSelectionModel::ClearAndSelect);
}

}  // namespace

// Handles a key press on the grid. True means the key is used up; false passes it on to the view,
// which then does its normal navigation or starts editing.
bool TFormMain::SGArticleKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  tv::ArticleGlobals& g = tv::article();
  const bool ctrl = modifiers & Qt::ControlModifier;
  if (key == Qt::Key_Escape) {
    // Collapses the selection to the one cell that the globals name as current.
    selectArticleRect(SGArticle, g.glcol_article, g.glrow_article, g.glcol_article, g.glrow_article);
    return true;
  }
  if (key == Qt::Key_Delete) {
    const GridRect s = articleSelection(SGArticle);
    for (int r = s.r1; r <= s.r2; ++r)
      for (int c = s.c1; c <= s.c2; ++c) SGArticleModel->setCell(c, r, QString());
    return true;
  }
  if (ctrl && key == Qt::Key_V) {
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty()) SGArticlePaste(text);
    return true;
  }
  if (ctrl && key == Qt::Key_C) {
    // Copies as tab-separated text with one line per row, covering the bounding rectangle of the
    // selection.
    const GridRect s = articleSelection(SGArticle);
    QStringList rows;
    for (int r = s.r1; r <= s.r2; ++r) {
      QStringList line;
      for (int c = s.c1; c <= s.c2; ++c) line << SGArticleModel->cell(c, r);
      rows << line.join(QLatin1Char('\t'));
    }
    QApplication::clipboard()->setText(rows.join(QLatin1Char('\n')));
    return true;
  }
  const QModelIndex cur = SGArticle->currentIndex();
  // Model column k is grid column k + 1, and the last grid column is colCount() - 1. With
  // colCount() 5 the last model column is 3, and 3 + 2 = 5.
  const bool lastCol = cur.isValid() && cur.column() + 2 == SGArticleModel->colCount();
  const bool lastRow = cur.isValid() && cur.row() + 2 == SGArticleModel->rowCountGrid();
  if ((key == Qt::Key_Right && lastCol) || (key == Qt::Key_Down && lastRow)) {
    // Noted before setSize, because the model's reset makes the old index unusable.
    const int c = cur.column(), r = cur.row();
    if (key == Qt::Key_Right)
      SGArticleModel->setSize(SGArticleModel->colCount() + 1, SGArticleModel->rowCountGrid());
    else
      SGArticleModel->setSize(SGArticleModel->colCount(), SGArticleModel->rowCountGrid() + 1);
    // Row 1 has a number only once headers have been written; a grid that never had them stays
    // blank.
    if (!SGArticleModel->cell(0, 1).isEmpty()) WriteGridHead();
    SGArticleModel->repaint();
    // The model was reset: put the cursor back so that the key moves on into the new cell.
    SGArticle->setCurrentIndex(SGArticleModel->index(r, c));
    return false;
  }
  return false;
}

// Writes the text from the current cell to the right and down. tv::articlePastePlan splits it
// first, so that the grid can be enlarged before the cells are set.
void TFormMain::SGArticlePaste(const QString& text) {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  const tv::ArticleGlobals& g = tv::article();
  // Position 0 is a header or no position yet, so the paste then starts at the first data cell.
  const int col = qMax(g.glcol_article, 1), row = qMax(g.glrow_article, 1);
  const tv::ArticlePaste p = tv::articlePastePlan(text);
  if (p.lineFeeds > 0) {
    int cols = SGArticleModel->colCount(), rows = SGArticleModel->rowCountGrid();
    // With 5 columns, a start at 3 and 4 cells per line, 5 - 3 = 2 is too few and the grid grows
    // by 5 to 10 columns; the cells then fill columns 3 to 6.
    if (cols - col < p.cellsPerLine) cols += p.cellsPerLine + 1;
    if (rows - row < p.lineFeeds) rows += p.lineFeeds + 1;
    SGArticleModel->setSize(cols, rows);
    if (!SGArticleModel->cell(0, 1).isEmpty()) WriteGridHead();
  }
  if (p.single) {
    SGArticleModel->setCell(col, row, p.text);
  } else {
    for (int j = 0; j < p.rows.size(); ++j)
      for (int i = 0; i < p.rows[j].size(); ++i) SGArticleModel->setCell(col + i, row + j, p.rows[j][i]);
  }
  SGArticleModel->repaint();
}

// Marks the pressed cell both as current and as the fixed corner of a drag; SGArticleMouseMove
// stretches the selection from that corner until SGArticleMouseUp clears the flag.
void TFormMain::SGArticleCellPressed(int col, int row) {
  TV_WINDOW_THREAD();
  tv::ArticleGlobals& g = tv::article();
  g.glcol_article = col;
  g.glrow_article = row;
  g.dw_select_article = true;
  g.glcol_dw_article = col;
  g.glrow_dw_article = row;
  SGArticleModel->repaint();
}

void TFormMain::SGArticleMouseMove(int col, int row) {
  TV_WINDOW_THREAD();
  tv::ArticleGlobals& g = tv::article();
  // The current position follows the pointer even with no button held; the selection changes only
  // during a drag.
  g.glcol_article = col;
  g.glrow_article = row;
  if (g.dw_select_article)
    selectArticleRect(SGArticle, qMax(g.glcol_dw_article, 1), qMax(g.glrow_dw_article, 1), qMax(col, 1), qMax(row, 1));
  SGArticleModel->repaint();
}

void TFormMain::SGArticleMouseUp() {
  TV_WINDOW_THREAD();
  // The drag's corner is left as it is: it is read only while the flag is set, and the next press
  // overwrites it first.
  tv::article().dw_select_article = false;
}
