/*
 * Turns the records of a statistics search into rows of a table window and narrows them by two
 * check lists, one for posts and one for КТС marks. openResult and openOlder create a window,
 * enter it in the registry, load storedRows and show it. A tick in either list runs
 * CheckListBox1ClickCheck, which filters storedRows afresh and hands the remaining rows to the
 * model. The model also holds the wrapped description lines that applyRowHeights measures, so that
 * call has to follow setRows. filtering_ marks list changes made by the code itself, and the
 * current cell is kept in the program-wide analysis state, where the double-click copy looks up
 * its row.
 */
#include "analysis/FormStat.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

#include "analysis/AnalysisGlobals.h"
#include "analysis/CustomsCheckLists.h"
#include "analysis/StatJournal.h"
#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/Windows.h"
#include "common/RuFormat.h"
#include "common/Seams.h"

using tv::named;

namespace tv {

// The stored text stays untouched in rows_; the small letters and line breaks are added for the
// display role only. An editor and the copy functions therefore work on the raw value. Rows
// shorter than the column asked for give an empty text, because value() is used instead of an
// index.
QVariant StatRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const QStringList& row = rows_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      // long descriptions wrap and keep their case; every other text shows small Latin letters
      if (index.column() == 4 && wraps_.value(index.row()).size() > 1)
        return wraps_[index.row()].join(QLatin1Char('\n'));
      return stat::smallLatin(row.value(index.column()));
    case Qt::EditRole:
      return row.value(index.column());
    case Qt::BackgroundRole: {
      if (index.column() == 0) return QColor(0xFF, 0xFF, 0xE1);
      // Value 14 is the mark and lies past the last shown column, 13. A row with both value 0 and
      // value 1 empty, such as the placeholder from setRows, gets no colour at all.
      const QColor c =
          row.value(1).isEmpty() && row.value(0).isEmpty() ? QColor() : stat::markColour(row.value(14));
      return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::ForegroundRole:
      return QColor(Qt::black);
    case Qt::TextAlignmentRole:
      return int(Qt::AlignLeft | Qt::AlignTop);
    default:
      return {};
  }
}

QVariant StatRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return stat::smallLatin(headers_.value(section));
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags StatRowsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// Pads a short row with empty texts until the column exists, so writing column 4 of a two-value
// row first adds columns 2, 3 and 4. The edit reaches only the model's rows: storedRows keeps its
// text, and the next filter run shows that again.
bool StatRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.row() >= rows_.size()) return false;
  QStringList& row = rows_[index.row()];
  while (row.size() <= index.column()) row << QString();
  row[index.column()] = value.toString();
  // The wrapped lines are derived from column 4, so they have to be renewed with it; the display
  // role would go on showing the old description otherwise.
  if (index.column() == 4) wraps_[index.row()] = stat::wrapDescription(row[4]);
  emit dataChanged(index, index);
  return true;
}

// Replaces all rows between the reset calls, so views drop their old indexes. wraps_ is rebuilt in
// the same order and must stay as long as rows_, since lines() and data() look it up by the same
// row number. After an empty list rowCount() is 1, not 0, which matters to code that counts rows
// through the model.
void StatRowsModel::setRows(QVector<QStringList> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  if (rows_.isEmpty()) rows_.append(QStringList(16, QString()));
  wraps_.clear();
  wraps_.reserve(rows_.size());
  for (const QStringList& row : rows_) wraps_.append(stat::wrapDescription(row.value(4)));
  endResetModel();
}

}  // namespace tv

namespace {

// Holds the windows made by openResult and openOlder, and not an instance constructed directly;
// the destructor tells the two kinds apart by this. A QPointer turns null when its window is
// deleted, so readers have to skip null entries.
QList<QPointer<TFormStat>>& registry() {
  static QList<QPointer<TFormStat>> windows;
  return windows;
}

// The position in this list carries meaning: item 0 is the one ticked at the start, and
// ktsItemColour takes the position as its argument. Mark n stands at position n + 2, so mark 3 is
// item 5. Neighbouring literals without a comma form one item; a comma put between them would
// shift every later position.
const char* const kKtsItems[] = {
    "Все",
    "Пустой",
    "0 - Таможенная стоимость не корректировалась и принята в сроки выпуска товаров ",
    "1 - товар выпущен с обеспечением уплаты таможенных платежей",
    "2 - товар выпущен без обеспечения уплаты таможенных платежей",
    "3 - таможенная стоимость скорректирована (уточнена) и принята в сроки выпуска товаров",
    "4 - при принятии решения по таможенной стоимости товаров, выпущенных с обеспечением уплаты таможенных "
    "платежей",
    "5 - при принятии решения по таможенной стоимости товаров, выпущенных без обеспечения уплаты таможенных "
    "платежей ",
    "6 - ктс в связи с выявлением в ходе проведения таможенного и валютного контроля (за исключением "
    "таможенной "
    "ревизии) дополнительных документов и сведений о товаре, его стоимости и обстоятельствах сделки, не "
    "известных "
    "на момент таможенного оформления товара",
    "7 - ктс по результатам таможенной ревизии, а также проверок, осуществляемых налоговыми и "
    "правоохранительными "
    "органами",
    "8 - ктс по решениям судебных органов \t",
    "9 - ктс по иным основаниям",
};

// The item belongs to the list as soon as it is constructed, so setting its flags and tick already
// emits itemChanged. Once the constructor has connected that signal, callers must set filtering_
// around this call, or each added item would start a filter run.
void addCheckItem(QListWidget* list, const QString& text, bool checked) {
  auto* item = new QListWidgetItem(text, list);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

TFormStat::TFormStat(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormStat"));
  setWindowTitle(QStringLiteral("Примеры декларирования"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
  QFont f = font();
  f.setPixelSize(13);
  setFont(f);
  resize(1242, 589);

  auto* page = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  page->addLayout(top);
  Panel2 = named<QLabel>(this, "Panel2", QStringLiteral("Пост:"));
  Panel1 = named<tv::ClickPanel>(this, "Panel1", QStringLiteral("Все"));
  Panel1->setFrameShape(QFrame::StyledPanel);
  Panel1->setMinimumWidth(457 - 28);
  SpeedButton1 = named<QToolButton>(this, "SpeedButton1", QStringLiteral("▼"));
  Panel3 = named<QLabel>(this, "Panel3", QStringLiteral("Признак КТС:"));
  Panel4 = named<tv::ClickPanel>(this, "Panel4", QStringLiteral("Все"));
  Panel4->setFrameShape(QFrame::StyledPanel);
  Panel4->setMinimumWidth(413 - 28);
  SpeedButton2 = named<QToolButton>(this, "SpeedButton2", QStringLiteral("▼"));
  Panel5 = named<QLabel>(this, "Panel5", QStringLiteral("Показано: 0"));
  SBFollow = named<QToolButton>(this, "SBFollow", QStringLiteral("★")) |
             tv::tip(QStringLiteral("Добавить в избранное"));
  for (QWidget* w :
       std::initializer_list<QWidget*>{Panel2, Panel1, SpeedButton1, Panel3, Panel4, SpeedButton2})
    top->addWidget(w);
  top->addStretch();
  top->addWidget(Panel5);
  top->addWidget(SBFollow);

  PageControl3 = named<QTabWidget>(this, "PageControl3");
  TabSheet8 = named<QWidget>(PageControl3, "TabSheet8");
  auto* sheet = new QVBoxLayout(TabSheet8);
  sheet->setContentsMargins(0, 0, 0, 0);
  SG1 = named<QTableView>(TabSheet8, "SG1");
  model = new tv::StatRowsModel(SG1);
  SG1->setModel(model);
  SG1->verticalHeader()->setVisible(false);
  SG1->verticalHeader()->setDefaultSectionSize(20);
  SG1->setSelectionMode(QAbstractItemView::ContiguousSelection);
  SG1->setSelectionBehavior(QAbstractItemView::SelectItems);
  QFont gridFont = SG1->font();
  gridFont.setPixelSize(11);
  SG1->setFont(gridFont);
  const int widths[14] = {29, 66, 143, 86, 259, 124, 124, 65, 53, 53, 52, 52, 50, 42};
  for (int c = 0; c < 14; ++c) SG1->setColumnWidth(c, widths[c]);
  sheet->addWidget(SG1);
  PageControl3->addTab(TabSheet8, QString());
  page->addWidget(PageControl3, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  ButClose = named<QToolButton>(this, "ButClose", QStringLiteral("Закрыть"));
  ButClose->setMinimumSize(101, 26);
  bottom->addWidget(ButClose);
  page->addLayout(bottom);

  // The two lists are placed by fixed geometry and belong to no layout. They lie over the table
  // when shown, which is why the methods that open them also raise them.
  CheckListBox1 = named<QListWidget>(this, "CheckListBox1");
  CheckListBox2 = named<QListWidget>(this, "CheckListBox2");
  tv::customs::prepareList(CheckListBox1);
  CheckListBox1->setGeometry(87, 31, 457, 226);
  CheckListBox2->setGeometry(635, 31, 594, 226);
  QFont ktsFont = CheckListBox2->font();
  ktsFont.setPixelSize(12);
  CheckListBox2->setFont(ktsFont);
  filtering_ = true;
  for (const char* text : kKtsItems) addCheckItem(CheckListBox2, QString::fromUtf8(text), false);
  filtering_ = false;
  for (QListWidget* l : {CheckListBox1, CheckListBox2}) l->setVisible(false);

  for (int k = 0; k < CheckListBox2->count(); ++k) {
    const QColor c = tv::stat::ktsItemColour(k);
    if (c.isValid()) CheckListBox2->item(k)->setBackground(c);
  }
  SG1->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: #FFFFE1; color: black; }"));
  QPalette pal = SG1->palette();
  pal.setColor(QPalette::Highlight, QColor(0x97, 0xD1, 0xF9));
  pal.setColor(QPalette::HighlightedText, Qt::black);
  SG1->setPalette(pal);
  SG1->setWordWrap(true);
  // Handled here because the table view's own Ctrl+C copies just the current cell, while
  // copySelection takes the whole block and its headers.
  tv::onKey(SG1, this, [this](QKeyEvent* key) {
    if (key->key() != Qt::Key_C || !(key->modifiers() & Qt::ControlModifier)) return false;
    copySelection();
    return true;
  });

  connect(ButClose, &QToolButton::clicked, this, &TFormStat::ButCloseClick);
  connect(SpeedButton1, &QToolButton::clicked, this, &TFormStat::SpeedButton1Click);
  connect(Panel1, &tv::ClickPanel::clicked, this, &TFormStat::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TFormStat::SpeedButton2Click);
  connect(Panel4, &tv::ClickPanel::clicked, this, &TFormStat::SpeedButton2Click);
  connect(SBFollow, &QToolButton::clicked, this, &TFormStat::SBFollowClick);
  connect(SG1, &QTableView::clicked, this, &TFormStat::SG1Click);
  connect(SG1, &QTableView::doubleClicked, this, &TFormStat::SG1DblClick);
  // The selection model exists only after setModel, so this connection has to come later than that
  // call. The row is stored counting from 1 and the column from 0: the cell in the third row and
  // first column gives grow1 = 3 and gcol1 = 0.
  connect(SG1->selectionModel(), &QItemSelectionModel::currentChanged, this, [](const QModelIndex& current) {
    if (!current.isValid()) return;
    tv::analysis().grow1 = current.row() + 1;
    tv::analysis().gcol1 = current.column();
  });
  int list = 0;
  for (QListWidget* l : {CheckListBox1, CheckListBox2}) {
    // The lambda captures list by value, so each connection keeps its own slot of clicked_: 0 for
    // the posts, 1 for the КТС marks. The clicked row is noted before the filter runs, because the
    // filter receives it along with the ticks.
    connect(l, &QListWidget::itemChanged, this, [this, l, list](QListWidgetItem* item) {
      if (filtering_) return;
      clicked_[list] = l->row(item);
      CheckListBox1ClickCheck();
    });
    // Moving the current row notes it without filtering. Clearing a list reports row -1, which is
    // passed over here.
    connect(l, &QListWidget::currentRowChanged, this, [this, list](int row) {
      if (!filtering_ && row >= 0) clicked_[list] = row;
    });
    ++list;
  }
  tv::fitCaptions(this);
}

// The QPointers still refer to this window at this point, since Qt clears them in the base class
// destructors. A registered copy removes just its own entry and returns; an unregistered instance
// goes on to delete the copies.
TFormStat::~TFormStat() {
  tv::detachHooks(this);
  auto& r = registry();
  if (r.contains(this)) {
    r.removeAll(this);
    return;
  }
  // the design-time instance takes its copies with it
  deleteResultWindows();
}

// Closed windows are included, as closing only hides them.
QList<TFormStat*> TFormStat::resultWindows() {
  QList<TFormStat*> out;
  for (const QPointer<TFormStat>& w : registry())
    if (w) out << w.data();
  return out;
}

// The registry is emptied before the first delete. Each window's destructor then finds itself
// unregistered and calls this function again, and that nested call ends at once on the empty
// registry. The loop runs over its own copy of the list.
void TFormStat::deleteResultWindows() {
  const QList<QPointer<TFormStat>> windows = registry();
  registry().clear();
  for (const QPointer<TFormStat>& w : windows) delete w.data();
}

// The window has no parent that would delete it, so its entry in the registry is what ties it to
// the program's cleanup. It is filled before it is shown.
TFormStat* TFormStat::openResult(const tv::stat::SearchParams& params, const QStringList& records,
                                 const QString& cntdek) {
  auto* w = new TFormStat(nullptr);
  registry().append(w);
  w->fill(params, records, cntdek);
  w->show();
  return w;
}

// Does by hand what fill does for a search, because the rows come ready made and the headers
// differ. params keeps its default value. The single default post entry pairs with the single item
// "Все", keeping postEntries parallel to the list.
TFormStat* TFormStat::openOlder(const QString& caption, const QVector<QStringList>& rows) {
  auto* w = new TFormStat(nullptr);
  registry().append(w);
  w->model->setHeaders({QString(), QStringLiteral("Дата"), QStringLiteral("№ ГТД"),
                        QStringLiteral("ТН ВЭД код"), QStringLiteral("Описание"), QStringLiteral("Страна"),
                        QStringLiteral("ИТС"), QStringLiteral("Платеж/кг"), QStringLiteral("Брутто/Нетто"),
                        QStringLiteral("Вес"), QString(), QString(), QString(), QString()});
  w->storedRows = rows;
  w->total = int(rows.size());
  w->postEntries = {tv::stat::PostEntry{}};
  w->filtering_ = true;
  w->CheckListBox1->clear();
  addCheckItem(w->CheckListBox1, QStringLiteral("Все"), true);
  w->CheckListBox2->item(0)->setCheckState(Qt::Checked);
  w->filtering_ = false;
  w->PageControl3->setTabText(0, caption);
  w->Panel5->setText(QStringLiteral("Показано: ") + QString::number(w->total));
  w->model->setRows(rows);
  w->applyRowHeights();
  w->setWindowTitle(QStringLiteral("Примеры декларирования: ") + tv::ru::formatDate(tv::Clock::now().date()));
  w->show();
  return w;
}

// Rows are numbered from 1, so records[0] becomes row 1. postEntries starts with one default entry
// that stands for "Все"; the entries gathered from value 15 of each row follow it, and item 1 of
// the post list thus belongs to postEntries[1].
void TFormStat::fill(const tv::stat::SearchParams& p, const QStringList& records, const QString& cntdek) {
  params = p;
  const auto& id = tv::shell().identity;
  const auto& directory = tv::analysis();
  storedRows.clear();
  storedRows.reserve(records.size());
  postEntries = {tv::stat::PostEntry{}};
  QStringList postItems;
  for (int i = 0; i < records.size(); ++i) {
    storedRows.append(tv::stat::recordRow(records[i], i + 1, id.cntr_buk2, id.cntr_nmru));
    tv::stat::addPostEntries(storedRows.last().value(15), directory, &postEntries, &postItems);
  }
  total = records.size();
  filtering_ = true;  // the lists are being built, not clicked
  CheckListBox1->clear();
  addCheckItem(CheckListBox1, QStringLiteral("Все"), true);
  for (const QString& item : postItems) addCheckItem(CheckListBox1, item, false);
  CheckListBox2->item(0)->setCheckState(Qt::Checked);
  filtering_ = false;
  PageControl3->setTabText(0, tv::stat::queryLine(p, total, cntdek));
  Panel5->setText(QStringLiteral("Показано: ") + QString::number(total));
  // -1 means that nothing has been clicked yet, so the first filter run does not see a position
  // left from earlier rows.
  clicked_[0] = clicked_[1] = -1;
  model->setRows(storedRows);
  applyRowHeights();
  // The clock is read once so that the date and the time in the title belong to the same moment,
  // even around midnight.
  const QDateTime now = tv::Clock::now();
  setWindowTitle(QStringLiteral("Примеры декларирования: ") + tv::ru::formatDate(now.date()) +
                 QLatin1Char(' ') + tv::ru::formatTime(now.time()));
}

void TFormStat::ButCloseClick() { hide(); }

// The vertical header sets the row heights even though it is hidden. Only sections whose size
// differs are resized, which spares the view needless layout work on long results.
void TFormStat::applyRowHeights() {
  QHeaderView* v = SG1->verticalHeader();
  for (int r = 0; r < model->rowCount(); ++r) {
    const int h = tv::stat::rowHeight(model->lines(r));
    if (v->sectionSize(r) != h) v->resizeSection(r, h);
  }
}

// Always starts from storedRows and not from the rows on show, so loosening a filter brings rows
// back. The result also holds the ticks both lists should have, as one click may change other
// items, and these are written back before the summaries, rows and count line.
void TFormStat::CheckListBox1ClickCheck() {
  auto state = [this](QListWidget* l, int list) {
    tv::stat::ListState s;
    for (int k = 0; k < l->count(); ++k) s.checked << (l->item(k)->checkState() == Qt::Checked);
    s.clicked = clicked_[list];
    return s;
  };
  const tv::stat::FilterResult r =
      tv::stat::filterRows(storedRows, &postEntries, state(CheckListBox1, 0), state(CheckListBox2, 1), total);
  // Writing the ticks back changes items just as a click does. Without this flag and the blocker,
  // itemChanged would call this method again from within itself. The loop stops at the shorter of
  // list and result, leaving further items as they are.
  filtering_ = true;
  for (auto [l, checks] :
       {std::pair{CheckListBox1, &r.postChecked}, std::pair{CheckListBox2, &r.ktsChecked}}) {
    const QSignalBlocker block(l);
    for (int k = 0; k < l->count() && k < checks->size(); ++k)
      l->item(k)->setCheckState(checks->at(k) ? Qt::Checked : Qt::Unchecked);
    l->viewport()->update();
  }
  filtering_ = false;
  Panel1->setText(r.postSummary);
  Panel4->setText(r.ktsSummary);
  model->setRows(r.rows);
  applyRowHeights();
  Panel5->setText(r.countLine);
}

// Closes the other list first, so these two buttons never leave both open. isHidden() gives the
// list's own state, and the click turns it round.
void TFormStat::SpeedButton1Click() {
  CheckListBox2->setVisible(false);
  CheckListBox1->setVisible(CheckListBox1->isHidden());
  if (CheckListBox1->isVisible()) CheckListBox1->raise();
}

void TFormStat::SpeedButton2Click() {
  CheckListBox1->setVisible(false);
  CheckListBox2->setVisible(CheckListBox2->isHidden());
  if (CheckListBox2->isVisible()) CheckListBox2->raise();
}

void TFormStat::ComboCustomsDropDown() {
  CheckListBox1->setVisible(true);
  CheckListBox1->raise();
}

void TFormStat::ComboCustomsCloseUp() { CheckListBox1->setVisible(false); }

// The lists are ordinary child widgets and not popups, so they don't close by themselves when the
// user clicks elsewhere.
void TFormStat::SG1Click() {
  CheckListBox1->setVisible(false);
  CheckListBox2->setVisible(false);
}

// grow1 counts from 1, so 1 means row 0 and 0 gives -1, which is refused. The upper bound matters
// after filtering: with grow1 = 8 and three rows left, row 7 no longer exists. An empty text
// leaves the clipboard as it was.
void TFormStat::SG1DblClick() {
  const int row = tv::analysis().grow1 - 1;
  if (row < 0 || row >= model->rowCount()) return;
  const QString text = tv::stat::copyRow(model->rows()[row]);
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

// Finds the smallest rectangle around the selected cells and copies all of it. With rows 2 to 3
// and columns 1 to 4 selected, that is four headers and two rows of four cells. The cells come
// from the model's raw values, without the line breaks and small letters of the display.
void TFormStat::copySelection() {
  const QModelIndexList picked = SG1->selectionModel()->selectedIndexes();
  if (picked.isEmpty()) return;
  int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
  for (const QModelIndex& i : picked) {
    top = qMin(top, i.row());
    bottom = qMax(bottom, i.row());
    left = qMin(left, i.column());
    right = qMax(right, i.column());
  }
  const QStringList all = model->headers();
  QStringList headers;
  for (int c = left; c <= right; ++c) headers << all.value(c);
  QVector<QStringList> cells;
  for (int r = top; r <= bottom; ++r) {
    QStringList row;
    for (int c = left; c <= right; ++c) row << model->cell(r, c);
    cells << row;
  }
  QGuiApplication::clipboard()->setText(tv::stat::copyBlock(headers, cells));
}

// The button is disabled before the insert and enabled again only after an error, so a second
// click can't add the same search twice, while a failed one can be retried. The main window
// rereads its list in both cases.
void TFormStat::SBFollowClick() {
  SBFollow->setEnabled(false);
  QString statement, error;
  if (tv::stat::insertSearchRow(QStringLiteral("FollowLog"), params, &statement, &error)) {
    tv::Ui::inform(QStringLiteral("Добавлено в избранное"), QString(), tv::UiIcon::None, this);
  } else {
    tv::Ui::inform(QStringLiteral("Ошибка добавления в изюранное:[") + statement + QStringLiteral("] err:[") +
                       error + QLatin1Char(']'),
                   QString(), tv::UiIcon::None, this);
    SBFollow->setEnabled(true);
  }
  if (TFormMain* main = tv::windows().FormMain) main->ReadFollows();
}

// Ignoring the event keeps Qt from carrying out the close itself; the window stays alive, with its
// rows and filters, until the registry's cleanup deletes it.
void TFormStat::closeEvent(QCloseEvent* event) {
  hide();
  event->ignore();
}
