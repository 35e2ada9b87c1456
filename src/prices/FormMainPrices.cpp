// Main window members of the agreed prices: the tab "Согласованные цены" with its
// search, grid and work-space lines, and the risk profiles of a code.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/EventHooks.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/IdentityGlobals.h"
#include "app/PostClientLists.h"
#include "app/Shape.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/WindowThread.h"
#include "app/Windows.h"
#include "app/WorkSpace.h"
#include "common/FieldScrambler.h"
#include "common/Seams.h"
#include "invoices/FormSelectIts.h"
#include "invoices/InvoiceGlobals.h"
#include "invoices/InvoicePrices.h"
#include "invoices/InvoiceRisks.h"
#include "prices/FormIts.h"
#include "prices/ItsEdit.h"
#include "prices/ItsGrid.h"
#include "prices/ItsSearch.h"
#include "prices/ItsSearchWorker.h"
#include "prices/PricesGlobals.h"
#include "service/Gate.h"
#include "service/Tags.h"

using tv::named;

namespace {

QDateEdit* picker(QWidget* parent, const char* name) {
  auto* d = named<QDateEdit>(parent, name);
  d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  d->setCalendarPopup(true);
  return d;
}

QToolButton* button(QWidget* parent, const char* name, const QString& caption) {
  auto* b = named<QToolButton>(parent, name, caption);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

const QString kAll = QStringLiteral("Все");
const QString kAllCountries = QStringLiteral("Все страны");

// Refills the box with "Все" first, so list entry j ends up at combo index j + 1. The blocker
// keeps the clear and the refill from running CBPostItsChange for every step, and the choice ends
// on entry 0.
void fillPosts(QComboBox* box) {
  const QSignalBlocker block(box);
  box->clear();
  box->addItem(kAll);
  const auto& l = tv::lists();
  // Names and ids are parallel lists; stopping at the shorter one keeps a name without an id out
  // of the box.
  for (int j = 0; j < l.id_post_combo.size() && j < l.name_post_combo.size(); ++j)
    box->addItem(l.name_post_combo[j]);
  box->setCurrentIndex(0);
}

}  // namespace

// Builds the tab once: a second call returns at the SgIts test, otherwise the widgets, the
// connections and the work-space entries would be doubled. The model is set before the first
// ItsClearGrid and before the selection model is connected, because both need it.
void TFormMain::BuildItsTab() {
  TV_WINDOW_THREAD();
  if (SgIts) return;
  auto* l = new QVBoxLayout(TabSheet8);
  auto* group = new QGroupBox(QStringLiteral("Поиск"), TabSheet8);
  // the text and where to look on the first line, the period and the filters on the second
  auto* rows = new QVBoxLayout(group);
  auto* g = new QHBoxLayout;
  auto* g2 = new QHBoxLayout;
  rows->addLayout(g);
  rows->addLayout(g2);
  g->addWidget(new QLabel(QStringLiteral("Код или описание:"), group));
  EditFnIts = named<QLineEdit>(group, "EditFnIts");
  EditFnIts->setPlaceholderText(QStringLiteral("все согласованные цены"));
  EditFnIts->setMinimumWidth(260);
  g->addWidget(EditFnIts, 1);
  SPFindIts = named<QPushButton>(group, "SPFindIts", QStringLiteral("Найти")) |
              tv::tip(QStringLiteral("Если строка поиска не заполнена выводит все согласованные цены"));
  g->addWidget(SPFindIts);
  g->addWidget(new QLabel(QStringLiteral("Пост:"), group));
  CBPostIts = named<QComboBox>(group, "CBPostIts");
  CBPostIts->setEditable(true);
  // The box is editable so that the user can type to find an entry; NoInsert keeps typed text from
  // becoming a new entry and shifting the indexes that the search relies on.
  CBPostIts->setInsertPolicy(QComboBox::NoInsert);
  CBPostIts->addItem(kAll);
  g->addWidget(CBPostIts);
  g->addWidget(new QLabel(QStringLiteral("Страна:"), group));
  ComboBox8 = named<QComboBox>(group, "ComboBox8");
  ComboBox8->setEditable(true);
  ComboBox8->setInsertPolicy(QComboBox::NoInsert);
  ComboBox8->addItem(kAllCountries);
  g->addWidget(ComboBox8);
  g2->addWidget(new QLabel(QStringLiteral("Дата:"), group));
  DateTimePicker6 = picker(group, "DateTimePicker6");
  g2->addWidget(DateTimePicker6);
  g2->addWidget(new QLabel(QStringLiteral("до"), group));
  DateTimePicker7 = picker(group, "DateTimePicker7");
  g2->addWidget(DateTimePicker7);
  Shape2 = named<tv::TShape>(group, "Shape2");
  Shape2->setBrushColor(QColor(255, 128, 128));
  Shape2->setFixedSize(14, 14);
  g2->addWidget(Shape2);
  CBFilterDelIts = named<QCheckBox>(group, "CBFilterDelIts", QStringLiteral("Отключенные"));
  g2->addWidget(CBFilterDelIts);
  Shape3 = named<tv::TShape>(group, "Shape3");
  Shape3->setBrushColor(QColor(255, 211, 164));
  Shape3->setFixedSize(14, 14);
  g2->addWidget(Shape3);
  CBFilterOverIts = named<QCheckBox>(group, "CBFilterOverIts", QStringLiteral("Не действующие"));
  g2->addWidget(CBFilterOverIts);
  g2->addStretch();
  // Checked and disabled, the two boxes act as captions for the colour squares beside them;
  // SPFindItsClick takes nothing from them.
  for (QCheckBox* b : {CBFilterDelIts, CBFilterOverIts}) {
    b->setChecked(true);
    b->setEnabled(false);
  }
  l->addWidget(group);

  auto* buttons = new QHBoxLayout;
  SpeedButton15 = button(TabSheet8, "SpeedButton15", QStringLiteral("Добавить"));
  SpeedButton18 = button(TabSheet8, "SpeedButton18", QStringLiteral("Изменить"));
  SpeedButton19 = button(TabSheet8, "SpeedButton19", QStringLiteral("Исключить"));
  SpeedButton23 = button(TabSheet8, "SpeedButton23", QStringLiteral("Просмотр"));
  for (QToolButton* b : {SpeedButton15, SpeedButton18, SpeedButton19, SpeedButton23}) buttons->addWidget(b);
  // These stay disabled until SgItsClick meets a row that has a code.
  for (QToolButton* b : {SpeedButton18, SpeedButton19, SpeedButton23}) b->setEnabled(false);
  SpeedButton23->setVisible(false);
  buttons->addStretch();
  l->addLayout(buttons);

  SgIts = named<QTableView>(TabSheet8, "SgIts");
  SgItsModel = new tv::ItsGridModel(SgIts);
  SgIts->setModel(SgItsModel);
  SgIts->setItemDelegate(new tv::ItsGridDelegate(&IconGrid, &IconGrid2, SgIts));
  SgIts->verticalHeader()->setVisible(false);
  SgIts->verticalHeader()->setDefaultSectionSize(20);
  SgIts->verticalHeader()->setMinimumSectionSize(16);
  SgIts->setSelectionBehavior(QAbstractItemView::SelectRows);
  SgIts->setSelectionMode(QAbstractItemView::SingleSelection);
  SgIts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SgIts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SgIts->setWordWrap(false);
  SgIts->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  SgIts->horizontalHeader()->setHighlightSections(false);
  SgIts->horizontalHeader()->setStyleSheet(
      QStringLiteral("QHeaderView::section { background-color: #FFFFE1; color: black; }"));
  // One width per shown column, read by index: the array must hold at least kShownColumns values,
  // so a new shown column needs its width here.
  const int widths[] = {35, 95, 263, 57, 134, 75, 134, 49, 178, 187};
  for (int c = 0; c < tv::its::kShownColumns; ++c) SgIts->setColumnWidth(c, widths[c]);
  // Without this policy Qt does not emit customContextMenuRequested, and the menu connected below
  // would not open.
  SgIts->setContextMenuPolicy(Qt::CustomContextMenu);
  l->addWidget(SgIts, 1);
  LAbelNOtes = named<QLabel>(TabSheet8, "LAbelNOtes");
  LAbelNOtes->setTextFormat(Qt::PlainText);
  l->addWidget(LAbelNOtes);

  // The menu is shared, so it is made here just when it does not exist yet; N4 is added to it in
  // both cases.
  if (!PopupMenu2) PopupMenu2 = named<QMenu>(this, "PopupMenu2");
  N4 = PopupMenu2->addAction(QStringLiteral("Перейти в ТН ВЭД коды"));
  N4->setObjectName(QStringLiteral("N4"));
  connect(N4, &QAction::triggered, this, [this] { tv::runGuarded(this, [this] { N4Click(); }); });
  connect(SgIts, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenu2Popup();
    // For a scroll area the signal gives the point in viewport coordinates, so the viewport maps
    // it; mapping through SgIts itself would shift the menu by the header.
    PopupMenu2->popup(SgIts->viewport()->mapToGlobal(at));
  });

  ItsClearGrid(2);

  connect(SPFindIts, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SPFindItsClick(); }); });
  // Enter goes through the button's click, so it takes the same guarded path and does nothing
  // while the button is disabled.
  connect(EditFnIts, &QLineEdit::returnPressed, this, [this] { SPFindIts->click(); });
  connect(ComboBox8, &QComboBox::currentIndexChanged, this, [this] { ComboBox8Change(); });
  connect(CBPostIts, &QComboBox::currentIndexChanged, this, [this] { CBPostItsChange(); });
  connect(DateTimePicker6, &QDateEdit::dateChanged, this,
          [this] { tv::runGuarded(this, [this] { DateTimePicker6Change(); }); });
  connect(DateTimePicker7, &QDateEdit::dateChanged, this,
          [this] { tv::runGuarded(this, [this] { DateTimePicker7Change(); }); });
  connect(SgIts, &QTableView::clicked, this, [this] { tv::runGuarded(this, [this] { SgItsClick(); }); });
  connect(SgIts, &QTableView::doubleClicked, this,
          [this] { tv::runGuarded(this, [this] { SgItsDblClick(); }); });
  // Remembers the current cell for SgItsCopy. An invalid index, as after a model reset, leaves the
  // last position in place. The connection has to follow setModel, which gives the view a new
  // selection model.
  connect(SgIts->selectionModel(), &QItemSelectionModel::currentChanged, this, [](const QModelIndex& i) {
    if (!i.isValid()) return;
    tv::prices().sl_row_its = i.row();
    tv::prices().sl_col_its = i.column();
  });
  tv::onKey(SgIts, this, [this](QKeyEvent* ke) {
    // The modifier is tested as a bit, so Ctrl+Shift+C copies as well; other keys return false as
    // not handled.
    if (ke->key() != Qt::Key_C || !(ke->modifiers() & Qt::ControlModifier)) return false;
    SgItsCopy();
    return true;
  });
  // Each button is paired with its member function, so the four clicks share one guarded
  // connection.
  for (const auto& button : {std::pair{SpeedButton15, &TFormMain::SpeedButton15Click},
                             std::pair{SpeedButton18, &TFormMain::SpeedButton18Click},
                             std::pair{SpeedButton19, &TFormMain::SpeedButton19Click},
                             std::pair{SpeedButton23, &TFormMain::SpeedButton23Click}}) {
    const auto fn = button.second;  // a named copy: a lambda may not capture a structured binding
    connect(button.first, &QToolButton::clicked, this,
            [this, fn] { tv::runGuarded(this, [this, fn] { (this->*fn)(); }); });
  }
  if (MainPage)
    connect(MainPage, &QTabWidget::currentChanged, this, [this](int index) {
      if (MainPage->widget(index) == TabSheet8) tv::runGuarded(this, [this] { TabSheet8Show(); });
    });

  // The tab's lines of the work space.
  using namespace tv::workspace;
  // The entries are bound to the fields of prices() by address and not to the widgets.
  // SPFindItsClick therefore copies the widgets into these fields before saving, and the steps
  // "prices.text" and "prices.filters" copy them back.
  tv::PricesGlobals& p = tv::prices();
  addEntry(text(4, QStringLiteral("FIND_ITS"), &p.find_its_edit));
  addEntry(number(5, QStringLiteral("FIND_ITS_POST"), &p.find_its_combo9, /*zeroBeforeRead=*/true));
  addEntry(number(6, QStringLiteral("FIND_ITS_CNT"), &p.find_its_combo8, /*zeroBeforeRead=*/true));
  // The combos must have their items before a saved index can be set, hence the lower number here
  // than for "prices.filters".
  addStep({10, QStringLiteral("prices.lists"), [this] {
             // Only the first apply of this window fills the lists.
             if (ComboBox8->property("filled").toBool()) return;
             // The mark is kept as a property of the widget itself, so it lives exactly as long as
             // the combo that was filled.
             ComboBox8->setProperty("filled", true);
             const auto& id = tv::shell().identity;
             const QSignalBlocker block(ComboBox8);
             ComboBox8->clear();
             ComboBox8->addItem(kAllCountries);
             // Entry 0 of the country lists is skipped and "Все страны" takes its place, so combo
             // index i is also list index i. SPFindItsClick depends on this when it reads
             // cntr_id[k].
             for (int i = 1; i < id.cntr_nmru.size() && i < id.cntr_buk2.size(); ++i)
               ComboBox8->addItem(id.cntr_nmru[i] + u'(' + id.cntr_buk2[i] + u')');
             ComboBox8->setCurrentIndex(0);
             fillPosts(CBPostIts);
             FillItsEditor();
           }});
  addStep({22, QStringLiteral("prices.text"), [this] { EditFnIts->setText(tv::prices().find_its_edit); }});
  addStep({23, QStringLiteral("prices.filters"), [this] {
             // Blocked so that restoring the saved choice does not run the change handlers of the
             // two boxes.
             const QSignalBlocker b1(CBPostIts), b2(ComboBox8);
             setIndexIfPresent(CBPostIts, tv::prices().find_its_combo9);
             setIndexIfPresent(ComboBox8, tv::prices().find_its_combo8);
           }});
}

// The row count includes row 0, which is hidden here after the reset; prices are kept from row 1
// on. ItsClearGrid(2) thus shows a single empty row.
void TFormMain::ItsClearGrid(int rows) {
  TV_WINDOW_THREAD();
  SgItsModel->reset(rows);
  SgIts->setRowHidden(0, true);
}

// Takes the posts anew from the shared lists when the tab is opened, so changes in those lists
// appear; the choice returns to "Все".
void TFormMain::TabSheet8Show() {
  TV_WINDOW_THREAD();
  fillPosts(CBPostIts);
}

// A lost selection (-1) falls back to the first entry. setCurrentIndex(0) emits the signal again,
// but the nested call finds index 0 and ends there. An empty box is left alone.
void TFormMain::ComboBox8Change() {
  TV_WINDOW_THREAD();
  if (ComboBox8->currentIndex() == -1 && ComboBox8->count() > 0) ComboBox8->setCurrentIndex(0);
}

void TFormMain::CBPostItsChange() {
  TV_WINDOW_THREAD();
  if (CBPostIts->currentIndex() == -1 && CBPostIts->count() > 0) CBPostIts->setCurrentIndex(0);
}

// A new date is stored and saved at once, without waiting for a search.
void TFormMain::DateTimePicker6Change() {
  TV_WINDOW_THREAD();
  tv::prices().find_its_dto = DateTimePicker6->date();
  SaveWorkSpace();
}

void TFormMain::DateTimePicker7Change() {
  TV_WINDOW_THREAD();
  tv::prices().find_its_dtd = DateTimePicker7->date();
  SaveWorkSpace();
}

// Stores the filters, stops a search that is still running, empties the grid and starts a
// TMyTread8 with a copy of the parameters. The worker gets its values through SearchParams, so
// later changes in the widgets do not reach a search already under way.
void TFormMain::SPFindItsClick() {
  TV_WINDOW_THREAD();
  tv::PricesGlobals& p = tv::prices();
  // The saved text is lower case, and that is what the field shows after a restore; prepareText
  // below still gets the text as typed.
  const QString lower = EditFnIts->text().toLower();
  p.find_its_combo9 = CBPostIts->currentIndex();
  p.find_its_combo8 = ComboBox8->currentIndex();
  p.find_its_edit = lower;
  p.find_its_dto = DateTimePicker6->date();
  p.find_its_dtd = DateTimePicker7->date();
  SaveWorkSpace();

  const tv::its::PreparedText t = tv::its::prepareText(EditFnIts->text());
  p.its_fnd = t.its_fnd;
  p.its_text_find = t.its_text_find;
  // Unless prepareText reports new words, the word list and its count keep the values of the
  // earlier search. They are changed together so that cnt_array1 matches the list.
  if (t.wordsReplaced) {
    p.text_word2 = t.text_word2;
    p.cnt_array1 = t.text_word2.size();
  }

  // Asks the worker to stop and forgets it. With the pointer cleared, the finished handler of the
  // old worker no longer matches and cannot touch the state of a newer search.
  const auto cancelRunning = [&p] {
    if (auto* w = qobject_cast<tv::TMyTread8*>(p.MyTreadIts.data())) w->Terminate();
    p.MyTreadIts = nullptr;
  };
  // An empty text during a running search just cancels that search and asks the user to try again;
  // the next click starts the full list. With a non-empty text the old search is cancelled and
  // replaced at once.
  if (p.its_fnd.isEmpty() && p.sync_its) {
    PanelInfo->setText(QStringLiteral("Идет обработка попробуйте еще раз!"));
    cancelRunning();
    // Has to be reset by hand: the cancelled worker is no longer MyTreadIts, so its finished
    // handler will not do it, and the next empty search would be refused again.
    p.sync_its = false;
    return;
  }
  cancelRunning();
  ItsClearGrid(SgItsModel->rowCount());
  // Rates are cached for one search; emptying the cache makes ItsGrid read them again through
  // FindReadKod.
  p.rateCache.clear();
  // The period flag is set for an empty search text alone: no text gives 1 and withDate true,
  // while a text such as "8703" gives 0 and withDate false.
  p.find_with_date = p.its_fnd.isEmpty() ? 1 : 0;

  tv::its::SearchParams params;
  params.byCode = p.its_text_find == 1;
  params.its_fnd = p.its_fnd;
  params.withDate = p.find_with_date == 1;
  const auto& id = tv::shell().identity;
  const int k = ComboBox8->currentIndex();
  // Index 0 is "Все страны" and -1 is no selection; both leave countryId unset. The upper test
  // covers a combo longer than the id list.
  if (k > 0 && k < id.cntr_id.size()) params.countryId = id.cntr_id[k];
  // Posts are looked up by caption and not by index, so one caption can give several ids.
  if (CBPostIts->currentIndex() > 0)
    params.postIds = tv::its::postIdsNamed(CBPostIts->currentText(), tv::lists().id_post_combo,
                                           tv::lists().name_post_combo);
  // The period covers whole days: the same date in both pickers still spans from 00:00:01 to
  // 23:59:59 and is not empty.
  params.from = QDateTime(DateTimePicker6->date(), QTime(0, 0, 1));
  params.to = QDateTime(DateTimePicker7->date(), QTime(23, 59, 59));
  params.identity = id.global_ident;

  auto* worker = new tv::TMyTread8(params);
  p.MyTreadIts = worker;
  // Set before the start, so that the finished handler cannot clear the flag before it has been
  // raised.
  p.sync_its = true;
  QPointer<tv::TMyTread8> guard(worker);
  // The window is the context object, so the handler runs in the window's thread and not in the
  // worker's. By then the worker may already be deleted; the QPointer turns null in that case and
  // the test below fails cleanly.
  connect(worker, &QThread::finished, this, [guard] {
    tv::PricesGlobals& pg = tv::prices();
    // Just the current worker may clear the flag. One that was cancelled and finishes late fails
    // this comparison and leaves the newer search marked as running.
    if (guard && pg.MyTreadIts == guard.data()) {
      pg.sync_its = false;
      pg.MyTreadIts = nullptr;
    }
  });
  worker->startDetached();
}

void TFormMain::SetProgressPos2(qint64 position) {
  TV_WINDOW_THREAD();
  ProgressBar1->setValue(static_cast<int>(position));
}

// One row more than the count, for the hidden row 0: 25 records need 26 rows and occupy 1 to 25.
// The row is hidden again after the resize.
void TFormMain::SetProgressMax2(qint64 count) {
  TV_WINDOW_THREAD();
  ProgressBar1->setMaximum(static_cast<int>(count));
  ProgressBar1->setVisible(true);
  SgItsModel->resize(static_cast<int>(count) + 1);
  SgIts->setRowHidden(0, true);
}

// The bar goes away at the maximum; a stop at a lower position leaves it visible.
void TFormMain::SetProgressStop2(qint64 position) {
  TV_WINDOW_THREAD();
  if (position == ProgressBar1->maximum()) ProgressBar1->setVisible(false);
}

// Puts one record of the search into the row whose number it carries. A negative number is
// ignored, and 0 empties the grid down to one blank row. Ids in fields 10, 11 and 12 are turned
// into the post, country and currency texts of columns 4, 6 and 7.
void TFormMain::ItsGrid(const QString& record) {
  TV_WINDOW_THREAD();
  const int n = tv::its::recordNumber(record);
  if (n < 0) return;
  if (n == 0) {
    ItsClearGrid(2);
    return;
  }
  // Lets a record arrive for a row that does not exist yet: with 2 rows, record 5 enlarges the
  // grid to 6.
  if (n >= SgItsModel->rowCount()) SgItsModel->resize(n + 1);
  QStringList f = tv::its::rowFields(record);
  tv::PricesGlobals& p = tv::prices();
  // FindReadKod runs once per distinct code and search; further rows with the same code take the
  // cached value, even if it is empty.
  if (!f[1].isEmpty()) {
    auto it = p.rateCache.find(f[1]);
    if (it == p.rateCache.end()) it = p.rateCache.insert(f[1], FindReadKod(f[1]));
    f[8] = it.value();
  }
  const auto& id = tv::shell().identity;
  const auto& l = tv::lists();
  const QString post = tv::its::postName(f[10], l.id_post_data, l.name_post_data);
  const QString country = tv::its::countryText(f[11], id.cntr_id, id.cntr_buk2, id.cntr_nmru);
  const QString currency = tv::its::currencyText(f[12], id.val_id, id.val_buk);
  // An id that gives no text keeps what the row already shows instead of blanking the cell.
  f[4] = post.isEmpty() ? SgItsModel->field(n, 4) : post;
  f[6] = country.isEmpty() ? SgItsModel->field(n, 6) : country;
  f[7] = currency.isEmpty() ? SgItsModel->field(n, 7) : currency;
  SgItsModel->setRow(n, f);
  // Word wrap is off in the view, so the height follows from the wrapped name. Comparing first
  // avoids a new layout of the grid for rows that already fit.
  const int height = tv::its::rowHeightFor(tv::its::wrapName(f[2]).size());
  if (SgIts->rowHeight(n) != height) SgIts->setRowHeight(n, height);
}

// Shows the note of the row and, if the row has a code, enables the row buttons. Field 18 equal to
// "1" marks an excluded price, so the same button then offers to restore it.
void TFormMain::SgItsClick() {
  TV_WINDOW_THREAD();
  const int r = SgIts->currentIndex().row();
  LAbelNOtes->setText(SgItsModel->field(r, 20));
  if (SgItsModel->field(r, 1).isEmpty()) return;
  for (QToolButton* b : {SpeedButton18, SpeedButton19, SpeedButton23}) b->setEnabled(true);
  SpeedButton19->setText(SgItsModel->field(r, 18) == u"1" ? QStringLiteral("Восстановить")
                                                          : QStringLiteral("Исключить"));
}

// Uses the button's click, so a double click on a row without a code opens nothing while the
// button is still disabled. On a priced row the first click has already enabled it through
// SgItsClick.
void TFormMain::SgItsDblClick() {
  TV_WINDOW_THREAD();
  SpeedButton18->click();
}

// Copies the one cell last made current, although the view selects whole rows.
void TFormMain::SgItsCopy() {
  TV_WINDOW_THREAD();
  const tv::PricesGlobals& p = tv::prices();
  const QString text = SgItsModel->field(p.sl_row_its, p.sl_col_its);
  QApplication::clipboard()->setText(text);
  ShowMess(QStringLiteral("Скопировано в буфер:[") + text + u']');
}

// N4Click serves every grid of the shared menu (src/analysis/FormMainAnalysisJournal.cpp).

void TFormMain::SpeedButton23Click() {}

// Asks the service for the risks of a code and parses them into prices().rsk. Failures are
// reported in PanelInfo and not returned, so callers look at my_rsk_cnt.
void TFormMain::Find_rsk(const QString& code, const QString& country) {
  TV_WINDOW_THREAD();
  tv::PricesGlobals& p = tv::prices();
  // Zeroed before anything can fail, so an early return cannot leave the count of the previous
  // code behind.
  p.rsk.my_rsk_cnt = 0;
  if (!myfunc::InetTrue()) {
    PanelInfo->setText(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  const tv::service::Result res =
      tv::its::awaitRequest(tv::its::rimkRequest(code, country, tv::shell().identity.global_ident));
  if (!res.ok) {
    PanelInfo->setText(QStringLiteral("Ошибка запроса RSK:[") + res.error + u']');
    return;
  }
  tv::NewFind_out_rsk(tv::ReadCodeOpenKey16(res.body), p.rsk);
}

void TFormMain::ShowMeRisk(const QString& code) {
  TV_WINDOW_THREAD();
  static const QRegularExpression digit(QStringLiteral("\\d"));
  // A text without a single digit cannot be a code, so no request is sent for it.
  if (!code.contains(digit)) return;
  const auto& id = tv::shell().identity;
  // Without the combo, or with its first entry chosen, k is 0 or less: the request carries an
  // empty country and the rows are labelled "Другие страны".
  const int k = ComboBox6 ? ComboBox6->currentIndex() : 0;
  Find_rsk(code, k > 0 ? id.cntr_buk2.value(k) : QString());
  const tv::RiskState& r = tv::prices().rsk;
  if (r.my_rsk_cnt == 0 || !StringGridRsk) return;
  const QString country = k > 0 ? id.cntr_nmru.value(k) : QStringLiteral("Другие страны");
  StringGridRsk->clearContents();
  StringGridRsk->setRowCount(r.my_rsk_cnt);
  for (int i = 0; i < r.my_rsk_cnt; ++i) {
    // value(i) gives an empty cell where one of the lists is shorter than my_rsk_cnt. The order
    // here is the column order of the grid, and the loop below counts on seven cells.
    const QString cells[] = {QString::number(i + 1),    r.my_prikaz_rsk.value(i), country,
                             r.my_country_rsk.value(i), r.my_edizm_rsk.value(i),  r.my_brend_rsk.value(i),
                             r.my_utoch_rsk.value(i)};
    for (int c = 0; c < 7; ++c) StringGridRsk->setItem(i, c, new QTableWidgetItem(cells[c]));
  }
}

void TFormMain::FillItsEditor() {
  TV_WINDOW_THREAD();
  if (TFormIts* f = tv::windows().FormIts) f->FillCombos();
}

// Opens the editor for a new price. The id is emptied so that the one left by an earlier edit or
// exclusion is not carried over to the new price.
void TFormMain::SpeedButton15Click() {
  TV_WINDOW_THREAD();
  TFormIts* f = tv::windows().FormIts;
  if (!f) return;
  f->setWindowTitle(QStringLiteral("Добавить согласованную цену"));
  for (QLineEdit* e : {f->Edit1, f->Edit3, f->Edit6, f->Edit2, f->Edit4, f->Edit5}) e->clear();
  f->Memo1->clear();
  tv::prices().id_update_its.clear();
  tv::prices().commn.clear();
  f->ComboBox3->clear();
  // Here the list has no "Все" in front, so combo index j is list index j, as SpeedButton18Click
  // expects.
  f->ComboBox3->addItems(tv::lists().name_post_combo);
  f->ComboBox3->setCurrentIndex(f->ComboBox3->count() > 0 ? 0 : -1);
  f->exec();
}

// Loads the current row into the editor and opens it. Everything that can refuse the row, that is
// no row, no code or a bad date, is tested before the editor is touched.
void TFormMain::SpeedButton18Click() {
  TV_WINDOW_THREAD();
  TFormIts* f = tv::windows().FormIts;
  if (!f) return;
  const int r = SgIts->currentIndex().row();
  // Covers both -1, when nothing is current, and the hidden row 0.
  if (r < 1) return;
  const auto field = [&](int i) { return SgItsModel->field(r, i); };
  QString code = field(1);
  // The grid may show a code in groups; "8703 23" goes to the editor and to the risk request as
  // "870323".
  code.remove(u' ');
  if (code.isEmpty()) return;
  // The agreement date comes first: a row whose date cannot be read opens nothing.
  QString dateText = field(5);
  // Dashes become dots, so both ways of writing the date pass the one format below.
  dateText.replace(u'-', u'.');
  const QDate date = QDate::fromString(dateText, QStringLiteral("dd.MM.yyyy"));
  if (!date.isValid()) {
    tv::Ui::error(QStringLiteral("Неверная дата: ") + field(5), this);
    return;
  }
  f->setWindowTitle(QStringLiteral("Изменить согласованную цену"));
  f->Edit1->setText(code);
  f->Memo1->setPlainText(field(2));
  f->Edit3->setText(field(15));
  f->Edit2->setText(field(19));
  f->Edit6->setText(field(3));
  f->Edit4->setText(field(16));
  f->Memo2->setPlainText(field(20));
  f->Edit5->setText(field(17));
  tv::PricesGlobals& p = tv::prices();
  p.id_update_its = field(13);
  const auto& id = tv::shell().identity;
  const auto& l = tv::lists();
  for (int j = 0; j < l.id_post_combo.size(); ++j)
    if (l.id_post_combo[j] == field(10) && j < f->ComboBox3->count()) f->ComboBox3->setCurrentIndex(j);
  QString alpha2;
  // The editor's country combo has no item for list entry 0, so it lags by one: cntr_id[5] selects
  // item 4. The alpha-2 code found on the way is needed for the risk rows.
  for (int i = 1; i < id.cntr_id.size(); ++i)
    if (id.cntr_id[i] == field(11) && i - 1 < f->ComboBox2->count()) {
      f->ComboBox2->setCurrentIndex(i - 1);
      alpha2 = id.cntr_buk2.value(i);
    }
  for (int i = 0; i < id.val_id.size(); ++i)
    if (id.val_id[i] == field(12) && i < f->ComboBox1->count()) f->ComboBox1->setCurrentIndex(i);
  p.ItsDate = date;
  f->DateTimePicker1->setDate(date);
  f->ComboBox4->setCurrentIndex(field(14) == u"1" ? 1 : 0);
  // Comes before exec, which does not return until the dialog is closed.
  f->ReadTnvedRsk(code, alpha2);
  f->exec();
}

void TFormMain::SpeedButton19Click() {
  TV_WINDOW_THREAD();
  const int r = SgIts->currentIndex().row();
  if (r < 1) return;
  tv::PricesGlobals& p = tv::prices();
  QString question;
  // del_update_its takes the state wanted, the opposite of the present one: "1" to exclude a price
  // in force, "0" to restore an excluded one.
  if (SgItsModel->field(r, 18) != u"1") {
    p.del_update_its = QStringLiteral("1");
    question = QStringLiteral("Запретить действие кода: ");
  } else {
    p.del_update_its = QStringLiteral("0");
    question = QStringLiteral("Восстановить действие кода: ");
  }
  if (tv::Ui::ask(question + SgItsModel->field(r, 1) + QStringLiteral(" ?"),
                  QStringLiteral("Предупреждение!"), tv::UiIcon::Warning, tv::UiYes | tv::UiNo, tv::UiNo,
                  this) != tv::UiYes)
    return;
  p.id_update_its = SgItsModel->field(r, 13);
  TFormInst::DelIts();
  // The caption is taken from the row again and not from del_update_its, so it stays as it was if
  // the exclusion did not change field 18.
  SpeedButton19->setText(SgItsModel->field(r, 18) == u"1" ? QStringLiteral("Восстановить")
                                                          : QStringLiteral("Исключить"));
}

// Writes the saved values into the current row, so the grid is up to date without a new search. If
// the price was saved for several posts, the row shows the last one. The height is set again
// because the name may have changed its length.
void TFormMain::ItsApplySaved(const tv::its::ItsValues& v) {
  TV_WINDOW_THREAD();
  const int r = SgIts->currentIndex().row();
  if (r < 1) return;
  QStringList row = SgItsModel->row(r);
  const auto& id = tv::shell().identity;
  const auto& l = tv::lists();
  tv::its::applySaved(row, v,
                      tv::its::postName(v.postIds.isEmpty() ? QString() : v.postIds.last(), l.id_post_combo,
                                        l.name_post_combo),
                      tv::its::countryText(v.countryId, id.cntr_id, id.cntr_buk2, id.cntr_nmru),
                      tv::its::currencyText(v.currencyId, id.val_id, id.val_buk));
  SgItsModel->setRow(r, row);
  SgIts->setRowHeight(r, tv::its::rowHeightFor(tv::its::wrapName(row[2]).size()));
}

// Field 18 lies beyond the shown columns, so the whole viewport is repainted to let the row change
// its look.
void TFormMain::ItsMarkExcluded(const QString& del) {
  TV_WINDOW_THREAD();
  const int r = SgIts->currentIndex().row();
  if (r < 1) return;
  SgItsModel->setField(r, 18, del);
  SgIts->viewport()->update();
}

// Asks for the agreed prices of a code and returns the chosen one as text. A failed request, an
// empty reply and a reply without records all give an empty string. A single record is the answer
// as it stands; the "Work" filter applies when there are several.
QString TFormMain::Find_its(const QString& code, const QString& fncd, const QString& fnip,
                            const QString& infstr) {
  tv::service::Request r;
  r.readTimeoutMs = 5000;
  r.fields << QStringLiteral("FNSD=") + code << QStringLiteral("FNCD=") + fncd
           << QStringLiteral("GLIN=") + tv::shell().identity.global_ident << QStringLiteral("FNIP=") + fnip;
  const tv::service::Result res = tv::its::awaitRequest(r);
  if (!res.ok || res.body.isEmpty()) return QString();
  const QVector<tv::ItsRecord> records = tv::parseItsRecords(res.body);
  if (records.isEmpty()) return QString();
  if (records.size() == 1) return tv::itsChoiceText(records.first());
  QVector<tv::ItsRecord> current;
  for (const tv::ItsRecord& rec : records)
    if (rec.TW == u"Work") current << rec;
  TFormSelectIts* chooser = tv::windows().FormSelectIts;
  if (!chooser || current.isEmpty()) return QString();
  chooser->fill(current, code, -1);
  chooser->setWindowTitle(code + QStringLiteral(" [") + infstr + u']');
  // One price in force needs no choice: it is the result.
  chooser->selest_data = chooser->selectedChoice();
  if (current.size() > 1) chooser->exec();
  return chooser->selest_data;
}

// Asks for many rows in one request. The reply is cut at "<RIEND>", and each piece names its own
// row in the "<RI>" tag, so the order of the pieces does not matter. On a failure the message goes
// to text_resp_its and the rows stay unchanged.
void TFormMain::NewFind_its(const QString& batchList) {
  tv::service::Request r;
  r.readTimeoutMs = 5000;
  r.fields << QStringLiteral("FNSD2=") + batchList
           << QStringLiteral("GLIN=") + tv::shell().identity.global_ident
           << QStringLiteral("GLFL=") + tv::inv().file_excel;
  const tv::service::Result res = tv::its::awaitRequest(r);
  QString& resp = tv::prices().text_resp_its;
  if (!res.ok) {
    resp = QStringLiteral("Ошибка запроса данных итс:[") + res.error + QStringLiteral("]\n\r");
    return;
  }
  if (res.body.isEmpty()) {
    resp = QStringLiteral("[Сервер не ответил [ITS]\n\r");
    return;
  }
  // A reference to the shared list: pieces are written in place, and rows that the reply does not
  // mention keep their text.
  QStringList& rows = tv::inv().text_row_tnved;
  for (const QString& piece : res.body.split(QStringLiteral("<RIEND>"))) {
    bool ok = false;
    const int row =
        myfunc::FindTag2(QStringLiteral("<RI>"), QStringLiteral("</RI>"), piece).trimmed().toInt(&ok);
    // Drops pieces without a usable number, such as the empty rest after the last "<RIEND>". A
    // piece with <RI>7</RI> is stored at index 7, and the list is first filled up with empty
    // strings to 8 entries.
    if (!ok || row < 0) continue;
    while (rows.size() <= row) rows << QString();
    rows[row] = piece;
  }
}
