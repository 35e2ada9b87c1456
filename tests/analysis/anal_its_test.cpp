// The window "Надстройки анализа базы" of the client-book analysis: filling, clicks,
// the state text, the chosen offices and settanaliz2.dat.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "analysis/AnalysisGlobals.h"
#include "analysis/CustomsCheckLists.h"
#include "analysis/FormAnalizIts.h"
#include "app/ShellGlobals.h"
#include "app/TaggedFile.h"
#include "support/Unwritable.h"

using namespace tv;

namespace {

// Exercises the window in which customs offices are chosen on three levels: directorates, areas
// and posts. The fixture parses a small directory from tagged records like the one built here,
// puts it into the shared analysis() object and creates the window over a temporary data folder.
// Tests fill the lists, click rows or preset saved ids, and then read the office prefixes, the
// four-line settings file, the captions or the flags. The lists must be filled before a row can be
// clicked.
QString record(const QString& cod, const QString& nam, const QString& cnr) {
  return "<COD>" + cod + "</COD><NAM>" + nam + "</NAM><CNR>" + cnr + "</CNR><br>";
}

class AnalizIts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv("TARVELIN_DATA_ROOT", dir.path().toLocal8Bit());
    shell().start.pathuser = "/Brelmond";
    analysis() = AnalysisGlobals{};
    // directorates 0 ЦТУ, 1 СЗТУ (RUS), 2 ГТК (BY); areas 0 Московская, 1 Тверская
    // (under ЦТУ), 2 Брестская (BY); posts 0 А, 1 Б (Московская), 2 Брест
    CustomsDirectory d =
        customs::parseAll(record("10100000", "ЦТУ", "RUS") + record("10110000", "Московская", "RUS") +
                          record("10110030", "Пост А", "RUS") + record("10110031", "Пост Б", "RUS") +
                          record("10120000", "Тверская", "RUS") + record("10200000", "СЗТУ", "RUS") +
                          record("11200000", "ГТК", "BY") + record("11210000", "Брестская", "BY") +
                          record("11210010", "Брест", "BY"));
    customs::deriveLinks(d);
    static_cast<CustomsDirectory&>(analysis()) = d;
    win = std::make_unique<TFormAnalizIts>();
  }
  void TearDown() override {
    // The window goes first, while the directory it shows is still in place.
    win.reset();
    analysis() = AnalysisGlobals{};
    qunsetenv("TARVELIN_DATA_ROOT");
  }
  // The lists are filled for the base named in the box, and the id lists of the window decide
  // which rows come back checked. A test that presets ids must therefore do so before this call.
  void fill() {
    win->WriteChekCustoms(win->CLUpr, win->CLObl, win->CLPost, win->ComboBase->currentText(), win->Panel42,
                          win->Panel2, win->Panel43);
  }
  // Makes the row current and flips its check mark, which lets the list emit its change signal and
  // so runs the window's handler. A second click on the same row takes the choice back.
  static void click(QListWidget* list, int row) {
    list->setCurrentRow(row);
    QListWidgetItem* it = list->item(row);
    it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  // Gives each row as its mark and text, so one comparison covers order, content and checks:
  // "+Все" is checked, "-Все" is not.
  static QStringList items(const QListWidget* list) {
    QStringList t;
    for (int k = 0; k < list->count(); ++k)
      t << (list->item(k)->checkState() == Qt::Checked ? "+" : "-") + list->item(k)->text();
    return t;
  }
  static QStringList fileLines() {
    QStringList l;
    EXPECT_TRUE(tagged::readLines(TFormAnalizIts::settingsFilePath(), &l));
    return l;
  }
  QTemporaryDir dir;
  std::unique_ptr<TFormAnalizIts> win;
};

}  // namespace

TEST_F(AnalizIts, NoFileShowsRusWithNoBaseAndNoOffice) {
  // BY is selected first, so the RUS expected below must come from the reading, even though no
  // file exists.
  win->ComboBase->setCurrentIndex(1);
  win->ReadSettAnaliz2();
  fill();
  EXPECT_EQ(win->ComboBase->currentText(), "RUS");
  EXPECT_FALSE(analysis().analiz_rf_comp2);
  EXPECT_FALSE(analysis().analiz_rb_comp2);
  EXPECT_EQ(win->ReadCodCustomsAnaliz(), "<NAMEANL></NAMEANL><ANALIZ></ANALIZ>");
  // The directorate of the BY base is left out, and the lower two lists hold only "Все" as long as
  // nothing is chosen above them.
  EXPECT_EQ(items(win->CLUpr), (QStringList{"+Все", "-10100000 ЦТУ", "-10200000 СЗТУ"}));
  EXPECT_EQ(items(win->CLObl), QStringList{"+Все"});
  EXPECT_EQ(items(win->CLPost), QStringList{"+Все"});
  EXPECT_EQ(win->size(), QSize(541, 359));
  EXPECT_TRUE(win->CBDiffBrend2->isHidden());
}

TEST_F(AnalizIts, SavedIdsComeBackCheckedAndTheStateTextIsExact) {
  // Ids are positions in the directory, not codes: post "1" is Пост Б. The empty last entry is
  // what splitting "1#" at the sign leaves behind.
  win->id_upr_lst2 = {"0", ""};
  win->id_obl_lst2 = {"0", ""};
  win->id_pst_lst2 = {"1", ""};
  fill();
  EXPECT_EQ(items(win->CLUpr), (QStringList{"-Все", "+10100000 ЦТУ", "-10200000 СЗТУ"}));
  EXPECT_EQ(items(win->CLObl), (QStringList{"-Все", "+10110000 Московская", "-10120000 Тверская"}));
  EXPECT_EQ(items(win->CLPost), (QStringList{"-Все", "-10110030 Пост А", "+10110031 Пост Б"}));
  EXPECT_EQ(win->Panel43->text(), "Выбрано несколько постов");
  // the state ignores what "Все" shows
  win->CLPost->blockSignals(true);
  // With signals blocked the click handler does not run, so Пост Б stays checked beside "Все".
  win->CLPost->item(0)->setCheckState(Qt::Checked);
  win->CLPost->blockSignals(false);
  // Names carry the full code, but CODS carries prefixes without trailing zeros: 10110000 gives
  // 1011 and 10100000 gives 101.
  EXPECT_EQ(win->ReadCodCustomsAnalizSave(),
            "<CHK><PST><NAME>10110031 Пост Б#</NAME><CODS>10110031#</CODS><ID>1#</ID></PST>"
            "<OBL><NAME>10110000 Московская#</NAME><CODS>1011#</CODS><ID>0#</ID></OBL>"
            "<UPR><NAME>10100000 ЦТУ#</NAME><CODS>101#</CODS><ID>0#</ID></UPR></CHK>");
  // with the posts' "Все" checked, the areas are the offices
  EXPECT_EQ(win->ReadCodCustomsAnaliz(), "<NAMEANL>Московская#</NAMEANL><ANALIZ>1011#</ANALIZ>");
}

TEST_F(AnalizIts, ChosenOfficesTakeTheMostDetailedLevelWithAChoice) {
  // The choice is looked up from the bottom: checked posts win over areas, and areas over
  // directorates. The steps below go down through the levels and back up again.
  fill();
  click(win->CLUpr, 1);
  EXPECT_EQ(items(win->CLObl), (QStringList{"+Все", "-10110000 Московская", "-10120000 Тверская"}));
  EXPECT_EQ(win->ReadCodCustomsAnaliz(), "<NAMEANL>ЦТУ#</NAMEANL><ANALIZ>101#</ANALIZ>");
  click(win->CLObl, 2);
  click(win->CLObl, 1);
  // the list order is not the directory order: the prefixes follow the directory
  EXPECT_EQ(win->ReadCodCustomsAnaliz(),
            "<NAMEANL>Московская#Тверская#</NAMEANL><ANALIZ>1011#1012#</ANALIZ>");
  EXPECT_EQ(items(win->CLPost), (QStringList{"+Все", "-10110030 Пост А", "-10110031 Пост Б"}));
  click(win->CLPost, 1);
  EXPECT_EQ(win->ReadCodCustomsAnaliz(), "<NAMEANL>Пост А#</NAMEANL><ANALIZ>1011003#</ANALIZ>");
  click(win->CLPost, 0);  // "Все" again: the two areas
  EXPECT_EQ(win->ReadCodCustomsAnaliz(),
            "<NAMEANL>Московская#Тверская#</NAMEANL><ANALIZ>1011#1012#</ANALIZ>");
  // a directorate click rebuilds the areas only: the posts list and its panel stay
  click(win->CLPost, 2);
  click(win->CLUpr, 2);
  // СЗТУ has no areas in this directory, so the rebuilt list has the same rows as before, but the
  // two area checks are gone.
  EXPECT_EQ(items(win->CLObl), (QStringList{"+Все", "-10110000 Московская", "-10120000 Тверская"}));
  EXPECT_EQ(items(win->CLPost), (QStringList{"-Все", "-10110030 Пост А", "+10110031 Пост Б"}));
  EXPECT_EQ(win->Panel43->text(), "Выбрано несколько постов");
  EXPECT_EQ(win->ReadCodCustomsAnaliz(), "<NAMEANL>Пост Б#</NAMEANL><ANALIZ>10110031#</ANALIZ>");
  click(win->CLPost, 2);
  // With the last post unchecked and no area checked since the rebuild, the choice falls back to
  // the two directorates.
  EXPECT_EQ(win->ReadCodCustomsAnaliz(), "<NAMEANL>ЦТУ#СЗТУ#</NAMEANL><ANALIZ>101#102#</ANALIZ>");
  click(win->CLUpr, 0);
  EXPECT_EQ(win->ReadCodCustomsAnaliz(), "<NAMEANL></NAMEANL><ANALIZ></ANALIZ>");
  EXPECT_EQ(win->Panel42->text(), "Все");
}

TEST_F(AnalizIts, EveryClickSavesTheFourLinesAndReadingThemBackRestoresTheChoice) {
  fill();
  win->CBDiffBrend2->setChecked(true);
  click(win->CLUpr, 1);
  click(win->CLObl, 1);
  click(win->CLPost, 2);
  EXPECT_EQ(win->windowTitle(), "Надстройки анализа базы - Сохранены!");
  EXPECT_EQ(analysis().cus_calc_its, "10110031#");
  EXPECT_EQ(analysis().cus_name_its, "Пост Б#");
  const QStringList lines = fileLines();
  ASSERT_EQ(lines.size(), 4);
  // The same text must be in memory, in the file and in a fresh reading of the lists.
  EXPECT_EQ(lines[0], analysis().savechek);
  EXPECT_EQ(lines[0], win->ReadCodCustomsAnalizSave());
  EXPECT_EQ(lines[1], "<ANALIZ>10110031#</ANALIZ><NAMEANL>Пост Б#</NAMEANL>");
  EXPECT_EQ(lines[2], "<BASE>RUS</BASE>");
  EXPECT_EQ(lines[3], "<BRN>1</BRN>");

  // A new window and an emptied prefix field make sure that everything expected below comes from
  // the file.
  win = std::make_unique<TFormAnalizIts>();
  analysis().cus_calc_its.clear();
  win->ReadSettAnaliz2();
  EXPECT_EQ(win->id_upr_lst2, (QStringList{"0", ""}));
  EXPECT_EQ(win->id_pst_lst2, (QStringList{"1", ""}));
  EXPECT_TRUE(analysis().analiz_rf_comp2);
  EXPECT_TRUE(analysis().analiz_brend_true2);
  EXPECT_TRUE(win->CBDiffBrend2->isChecked());
  EXPECT_EQ(analysis().cus_calc_its, "10110031#");
  fill();
  EXPECT_EQ(items(win->CLPost), (QStringList{"-Все", "-10110030 Пост А", "+10110031 Пост Б"}));
}

TEST_F(AnalizIts, BaseChangeRefillsForTheNewBaseAndSetsItsFlag) {
  win->id_upr_lst2 = {"0"};
  fill();
  analysis().analiz_rf_comp2 = true;
  win->ComboBase->setCurrentIndex(1);
  // Qt emits activated only for a choice made by the user, so after setting the index from code
  // the signal is sent by hand.
  emit win->ComboBase->activated(1);
  EXPECT_TRUE(analysis().analiz_rb_comp2);
  EXPECT_FALSE(analysis().analiz_rf_comp2);
  EXPECT_EQ(items(win->CLUpr), (QStringList{"+Все", "-11200000 ГТК"}));  // RUS checks find nothing
  EXPECT_EQ(fileLines().value(2), "<BASE>BY</BASE>");
  click(win->CLUpr, 1);
  click(win->CLObl, 1);
  click(win->CLPost, 1);
  // The post 11210010 loses its one trailing zero and becomes 1121001.
  EXPECT_EQ(analysis().cus_calc_its, "1121001#");  // the settings window keeps "112"
}

TEST_F(AnalizIts, DropDownsHideEachOtherAndCloseCloses) {
  fill();
  win->show();
  win->SpeedButton13->click();
  EXPECT_FALSE(win->CLUpr->isHidden());
  // The list and the panel have different parents, so the panel's lower edge is converted to
  // window coordinates; the list must open at or below it.
  EXPECT_GE(win->CLUpr->y(), win->Panel42->mapTo(win.get(), QPoint(0, win->Panel42->height())).y());
  emit win->Panel2->clicked();
  EXPECT_TRUE(win->CLUpr->isHidden());
  EXPECT_FALSE(win->CLObl->isHidden());
  win->SpeedButton14->click();
  EXPECT_TRUE(win->CLObl->isHidden());
  EXPECT_FALSE(win->CLPost->isHidden());
  win->SpeedButton3->click();
  EXPECT_FALSE(win->isVisible());
}

TEST_F(AnalizIts, UnwritableFolderGivesTheFailureCaptionAndKeepsTheOldFile) {
  fill();
  // This first click writes a good file, the one that has to survive the failed save.
  click(win->CLUpr, 1);
  const QStringList before = fileLines();
  test::UnwritableFolder locked(QFileInfo(TFormAnalizIts::settingsFilePath()).absolutePath());
  // Some accounts, such as root, can write in spite of the folder's permissions; the failure
  // cannot be provoked then.
  if (!locked.ok()) GTEST_SKIP() << "the folder cannot be made unwritable here";
  click(win->CLUpr, 2);
  EXPECT_TRUE(win->windowTitle().startsWith("Надстройки анализа базы - Ошибка сохранения:"))
      << win->windowTitle().toStdString();
  EXPECT_EQ(fileLines(), before);
  EXPECT_EQ(analysis().cus_calc_its, "101#102#");  // the choice itself is kept
}
