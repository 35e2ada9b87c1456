// Main window members of the tab "ТН ВЭД ЕАЭС": the tree of the nomenclature, its
// search with hit stepping, the details of the selected line, the go-to-code operation.
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include "app/Db.h"
#include "app/EventHooks.h"
#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/WindowThread.h"
#include "app/WorkSpace.h"
#include "common/Seams.h"
#include "common/myfunc.h"
#include "nomenclature/NomenGlobals.h"
#include "nomenclature/TnvedBrowser.h"
#include "nomenclature/TnvedDetails.h"
#include "nomenclature/TnvedTree.h"

namespace {

using tv::named;

// A width of 0 leaves the label unfixed, so the layout sizes it; Panel8, Panel10 and Panel63 are
// made that way.
QLabel* headerPanel(QWidget* parent, const char* name, const QString& caption, int width) {
  auto* p = named<QLabel>(parent, name, caption);
  p->setFrameShape(QFrame::Panel);
  p->setFrameShadow(QFrame::Raised);
  p->setAlignment(Qt::AlignCenter);
  if (width > 0) p->setFixedWidth(width);
  return p;
}

// Mouse releases on the tree's marks and the tree's keys go to the window's handlers.
bool tnvedInput(TFormMain* form, QObject* watched, QEvent* event) {
  // Returning true ends the handling of the event here, false lets the watched control process it
  // as usual. The three cases are told apart by the watched object: mouse releases come from the
  // viewport, keys from the tree itself or from ComboBox6.
  QTreeView* tree = form->SGTnved;
  if (event->type() == QEvent::MouseButtonRelease && watched == tree->viewport()) {
    const auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) return false;
    const QPoint pos = me->position().toPoint();
    const QModelIndex index = tree->indexAt(pos);
    // Only the description column, 2, carries the mark, so a release over another column or below
    // the last row does nothing.
    if (!index.isValid() || index.column() != 2) return false;
    const tv::TnvedRow* row = form->tnvedModel->rowAt(index.row());
    // hitsIcon expects a position inside the cell, while the event gives one inside the viewport.
    // With the cell's left edge at 99, a release at x = 110 is tested as 11.
    const QRect cell = tree->visualRect(index);
    if (row && tv::TnvedDelegate::hitsIcon(*row, pos.x() - cell.left(), pos.y() - cell.top()))
      form->ToggleTnvedRow(index.row());
    // False even after a toggle, so the view still gets the release and can finish its own press
    // handling.
    return false;
  }
  // Enter in the risk country list: a country is chosen (the first when none), then a search.
  if (event->type() == QEvent::KeyPress && watched == form->ComboBox6) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // ComboBox6Change runs first so that a country is already current when the search reaches
    // ShowMeRisk.
    form->ComboBox6Change();
    form->ButFindSpravClick();
    return true;
  }
  // Without Ctrl the key stays with the tree, so plain arrows move the selection as in any view.
  if (event->type() == QEvent::KeyPress && watched == tree) {
    const auto* ke = static_cast<QKeyEvent*>(event);
    if (!(ke->modifiers() & Qt::ControlModifier)) return false;
    const tv::TnvedBrowser* b = form->tnvedBrowser;
    switch (ke->key()) {
      case Qt::Key_C:
        form->SGTnvedCopy();
        return true;
      // Stepping keys act once the user has stepped off the first hit; a key that steps
      // is not passed on, or the grid would move the selection off the hit again.
      case Qt::Key_Down:
      case Qt::Key_Right:
        // find_scroll is the index into find_click. At 0 the first hit is shown and the arrow
        // falls through to the tree, so the first step has to come from SBRight.
        if (b->find_scroll == 0) return false;
        form->SBRightClick();
        return true;
      case Qt::Key_Up:
      case Qt::Key_Left:
        if (b->find_scroll == 0) return false;
        form->SBLeftClick();
        return true;
      default:
        return false;
    }
  }
  return false;
}

}  // namespace

// Builds the tab once and does nothing on later calls, which is why the handlers below can call it
// first without checking. They use the controls straight afterwards, so TabSheet1 must exist
// before any of them runs.
void TFormMain::BuildTnvedTab() {
  TV_WINDOW_THREAD();
  if (SGTnved || !TabSheet1) return;
  QWidget* page = TabSheet1;
  // The page's first layout holds only the risk country; the tab's own layout replaces it.
  delete page->layout();

  // A widget accepts a new layout only while it has none, so the old one has to be gone by now.
  // Deleting a layout does not delete the widgets it arranged; Panel50 and ComboBox6 are moved
  // into the right half further down.
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(4, 4, 4, 4);

  // search line
  auto* line = new QHBoxLayout;
  line->addWidget(new QLabel(QStringLiteral("Код или описание:"), page));
  EditTnvedFind = named<QLineEdit>(page, "EditTnvedFind") | tv::minWidth(280);
  line->addWidget(EditTnvedFind, 1);
  ButFindSprav = named<QPushButton>(page, "ButFindSprav", QStringLiteral("Найти"));
  line->addWidget(ButFindSprav);
  SBLeft = named<QToolButton>(page, "SBLeft", QStringLiteral("◀")) |
           tv::tip(QStringLiteral("Предыдущий найденный"));
  SBRight = named<QToolButton>(page, "SBRight", QStringLiteral("▶")) |
            tv::tip(QStringLiteral("Следующий найденный"));
  SBClearFind = named<QToolButton>(page, "SBClearFind", QStringLiteral("✖")) |
                tv::tip(QStringLiteral("Очистить поиск"));
  // There is nothing to step through or clear before the first search; ButFindSpravClick and
  // showHit enable these buttons as hits allow.
  for (QToolButton* b : {SBLeft, SBRight, SBClearFind}) {
    b->setEnabled(false);
    line->addWidget(b);
  }
  PanelInfoFind = named<QLabel>(page, "PanelInfoFind", QStringLiteral("Найдено:")) | tv::minWidth(120);
  line->addWidget(PanelInfoFind);
  line->addStretch();
  Button1 = named<QPushButton>(page, "Button1", QStringLiteral("test"));
  line->addWidget(Button1);
  outer->addLayout(line);

  auto* split = new QSplitter(Qt::Horizontal, page);
  outer->addWidget(split, 1);

  // tree with its column headers
  auto* left = new QWidget(split);
  auto* ll = new QVBoxLayout(left);
  ll->setContentsMargins(0, 0, 0, 0);
  ll->setSpacing(0);
  auto* heads = new QHBoxLayout;
  heads->setSpacing(0);
  Panel7 = headerPanel(left, "Panel7", QStringLiteral("Код ТНВЭД"), 99);
  // the description takes the width the other heads leave, so that no head is laid over
  // its neighbour when the splitter's half is narrower than the drawn widths
  Panel8 = headerPanel(left, "Panel8", QStringLiteral("Описание"), 0);
  // A provisional width equal to the description column's 448, used until the layout gives the
  // head its real size.
  Panel8->resize(448, Panel8->height());
  Panel9 = headerPanel(left, "Panel9", QStringLiteral("Ед.изм."), 71);
  Panel10 = headerPanel(left, "Panel10", QStringLiteral("Пошлина (%)"), 0);
  // The caption's own width is the lower limit, so a narrow splitter half takes space from Panel8
  // rather than cutting this head.
  Panel10->setMinimumWidth(Panel10->sizeHint().width());
  heads->addWidget(Panel7);
  heads->addWidget(Panel8, 1);
  heads->addWidget(Panel9);
  heads->addWidget(Panel10);
  ll->addLayout(heads);

  // The browser holds the rows and the search state; the model and the delegate both work on this
  // same object, so it is made first. The window is the parent of all three.
  tnvedBrowser = new tv::TnvedBrowser(this);
  tnvedModel = new tv::TnvedTreeModel(tnvedBrowser, this);
  tnvedDelegate = new tv::TnvedDelegate(tnvedBrowser, this);
  SGTnved = named<QTreeView>(left, "SGTnved");
  // The model has to be set before the column widths, because the header has no sections without
  // it, and before selectionModel() is connected, because setModel installs a new selection model.
  SGTnved->setModel(tnvedModel);
  SGTnved->setItemDelegate(tnvedDelegate);
  // The tree's own branches, indentation and expanding are switched off: rows open and close only
  // through ToggleTnvedRow, which changes the browser and reloads the model.
  SGTnved->setRootIsDecorated(false);
  SGTnved->setItemsExpandable(false);
  SGTnved->setUniformRowHeights(false);
  SGTnved->setIndentation(0);
  SGTnved->setHeaderHidden(true);
  SGTnved->setSelectionBehavior(QAbstractItemView::SelectRows);
  SGTnved->setSelectionMode(QAbstractItemView::SingleSelection);
  SGTnved->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SGTnved->setExpandsOnDoubleClick(false);
  SGTnved->setAllColumnsShowFocus(true);
  SGTnved->setWordWrap(false);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(12);
  SGTnved->setFont(tahoma);
  QPalette pal = SGTnved->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::Button));
  SGTnved->setPalette(pal);
  // The first two columns together, 2 + 97 = 99, sit under Panel7; 448 and 71 match Panel8 and
  // Panel9. The last width is only a start value, since the last section stretches.
  static const int widths[] = {2, 97, 448, 71, 205};
  for (int c = 0; c < 5; ++c) SGTnved->setColumnWidth(c, widths[c]);
  SGTnved->header()->setStretchLastSection(true);
  // the description column stays under its head
  tv::onEvent(Panel8, this, [this](QEvent* e) {
    // The column follows the head and not the other way round; the event is passed on, so the
    // label still handles its own resize.
    if (e->type() == QEvent::Resize) SGTnved->setColumnWidth(2, Panel8->width());
    return false;
  });
  ll->addWidget(SGTnved, 1);

  // details, risk country and risk profiles
  auto* right = new QWidget(split);
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  Panel63 = headerPanel(right, "Panel63", QStringLiteral("Детальная информация по коду"), 0);
  rl->addWidget(Panel63);
  RichEdit4 = named<QTextEdit>(right, "RichEdit4");
  RichEdit4->setReadOnly(true);
  RichEdit4->setToolTip(QStringLiteral("Описание кода"));
  RichEdit4->setFont(tahoma);
  QPalette rp = RichEdit4->palette();
  rp.setColor(QPalette::Base, QColor(244, 251, 255));
  RichEdit4->setPalette(rp);
  rl->addWidget(RichEdit4, 3);
  auto* country = new QHBoxLayout;
  // Panel50 and ComboBox6 are created elsewhere and only moved here, so either may be absent and
  // the row is then built without it.
  if (Panel50) {
    Panel50->setParent(right);
    country->addWidget(Panel50);
  }
  if (ComboBox6) {
    ComboBox6->setParent(right);
    country->addWidget(ComboBox6, 1);
  }
  rl->addLayout(country);
  StringGridRsk = named<QTableWidget>(right, "StringGridRsk");
  StringGridRsk->setColumnCount(7);
  StringGridRsk->setRowCount(1);
  StringGridRsk->horizontalHeader()->setVisible(false);
  StringGridRsk->verticalHeader()->setVisible(false);
  StringGridRsk->setEditTriggers(QAbstractItemView::NoEditTriggers);
  static const int rskWidths[] = {24, 146, 135, 54, 70, 106, 288};
  for (int c = 0; c < 7; ++c) StringGridRsk->setColumnWidth(c, rskWidths[c]);
  rl->addWidget(StringGridRsk, 1);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);

  // handlers
  connect(ButFindSprav, &QPushButton::clicked, this, [this] { ButFindSpravClick(); });
  connect(SBLeft, &QToolButton::clicked, this, [this] { SBLeftClick(); });
  connect(SBRight, &QToolButton::clicked, this, [this] { SBRightClick(); });
  connect(SBClearFind, &QToolButton::clicked, this, [this] { SBClearFindClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(SGTnved, &QTreeView::doubleClicked, this, [this](const QModelIndex&) { SGTnvedDblClick(); });
  connect(SGTnved->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            // An invalid index has row -1, which would otherwise be stored in sl_row and looked up
            // as a row.
            if (current.isValid()) SGTnvedCurrentChanged(current.row(), current.column());
          });
  if (ComboBox6) {
    connect(ComboBox6, &QComboBox::currentIndexChanged, this, [this](int) { ComboBox6Change(); });
  }
  // The watched pointer is captured by value, as the inner handler runs long after this helper has
  // returned.
  const auto input = [this](QObject* watched) {
    tv::onEvent(watched, this, [this, watched](QEvent* e) { return tnvedInput(this, watched, e); });
  };
  if (ComboBox6) input(ComboBox6);
  // Both objects are needed: the view receives the keys, while mouse events go to its viewport.
  input(SGTnved);
  input(SGTnved->viewport());
  if (MainPage)
    connect(MainPage, &QTabWidget::currentChanged, this, [this](int index) {
      // Compared by widget and not by number, so moving or adding tabs does not break it.
      if (MainPage->widget(index) == TabSheet1) TabSheet1Show();
    });

  // The tab's line of the work space: the search text, applied without a search.
  using namespace tv::workspace;
  addEntry(text(9, QStringLiteral("FIND_TNV"), &tv::nomen().find_tnv_edit));
  addStep({25, QStringLiteral("nomenclature.find"),
           [this] { EditTnvedFind->setText(tv::nomen().find_tnv_edit); }});
}

// Loads only when no row is shown, so coming back to the tab keeps the open branches and the
// search result.
void TFormMain::TabSheet1Show() {
  TV_WINDOW_THREAD();
  BuildTnvedTab();
  if (tnvedBrowser->shownCount() == 0) BazeTreeKod();
}

// Only drops the loaded data. The database is read again by the next BazeTreeKod call that finds
// loaded() false.
void TFormMain::ReloadTnved() {
  TV_WINDOW_THREAD();
  BuildTnvedTab();
  tnvedBrowser->unload();
}

// Shows the tree, reading the database only when the browser holds nothing. A failed load is
// reported and leaves the model without a reload.
void TFormMain::BazeTreeKod() {
  TV_WINDOW_THREAD();
  BuildTnvedTab();
  if (!tnvedBrowser->loaded()) {
    QString error;
    const bool ok = tnvedBrowser->load(tv::Db::connection(tv::DbFile::Base), tv::Clock::today(), &error);
    if (!ok) {
      tv::Ui::error(QStringLiteral("Ошибка:[") + error + u']', this);
      return;
    }
  }
  // Set on every call and not just after a load, so a program left running past midnight gets the
  // new day before the refresh.
  tnvedBrowser->setDay(tv::Clock::today());
  tnvedBrowser->refresh();
  tnvedModel->reload();
}

// Opens or closes a row while keeping the selection and the scroll position. Row numbers shift
// when children appear or vanish, so the row is remembered by its id and looked up again after the
// reload.
void TFormMain::ToggleTnvedRow(int row) {
  TV_WINDOW_THREAD();
  const tv::TnvedRow* r = tnvedModel->rowAt(row);
  if (!r || !r->expandable) return;
  const qint64 id = r->id;
  // The top row is taken before the toggle, as the reload loses the scroll position.
  const QModelIndex top = SGTnved->indexAt(QPoint(0, 0));
  const int topRow = top.isValid() ? top.row() : 0;
  if (!tnvedBrowser->toggle(id)) return;
  // While this flag is set, SGTnvedCurrentChanged only stores the position and does not fetch the
  // details again for a row that is already shown.
  tnvedSelecting = true;
  tnvedModel->reload();
  const int again = tnvedBrowser->gridRowOf(id);
  // The reload clears the current index, so it is set anew; sl_col is held to the five columns 0
  // to 4.
  if (again >= 0) SGTnved->setCurrentIndex(tnvedModel->index(again, qBound(0, sl_col, 4)));
  tnvedSelecting = false;
  // Closing a branch can leave fewer rows than the old top row: with topRow 20 and 15 rows left,
  // the view goes to row 14.
  SGTnved->scrollTo(tnvedModel->index(qMin(topRow, tnvedModel->rowCount() - 1), 0),
                    QAbstractItemView::PositionAtTop);
  // Written last, because setCurrentIndex above runs SGTnvedCurrentChanged, which stores a top row
  // of its own.
  sl_top_row = topRow;
}

void TFormMain::SGTnvedDblClick() {
  TV_WINDOW_THREAD();
  // The risk grid is emptied before any check, so profiles of an earlier code never stay beside
  // another line.
  StringGridRsk->clearContents();
  StringGridRsk->setRowCount(1);
  const QModelIndex cur = SGTnved->currentIndex();
  if (!cur.isValid()) return;
  const tv::TnvedRow* r = tnvedModel->rowAt(cur.row());
  if (!r) return;
  QString code = r->code;
  code.remove(u' ');
  // Only a full code of ten characters has its risks requested; "0101 21 000 0" becomes
  // "0101210000" and passes, while a heading such as "0101" only opens or closes.
  if (code.size() == 10) ShowMeRisk(code);
  sl_row = cur.row();
  ToggleTnvedRow(cur.row());
}

// Keeps two positions: sl_row and sl_col follow every change, sl_row2 and sl_col2 only those made
// outside a programmed selection.
void TFormMain::SGTnvedCurrentChanged(int row, int column) {
  TV_WINDOW_THREAD();
  const QModelIndex top = SGTnved->indexAt(QPoint(0, 0));
  sl_top_row = top.isValid() ? top.row() : 0;
  sl_col = column;
  sl_row = row;
  if (tnvedSelecting) return;
  sl_col2 = sl_col;
  tnvedDelegate->clickedColumn = sl_col2;
  // Moving across the columns of one row keeps the details as they are; only a new row costs a
  // read of the notes.
  if (sl_row != sl_row2) InfoClickGrid(sl_row);
  sl_row2 = sl_row;
}

void TFormMain::SGTnvedCopy() {
  TV_WINDOW_THREAD();
  // cell takes the column first, the reverse of the model's index(row, column).
  const QString text = tnvedModel->cell(sl_col2, sl_row2);
  QApplication::clipboard()->setText(text);
  tv::sendMessage(tv::Target::Main, tv::kMsgShowMess, QStringLiteral("Скопировано в буфер:[") + text + u']');
}

// Fills the details from the row and, when it has a code, from the database of notes. A problem
// with the notes does not stop the row's own text from being shown.
void TFormMain::InfoClickGrid(int row) {
  TV_WINDOW_THREAD();
  BuildTnvedTab();
  const tv::TnvedRow* r = tnvedModel->rowAt(row);
  if (!r) return;
  QString code = r->code;
  code.remove(u' ');
  tv::PoysnNotes notes;
  QString error;
  if (!code.isEmpty()) {
    const QString poysn = tv::Db::path(tv::DbFile::Poysn);
    // A missing file of notes is reported, not created empty behind the user's back.
    if (poysn.isEmpty() || !QFileInfo::exists(poysn))
      error = QStringLiteral("Не найдена база пояснений: ") + poysn;
    else
      tv::loadPoysn(tv::Db::connection(tv::DbFile::Poysn), code, notes, &error);
  }
  // A row without a code passes no notes at all, which differs from passing notes that turned out
  // empty.
  tv::showDetails(RichEdit4, tv::detailPieces(*r, tv::Clock::today(), code.isEmpty() ? nullptr : &notes));
  // Reported after the details are filled, so the text is already in place behind the message.
  if (!error.isEmpty()) tv::Ui::error(error, this);
}

// Adds the notes after the text already in RichEdit4 instead of replacing it; the group note comes
// last, and blank notes leave no empty paragraph.
void TFormMain::BazePoysn(const QString& code) {
  TV_WINDOW_THREAD();
  BuildTnvedTab();
  tv::PoysnNotes notes;
  QString error;
  if (!tv::loadPoysn(tv::Db::connection(tv::DbFile::Poysn), code, notes, &error)) {
    tv::Ui::error(error, this);
    return;
  }
  // A separate cursor on the document, so the user's own cursor and selection in the control are
  // not moved.
  QTextCursor c(RichEdit4->document());
  c.movePosition(QTextCursor::End);
  QStringList texts = notes.texts;
  texts.append(notes.groupNote);
  for (const QString& t : texts) {
    const QString n = tv::normalizeBreaks(t);
    if (n.trimmed().isEmpty()) continue;
    c.insertBlock();
    // The explicit format keeps the note from taking on the colour of the text before it.
    QTextCharFormat f;
    f.setForeground(Qt::black);
    c.insertText(n, f);
  }
}

void TFormMain::RichColorCode(QTextEdit* edit) {
  TV_WINDOW_THREAD();
  tv::RichColorCode(edit);
}

namespace {

// Selects a grid row as the search does: at the top of the view, current, focused.
void selectTnvedRow(TFormMain* f, int row) {
  // The flag holds back the details, so callers run InfoClickGrid themselves once the row is
  // selected.
  f->tnvedSelecting = true;
  const QModelIndex index = f->tnvedModel->index(row, 1);
  f->SGTnved->setFocus();
  f->SGTnved->setCurrentIndex(index);
  f->SGTnved->scrollTo(index, QAbstractItemView::PositionAtTop);
  f->tnvedSelecting = false;
  // Set by hand because no change is signalled when the row was already current, and because the
  // handler would have stored the top row from before the scroll. sl_row2 is set too, so a click
  // on this row does not load its details twice.
  f->sl_col = 1;
  f->sl_row = row;
  f->sl_row2 = row;
  f->sl_top_row = row;
}

}  // namespace

// Runs a search and selects its first hit; an empty text shows the tree instead. The model must be
// reloaded between the search and the selection, since grid rows are those of the new result.
void TFormMain::ButFindSpravClick() {
  TV_WINDOW_THREAD();
  BuildTnvedTab();
  const QString text = EditTnvedFind->text().toLower().trimmed();
  if (text.isEmpty()) {
    SBClearFind->setEnabled(false);
    BazeTreeKod();
    return;
  }
  if (!tnvedBrowser->loaded()) {
    BazeTreeKod();
    // BazeTreeKod has already reported the failure, so there is nothing more to say here.
    if (!tnvedBrowser->loaded()) return;
  }
  SBClearFind->setEnabled(true);
  StringGridRsk->clearContents();
  StringGridRsk->setRowCount(1);
  // The results of the last search are reset first, so a search without hits leaves no active
  // stepping button.
  SBLeft->setEnabled(false);
  SBRight->setEnabled(false);
  PanelInfoFind->setText(QStringLiteral("Найдено:0"));

  tnvedBrowser->search(text);
  // For a search by code the edit shows the text as the browser has put it, not as it was typed.
  if (tnvedBrowser->codeSearch()) EditTnvedFind->setText(tnvedBrowser->text_fnd.trimmed());
  tnvedModel->reload();
  // SBLeft stays disabled, as the first hit has nothing before it.
  SBRight->setEnabled(tnvedBrowser->rightEnabled);
  PanelInfoFind->setText(tnvedBrowser->counterText());
  if (tnvedBrowser->find_click.isEmpty()) return;

  const int row = tnvedBrowser->gridRowOf(tnvedBrowser->find_click.first());
  // A hit that has no row in the grid is counted but cannot be selected.
  if (row < 0) return;
  selectTnvedRow(this, row);
  StringGridRsk->clearContents();
  StringGridRsk->setRowCount(1);
  QString code = tnvedModel->cell(1, row);
  code.remove(u' ');
  if (code.size() == 10) ShowMeRisk(code);
  InfoClickGrid(row);
}

namespace {

// Shows the hit the browser now stands on, so next() or previous() must have moved it first. The
// counter and buttons are updated even when the hit has no grid row.
void showHit(TFormMain* f) {
  tv::TnvedBrowser* b = f->tnvedBrowser;
  // value() gives a default id for an index outside the list, where operator[] would fail.
  const int row = b->gridRowOf(b->find_click.value(b->find_scroll));
  if (row >= 0) {
    selectTnvedRow(f, row);
    f->InfoClickGrid(row);
  }
  f->PanelInfoFind->setText(b->counterText());
  f->SBLeft->setEnabled(b->leftEnabled);
  f->SBRight->setEnabled(b->rightEnabled);
}

}  // namespace

void TFormMain::SBRightClick() {
  TV_WINDOW_THREAD();
  BuildTnvedTab();
  if (tnvedBrowser->next()) showHit(this);
}

void TFormMain::SBLeftClick() {
  TV_WINDOW_THREAD();
  BuildTnvedTab();
  if (tnvedBrowser->previous()) showHit(this);
}

void TFormMain::SBClearFindClick() {
  TV_WINDOW_THREAD();
  BuildTnvedTab();
  StringGridRsk->clearContents();
  StringGridRsk->setRowCount(1);
  // The search is dropped before BazeTreeKod refreshes, so the refresh works without it.
  tnvedBrowser->clearSearch();
  EditTnvedFind->clear();
  SBLeft->setEnabled(false);
  SBRight->setEnabled(false);
  SBClearFind->setEnabled(false);
  PanelInfoFind->setText(QStringLiteral("Найдено:0"));
  sl_top_row = 0;
  BazeTreeKod();
}

void TFormMain::ComboBox6Change() {
  TV_WINDOW_THREAD();
  // setCurrentIndex signals a change that calls this method again; by then the index is 0, so the
  // second call ends at once. An empty list is left alone.
  if (ComboBox6 && ComboBox6->currentIndex() < 0 && ComboBox6->count() > 0) ComboBox6->setCurrentIndex(0);
}

void TFormMain::GoToTnved(const QString& code) {
  TV_WINDOW_THREAD();
  BuildTnvedTab();
  QString bare = code;
  bare.remove(u' ');
  // The search below reads its text from this edit, so the code has to be in place before
  // ButFindSpravClick.
  EditTnvedFind->setText(myfunc::FormatTnv(bare).trimmed());
  tnvedBrowser->text_fnd = bare.toLower();
  if (MainPage && TabSheet1) {
    // Making the current page current again sends no change signal, so the show handler is called
    // directly in that case.
    if (MainPage->currentWidget() == TabSheet1)
      TabSheet1Show();
    else
      MainPage->setCurrentWidget(TabSheet1);  // its show handler builds the tree when empty
  }
  ButFindSpravClick();
}

// Takes a cell only when it holds nothing but digits once spaces are removed: "0101 21 000 0"
// opens the tab, "0101 (part)" returns false and changes nothing.
bool TFormMain::GoToTnvedFromCell(const QString& cellText) {
  TV_WINDOW_THREAD();
  QString bare = cellText;
  bare.remove(u' ');
  if (!myfunc::JustDigits(bare)) return false;
  GoToTnved(bare);
  return true;
}
