// The declaration examples window: filters by post and КТС mark, wrapping, colours,
// copying and the favourites.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include "analysis/AnalysisGlobals.h"
#include "analysis/CustomsCheckLists.h"
#include "analysis/FormStat.h"
#include "analysis/StatFilter.h"
#include "app/Db.h"
#include "app/ShellGlobals.h"
#include "app/WorkstationIdentity.h"
#include "support/UiRecorder.h"

using namespace tv;
using tv::stat::ListState;

namespace {

// The post is placed before the first slash of the number, where recordRow() takes it from, and
// kts becomes value 14, so these two arguments decide how a row is filtered.
QString rec(const QString& post, const QString& kts, const QString& inf = "Молоко",
            const QString& cnr = "DE") {
  return "<DTN>05.03.2024</DTN><NUMB>" + post + "/050324/1</NUMB><TNV>0401201100</TNV><INF>" + inf +
         "</INF><BRN>Бренд</BRN><FAC>Завод</FAC><CNR>" + cnr + "</CNR><ITS>1.5</ITS><KTS>" + kts +
         "</KTS><br>";
}

// Numbers the rows from 1 and passes empty country lists, so country codes stay as received.
QVector<QStringList> storedRows(const QStringList& records) {
  QVector<QStringList> rows;
  for (int i = 0; i < records.size(); ++i) rows << tv::stat::recordRow(records[i], i + 1, {}, {});
  return rows;
}

// Describes a check list by its ticks and the index of the item clicked last, with -1 for no click
// yet.
ListState list(std::initializer_list<bool> checked, int clicked) {
  ListState s;
  s.checked = QVector<bool>(checked);
  s.clicked = clicked;
  return s;
}

// Reduces each row to "post:mark", so a row of post 1011 with mark 0 reads "1011:0" and one
// without a mark reads "1011:".
QStringList numbers(const tv::stat::FilterResult& r) {
  QStringList n;
  for (const QStringList& row : r.rows) n << row.value(2).section('/', 0, 0) + ":" + row.value(14);
  return n;
}

class StatWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
    // Puts the database files in the test's own temporary directory, so a test that drops a table
    // affects no other.
    buildDatabasePaths(shell().identity, dir.path(), "/Brelmond");
    analysis() = AnalysisGlobals{};
  }
  // Windows go first, then the connections, so the files are closed by the time the temporary
  // directory, a member, is removed with the fixture.
  void TearDown() override {
    TFormStat::deleteResultWindows();
    for (DbFile f : Db::all) Db::closeAll(f);
    analysis() = AnalysisGlobals{};
    qunsetenv("TV_SCHEMA_DIR");
  }
  // Only the code varies, which is how tests tell the windows' searches apart. Dates are in the
  // dd.MM.yyyy form of the screen and are stored as yyyy-MM-dd.
  static tv::stat::SearchParams params(const QString& code) {
    tv::stat::SearchParams p;
    p.text_analiz_sql = code;
    p.text_analiz_base = "RUS";
    p.text_analiz_top = "100";
    p.text_analiz_allperiod = "True";
    p.text_analiz_dateot = "01.01.2024";
    p.text_analiz_datedo = "31.01.2024";
    return p;
  }
  static void click(QListWidget* l, int row) {
    // The row becomes current before its tick flips, so a handler reacting to the tick already
    // finds the clicked item as the current one.
    l->setCurrentRow(row);
    QListWidgetItem* it = l->item(row);
    it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  QTemporaryDir dir;
  UiRecorder ui;
  // Declared after the recorder, so it is released before the recorder is destroyed.
  ScopedSeam<UiSource> uiSeam{&ui};
};

}  // namespace

TEST_F(StatWindow, FilterRulesOfBothLists) {
  // posts 1011 and 1012; marks "", "0", "1", "7"
  const QVector<QStringList> rows =
      storedRows({rec("1011", ""), rec("1011", "0"), rec("1012", "1"), rec("1012", "7")});
  // Entries line up with the items of the post list, the blank first one standing for "Все".
  QVector<tv::stat::PostEntry> entries{{}, {"A", "1011", false}, {"B", "1012", false}};
  struct Case {
    const char* what;
    ListState posts, marks;
    QStringList shown;
    bool allPosts, allMarks;
  };
  // The click decides when ticks conflict: with "Все" and post 1011 both ticked, a click on item 1
  // shows that post alone, while a click on item 0 shows everything. In the marks list item 1 is
  // the empty mark and item n from 2 on is mark n - 2, so item 9 is mark 7. Nothing ticked after a
  // click means no rows, not all of them.
  const Case cases[] = {
      {"nothing clicked yet",
       list({true, false, false}, -1),
       list({true}, -1),
       {"1011:", "1011:0", "1012:1", "1012:7"},
       true,
       true},
      {"a post checked while Все is",
       list({true, true, false}, 1),
       list({true}, -1),
       {"1011:", "1011:0"},
       false,
       true},
      {"Все checked again",
       list({true, true, false}, 0),
       list({true}, -1),
       {"1011:", "1011:0", "1012:1", "1012:7"},
       true,
       true},
      {"Пустой alone",
       list({true}, -1),
       list({true, true, false, false, false, false, false, false, false, false}, 1),
       {"1011:"},
       true,
       false},
      {"marks 0 and 7 (items 2 and 9)",
       list({true}, -1),
       list({false, false, true, false, false, false, false, false, false, true}, 9),
       {"1011:0", "1012:7"},
       true,
       false},
      {"the only post unchecked", list({false, false, false}, 1), list({true}, -1), {}, false, true},
  };
  for (const Case& c : cases) {
    // The entries are passed by pointer because the filter also writes their flags, which the last
    // lines of this test read.
    const tv::stat::FilterResult r = tv::stat::filterRows(rows, &entries, c.posts, c.marks, 4);
    EXPECT_EQ(numbers(r), c.shown) << c.what;
    EXPECT_EQ(r.allPosts, c.allPosts) << c.what;
    EXPECT_EQ(r.allMarks, c.allMarks) << c.what;
    EXPECT_EQ(r.countLine, "Показано: " + QString::number(c.shown.size()) + " из 4") << c.what;
  }
  // the rule's checks: a post unchecks "Все", "Все" unchecks the posts
  EXPECT_EQ(tv::stat::filterRows(rows, &entries, list({true, true, false}, 1), list({true}, -1), 4).postChecked,
            (QVector<bool>{false, true, false}));
  EXPECT_EQ(tv::stat::filterRows(rows, &entries, list({true, true, true}, 0), list({true}, -1), 4).postChecked,
            (QVector<bool>{true, false, false}));
  const auto r = tv::stat::filterRows(rows, &entries, list({true, false, true}, 2), list({true}, -1), 4);
  // The summary says "several" even though one post remains ticked here.
  EXPECT_EQ(r.postSummary, "Выбрано несколько постов");
  EXPECT_EQ(numbers(r), (QStringList{"1012:1", "1012:7"}));
  EXPECT_EQ(r.rows[0][0], "1");  // renumbered
  EXPECT_TRUE(entries[2].flag);
  EXPECT_FALSE(entries[1].flag);
}

TEST_F(StatWindow, OneRowWindowUncheckedAndBackAgain) {
  TFormStat* w = TFormStat::openResult(params("0401"), {rec("10110030", "")}, "1");
  ASSERT_EQ(w->CheckListBox1->count(), 2);
  click(w->CheckListBox1, 1);  // checks the post: "Все" goes off
  EXPECT_EQ(w->CheckListBox1->item(0)->checkState(), Qt::Unchecked);
  // The "из" part appears once a filter has run; a freshly opened window shows the plain count.
  EXPECT_EQ(w->Panel5->text(), "Показано: 1 из 1");
  click(w->CheckListBox1, 1);  // and off again: no row passes
  EXPECT_EQ(w->Panel5->text(), "Показано: 0 из 1");
  // The grid keeps one blank row when nothing passes, so the row count cannot tell an empty result
  // from a single hit; the empty cell and the count line do.
  EXPECT_EQ(w->model->rowCount(), 1);
  EXPECT_EQ(w->model->cell(0, 1), "");
  EXPECT_EQ(w->Panel1->text(), "Выбрано несколько постов");
  // Choosing "Все" brings the row back from the stored rows, which filtering leaves intact.
  click(w->CheckListBox1, 0);
  EXPECT_EQ(w->Panel5->text(), "Показано: 1 из 1");
  EXPECT_EQ(w->model->cell(0, 2), "10110030/050324/1");
  EXPECT_EQ(w->Panel1->text(), "Все");
}

TEST_F(StatWindow, TwoWindowsFilterTheirOwnRows) {
  TFormStat* a =
      TFormStat::openResult(params("0401"), {rec("1011", ""), rec("1012", "1"), rec("1013", "")}, "3");
  TFormStat* b = TFormStat::openResult(params("0402"), {rec("2011", "")}, "1");
  // Rows 1011 and 1013 have no mark, which gives two of three. Window b keeps its unfiltered count
  // line, showing that the click stayed within its own window.
  click(a->CheckListBox2, 1);  // "Пустой"
  EXPECT_EQ(a->Panel5->text(), "Показано: 2 из 3");
  EXPECT_EQ(a->Panel4->text(), "Выбрано несколько ктс");
  EXPECT_EQ(b->Panel5->text(), "Показано: 1");
  EXPECT_EQ(b->model->rowCount(), 1);
  // The trailing space here, and the tab at the end of item 10, belong to the expected texts.
  EXPECT_EQ(a->CheckListBox2->item(2)->text(),
            "0 - Таможенная стоимость не корректировалась и принята в сроки "
            "выпуска товаров ");
  EXPECT_TRUE(a->CheckListBox2->item(10)->text().endsWith("органов \t"));
  // the lists drop one at a time; a grid click hides them
  a->SpeedButton1->click();
  EXPECT_FALSE(a->CheckListBox1->isHidden());
  emit a->Panel4->clicked();
  EXPECT_TRUE(a->CheckListBox1->isHidden());
  EXPECT_FALSE(a->CheckListBox2->isHidden());
  a->SG1Click();
  EXPECT_TRUE(a->CheckListBox2->isHidden());
}

TEST_F(StatWindow, LongDescriptionsWrapIntoTallerRows) {
  const QString forty(40, QChar(u'ж'));
  struct Case {
    QString text;
    QStringList lines;
  };
  // A line holds up to 40 characters: 40 fit, the 41st starts a new line. The break falls after a
  // space or hyphen where it can, so "сахаром-" ends a line of 36 because "песком" would take it
  // to 42. Lines stop at seven, the last taking whatever is left: 300 characters give six lines of
  // 40 and one of 60.
  const Case cases[] = {
      {forty, {forty}},
      {forty + "я", {forty, "я"}},
      {"Молоко сгущённое, цельное с сахаром-песком в банках по 400 г",
       {"Молоко сгущённое, цельное с сахаром-", "песком в банках по 400 г"}},
      {QString(300, QChar(u'a')),
       {QString(40, 'a'), QString(40, 'a'), QString(40, 'a'), QString(40, 'a'), QString(40, 'a'),
        QString(40, 'a'), QString(60, 'a')}},
  };
  for (const Case& c : cases) EXPECT_EQ(tv::stat::wrapDescription(c.text), c.lines) << c.text.toStdString();
  // One line takes 20 pixels, two take 34, and each further line adds 12, up to 94 for seven.
  const int heights[] = {20, 34, 46, 58, 70, 82, 94};
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(tv::stat::rowHeight(n), heights[n - 1]);

  TFormStat* w =
      TFormStat::openResult(params("0401"), {rec("1", "", forty + "я"), rec("2", "", "RUS milk")}, "2");
  EXPECT_EQ(w->SG1->verticalHeader()->sectionSize(0), 34);
  EXPECT_EQ(w->SG1->verticalHeader()->sectionSize(1), 20);
  EXPECT_EQ(w->model->data(w->model->index(0, 4), Qt::DisplayRole).toString(), forty + "\nя");
  // The display role turns "RUS" into "rus", while the edit role keeps the stored text.
  EXPECT_EQ(w->model->data(w->model->index(1, 4), Qt::DisplayRole).toString(), "rus milk");
  EXPECT_EQ(w->model->data(w->model->index(1, 4), Qt::EditRole).toString(), "RUS milk");
}

TEST_F(StatWindow, CopiesBlocksRowsAndSingleCells) {
  TFormStat* w = TFormStat::openResult(params("0401"), {rec("1", "", "RUS"), rec("2", "0", "Сыр")}, "2");
  QItemSelectionModel* sel = w->SG1->selectionModel();
  sel->select(QItemSelection(w->model->index(0, 3), w->model->index(1, 4)),
              QItemSelectionModel::ClearAndSelect);
  // The event is sent straight to the grid, so the test does not depend on keyboard focus.
  QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
  QApplication::sendEvent(w->SG1, &ctrlC);
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "КОД ТН ВЭД\tОписание\n0401 20 110 0\tRUS\n0401 20 110 0\tСыр");
  // A single cell is copied with its column heading too, on a line of its own.
  sel->select(w->model->index(1, 5), QItemSelectionModel::ClearAndSelect);
  QApplication::sendEvent(w->SG1, &ctrlC);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Брэнд\nБренд");

  w->SG1->setCurrentIndex(w->model->index(0, 2));
  w->SG1DblClick();
  const QString row = QGuiApplication::clipboard()->text();
  // The text begins with a tab because the row number in column 0 is left out, and 13 tabs
  // separate the 14 columns. The description is "RUS" as stored, not the lower-case display form.
  EXPECT_TRUE(row.startsWith("\t05-03-2024\t1/050324/1\t0401 20 110 0\tRUS\t")) << row.toStdString();
  EXPECT_EQ(row.count('\t'), 13);
  // an empty column 1 copies nothing
  QGuiApplication::clipboard()->setText("как было");
  // The record has no DTN, so its date column is empty and the double click leaves the clipboard
  // alone.
  TFormStat* e = TFormStat::openResult(params("0401"), {"<NUMB>1</NUMB><br>"}, "1");
  e->SG1->setCurrentIndex(e->model->index(0, 2));
  e->SG1DblClick();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "как было");
}

TEST_F(StatWindow, FavouritesStoreTheWindowsOwnSearch) {
  TFormStat* older = TFormStat::openResult(params("0401"), {rec("1", "")}, "1");
  TFormStat* newer = TFormStat::openResult(params("9999"), {rec("2", "")}, "1");
  // The click is on the older window although a newer search exists, so the stored row must come
  // from that window's own parameters: 0401, not 9999.
  older->SBFollow->click();
  EXPECT_EQ(ui.texts("inform"), QStringList{"Добавлено в избранное"});
  // The button goes off after a successful add, so the same window cannot be added twice; the
  // other window's button is unaffected.
  EXPECT_FALSE(older->SBFollow->isEnabled());
  EXPECT_TRUE(newer->SBFollow->isEnabled());
  QSqlQuery q(Db::connection(DbFile::Sett));
  ASSERT_TRUE(
      q.exec("SELECT CodTnved, BaseFind, StopNum, AllPeriod, DateOt, DateDo, StopPost FROM FollowLog"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toString(), "0401");
  EXPECT_EQ(q.value(1).toString(), "RUS");
  EXPECT_EQ(q.value(2).toString(), "100");
  EXPECT_EQ(q.value(3).toString(), "True");
  EXPECT_EQ(q.value(4).toString(), "2024-01-01");
  EXPECT_EQ(q.value(5).toString(), "2024-01-31");
  EXPECT_EQ(q.value(6).toString(), "");
  EXPECT_FALSE(q.next());
  // Closes the SELECT before the table it reads is dropped.
  q.finish();

  ASSERT_TRUE(QSqlQuery(Db::connection(DbFile::Sett)).exec("DROP TABLE FollowLog"));
  ui.clear();
  newer->SBFollow->click();
  ASSERT_EQ(ui.count("inform"), 1);
  const QString text = ui.texts("inform").first();
  EXPECT_TRUE(text.startsWith("Ошибка добавления в изюранное:[INSERT INTO FollowLog")) << text.toStdString();
  EXPECT_TRUE(text.contains("] err:[")) << text.toStdString();
  // After a failed insert the button stays enabled, so the user can try again.
  EXPECT_TRUE(newer->SBFollow->isEnabled());
}

TEST_F(StatWindow, PaintedRowsShowTheirMarksColours) {
  TFormStat* w = TFormStat::openResult(
      params("0401"), {rec("1", ""), rec("2", "0"), rec("3", "1"), rec("4", "5"), rec("5", "", "x", "RUS")},
      "5");
  w->resize(1242, 589);
  w->SG1->setCurrentIndex(w->model->index(4, 2));
  // Moves the selection to the last row, because a selected cell has its own colour and would hide
  // the mark colours measured in the rows above.
  w->SG1->selectionModel()->select(w->model->index(4, 2), QItemSelectionModel::ClearAndSelect);
  // Lets the resize and pending layout take effect before the picture is taken, so visualRect()
  // and the pixels agree.
  QApplication::processEvents();
  const QImage shot = w->SG1->viewport()->grab().toImage();
  // Samples a pixel just inside the bottom right corner of the cell, clear of the grid line and
  // normally of the text.
  auto at = [&](int row, int col) {
    const QRect r = w->SG1->visualRect(w->model->index(row, col));
    return QColor(shot.pixel(r.right() - 3, r.bottom() - 3));
  };
  EXPECT_EQ(at(0, 5), QColor(0xEC, 0xFC, 0xFF));
  EXPECT_EQ(at(1, 5), QColor(0xF2, 0xFF, 0xF4));
  EXPECT_EQ(at(2, 5), QColor(0xFF, 0xE1, 0xE1));
  EXPECT_EQ(at(3, 5), QColor(0xFD, 0xF3, 0xDF));
  // Column 0 has its own background, whatever the row's mark.
  EXPECT_EQ(at(0, 0), QColor(0xFF, 0xFF, 0xE1));
  EXPECT_EQ(at(4, 2), QColor(0x97, 0xD1, 0xF9));
  EXPECT_EQ(w->model->data(w->model->index(4, 7), Qt::DisplayRole).toString(), "rus");
}
