// The journal and favourites grids: loading, re-run, deletion, clearing, copying; the
// shared grid menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "StatTabEnv.h"
#include "analysis/AnalysisGlobals.h"
#include "analysis/FormAnalizIts.h"
#include "analysis/FormStat.h"
#include "analysis/StatJournalGrid.h"
#include "app/Db.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "common/FieldScrambler.h"
#include "support/StandIn.h"

using namespace tv;
using tv::test::StandIn;
using tv::test::StandInReply;

namespace {

// Fixture shared by both suites. A search is answered with a success and no result rows, so a
// re-run completes and the tests can look at the controls, the request and the journal.
class Env : public test::StatTabEnv {
 protected:
  void SetUp() override {
    // The reply text goes through WriteCodeOpenKey16 before it is served; the tests use the same
    // form wherever they replace this reply.
    s.on("/log.php", "ANALIZ_ALL",
         StandInReply::text(WriteCodeOpenKey16("<RESP>1</RESP><HED2>200 OK</HED2><NUMB>1</NUMB><br>")));
    w = &statWindow();
  }
  // Writes a row straight into the settings database, past the window, so a grid shows it only
  // after it is read again. Both tables take the same columns. Dates are stored as year-month-day
  // and AllPeriod as the word "True" or "False".
  void add(const QString& table, const QString& when, const QString& code, const QString& base = "RUS",
           const QString& country = "DE", const QString& allPeriod = "False",
           const QString& from = "2024-01-02", const QString& to = "2024-02-03") {
    QSqlQuery q(Db::connection(DbFile::Sett));
    // The table name is joined into the text because a placeholder can stand only for a value. A
    // failing ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(
        q.prepare("INSERT INTO " + table +
                  " (DateFind, CodTnved, NumDek, InfoTnved, Country, Brend, Factory, Impoter, BaseFind, "
                  "StopNum, AllPeriod, StopPost, DateOt, DateDo) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    // The fourteen values follow the order of the column list above; a new column needs its value
    // at the same place.
    for (const QString& v :
         {when, code, QString("10110030/1"), QString("Молоко"), country, QString("BRAND"), QString("Завод"),
          QString("Импортёр"), base, QString("50"), allPeriod, QString(), from, to})
      q.addBindValue(v);
    ASSERT_TRUE(q.exec());
  }
  // Returns -1 when the query gives no row, as with a dropped table, which keeps that apart from
  // an empty table's 0.
  int count(const QString& table) {
    QSqlQuery q(Db::connection(DbFile::Sett));
    q.exec("SELECT COUNT(*) FROM " + table);
    return q.next() ? q.value(0).toInt() : -1;
  }
  // A cell without an item reads as empty text, so tests need not tell a missing item from an
  // empty one.
  static QString cell(QTableWidget* g, int r, int c) {
    return g->item(r, c) ? g->item(r, c)->text() : QString();
  }
  // Makes the cell current before the signal, as a real double click does.
  void doubleClick(QTableWidget* g, int row) {
    g->setCurrentCell(row, 1);
    emit g->cellDoubleClicked(row, 1);
  }
  // Bound when the fixture is constructed, so it is ready before SetUp registers the reply.
  StandIn& s = standIn();
  TFormMain* w = nullptr;
};

// Empty subclasses give the two groups of tests their own suite names over the same fixture.
class StatJournal : public Env {};
class SharedPopup : public Env {};

}  // namespace

TEST_F(StatJournal, GridsListNewestFirstWithRunningNumbers) {
  w->TabSheet7Show();
  for (QTableWidget* g : {w->HistoryGrid, w->BestGrd}) {
    EXPECT_EQ(cell(g, 0, 0), "№");
    EXPECT_EQ(cell(g, 0, 11), "Конец");
    // An empty grid still has two rows, the headings and one blank row, so a loaded grid has one
    // row more than its records only from the first record on.
    EXPECT_EQ(g->rowCount(), 2);
    EXPECT_EQ(cell(g, 1, 1), "");
  }
  // a double click on the empty row starts nothing
  doubleClick(w->HistoryGrid, 1);
  EXPECT_EQ(s.requestCount(), 0);

  // Added out of date order, so that Ids 1, 2, 3 belong to May, June and April and sorting by Id
  // would be noticed.
  add("StaticLog", "2024-05-01 10:00:00", "0401");
  add("StaticLog", "2024-06-01 09:05:07", "0402");
  add("StaticLog", "2024-04-01 08:00:00", "0403");
  w->ReadHistoryAnaliz();
  ASSERT_EQ(w->HistoryGrid->rowCount(), 4);
  // Numbers run downwards: with three records the newest shows 3 and the oldest 1.
  EXPECT_EQ(cell(w->HistoryGrid, 1, 0), "3");
  EXPECT_EQ(cell(w->HistoryGrid, 1, 3), "0402");
  // Day and month keep their leading zero, the hour does not: 09:05:07 is shown as 9:05:07.
  EXPECT_EQ(cell(w->HistoryGrid, 1, 1), "01.06.2024 9:05:07");
  EXPECT_EQ(cell(w->HistoryGrid, 3, 0), "1");
  EXPECT_EQ(cell(w->HistoryGrid, 3, 3), "0403");
  EXPECT_EQ(cell(w->HistoryGrid, 1, 10), "02.01.2024");
  EXPECT_EQ(cell(w->HistoryGrid, 1, 5), "RUS");
  // The record's Id is kept in the item's data. The June row shows number 3 but has Id 2, so the
  // number shown must not be used to find the record.
  EXPECT_EQ(w->HistoryGrid->item(1, 0)->data(Qt::UserRole + 2).toString(), "2");

  // a missing table: the message, the grid as it was
  ASSERT_TRUE(QSqlQuery(Db::connection(DbFile::Sett)).exec("DROP TABLE StaticLog"));
  w->ReadHistoryAnaliz();
  ASSERT_EQ(ui.count("inform"), 1);
  // The message carries the failing statement and then the database's error text.
  EXPECT_TRUE(ui.texts("inform")[0].startsWith("Ошибка журналирования:[SELECT Id, DateFind"));
  EXPECT_TRUE(ui.texts("inform")[0].contains("] err:["));
  EXPECT_EQ(w->HistoryGrid->rowCount(), 4);
  ASSERT_TRUE(QSqlQuery(Db::connection(DbFile::Sett)).exec("DROP TABLE FollowLog"));
  w->ReadFollows();
  EXPECT_TRUE(ui.texts("inform").last().startsWith("Ошибка чтения избранное:["));
}

TEST_F(StatJournal, RerunFillsTheControlsAndSearchesAgain) {
  add("StaticLog", "2024-05-01 10:00:00", "0401", "BY", "CN", "True");
  add("FollowLog", "2024-05-01 10:00:00", "0405", "KGZ", "XX", "False");
  w->TabSheet7Show();
  // Signals are blocked while the box is refilled, otherwise clear() and addItems() would run the
  // handler of a base change.
  w->ComboBase->blockSignals(true);
  w->ComboBase->clear();
  w->ComboBase->addItems({"RUS", "BY"});
  w->ComboBase->blockSignals(false);
  doubleClick(w->HistoryGrid, 1);
  EXPECT_EQ(w->EditFindTnved->text(), "0401");
  EXPECT_EQ(w->EditFindDekl->text(), "10110030/1");
  EXPECT_EQ(w->ComboBase->currentText(), "BY");
  EXPECT_EQ(w->ComboBox7->currentIndex(), 2);
  EXPECT_EQ(w->EditTop->text(), "50");
  EXPECT_EQ(w->ComboBrend->currentText(), "BRAND");
  EXPECT_EQ(w->ComboZavod->currentText(), "Завод");
  EXPECT_EQ(w->ComboImport->currentText(), "Импортёр");
  EXPECT_EQ(w->DateTimePicker2->date(), QDate(2024, 1, 2));
  EXPECT_EQ(w->DateTimePicker3->date(), QDate(2024, 2, 3));
  EXPECT_TRUE(w->CheckBox4->isChecked());
  // The double click returns with the search done, so the request can be checked at once.
  ASSERT_EQ(s.requestCount(), 1);
  EXPECT_EQ(s.lastRequest().field("FNTNV"), "0401");
  EXPECT_EQ(s.lastRequest().field("country"), "CN");
  // Still only the row added above.
  EXPECT_EQ(count("StaticLog"), 1);  // a journal re-run is not journaled
  EXPECT_FALSE(analysis().jurnal_true);

  // a favourite: an unknown base and country keep the selection; journaled
  w->PageControl3->setCurrentIndex(1);
  // Neither KGZ nor XX is in its box, so BY and index 2 stay from the re-run before. The row's
  // "False" does clear the period check box.
  doubleClick(w->BestGrd, 1);
  EXPECT_EQ(w->ComboBase->currentText(), "BY");
  EXPECT_EQ(w->ComboBox7->currentIndex(), 2);
  EXPECT_FALSE(w->CheckBox4->isChecked());
  EXPECT_EQ(s.requestCount(), 2);
  EXPECT_EQ(count("StaticLog"), 2);
  // The heading row and two records: the grid is read again after a search that was journaled.
  EXPECT_EQ(w->HistoryGrid->rowCount(), 3);
}

// While a search waits for the service, a journal re-run and a second "Найти" are
// refused with a word in the status line: the waiting search keeps its journal row and
// the filter keeps showing what it searches.
TEST_F(StatJournal, ASearchThatWaitsKeepsItsJournalRowAndRefusesASecond) {
  add("StaticLog", "2024-05-01 10:00:00", "0401");
  w->TabSheet7Show();
  // Replaces the fixture's reply with one delayed by 1500 ms, which leaves time for the timer at
  // 200 ms to act during the wait.
  s.on("/log.php", "ANALIZ_ALL",
       StandInReply::text(WriteCodeOpenKey16("<RESP>1</RESP><HED2>200 OK</HED2><NUMB>1</NUMB><br>")).after(1500));
  w->EditFindTnved->setText("8471");
  QStringList shownWhileWaiting;
  bool tried = false;
  // The timer can fire because the search handles events while it waits. Its clicks therefore run
  // inside the first click, before that one has returned.
  QTimer::singleShot(200, w, [&] {
    tried = true;
    doubleClick(w->HistoryGrid, 1);
    shownWhileWaiting << w->PanelInfo->text() << w->EditFindTnved->text();
    w->ButFindAn->click();
    shownWhileWaiting << w->PanelInfo->text();
  });
  w->ButFindAn->click();
  // Without this check a search that ended early or blocked all events would leave the list empty
  // for a reason the comparison does not show.
  ASSERT_TRUE(tried);
  const QString refused = "Идет поиск: дождитесь окончания предыдущего поиска";
  // The middle entry is the code field: the refused re-run must not write the row's 0401 over
  // 8471.
  EXPECT_EQ(shownWhileWaiting, (QStringList{refused, "8471", refused}));
  EXPECT_EQ(s.requestCount(), 1);
  EXPECT_EQ(s.lastRequest().field("FNTNV"), "8471");
  // The row added at the start and the one of the waiting search.
  EXPECT_EQ(count("StaticLog"), 2) << "the waiting search is journaled";
  EXPECT_EQ(w->EditFindTnved->text(), "8471");
  // Were the flag left set by the refused re-run, the waiting search would count as a journal
  // re-run and go without its row.
  EXPECT_FALSE(analysis().jurnal_true);
}

TEST_F(StatJournal, AStoredDateThatIsNoDateStopsTheRerun) {
  add("StaticLog", "2024-05-01 10:00:00", "0401");
  w->TabSheet7Show();
  // Only the grid's cell is changed, not the table, so the message shows that the re-run takes its
  // dates from the grid.
  w->HistoryGrid->item(1, 10)->setText("31.02.2024");
  w->EditFindTnved->setText("как было");
  doubleClick(w->HistoryGrid, 1);
  EXPECT_EQ(ui.texts("inform"), QStringList{"Неверная дата: 31.02.2024"});
  EXPECT_EQ(s.requestCount(), 0);
  // The dates are checked before any control is filled, so a refused re-run leaves the filter
  // whole.
  EXPECT_EQ(w->EditFindTnved->text(), "как было");
  EXPECT_FALSE(analysis().jurnal_true);
}

TEST_F(StatJournal, DeleteAFavouriteByItsId) {
  add("FollowLog", "2024-05-01 10:00:00", "0401");
  add("FollowLog", "2024-06-01 10:00:00", "0402");
  w->TabSheet7Show();
  w->BestGrd->setCurrentCell(2, 3);  // the older one, Id 1
  // The event lives on the stack and is sent directly, so it can be sent again and the grid needs
  // no keyboard focus.
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  // The answer is queued before the key is sent, because the question is asked and answered inside
  // sendEvent.
  ui.enqueueAnswer(UiNo);
  QApplication::sendEvent(w->BestGrd, &del);
  ASSERT_EQ(ui.calls().size(), 1);
  EXPECT_EQ(ui.calls()[0].text, "Хотите удалить запись № [1] из избранного?");
  EXPECT_EQ(ui.calls()[0].title, "Предупреждение!");
  EXPECT_EQ(ui.calls()[0].icon, UiIcon::Warning);
  EXPECT_EQ(count("FollowLog"), 2);
  ui.enqueueAnswer(UiYes);
  QApplication::sendEvent(w->BestGrd, &del);
  EXPECT_EQ(count("FollowLog"), 1);
  // After the reload the remaining record has moved up to row 1.
  EXPECT_EQ(cell(w->BestGrd, 1, 3), "0402");
  // The test sets the current cell anew, since the reload has changed which record stands in which
  // row.
  w->BestGrd->setCurrentCell(1, 3);
  ui.enqueueAnswer(UiYes);
  QApplication::sendEvent(w->BestGrd, &del);
  EXPECT_EQ(count("FollowLog"), 0);
  EXPECT_EQ(w->BestGrd->rowCount(), 2);
  EXPECT_EQ(cell(w->BestGrd, 0, 0), "№");
  EXPECT_EQ(cell(w->BestGrd, 1, 3), "");
}

TEST_F(StatJournal, AFailingDeleteIsToldAndTheGridReloaded) {
  add("FollowLog", "2024-05-01 10:00:00", "0401");
  w->TabSheet7Show();
  w->BestGrd->setCurrentCell(1, 3);
  // Dropped after the grid was filled: the row is still there to be deleted, but the statement
  // fails.
  ASSERT_TRUE(QSqlQuery(Db::connection(DbFile::Sett)).exec("DROP TABLE FollowLog"));
  ui.enqueueAnswer(UiYes);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(w->BestGrd, &del);
  const QStringList shown = ui.texts("inform");
  // Stops here when nothing was shown, as shown[0] and last() need at least one entry.
  ASSERT_GE(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith("Ошибка удаления избранного:[DELETE FROM FollowLog WHERE Id = ?] err:["))
      << shown[0].toStdString();
  // The grid is read again even after a failed delete, and that fails on the same missing table
  // with its own message.
  EXPECT_TRUE(shown.last().startsWith("Ошибка чтения избранное:["));  // the reload
}

TEST_F(StatJournal, ClearingTheJournalEmptiesGridAndTable) {
  add("StaticLog", "2024-05-01 10:00:00", "0401");
  w->TabSheet7Show();
  w->MainPage->setCurrentWidget(w->TabSheet7);
  ui.enqueueAnswer(UiYes);
  w->N6->trigger();
  EXPECT_EQ(ui.calls()[0].text, "Хотите удалить журнал поиска?");
  EXPECT_EQ(count("StaticLog"), 0);
  // Clearing leaves two blank rows, without even the headings. They come back only when the tab is
  // shown again and the grid is read anew.
  EXPECT_EQ(w->HistoryGrid->rowCount(), 2);
  EXPECT_EQ(cell(w->HistoryGrid, 0, 0), "");
  w->MainPage->setCurrentWidget(w->TabSheet9);
  w->MainPage->setCurrentWidget(w->TabSheet7);
  EXPECT_EQ(cell(w->HistoryGrid, 0, 0), "№");
}

// The stored code has two spaces on each side; the copy drops them.
TEST_F(StatJournal, CtrlCCopiesTheTrimmedCell) {
  add("StaticLog", "2024-05-01 10:00:00", "  0401  ");
  w->TabSheet7Show();
  w->HistoryGrid->setCurrentCell(1, 3);
  QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
  QApplication::sendEvent(w->HistoryGrid, &ctrlC);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "0401");
}

// A text of 166 characters stays on one line and the 167th starts a second. A break at a space
// leaves the space on the upper line. 2000 characters would need 13 lines, but the result stops at
// 7. The height is 20 for one line and 14 more for each further one: 20 + 6 * 14 = 104.
TEST_F(StatJournal, LongDescriptionsWrapAt166) {
  const QString at166(166, 'a');
  EXPECT_EQ(tv::stat::wrapJournalText(at166), QStringList{at166});
  EXPECT_EQ(tv::stat::wrapJournalText(at166 + "b"), (QStringList{at166, "b"}));
  EXPECT_EQ(tv::stat::wrapJournalText(QString(100, 'a') + " " + QString(100, 'b')),
            (QStringList{QString(100, 'a') + " ", QString(100, 'b')}));
  EXPECT_EQ(tv::stat::wrapJournalText(QString(2000, 'a')).size(), 7);
  EXPECT_EQ(tv::stat::journalRowHeight(1), 20);
  EXPECT_EQ(tv::stat::journalRowHeight(2), 34);
  EXPECT_EQ(tv::stat::journalRowHeight(7), 104);
}

TEST_F(SharedPopup, VisibilityFollowsTheTabShown) {
  // One tab with the visibility expected for N4 and N6; N7 is expected on all four.
  struct Case {
    QWidget* tab;
    bool n4, n6;
  };
  for (const Case& c : {Case{w->TabSheet9, true, false}, Case{w->TabSheet7, true, true},
                        Case{w->TabSheet8, true, false}, Case{w->TabSheet1, false, false}}) {
    w->MainPage->setCurrentWidget(c.tab);
    // Called directly, as this handler sets the visibility for the current tab and no menu has to
    // open.
    w->PopupMenu2Popup();
    EXPECT_TRUE(w->N7->isVisible());
    EXPECT_EQ(w->N4->isVisible(), c.n4) << c.tab->objectName().toStdString();
    EXPECT_EQ(w->N6->isVisible(), c.n6) << c.tab->objectName().toStdString();
  }
  // every grid of the four tabs has the menu
  for (QAbstractItemView* g :
       std::initializer_list<QAbstractItemView*>{w->StringGrid8, w->HistoryGrid, w->BestGrd, w->SgIts,
                                                 reinterpret_cast<QAbstractItemView*>(w->SGTnved)})
    EXPECT_EQ(g->contextMenuPolicy(), Qt::CustomContextMenu) << g->objectName().toStdString();
}

TEST_F(SharedPopup, ExamplesOpenForTheRowsCode) {
  add("StaticLog", "2024-05-01 10:00:00", "0401201100");
  w->MainPage->setCurrentWidget(w->TabSheet7);
  // The current cell is in column 2 while the code stands in column 3: the menu works with the
  // row, not with the cell clicked.
  w->HistoryGrid->setCurrentCell(1, 2);
  const int before = int(QApplication::topLevelWidgets().size());
  w->N7->trigger();
  QWidget* shown = nullptr;
  // The trigger hands back no window, so the new one is looked up by the start of its title.
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->windowTitle().startsWith("Примеры декларирования ТН ВЭД КОДА: ")) shown = t;
  ASSERT_NE(shown, nullptr);
  // The ten digits are shown in groups of 4, 2, 3 and 1.
  EXPECT_EQ(shown->windowTitle(), "Примеры декларирования ТН ВЭД КОДА: 0401 20 110 0");
  EXPECT_GT(int(QApplication::topLevelWidgets().size()), before);
  // Removed here, so that it is gone before the windows are counted again below.
  delete shown;

  // "Подбор кода": column 12 gives the word when set; a code with a letter opens nothing
  w->MainPage->setCurrentWidget(w->TabSheet9);
  w->StringGrid8->setRowCount(3);
  // The sixth character is the letter O, not a zero, so the text is no valid code although it has
  // ten characters.
  w->StringGrid8->setItem(1, 1, new QTableWidgetItem("04012O1100"));
  w->StringGrid8->setCurrentCell(1, 1);
  const int count = int(QApplication::topLevelWidgets().size());
  w->N7->trigger();
  EXPECT_EQ(int(QApplication::topLevelWidgets().size()), count);
}

// The code's tab, TabSheet1, comes to the front, although the current cell is again not the one
// that holds the code.
TEST_F(SharedPopup, GoToCodeFromAJournalRow) {
  add("StaticLog", "2024-05-01 10:00:00", "0401201100");
  w->MainPage->setCurrentWidget(w->TabSheet7);
  w->HistoryGrid->setCurrentCell(1, 2);
  w->N4->trigger();
  EXPECT_EQ(w->MainPage->currentWidget(), w->TabSheet1);
}
