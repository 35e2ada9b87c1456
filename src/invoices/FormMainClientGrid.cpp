// Main window members that edit the client grid SGMainClient: the cell editor line, the
// keys (paste, copy, Delete, Escape, growth at the edges), typing and leaving the grid,
// the pointer's cell, clicks with the row picks, the cell colours, the popup's editing
// items (autosum, code pick, declaration examples, go to code), the pick panels, the
// file country combo and the weight-sum tips. The logic without widgets is in
// ClientGridEdit.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include "app/EventHooks.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/WindowThread.h"
#include "common/RuFormat.h"
#include "common/myfunc.h"
#include "invoices/ClientBook.h"
#include "invoices/ClientGrid.h"
#include "invoices/ClientGridEdit.h"
#include "invoices/InvoiceCalc.h"
#include "invoices/InvoiceGlobals.h"
#include "nomenclature/RateTable.h"

namespace {

using tv::gridedit::colourInfoBk;

// Both prefixes are followed by a grid row number wherever the panels are rewritten, so with
// inl_client at 3 PanelFrs reads "пер.: 3".
const QString kRowPickFirst = QStringLiteral("пер.: ");
const QString kRowPickLast = QStringLiteral("пос.: ");

// Panels show clInfoBk through their tool-tip background role, any other colour through
// their window role.
void setPanelColour(QLabel* panel, const QColor& colour) {
  // A null panel is accepted, so handlers can pass panels of the form without testing each one
  // first.
  if (!panel) return;
  QPalette p = panel->palette();
  p.setColor(QPalette::ToolTipBase, colourInfoBk());
  if (colour == colourInfoBk()) {
    panel->setPalette(p);
    // The role chosen here also records which colour is showing: panelColour reads the colour back
    // through backgroundRole, so the palette entry and the role must change together.
    panel->setBackgroundRole(QPalette::ToolTipBase);
  } else {
    p.setColor(QPalette::Window, colour);
    panel->setPalette(p);
    panel->setBackgroundRole(QPalette::Window);
  }
  panel->setAutoFillBackground(true);
}

// Gives the colour that setPanelColour last put on the panel, which the hover handlers compare
// before they restore it. A null panel gives an invalid QColor, which equals none of the panel
// colours.
QColor panelColour(const QLabel* panel) {
  return panel ? panel->palette().color(panel->backgroundRole()) : QColor();
}

// The grid's selection as grid cells (the model's items sit at c - 1, r - 1); false when
// nothing is selected.
bool selectionBounds(const QTableView* view, int* left, int* top, int* right, int* bottom) {
  const QModelIndexList sel =
      view->selectionModel() ? view->selectionModel()->selectedIndexes() : QModelIndexList();
  if (sel.isEmpty()) return false;
  *left = *top = INT_MAX;
  *right = *bottom = -1;
  // The result is the rectangle around all selected items, including unselected cells between
  // them. Items (row 1, column 0) and (row 3, column 2) give left 1, right 3, top 2, bottom 4 in
  // grid cells.
  for (const QModelIndex& i : sel) {
    *left = qMin(*left, i.column() + 1);
    *right = qMax(*right, i.column() + 1);
    *top = qMin(*top, i.row() + 1);
    *bottom = qMax(*bottom, i.row() + 1);
  }
  return true;
}

// Paints the cells by their meaning and lets an in-place edit grow the grid when it is
// done. While the calculation runs the grid keeps the standard painting.
class ClientGridDelegate : public QStyledItemDelegate {
 public:
  // The grid is the delegate's parent and so destroys it; setItemDelegate itself takes no
  // ownership.
  explicit ClientGridDelegate(TFormMain* form) : QStyledItemDelegate(form->SGMainClient), form_(form) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (tv::inv().sync_work_client) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // Model item (0, 0) is grid cell (1, 1), because row 0 and column 0 of the grid are drawn by
    // the headers. The same shift by one applies wherever an index meets gcol, grow or
    // ClientCellBrush.
    const int c = index.column() + 1, r = index.row() + 1;
    painter->save();
    // The base painting is skipped here, so the style draws no selection or focus of its own; both
    // have to come from the colour that ClientCellBrush returns.
    painter->fillRect(option.rect, form_->ClientCellBrush(c, r));
    painter->setPen(Qt::black);
    painter->setFont(option.font);
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // An edit still open when the calculation starts is dropped, not written.
    if (!tv::clientGridEdit().editable) return;
    // The text is read before and after the base class writes, so closing the editor without a
    // real change does not count as typing. Enter counts even when the text stayed the same.
    const QString before = index.data(Qt::EditRole).toString();
    QStyledItemDelegate::setModelData(editor, model, index);
    const bool changed = index.data(Qt::EditRole).toString() != before;
    const int c = index.column() + 1, r = index.row() + 1;
    // The flag is taken and cleared at once, so that one Enter serves one commit and a later
    // commit by Tab or loss of focus is not taken for Enter.
    const bool enter = enter_;
    enter_ = false;
    // The grid may grow: that replaces the model's rows, which must not happen while the
    // editor is still being closed.
    QPointer<TFormMain> form(form_);
    // The queued call runs after control has returned to the event loop. It carries the cell as
    // plain numbers, because the model index may no longer be valid by then, and a QPointer in
    // case the form is gone.
    QMetaObject::invokeMethod(
        form_,
        [form, c, r, changed, enter] {
          if (!form) return;
          tv::runGuarded(form, [&] {
            // The data rows first: growing re-selects the cell, which counts it as seen.
            if (changed || enter) form->SGMainClientKeyPress(enter ? Qt::Key_Return : 0, c, r);
            form->SGMainClientSetEditText(c, r);
          });
        },
        Qt::QueuedConnection);
  }

 protected:
  // The delegate filters the events of its own editor. Enter is noted before the base class sees
  // the key, because the base class's handling of it is what leads to setModelData, where the flag
  // is read.
  bool eventFilter(QObject* editor, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) enter_ = true;
    }
    return QStyledItemDelegate::eventFilter(editor, event);
  }

 private:
  TFormMain* form_;
  // Mutable because setModelData is const in the base class but has to clear the flag.
  mutable bool enter_ = false;
};

// The header cells (row 0, column 0) painted by the same colour rule as the cells.
class ClientGridHeader : public QHeaderView {
 public:
  ClientGridHeader(Qt::Orientation o, TFormMain* form) : QHeaderView(o, form->SGMainClient), form_(form) {}

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    // The header can be asked to paint before clientGrid is set, so the standard painting also
    // covers that case.
    if (tv::inv().sync_work_client || !form_->clientGrid) {
      QHeaderView::paintSection(painter, rect, logicalIndex);
      return;
    }
    // Section 0 of the horizontal header is grid cell (1, 0), and section 0 of the vertical header
    // is grid cell (0, 1).
    const int c = orientation() == Qt::Horizontal ? logicalIndex + 1 : 0;
    const int r = orientation() == Qt::Horizontal ? 0 : logicalIndex + 1;
    painter->save();
    painter->fillRect(rect, form_->ClientCellBrush(c, r));
    // The fill replaces the style's section frame, so the right and bottom edges are drawn by hand
    // to keep neighbouring sections apart.
    painter->setPen(QColor(160, 160, 160));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(Qt::black);
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, form_->clientGrid->at(c, r));
    painter->restore();
  }

 private:
  TFormMain* form_;
};

// Keys, focus and the pointer of the grid, clicks and hovering of the panels.
bool clientGridEvent(TFormMain* form, QObject* watched, QEvent* event) {
  TFormMain* f = form;
  QTableView* grid = f->SGMainClient;
  if (watched == grid) {
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(event);
        bool handled = false;
        // The filter runs before the view handles the key. A true result takes the key away from
        // the view, while false lets it move the cell or open the editor as usual.
        tv::runGuarded(f, [&] { handled = f->SGMainClientKeyDown(k->key(), k->modifiers()); });
        // Enter pressed on the grid itself, with no editor open, gets the same typing step that
        // the delegate queues after an in-place edit.
        if (!handled && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter))
          tv::runGuarded(f, [&] { f->SGMainClientKeyPress(Qt::Key_Return); });
        return handled;
      }
      case QEvent::KeyRelease:
        // A held key produces repeated release events. Skipping them keeps dw_key_select set, so
        // the Shift start cell stays where the selection began instead of following the focus.
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) f->SGMainClientKeyUp();
        return false;
      case QEvent::FocusOut: {
        // The cell's own editor taking the focus is no leaving of the grid.
        QWidget* now = QApplication::focusWidget();
        // The in-place editor is a child of the grid, so moving into it is ignored. When no widget
        // has the focus at all, the grid counts as left.
        if (now && grid->isAncestorOf(now)) return false;
        tv::runGuarded(f, [f] { f->SGMainClientExit(); });
        return false;
      }
      default:
        return false;
    }
  }
  if (watched == grid->viewport()) {
    switch (event->type()) {
      case QEvent::MouseMove: {
        // Mouse positions arrive in viewport coordinates, which is what indexAt expects; this is
        // why the viewport is watched separately from the grid. A point outside the cells is
        // passed on as -1, -1.
        const QModelIndex i = grid->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        f->SGMainClientMouseMove(i.isValid() ? i.column() + 1 : -1, i.isValid() ? i.row() + 1 : -1);
        return false;
      }
      case QEvent::Leave:
        f->SGMainClientMouseMove(-1, -1);
        return false;
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        const QModelIndex i = grid->indexAt(m->position().toPoint());
        f->SGMainClientMouseMove(i.isValid() ? i.column() + 1 : -1, i.isValid() ? i.row() + 1 : -1);
        tv::runGuarded(f, [&] { f->SGMainClientMouseDown(m->button(), m->modifiers()); });
        // The press is passed on, so the view still moves its current cell and selection after
        // these handlers have run.
        return false;
      }
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) f->SGMainClientMouseUp();
        return false;
      default:
        return false;
    }
  }
  auto* panel = qobject_cast<QLabel*>(watched);
  if (!panel) return false;
  const bool press = event->type() == QEvent::MouseButtonPress &&
                     static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
  // Qt sends a press before the double-click event, so a double click on PanelCou runs
  // PanelCouClick first and PanelCouDblClick after it.
  const bool dbl = event->type() == QEvent::MouseButtonDblClick &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
  const bool enter = event->type() == QEvent::Enter, leave = event->type() == QEvent::Leave;
  tv::runGuarded(f, [&] {
    if (panel == f->PanelFrs && press) f->PanelFrsClick();
    if (panel == f->PanelLst && press) f->PanelLstClick();
    if (panel == f->Panel22 && press) f->Panel22Click();
    if (panel == f->PanelCou) {
      if (press) f->PanelCouClick();
      if (dbl) f->PanelCouDblClick();
      if (enter) f->PanelCouMouseEnter();
      if (leave) f->PanelCouMouseLeave();
    }
    if (panel == f->PanelVl) {
      if (enter) f->PanelVlMouseEnter();
      if (leave) f->PanelVlMouseLeave();
    }
  });
  return false;
}

// The grid gets a new size with its current cell, selection and section sizes kept.
void growGrid(TFormMain* f, int colCount, int rowCount) {
  QTableView* view = f->SGMainClient;
  tv::ClientGridModel* grid = f->clientGrid;
  // Leaving early when the size is unchanged spares the view a needless reset and a repeated
  // currentChanged.
  if (colCount == grid->ColCount() && rowCount == grid->RowCount()) return;
  const QModelIndex cur = view->currentIndex();
  // Row and column are copied out as numbers because a plain QModelIndex must not be used after
  // the model has changed its size. The selection is unpacked into numbers below for the same
  // reason.
  const int curRow = cur.row(), curCol = cur.column();
  const QItemSelection sel = view->selectionModel()->selection();
  QList<QPair<int, int>> ranges;  // top-left and bottom-right as (row, col) pairs
  for (const QItemSelectionRange& r : sel) {
    ranges << qMakePair(r.top(), r.left()) << qMakePair(r.bottom(), r.right());
  }
  // Rows added at the end keep the sections as they are; any other change resets the
  // view's sections, and the widths and the rows of their own height are put back.
  const bool rowsAdded = colCount == grid->ColCount() && rowCount > grid->RowCount();
  QVector<int> widths;
  QVector<QPair<int, int>> heights;  // (row, height) of the rows not of the default height
  if (!rowsAdded) {
    const int standard = view->verticalHeader()->defaultSectionSize();
    // The view has one column and one row fewer than the grid, since column 0 and row 0 are
    // headers; hence the - 1 in these loops and in those that restore the sizes.
    for (int i = 0; i < grid->ColCount() - 1; ++i) widths << view->columnWidth(i);
    for (int i = 0; i < grid->RowCount() - 1; ++i)
      if (const int h = view->rowHeight(i); h != standard) heights << qMakePair(i, h);
  }
  grid->setSize(colCount, rowCount);
  // The loop stops at the smaller of the old and new counts, so columns that are new keep the
  // default width.
  for (int i = 0; i < widths.size() && i < grid->ColCount() - 1; ++i) view->setColumnWidth(i, widths[i]);
  for (const auto& [row, height] : heights)
    if (row < grid->RowCount() - 1) view->setRowHeight(row, height);
  if (curRow >= 0 && curCol >= 0) {
    const QModelIndex again = grid->index(curRow, curCol);
    // NoUpdate moves the current cell without touching the selection, which is restored separately
    // below. If the resize had cleared the current cell, this emits currentChanged and so runs
    // SGMainClientSelectCell.
    view->selectionModel()->setCurrentIndex(again, QItemSelectionModel::NoUpdate);
  }
  QItemSelection back;
  // Corners lie in pairs, so entries 0 and 1 are the first range and 2 and 3 the second. A range
  // with a corner outside the new size is dropped.
  for (int i = 0; i + 1 < ranges.size(); i += 2) {
    const QModelIndex a = grid->index(ranges[i].first, ranges[i].second);
    const QModelIndex b = grid->index(ranges[i + 1].first, ranges[i + 1].second);
    if (a.isValid() && b.isValid()) back.select(a, b);
  }
  view->selectionModel()->select(back, QItemSelectionModel::ClearAndSelect);
}

// Cell (0, 1) is the number of the first row, so a filled one means the grid has its head written.
// Callers rewrite the head after growing only in that case, and the editor line follows the focus
// only then.
bool carriesRowNumbers(const tv::ClientGridModel& grid) { return !grid.cell(0, 1).isEmpty(); }

// The headers are separate widgets with viewports of their own, and their colours depend on the
// focused cell, data rows and roles rather than on model data, so each has to be told to repaint.
void repaintGrid(TFormMain* f) {
  f->SGMainClient->viewport()->update();
  f->SGMainClient->horizontalHeader()->viewport()->update();
  f->SGMainClient->verticalHeader()->viewport()->update();
}

}  // namespace

void TFormMain::BuildClientGridEditing() {
  TV_WINDOW_THREAD();
  // SBCellOk doubles as the mark that this has already run. A second pass would connect every
  // signal twice and add the popup items again. The grid and EditCell must exist before the call.
  if (SBCellOk || !SGMainClient || !EditCell) return;
  const auto events = [this](QObject* watched) {
    tv::onEvent(watched, this, [this, watched](QEvent* e) { return clientGridEvent(this, watched, e); });
  };

  // the editor line: its buttons stand beside EditCell
  SBCellOk = tv::named<QToolButton>(EditCell->parentWidget(), "SBCellOk");
  SBCellOk->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  SBCellOk->setToolTip(QStringLiteral("Записать в ячейку"));
  SBCellOk->setEnabled(false);
  SBCellCancel = tv::named<QToolButton>(EditCell->parentWidget(), "SBCellCancel");
  SBCellCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  SBCellCancel->setToolTip(QStringLiteral("Отменить"));
  SBCellCancel->setEnabled(false);
  // The box layout that holds EditCell is looked for among the nested layouts of its parent, so
  // the buttons land on the same line. Items that are plain widgets have no layout and are passed
  // over.
  if (QLayout* outer = EditCell->parentWidget()->layout()) {
    for (int i = 0; i < outer->count(); ++i) {
      auto* line = qobject_cast<QBoxLayout*>(outer->itemAt(i)->layout());
      if (line && line->indexOf(EditCell) >= 0) {
        line->addWidget(SBCellOk);
        line->addWidget(SBCellCancel);
        break;
      }
    }
  }
  // textEdited fires only when the user types. Texts set by SGMainClientSelectCell or by Cancel
  // therefore leave the two buttons disabled.
  connect(EditCell, &QLineEdit::textEdited, this, [this] { EditCellChange(); });
  connect(EditCell, &QLineEdit::returnPressed, this, [this] { EditCellKeyPress(Qt::Key_Return); });
  tv::onKey(EditCell, this, [this](QKeyEvent* k) {
    if (k->key() != Qt::Key_Escape) return false;
    EditCellKeyPress(Qt::Key_Escape);
    return true;
  });
  connect(SBCellOk, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SBCellOkClick(); }); });
  connect(SBCellCancel, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SBCellCancelClick(); }); });

  // the grid: colours, headers, keys, the pointer, the focused cell, clicks
  SGMainClient->setItemDelegate(new ClientGridDelegate(this));
  for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
    QHeaderView* old =
        o == Qt::Horizontal ? SGMainClient->horizontalHeader() : SGMainClient->verticalHeader();
    auto* h = new ClientGridHeader(o, this);
    h->setDefaultSectionSize(old->defaultSectionSize());
    h->setMinimumWidth(old->minimumWidth());
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setHighlightSections(false);
    QVector<int> sizes;
    // Sizes are read before the exchange, because the view deletes its previous header when a new
    // one is set.
    for (int i = 0; i < old->count(); ++i) sizes << old->sectionSize(i);
    if (o == Qt::Horizontal)
      SGMainClient->setHorizontalHeader(h);
    else
      SGMainClient->setVerticalHeader(h);
    // Sizes can be applied only now: the new header has no sections until the view has given it
    // the model.
    for (int i = 0; i < sizes.size() && i < h->count(); ++i) h->resizeSection(i, sizes[i]);
  }
  // Without tracking, the viewport would report moves only while a button is held, and the
  // pointer's cell would not follow plain hovering.
  SGMainClient->setMouseTracking(true);
  events(SGMainClient);
  events(SGMainClient->viewport());
  // This connection and the next belong to the present selection model. Setting another model on
  // the view would bring a new selection model, and both would have to be made again.
  connect(SGMainClient->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            if (!current.isValid()) {
              // 0 stands for no focused cell; paste, copy and the code pick test for values below
              // 1.
              tv::inv().gcol = tv::inv().grow = 0;
              return;
            }
            tv::runGuarded(this, [&] { SGMainClientSelectCell(current.column() + 1, current.row() + 1); });
          });
  connect(SGMainClient->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { repaintGrid(this); });
  connect(SGMainClient, &QTableView::clicked, this,
          [this] { tv::runGuarded(this, [this] { SGMainClientClick(); }); });

  // the popup's editing items, before the role items
  if (PMCellClient) {
    QAction* first = PMCellClient->actions().isEmpty() ? nullptr : PMCellClient->actions().first();
    struct Item {
      QAction** action;
      const char* name;
      const char* caption;
      void (TFormMain::*handler)();
    };
    const Item items[] = {
        {&N10, "N10", "Автосумма", &TFormMain::N10Click},
        {&N12, "N12", "Подобрать код", &TFormMain::N12Click},
        {&N13, "N13", "Примеры деларирования", &TFormMain::N13Click},
        {&N8, "N8", "Перейти в ТН ВЭД коды", &TFormMain::N8Click},
    };
    for (const Item& it : items) {
      auto* a = new QAction(QString::fromUtf8(it.caption), PMCellClient);
      a->setObjectName(QString::fromLatin1(it.name));
      // Each item goes in front of the same first action, so the menu keeps the order of the
      // table. With an empty menu first is null and insertAction appends instead.
      PMCellClient->insertAction(first, a);
      *it.action = a;
      // The member pointer is copied because the items table is local and is gone when the action
      // is triggered.
      auto handler = it.handler;
      connect(a, &QAction::triggered, this,
              [this, handler] { tv::runGuarded(this, [this, handler] { (this->*handler)(); }); });
    }
    // Ctrl+A is taken by the grid's keys; the menu only shows it.
    N10->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    N10->setShortcutContext(Qt::WidgetShortcut);
    N10->setShortcutVisibleInContextMenu(true);
    PMCellClient->insertSeparator(first);
  }

  // panels and the file country combo
  for (QLabel* p : {PanelFrs, PanelLst, PanelCou, PanelVl, Panel22})
    if (p) {
      events(p);
      setPanelColour(p, colourInfoBk());
    }
  // activated reports only choices made by the user, so the setCurrentIndex in PanelCouDblClick
  // does not come back into ComboBox2Click.
  connect(ComboBox2, &QComboBox::activated, this,
          [this] { tv::runGuarded(this, [this] { ComboBox2Click(); }); });
  // textChanged also fires when the program sets the text. The handlers compare the stored sums
  // and not the text, so the sums must be stored before the field is written.
  connect(EditSumNetto, &QLineEdit::textChanged, this, [this] { EditSumNettoChange(); });
  connect(EditSumBrutto, &QLineEdit::textChanged, this, [this] { EditSumBruttoChange(); });
}

void TFormMain::SetClientGridEditable(bool editable) {
  TV_WINDOW_THREAD();
  // This comes first because the lines below use the grid, the editor line and its buttons without
  // testing for null.
  BuildClientTab();
  // The shared flag is what the handlers of this form and the delegate check before they write.
  // The widget states set below only mirror it, so a handler called from elsewhere is still
  // stopped.
  tv::clientGridEdit().editable = editable;
  SGMainClient->setEditTriggers(editable
                                    ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::AnyKeyPressed
                                    : QAbstractItemView::NoEditTriggers);
  EditCell->setReadOnly(!editable);
  // Switching editing back on does not enable the buttons; that waits for EditCellChange, since
  // nothing is pending yet.
  if (!editable) {
    SBCellOk->setEnabled(false);
    SBCellCancel->setEnabled(false);
  }
  // N13 and N8 only read the focused cell, so they stay usable during a calculation. The role
  // items of the popup are switched along with the other editing items.
  if (PMCellClient)
    for (QAction* a : PMCellClient->actions())
      if (a != N13 && a != N8) a->setEnabled(editable);
}

bool TFormMain::ClientGridEditable() const { return tv::clientGridEdit().editable; }

// ---- the focused cell, typing, leaving -------------------------------------------------

void TFormMain::SGMainClientSelectCell(int col, int row) {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  g.gcol = col;
  g.grow = row;
  const QString text = clientGrid->cell(col, row);
  // The bounds only widen here. With last_row_grid at 12, focusing a filled cell in row 15 makes
  // it 15, and going back to row 3 leaves it at 15.
  if (!text.isEmpty()) {
    g.last_col_grid = qMax(g.last_col_grid, col);
    g.last_row_grid = qMax(g.last_row_grid, row);
  }
  // Whatever the editor line held belongs to the cell left behind.
  SBCellOk->setEnabled(false);
  SBCellCancel->setEnabled(false);
  if (carriesRowNumbers(*clientGrid)) {
    // CBCell shows the column's head followed by the row number in brackets, so a head X and row 5
    // give "X[5]".
    CBCell->setEditText(clientGrid->cell(col, 0).trimmed() + QStringLiteral("[") + clientGrid->cell(0, row) +
                        QStringLiteral("]"));
    EditCell->setText(text);
    // This copy is what SBCellCancelClick puts back into the editor line.
    g.cell_edit_text = text;
  }
  repaintGrid(this);
}

void TFormMain::SGMainClientKeyPress(int key, int col, int row) {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  // A negative column or row stands for the focused cell. The delegate passes its cell explicitly,
  // because the focus may have moved on by the time its queued call runs.
  if (col < 0 || row < 0) {
    col = g.gcol;
    row = g.grow;
  }
  if (!clientGrid->cell(col, row).isEmpty()) {
    // The typed cell is scanned like every other one before the bounds take it in, so
    // that a new lowest row becomes the last data row that the panel shows.
    const tv::gridedit::TextScan s =
        tv::gridedit::scanAfterTyping(*clientGrid, g.last_col_grid, g.last_row_grid, g.ind_client);
    g.inl_client = s.inl_client;
    g.ind_client = s.ind_client;
    // The maximum with the typed cell keeps the bounds from ending before it, whatever the scan
    // returned.
    g.last_col_grid = qMax(s.last_col_grid, col);
    g.last_row_grid = qMax(s.last_row_grid, row);
    PanelFrs->setText(kRowPickFirst + QString::number(g.inl_client));
    PanelLst->setText(kRowPickLast + QString::number(g.last_row_grid));
    repaintGrid(this);
  }
  // Column 0 holds the row numbers, so 0 in col_tnved means that no column has this role and the
  // sums are not run. Ordinary typing updates the rows only; Enter also starts the pass.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && g.col_tnved != 0) ClientSumPass();
}

void TFormMain::SGMainClientExit() {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  // The last focused cell may have been filled after it was selected, so it is taken into the
  // bounds before the sums run.
  if (!clientGrid->cell(g.gcol, g.grow).isEmpty()) {
    g.last_col_grid = qMax(g.last_col_grid, g.gcol);
    g.last_row_grid = qMax(g.last_row_grid, g.grow);
  }
  if (g.col_tnved != 0 && tv::clientGridEdit().editable) ClientSumPass();
}

void TFormMain::SGMainClientSetEditText(int col, int row) {
  TV_WINDOW_THREAD();
  if (!tv::clientGridEdit().editable) return;
  int cols = clientGrid->ColCount(), rows = clientGrid->RowCount();
  // An edit in the last column or row adds one more, which keeps a free edge. With ColCount 10, an
  // edit in column 9 gives 11 columns; an edit in the bottom right corner grows both ways.
  if (col == cols - 1) ++cols;
  if (row == rows - 1) ++rows;
  if (cols == clientGrid->ColCount() && rows == clientGrid->RowCount()) return;
  growGrid(this, cols, rows);
  if (carriesRowNumbers(*clientGrid)) WriteGridClientHead();
  repaintGrid(this);
}

// ---- keys ------------------------------------------------------------------------------

bool TFormMain::SGMainClientKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  TV_WINDOW_THREAD();
  auto& e = tv::clientGridEdit();
  auto& g = tv::inv();
  const bool ctrl = modifiers & Qt::ControlModifier;
  // The cell focused at the first key press with Shift is kept as the start of the selection.
  // dw_key_select blocks later presses from moving it until a key or the left mouse button is
  // released.
  if ((modifiers & Qt::ShiftModifier) && !e.dw_key_select) {
    e.sft_col_grid = g.gcol;
    e.sft_row_grid = g.grow;
    e.dw_key_select = true;
  }
  if (ctrl && key == Qt::Key_V) {
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty() && e.editable) SGMainClientPaste(text);
    // The key is consumed even when nothing was pasted, so the view never handles Ctrl+V itself.
    // Copy, autosum and Delete follow the same rule.
    return true;
  }
  if (ctrl && key == Qt::Key_C) {
    SGMainClientCopy();
    return true;
  }
  if (ctrl && key == Qt::Key_A) {
    if (e.editable) N10Click();
    // Taking the key here also replaces the view's own select-all on Ctrl+A.
    return true;
  }
  if (key == Qt::Key_Escape) {
    // The selection shrinks to the focused cell.
    const QModelIndex cur = SGMainClient->currentIndex();
    if (cur.isValid()) SGMainClient->selectionModel()->select(cur, QItemSelectionModel::ClearAndSelect);
    repaintGrid(this);
    return true;
  }
  if (key == Qt::Key_Delete) {
    if (e.editable) SGMainClientDelete();
    return true;
  }
  if (!e.editable) return false;
  // With 8 columns, numbered 0 to 7, Right in column 7 makes 9. Growing happens before the view
  // handles the key, so the next cell already exists when it moves there.
  const bool right = key == Qt::Key_Right && g.gcol == clientGrid->ColCount() - 1;
  const bool down = key == Qt::Key_Down && g.grow == clientGrid->RowCount() - 1;
  if ((right || down) && g.gcol > 0 && g.grow > 0) {
    growGrid(this, clientGrid->ColCount() + (right ? 1 : 0), clientGrid->RowCount() + (down ? 1 : 0));
    if (carriesRowNumbers(*clientGrid)) WriteGridClientHead();
    repaintGrid(this);
  }
  return false;  // the grid moves into the new column or row itself
}

void TFormMain::SGMainClientKeyUp() {
  TV_WINDOW_THREAD();
  tv::clientGridEdit().dw_key_select = false;
}

void TFormMain::SGMainClientPaste(const QString& text) {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  if (g.gcol < 1 || g.grow < 1) return;
  // The plan holds the cells to write and the size they need, starting from the focused cell. The
  // grid is resized before the first setCell, so no target lies outside it.
  const tv::gridedit::PastePlan plan =
      tv::gridedit::planPaste(text, g.gcol, g.grow, clientGrid->ColCount(), clientGrid->RowCount());
  if (plan.colCount != clientGrid->ColCount() || plan.rowCount != clientGrid->RowCount()) {
    growGrid(this, plan.colCount, plan.rowCount);
    if (carriesRowNumbers(*clientGrid)) WriteGridClientHead();
  }
  {
    // The batch lives only in this block and so has ended before the scan and the repaint below.
    const tv::ClientGridModel::Batch batch(clientGrid);
    for (const tv::gridedit::PasteCell& cell : plan.cells) clientGrid->setCell(cell.c, cell.r, cell.text);
  }
  g.last_row_edit += plan.lastRowEditAdd;
  const tv::gridedit::TextScan s =
      tv::gridedit::scanAfterPaste(*clientGrid, g.last_col_grid, g.last_row_grid);
  g.inl_client = s.inl_client;
  g.last_col_grid = s.last_col_grid;
  g.last_row_grid = s.last_row_grid;
  PanelFrs->setText(kRowPickFirst + QString::number(g.inl_client));
  PanelLst->setText(kRowPickLast + QString::number(g.last_row_grid));
  repaintGrid(this);
}

QString TFormMain::SGMainClientCopy() {
  TV_WINDOW_THREAD();
  int left, top, right, bottom;
  // Without a selection the focused cell is copied. Without a focused cell either, an empty string
  // is returned and the clipboard keeps its content.
  if (!selectionBounds(SGMainClient, &left, &top, &right, &bottom)) {
    const auto& g = tv::inv();
    if (g.gcol < 1 || g.grow < 1) return QString();
    left = right = g.gcol;
    top = bottom = g.grow;
  }
  const QString text = tv::gridedit::copyText(*clientGrid, left, top, right, bottom);
  QApplication::clipboard()->setText(text);
  return text;
}

void TFormMain::SGMainClientDelete() {
  TV_WINDOW_THREAD();
  const QModelIndexList sel = SGMainClient->selectionModel()->selectedIndexes();
  if (sel.isEmpty()) {
    const auto& g = tv::inv();
    clientGrid->setCell(g.gcol, g.grow, QString());
  } else {
    const tv::ClientGridModel::Batch batch(clientGrid);
    // Only the selected cells are cleared, unlike copying, which takes the whole rectangle around
    // them.
    for (const QModelIndex& i : sel) clientGrid->setCell(i.column() + 1, i.row() + 1, QString());
  }
  repaintGrid(this);
}

// ---- the pointer and clicks ------------------------------------------------------------

void TFormMain::SGMainClientMouseMove(int col, int row) {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  auto& e = tv::clientGridEdit();
  // cur_gcol and cur_grow become -1 when the pointer is off the cells, while the last_cur_ pair
  // keeps the last data column and row it was over.
  g.cur_gcol = col;
  g.cur_grow = row;
  if (col > 0) e.last_cur_gcol = col;
  if (row > 0) e.last_cur_grow = row;
}

void TFormMain::SGMainClientMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers) {
  TV_WINDOW_THREAD();
  // The post and settlement lists of the options close when the grid is used.
  for (const char* name : {"CLPost", "CLCompAdd"})
    if (auto* list = findChild<QWidget*>(QString::fromLatin1(name));
        list && list->isVisible() && list->isWindow())
      list->hide();
  // A new mouse action ends a Shift selection begun with the keys, so the next Shift press records
  // a fresh start cell.
  if (button == Qt::LeftButton) tv::clientGridEdit().dw_key_select = false;
}

void TFormMain::SGMainClientMouseUp() {
  TV_WINDOW_THREAD();
  tv::clientGridEdit().dw_key_select = false;
}

void TFormMain::SGMainClientClick() {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  auto& e = tv::clientGridEdit();
  Tooltips::ToolTipHide(SGMainClient);
  // While a calculation runs the data rows and roles stay as it started with them.
  if (!e.editable) {
    repaintGrid(this);
    return;
  }
  // An armed pick takes exactly one click. By then the press has already moved the focus, so grow
  // is the clicked row: a click in row 7 sets inl_client to 7 and the panel to "пер.: 7".
  if (e.frs_bol) {
    g.inl_client = g.grow;
    e.frs_bol = false;
    PanelFrs->setText(kRowPickFirst + QString::number(g.grow));
    setPanelColour(PanelFrs, colourInfoBk());
  }
  if (e.last_bol) {
    g.ind_client = g.grow;
    e.last_bol = false;
    PanelLst->setText(kRowPickLast + QString::number(g.grow));
    setPanelColour(PanelLst, colourInfoBk());
  }
  // This runs after the picks, so it already sees the new first and last rows.
  ActionOnClickClient();
  repaintGrid(this);
}

QColor TFormMain::ClientCellBrush(int col, int row) const {
  const auto& g = tv::inv();
  tv::gridedit::CellColourState s;
  s.roles = g.roles();
  s.inl_client = g.inl_client;
  s.ind_client = g.ind_client;
  s.gcol = g.gcol;
  s.grow = g.grow;
  bool selected = false;
  // Header cells, with column or row 0, have no model item and so never count as selected.
  if (col > 0 && row > 0 && SGMainClient->selectionModel())
    selected = SGMainClient->selectionModel()->isSelected(clientGrid->index(row - 1, col - 1));
  return tv::gridedit::cellColour(s, col, row, clientGrid->at(col, row), selected);
}

// ---- the editor line -------------------------------------------------------------------

void TFormMain::EditCellChange() {
  TV_WINDOW_THREAD();
  if (!tv::clientGridEdit().editable) return;
  SBCellOk->setEnabled(true);
  SBCellCancel->setEnabled(true);
}

void TFormMain::EditCellKeyPress(int key) {
  TV_WINDOW_THREAD();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // The enabled button is the sign of a pending edit, so Enter or Escape in an untouched editor
    // line does nothing.
    if (SBCellOk->isEnabled()) SBCellOkClick();
  } else if (key == Qt::Key_Escape) {
    if (SBCellCancel->isEnabled()) SBCellCancelClick();
  }
}

void TFormMain::SBCellOkClick() {
  TV_WINDOW_THREAD();
  SBCellOk->setEnabled(false);
  SBCellCancel->setEnabled(false);
  if (!tv::clientGridEdit().editable) return;
  const auto& g = tv::inv();
  // The text goes to the cell focused now. That is the cell it was typed for, because
  // SGMainClientSelectCell disables the buttons and reloads the line whenever the focus moves.
  clientGrid->setCell(g.gcol, g.grow, EditCell->text());
  repaintGrid(this);
}

void TFormMain::SBCellCancelClick() {
  TV_WINDOW_THREAD();
  SBCellOk->setEnabled(false);
  SBCellCancel->setEnabled(false);
  EditCell->setText(tv::inv().cell_edit_text);
}

// ---- popup items -----------------------------------------------------------------------

void TFormMain::N10Click() {
  TV_WINDOW_THREAD();
  if (!tv::clientGridEdit().editable) return;
  int left, top, right, bottom;
  if (!selectionBounds(SGMainClient, &left, &top, &right, &bottom)) return;
  const tv::gridedit::AutosumResult sum = tv::gridedit::autosum(*clientGrid, left, top, right, bottom);
  if (!sum.done) return;
  tv::clientGridEdit().cell_edit_summ = sum.plain;
  // A negative column means that the sum has no cell to go to; it is still kept in cell_edit_summ
  // and put on the clipboard.
  if (sum.c >= 0) clientGrid->setCell(sum.c, sum.r, sum.cellText);
  QApplication::clipboard()->setText(sum.plain);
  repaintGrid(this);
}

void TFormMain::N12Click() {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  // The wait below runs a nested event loop in which the menu still works, so the busy flag keeps
  // a second pick from starting inside the first.
  if (!tv::clientGridEdit().editable || clientCodePickBusy || g.gcol < 1 || g.grow < 1) return;
  const QString description = clientGrid->cell(g.gcol, g.grow).trimmed();
  if (description.isEmpty()) return;
  if (g.gcol == clientGrid->ColCount() - 1) {
    growGrid(this, clientGrid->ColCount() + 1, clientGrid->RowCount());
    if (carriesRowNumbers(*clientGrid)) WriteGridClientHead();
  }
  // The code goes into the cell to the right of the description. The target is fixed here because
  // the user may move the focus while the service answers.
  const int c = g.gcol + 1, r = g.grow;
  if (!clientGrid->cell(c, r).trimmed().isEmpty() &&
      tv::Ui::ask(QStringLiteral("Хотите перезаписать данные?"), QStringLiteral("Предупреждение!"),
                  tv::UiIcon::Warning, tv::UiYes | tv::UiNo, tv::UiNo, this) != tv::UiYes)
    return;

  // The service is asked off the window thread; the window keeps answering meanwhile.
  const QString book = g.file_excel + QChar(u'|') + QString::number(g.new_work_file);
  // The request is built on the window thread and captured by copy, so the worker reads neither
  // the grid nor the shared state.
  const tv::service::Request request =
      tv::gridedit::codeForDescriptionRequest(tv::shell().identity.global_ident, description);
  clientCodePickBusy = true;
  ShowMainInfo(QStringLiteral("Подбор кода: ") + description);
  QFuture<tv::service::Result> future =
      QtConcurrent::run([request] { return tv::service::serviceRequest(request); });
  {
    QFutureWatcher<tv::service::Result> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<tv::service::Result>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    // A request that is already finished skips the loop; otherwise the watcher's finished signal
    // ends it. The inner block destroys watcher and loop before the result is used.
    if (!future.isFinished()) loop.exec();
  }
  // The flag is cleared before result(), which rethrows an exception stored by the worker; the
  // other way round, such an exception would leave the pick blocked.
  clientCodePickBusy = false;
  const tv::service::Result result = future.result();
  // The book may have been closed or replaced while the service answered.
  if (book != g.file_excel + QChar(u'|') + QString::number(g.new_work_file) || !clientGrid->inside(c, r))
    return;
  // When the service is not reached, its error stays in the information line and the cell keeps
  // its text.
  if (result.offline) {
    ShowMainInfo(result.error);
    return;
  }
  QString code = tv::gridedit::readCodeForDescription(result);
  ShowMainInfo(QString());
  // The conditions run from left to right: only something that looks like a code is looked up, and
  // the question comes only if the lookup returns exactly this text. Declining leaves the code as
  // the service gave it.
  if (tv::gridedit::looksLikeCode(code) && FindReadKod(code) == QStringLiteral("пошлина не найдена") &&
      tv::Ui::ask(QStringLiteral("Код устарел[") + code + QStringLiteral("]. Подобрать новый код?"),
                  QStringLiteral("Предупреждение!"), tv::UiIcon::Warning, tv::UiYes | tv::UiNo, tv::UiNo,
                  this) == tv::UiYes) {
    // The lock is taken after the question has been answered, so other threads do not wait for the
    // rate table while the dialog is open.
    QMutexLocker lock(&tv::rateTableMutex());
    code = tv::invoice::EqualTnved(tv::rateTable(), code).tnvednew;
  }
  clientGrid->setCell(c, r, code);
  repaintGrid(this);
}

void TFormMain::N13Click() {
  TV_WINDOW_THREAD();
  const auto& g = tv::inv();
  // A cell that yields no ten-digit code gives an empty string, and the item then does nothing.
  const QString code = tv::gridedit::tenDigitCode(clientGrid->cell(g.gcol, g.grow));
  if (code.isEmpty()) return;
  DescTnvedStat(code, QStringLiteral("kod"), code);
}

void TFormMain::N8Click() {
  TV_WINDOW_THREAD();
  const auto& g = tv::inv();
  const QString code = tv::gridedit::tenDigitCode(clientGrid->cell(g.gcol, g.grow));
  if (code.isEmpty()) return;
  GoToTnved(code);
}

// ---- panels ----------------------------------------------------------------------------

void TFormMain::PanelFrsClick() {
  TV_WINDOW_THREAD();
  auto& e = tv::clientGridEdit();
  // A second click disarms the pick. The other two flags are cleared as well, so at most one of
  // the three is armed and the next grid click has one meaning.
  e.frs_bol = !e.frs_bol;
  e.last_bol = e.cou_bol = false;
  setPanelColour(PanelFrs, e.frs_bol ? tv::gridedit::colourYellow() : colourInfoBk());
  setPanelColour(PanelLst, colourInfoBk());
  setPanelColour(PanelCou, colourInfoBk());
}

void TFormMain::PanelLstClick() {
  TV_WINDOW_THREAD();
  auto& e = tv::clientGridEdit();
  e.last_bol = !e.last_bol;
  e.frs_bol = e.cou_bol = false;
  setPanelColour(PanelLst, e.last_bol ? tv::gridedit::colourYellow() : colourInfoBk());
  setPanelColour(PanelFrs, colourInfoBk());
  setPanelColour(PanelCou, colourInfoBk());
}

void TFormMain::PanelCouClick() {
  TV_WINDOW_THREAD();
  auto& e = tv::clientGridEdit();
  // All four panels return to the info colour first, which also removes the hover green from
  // PanelCou. A click that disarms therefore leaves it plain although the pointer is still over
  // it.
  for (QLabel* p : {PanelCou, PanelFrs, PanelLst, PanelVl}) setPanelColour(p, colourInfoBk());
  e.cou_bol = !e.cou_bol;
  e.frs_bol = e.last_bol = false;
  if (e.cou_bol) {
    setPanelColour(PanelCou, tv::gridedit::colourYellow());
    tv::inv().text_help_insert = QStringLiteral("Страна происхождения");
  }
}

void TFormMain::PanelCouDblClick() {
  TV_WINDOW_THREAD();
  if (!tv::clientGridEdit().editable) return;
  auto& g = tv::inv();
  g.col_cou = 0;
  g.txt_cou.clear();
  // The first entry leaves the country to the table, and -1 covers an empty list. This call does
  // not emit activated, so ApplyProcessGate is called explicitly below.
  ComboBox2->setCurrentIndex(ComboBox2->count() > 0 ? 0 : -1);
  ApplyProcessGate();
  WriteGridClientHead();
  repaintGrid(this);
}

void TFormMain::PanelCouMouseEnter() {
  TV_WINDOW_THREAD();
  setPanelColour(PanelCou, tv::gridedit::colourMoneyGreen());
}

void TFormMain::PanelCouMouseLeave() {
  TV_WINDOW_THREAD();
  // Only the hover green is taken back. A yellow set by a click while the pointer was inside stays
  // after the pointer leaves.
  if (panelColour(PanelCou) == tv::gridedit::colourMoneyGreen()) setPanelColour(PanelCou, colourInfoBk());
}

void TFormMain::PanelVlMouseEnter() {
  TV_WINDOW_THREAD();
  setPanelColour(PanelVl, tv::gridedit::colourMoneyGreen());
}

void TFormMain::PanelVlMouseLeave() {
  TV_WINDOW_THREAD();
  if (panelColour(PanelVl) == tv::gridedit::colourMoneyGreen()) setPanelColour(PanelVl, colourInfoBk());
}

void TFormMain::Panel22Click() {
  TV_WINDOW_THREAD();
  const auto& g = tv::inv();
  tv::Ui::inform(tv::ru::formatFloat(QStringLiteral("0.000#"), g.bruto_sum), QString(), tv::UiIcon::None,
                 this);
  tv::Ui::inform(tv::ru::formatFloat(QStringLiteral("0.000#"), g.bruto_sum_org), QString(), tv::UiIcon::None,
                 this);
}

void TFormMain::ComboBox2Click() {
  TV_WINDOW_THREAD();
  if (!tv::clientGridEdit().editable) return;
  auto& g = tv::inv();
  // A country chosen for the file overrides the country column; "Страна из таблицы"
  // keeps it.
  if (ComboBox2->currentIndex() > 0 && g.col_cou != 0) {
    g.col_cou = 0;
    WriteGridClientHead();
    repaintGrid(this);
  }
  // The gate is applied for every choice, including the first entry, which leaves col_cou alone.
  ApplyProcessGate();
}

// ---- weight-sum tips -------------------------------------------------------------------

void TFormMain::EditSumNettoChange() {
  TV_WINDOW_THREAD();
  const auto& g = tv::inv();
  // The tip gives the original sum minus the current one: 100 against 99.5 shows a deviation of
  // 0.5, and a current sum above the original shows a negative one. Equal sums remove a tip left
  // from before.
  if (g.netto_sum != g.netto_sum_org)
    Tooltips::ToolTipShow(
        EditSumNetto, EditSumNetto->width(),
        QStringLiteral("Отклонение: ") +
            tv::ru::formatFloat(QStringLiteral("0.000#"), g.netto_sum_org - g.netto_sum),
        QStringLiteral("Нетто: ") + tv::ru::formatFloat(QStringLiteral("0.000#"), g.netto_sum_org));
  else
    Tooltips::ToolTipHide(EditSumNetto);
}

void TFormMain::EditSumBruttoChange() {
  TV_WINDOW_THREAD();
  const auto& g = tv::inv();
  // The same rule holds for the gross sums: an original of 120 against a current 121 shows -1.
  if (g.bruto_sum != g.bruto_sum_org)
    Tooltips::ToolTipShow(
        EditSumBrutto, EditSumBrutto->width(),
        QStringLiteral("Разница: ") +
            tv::ru::formatFloat(QStringLiteral("0.000#"), g.bruto_sum_org - g.bruto_sum),
        QStringLiteral("Брутто: ") + tv::ru::formatFloat(QStringLiteral("0.000#"), g.bruto_sum_org));
  else
    Tooltips::ToolTipHide(EditSumBrutto);
}
