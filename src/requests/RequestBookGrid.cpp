/*
 * Builds the table views of the request books, paints them from the shared book state and saves a
 * typed sheet as a workbook. Book number and tab page number are the same, so a page index also
 * selects that book's entry in requests(). View events are turned into matrix coordinates and
 * passed to handlers of the main window. Painting goes the other way: delegate and headers read
 * requests() anew for each cell, so a state change shows after repaintBook. makeBooks sets the
 * books and pages up before a run, and restoreBooks relies on the per-book lists it has grown.
 */
#include "requests/RequestBookGrid.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QVariant>

#include "app/Db.h"
#include "app/EventHooks.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "common/SafeFile.h"
#include "common/Seams.h"
#include "excel/Workbook.h"
#include "invoices/ClientGrid.h"
#include "invoices/InvoiceGlobals.h"
#include "invoices/InvoiceRun.h"
#include "requests/RequestBooks.h"

namespace tv::requestbooks {

namespace {

// makeBookView sets this as the object name and bookGrid searches by it, so both must go through
// here or the grids of the further pages are not found.
QString viewName(int book) {
  return book == 0 ? QStringLiteral("SGMainSvh") : QStringLiteral("mySG") + QString::number(book);
}

// The pointed cell as (column, row). A book without an entry gives -1, which equals no header
// number in cellColour, so no header turns silver.
QPoint pointedOf(int book) {
  const RequestsGlobals& g = requests();
  return {g.glcol_svh.value(book, -1), g.glrow_svh.value(book, -1)};
}

// Cells painted by the book's roles: the brush, then black text at the cell's top left.
class BookDelegate : public QStyledItemDelegate {
 public:
  BookDelegate(QTableView* view, int book) : QStyledItemDelegate(view), book_(book) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Row 0 and column 0 of the matrix are drawn by the headers, so the view's cell (0, 0) is
    // matrix cell (1, 1).
    const int c = index.column() + 1, r = index.row() + 1;
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(option.rect,
                      cellColour(paintStateOf(requests(), book_), c, r, text, selected, pointedOf(book_)));
    painter->setPen(Qt::black);
    painter->setFont(option.font);
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter->restore();
  }

 private:
  int book_;
};

// The header cells (row 0, column 0) painted by the same rule.
class BookHeader : public QHeaderView {
 public:
  BookHeader(Qt::Orientation o, QTableView* view, int book)
      : QHeaderView(o, view), view_(view), book_(book) {}

 protected:
  // The label comes from row 0 or column 0 of the string matrix, with section i standing for
  // matrix index i + 1: the third horizontal section shows cell(3, 0).
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    auto* model = qobject_cast<ClientGridModel*>(view_->model());
    if (!model) return QHeaderView::paintSection(painter, rect, logicalIndex);
    const int c = orientation() == Qt::Horizontal ? logicalIndex + 1 : 0;
    const int r = orientation() == Qt::Horizontal ? 0 : logicalIndex + 1;
    const QString text = model->cell(c, r);
    painter->save();
    painter->fillRect(rect, cellColour(paintStateOf(requests(), book_), c, r, text, false, pointedOf(book_)));
    painter->setPen(QColor(160, 160, 160));
    // The base class paints nothing here, so the right and bottom edges that part the sections are
    // drawn by hand.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(Qt::black);
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter->restore();
  }

 private:
  QTableView* view_;
  int book_;
};

}  // namespace

QTableView* makeBookView(TFormMain* main, QWidget* parent, int book, bool withKeys) {
  auto* view = new QTableView(parent);
  view->setObjectName(viewName(book));
  view->setProperty("book", book);
  auto* model = new ClientGridModel(view);
  model->setSize(5, 5);
  view->setModel(model);
  // The view does not take ownership of a delegate; the delegate lives as long as the view because
  // the view is its parent.
  view->setItemDelegate(new BookDelegate(view, book));
  auto* h = new BookHeader(Qt::Horizontal, view, book);
  auto* v = new BookHeader(Qt::Vertical, view, book);
  view->setHorizontalHeader(h);
  view->setVerticalHeader(v);
  h->setDefaultSectionSize(50);
  v->setDefaultSectionSize(24);
  for (QHeaderView* x : {static_cast<QHeaderView*>(h), static_cast<QHeaderView*>(v)}) {
    x->setSectionResizeMode(QHeaderView::Interactive);
    x->setHighlightSections(false);
    x->setSectionsClickable(false);
  }
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectItems);
  view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  // Without tracking, Qt reports mouse moves only while a button is down, and the pointed cell
  // would not follow the pointer.
  view->setMouseTracking(true);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  // the pointer over the cells, and the keys of book 0
  tv::onEvent(view->viewport(), main, [main, view](QEvent* event) {
    // The filter sits on the viewport, so the event position is already in the coordinates indexAt
    // expects. Outside the cells, and when the pointer leaves, the handler gets (-1, -1).
    if (event->type() == QEvent::MouseMove) {
      const QModelIndex i = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      if (i.isValid())
        main->SGMainSvhMouseMove(i.column() + 1, i.row() + 1);
      else
        main->SGMainSvhMouseMove(-1, -1);
    } else if (event->type() == QEvent::Leave) {
      main->SGMainSvhMouseMove(-1, -1);
    }
    return false;
  });
  if (withKeys)
    tv::onKey(view, main, [main](QKeyEvent* k) { return main->SGMainSvhKeyDown(k->key(), k->modifiers()); });
  // The position arrives in viewport coordinates, hence indexAt without conversion and mapToGlobal
  // on the viewport. The pointer handler runs before the menu opens, so it has been told the
  // right-clicked cell even if the mouse did not move.
  QObject::connect(view, &QWidget::customContextMenuRequested, main, [main, view](const QPoint& at) {
    const QModelIndex i = view->indexAt(at);
    runGuarded(main, [&] {
      if (i.isValid())
        main->SGMainSvhMouseMove(i.column() + 1, i.row() + 1);
      else
        main->SGMainSvhMouseMove(-1, -1);
    });
    if (main->PMCellSvh) main->PMCellSvh->popup(view->viewport()->mapToGlobal(at));
  });
  QObject::connect(view, &QAbstractItemView::clicked, main,
                   [main] { runGuarded(main, [main] { main->SGMainSvhClick(); }); });
  // setModel creates the selection model, so this connection has to come after it. Unlike the
  // click signal, this one also fires when the current cell moves by keyboard.
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, main,
                   [main](const QModelIndex& current, const QModelIndex&) {
                     // The current index becomes invalid when the model is reset, and there is no
                     // cell to report then.
                     if (!current.isValid()) return;
                     runGuarded(main,
                                [&] { main->SGMainSvhSelectCell(current.column() + 1, current.row() + 1); });
                   });
  return view;
}

BookGrid bookGrid(TFormMain* main, int book) {
  BookGrid g;
  if (!main || !main->PageControl4 || book < 0) return g;
  // Book 0's view is a member of the main window; the others sit inside their tab pages and are
  // found by a recursive search by name.
  g.view = book == 0 ? main->SGMainSvh : main->PageControl4->findChild<QTableView*>(viewName(book));
  if (g.view) g.model = qobject_cast<ClientGridModel*>(g.view->model());
  return g;
}

// Colours come from requests() and not from the model, so no model signal announces their change.
// The cell area and the two headers are separate widgets and each needs its own update.
void repaintBook(TFormMain* main, int book) {
  const BookGrid g = bookGrid(main, book);
  if (!g) return;
  g.view->viewport()->update();
  g.view->horizontalHeader()->viewport()->update();
  g.view->verticalHeader()->viewport()->update();
}

// Books are set up in ascending order because resetBook grows the shared lists up to its own
// number: with three posts the book count goes 1, 2, 3. New pages are appended, so PageControl4
// must hold page 0 alone on entry for page numbers to match book numbers.
void makeBooks(TFormMain* main, const QVector<invoice::ChosenPost>& posts) {
  RequestsGlobals& g = requests();
  requestBookRows().lock_shablons = true;
  g.cnt_max_zapros = 0;
  g.new_zapros_post.clear();
  for (int b = 0; b < posts.size(); ++b) {
    const invoice::ChosenPost& p = posts[b];
    resetBook(b, p.id, p.email);
    if (main) main->ClearSelectShablon(b);
    // Without a window the state of each book is still reset; only the pages are left out.
    if (!main || !main->PageControl4) continue;
    const QString caption = QStringLiteral("Книга [") + p.name + u']';
    // Page 0 and its grid already exist, so the first post only changes the caption.
    if (b == 0) {
      main->PageControl4->setTabText(0, caption);
      continue;
    }
    auto* page = new QWidget(main->PageControl4);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeBookView(main, page, b, false));
    main->PageControl4->addTab(page, caption);
  }
}

void showReplyPage(TFormMain* main) {
  requests().Tab_index = 0;
  if (!main || !main->PageControl4 || main->PageControl4->currentIndex() == 0) return;
  // Only the tab widget's own signals are blocked. Its inner tab bar still reports the change to
  // it, so the page does switch.
  const QSignalBlocker block(main->PageControl4);
  main->PageControl4->setCurrentIndex(0);
}

// Pages are walked downwards so that page 0 comes last: the choosers and the single values shared
// by the books, such as idshabpost_global, are written last by the lowest page that has something
// to restore.
void restoreBooks(TFormMain* main) {
  RequestsGlobals& g = requests();
  if (!main || !main->PageControl4) return;
  const PostClientLists& l = lists();
  for (int page = main->PageControl4->count() - 1; page >= 0; --page) {
    // The current book is set before the main window's methods are called for this page, and it is
    // put back to 0 after the loop.
    g.Tab_index = page;
    if (page >= g.new_zapros_post.size()) continue;
    const QString postId = g.new_zapros_post[page];
    // the book's post in the post chooser, its templates in the template chooser
    const int at = int(l.id_post_combo.indexOf(postId));
    // Item 0 of the chooser has no entry in id_post_combo, so list place 2 is item 3. An index of
    // -1 means the post is not in the list and the chooser stays as it is.
    if (main->SBComboPost && at >= 0 && at + 1 < main->SBComboPost->count()) {
      const QSignalBlocker block(main->SBComboPost);
      main->SBComboPost->setCurrentIndex(at + 1);
    }
    main->RefillShablons(postId);
    // The search does not stop at the first match, so with several entries for one post the last
    // one counts.
    QString remembered;
    for (const TWorkShablon& w : g.SaveWorkPost)
      if (w.idpost == postId) remembered = w.idshabl;
    const int item = remembered.isEmpty() ? -1 : int(g.cb_shablons_post_id.indexOf(remembered));
    // Both -1 (nothing remembered or no longer listed) and item 0 leave the book without a
    // template, as resetBook set it.
    if (item <= 0) continue;
    g.shablon_post_name = g.cb_shablons_post_name.value(item);
    g.idshabpost_global = remembered;
    g.fileexcel_global[page] = g.cb_shablons_post_excel.value(item);
    g.select_shablons_post[page] = item;
    {
      const QSignalBlocker block(main->CBShablons);
      main->CBShablons->setCurrentIndex(item);
    }
    // The counter stands at 1 for a book without requests, so 2 means at least one request row.
    if (g.new_zapros_cnt.value(page) >= 2) main->ReadPostShablon();
    if (main->ButtSaveZapros) main->ButtSaveZapros->setEnabled(!g.fileexcel_global[page].isEmpty());
  }
  g.Tab_index = 0;
}

bool saveNewSheet(TFormMain* main) {
  InvoiceGlobals& g = inv();
  ClientGridModel* grid = main->clientGrid;
  if (!grid) return false;
  const QString folder = DataRoot::documentsFolder() + shell().start.pathuser;
  const QString path = folder + QStringLiteral("/newtime.xlsx");
  main->PanelInfo->setText(QStringLiteral("Создание временного Excel файла: ") + QFileInfo(path).fileName());
  // The scan finds the bounds of the non-blank cells. With text only at column 2, row 3 and column
  // 4, row 7 it gives first 3, lastCol 4 and lastRow 7.
  int first = 0, lastCol = 0, lastRow = 0;
  for (int c = 1; c < grid->ColCount(); ++c)
    for (int r = 1; r < grid->RowCount(); ++r) {
      if (grid->cell(c, r).trimmed().isEmpty()) continue;
      if (first == 0 || r < first) first = r;
      lastCol = std::max(lastCol, c);
      lastRow = std::max(lastRow, r);
    }
  if (first == 0) {
    main->PanelInfo->setText(QStringLiteral("Лист пуст: нечего обрабатывать."));
    return false;
  }
  g.last_col_grid = lastCol;
  // Zero means no last row was set by hand. With text down to row 7, a hand-set 5 still gives 7,
  // while 10 gives 10 and adds three blank rows.
  if (g.last_row_edit == 0) g.last_row_edit = lastRow;
  // every typed row is kept, whatever the last row set by hand
  g.last_row_grid = std::max(lastRow, g.last_row_edit);
  g.inl_client = first;
  g.ind_client = g.last_row_grid;
  if (main->PanelFrs) main->PanelFrs->setText(QStringLiteral("пер.: ") + QString::number(g.inl_client));
  if (main->PanelLst) main->PanelLst->setText(QStringLiteral("пос.: ") + QString::number(g.last_row_grid));
  excel::Workbook book = excel::Workbook::create(QStringLiteral("Создано Tarvelin"));
  excel::Worksheet& sheet = book.activeSheet();
  QVector<QStringList> rows;
  // Rows are copied from 1 and not from the first filled one, so a row number in the workbook
  // equals the grid's and inl_client holds for both.
  for (int r = 1; r <= g.last_row_grid; ++r) {
    QStringList line;
    for (int c = 1; c <= g.last_col_grid; ++c) line << grid->cell(c, r);
    rows << line;
  }
  sheet.setEnteredBlock(1, 1, rows);
  g.col_next = g.last_col_grid + 1;
  g.row_next = g.last_row_grid + 1;
  g.my_posh = 0;
  main->PanelInfo->setText(QStringLiteral("Сохраняем временный Excel файл: ") + QFileInfo(path).fileName());
  safefile::makeFolder(folder);
  book.saveAs(path);
  // The file names change only after saveAs has returned; an exception there leaves the previous
  // ones in place, though the row and column bounds above are already new.
  g.file_excel = path;
  g.frst_file_excel = path;
  g.new_work_file = 0;
  return true;
}

}  // namespace tv::requestbooks
