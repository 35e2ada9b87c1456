// The client tab's launch details: number edits, list panels, the analysis options, the
// work-space lines of the analysis and the analysis selection of a run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "analysis/AnalysisGlobals.h"
#include "analysis/CustomsCheckLists.h"
#include "analysis/FormAnalizIts.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/TaggedFile.h"
#include "app/Windows.h"
#include "app/WorkSpace.h"
#include "invoices/ClientGrid.h"
#include "invoices/InvoiceGlobals.h"
#include "invoices/InvoiceOptions.h"
#include "invoices/client_book_env.h"
#include "requests/RequestsGlobals.h"

using namespace tv;

namespace {

// Typed keys as the window system delivers them: each with its character.
void keyClicks(QWidget* target, const QString& typed) {
  // The key code is 0, so the character reaches the edit through the event's text alone. Presses
  // are sent without releases, synchronously, so the caller can check the text right after the
  // call.
  for (QChar c : typed) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
  }
}
// For keys that need a real code, such as Backspace and Return. The text is the control character
// that comes with them, "\b" or "\r".
void keyClick(QWidget* target, Qt::Key key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
}
void mouseClick(QWidget* target) {
  const QPointF at(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // A release names the button in button() but no longer holds it in buttons(), hence Qt::NoButton
  // here, while the press above carries the left button in both.
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

QString settingsFile() { return TFormAnalizIts::settingsFilePath(); }

// ASSERT_TRUE needs a void function and returns from this helper alone: a failed write marks the
// test as failed, but the test's body runs on.
void writeSettings(const QStringList& lines) { ASSERT_TRUE(tagged::writeLines(settingsFile(), lines)); }

// Two posts, three settlement variants, the analysis window and the client tab, all made in an
// order the tests rely on: the lists are filled before BuildClientTab. TearDown takes it apart in
// reverse, the main window first.
class LaunchEnv : public test::ClientEnv {
 protected:
  void SetUp() override {
    test::ClientEnv::SetUp();
    // The environment belongs to the whole process, so TearDown unsets this again; otherwise the
    // tests that follow would inherit the path of this test's directory.
    qputenv("TARVELIN_DATA_ROOT", dir.path().toLocal8Bit());
    auto& l = lists();
    // The three lists run in parallel by index. Entry 0 stands for "no post" and has an empty id;
    // the tab's post list leaves it out, so its row 0 is "p1" (index 1 here) and its row 1 is
    // "p2".
    l.id_post_combo = {QString(), "p1", "p2"};
    l.name_post_combo = {QStringLiteral("Не выбран пост"), QStringLiteral("Брест"), QStringLiteral("Минск")};
    l.email_post_combo = {QString(), "a@x", "b@x"};
    auto& comp = requests().all_post_comp;
    // Post p1 gets two variants and p2 one, so the number of variants shown tells which post was
    // ticked. The first entry fixes the tuple type, and the braced ones convert to it.
    for (auto [ipt, nam, idc] :
         {std::tuple{"p1", "Авто", "c1"}, {"p1", "Ж/д", "c2"}, {"p2", "Склад", "c3"}}) {
      TCompAdd c;
      c.IPT = ipt;
      c.NAM = QString::fromUtf8(nam);
      c.IDC = idc;
      comp << c;
    }
    // The fixture owns this window; the tab's code and the tests reach it through windows().
    windows().FormAnalizIts = new TFormAnalizIts;
    w = &window();
    w->BuildClientTab();
  }
  void TearDown() override {
    // The main window goes before the analysis window it opens. The pointer is then nulled so that
    // nothing later finds a deleted window through windows().
    closeWindow();
    delete windows().FormAnalizIts;
    windows().FormAnalizIts = nullptr;
    qunsetenv("TARVELIN_DATA_ROOT");
    test::ClientEnv::TearDown();
  }
  // Reads the file anew at each call, so a test sees what the last save wrote. EXPECT_TRUE is used
  // because ASSERT_TRUE cannot stand in a function that returns a value; a failed read is reported
  // and the lines read so far are returned.
  QStringList workSpaceLines() {
    QStringList l;
    EXPECT_TRUE(tagged::readLines(workspace::filePath(), &l));
    return l;
  }
  TFormMain* w = nullptr;
};

}  // namespace

TEST_F(LaunchEnv, NumberEditsRefuseKeysTurnPointsIntoCommasAndMendTheirText) {
  struct Case {
    const char* typed;
    const char* text;
  };
  // typed into an emptied EditTransp
  for (const Case& c : {Case{"12.5", "12,5"}, Case{"1,2,3", "1,23"}, Case{"a1b-2 ", "12"}, Case{",5", "0,5"},
                        Case{"7..", "7,"}}) {
    // Each case starts from an empty edit. In "1,2,3" the second comma is dropped and the 3 kept,
    // giving "1,23"; a leading comma gets a zero in front, so ",5" becomes "0,5". The option
    // string must follow the mended text, not the typed one.
    w->EditTransp->clear();
    keyClicks(w->EditTransp, QString::fromLatin1(c.typed));
    EXPECT_EQ(w->EditTransp->text(), QString::fromUtf8(c.text)) << c.typed;
    EXPECT_EQ(invoiceOptions().tran_input, QString::fromUtf8(c.text)) << c.typed;
  }
  // The loop's last case left "7," in the edit, so one Backspace leaves "7".
  keyClick(w->EditTransp, Qt::Key_Backspace, "\b");
  EXPECT_EQ(w->EditTransp->text(), "7");
  // leaving a text that ends with a comma, or an empty one, brings the first text back
  w->EditTransp->setText("12,");
  // Return counts as leaving the edit. The unfinished "12," is given up as a whole for the first
  // text "1"; it is not trimmed to "12".
  keyClick(w->EditTransp, Qt::Key_Return, "\r");
  EXPECT_EQ(w->EditTransp->text(), "1");
  w->EditStp->clear();
  // The letter is refused, so the edit is still empty when Return arrives, and its own first text
  // "0" comes back.
  keyClicks(w->EditStp, "x");
  EXPECT_EQ(w->EditStp->text(), "");
  keyClick(w->EditStp, Qt::Key_Return, "\r");
  EXPECT_EQ(w->EditStp->text(), "0");

  // the cross-rate edit's rule: emptied, it reads "1" at once
  QLineEdit cross("1,25");
  QString sum = "1,25";
  // Unlike EditStp above, which stayed empty until Return, this field refills itself within
  // clear(), and the bound string follows it to "1".
  installNumberField(&cross, "1", &sum, true);
  keyClicks(&cross, ".");
  EXPECT_EQ(cross.text(), "1,25");  // a second comma is refused
  cross.clear();
  EXPECT_EQ(cross.text(), "1");
  EXPECT_EQ(sum, "1");
}

TEST_F(LaunchEnv, PanelsAndTheirButtonsOpenAndCloseThePostAndVariantLists) {
  auto* sb6 = w->findChild<QToolButton*>("SpeedButton6");
  auto* sb12 = w->findChild<QToolButton*>("SpeedButton12");
  ASSERT_TRUE(sb6 && sb12);
  EXPECT_EQ(sb6, w->SpeedButton6);
  // isHidden() reports the widget's own hidden state, so these checks do not depend on the main
  // window or the tab page being on screen; isVisible() would.
  EXPECT_TRUE(w->CLPost->isHidden());
  EXPECT_TRUE(w->CLCompAdd->isHidden());

  mouseClick(w->PanPostSel);
  EXPECT_FALSE(w->CLPost->isHidden());
  sb6->click();
  EXPECT_TRUE(w->CLPost->isHidden());
  // The button is a toggle: the click before closed the list that the panel had opened, and this
  // one opens it again for the ticking below.
  sb6->click();
  // Two rows for three entries in the post lists, as the "no post" entry has no row. The assertion
  // also guards item(0), which would be null in an empty list.
  ASSERT_EQ(w->CLPost->count(), 2);

  // checking a post opens its variants
  w->CLPost->item(0)->setCheckState(Qt::Checked);
  // Row 0 is p1, so two of the three variants are listed; p2's "Склад" is left out.
  EXPECT_FALSE(w->CLCompAdd->isHidden());
  EXPECT_EQ(w->CLCompAdd->count(), 2);
  EXPECT_EQ(w->PanPostSel->text(), QStringLiteral("Брест"));
  sb12->click();
  EXPECT_TRUE(w->CLCompAdd->isHidden());
  mouseClick(w->PanCompSel);
  EXPECT_FALSE(w->CLCompAdd->isHidden());

  // leaving the variants closes both lists; with the post list alone open it stays
  w->CLCompAddExit();
  EXPECT_TRUE(w->CLCompAdd->isHidden());
  EXPECT_TRUE(w->CLPost->isHidden());
  sb6->click();
  w->CLCompAddExit();
  EXPECT_FALSE(w->CLPost->isHidden());
}

TEST_F(LaunchEnv, AnalysisOptionShowsItsSettingsButtonAndPeriod) {
  ASSERT_NE(w->SBSettAnaliz, nullptr);
  EXPECT_TRUE(w->SBSettAnaliz->isHidden());
  EXPECT_FALSE(w->DateTimePicker4->isEnabled());
  EXPECT_EQ(w->Label2->text(), "до");
  EXPECT_EQ(w->SBSettAnaliz->toolTip(), "Используется при анализе");

  // click() also emits clicked(), as a user's click does, while setChecked() emits just toggled().
  // The handler therefore runs whichever of the two signals it listens to.
  w->CBAnalizIts->click();
  EXPECT_TRUE(analysis().analiz_true2);
  EXPECT_FALSE(w->SBSettAnaliz->isHidden());
  // The casts give the list one element type; a range-for over a braced list cannot deduce it from
  // different widget classes.
  for (QWidget* c : {static_cast<QWidget*>(w->SBSettAnaliz), static_cast<QWidget*>(w->DateTimePicker4),
                     static_cast<QWidget*>(w->Label2), static_cast<QWidget*>(w->DateTimePicker5)})
    EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
  // "За весь период" is on until the user chooses the period instead
  EXPECT_TRUE(w->CBAnaliz->isEnabled());
  EXPECT_TRUE(w->CBAnaliz->isChecked());
  w->CBAnaliz->click();
  // Unticking the whole-period box clears the flag, which means that the dates in the two pickers
  // count.
  EXPECT_FALSE(analysis().analiz_date2);

  w->CBAnalizIts->click();
  EXPECT_TRUE(w->SBSettAnaliz->isHidden());
  EXPECT_FALSE(w->DateTimePicker5->isEnabled());
  EXPECT_FALSE(w->CBAnaliz->isEnabled());
}

TEST_F(LaunchEnv, TheWholePeriodChoiceIsLineTwelveOfTheWorkSpaceAndComesBackWithTheTab) {
  // This has to come first: the whole-period box is disabled until the analysis is on, and click()
  // does nothing on a disabled button.
  w->CBAnalizIts->click();
  w->CBAnaliz->click();  // the dates set count
  QStringList lines = workSpaceLines();
  ASSERT_EQ(lines.size(), 25) << "lines 1 to 25 without remembered templates";
  // Line twelve has index 11. The test calls no save itself, so the value was written by the
  // clicks.
  EXPECT_EQ(lines.value(11), "<ANL_DATE2>0</ANL_DATE2>");

  // Memory and box are both set against the file, so the false found later can come from nowhere
  // but the file.
  analysis().analiz_date2 = true;
  {
    // With the signals blocked, no handler can save this temporary state over the 0 in the file.
    const QSignalBlocker block(w->CBAnaliz);
    w->CBAnaliz->setChecked(true);
  }
  w->MainPage->setCurrentWidget(w->TabSheet1);
  // The read restores the flag in memory; the box is checked after the tab's show handler has run,
  // which brings the flag to the screen.
  w->ReadWorkSpace();
  EXPECT_FALSE(analysis().analiz_date2);
  w->TabSheet4Show();
  EXPECT_FALSE(w->CBAnaliz->isChecked());
  EXPECT_TRUE(w->CBAnaliz->isEnabled());

  w->CBAnaliz->click();
  lines = workSpaceLines();
  EXPECT_EQ(lines.value(11), "<ANL_DATE2>1</ANL_DATE2>");
}

TEST_F(LaunchEnv, SettingsButtonShowsTheWindowModallyAfterReadingItsFileAndSavesTheWorkSpace) {
  writeSettings({"<BASE>BY</BASE>", "<BRN>1</BRN>"});
  w->CBAnalizIts->click();
  // The click above may have saved the work space already. With the file gone, the line looked for
  // at the end must come from the settings button.
  QFile::remove(workspace::filePath());
  TFormAnalizIts* win = windows().FormAnalizIts;
  QString title;
  bool modal = false;
  int baseWhileShown = -1;
  // The click below does not return while the modal window is open. This zero timer, queued
  // beforehand, fires inside the window's own event loop, notes its state and closes it; without
  // it the test would hang.
  QTimer::singleShot(0, win, [&] {
    title = win->windowTitle();
    modal = win->isModal() && win->isVisible();
    baseWhileShown = win->ComboBase->currentIndex();
    win->reject();
  });
  w->SBSettAnaliz->click();
  EXPECT_EQ(title, "Надстройки анализа базы");
  EXPECT_TRUE(modal);
  // "BY" is index 1 of the combo. The initial -1 would show that the timer's function had not run.
  // The flags below hold although the window was rejected, because the file is read before the
  // window is shown.
  EXPECT_EQ(baseWhileShown, 1);
  EXPECT_TRUE(analysis().analiz_rb_comp2);
  EXPECT_TRUE(analysis().analiz_brend_true2);
  EXPECT_TRUE(workSpaceLines().contains("<ANL_TRUE2>1</ANL_TRUE2>"));
}

TEST(AnalysisSettingsFile, ReadsSavedIdsBaseBrandAndAreas) {
  QTemporaryDir dir;
  qputenv("TARVELIN_DATA_ROOT", dir.path().toLocal8Bit());
  // There is no fixture here, so the test resets the shared analysis state itself, now and at its
  // end, and sets and unsets the data root too.
  analysis() = AnalysisGlobals{};
  TFormAnalizIts win;

  // no file: only the base combo goes back to "RUS"
  win.ComboBase->setCurrentIndex(1);
  analysis().cus_calc_its = "keep#";
  win.ReadSettAnaliz2();
  EXPECT_EQ(win.ComboBase->currentIndex(), 0);
  EXPECT_FALSE(analysis().analiz_rf_comp2);
  EXPECT_FALSE(analysis().analiz_rb_comp2);
  EXPECT_EQ(analysis().cus_calc_its, "keep#");

  const QString chk =
      "<CHK><PST><NAME></NAME><CODS></CODS><ID></ID></PST>"
      "<OBL><NAME>10 Брест#</NAME><CODS>101#</CODS><ID>7#</ID></OBL>"
      "<UPR><NAME>1 ГТК#2 ГТК#</NAME><CODS>100#200#</CODS><ID>1#2#</ID></UPR></CHK>";
  win.id_pst_lst2 = QStringList{"old"};
  ASSERT_TRUE(tagged::writeLines(
      TFormAnalizIts::settingsFilePath(),
      {chk, "<ANALIZ>101#</ANALIZ><NAMEANL>Брест#</NAMEANL>", "<BASE>BY</BASE>", "<BRN>1</BRN>"}));
  analysis().analiz_rf_comp2 = true;  // the other base's flag stays as it was
  win.ReadSettAnaliz2();
  // Each saved id ends with "#", so splitting "1#2#" gives "1", "2" and a last empty entry, which
  // stays in the list.
  EXPECT_EQ(win.id_upr_lst2, (QStringList{"1", "2", ""}));
  EXPECT_EQ(win.id_obl_lst2, (QStringList{"7", ""}));
  EXPECT_EQ(win.id_pst_lst2, QStringList{"old"});  // an empty level keeps its ids
  EXPECT_EQ(win.ComboBase->currentIndex(), 1);
  EXPECT_TRUE(analysis().analiz_rb_comp2);
  EXPECT_TRUE(analysis().analiz_rf_comp2);
  EXPECT_TRUE(analysis().analiz_brend_true2);
  EXPECT_EQ(analysis().cus_calc_its, "101#");
  EXPECT_EQ(analysis().cus_name_its, "Брест#");

  // empty areas keep the last ones; "<BRN>0</BRN>" clears the brand option
  ASSERT_TRUE(tagged::writeLines(TFormAnalizIts::settingsFilePath(), {"<ANALIZ></ANALIZ><NAMEANL></NAMEANL>",
                                                                      "<BASE>RUS</BASE>", "<BRN>0</BRN>"}));
  // Reading sets the flag of the saved base and leaves the other as it is, so the flag left from
  // "BY" is cleared by hand to show that "RUS" does not set it.
  analysis().analiz_rb_comp2 = false;
  win.ReadSettAnaliz2();
  EXPECT_EQ(win.ComboBase->currentIndex(), 0);
  EXPECT_TRUE(analysis().analiz_rf_comp2);
  EXPECT_FALSE(analysis().analiz_rb_comp2);
  EXPECT_FALSE(analysis().analiz_brend_true2);
  EXPECT_EQ(analysis().cus_calc_its, "101#");
  analysis() = AnalysisGlobals{};
  qunsetenv("TARVELIN_DATA_ROOT");
}

TEST_F(LaunchEnv, LaunchTakesTheAnalysisSelectionBeforeTheRun) {
  auto& g = inv();
  g.inl_client = 3;
  g.col_next = 0;  // the run itself stops at its entry check
  g.file_excel = dir.filePath("Счет.xlsx");
  writeSettings({"<ANALIZ>101#102#</ANALIZ><NAMEANL>Брест#Гродно#</NAMEANL>", "<BASE>RUS</BASE>"});

  // analysis off: the settings are not read
  w->ProcessButClick();
  EXPECT_EQ(analysis().cus_calc_its, "");
  EXPECT_FALSE(analysis().analiz_rf_comp2);
  // The message comes from the run's entry check, so the launch did get as far as the run, even
  // though it read no settings.
  EXPECT_TRUE(w->PanelInfo->text().contains("Не полные данные"));
  EXPECT_EQ(g.inl_client, 3);
  EXPECT_EQ(g.sync_work_client, 0);

  // on, with no customs directory loaded: the lists hold "Все" alone, so no office is
  // chosen, whatever the file saved
  w->CBAnalizIts->click();
  w->ProcessButClick();
  // The file still says "101#102#", but the launch takes the selection from the checked lists, and
  // those are empty of offices. The base does come from the file: "RUS" sets its flag.
  EXPECT_EQ(analysis().cus_calc_its, "");
  EXPECT_EQ(analysis().cus_name_its, "");
  EXPECT_TRUE(analysis().analiz_rf_comp2);
  EXPECT_EQ(analysis().cus_save_calc, "<NAMEANL></NAMEANL><ANALIZ></ANALIZ>");
  EXPECT_EQ(g.inl_client, 3);
  EXPECT_FALSE(invoiceOptions().running);

  // with the directory and checks saved in the file: the checked areas' prefixes and names
  CustomsDirectory d = customs::parseAll(
      "<COD>10100000</COD><NAM>ЦТУ</NAM><CNR>RUS</CNR><br><COD>10110000</COD><NAM>Брест</NAM><CNR>RUS</"
      "CNR><br>"
      "<COD>10130000</COD><NAM>Гомель</NAM><CNR>RUS</CNR><br>");
  customs::deriveLinks(d);
  // Assigns just the directory part of the analysis state; the cast keeps the options set by the
  // earlier steps untouched.
  static_cast<CustomsDirectory&>(analysis()) = d;
  TFormAnalizIts* win = windows().FormAnalizIts;
  // The previous launch worked with lists made without a directory, so they are reset before the
  // next one.
  win->checks->resetAll();
  // The saved ids count from zero: area 1 is the second one, "Гомель" with code 10130000, which
  // gives the prefix "1013". The checked "ЦТУ" adds no prefix of its own. No ANALIZ line is
  // present, so the result can come from the checks alone.
  writeSettings({"<CHK><PST><NAME></NAME><CODS></CODS><ID></ID></PST><OBL><NAME></NAME><CODS></CODS><ID>1#</ID></OBL>"
                 "<UPR><NAME></NAME><CODS></CODS><ID>0#</ID></UPR></CHK>",
                 "<BASE>RUS</BASE>"});
  w->ProcessButClick();
  EXPECT_EQ(analysis().cus_calc_its, "1013#");
  EXPECT_EQ(analysis().cus_name_its, "Гомель#");
  // the launch does not save the file
  QStringList lines;
  ASSERT_TRUE(tagged::readLines(settingsFile(), &lines));
  EXPECT_EQ(lines.size(), 2);
}

TEST_F(LaunchEnv, AnalysisOptionPeriodAndListIndexesLiveInTheWorkSpace) {
  w->CBAnalizIts->click();
  w->DateTimePicker4->setDate(QDate(2024, 1, 15));
  w->DateTimePicker5->setDate(QDate(2024, 3, 31));
  EXPECT_EQ(w->DateTimePicker2->date(), QDate(2024, 1, 15));  // the statistics tab's period follows
  EXPECT_EQ(w->DateTimePicker3->date(), QDate(2024, 3, 31));
  w->CLPost->item(1)->setCheckState(Qt::Checked);  // the post list's index 1
  const QStringList lines = workSpaceLines();
  EXPECT_TRUE(lines.contains("<ANL_TRUE2>1</ANL_TRUE2>"));
  EXPECT_TRUE(lines.contains("<ANL_ITS_DTO>15.01.2024</ANL_ITS_DTO>"));
  EXPECT_TRUE(lines.contains("<ANL_ITS_DTD>31.03.2024</ANL_ITS_DTD>"));
  EXPECT_TRUE(lines.contains("<SEL_COMP_POST>1</SEL_COMP_POST>"));
  // indexOf() gives -1 for a missing line, which would pass as "less than"; the contains() checks
  // above rule that out.
  EXPECT_LT(lines.indexOf("<ANL_TRUE2>1</ANL_TRUE2>"),
            lines.indexOf("<ANL_ITS_DTO>15.01.2024</ANL_ITS_DTO>"));

  // forgotten in memory, then read and applied
  analysis().analiz_true2 = false;
  invoiceOptions().anl_its_dto = invoiceOptions().anl_its_dtd = QDate();
  invoiceOptions().sel_combo_post_client = 0;
  {
    // The blockers keep these stand-by values from being written over the file that is about to be
    // read.
    const QSignalBlocker a(w->CBAnalizIts), b(w->DateTimePicker4), c(w->DateTimePicker5);
    w->CBAnalizIts->setChecked(false);
    w->DateTimePicker4->setDate(QDate(2020, 1, 1));
    w->DateTimePicker5->setDate(QDate(2020, 1, 2));
  }
  // Two steps in a fixed order: this one fills the options in memory, and ActiveWorkSpace then
  // carries them to the widgets, including the post list's current row.
  w->ReadWorkSpace();
  EXPECT_TRUE(analysis().analiz_true2);
  EXPECT_EQ(invoiceOptions().sel_combo_post_client, 1);
  w->ActiveWorkSpace();
  EXPECT_TRUE(w->CBAnalizIts->isChecked());
  EXPECT_FALSE(w->SBSettAnaliz->isHidden());
  EXPECT_EQ(w->DateTimePicker4->date(), QDate(2024, 1, 15));
  EXPECT_EQ(w->DateTimePicker5->date(), QDate(2024, 3, 31));
  EXPECT_EQ(w->CLPost->currentRow(), 1);
}
