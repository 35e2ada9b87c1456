// The customs check lists of the tab "Анализ данных ВЭД", offscreen: the click rule,
// the summaries, the drop-downs, settstat2.dat and the base box.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>

#include "StatTabEnv.h"
#include "analysis/AnalysisGlobals.h"
#include "analysis/CustomsCheckLists.h"
#include "analysis/FormAnalizIts.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/TaggedFile.h"
#include "app/Windows.h"
#include "support/UiRecorder.h"
#include "support/Unwritable.h"

using namespace tv;

namespace {

// One office record in the form parseAll reads, closed by <br>.
QString record(const QString& cod, const QString& nam, const QString& cnr) {
  return "<COD>" + cod + "</COD><NAM>" + nam + "</NAM><CNR>" + cnr + "</CNR><br>";
}

// Fixture with a ready directory of two RUS branches and one BY branch, set without any request.
// Ids count within a level across both countries: the directorates are 0, 1 and, for BY, 2.
class CustomsFilter : public test::StatTabEnv {
 protected:
  void SetUp() override {
    CustomsDirectory d =
        customs::parseAll(record("10100000", "ЦТУ", "RUS") + record("10110000", "Московская", "RUS") +
                          record("10110030", "Пост А", "RUS") + record("10110031", "Пост Б", "RUS") +
                          record("10200000", "СЗТУ", "RUS") + record("10210000", "Северная", "RUS") +
                          record("10210010", "Пост В", "RUS") + record("11200000", "ГТК", "BY") +
                          record("11210000", "Брестская", "BY") + record("11210010", "Брест", "BY"));
    customs::deriveLinks(d);
    // The cast limits the assignment to the directory part of the globals; their other members
    // keep their values.
    static_cast<CustomsDirectory&>(analysis()) = d;
    w = &statWindow();
    // Showing the tab fills the check lists from the directory, so the directory has to be in
    // place before this call.
    w->TabSheet7Show();
  }
  // A click on an item's check box: the check flips and the list's rule runs.
  static void click(QListWidget* list, int row) {
    list->setCurrentRow(row);
    QListWidgetItem* it = list->item(row);
    // setCheckState emits the list's change signal at once, so the list's rule has run when click
    // returns and the tests can compare without waiting.
    it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  // Puts "+" or "-" before each text, so that one comparison covers the order, the texts and the
  // checks.
  static QStringList items(const QListWidget* list) {
    QStringList t;
    for (int k = 0; k < list->count(); ++k)
      t << (list->item(k)->checkState() == Qt::Checked ? "+" : "-") + list->item(k)->text();
    return t;
  }
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
  // that returns one.
  QStringList fileLines() {
    QStringList l;
    EXPECT_TRUE(tagged::readLines(TFormAnalizIts::statFilePath(), &l));
    return l;
  }
  TFormMain* w = nullptr;
};

}  // namespace

// ГТК is in the directory but belongs to BY, so it is not listed for RUS. The lower lists hold
// only "Все" until an office above them is chosen.
TEST_F(CustomsFilter, ShowingFillsTheDirectoratesOfTheBase) {
  EXPECT_EQ(items(w->CLBUpr), (QStringList{"+Все", "-10100000 ЦТУ", "-10200000 СЗТУ"}));
  EXPECT_EQ(items(w->CheckListBox1), QStringList{"+Все"});
  EXPECT_EQ(items(w->CheckListBox2), QStringList{"+Все"});
  // The ids of the listed offices without the "Все" row: entry 0 belongs to row 1.
  EXPECT_EQ(analysis().cus_id_upr, (QStringList{"0", "1"}));
  EXPECT_TRUE(w->ComboBase->isHidden());
  EXPECT_EQ(w->ComboBase->currentText(), "RUS");
  for (QListWidget* l : {w->CLBUpr, w->CheckListBox1, w->CheckListBox2}) EXPECT_TRUE(l->isHidden());
}

// Row 0 is "Все" in each list, so offices start at row 1. Choosing one unchecks "Все" and fills
// the next level with the offices below it, with "Все" checked there.
TEST_F(CustomsFilter, ClicksRebuildTheLevelBelowAndKeepTheRest) {
  click(w->CLBUpr, 1);
  EXPECT_EQ(items(w->CLBUpr), (QStringList{"-Все", "+10100000 ЦТУ", "-10200000 СЗТУ"}));
  EXPECT_EQ(items(w->CheckListBox1), (QStringList{"+Все", "-10110000 Московская"}));
  EXPECT_EQ(w->Panel3->text(), "Выбрано несколько управлений");
  click(w->CheckListBox1, 1);
  EXPECT_EQ(items(w->CheckListBox2), (QStringList{"+Все", "-10110030 Пост А", "-10110031 Пост Б"}));
  EXPECT_EQ(w->Panel42->text(), "Выбрано несколько областей");
  click(w->CheckListBox2, 2);
  EXPECT_EQ(w->Panel43->text(), "Выбрано несколько постов");
  // Directorate, area and post are all chosen now, but only the post's code is returned. It ends
  // in 1, so no zeros are dropped.
  EXPECT_EQ(w->ReadCodCustoms(), "10110031#");

  // a second directorate: the areas are rebuilt, the posts list stays as it was
  click(w->CLBUpr, 2);
  // Rebuilding loses the check on Московская, although its directorate is still chosen.
  EXPECT_EQ(items(w->CheckListBox1), (QStringList{"+Все", "-10110000 Московская", "-10210000 Северная"}));
  EXPECT_EQ(items(w->CheckListBox2), (QStringList{"-Все", "-10110030 Пост А", "+10110031 Пост Б"}));
  EXPECT_EQ(analysis().cus_id_obl, (QStringList{"0", "1"}));

  // "Все" of the directorates resets areas and posts and both summaries
  click(w->CLBUpr, 0);
  EXPECT_EQ(items(w->CLBUpr), (QStringList{"+Все", "-10100000 ЦТУ", "-10200000 СЗТУ"}));
  EXPECT_EQ(items(w->CheckListBox1), QStringList{"+Все"});
  EXPECT_EQ(items(w->CheckListBox2), QStringList{"+Все"});
  for (QLabel* p :
       {static_cast<QLabel*>(w->Panel3), static_cast<QLabel*>(w->Panel42), static_cast<QLabel*>(w->Panel43)})
    EXPECT_EQ(p->text(), "Все");
  EXPECT_EQ(w->ReadCodCustoms(), "");
}

// The second click leaves no office checked. An empty choice is not kept: it turns back into
// "Все".
TEST_F(CustomsFilter, UncheckingTheLastOfficeChecksAllAgain) {
  click(w->CLBUpr, 1);
  click(w->CLBUpr, 1);
  EXPECT_EQ(items(w->CLBUpr), (QStringList{"+Все", "-10100000 ЦТУ", "-10200000 СЗТУ"}));
  EXPECT_EQ(w->Panel3->text(), "Все");
}

// A list can be opened by its button or by a click on its summary panel. A second click on the
// same panel closes the list again.
TEST_F(CustomsFilter, OpeningOneDropDownHidesTheOthers) {
  w->SpeedButton7->click();
  EXPECT_FALSE(w->CLBUpr->isHidden());
  w->SpeedButton13->click();
  EXPECT_TRUE(w->CLBUpr->isHidden());
  EXPECT_FALSE(w->CheckListBox1->isHidden());
  emit w->Panel43->clicked();
  EXPECT_TRUE(w->CheckListBox1->isHidden());
  EXPECT_FALSE(w->CheckListBox2->isHidden());
  emit w->Panel43->clicked();
  EXPECT_TRUE(w->CheckListBox2->isHidden());
}

TEST_F(CustomsFilter, EveryClickSavesTheStateAndShowingReadsItBack) {
  click(w->CLBUpr, 1);
  click(w->CheckListBox1, 1);
  click(w->CheckListBox2, 1);
  const QStringList lines = fileLines();
  // One line for the state of the three lists and one for the base.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], analysis().savechek2_stat);
  EXPECT_TRUE(lines[0].contains("<PST><NAME>10110030 Пост А#</NAME><CODS>1011003#</CODS><ID>0#</ID></PST>"));
  EXPECT_EQ(lines[1], "<BASE>RUS</BASE>");

  // a fresh window reads the same offices back
  closeWindow();
  // Clears the remembered ids, so the new window has to build them again and cannot pass on
  // leftovers.
  analysis().cus_id_upr.clear();
  w = &statWindow();
  w->TabSheet7Show();
  // Reading back goes from the top down: the directorate's check brings its areas, the area's
  // check its posts. Only the area of the checked directorate is therefore listed.
  EXPECT_EQ(items(w->CLBUpr), (QStringList{"-Все", "+10100000 ЦТУ", "-10200000 СЗТУ"}));
  EXPECT_EQ(items(w->CheckListBox1), (QStringList{"-Все", "+10110000 Московская"}));
  EXPECT_EQ(items(w->CheckListBox2), (QStringList{"-Все", "+10110030 Пост А", "-10110031 Пост Б"}));
  EXPECT_EQ(w->Panel43->text(), "Выбрано несколько постов");
  EXPECT_EQ(w->ReadCodCustoms(), "1011003#");
}

// The choice made for RUS is dropped with its lists, so offices of one base cannot stay checked
// under another.
TEST_F(CustomsFilter, BaseChangeRefillsTheListsForTheNewBase) {
  click(w->CLBUpr, 1);
  w->ComboBase->setCurrentIndex(1);  // "BY"
  EXPECT_EQ(items(w->CLBUpr), (QStringList{"+Все", "-11200000 ГТК"}));
  EXPECT_EQ(items(w->CheckListBox1), QStringList{"+Все"});
  EXPECT_EQ(w->Panel3->text(), "Все");
  click(w->CLBUpr, 1);
  click(w->CheckListBox1, 1);
  click(w->CheckListBox2, 1);
  // The post 11210010 loses its last zero to become 1121001, and without "112" that leaves 1001.
  EXPECT_EQ(w->ReadCodCustoms(), "1001#");  // "112" removed for BY
}

TEST_F(CustomsFilter, UnwritableFolderTellsTheStatusLineAndKeepsTheOldFile) {
  // The first click writes the file while the folder is still writable, which gives the old
  // content to compare with.
  click(w->CLBUpr, 1);
  const QStringList before = fileLines();
  test::UnwritableFolder locked(QFileInfo(TFormAnalizIts::statFilePath()).absolutePath());
  // Where the lock does not take hold the save would succeed, and the checks below would say
  // nothing about a failure.
  if (!locked.ok()) GTEST_SKIP() << "the folder cannot be made unwritable here";
  click(w->CLBUpr, 2);
  EXPECT_TRUE(w->PanelInfo->text().startsWith("Настройки для анализа базы - Ошибка сохранения:"))
      << w->PanelInfo->text().toStdString();
  EXPECT_EQ(fileLines(), before);
  // The state in memory already holds both directorates, 0 and 1, although the file still has only
  // the first.
  EXPECT_TRUE(analysis().savechek2_stat.contains("<ID>0#1#</ID></UPR>"));
}

TEST_F(CustomsFilter, UnreadableFileShowsTheErrorBoxAndKeepsTheLists) {
  QDir().mkpath(TFormAnalizIts::statFilePath());  // a folder where the file should be
  // The tab widget signals a change only when the page really changes, so the test leaves the tab
  // before it comes back to have the file read again.
  w->MainPage->setCurrentWidget(w->TabSheet9);
  w->MainPage->setCurrentWidget(w->TabSheet7);
  int errorBoxes = 0;
  // Counts by title, as the recorder may hold other calls too. One return to the tab may show one
  // box, not one for each list.
  for (const UiRecorder::Call& c : ui.calls()) errorBoxes += c.title == "Ошибка" ? 1 : 0;
  EXPECT_EQ(errorBoxes, 1);
  EXPECT_EQ(items(w->CLBUpr), (QStringList{"+Все", "-10100000 ЦТУ", "-10200000 СЗТУ"}));
}
