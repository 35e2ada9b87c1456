// Main window members of the tab "Подбор кода" (candidate codes for a goods
// description) and of the declaration-examples windows opened from it and from other
// grids.
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>

#include "app/Db.h"
#include "app/EventHooks.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/Shutdown.h"
#include "app/Widgets.h"
#include "app/WindowThread.h"
#include "app/WorkSpace.h"
#include "common/myfunc.h"
#include "nomenclature/CodeSelection.h"
#include "nomenclature/CodeSelectionGrid.h"
#include "nomenclature/CodeSelectionWorker.h"
#include "nomenclature/DeclExamples.h"
#include "nomenclature/DeclExamplesWorker.h"
#include "nomenclature/FormDesc.h"
#include "nomenclature/NomenGlobals.h"
#include "nomenclature/RateTable.h"
#include "nomenclature/TnvedDetails.h"

namespace {

using tv::named;

QLabel* captionPanel(QWidget* parent, const char* name, const QString& caption) {
  auto* p = named<QLabel>(parent, name, caption);
  p->setFrameShape(QFrame::Panel);
  p->setFrameShadow(QFrame::Raised);
  p->setAlignment(Qt::AlignCenter);
  p->setFixedWidth(80);
  return p;
}

// Enter in the two fields presses "Подобрать"; the grid's keys go to its handler.
bool codeSelectionInput(TFormMain* form, QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* ke = static_cast<QKeyEvent*>(event);
  if (watched == form->Edit3 || watched == form->Edit4) {
    if (ke->key() != Qt::Key_Return && ke->key() != Qt::Key_Enter) return false;
    tv::runGuarded(form, [form] { form->ButtonFindKodClick(); });
    return true;
  }
  if (watched == form->StringGrid8) {
    bool handled = false;
    tv::runGuarded(form, [&] { handled = form->StringGrid8KeyDown(ke->key(), ke->modifiers()); });
    return handled;
  }
  return false;
}

// Gives "" for a missing grid, an empty cell and a row outside the grid, since item() returns null
// there; callers can pass a remembered row without checking it.
QString cellOf(const QTableWidget* grid, int row, int col) {
  const QTableWidgetItem* it = grid ? grid->item(row, col) : nullptr;
  return it ? it->text() : QString();
}

// The examples windows live until the program ends; closing one only hides it. They
// have no owner (so each gets a taskbar button of its own) and are released when the
// application quits.
class DescWindowKeeper : public QObject {
 public:
  // The keeper is made on first use, and with it the one connection to aboutToQuit, so the windows
  // are deleted while the application object still exists. The list holds QPointers: a window
  // destroyed earlier leaves a null entry, which is harmless to delete and is swept out at the
  // next call.
  static void keep(TFormDesc* w) {
    static DescWindowKeeper* keeper = [] {
      auto* k = new DescWindowKeeper;
      QObject::connect(qApp, &QCoreApplication::aboutToQuit, k, [k] {
        for (const QPointer<TFormDesc>& p : std::as_const(k->windows_)) delete p.data();
        k->windows_.clear();
      });
      return k;
    }();
    keeper->windows_.removeAll(QPointer<TFormDesc>());
    keeper->windows_.append(QPointer<TFormDesc>(w));
  }

 private:
  QList<QPointer<TFormDesc>> windows_;
};

}  // namespace

// Completes the tab once, around the grid that already exists. Edit3 serves as the mark that this
// is done, so the handlers below can call it first without building twice. When the page or the
// grid is absent it returns without building.
void TFormMain::BuildCodeSelectionTab() {
  TV_WINDOW_THREAD();
  if (Edit3 || !TabSheet9 || !StringGrid8) return;
  QWidget* page = TabSheet9;
  // A widget accepts only one layout, so the old one has to go before the new one is set; deleting
  // it leaves the grid itself alive.
  delete page->layout();  // the grid alone; the tab's own layout replaces it
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(4, 4, 4, 4);

  auto* line = new QHBoxLayout;
  line->addWidget(captionPanel(page, "PanelFindKod", QStringLiteral("описание:")));
  Edit3 = named<QLineEdit>(page, "Edit3");
  Edit3->setPlaceholderText(QStringLiteral("что из чего для чего (ткань синтетическая для обивки дивана)"));
  line->addWidget(Edit3, 3);
  line->addWidget(captionPanel(page, "PanelFindKodOut", QStringLiteral("исключая:")));
  Edit4 = named<QLineEdit>(page, "Edit4");
  line->addWidget(Edit4, 1);
  ButtonFindKod = named<QPushButton>(page, "ButtonFindKod", QStringLiteral("Подобрать"));
  line->addWidget(ButtonFindKod);
  SpeedButton2 = named<QToolButton>(page, "SpeedButton2", QStringLiteral("Очистить"));
  line->addWidget(SpeedButton2);
  CBAlgoFind = named<QCheckBox>(page, "CBAlgoFind", QStringLiteral("старый алгоритм"));
  line->addWidget(CBAlgoFind);
  outer->addLayout(line);

  auto* split = new QSplitter(Qt::Vertical, page);
  split->setObjectName(QStringLiteral("SplitterCodeSelection"));
  StringGrid8->setParent(split);
  split->addWidget(StringGrid8);
  RichEdit1 = named<QTextEdit>(split, "RichEdit1");
  RichEdit1->setReadOnly(true);
  RichEdit1->setAcceptRichText(false);
  {
    QPalette pal = RichEdit1->palette();
    pal.setColor(QPalette::Base, QColor(244, 251, 255));
    RichEdit1->setPalette(pal);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    RichEdit1->setFont(f);
  }
  split->addWidget(RichEdit1);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  outer->addWidget(split, 1);

  // the grid: header row 0 and column 0 fixed, five visible columns, the rest hidden data
  QTableWidget* g = StringGrid8;
  if (g->columnCount() < tv::kSelCells) g->setColumnCount(tv::kSelCells);
  if (g->rowCount() < 2) g->setRowCount(2);
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  const int widths[] = {39, 98, 371, 88, 200};
  for (int c = 0; c < 5; ++c) g->setColumnWidth(c, widths[c]);
  for (int c = 5; c < g->columnCount(); ++c) g->setColumnHidden(c, true);
  g->verticalHeader()->setDefaultSectionSize(20);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setWordWrap(false);
  QFont gf(QStringLiteral("Tahoma"));
  gf.setPixelSize(12);
  g->setFont(gf);
  g->setItemDelegate(new tv::CodeSelectionDelegate(g));

  connect(ButtonFindKod, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { ButtonFindKodClick(); }); });
  connect(SpeedButton2, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SpeedButton2Click(); }); });
  // setChecked() does not emit clicked, so setting the box from code that way does not run
  // CBAlgoFindClick and save the work space again.
  connect(CBAlgoFind, &QCheckBox::clicked, this,
          [this] { tv::runGuarded(this, [this] { CBAlgoFindClick(); }); });
  connect(g, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
    // The row is -1 when the grid loses its current cell, for instance when its rows are removed.
    if (row < 0) return;
    tv::runGuarded(this, [&] {
      StringGrid8SelectCell(col, row);
      StringGrid8Click();
    });
  });
  // A click on the cell that is already current does not raise currentCellChanged, so the text is
  // refreshed from here. A click on another cell runs both handlers, which only fills RichEdit1
  // twice with the same text.
  connect(g, &QTableWidget::cellClicked, this, [this](int row, int col) {
    tv::runGuarded(this, [&] {
      StringGrid8SelectCell(col, row);
      StringGrid8Click();
    });
  });
  connect(g, &QTableWidget::cellDoubleClicked, this,
          [this](int, int) { tv::runGuarded(this, [this] { StringGrid8DblClick(); }); });
  for (QObject* watched :
       {static_cast<QObject*>(Edit3), static_cast<QObject*>(Edit4), static_cast<QObject*>(g)})
    tv::onEvent(watched, this, [this, watched](QEvent* e) { return codeSelectionInput(this, watched, e); });
  if (MainPage)
    connect(MainPage, &QTabWidget::currentChanged, this, [this](int index) {
      if (MainPage->widget(index) == TabSheet9) tv::runGuarded(this, [this] { TabSheet9Show(); });
    });

  // The algorithm box is part of the work space.
  using namespace tv::workspace;
  addEntry(flag(3, QStringLiteral("FIND_ALGO_OLD"), &tv::codeSel().find_cod_algo));
  // The QPointer turns null when the window is destroyed, so a later run of the step does nothing.
  addStep({22, QStringLiteral("codeSelection.algorithm"), [self = QPointer<TFormMain>(this)] {
             if (self && self->CBAlgoFind) setBoxChecked(self->CBAlgoFind, tv::codeSel().find_cod_algo);
           }});
}

// Takes a snapshot of both fields and the algorithm setting and starts a detached worker, so the
// window stays usable and several requests can be under way at once. GridInfo turns a reply into
// rows.
void TFormMain::ButtonFindKodClick() {
  TV_WINDOW_THREAD();
  BuildCodeSelectionTab();
  tv::CodeSelectionGlobals& g = tv::codeSel();
  g.text_find_kod = Edit3->text().toLower();
  g.text_find_kod_out = Edit4->text().toLower();
  // Flips between 0 and 1 on every press; GridInfo passes the value on as "1" or "0" when a reply
  // is placed, not when the request is sent.
  tv::nomen().rnd = tv::nomen().rnd ? 0 : 1;
  if (g.text_find_kod.trimmed().isEmpty()) return;
  // Each request carries its own query, so its reply is captioned with what was sent
  // whatever was typed and sent meanwhile.
  tv::CodeSelectionQuery query;
  query.description = g.text_find_kod;
  query.exclusion = g.text_find_kod_out;
  query.oldAlgorithm = g.find_cod_algo;
  auto* worker = new tv::TMyThread4(query);
  tv::nomen().MyThread4 = worker;
  worker->startDetached();
}

void TFormMain::GridInfo(const QString& reply) {
  TV_WINDOW_THREAD();
  BuildCodeSelectionTab();
  tv::CodeSelectionQuery query;
  if (!tv::queryOf(reply, &query)) {
    // Not handed over by a worker: the latest request's texts.
    query.description = tv::codeSel().text_find_kod;
    query.exclusion = tv::codeSel().text_find_kod_out;
  }
  QSqlDatabase base = tv::Db::connection(tv::DbFile::Base);
  const QVector<QStringList> block = tv::buildSelectionBlock(
      query, reply, tv::nomen().rnd ? QStringLiteral("1") : QStringLiteral("0"),
      [&base](const QString& code) { return tv::codeTexts(base, code); },
      [](const QString& display) {
        QMutexLocker lock(&tv::rateTableMutex());
        return tv::firstRateByDisplayCode(tv::rateTable(), display);
      });

  QTableWidget* g = StringGrid8;
  if (g->rowCount() < 2) g->setRowCount(2);
  const int n = int(block.size()) - 1;  // candidates
  // A filled code cell in row 1 means a block is already there. With 5 rows in the grid and a new
  // block of 3, n is 2 and three rows are inserted at 1: the new block takes rows 1 to 3 and the
  // old one moves to rows 4 to 7.
  if (!cellOf(g, 1, tv::SelCode).isEmpty()) {
    // An earlier block stays below the new one, every row with all its cells.
    for (int i = 0; i < n + 1; ++i) g->insertRow(1);
  } else {
    // The empty row 1 serves as the block's first row, so only n are added: 2 rows and a block of
    // 4 give 2 + 3 = 5, the header and rows 1 to 4.
    g->setRowCount(g->rowCount() + n);
  }
  for (int i = 0; i < block.size(); ++i) {
    const int row = 1 + i;
    for (int c = 0; c < tv::kSelCells; ++c) g->setItem(row, c, new QTableWidgetItem(block[i].value(c)));
    g->setRowHeight(row, tv::selectionRowHeight(block[i].value(tv::SelInfo)));
  }
}

// Returns the tab to its starting look. With the code cell of row 1 empty, the next GridInfo takes
// the branch for an empty grid instead of pushing rows down.
void TFormMain::SpeedButton2Click() {
  TV_WINDOW_THREAD();
  BuildCodeSelectionTab();
  StringGrid8->clearContents();
  StringGrid8->setRowCount(2);
  for (int r = 0; r < 2; ++r) StringGrid8->setRowHeight(r, 20);
  const QStringList head{QStringLiteral(" №"), QStringLiteral("ТН ВЭД"), QStringLiteral("ОПИСАНИЕ"),
                         QStringLiteral("%"), QStringLiteral("ПОШЛИНА")};
  // The header is an ordinary row here, so clearContents has wiped its captions too.
  for (int c = 0; c < head.size(); ++c) StringGrid8->setItem(0, c, new QTableWidgetItem(head[c]));
  Edit4->clear();
  Edit3->clear();
  RichEdit1->clear();
}

void TFormMain::CBAlgoFindClick() {
  TV_WINDOW_THREAD();
  BuildCodeSelectionTab();
  // ButtonFindKodClick reads this setting, not the box. A request already sent keeps the value it
  // was created with.
  tv::codeSel().find_cod_algo = CBAlgoFind->isChecked();
  SaveWorkSpace();
}

void TFormMain::TabSheet9Show() {
  TV_WINDOW_THREAD();
  // Has to precede the two calls below: it registers the algorithm entry and step with the work
  // space and creates the box that the step sets.
  BuildCodeSelectionTab();
  ReadWorkSpace();
  ActiveWorkSpace();
}

// Takes the column first, unlike the table's signals, which give the row first. grow4 is the row
// StringGrid8KeyDown copies, and the fallback of the click and double-click handlers when the grid
// has no current cell.
void TFormMain::StringGrid8SelectCell(int col, int row) {
  TV_WINDOW_THREAD();
  grow4 = row;
  gcol4 = col;
}

void TFormMain::StringGrid8Click() {
  TV_WINDOW_THREAD();
  BuildCodeSelectionTab();
  const QTableWidget* g = StringGrid8;
  if (g->currentRow() >= 0) {
    grow4 = g->currentRow();
    gcol4 = g->currentColumn();
  }
  RichEdit1->clear();
  const QString all = cellOf(g, grow4, tv::SelTextAll);
  const QString pre = cellOf(g, grow4, tv::SelAddPre);
  QTextCursor c(RichEdit1->document());
  // Mutable because it remembers whether a text was already written: the first goes into the
  // document's existing empty block, and each later one starts a block of its own.
  auto paragraph = [&c, first = true](const QString& text, const QColor& colour) mutable {
    if (!first) c.insertBlock();
    first = false;
    QTextCharFormat f;
    f.setForeground(colour);
    c.insertText(text, f);
  };
  const QColor blue(0, 0, 255);
  paragraph(tv::normalizeBreaks(all), Qt::black);
  if (!pre.trimmed().isEmpty())
    paragraph(QStringLiteral("Предварительные решения о классификации товаров"), blue);
  paragraph(pre, blue);
  RichEdit1->moveCursor(QTextCursor::Start);
  RichEdit1->verticalScrollBar()->setValue(0);
}

void TFormMain::StringGrid8DblClick() {
  TV_WINDOW_THREAD();
  BuildCodeSelectionTab();
  const int row = StringGrid8->currentRow() >= 0 ? StringGrid8->currentRow() : grow4;
  QString whr = cellOf(StringGrid8, row, tv::SelWhr);
  if (whr.trimmed().isEmpty()) whr = QStringLiteral("kod");
  // A double click on the header row ends in DescTnvedStat: its captions are not digits, so
  // declExamplesCode returns an empty code and no window opens.
  DescTnvedStat(cellOf(StringGrid8, row, tv::SelCode), whr, cellOf(StringGrid8, row, tv::SelInfo));
}

bool TFormMain::StringGrid8KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  TV_WINDOW_THREAD();
  if (key != Qt::Key_C || !(modifiers & Qt::ControlModifier)) return false;
  QStringList cells;
  // All kSelCells cells are handed over, the hidden ones too; selectionRowCopy decides what
  // reaches the clipboard.
  for (int c = 0; c < tv::kSelCells; ++c) cells << cellOf(StringGrid8, grow4, c);
  QApplication::clipboard()->setText(tv::selectionRowCopy(cells));
  return true;
}

// ---- declaration examples --------------------------------------------------------------

QString TFormMain::FindKodDesc(const QString& tnvd, const QString& fnd2, const QString&) {
  // No failure pointer is passed, so an unreachable service and a reply that was turned down both
  // come back to the caller as "".
  return tv::fetchDeclExamples(
      tnvd, fnd2, [](const QString& text) { tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo, text); });
}

// Each call makes its own window and worker, so several windows can wait for their examples at the
// same time. A code that is not all digits ends the call before anything is created.
void TFormMain::DescTnvedStat(const QString& codtn, const QString& whr, const QString& infcod) {
  TV_WINDOW_THREAD();
  const QString code = tv::declExamplesCode(codtn);
  if (code.isEmpty()) return;

  // A fresh window made like the pattern window, filled with the local texts while the
  // examples are fetched, and shown once they are in.
  auto* w = new TFormDesc;
  DescWindowKeeper::keep(w);
  tv::DescLocalInfo local =
      tv::loadDescLocal(tv::Db::connection(tv::DbFile::Base), tv::Db::connection(tv::DbFile::Poysn), code);
  {
    // The rate table is searched by the display form, so the digits are formatted first. The
    // braces release the lock before the window is filled.
    QMutexLocker lock(&tv::rateTableMutex());
    local.rate = tv::firstRateByDisplayCode(tv::rateTable(), myfunc::FormatTnv(code));
  }
  w->ShowLocal(local);
  w->Panel1->setText(infcod);
  w->setWindowTitle(QStringLiteral("Примеры декларирования ТН ВЭД КОДА: ") + myfunc::FormatTnv(code));

  auto* worker = new tv::TMyThreadDesc(code, whr);
  QPointer<TFormMain> self(this);
  // Connected before the start so that the signal cannot be missed. With w as the context object
  // the queued call runs on the window's thread, and the connection ends when the window is
  // deleted, so the lambda never runs on a dead w.
  connect(
      worker, &tv::TMyThreadDesc::fetched, w,
      [w, self](const QString& reply, const QString& failure) {
        if (tv::shutdownRequested()) return;
        if (!failure.isEmpty())
          w->ShowNoExamples(failure);
        else
          w->ShowExamples(tv::parseExamples(reply));
        // Centres this window on the main one: a main centre of (960, 540) and a size of 877 by
        // 600 give (960 - 438, 540 - 299) = (522, 241).
        if (self) w->move(self->frameGeometry().center() - w->rect().center());
        w->show();
        w->raise();
      },
      Qt::QueuedConnection);
  worker->startDetached();
}
