// The page "Артикул" in the main window: opening workbooks, the role popup and the
// button rule, the grid's keys, and the two exchanges with the stand-in article base.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include "ArticleTestSupport.h"
#include "app/FormMain.h"
#include "invoices/ArticleBookGrid.h"
#include "invoices/InvoiceGlobals.h"
#include "support/StandIn.h"
#include "support/WorkbookOracle.h"

namespace tv::test {
namespace {

// Installed through ScopedSeam it makes both exchanges take their no-connection path: nothing is
// sent and the status line says so.
struct Offline : ConnectivitySource {
  bool online() const override { return false; }
};

// Cells are addressed here as the page counts them: column first, then row, both from 1 for book
// cells, with column 0 and row 0 holding the headers. Texts are read back through the window, so
// the tests check what the page shows as well as the globals it keeps.
class ArticleTab : public ArticleTest {
 protected:
  // The window reference below is bound while the fixture is constructed, before this runs; the
  // tab itself is built here, after the base class has done its set-up.
  void SetUp() override {
    ArticleTest::SetUp();
    w.BuildArticleTab();
  }
  QString cell(int c, int r) { return w.articleCell(c, r); }
  int cols() { return w.SGArticleModel->colCount(); }
  int rows() { return w.SGArticleModel->rowCountGrid(); }
  // The popup's items act on the column kept in glcol_article, not on the view's current cell, so
  // the column has to be set before the trigger.
  void role(QAction* item, int col) {
    article().glcol_article = col;
    item->trigger();
  }
  // The model counts data cells from 0 and takes the row first, so cell (1, 1) of the page is
  // index(0, 0).
  void setCurrent(int c, int r) { w.SGArticle->setCurrentIndex(w.SGArticleModel->index(r - 1, c - 1)); }
  // ClearAndSelect drops the earlier selection, so exactly the given rectangle is left selected.
  // The current cell does not move, which is why a test that needs it calls setCurrent as well.
  void select(int c1, int r1, int c2, int r2) {
    auto* m = w.SGArticleModel;
    w.SGArticle->selectionModel()->select(QItemSelection(m->index(r1 - 1, c1 - 1), m->index(r2 - 1, c2 - 1)),
                                          QItemSelectionModel::ClearAndSelect);
  }
  // The event goes straight to the grid and is handled before sendEvent returns, so a test needs
  // neither focus nor an event loop and can check the result on the next line.
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QCoreApplication::sendEvent(w.SGArticle, &press);
  }
  QString status() { return w.PanelInfo->text(); }

  // Articles in column 1, producers in 2, countries in 3, codes in 4 (rows 2 to 4 are
  // data rows), description 5, price 6, importer's tax number 7; row 1 holds titles.
  QString articleBook(const QString& name = QStringLiteral("Артикулы.xlsx")) {
    // The rows are chosen for their awkward texts: a country whose first letter is a Cyrillic С,
    // an article with '#' and a producer with '|' (both separate fields or rows in a request), and
    // a code written with blanks. The last row has no ten-digit code, so it must stay outside the
    // data rows.
    return book(name, {{"Артикул", "Производитель", "Страна", "Код", "Описание", "Цена", "ИНН"},
                       {"A-1", "Bosch", QStringLiteral("СN"), "8471300000", "", "", ""},
                       {"A#2", "Makita", QStringLiteral("Германия"), "8471 30 000 0", "", "", ""},
                       {"A-3", "Hitachi|JP", "", "8467210000", "", "", ""},
                       {"итого", "", "", "", "", "", ""}});
  }
  // Opens the book as the button does and assigns the roles.
  void openWithRoles(const QString& path) {
    // The path is queued first because the click asks for a file at once and takes the queued
    // answer. The roles follow the opening, as their column numbers refer to the loaded sheet.
    ui.enqueueOpenFile(path);
    w.SBOpenArticleClick();
    role(w.N15, 1);
    role(w.N18, 2);
    role(w.N20, 3);
    role(w.N16, 4);
    role(w.N17, 5);
    role(w.N110, 6);
    role(w.N22, 7);
  }

  // Bound to the window the base class supplies; the helpers above all work on this one window.
  TFormMain& w = window();
};

TEST_F(ArticleTab, StartsEmptyWithOnlyOpenEnabled) {
  EXPECT_EQ(w.SGArticle->parentWidget(), w.TabSheet15);
  EXPECT_EQ(w.PageControl1->tabText(0), QStringLiteral("Книга"));
  // Both counts include the header column and header row, so the empty grid has 4 by 4 cells to
  // type in.
  EXPECT_EQ(cols(), 5);
  EXPECT_EQ(rows(), 5);
  EXPECT_TRUE(w.SBOpenArticle->isEnabled());
  for (QToolButton* b : {w.SBNewArticle, w.SBCloseArticle, w.SBAddNewArticle, w.SBFillArticle})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_EQ(w.PFA->text(), QStringLiteral("пер.: 0"));
  EXPECT_EQ(w.PEA->text(), QStringLiteral("пос.: 0"));
  EXPECT_EQ(w.SGArticle->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(ArticleTab, OpeningFillsTheGridFindsDataRowsAndMakesTheWorkingCopy) {
  auto& client = inv();
  // These values differ from anything the article book would give, so a write to the client book's
  // state by mistake shows up in the checks further down.
  client.file_excel = QStringLiteral("/клиент/Счет_tmp.xlsx");
  client.frst_file_excel = QStringLiteral("/клиент/Счет.xlsx");
  client.new_work_file = 0;
  client.col_next = 11;
  client.row_next = 40;
  const QString path = articleBook();
  ui.enqueueOpenFile(path);
  w.SBOpenArticleClick();

  // Seven used columns and five used rows, plus one header column and one header row.
  EXPECT_EQ(cols(), 8);
  EXPECT_EQ(rows(), 6);
  EXPECT_EQ(cell(1, 1), QStringLiteral("Артикул"));
  EXPECT_EQ(cell(4, 3), "8471300000");  // written with blanks: its digits
  EXPECT_EQ(cell(3, 2), QStringLiteral("СN"));
  EXPECT_EQ(cell(0, 0), "0");
  EXPECT_EQ(cell(0, 5), "5");
  EXPECT_EQ(cell(3, 0), "3 [C]");
  // Rows 2, 3 and 4 hold a ten-digit code in column 4; the title row and the total row do not, so
  // they fall outside the range.
  EXPECT_EQ(article().inl_article, 2);
  EXPECT_EQ(article().ind_article, 4);
  // Here these are the last used column and row, one less than the grid's counts of 8 and 6.
  EXPECT_EQ(article().col_next, 7);
  EXPECT_EQ(article().row_next, 5);
  EXPECT_EQ(w.PFA->text(), QStringLiteral("пер.: 2"));
  EXPECT_EQ(w.PEA->text(), QStringLiteral("пос.: 4"));
  EXPECT_EQ(w.PageControl1->tabText(0), QStringLiteral("Артикулы (") + path + ")");
  EXPECT_EQ(status(), QStringLiteral("Файл загружен: [") + path + "]");
  // The global keeps the path the user chose; the working copy lies beside it with _tmp before the
  // extension.
  EXPECT_EQ(article().file_excel_article, path);
  const QString copy = dir.path() + QStringLiteral("/Артикулы_tmp.xlsx");
  ASSERT_TRUE(QFile::exists(copy));
  // Equal bytes show that the copy is a plain copy of the file, not the book written out again.
  EXPECT_EQ(bytesOf(copy), bytesOf(path));
  // A loaded book has to be closed before another can be opened with the button.
  EXPECT_FALSE(w.SBOpenArticle->isEnabled());
  EXPECT_TRUE(w.SBCloseArticle->isEnabled());
  EXPECT_EQ(w.SGArticle->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_FALSE(w.ProgressBar1->isVisible());
  // the client book's state is not touched
  EXPECT_EQ(client.file_excel, QStringLiteral("/клиент/Счет_tmp.xlsx"));
  EXPECT_EQ(client.frst_file_excel, QStringLiteral("/клиент/Счет.xlsx"));
  EXPECT_EQ(client.new_work_file, 0);
  EXPECT_EQ(client.col_next, 11);
  EXPECT_EQ(client.row_next, 40);

  // "Закрыть" empties the page
  w.SBCloseArticleClick();
  EXPECT_EQ(cols(), 5);
  EXPECT_EQ(rows(), 5);
  EXPECT_EQ(cell(1, 1), "");
  EXPECT_EQ(w.PFA->text(), QStringLiteral("пер.: 0"));
  EXPECT_EQ(w.PEA->text(), QStringLiteral("пос.: 0"));
  // After closing the caption is empty; it does not go back to the text the page starts with.
  EXPECT_EQ(w.PageControl1->tabText(0), "");
  EXPECT_TRUE(w.SBOpenArticle->isEnabled());
  EXPECT_FALSE(w.SBCloseArticle->isEnabled());
  EXPECT_EQ(w.SGArticle->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_EQ(article().file_open_article, "");
}

// Without a ten-digit cell readArticleCells leaves the first row at -1 and the last at 0; the page
// then takes all the rows, here 1 to 3. A book whose name already ends in _tmp is not copied
// again.
TEST_F(ArticleTab, ABookWithoutCodesSpansItsRowsAndATmpFileGetsNoCopy) {
  const QString path = book("Список_tmp.xlsx", {{"a"}, {"b"}, {"c"}});
  w.OpenFileArticle(path);  // as for a dropped file: no dialog
  EXPECT_EQ(article().file_open_article, path);
  EXPECT_EQ(w.SGArticle->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_EQ(article().inl_article, 1);
  EXPECT_EQ(article().ind_article, 3);
  // With no working copy made this path stays empty, and so do the brackets of the status text
  // below.
  EXPECT_EQ(article().file_excel_article, "");
  EXPECT_EQ(status(), QStringLiteral("Файл загружен: []"));
  // The listing would also show a copy with a doubled suffix.
  EXPECT_EQ(QDir(dir.path()).entryList({"*.xlsx"}, QDir::Files),
            QStringList{QStringLiteral("Список_tmp.xlsx")});
}

TEST_F(ArticleTab, OpensALegacyWorkbook) {
  if (!haveSoffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  QString log;
  // The converted book goes into a folder of its own, so the copy checked at the end can only come
  // from opening the .xls file, and it keeps that extension.
  const QString xls = sofficeConvert(articleBook(), "xls:MS Excel 97", dir.path() + "/xls", &log);
  ASSERT_FALSE(xls.isEmpty()) << log.toStdString();
  w.OpenFileArticle(xls);
  EXPECT_EQ(cell(2, 3), "Makita");
  EXPECT_EQ(cell(4, 3), "8471300000");
  EXPECT_EQ(article().inl_article, 2);
  EXPECT_EQ(article().ind_article, 4);
  EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/xls/Артикулы_tmp.xls")));
}

TEST_F(ArticleTab, AnUnreadableFileIsReportedWithBothButtonsEnabled) {
  const QString bad = dir.path() + "/broken.xlsx";
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes begin like a zip archive, as an xlsx file does, but no archive follows, so the
    // failure comes from the contents and not from the name.
    f.write("PK\x03\x04 this is no workbook");
  }
  // The second path is opened right after the first has failed, so this also shows that a failed
  // opening does not block the next one.
  for (const QString& path : {bad, dir.path() + "/missing.xlsx"}) {
    ui.enqueueOpenFile(path);
    w.SBOpenArticleClick();
    EXPECT_EQ(status(), QStringLiteral("Ошибка открытия файла:[") + path + "]");
    EXPECT_TRUE(w.SBOpenArticle->isEnabled());
    EXPECT_TRUE(w.SBCloseArticle->isEnabled());
    EXPECT_EQ(cell(1, 1), "");
    // A file that cannot be opened is reported on the status line alone, without a message box.
    EXPECT_EQ(ui.count("inform"), 0);
  }
}

TEST_F(ArticleTab, RolePopupWritesHeadersAndDrivesTheButtons) {
  ui.enqueueOpenFile(articleBook());
  w.SBOpenArticleClick();

  role(w.N15, 1);
  EXPECT_EQ(cell(1, 0), QStringLiteral("1[A] Артикул"));
  EXPECT_EQ(article().col_art_art, 1);
  // The data rows 2 to 4 are already known from opening, so the missing producer column is what
  // holds the button back.
  EXPECT_FALSE(w.SBFillArticle->isEnabled());  // no producer yet
  role(w.N18, 2);
  EXPECT_EQ(cell(2, 0), QStringLiteral("2[B] Производитель"));
  EXPECT_TRUE(w.SBFillArticle->isEnabled());
  // Adding needs a code or a price column besides what filling needs; the price role below
  // supplies it.
  EXPECT_FALSE(w.SBAddNewArticle->isEnabled());
  role(w.N110, 6);
  EXPECT_EQ(cell(6, 0), QStringLiteral("6[F] Цена"));
  EXPECT_TRUE(w.SBAddNewArticle->isEnabled());
  role(w.N19, 5);
  EXPECT_EQ(cell(5, 0), QStringLiteral("5[E] Бренд"));
  role(w.N23, 5);  // the column takes another role; the first role keeps the column
  EXPECT_EQ(cell(5, 0), QStringLiteral("5[E] Ед. измерения"));
  role(w.N110, 7);  // a role moved away: its old column gets its plain header back
  EXPECT_EQ(cell(6, 0), "6 [F]");
  EXPECT_EQ(cell(7, 0), QStringLiteral("7[G] Цена"));

  // data rows
  article().glrow_article = 3;
  // Like the column roles, the two row items read the pointer's row, here from glrow_article: this
  // one sets the first data row, N28 the last.
  w.N27->trigger();
  EXPECT_EQ(w.PFA->text(), QStringLiteral("пер.: 3"));
  article().glrow_article = 2;
  w.N28->trigger();
  EXPECT_EQ(w.PEA->text(), QStringLiteral("пос.: 2"));
  EXPECT_FALSE(w.SBFillArticle->isEnabled());  // last before first
  article().glrow_article = 5;
  w.N28->trigger();
  // The range is 3 to 5 now, in order again, so the button comes back without any role being set
  // anew.
  EXPECT_TRUE(w.SBFillArticle->isEnabled());

  // "Выводить все поля": only the article and producer items stay
  w.CBArticleAll->setChecked(true);
  // With all fields written, the reply goes to new columns after the book, so choosing a column
  // for each field has no use; the article and producer are still needed as the key of the
  // request.
  for (QAction* a : {w.N16, w.N17, w.N19, w.N110, w.N20, w.N21, w.N22, w.N23})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_TRUE(w.N15->isEnabled());
  EXPECT_TRUE(w.N18->isEnabled());
  w.CBArticleAll->setChecked(false);
  EXPECT_TRUE(w.N23->isEnabled());

  // "Сброс"
  w.N25->trigger();
  // The reset gives the role columns their plain headers back, and with no article or producer
  // column left both exchange buttons go off.
  EXPECT_EQ(cell(1, 0), "1 [A]");
  EXPECT_EQ(cell(7, 0), "7 [G]");
  EXPECT_FALSE(w.SBFillArticle->isEnabled());
  EXPECT_FALSE(w.SBAddNewArticle->isEnabled());
}

TEST_F(ArticleTab, KeysCopyDeleteEscapePasteAndGrow) {
  w.OpenFileArticle(book("keys.xlsx", {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}}));
  ASSERT_EQ(cols(), 4);
  ASSERT_EQ(rows(), 4);

  // The current cell is set before the block is selected, since setting it changes the selection
  // too.
  setCurrent(1, 1);
  select(1, 1, 2, 2);
  key(Qt::Key_C, Qt::ControlModifier);
  // Cells are joined by tabs and rows by a line feed, with no line feed after the last row.
  EXPECT_EQ(QApplication::clipboard()->text(), "a\tb\nd\te");

  key(Qt::Key_Delete);
  EXPECT_EQ(cell(1, 1), "");
  EXPECT_EQ(cell(2, 2), "");
  EXPECT_EQ(cell(3, 1), "c");
  EXPECT_EQ(w.SGArticle->selectionModel()->selectedIndexes().size(), 4);  // the selection stays

  // Escape shrinks the selection to the cell the pointer globals name. The pastes below start at
  // that cell too, whatever the selection is.
  article().glcol_article = 2;
  article().glrow_article = 2;
  key(Qt::Key_Escape);
  const QModelIndexList sel = w.SGArticle->selectionModel()->selectedIndexes();
  ASSERT_EQ(sel.size(), 1);
  EXPECT_EQ(sel[0].column() + 1, 2);
  EXPECT_EQ(sel[0].row() + 1, 2);

  // a paste of one line without a line feed fills one cell with the whole text
  QApplication::clipboard()->setText(" x\ty ");
  key(Qt::Key_V, Qt::ControlModifier);
  // The blanks around the text are trimmed, but the tab inside stays in the cell and the neighbour
  // is left as it was.
  EXPECT_EQ(cell(2, 2), "x\ty");
  EXPECT_EQ(cell(3, 2), "f");

  // two lines of two cells from (2, 2)
  QApplication::clipboard()->setText("1\t2\r\n3\t4\r\n");
  key(Qt::Key_V, Qt::ControlModifier);
  // The carriage returns of the line ends do not reach the cells.
  EXPECT_EQ(cell(2, 2), "1");
  EXPECT_EQ(cell(3, 2), "2");
  EXPECT_EQ(cell(2, 3), "3");
  EXPECT_EQ(cell(3, 3), "4");
  EXPECT_EQ(cols(), 4);  // it fitted
  EXPECT_EQ(rows(), 4);

  // three lines of three cells from (3, 3) do not fit: k + 1 columns and n + 1 rows more
  article().glcol_article = 3;
  // Moving the pointer globals alone shifts the paste; the selection is still at (2, 2).
  article().glrow_article = 3;
  QApplication::clipboard()->setText("p\tq\tr\ns\tt\tu\nv\tw\tx\n");
  key(Qt::Key_V, Qt::ControlModifier);
  // Six tabs in three lines give k = (6 + 3) / 3 = 3 cells per line, so the columns grow to 4 + 3
  // + 1 = 8; the rows grow by the three lines and one more, also to 8.
  EXPECT_EQ(cols(), 8);
  EXPECT_EQ(rows(), 8);
  // The ninth piece is two columns and two rows from the start at (3, 3).
  EXPECT_EQ(cell(5, 5), "x");
  // The columns and rows added by a paste get their header texts too.
  EXPECT_EQ(cell(7, 0), "7 [G]");
  EXPECT_EQ(cell(0, 7), "7");

  // the arrows at the edge add a column or a row and renumber the headers
  setCurrent(7, 2);
  // Column 7 is the last one in a grid of 8 with its header column, so the key first adds a column
  // and then moves into it.
  key(Qt::Key_Right);
  EXPECT_EQ(cols(), 9);
  EXPECT_EQ(cell(8, 0), "8 [H]");
  EXPECT_EQ(w.SGArticle->currentIndex().column() + 1, 8);  // and the key moves on
  setCurrent(2, 7);
  key(Qt::Key_Down);
  EXPECT_EQ(rows(), 9);
  EXPECT_EQ(cell(0, 8), "8");
  setCurrent(2, 3);
  key(Qt::Key_Down);  // not on the last row: nothing added
  EXPECT_EQ(rows(), 9);
}

TEST_F(ArticleTab, DownArrowOnAnEmptyGridAddsARowWithoutNumbers) {
  // Row 4 is the last row of the empty 5-row grid.
  setCurrent(1, 4);
  key(Qt::Key_Down);
  EXPECT_EQ(rows(), 6);
  // With no book loaded the new row's header stays blank, unlike the row added to a loaded book in
  // the test above.
  EXPECT_EQ(cell(0, 5), "");
}

// ---- "Заполнить" ----

const char* const kFillReply =
    "<RI>2</RI><TNV>0102030405</TNV><DSC>Насос</DSC><TRM>BX</TRM><CNR>CN</CNR><CRR>12,5</CRR>"
    "<SPP>ООО Ромашка</SPP><SPI>007712345678</SPI><EDZ>шт</EDZ><br>"
    "<RI>3a</RI><TNV>9999999999</TNV><DSC>не писать</DSC><br>"
    "<RI>4</RI><TNV>8467210000</TNV><DSC>Дрель\\nударная</DSC><CNR>JP</CNR><CRR>99</CRR><SPI>0012</SPI><br>";

TEST_F(ArticleTab, FillSendsTheRowKeysAndWritesTheReplyIntoGridAndCopy) {
  StandIn s;
  s.useAsService();
  // The reply holds three records, each naming its grid row in RI. The middle one says "3a", which
  // is no row number, so nothing of it may be written.
  s.on("/log.php", "READBASEART", StandInReply::text(QString::fromUtf8(kFillReply)));
  const QString path = articleBook();
  openWithRoles(path);
  // click() on a disabled button does nothing, so without this check a wrong button state would
  // show up only as a missing request.
  ASSERT_TRUE(w.SBFillArticle->isEnabled());
  // Kept to show at the end that the chosen book itself is never written.
  const QByteArray original = bytesOf(path);

  w.SBFillArticle->click();

  ASSERT_EQ(s.requestCount(), 1);
  const StandInRequest r = s.lastRequest();
  ASSERT_EQ(r.fields.size(), 2);
  EXPECT_EQ(r.fields[0], qMakePair(QStringLiteral("READBASEART"), QStringLiteral("IDENT0001")));
  EXPECT_EQ(r.fields[1].first, "DATEART");
  // Each data row gives its number, article, producer and country code, each closed by '#', and
  // the row closed by '|'. So "A#2" goes out as "A 2" and "Hitachi|JP" with a blank, or their own
  // signs would split the record. Row 4 has no country and leaves that field empty; row 5 lies
  // after the last data row.
  EXPECT_EQ(r.fields[1].second, QStringLiteral("2#A-1#Bosch#CHN#|3#A 2#Makita#DEU#|4#A-3#Hitachi JP##|"));
  EXPECT_EQ(r.header("Accept-Charset"), "utf8");

  // grid: rows 2 and 4, not the record of row "3a"; labels above the first data row
  EXPECT_EQ(cell(4, 2), "0102030405");
  EXPECT_EQ(cell(5, 2), QStringLiteral("Насос"));
  EXPECT_EQ(cell(3, 2), "CN");
  EXPECT_EQ(cell(6, 2), "12,5");
  EXPECT_EQ(cell(7, 2), "007712345678");
  // Row 3 keeps its code, as its record was the one passed over.
  EXPECT_EQ(cell(4, 3), "8471300000");
  EXPECT_EQ(cell(5, 3), "");
  EXPECT_EQ(cell(4, 4), "8467210000");
  EXPECT_EQ(cell(5, 4), QStringLiteral("Дрель\\nударная"));  // chosen columns: as sent
  // The first data row is 2, so the labels go into row 1, over the titles that stood there.
  EXPECT_EQ(cell(4, 1), QStringLiteral("Тн вэд"));
  EXPECT_EQ(cell(3, 1), QStringLiteral("Страна"));
  EXPECT_EQ(cell(6, 1), QStringLiteral("Стоимость"));
  EXPECT_EQ(cell(7, 1), QStringLiteral("Импортер ИНН"));
  EXPECT_EQ(cell(1, 1), QStringLiteral("Артикул"));
  EXPECT_EQ(status(), QStringLiteral("Обработка завершена! Сохраняем файл.Excel.[Артикулы_tmp.xlsx]"));
  EXPECT_FALSE(w.ProgressBar1->isVisible());

  // the working copy holds the same; codes stay text with their zeros, the price is a number
  EXPECT_EQ(bytesOf(path), original);
  // The copy is read again from the disk, so the checks cover what was saved and not what the grid
  // holds.
  excel::Workbook saved = excel::Workbook::open(dir.path() + QStringLiteral("/Артикулы_tmp.xlsx"));
  excel::Worksheet& sh = saved.activeSheet();
  EXPECT_TRUE(sh.value(2, 4).isText());
  EXPECT_EQ(sh.text(2, 4), "0102030405");
  EXPECT_EQ(sh.text(2, 7), "007712345678");
  EXPECT_EQ(sh.text(4, 7), "0012");
  EXPECT_TRUE(sh.value(2, 6).isNumber());
  // The reply writes the price with a comma, "12,5", and it must arrive as the number 12.5.
  EXPECT_DOUBLE_EQ(sh.value(2, 6).toDouble(), 12.5);
  EXPECT_EQ(sh.text(1, 4), QStringLiteral("Тн вэд"));
  // The grid shows this code as bare digits, yet the copy still has the blanks. The save must
  // therefore write just the cells that a record fills, not the whole grid.
  EXPECT_EQ(sh.text(3, 4), "8471 30 000 0");  // a row without a record keeps its cells
  EXPECT_EQ(sh.text(3, 5), "");
  EXPECT_EQ(sh.text(4, 5), QStringLiteral("Дрель\\nударная"));
  EXPECT_EQ(ui.count("inform"), 0);
}

TEST_F(ArticleTab, FillWithAllFieldsAddsNineColumnsAfterTheBook) {
  StandIn s;
  s.useAsService();
  s.on("/log.php", "READBASEART", StandInReply::text(QString::fromUtf8(kFillReply)));
  // the last used column is 12 (a grid of 13 columns)
  QVector<QStringList> rows = {{"Артикул", "Производитель"},
                               {"A-1", "Bosch", "8471300000"},
                               {"A-2", "Makita"},
                               {"A-3", "Hitachi", "8467210000"}};
  // Two titles, nine blanks and one text make twelve columns; the text at the end is what
  // stretches the used range that far.
  rows[0] << QStringList(9, QString()) << QStringLiteral("прочее");
  const QString path = book("all.xlsx", rows);
  ui.enqueueOpenFile(path);
  w.SBOpenArticleClick();
  ASSERT_EQ(cols(), 13);
  role(w.N15, 1);
  role(w.N18, 2);
  w.CBArticleAll->setChecked(true);

  w.SBFillArticleClick();
  // The grid grows by nine, from 13 to 22: one blank column and eight fields.
  EXPECT_EQ(cols(), 22);
  // Every new field column must show something, a label above or a value in row 2; column 13 stays
  // blank between the book and the fields.
  for (int c = 14; c <= 21; ++c) EXPECT_FALSE(cell(c, 2).isEmpty() && cell(c, 1).isEmpty()) << c;
  EXPECT_EQ(cell(13, 2), "");
  EXPECT_EQ(cell(14, 1), QStringLiteral("Тн вэд"));
  EXPECT_EQ(cell(21, 1), QStringLiteral("Ед. измерения"));
  EXPECT_EQ(cell(14, 2), "0102030405");
  EXPECT_EQ(cell(21, 2), QStringLiteral("шт"));
  // The reply spells the break as a backslash and the letter n. In this mode it becomes a real
  // line feed, whereas chosen columns keep the two signs as sent.
  EXPECT_EQ(cell(15, 4), QStringLiteral("Дрель\nударная"));

  const QString copy = dir.path() + "/all_tmp.xlsx";
  excel::Workbook saved = excel::Workbook::open(copy);
  excel::Worksheet& sh = saved.activeSheet();
  // The grid's 22 columns include the header column, so the last one in the sheet is 21.
  EXPECT_EQ(sh.lastCell().col, 21);
  EXPECT_EQ(sh.text(1, 13), "");
  EXPECT_EQ(sh.text(1, 14), QStringLiteral("Тн вэд"));
  EXPECT_EQ(sh.text(2, 14), "0102030405");
  EXPECT_EQ(sh.text(4, 15), QStringLiteral("Дрель\nударная"));
  if (haveOpenpyxl()) {
    // another reader sees the line break too
    const OracleRun run = runPython(
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "print(repr(ws.cell(4, 15).value), repr(ws.cell(2, 14).value))\n",
        {copy});
    ASSERT_TRUE(run.ok()) << run.err.toStdString();
    // Python's repr writes a line feed as \n and puts quotes around a text, so this shows both a
    // real line break and a code that was saved as text.
    EXPECT_EQ(run.out.trimmed(), QStringLiteral("'Дрель\\nударная' '0102030405'"));
  }
}

TEST_F(ArticleTab, FillWithAnEmptyReplyOrAnErrorLeavesGridAndCopyAlone) {
  StandIn s;
  s.useAsService();
  s.on("/log.php", "READBASEART", StandInReply::text(""));
  const QString path = articleBook();
  openWithRoles(path);
  const QString copy = dir.path() + QStringLiteral("/Артикулы_tmp.xlsx");
  // the copy is marked so that a fresh copy would show
  {
    // After this the copy differs from the chosen book, so saving it or making it anew would
    // change the bytes compared below.
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("mark");
  }
  const QByteArray before = bytesOf(copy);

  w.SBFillArticleClick();
  EXPECT_EQ(s.requestCount(), 1);
  EXPECT_EQ(status(), QStringLiteral("Данные не найдены:[]"));
  EXPECT_EQ(bytesOf(copy), before);
  EXPECT_EQ(cell(4, 2), "8471300000");

  // a transport error stays on the status line
  s.on("/log.php", "READBASEART", StandInReply::error(500, "down"));
  w.SBFillArticleClick();
  EXPECT_TRUE(status().startsWith(QStringLiteral("Ошибка:["))) << status().toStdString();
  EXPECT_TRUE(status().endsWith("]"));
  EXPECT_EQ(bytesOf(copy), before);

  // without a connection nothing is sent
  Offline off;
  // Declared after the source it points to, so it is destroyed first and the source outlives its
  // use.
  ScopedSeam<ConnectivitySource> seam(&off);
  // The two earlier requests are forgotten, so the count below speaks for this call alone.
  s.clearRequests();
  w.SBFillArticleClick();
  EXPECT_EQ(s.requestCount(), 0);
  EXPECT_EQ(status(), QStringLiteral("Нет соединения с интернетом"));
  EXPECT_EQ(bytesOf(copy), before);
  EXPECT_FALSE(w.ProgressBar1->isVisible());
  EXPECT_EQ(ui.count("inform"), 0);
}

TEST_F(ArticleTab, AnErrorWhileBuildingTheTextsSendsNothing) {
  StandIn s;
  s.useAsService();
  s.on("/log.php", "", StandInReply::text("WORKTRUE"));
  openWithRoles(articleBook());
  // the countries cannot be read
  for (DbFile f : Db::all) Db::closeAll(f);
  shell().identity.str2_connect = dir.path() + "/no/such/folder/local_sett.sqlite";
  // A plain file takes the name of the path's first folder, so the database cannot be opened even
  // if the missing folders were to be created.
  QFile blocker(dir.path() + "/no");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  w.SBAddNewArticleClick();
  w.SBFillArticleClick();
  EXPECT_EQ(s.requestCount(), 0);
  // One message from each of the two calls: a failure while the text is being built opens a
  // message box, while a failed request stays on the status line.
  EXPECT_EQ(ui.count("inform"), 2);
  EXPECT_FALSE(w.ProgressBar1->isVisible());
}

// ---- "Добавить в базу" ----

TEST_F(ArticleTab, AddSendsEveryDataRowWithItsFields) {
  StandIn s;
  s.useAsService();
  // The success word stands after other text here and alone in a later test; both count as
  // success.
  s.on("/log.php", "WRITEBASEART", StandInReply::text("записано: 3<br>WORKTRUE<br>"));
  openWithRoles(articleBook());
  ASSERT_TRUE(w.SBAddNewArticle->isEnabled());

  w.SBAddNewArticle->click();
  ASSERT_EQ(s.requestCount(), 1);
  const StandInRequest r = s.lastRequest();
  ASSERT_EQ(r.fields.size(), 2);
  EXPECT_EQ(r.fields[0], qMakePair(QStringLiteral("WRITEBASEART"), QStringLiteral("IDENT0001")));
  EXPECT_EQ(r.fields[1].first, "DATEART");
  // article, code, description, producer, brand, country, importer, INN, price, unit
  EXPECT_EQ(r.fields[1].second, QStringLiteral("A-1#8471300000##Bosch##CHN#####|"
                                               "A 2#8471300000##Makita##DEU#####|"
                                               "A-3#8467210000##Hitachi JP#######|"));
  EXPECT_EQ(status(), QStringLiteral("Успешно добавлены новые данные в Артикли"));
  EXPECT_EQ(ui.count("inform"), 0);
  EXPECT_FALSE(w.ProgressBar1->isVisible());
  // The separator is replaced in the text that is sent, not in the grid.
  EXPECT_EQ(cell(1, 3), "A#2");  // the grid keeps its texts
}

TEST_F(ArticleTab, AddShowsAnyOtherReplyAndReportsErrors) {
  StandIn s;
  s.useAsService();
  s.on("/log.php", "WRITEBASEART", StandInReply::text(QStringLiteral("Ошибка записи: нет прав")));
  openWithRoles(articleBook());
  w.SBAddNewArticleClick();
  // A reply without the success word is shown word for word in a message box.
  EXPECT_EQ(ui.texts("inform"), QStringList{QStringLiteral("Ошибка записи: нет прав")});

  // The message just shown is dropped, so the zero below proves that the failed request adds none.
  ui.clear();
  s.on("/log.php", "WRITEBASEART", StandInReply::error(503));
  w.SBAddNewArticleClick();
  EXPECT_TRUE(status().startsWith(QStringLiteral("Ошибка обработки:["))) << status().toStdString();
  EXPECT_EQ(ui.count("inform"), 0);

  Offline off;
  ScopedSeam<ConnectivitySource> seam(&off);
  s.clearRequests();
  w.SBAddNewArticleClick();
  EXPECT_EQ(s.requestCount(), 0);
  EXPECT_EQ(status(), QStringLiteral("Нет соединения с интернетом"));
}

TEST_F(ArticleTab, AddOutcomeGoesToTheTrayWhileTheProgramIsInactive) {
  StandIn s;
  s.useAsService();
  s.on("/log.php", "WRITEBASEART", StandInReply::text("WORKTRUE"));
  openWithRoles(articleBook());
  // This flag stays set to the end of the test, so the active state alone makes the difference
  // between balloon and notice.
  w.tray_in = true;
  // The window has not been shown yet, so the program does not count as active.
  ASSERT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);
  // A trial balloon shows whether this build can display any; if not, the checks below would fail
  // for a reason outside the page.
  w.IcnTray(3, QString(), QStringLiteral("probe"), QStringLiteral("probe"));
  if (ui.count("balloon") == 0) GTEST_SKIP() << "the tray icon shows no balloons in this build";
  // Drops the trial balloon, so the first recorded call is the outcome of the request.
  ui.clear();

  w.SBAddNewArticleClick();
  ASSERT_EQ(ui.count("balloon"), 1);
  EXPECT_EQ(ui.calls()[0].title, QStringLiteral("Обработка файла завершена"));
  EXPECT_EQ(ui.calls()[0].text, QStringLiteral("Успешно добавлены новые данные в Артикли"));

  ui.clear();
  s.on("/log.php", "WRITEBASEART", StandInReply::error(500));
  w.SBAddNewArticleClick();
  ASSERT_EQ(ui.count("balloon"), 1);
  EXPECT_EQ(ui.calls()[0].title, QStringLiteral("Обработка файла завершена с ошибкой"));
  EXPECT_TRUE(ui.calls()[0].text.startsWith(QStringLiteral("Ошибка обработки:[")));
  // On failure too the balloon carries the same text as the status line.
  EXPECT_EQ(ui.calls()[0].text, status());

  // active: the notice, no balloon
  w.show();
  w.activateWindow();
  // Activation arrives as an event from the window system, so events are processed for a limited
  // number of rounds; where it never comes, the rest is skipped instead of hanging.
  for (int i = 0; i < 50 && QGuiApplication::applicationState() != Qt::ApplicationActive; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (QGuiApplication::applicationState() != Qt::ApplicationActive) GTEST_SKIP() << "no active window here";
  ui.clear();
  s.on("/log.php", "WRITEBASEART", StandInReply::text("WORKTRUE"));
  w.SBAddNewArticleClick();
  EXPECT_EQ(ui.count("balloon"), 0);
  EXPECT_EQ(status(), QStringLiteral("Успешно добавлены новые данные в Артикли"));
  // The cast gives null both when no notice is open and when the window is not a label, so the
  // check must come before the text is read.
  auto* notice = qobject_cast<QLabel*>(w.FPictHintWindow);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), QStringLiteral("Успешно добавлены новые данные в Артикли"));
}

}  // namespace
}  // namespace tv::test
