// Choosing a post's template on the requests tab, applying it to a request book, and
// recognising a reply opened by hand.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include "RequestsEnv.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "invoices/ClientGrid.h"
#include "invoices/InvoiceRun.h"
#include "requests/RequestBookGrid.h"
#include "requests/RequestBooks.h"

using namespace tv;
using namespace tv::test;

namespace {

// Drives the requests tab of a real TFormMain through its handlers and compares the widgets, the
// requests() state and the grid cells. A template is a database row plus a workbook in folder();
// choosing a post fills the template chooser, and choosing a template applies its workbook to a
// request book. The request rows, the column roles and the workbook names are kept per book, so
// several tests check that one book's change leaves another alone. lists() and requestBookRows()
// live outside the window, so TearDown resets them after closing it.
class TemplateChoice : public RequestsEnv {
 protected:
  void SetUp() override {
    RequestsEnv::SetUp();
    // A skip here keeps the test body from running, but TearDown still runs, with w and grid left
    // null.
    if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
    requestBookRows() = RequestBookRows{};
    auto& l = lists();
    l.id_post_combo = QStringList{"7", "8"};
    l.name_post_combo = QStringList{"Пост 7", "Пост 8"};
    w = &window();
    // Fills the post chooser from the two lists above. Item 0 means no post, so post 7, at list
    // index 0, becomes item 1, the number the tests pass to choosePost().
    w->ShablonComboPost();
    grid = w->SGMainSvhModel;
  }
  void TearDown() override {
    closeWindow();
    lists() = PostClientLists{};
    requestBookRows() = RequestBookRows{};
    RequestsEnv::TearDown();
  }
  // A template of post 7 with its workbook in the template folder.
  QString templateWith(const QString& name, const QVector<QStringList>& sheet,
                       const QVector<std::tuple<int, int, QString>>& fields, bool removed = false) {
    // The row has to exist first, because its Id names the workbook: Id 12 gives exlpost12.xlsx,
    // which is then written back to FileExcel.
    const QString id = addTemplate(db(), "7", name, fields, removed);
    const QString file = "exlpost" + id + ".xlsx";
    EXPECT_TRUE(makeXlsx(folder() + "/" + file, sheet));
    exec("UPDATE ShablonsPost SET FileExcel=? WHERE Id=?", {file, id});
    return id;
  }
  void choosePost(int item) {
    // The handler is called by hand after the index is set, so it runs even when the item was
    // already current and Qt reports no change.
    w->SBComboPost->setCurrentIndex(item);
    w->SBComboPostChange();
  }
  void chooseTemplate(int item) {
    w->CBShablons->setCurrentIndex(item);
    w->CBShablonsClick();
    w->CBShablonsSelect();
  }
  // Book 0 with request rows, as the calculation leaves it.
  void bookWithRows(const QVector<RequestRowInput>& rows) {
    // The reset comes first, so the rows added below are the only ones in book 0.
    requestbooks::resetBook(0, "7", "");
    for (const RequestRowInput& r : rows) w->AddRequestRow(0, r);
  }
  TFormMain* w = nullptr;
  ClientGridModel* grid = nullptr;
};

// Sheet row 1 is the header and row 2 the empty place where the data starts.
const QVector<QStringList> kTemplateSheet = {{"№", "Код ТН ВЭД", "Наименование", "Страна"}, {"", "", "", ""}};
// Each entry is a role code, a number and a header text. For codes 1, 2 and 5 the number is the
// sheet column, so the country goes to column 4. For code 10 it is the country form instead: 2
// here selects item 2 of CBTypeContry and gives "DE" for Germany.
const QVector<std::tuple<int, int, QString>> kFields = {{1, 2, "Код"}, {2, 3, "Наимен"}, {5, 4, "Страна"},
                                                        {9, 0, ""},    {10, 2, ""},      {11, 0, ""}};

RequestRowInput rowIn(const QString& code, const QString& name, const QString& country) {
  RequestRowInput in;
  in.code = code;
  in.name = name;
  in.hasCountry = true;
  in.country = country;
  in.currency = "USD";
  return in;
}

}  // namespace

TEST_F(TemplateChoice, ChoosingRemembersPerPost) {
  const QString a = templateWith("Первый", kTemplateSheet, kFields);
  const QString b = templateWith("Второй", kTemplateSheet, kFields);
  const QString gone = templateWith("Удалённый", kTemplateSheet, kFields, true);
  // Post 7 starts with a removed template remembered. It selects nothing, and the later choice
  // overwrites this entry instead of adding a second one, so the size stays 1.
  requests().SaveWorkPost = {{"7", 0, gone}};
  choosePost(1);
  // Item 0 plus the two live templates.
  EXPECT_EQ(w->CBShablons->count(), 3);  // the removed one is not offered
  EXPECT_EQ(w->CBShablons->currentIndex(), 0);
  // With a post but no template chosen, only adding is offered; choosing a template swaps the two
  // buttons.
  EXPECT_TRUE(w->SBAddShablonPost->isEnabled());
  EXPECT_FALSE(w->SBEditShablonPost->isEnabled());

  chooseTemplate(1);
  EXPECT_EQ(requests().idshabpost_global, a);
  EXPECT_EQ(requests().SaveWorkPost.size(), 1);
  EXPECT_EQ(requests().SaveWorkPost[0].idshabl, a);
  EXPECT_EQ(w->EditShablonPost->text(), "Первый");
  EXPECT_FALSE(w->SBAddShablonPost->isEnabled());
  EXPECT_TRUE(w->SBEditShablonPost->isEnabled());
  chooseTemplate(2);
  EXPECT_EQ(requests().SaveWorkPost.size(), 1);
  EXPECT_EQ(requests().SaveWorkPost[0].idshabl, b);
  EXPECT_EQ(requests().select_shablons_post.value(0), 2);

  // the choice is in the work space and comes back after a restart
  requests().SaveWorkPost.clear();
  // The list was emptied in memory, so the entry found afterwards can only come from the saved
  // work space.
  w->ReadWorkSpace();
  ASSERT_EQ(requests().SaveWorkPost.size(), 1);
  EXPECT_EQ(requests().SaveWorkPost[0].idshabl, b);
  // Leaving the post and coming back runs the post change again, which now picks the restored
  // template: the second live one, item 2.
  choosePost(0);
  choosePost(1);
  EXPECT_EQ(w->CBShablons->currentIndex(), 2);
  EXPECT_EQ(w->EditShablonPost->text(), "Второй");
  EXPECT_TRUE(w->SBEditPost->isEnabled());
  choosePost(0);
  EXPECT_FALSE(w->SBAddShablonPost->isEnabled());
  EXPECT_FALSE(w->SBEditShablonPost->isEnabled());
}

TEST_F(TemplateChoice, ApplyingWritesTheRowsIntoTheTemplate) {
  const QString id = templateWith("Первый", kTemplateSheet, kFields);
  // Lower-case "германия" shows that the country lookup ignores case, and "Атлантида" stands for a
  // name the lookup does not know.
  bookWithRows({rowIn("8471300000", "Ноутбук", "германия"), rowIn("8471300001", "Мышь", "Атлантида"),
                rowIn("8471300002", "Кабель", "Китай")});
  // The counter stands one past the last row: three added rows leave 4.
  ASSERT_EQ(requests().new_zapros_cnt.value(0), 4);
  choosePost(1);
  chooseTemplate(1);
  // Row 0 holds the captions, row 1 the template's header and rows 2 to 4 the three requests, 5 in
  // all.
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(grid->cell(2, 1), "Код ТН ВЭД");  // the template's header row
  // Column 1 has no role in kFields and receives the running number, 1 in row 2 up to 3 in row 4.
  EXPECT_EQ(grid->cell(1, 2), "1");
  EXPECT_EQ(grid->cell(1, 4), "3");
  EXPECT_EQ(grid->cell(2, 3), "8471300001");
  EXPECT_EQ(grid->cell(3, 2), "Ноутбук");
  EXPECT_EQ(grid->cell(4, 2), "DE");         // form 2: Alpha2
  EXPECT_EQ(grid->cell(4, 3), "Атлантида");  // unknown: unchanged
  // A column without a role keeps number and letter only; one with a role also gets the role's
  // name, as in column 4.
  EXPECT_EQ(grid->cell(1, 0), "1 [A]");
  EXPECT_EQ(grid->cell(4, 0), "4[D] Страна");  // the header writer after the choice
  EXPECT_EQ(w->CBTypeContry->currentIndex(), 2);
  // The converted country goes back into the stored request row too, not just into the grid.
  EXPECT_EQ(requestBookRows().row(2, 0).zapros_country, "DE");
  EXPECT_EQ(w->PanFR->text(), "пер.: 2");
  EXPECT_EQ(w->PanLS->text(), "пос.: 4");
  EXPECT_TRUE(w->ButtCloseSh->isEnabled());
  EXPECT_TRUE(w->ButtSaveZapros->isEnabled());
  EXPECT_EQ(requests().idshabpost_global, id);
}

TEST_F(TemplateChoice, ABookWithoutRowsShowsTheWholeTemplate) {
  QVector<QStringList> sheet(10, QStringList{"", "", "", ""});
  sheet[0] = {"a", "b", "c", "d"};
  sheet[9] = {"", "", "", "конец"};
  templateWith("Большой", sheet, kFields);
  requestbooks::resetBook(0, "7", "");
  requestbooks::resetBook(1, "7", "");
  requestbooks::resetBook(2, "7", "");
  invoice::ChosenPost p0, p1, p2;
  p0.id = p1.id = p2.id = "7";
  requestbooks::makeBooks(w, {p0, p1, p2});
  // A marker on page 0: it would be lost if the template were written to the wrong book.
  grid->setCell(1, 1, "нетронуто");
  choosePost(1);
  w->PageControl4->setCurrentIndex(2);
  EXPECT_EQ(requests().Tab_index, 2);
  // The choice is set by hand, without the chooser's handlers. The template id is one shared
  // value, while the workbook name has a slot per book, so slot 2 must match the page shown.
  requests().idshabpost_global = requests().cb_shablons_post_id.value(1);
  requests().fileexcel_global[2] = requests().cb_shablons_post_excel.value(1);
  w->ReadPostShablon();
  const BookGrid g2 = requestbooks::bookGrid(w, 2);
  ASSERT_TRUE(g2);
  // One more than the sheet in each direction, for the caption column and row: 4 columns give 5,
  // 10 rows give 11. The only text below the header is in row 10, so stopping at the first empty
  // row would lose it.
  EXPECT_EQ(g2.model->ColCount(), 5);
  EXPECT_EQ(g2.model->RowCount(), 11);
  EXPECT_EQ(g2.model->cell(1, 0), "1 [A]");
  EXPECT_EQ(g2.model->cell(4, 0), "4 [D]");
  EXPECT_EQ(g2.model->cell(0, 10), "10");
  EXPECT_EQ(g2.model->cell(4, 10), "конец");
  EXPECT_EQ(grid->cell(1, 1), "нетронуто");  // page 0 stays
  // Book 0 has no code column yet, while book 2 took column 2 from the template.
  EXPECT_EQ(requests().tnv_cl.value(0), 0);
  EXPECT_EQ(requests().tnv_cl.value(2), 2);
}

TEST_F(TemplateChoice, AMissingOrForeignWorkbookShowsTheErrorAndWritesNoRow) {
  const QString id = templateWith("Первый", kTemplateSheet, kFields);
  bookWithRows({rowIn("8471300000", "Ноутбук", "Китай")});
  grid->setCell(2, 2, "до");
  // The first name has the usual form but no file behind it; the second points out of the template
  // folder. Both must end in the same error.
  for (const QString& file : {QStringLiteral("exlpost999.xlsx"), QStringLiteral("../x.xlsx")}) {
    SCOPED_TRACE(file.toStdString());
    // Cleared on each pass, so the single message counted below belongs to this file name.
    ui.clear();
    requests().idshabpost_global = id;
    requests().fileexcel_global[0] = file;
    w->ReadPostShablon();
    EXPECT_EQ(ui.count("inform"), 1);
    EXPECT_EQ(ui.calls().value(0).title, "Ошибка");
    EXPECT_EQ(w->PanelInfo->text(), "Файл шаблон загружен: " + file);
    EXPECT_EQ(grid->cell(2, 2), "до");
    EXPECT_EQ(requests().tnv_cl.value(0), 2);  // the roles read so far stay
  }
}

TEST_F(TemplateChoice, DateColumnMode) {
  w->PanDateClick();
  EXPECT_TRUE(requests().date_bol);
  EXPECT_FALSE(w->DateTimePicker1->isEnabled());
  EXPECT_EQ(w->PanDate->palette().color(QPalette::Window), QColor(255, 255, 0));
  grid->setSize(4, 4);
  grid->setCell(3, 1, "Дата ответа");
  // index() takes row, then column, and leaves out the captions; cell() takes column, then row,
  // and counts them.
  w->SGMainSvh->setCurrentIndex(grid->index(1, 2));  // cell (3, 2)
  w->SGMainSvhClick();
  EXPECT_EQ(requests().date_cl, 3);
  // The click was on row 2, but the text is taken from row 1 of that column, the header.
  EXPECT_EQ(requests().date_txt, "Дата ответа");
  EXPECT_EQ(w->EdDate->text(), "3");
  // The first pass leaves the mode after a column was picked, the second right after it was
  // switched on again. Both must end in the same cleared state.
  for (int clicks = 0; clicks < 2; ++clicks) {
    if (clicks) w->PanDateClick();
    w->PanDateDblClick();
    EXPECT_FALSE(requests().date_bol);
    EXPECT_EQ(requests().date_cl, 0);
    EXPECT_TRUE(w->DateTimePicker1->isEnabled());
    EXPECT_EQ(w->PanDate->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_TRUE(w->EdDate->text().isEmpty());
  }
  // the reset runs no chooser handler
  choosePost(1);
  requests().idpost_global = "7";
  w->ClearShablonPost();
  EXPECT_EQ(w->SBComboPost->currentIndex(), 0);
  EXPECT_EQ(requests().idpost_global, "7");  // SBComboPostChange did not run
  // This reset writes "0", where the double click on PanDate leaves the field empty.
  EXPECT_EQ(w->EdDate->text(), "0");
}

TEST_F(TemplateChoice, ReplyOpenedByHand) {
  addTemplate(db(), "7", "Склад 7", {{1, 2, "Код"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}, {10, 3, ""}});
  QVector<QStringList> rows(40, QStringList(28, ""));
  rows[0][0] = "№";
  rows[0][1] = "Код ТН ВЭД";
  rows[0][2] = "Наименование";
  rows[0][3] = "ИТС";
  rows[0][27] = "последняя";
  // Data starts in sheet row 3 with row 2 left empty, so the first and last rows found must be 3
  // and 40. The 28 columns go past Z: 28 is 26 + 2, hence "AB".
  for (int r = 3; r <= 40; ++r) rows[r - 1][1] = "8471300000";
  const QString path = dir.filePath("ответ.xlsx");
  ASSERT_TRUE(makeXlsx(path, rows, "Ответ поста"));
  requests().idpost_global = "7";
  requests().post_name = "Пост 7";

  w->NewReadShablon(path);
  EXPECT_EQ(w->PanelInfo->text(), "Шаблон найден: Склад 7");
  EXPECT_TRUE(w->ButtWork->isEnabled());
  EXPECT_EQ(w->EditShablonPost->text(), "Склад 7");
  EXPECT_TRUE(requests().true_read_file);
  EXPECT_EQ(w->PanFR->text(), "пер.: 3");
  EXPECT_EQ(w->PanLS->text(), "пос.: 40");
  EXPECT_EQ(grid->cell(28, 0), "28 [AB]");
  EXPECT_EQ(grid->cell(2, 40), "8471300000");
  EXPECT_EQ(w->PageControl4->tabText(0), "Ответ поста");
  EXPECT_EQ(w->CBTypeContry->currentIndex(), 3);
  EXPECT_EQ(requests().its_cl.value(0), 4);

  // silent: the grid, the caption, the panels and the forms stay
  requests().silent_mode = 1;
  // Each value is moved away from what the first call wrote, so any rewrite in silent mode would
  // show.
  grid->setCell(2, 3, "тихо");
  w->PageControl4->setTabText(0, "Книга");
  w->PanFR->setText("пер.: 9");
  w->CBTypeContry->setCurrentIndex(1);
  w->NewReadShablon(path);
  EXPECT_EQ(grid->cell(2, 3), "тихо");
  EXPECT_EQ(w->PageControl4->tabText(0), "Книга");
  EXPECT_EQ(w->PanFR->text(), "пер.: 9");
  EXPECT_EQ(w->CBTypeContry->currentIndex(), 1);
  EXPECT_EQ(w->PanelInfo->text(), "Шаблон найден: Склад 7");
  requests().silent_mode = 0;

  // no fitting template
  exec("UPDATE ShablonsCols SET TextDatail='Артикул' WHERE IdDetails=1");
  // The post's only template now asks for "Артикул", which the sheet's header does not contain.
  w->NewReadShablon(path);
  EXPECT_EQ(w->PanelInfo->text(), "Шаблон не определен");
  EXPECT_FALSE(w->ButtWork->isEnabled());
  // Without a template the field falls back to the post's name.
  EXPECT_EQ(w->EditShablonPost->text(), "Пост 7");
  EXPECT_EQ(w->CBTypeContry->currentIndex(), 0);
  EXPECT_EQ(w->CBTypeVal->currentIndex(), 0);
  EXPECT_FALSE(requests().true_read_file);
  // The code column found by the earlier calls is cleared as well, so no role of the old template
  // is left for this book.
  EXPECT_EQ(requests().tnv_cl.value(0), 0);

  // a broken file reaches the caller as an error
  const QString broken = dir.filePath("broken.xlsx");
  writeFile(broken, "not a workbook");
  EXPECT_ANY_THROW(w->NewReadShablon(broken));
}
