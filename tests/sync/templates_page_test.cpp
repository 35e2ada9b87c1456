// The tools window's hidden page "Шаблоны": the local list with its drawing, opening and
// deleting, and the service's list fetched off the window thread.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QTableWidget>

#include "TemplateEnv.h"
#include "app/FormInst.h"
#include "app/Windows.h"
#include "sync/ShablonListDelegate.h"

using namespace tv;
using namespace tv::test;

namespace {

class TemplatesPage : public TemplateEnv {
 protected:
  qint64 post(const QString& postId, const QString& name, const QString& file, int deleted = 0) {
    exec("INSERT INTO ShablonsPost(IdPost,ShablonNames,FileExcel,DelTrue) VALUES (?,?,?,?)",
         {postId, name, file, deleted});
    return lastId();
  }
  // Puts a post into the directory grid that the template list takes its names from: column 1
  // holds the name, column 6 the id. The grid is enlarged first, because QTableWidget does not
  // accept an item outside its current size.
  void postRow(TFormInst& inst, int row, const QString& name, const QString& id) {
    inst.BuildDirectoryPages();
    if (inst.SGPost->rowCount() <= row) inst.SGPost->setRowCount(row + 1);
    if (inst.SGPost->columnCount() < 7) inst.SGPost->setColumnCount(7);
    inst.SGPost->setItem(row, 1, new QTableWidgetItem(name));
    inst.SGPost->setItem(row, 6, new QTableWidgetItem(id));
  }
  // A cell without an item reads as empty text, so a check against "" accepts both a missing item
  // and a blank one.
  static QString at(QTableWidget* g, int r, int c) {
    return g->item(r, c) ? g->item(r, c)->text() : QString();
  }
  // sendEvent delivers the key directly and returns after it has been handled, so no focus is
  // needed. Any answer to a question raised by the key must be queued before the call.
  static void press(QWidget* w, int key, const QString& text) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
  }
};

}  // namespace

TEST_F(TemplatesPage, LocalListNamesPostsAndKeepsDeletedTemplates) {
  TFormInst inst;
  inst.ReadShablonList();
  ASSERT_NE(inst.StringGrid8, nullptr);
  // With no templates the grid still has two rows and the first is blank; a row count alone
  // therefore doesn't tell whether the list is empty.
  EXPECT_EQ(inst.StringGrid8->rowCount(), 2);
  EXPECT_EQ(at(inst.StringGrid8, 0, 2), "");
  EXPECT_FALSE(inst.PageControl1->isTabVisible(inst.PageControl1->indexOf(inst.TabSheet6)));
  // Hidden columns still carry data: column 6 holds "True" or "False" for the deleted mark, which
  // the row drawing depends on.
  EXPECT_TRUE(inst.StringGrid8->isColumnHidden(4) && inst.StringGrid8->isColumnHidden(6));
  EXPECT_EQ(inst.StringGrid8->columnWidth(1), 158);

  // Both posts get id 7 to create a duplicate; the name shown must come from the later row. Post
  // 99 of the second template is in no row, so its name stays blank.
  postRow(inst, 0, "Первый пост", "7");
  postRow(inst, 1, "Второй пост", "7");
  const qint64 a = post("7", "Шаблон А", "exlpost1.xlsx");
  post("99", "Шаблон Б", "exlpost2.xlsx", 1);
  inst.ReadShablonList();
  ASSERT_EQ(inst.StringGrid8->rowCount(), 2);
  EXPECT_EQ(at(inst.StringGrid8, 0, 0), "1");
  EXPECT_EQ(at(inst.StringGrid8, 0, 1), "Второй пост") << "the last match wins";
  EXPECT_EQ(at(inst.StringGrid8, 0, 2), "Шаблон А");
  EXPECT_EQ(at(inst.StringGrid8, 0, 3), "exlpost1.xlsx");
  EXPECT_EQ(at(inst.StringGrid8, 0, 5), QString::number(a));
  EXPECT_EQ(at(inst.StringGrid8, 0, 6), "False");
  EXPECT_EQ(at(inst.StringGrid8, 1, 1), "") << "an unknown post has no name";
  EXPECT_EQ(at(inst.StringGrid8, 1, 6), "True");
}

// Checks the background of three states: deleted, selected, and both at once. Selection takes
// priority, so a selected deleted row is blue and not red.
TEST_F(TemplatesPage, DelegatePaintsDeletedAndSelectedRows) {
  QTableWidget grid(2, 7);
  grid.setItem(0, 0, new QTableWidgetItem("1"));
  grid.setItem(0, 6, new QTableWidgetItem("True"));
  grid.setItem(1, 0, new QTableWidgetItem("2"));
  grid.setItem(1, 6, new QTableWidgetItem("False"));
  ShablonListDelegate delegate;
  // Paints one cell into a small image without showing a window. The black fill is a colour that
  // none of the checks expect, so an unpainted area can't pass.
  auto paintCell = [&](int row, bool selected) {
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    QStyleOptionViewItem opt;
    opt.rect = QRect(0, 0, 40, 20);
    opt.palette = grid.palette();
    if (selected) opt.state |= QStyle::State_Selected;
    delegate.paint(&p, opt, grid.model()->index(row, 0));
    p.end();
    return img;
  };
  // Pixel (39, 19) is the bottom right corner of the 40 by 20 cell, away from the digit, so it
  // gives the pure background colour.
  EXPECT_EQ(QColor(paintCell(0, false).pixel(39, 19)), QColor(255, 91, 91));
  EXPECT_EQ(QColor(paintCell(1, true).pixel(39, 19)), QColor(151, 209, 249));
  EXPECT_EQ(QColor(paintCell(0, true).pixel(39, 19)), QColor(151, 209, 249));
  // the text of a deleted row is white: some pixel of the digit is
  const QImage red = paintCell(0, false);
  bool white = false;
  // Searches the left half, where the digit is drawn, and stops at the first hit. One fully white
  // pixel is enough, because smoothed edges blend with the red.
  for (int x = 0; x < 20 && !white; ++x)
    for (int y = 0; y < 20 && !white; ++y) white = QColor(red.pixel(x, y)) == QColor(Qt::white);
  EXPECT_TRUE(white);
}

TEST_F(TemplatesPage, DoubleClickOpensOnlyExcelWorkbooksInTheTemplateFolder) {
  TFormInst inst;
  writeFile(folder() + "/exlpost1.xlsx", "PK");
  writeFile(folder() + "/exlpost2.xlsm", "PK");
  writeFile(folder() + "/exlpost3.XLS", "PK");
  // The file that "../x.xlsx" is meant to reach really exists, so that case is refused for its
  // path and not for a missing file. exlpost4.xlsx is the missing one, and exlpost3.XLS exists but
  // is turned down by its extension.
  writeFile(dir.path() + "/Brelmond/x.xlsx", "PK");
  const QPair<QString, bool> cases[] = {{"exlpost1.xlsx", true}, {"exlpost2.xlsm", true},
                                        {"exlpost3.XLS", false}, {"exlpost4.xlsx", false},
                                        {"../x.xlsx", false},    {"", false}};
  // Each round leaves a single template in the table, reloads the grid and selects its row, since
  // the double click works on the current cell. Clearing the recorded calls keeps an earlier
  // opening from being counted again.
  for (const auto& [file, opens] : cases) {
    exec("DELETE FROM ShablonsPost");
    post("7", "Т", file);
    inst.ReadShablonList();
    inst.StringGrid8->setCurrentCell(0, 2);
    ui.clear();
    inst.StringGrid8DblClick();
    EXPECT_EQ(ui.texts("openFile"), opens ? QStringList({folder() + "/" + file}) : QStringList())
        << file.toStdString();
  }
}

TEST_F(TemplatesPage, DotAsksAndDeletesLocally) {
  TFormInst inst;
  const qint64 id = post("7", "Склад", "exlpost1.xlsx");
  writeFile(folder() + "/exlpost1.xlsx", "PK");
  inst.ReadShablonList();
  inst.StringGrid8->setCurrentCell(0, 2);

  // Queued ahead of the key press because the question is asked while the key is being handled.
  ui.enqueueAnswer(UiNo);
  press(inst.StringGrid8, Qt::Key_Period, ".");
  ASSERT_EQ(ui.count("ask"), 1);
  const auto q = ui.calls().last();
  EXPECT_EQ(q.text, "Удалить шаблон поста:Склад?");
  EXPECT_EQ(q.title, "Предупреждение!");
  EXPECT_EQ(q.icon, UiIcon::Warning);
  EXPECT_EQ(scalar("SELECT DelTrue FROM ShablonsPost WHERE Id=?", {id}).toInt(), 0);
  EXPECT_TRUE(QFile::exists(folder() + "/exlpost1.xlsx"));

  inst.StringGrid8->setCurrentCell(0, 2);
  ui.enqueueAnswer(UiYes);
  press(inst.StringGrid8, Qt::Key_Period, ".");
  // Deleting locally means setting DelTrue and removing the workbook. The row itself stays in the
  // table and in the list, where it now shows "True".
  EXPECT_EQ(scalar("SELECT DelTrue FROM ShablonsPost WHERE Id=?", {id}).toInt(), 1);
  EXPECT_FALSE(QFile::exists(folder() + "/exlpost1.xlsx"));
  EXPECT_EQ(at(inst.StringGrid8, 0, 6), "True");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM ShablonsPost").toInt(), 1);

  // a name with a path deletes nothing outside the folder
  exec("DELETE FROM ShablonsPost");
  // The row points to a real file one level above the template folder. Even after a Yes that file
  // must remain, so the stored name can't be used as a path.
  post("7", "Чужой", "../outside.xlsx");
  writeFile(dir.path() + "/Brelmond/outside.xlsx", "PK");
  inst.ReadShablonList();
  inst.StringGrid8->setCurrentCell(0, 2);
  ui.enqueueAnswer(UiYes);
  press(inst.StringGrid8, Qt::Key_Period, ".");
  EXPECT_TRUE(QFile::exists(dir.path() + "/Brelmond/outside.xlsx"));

  // a row without an Id asks nothing; Escape shows its box
  exec("DELETE FROM ShablonsPost");
  // After this reload the first row is the blank one, which has no Id to delete.
  inst.ReadShablonList();
  inst.StringGrid8->setCurrentCell(0, 2);
  ui.clear();
  press(inst.StringGrid8, Qt::Key_Period, ".");
  EXPECT_EQ(ui.count("ask"), 0);
  press(inst.StringGrid8, Qt::Key_Escape, QString(QChar(27)));
  EXPECT_EQ(ui.texts("inform"), QStringList({"ESC"}));
}

TEST_F(TemplatesPage, WorkbookStaysWhenTheRowCannotBeMarked) {
  TFormInst inst;
  const qint64 id = post("7", "Склад", "exlpost1.xlsx");
  writeFile(folder() + "/exlpost1.xlsx", "PK");
  // Makes every UPDATE of the table fail while reading still works. This fixes the order of the
  // deletion: the row is marked first and the workbook removed only if that succeeded. The other
  // way round, a live template would lose its file.
  exec("CREATE TRIGGER refuse_mark BEFORE UPDATE ON ShablonsPost BEGIN SELECT RAISE(ABORT, 'locked'); END");
  inst.ReadShablonList();
  inst.StringGrid8->setCurrentCell(0, 2);
  ui.enqueueAnswer(UiYes);
  press(inst.StringGrid8, Qt::Key_Period, ".");
  EXPECT_EQ(scalar("SELECT DelTrue FROM ShablonsPost WHERE Id=?", {id}).toInt(), 0);
  EXPECT_TRUE(QFile::exists(folder() + "/exlpost1.xlsx"));
  EXPECT_EQ(at(inst.StringGrid8, 0, 6), "False");
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_EQ(ui.texts("inform").first(), "Не удалось удалить шаблон поста: запись в базе данных не изменена.");
}

TEST_F(TemplatesPage, ServerListFillsFromTheReply) {
  TFormInst inst;
  // Three full records end with <br>; the fourth piece has a name but no closing <br> and must not
  // become a row. In the grid NMP goes to column 1, SBN to 2, FLS to 3, IDP to 4 and IDS to 5,
  // after the running number in 0.
  standIn().on(
      "/log.php", "ZAPSBL",
      StandInReply::text("<NMP>Пост 1</NMP><SBN>Ш1</SBN><FLS>f1.xlsx.1</FLS><IDP>7</IDP><IDS>1</IDS><br>"
                         "<NMP>Пост 2</NMP><SBN>Ш2</SBN><FLS>f2.xlsx.2</FLS><IDP>8</IDP><IDS>2</IDS><br>"
                         "<NMP>Пост 3</NMP><SBN>Ш3</SBN><FLS>f3.xlsx.3</FLS><IDP>9</IDP><IDS>3</IDS><br>"
                         "<NMP>хвост</NMP>"));
  inst.ReadShablonListServer();
  // The reply is fetched off the window thread, so the test waits for a cell of the last record
  // before it reads the others.
  ASSERT_TRUE(waitFor([&] { return at(inst.StringGrid9, 2, 2) == "Ш3"; }))
      << inst.PanInfo->text().toStdString();
  EXPECT_EQ(inst.StringGrid9->rowCount(), 3);
  EXPECT_EQ(at(inst.StringGrid9, 0, 0), "1");
  EXPECT_EQ(at(inst.StringGrid9, 0, 1), "Пост 1");
  EXPECT_EQ(at(inst.StringGrid9, 1, 3), "f2.xlsx.2");
  EXPECT_EQ(at(inst.StringGrid9, 2, 4), "9");
  EXPECT_EQ(at(inst.StringGrid9, 2, 5), "3");
  const auto r = standIn().lastRequest();
  EXPECT_EQ(r.field("ZAPSBL"), "ABCDEF0123456789");
  EXPECT_EQ(r.header("Accept-Charset"), "utf8");

  // the next opening clears the list; an error leaves it empty with its text
  standIn().on("/log.php", "ZAPSBL", StandInReply::error(500));
  inst.ReadShablonListServer();
  // Checked without waiting: the old rows must be gone as soon as the call returns, before the
  // error reply is shown.
  EXPECT_EQ(at(inst.StringGrid9, 0, 2), "");
  ASSERT_TRUE(waitFor([&] { return inst.PanInfo->text() == "Ошибка чтения list шаблонов!"; }));
  EXPECT_EQ(at(inst.StringGrid9, 0, 2), "");

  standIn().clearRequests();
  Offline off;
  ScopedSeam<ConnectivitySource> net(&off);
  inst.ReadShablonListServer();
  EXPECT_EQ(inst.PanInfo->text(), "Нет соединения с интернетом");
  // A short run of the event loop gives a request sent by mistake time to arrive before the count
  // is checked.
  pump(50);
  EXPECT_EQ(standIn().requestCount(), 0);
}

TEST_F(TemplatesPage, ToolsWindowOpensBeforeTheServiceAnswers) {
  TFormMain& w = window();
  TFormInst inst;
  // The global points to a local object, so it has to be set back to null before the test returns.
  // The checks use EXPECT, which continues after a failure, so that last line is always reached.
  windows().FormInst = &inst;
  standIn().on("/log.php", "ZAPSBL",
               StandInReply::text("<NMP>П</NMP><SBN>Медленный</SBN><FLS>f</FLS><IDP>7</IDP><IDS>1</IDS><br>")
                   .after(3000));
  w.SpeedButton8Click();
  EXPECT_TRUE(inst.isVisible());
  // The answer is held back for 3000 ms. If the click waited for it, the list would already be
  // filled at this point.
  EXPECT_EQ(at(inst.StringGrid9, 0, 2), "") << "the list cannot be there before the service answered";
  EXPECT_TRUE(waitFor([&] { return at(inst.StringGrid9, 0, 2) == "Медленный"; }, 10000));
  inst.hide();
  windows().FormInst = nullptr;
}
