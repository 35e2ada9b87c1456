// The tab "ТН ВЭД ЕАЭС" of the main window over the test nomenclature: the tree, its
// toggles and keys, the search line, the details, the go-to-code operation, and the
// start-up step that loads the rate table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>
#include <QToolButton>
#include <QTreeView>

#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/TaggedFile.h"
#include "app/WorkSpace.h"
#include "nomen_fixture.h"
#include "nomenclature/NomenGlobals.h"
#include "nomenclature/RateTable.h"
#include "nomenclature/TnvedBrowser.h"
#include "nomenclature/TnvedTree.h"
#include "support/WindowEnv.h"

using namespace tv;

namespace {

// Catches what is sent to the main window (the pop-up notice).
struct MainCatcher : QObject, MessageWindow {
  // Registers itself as the receiver for the main window, so only messages sent after it is built
  // are caught.
  MainCatcher() { registerTarget(Target::Main, this); }
  void dispatch(const WindowMessage& m) override { got.append(m); }
  QVector<WindowMessage> got;
};

// Each test gets filled databases and a built tab, but the tree stays empty until the tab is
// shown. The helpers drive the real widgets and read the results back from the model.
class NomenTab : public test::WindowEnv {
 protected:
  // The clock is set first, to the first day of the coffee line's temporary rate, since rates are
  // settled when the lines load. The files are filled before the tab is built on them.
  void SetUp() override {
    clock.at = QDateTime(QDate(2024, 4, 1), QTime(10, 0));
    files.fill();
    w.BuildTnvedTab();
    // The window is not shown (its first show starts the program's start-up steps); the
    // tree lays itself out at a size of its own.
    w.SGTnved->resize(1000, 700);
  }
  int rows() const { return w.tnvedModel->rowCount(); }
  // Takes the column before the row, the reverse of QAbstractItemModel::index, which the tests
  // call with the row first.
  QString cell(int c, int r) const { return w.tnvedModel->cell(c, r); }
  // Column 5 holds the Id of a line as text, so the list gives the shown rows from top to bottom.
  QStringList shownIds() const {
    QStringList out;
    for (int r = 0; r < rows(); ++r) out << cell(5, r);
    return out;
  }
  // An invalid index has row -1, so this is -1 when nothing is selected; tests check for it before
  // reading a cell.
  int currentRow() const { return w.SGTnved->currentIndex().row(); }
  void find(const QString& text) {
    w.EditTnvedFind->setText(text);
    w.ButFindSprav->click();
  }
  // The event goes straight to the tree and is handled before sendEvent returns, so no focus or
  // event loop is needed.
  void key(int k, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w.SGTnved, &press);
  }

  // Members are built in the order they are declared, so the database paths already point at the
  // temporary files when window() is called.
  test::NomenFiles files;
  TFormMain& w = window();
};

// Leaves the databases unfilled and the tab unbuilt, so a test can spoil the file before anything
// reads it.
class NomenStartup : public test::WindowEnv {};

}  // namespace

TEST_F(NomenTab, ControlsCarryTheirNamesAndCaptions) {
  const std::pair<const char*, const char*> captions[] = {
      {"Panel7", "Код ТНВЭД"},    {"Panel8", "Описание"},        {"Panel9", "Ед.изм."},
      {"Panel10", "Пошлина (%)"}, {"PanelInfoFind", "Найдено:"}, {"Panel63", "Детальная информация по коду"}};
  for (auto [name, text] : captions) {
    // The lookup goes by object name, so renaming a control breaks this even when its caption is
    // unchanged.
    auto* l = w.findChild<QLabel*>(name);
    ASSERT_TRUE(l) << name;
    EXPECT_EQ(l->text(), QString::fromUtf8(text));
  }
  EXPECT_EQ(w.findChild<QPushButton*>("ButFindSprav")->text(), "Найти");
  EXPECT_EQ(w.findChild<QPushButton*>("Button1")->text(), "test");
  // These three only have meaning after a search, so they start disabled.
  for (const char* name : {"SBLeft", "SBRight", "SBClearFind"})
    EXPECT_FALSE(w.findChild<QToolButton*>(name)->isEnabled());
  for (const char* name : {"SGTnved", "EditTnvedFind", "RichEdit4", "StringGridRsk", "Panel50", "ComboBox6"})
    EXPECT_TRUE(w.TabSheet1->findChild<QWidget*>(name)) << name;
  EXPECT_EQ(w.StringGridRsk->columnCount(), 7);
  EXPECT_EQ(w.SGTnved->columnWidth(2), 448);
  EXPECT_EQ(w.RichEdit4->toolTip(), "Описание кода");
  w.BuildTnvedTab();  // a second call builds nothing twice
  // A repeated build would add a second tree of the same name, which the count would show.
  EXPECT_EQ(w.findChildren<QTreeView*>("SGTnved").size(), 1);
}

TEST_F(NomenTab, ShowingTheTabListsRootsAndDoubleClicksToggle) {
  EXPECT_EQ(rows(), 0);  // nothing until the tab is shown
  // The tab is filled when it becomes the current page. Choosing a page that is already current
  // sends no signal, so the test moves away first.
  w.MainPage->setCurrentWidget(w.TabSheet9);
  w.MainPage->setCurrentWidget(w.TabSheet1);
  EXPECT_EQ(shownIds(), (QStringList{"1", "20", "30", "32"}));
  EXPECT_EQ(cell(21, 0), "1");
  // Column 22 holds the open state: empty while the group is closed, 1 once it has been opened.
  EXPECT_EQ(cell(22, 0), "");
  EXPECT_EQ(cell(1, 2), "0902");

  // The double-click handler acts on the current row and takes no argument, so the row has to be
  // selected before each call.
  w.SGTnved->setCurrentIndex(w.tnvedModel->index(0, 2));
  w.SGTnvedDblClick();
  EXPECT_EQ(shownIds(), (QStringList{"1", "2", "10", "20", "30", "32"}));
  EXPECT_EQ(cell(22, 0), "1");
  // The tree is refilled by the toggle, yet the selection must stay on the row that was clicked.
  EXPECT_EQ(currentRow(), 0);
  w.SGTnved->setCurrentIndex(w.tnvedModel->index(1, 2));
  w.SGTnvedDblClick();
  EXPECT_EQ(shownIds(), (QStringList{"1", "2", "3", "8", "9", "10", "20", "30", "32"}));
  EXPECT_EQ(cell(4, 3), "5");  // "- ослы"
  // collapsing the group hides the open heading under it; opening it again shows one level
  w.SGTnved->setCurrentIndex(w.tnvedModel->index(0, 2));
  w.SGTnvedDblClick();
  EXPECT_EQ(shownIds(), (QStringList{"1", "20", "30", "32"}));
  // No new selection is needed, because the collapse left the group as the current row.
  w.SGTnvedDblClick();
  EXPECT_EQ(shownIds(), (QStringList{"1", "2", "10", "20", "30", "32"}));
  // a ten-digit code does not change the tree
  w.SGTnved->setCurrentIndex(w.tnvedModel->index(1, 2));
  // Opens heading 2 again, which puts Id 8 in row 3; the tree then has nine rows, and that number
  // must hold after the next double-click.
  w.SGTnvedDblClick();
  w.SGTnved->setCurrentIndex(w.tnvedModel->index(3, 2));
  ASSERT_EQ(cell(1, 3), "0101 30 000 0");
  w.SGTnvedDblClick();
  EXPECT_EQ(rows(), 9);
}

TEST_F(NomenTab, ClickOnTheMarkTogglesAndRowsGrowWithLongDescriptions) {
  w.TabSheet1Show();
  // The window is never shown, so the layout is forced here; without it visualRect would have no
  // row positions to return.
  w.SGTnved->doItemsLayout();
  const QModelIndex group = w.tnvedModel->index(1, 2);  // "Кофе, чай, ..." group row, a root
  const QRect r = w.SGTnved->visualRect(group);
  ASSERT_TRUE(r.isValid());
  // Only the release is sent, since that is what toggles a row. It goes to the viewport, which
  // receives a scroll area's mouse events, with the position in viewport coordinates.
  auto release = [this](QPoint at) {
    QMouseEvent e(QEvent::MouseButtonRelease, at, w.SGTnved->viewport()->mapToGlobal(at), Qt::LeftButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.SGTnved->viewport(), &e);
  };
  // Aims 8 pixels into the mark of a level-0 row. The group's children then add row 21 and the
  // tree has five rows.
  release(r.topLeft() + QPoint(tnvedIconLeft(0) + 8, 10));
  EXPECT_EQ(shownIds(), (QStringList{"1", "20", "21", "30", "32"}));
  release(r.topLeft() + QPoint(300, 10));  // on the text: nothing
  EXPECT_EQ(rows(), 5);
  // the long heading 0901 wraps at its level into three lines
  const TnvedRow* coffee = w.tnvedModel->rowAt(2);
  // Opening the group moved heading 0901 to row 2; the height checks below depend on it being this
  // line.
  ASSERT_EQ(coffee->id, 21);
  EXPECT_EQ(tnvedRowHeight(coffee->infotnved, coffee->root), 14 * 3 + 4);
  // The delegate must agree with the layout rule: 14 * 3 + 4 = 46 pixels for three lines, and the
  // minimum of 22 for a short row.
  EXPECT_EQ(w.tnvedDelegate->sizeHint(QStyleOptionViewItem(), w.tnvedModel->index(2, 2)).height(), 46);
  EXPECT_EQ(w.tnvedDelegate->sizeHint(QStyleOptionViewItem(), w.tnvedModel->index(0, 1)).height(), 22);
  // The rectangle is asked for again, because the tree was refilled since the first click.
  release(w.SGTnved->visualRect(group).topLeft() + QPoint(tnvedIconLeft(0) + 8, 10));
  EXPECT_EQ(rows(), 4);
}

TEST_F(NomenTab, CtrlCCopiesTheCellClickedLast) {
  // Built before the key press, or the notice would be sent with nobody to record it.
  MainCatcher notices;
  w.TabSheet1Show();
  // Column 2 is the description, so its full text is what should reach the clipboard, not the code
  // or the whole row.
  w.SGTnved->setCurrentIndex(w.tnvedModel->index(1, 2));
  key(Qt::Key_C);
  const QString text = "Кофе, чай, мате, или парагвайский чай, и пряности";
  EXPECT_EQ(QApplication::clipboard()->text(), text);
  // Fatal, because the next lines read the first message; exactly one is expected for one copy.
  ASSERT_EQ(notices.got.size(), 1);
  EXPECT_EQ(notices.got[0].number, kMsgShowMess);
  EXPECT_EQ(notices.got[0].text, "Скопировано в буфер:[" + text + "]");
}

TEST_F(NomenTab, SearchOpensThePathsSelectsTheFirstHitAndSteps) {
  w.TabSheet1Show();
  find("0101");
  EXPECT_EQ(w.PanelInfoFind->text(), "Найдено:7[1]");
  EXPECT_TRUE(w.SBClearFind->isEnabled());
  EXPECT_TRUE(w.SBRight->isEnabled());
  EXPECT_FALSE(w.SBLeft->isEnabled());
  for (const char* id : {"2", "3", "4", "5", "6", "7", "8", "9"}) EXPECT_TRUE(shownIds().contains(id)) << id;
  EXPECT_FALSE(shownIds().contains("11"));  // the other heading stays closed
  ASSERT_GE(currentRow(), 0);
  // The first hit is the heading itself. Selecting it also fills the details, with no click
  // needed.
  EXPECT_EQ(cell(5, currentRow()), "2");
  EXPECT_TRUE(w.RichEdit4->toPlainText().contains("Лошади, ослы, мулы и лошаки живые:"));
  EXPECT_TRUE(w.RichEdit4->toPlainText().contains("В данную товарную позицию включаются домашние"));

  key(Qt::Key_Down);  // the keys step only once the arrow has moved off the first hit
  EXPECT_EQ(w.PanelInfoFind->text(), "Найдено:7[1]");
  w.SBRight->click();
  EXPECT_EQ(w.PanelInfoFind->text(), "Найдено:7[2]");
  // Stepping goes from hit to hit and not from row to row: Id 3 lies between 2 and 4 but is not a
  // hit.
  EXPECT_EQ(cell(5, currentRow()), "4");
  EXPECT_TRUE(w.RichEdit4->toPlainText().contains("Примечание:\nВвоз племенных животных"));
  key(Qt::Key_Down);
  EXPECT_EQ(cell(5, currentRow()), "5");
  // From the third hit four clicks reach the seventh. The button is then disabled, and click() on
  // a disabled button does nothing, so the other two are harmless.
  for (int i = 0; i < 6; ++i) w.SBRight->click();
  EXPECT_EQ(w.PanelInfoFind->text(), "Найдено:7[7]");
  EXPECT_FALSE(w.SBRight->isEnabled());
  EXPECT_TRUE(w.SBLeft->isEnabled());
  // Up steps back with the key just as the left arrow does, and moving off the last hit enables
  // the right arrow again.
  key(Qt::Key_Up);
  EXPECT_EQ(w.PanelInfoFind->text(), "Найдено:7[6]");
  EXPECT_TRUE(w.SBRight->isEnabled());

  w.SBClearFind->click();
  EXPECT_EQ(shownIds(), (QStringList{"1", "20", "30", "32"}));
  EXPECT_EQ(w.EditTnvedFind->text(), "");
  // With no hits the counter has no bracketed position.
  EXPECT_EQ(w.PanelInfoFind->text(), "Найдено:0");
  for (QToolButton* b : {w.SBLeft, w.SBRight, w.SBClearFind}) EXPECT_FALSE(b->isEnabled());
  EXPECT_TRUE(w.tnvedBrowser->text_fnd.isEmpty());
  // None of the searching, stepping or clearing may open a message box.
  EXPECT_TRUE(ui.calls().isEmpty());
}

TEST_F(NomenTab, SearchTextsOfEveryKind) {
  w.TabSheet1Show();
  find("0101 21");
  // A code search writes the digits it really used back into the field, without the blanks.
  EXPECT_EQ(w.EditTnvedFind->text(), "010121");
  EXPECT_EQ(w.PanelInfoFind->text(), "Найдено:1[1]");
  EXPECT_FALSE(w.SBRight->isEnabled());
  EXPECT_EQ(cell(1, currentRow()), "0101 21 000 0");

  find("Кофе жареный");
  EXPECT_EQ(w.PanelInfoFind->text(), "Найдено:3[1]");
  EXPECT_EQ(cell(5, currentRow()), "21");
  // grab renders the tree though the window is hidden, so the delegate's painting code runs with
  // hits present.
  EXPECT_FALSE(w.SGTnved->grab().isNull());  // draws the marks, wrapped lines and highlights

  for (const char* text : {"[", "%", "кофе [", "50%", "для на", "а"}) {
    SCOPED_TRACE(text);
    find(QString::fromUtf8(text));
    EXPECT_EQ(w.PanelInfoFind->text(), "Найдено:0");
    // A search without hits closes what the search before it had opened, so each text starts and
    // ends with the four roots.
    EXPECT_EQ(shownIds(), (QStringList{"1", "20", "30", "32"}));
  }
  // a blank text refills the tree as it is
  find("   ");
  EXPECT_FALSE(w.SBClearFind->isEnabled());
  EXPECT_EQ(rows(), 4);
  EXPECT_TRUE(ui.calls().isEmpty());
}

TEST_F(NomenTab, GoToCodeSwitchesTabsAndSelectsTheCode) {
  // Starts on another page, so that the switch of tabs is part of what is tested.
  w.MainPage->setCurrentWidget(w.TabSheet9);
  w.GoToTnved("0901 21 000 0");
  EXPECT_EQ(w.MainPage->currentWidget(), w.TabSheet1);
  EXPECT_EQ(w.EditTnvedFind->text(), "0901210000");  // the code search shows the bare digits
  EXPECT_EQ(w.PanelInfoFind->text(), "Найдено:1[1]");
  ASSERT_GE(currentRow(), 0);
  EXPECT_EQ(cell(1, currentRow()), "0901 21 000 0");
  EXPECT_EQ(cell(4, currentRow()), "0");  // the temporary rate, first day of its period
  // The rate shown is settled when the tree is refilled. Moving the clock alone changes nothing on
  // screen until BazeTreeKod runs.
  clock.at.setDate(QDate(2024, 10, 1));
  w.BazeTreeKod();
  // The row is looked up by Id, since a refill may move it.
  EXPECT_EQ(cell(4, w.tnvedBrowser->gridRowOf(26)), "8");  // the next day's refill
  // Back inside the period, so the refilled details name 0 as the rate in force.
  clock.at.setDate(QDate(2024, 4, 1));
  w.BazeTreeKod();
  const QString details = w.RichEdit4->toPlainText();
  EXPECT_TRUE(
      details.contains("Ставка имеет временные значения. Дата от: 01.04.2024 до: 30.09.2024 Действующая: 0 "
                       "Не действующая:8"));
  EXPECT_TRUE(details.contains("В данную товарную позицию включается кофе во всех видах."));

  // A cell with no code in it is refused with false, so the caller can tell that there was nowhere
  // to go.
  EXPECT_FALSE(w.GoToTnvedFromCell("кофе"));
  EXPECT_FALSE(w.GoToTnvedFromCell("  "));
  EXPECT_TRUE(w.GoToTnvedFromCell("0101 21 000 0"));
  EXPECT_EQ(cell(5, currentRow()), "4");
}

TEST_F(NomenTab, MissingNotesShowOneErrorAndKeepTheRest) {
  // The connection is closed before the file is removed: Windows does not delete an open file, and
  // an open handle could go on serving the old data.
  Db::closeAll(DbFile::Poysn);
  ASSERT_TRUE(QFile::remove(Db::path(DbFile::Poysn)));
  w.GoToTnved("0101210000");
  // One message for the whole operation, even though going to a code both searches and fills the
  // details.
  EXPECT_EQ(ui.count("inform"), 1);
  EXPECT_TRUE(ui.texts("inform").value(0).contains("Не найдена база пояснений"));
  const QString details = w.RichEdit4->toPlainText();
  EXPECT_TRUE(details.contains("-- чистопородные племенные животные"));
  EXPECT_TRUE(details.contains("Пояснения"));
  EXPECT_TRUE(details.contains("Описание группы"));
  // SQLite creates a missing file when it opens one for writing, so this shows that looking for
  // notes leaves no empty database behind.
  EXPECT_FALSE(QFile::exists(Db::path(DbFile::Poysn)));

  // Drops the message already counted, so the next count covers only the damaged file.
  ui.clear();
  files.corrupt(DbFile::Poysn);
  // Fills the details again for the row still selected, with no new search.
  w.InfoClickGrid(currentRow());
  EXPECT_EQ(ui.count("inform"), 1);
  EXPECT_TRUE(w.RichEdit4->toPlainText().contains("Описание группы"));
}

// ---- the start-up step -----------------------------------------------------------------

TEST_F(NomenTab, LoadStavkaRunsOnAWorkerAndFeedsFindReadKod) {
  // Emptied so that the line found below must come from this run.
  shell().start.LogSync.clear();
  bool ok = false;
  // A Qt database connection may only be used in the thread that made it, so loading on a worker
  // shows that LoadStavka does not lean on one opened by the main thread.
  QThread* worker = QThread::create([this, &ok] { ok = w.LoadStavka(); });
  worker->start();
  // ok is written by the worker and read here only after wait returns, so no lock is needed. The
  // ten-second limit turns a hang into a failure.
  ASSERT_TRUE(worker->wait(10000));
  delete worker;
  EXPECT_TRUE(ok);
  EXPECT_TRUE(shell().start.LogSync.lines().contains("Загрузка пошлин и кодов:Ok"));
  EXPECT_EQ(nomen().dateup_tnved, "15.03.2024");
  // The table filled by the worker is read from the main thread. The fixture's clock stands at 1
  // April 2024, so the temporary rate 0 applies.
  EXPECT_EQ(w.FindReadKod("0901 21 000 0"), "0");
  EXPECT_EQ(w.FindReadKod("0101"), "5");
  EXPECT_EQ(w.FindReadKod(""), "отсутствует код");
}

TEST_F(NomenStartup, MissingOrCorruptBaseIsLoggedAndLookupsFindNothing) {
  test::NomenFiles files;
  TFormMain& w = window();
  // The file is spoiled before the first load. Its 4096 bytes of x are not an SQLite header, so it
  // exists but cannot be read as a database.
  files.corrupt(DbFile::Base);
  shell().start.LogSync.clear();
  EXPECT_FALSE(w.LoadStavka());
  const QStringList log = shell().start.LogSync.lines();
  // One failure gives one log line, which carries the error text after the fixed beginning.
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith("Загрузка пошлин и кодов:Ошибка:[")) << log[0].toStdString();
  // A failed load leaves lookups usable: they answer not found, as an empty table does.
  EXPECT_EQ(w.FindReadKod("0101210000"), "пошлина не найдена");

  // the tab reports the same database once and stays empty
  w.BuildTnvedTab();
  w.TabSheet1Show();
  // Building and showing the tab both come before this count, and together they may report the
  // damaged file only once.
  EXPECT_EQ(ui.count("inform"), 1);
  EXPECT_EQ(w.tnvedModel->rowCount(), 0);
  // A search over a tree that failed to load must also end quietly with no rows.
  w.EditTnvedFind->setText("0101");
  w.ButFindSprav->click();
  EXPECT_EQ(w.tnvedModel->rowCount(), 0);

  // a missing file is made empty from the schema: nothing to find, no failure
  Db::closeAll(DbFile::Base);
  // Unlike the notes database, this one may be created when it is missing, so the load succeeds
  // with an empty table.
  ASSERT_TRUE(QFile::remove(Db::path(DbFile::Base)));
  shell().start.LogSync.clear();
  EXPECT_TRUE(w.LoadStavka());
  EXPECT_EQ(w.FindReadKod("0101210000"), "пошлина не найдена");
}

TEST_F(NomenTab, TheWorkSpacePresetsTheSearchTextAndKeepsIt) {
  // Set before the path is asked for, so that the workspace file falls inside the test's own
  // directory.
  qputenv("TARVELIN_DATA_ROOT", QFile::encodeName(dir.path()));
  // The destructor removes the variable even when a failed ASSERT leaves the test early, so later
  // tests do not inherit it.
  struct Unset {
    ~Unset() { qunsetenv("TARVELIN_DATA_ROOT"); }
  } unset;
  const QString path = workspace::filePath();
  // The directory has to exist before the file can be written into it.
  QDir().mkpath(QFileInfo(path).absolutePath());
  ASSERT_TRUE(tagged::writeLines(path, {"<FIND_TNV>молоко сгущенное</FIND_TNV>"}));
  w.ReadWorkSpace();
  // Reading and applying are separate steps: the file is read first, and the field is checked only
  // after the second call.
  w.ActiveWorkSpace();
  EXPECT_EQ(w.EditTnvedFind->text(), "молоко сгущенное");
  // written back under its tag with the other lines
  ASSERT_TRUE(workspace::save(path));
  QStringList lines;
  ASSERT_TRUE(tagged::readLines(path, &lines));
  EXPECT_TRUE(lines.contains("<FIND_TNV>молоко сгущенное</FIND_TNV>"));
}
