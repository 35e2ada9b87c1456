// Main window members of the trade statistics analysis: the search journal and the
// favourites of the analysis tab, and the shortcut menu shared by the grids of four tabs.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>

#include "analysis/AnalysisGlobals.h"
#include "analysis/StatFilter.h"
#include "analysis/StatJournalGrid.h"
#include "app/Db.h"
#include "app/EventHooks.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "common/myfunc.h"
#include "nomenclature/TnvedTree.h"
#include "prices/ItsGrid.h"

namespace {

// Item data of column 0: the values each row carries but does not show.
constexpr int kAllPeriodRole = Qt::UserRole;
constexpr int kImporterRole = Qt::UserRole + 1;
// Holds the Id of the database record behind the row. rerunFrom and BestGrdDelete take an empty
// value here as a sign that the row stands for no record.
constexpr int kIdRole = Qt::UserRole + 2;

// Row 0 is the header on clInfoBk; the cells show small Latin letters, long descriptions
// wrap and keep their case; selected cells on clMoneyGreen.
class JournalDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // The base call fills the option from the model first, and the lines after it overwrite colours
  // and text. Called before them, it keeps their changes; called last, it would undo the text. The
  // stored item text stays as loaded, so copying and re-running a search work with the original
  // case and without the added line breaks.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    option->palette.setColor(QPalette::Text, Qt::black);
    option->palette.setColor(QPalette::HighlightedText, Qt::black);
    option->palette.setColor(QPalette::Highlight, QColor(0xC0, 0xDC, 0xC0));
    if (index.row() == 0) {
      option->backgroundBrush = QColor(0xFF, 0xFF, 0xE1);
      // Without this the header row would take the green highlight when a row selection covers it.
      option->state &= ~QStyle::State_Selected;
      option->text = tv::stat::smallLatin(text);
      return;
    }
    option->backgroundBrush = QColor(Qt::white);
    // Column 4 is the description. A text of 166 characters still goes through smallLatin on one
    // line, while one of 167 is split by wrapJournalText, the same function loadGrid uses to work
    // out the row height.
    if (index.column() == 4 && text.size() > 166)
      option->text = tv::stat::wrapJournalText(text).join(QLatin1Char('\n'));
    else
      option->text = tv::stat::smallLatin(text);
  }
};

// loadGrid reads the result by position, counted from 0 in this list: Id is 0, CodTnved 2, DateDo
// 14. A column added anywhere but at the end shifts those numbers. %1 takes the table name, so
// both tables must have all of these columns.
const char* const kColumns =
    "SELECT Id, DateFind, CodTnved, NumDek, InfoTnved, Country, Brend, Factory, Impoter, BaseFind, StopNum, "
    "AllPeriod, StopPost, DateOt, DateDo FROM %1 ORDER BY DateFind DESC";

// Loads one table into its grid; false (and the grid as it was) when the read fails.
bool loadGrid(QTableWidget* grid, const QString& table, QString* statement, QString* error) {
  *statement = QString::fromLatin1(kColumns).arg(table);
  QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
  // The query runs before the grid is touched, which is what leaves the old rows in place on
  // failure. The statement is handed back as well, because the callers show it in their messages.
  if (!q.exec(*statement)) {
    *error = q.lastError().text();
    return false;
  }
  QVector<QStringList> rows;
  QVector<QStringList> hidden;
  while (q.next()) {
    // The order here is that of the grid columns, not of the SELECT: NumDek (3) comes before
    // CodTnved (2), and BaseFind (9) before Country (5). rerunFrom, menuRow and the delegate rely
    // on these positions. The first cell stays empty until the row number is known.
    rows << QStringList{QString(),
                        tv::stat::shownDate(q.value(1).toString()),
                        q.value(3).toString(),
                        q.value(2).toString(),
                        q.value(4).toString(),
                        q.value(9).toString(),
                        q.value(5).toString(),
                        q.value(10).toString(),
                        q.value(6).toString(),
                        q.value(7).toString(),
                        tv::stat::shownDate(q.value(13).toString()),
                        tv::stat::shownDate(q.value(14).toString())};
    // The order must match the roles set below: AllPeriod, Impoter, Id.
    hidden << QStringList{q.value(11).toString(), q.value(8).toString(), q.value(0).toString()};
  }
  // While rows are replaced, currentCellChanged must not write passing positions into the shared
  // analysis state. The callers read the current cell again once loading is over.
  const QSignalBlocker block(grid);
  // takeItem hands ownership to the caller, so the old items are deleted here. Counting starts at
  // 1 to keep the header cells of row 0.
  for (int r = 1; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c) delete grid->takeItem(r, c);
  // With no records the count is max(2, 1) = 2, with three records it is 4: the header plus the
  // data rows.
  grid->setRowCount(qMax(2, int(rows.size()) + 1));  // an empty table keeps one empty row
  QHeaderView* v = grid->verticalHeader();
  // Row 1 may still have the height of a long description from the previous load. When the table
  // is now empty, the loop below does not reach it, so it is reset here.
  v->resizeSection(1, 20);
  for (int r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < 12; ++c) grid->setItem(r + 1, c, new QTableWidgetItem(rows[r][c]));
    QTableWidgetItem* first = grid->item(r + 1, 0);
    // Numbers run downwards: with five records the first data row shows 5 and the last shows 1.
    first->setText(QString::number(rows.size() - r));
    first->setData(kAllPeriodRole, hidden[r][0]);
    first->setData(kImporterRole, hidden[r][1]);
    first->setData(kIdRole, hidden[r][2]);
    v->resizeSection(r + 1, tv::stat::journalRowHeight(int(tv::stat::wrapJournalText(rows[r][4]).size())));
  }
  return true;
}

// A cell without an item reads as empty text, so callers need no null check for the blank row or
// for a position outside the grid.
QString cellText(QTableWidget* grid, int row, int col) {
  const QTableWidgetItem* it = grid->item(row, col);
  return it ? it->text().trimmed() : QString();
}

}  // namespace

// Sets up both grids alike except for the column widths; the rows come later from loadGrid. The
// signal connections made here mean that a second call would run the handlers twice.
void TFormMain::BuildJournalGrids() {
  const int widths[2][12] = {{30, 105, 122, 150, 297, 41, 44, 36, 99, 109, 102, 72},
                             {30, 105, 122, 150, 309, 41, 44, 36, 84, 119, 89, 80}};
  int g = 0;
  // The order of this list picks the row of widths: g is 0 for HistoryGrid and 1 for BestGrd.
  for (QTableWidget* grid : {HistoryGrid, BestGrd}) {
    // setItemDelegate does not take ownership, so the grid is passed as parent and deletes the
    // delegate with itself.
    grid->setItemDelegate(new JournalDelegate(grid));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setWordWrap(true);
    QFont f = grid->font();
    f.setPixelSize(12);
    grid->setFont(f);
    for (int c = 0; c < 12; ++c) grid->setColumnWidth(c, widths[g][c]);
    ++g;
  }
  // Ctrl+C on the journal, Delete on the favourites.
  tv::onKey(HistoryGrid, this, [this](QKeyEvent* key) {
    if (key->key() != Qt::Key_C || !(key->modifiers() & Qt::ControlModifier)) return false;
    HistoryGridCopy();
    return true;
  });
  tv::onKey(BestGrd, this, [this](QKeyEvent* key) {
    if (key->key() != Qt::Key_Delete) return false;
    BestGrdDelete();
    return true;
  });
  // A reference to the shared analysis state. The two handlers below capture it and write to that
  // state long after this method has returned; HistoryGridCopy and BestGrdDelete read the
  // positions from there.
  auto& a = tv::analysis();
  connect(HistoryGrid, &QTableWidget::currentCellChanged, this, [&a](int row, int col) {
    a.grow4 = row;
    a.gcol4 = col;
  });
  connect(BestGrd, &QTableWidget::currentCellChanged, this, [&a](int row, int col) {
    a.grow5 = row;
    a.gcol5 = col;
  });
  connect(HistoryGrid, &QTableWidget::cellDoubleClicked, this,
          [this] { tv::runGuarded(this, [this] { HistoryGridDblClick(); }); });
  connect(BestGrd, &QTableWidget::cellDoubleClicked, this,
          [this] { tv::runGuarded(this, [this] { BestGrdDblClick(); }); });
}

void TFormMain::BuildSharedGridMenu() {
  // The agreed-price tab made the menu with N4 and its own popup on SgIts; the other
  // items join it in their order: N7, N4, N5, N6.
  if (!PopupMenu2) {
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
  }
  // Remembered before N4 may be created, because the click handler is connected further down only
  // for an N4 made here. Connecting an existing one again could run its action twice for one
  // click.
  const bool hadN4 = N4 != nullptr;
  if (!hadN4) {
    N4 = PopupMenu2->addAction(QStringLiteral("Перейти в ТН ВЭД коды"));
    N4->setObjectName(QStringLiteral("N4"));
  }
  N7 = new QAction(QStringLiteral("Примеры декларирования"), PopupMenu2);
  N7->setObjectName(QStringLiteral("N7"));
  // insertAction places N7 in front of N4, whereas addAction appends, which gives the separator
  // and N6 their place at the end.
  PopupMenu2->insertAction(N4, N7);
  N5 = PopupMenu2->addSeparator();
  N5->setObjectName(QStringLiteral("N5"));
  N6 = PopupMenu2->addAction(QStringLiteral("Очистить журнал"));
  N6->setObjectName(QStringLiteral("N6"));
  connect(N7, &QAction::triggered, this, [this] { tv::runGuarded(this, [this] { N7Click(); }); });
  if (!hadN4) connect(N4, &QAction::triggered, this, [this] { tv::runGuarded(this, [this] { N4Click(); }); });
  connect(N6, &QAction::triggered, this, [this] { tv::runGuarded(this, [this] { N6Click(); }); });
  connect(PopupMenu2, &QMenu::aboutToShow, this, [this] { PopupMenu2Popup(); });
  QAbstractItemView* grids[] = {StringGrid8, HistoryGrid, BestGrd, SGTnved};  // SgIts has its own opener
  for (QAbstractItemView* grid : grids) {
    if (!grid) continue;
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& pos) {
      const QModelIndex at = grid->indexAt(pos);
      // The menu commands work on the current row, so a right click first moves it to the cell
      // under the pointer. A click on blank space leaves the current row as it was.
      if (at.isValid()) grid->setCurrentIndex(at);
      // For a scrolling view the signal gives the position in viewport coordinates, hence the
      // mapping through the viewport and not the grid itself.
      PopupMenu2->popup(grid->viewport()->mapToGlobal(pos));
    });
  }
}

// Runs on aboutToShow, so the items fit the tab shown at that moment. N4 is hidden on TabSheet1,
// and N6 appears on TabSheet7 alone.
void TFormMain::PopupMenu2Popup() {
  QWidget* tab = MainPage->currentWidget();
  N7->setVisible(true);
  N4->setVisible(tab != TabSheet1);
  N6->setVisible(tab == TabSheet7);
}

namespace {

// The code, the word and the description of the current row on the tab shown.
bool menuRow(TFormMain* w, QString* code, QString* word, QString* description) {
  // Picks the grid by the visible tab, not by the grid that opened the menu. A result of false
  // means no current row or a tab without such a grid, and the callers then do nothing.
  QWidget* tab = w->MainPage->currentWidget();
  *word = QStringLiteral("kod");
  auto fromTable = [&](QTableWidget* grid, int codeCol, int descCol) {
    const int row = grid->currentRow();
    if (row < 0) return false;
    *code = cellText(grid, row, codeCol);
    *description = cellText(grid, row, descCol);
    return true;
  };
  if (tab == w->TabSheet9) {
    if (!fromTable(w->StringGrid8, 1, 2)) return false;
    // Column 12 of this grid can name another kind of search word; when it is empty, the default
    // "kod" stays.
    const QString kind = cellText(w->StringGrid8, w->StringGrid8->currentRow(), 12);
    if (!kind.isEmpty()) *word = kind;
    return true;
  }
  if (tab == w->TabSheet7)
    return fromTable(w->PageControl3->currentIndex() == 1 ? w->BestGrd : w->HistoryGrid, 3, 4);
  if (tab == w->TabSheet8 && w->SgIts && w->SgItsModel) {
    // An invalid current index gives row -1, which the next check catches.
    const int row = w->SgIts->currentIndex().row();
    if (row < 0) return false;
    *code = w->SgItsModel->field(row, 1).trimmed();
    *description = w->SgItsModel->field(row, 2).trimmed();
    return true;
  }
  if (tab == w->TabSheet1 && w->SGTnved && w->tnvedModel) {
    // Here the model is asked as cell(column, row), the reverse of field(row, column) in the
    // branch above.
    const int row = w->SGTnved->currentIndex().row();
    if (row < 0) return false;
    *code = w->tnvedModel->cell(1, row).trimmed();
    *description = w->tnvedModel->cell(2, row).trimmed();
    return true;
  }
  return false;
}

}  // namespace

void TFormMain::N7Click() {
  QString code, word, description;
  if (menuRow(this, &code, &word, &description)) DescTnvedStat(code, word, description);
}

void TFormMain::N4Click() {
  QString code, word, description;
  if (menuRow(this, &code, &word, &description)) GoToTnvedFromCell(code);
}

// No is the preselected answer, so confirming by habit does not delete the journal.
void TFormMain::N6Click() {
  if (tv::Ui::ask(QStringLiteral("Хотите удалить журнал поиска?"), QStringLiteral("Предупреждение!"),
                  tv::UiIcon::Warning, tv::UiYes | tv::UiNo, tv::UiNo, this) == tv::UiYes)
    ClearHistory();
}

void TFormMain::ClearHistory() {
  {
    const QSignalBlocker block(HistoryGrid);
    HistoryGrid->clearContents();
  }
  const QString sql = QStringLiteral("DELETE FROM StaticLog");
  QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
  if (!q.exec(sql))
    tv::Ui::inform(QStringLiteral("Ошибка удаления журнала:[") + sql + QStringLiteral("] err:[") +
                       q.lastError().text() + QLatin1Char(']'),
                   QString(), tv::UiIcon::None, this);
  // The same two rows that loadGrid leaves for an empty table.
  HistoryGrid->setRowCount(2);
}

void TFormMain::ReadHistoryAnaliz() {
  QString statement, error;
  const bool ok = loadGrid(HistoryGrid, QStringLiteral("StaticLog"), &statement, &error);
  // loadGrid blocks the grid's signals, so currentCellChanged has not updated these; without this
  // step a later copy could use a position from before the reload.
  tv::analysis().grow4 = HistoryGrid->currentRow();
  tv::analysis().gcol4 = HistoryGrid->currentColumn();
  if (!ok)
    tv::Ui::inform(QStringLiteral("Ошибка журналирования:[") + statement + QStringLiteral("] err:[") + error +
                       QLatin1Char(']'),
                   QString(), tv::UiIcon::None, this);
}

// The counterpart of ReadHistoryAnaliz for the favourites, with its own pair of positions.
// BestGrdDelete also calls it to rebuild the grid.
void TFormMain::ReadFollows() {
  QString statement, error;
  const bool ok = loadGrid(BestGrd, QStringLiteral("FollowLog"), &statement, &error);
  tv::analysis().grow5 = BestGrd->currentRow();
  tv::analysis().gcol5 = BestGrd->currentColumn();
  if (!ok)
    tv::Ui::inform(QStringLiteral("Ошибка чтения избранное:[") + statement + QStringLiteral("] err:[") +
                       error + QLatin1Char(']'),
                   QString(), tv::UiIcon::None, this);
}

void TFormMain::HistoryGridDblClick() { rerunFrom(HistoryGrid, true); }

void TFormMain::BestGrdDblClick() { rerunFrom(BestGrd, false); }

// Puts the stored search back into the filter controls and presses the search button. The flag
// tells whether the row comes from the journal or from the favourites.
void TFormMain::rerunFrom(QTableWidget* grid, bool journal) {
  // While a search waits for the service the filter keeps showing that search.
  if (statSearchBusy) {
    showStatSearchRunning();
    return;
  }
  const int row = grid->currentRow();
  // Refuses the header row, the blank row of an empty table, which has no item, and a row without
  // a record Id.
  if (row < 1 || !grid->item(row, 0) || grid->item(row, 0)->data(kIdRole).toString().isEmpty()) return;
  const QString dekl = cellText(grid, row, 2), code = cellText(grid, row, 3), info = cellText(grid, row, 4),
                base = cellText(grid, row, 5), country = cellText(grid, row, 6), top = cellText(grid, row, 7),
                brand = cellText(grid, row, 8), factory = cellText(grid, row, 9),
                from = cellText(grid, row, 10), to = cellText(grid, row, 11);
  const QString allPeriod = grid->item(row, 0)->data(kAllPeriodRole).toString().trimmed();
  const QString importer = grid->item(row, 0)->data(kImporterRole).toString().trimmed();
  // the dates are read first: one that is no date stops the re-run before anything changes
  QDate fromDate, toDate;
  // An empty date is passed over and its picker keeps its value. Text such as 31.02.2024 gives an
  // invalid QDate and ends the method with the filter untouched.
  for (auto [text, date] : {std::pair{&from, &fromDate}, std::pair{&to, &toDate}}) {
    if (text->isEmpty()) continue;
    *date = QDate::fromString(*text, QStringLiteral("dd.MM.yyyy"));
    if (!date->isValid()) {
      tv::Ui::error(QStringLiteral("Неверная дата: ") + *text, this);
      return;
    }
  }
  // the controls are set as a work space is: their change handlers do not run
  const QSignalBlocker b1(ComboBase), b2(ComboBox7), b3(DateTimePicker2), b4(DateTimePicker3), b5(CheckBox4);
  EditFindTnved->setText(code);
  EditFindInfo->setText(info);
  EditFindDekl->setText(dekl);
  // findText gives -1 for a base that is not in the list; the present choice then stays.
  const int baseAt = ComboBase->findText(base);
  if (baseAt >= 0) ComboBase->setCurrentIndex(baseAt);
  // The position in cntr_buk2 doubles as the index in ComboBox7, so the two lists must keep the
  // same order. An unknown country, or one beyond the end of the box, leaves the selection alone.
  const int countryAt = int(tv::shell().identity.cntr_buk2.indexOf(country));
  if (countryAt >= 0 && countryAt < ComboBox7->count()) ComboBox7->setCurrentIndex(countryAt);
  EditTop->setText(top);
  ComboBrend->setEditText(brand);
  ComboZavod->setEditText(factory);
  if (fromDate.isValid()) DateTimePicker2->setDate(fromDate);
  if (toDate.isValid()) DateTimePicker3->setDate(toDate);
  ComboImport->setEditText(importer);
  // The flag is stored as text, and the comparison is exact: "True" ticks the box, while "true",
  // "1" or an empty value clears it.
  CheckBox4->setChecked(allPeriod == QLatin1String("True"));
  // Must be set before the click, since click() runs directly connected handlers before it
  // returns.
  if (journal) tv::analysis().jurnal_true = true;
  // The signal blockers above last until the method ends, so those five controls stay silent
  // during the click too.
  ButFindAn->click();
}

// Copies the cell remembered in grow4 and gcol4, not the whole selection. If that cell has no
// item, the clipboard receives empty text.
void TFormMain::HistoryGridCopy() {
  const auto& a = tv::analysis();
  const QString text = cellText(HistoryGrid, a.grow4, a.gcol4);
  QGuiApplication::clipboard()->setText(text);
  tv::sendMessage(tv::Target::Main, tv::kMsgShowMess, QStringLiteral("Скопировано в буфер:[") + text + u']');
}

void TFormMain::BestGrdDelete() {
  const int row = tv::analysis().grow5;
  const QTableWidgetItem* first = BestGrd->item(row, 0);
  // The id stays empty for the header or a blank row. The question is still asked, but the DELETE
  // is then skipped.
  const QString id = row >= 1 && first ? first->data(kIdRole).toString() : QString();
  if (tv::Ui::ask(QStringLiteral("Хотите удалить запись № [") + id + QStringLiteral("] из избранного?"),
                  QStringLiteral("Предупреждение!"), tv::UiIcon::Warning, tv::UiYes | tv::UiNo, tv::UiNo,
                  this) != tv::UiYes)
    return;
  if (!id.isEmpty()) {
    const QString sql = QStringLiteral("DELETE FROM FollowLog WHERE Id = ?");
    QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
    q.prepare(sql);
    // The id is bound as a number through the placeholder, so the statement shown in an error
    // message contains the question mark and not the value.
    q.addBindValue(id.toLongLong());
    if (!q.exec())
      tv::Ui::inform(QStringLiteral("Ошибка удаления избранного:[") + sql + QStringLiteral("] err:[") +
                         q.lastError().text() + QLatin1Char(']'),
                     QString(), tv::UiIcon::None, this);
  }
  // Reloading renumbers the remaining rows and refreshes grow5, and it happens after a failed
  // delete as well, so the grid shows what the table really holds.
  ReadFollows();
}
