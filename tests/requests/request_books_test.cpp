// The request books: their state and rows, the layout resets, the colour rule, the form
// converters, and on the requests tab the role items, the pick modes, the keys, the
// painted grid and the reply date.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>

#include "RequestsEnv.h"
#include "app/FormMain.h"
#include "invoices/ClientGrid.h"
#include "invoices/InvoiceRun.h"
#include "requests/RequestBookGrid.h"
#include "requests/RequestBooks.h"

using namespace tv;
using namespace tv::test;
using namespace tv::requestbooks;

namespace {

// Checks request books on two levels: the functions that store, convert and colour rows, and the
// main window's handlers that work on book 0's grid. Rows and layouts live in shared state reached
// through requests() and requestBookRows(), so the fixtures empty the row table around their
// tests. Row 0 and column 0 of a grid are its headers, row 1 holds the sheet's headings and stored
// requests start at row 2. Window tests place the pointer or current cell first and then call the
// handler that reads it.
RequestRowInput rowIn(const QString& code, const QString& country = "Китай",
                      const QString& currency = "USD") {
  RequestRowInput in;
  in.code = code;
  in.hasCountry = true;
  in.country = country;
  in.currency = currency;
  return in;
}

class RequestBooks : public RequestsEnv {
 protected:
  void SetUp() override {
    RequestsEnv::SetUp();
    requestBookRows() = RequestBookRows{};
  }
  void TearDown() override {
    requestBookRows() = RequestBookRows{};
    RequestsEnv::TearDown();
  }
  // Books for the posts, as the calculation makes them.
  void books(int n) {
    // The old post list is emptied first so that no book of an earlier call remains. Book k gets
    // post id k + 1: books(3) makes books 0, 1 and 2 for posts "1", "2" and "3".
    requests().new_zapros_post.clear();
    for (int k = 0; k < n; ++k) resetBook(k, QString::number(k + 1), QString());
  }
};

// The tab's controls on a main window made for the test.
class RequestsTab : public RequestBooks {
 protected:
  void SetUp() override {
    RequestBooks::SetUp();
    w = &window();
    grid = w->SGMainSvhModel;
  }
  void TearDown() override {
    closeWindow();
    RequestBooks::TearDown();
  }
  // A sheet in book 0's grid: rows of cells from column 1, row 1.
  void sheet(const QVector<QStringList>& rows) {
    // The extra column and row are for the grid's headers: four rows of two cells make a grid of 3
    // columns by 5 rows. The widest row sets the width, so rows may differ in length.
    int cols = 1;
    for (const QStringList& r : rows) cols = std::max(cols, int(r.size()) + 1);
    grid->setSize(cols, int(rows.size()) + 1);
    for (int r = 0; r < rows.size(); ++r)
      for (int c = 0; c < rows[r].size(); ++c) grid->setCell(c + 1, r + 1, rows[r][c]);
  }
  // Stands in for the mouse: popup items and painting use the cell given in the last call, and
  // (-1, -1) means no cell.
  void point(int col, int row) { w->SGMainSvhMouseMove(col, row); }
  QColor colourOf(QLabel* l) const { return l->palette().color(QPalette::Window); }
  TFormMain* w = nullptr;
  ClientGridModel* grid = nullptr;
};

}  // namespace

TEST_F(RequestBooks, BooksKeepTheirOwnRowsAndLayouts) {
  books(3);
  // appendRequestRow returns the row it filled. The first request lands in row 2, so three of them
  // fill rows 2 to 4 and leave the count at 4.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(appendRequestRow(0, rowIn("847130000" + QString::number(i))), i + 2);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(appendRequestRow(2, rowIn("850110000" + QString::number(i))), i + 2);
  auto& g = requests();
  EXPECT_EQ(g.new_zapros_cnt.value(0), 4);
  EXPECT_EQ(g.new_zapros_cnt.value(1), 1);  // a post without rows
  EXPECT_FALSE(g.new_zapros_bol.value(1));
  EXPECT_EQ(g.new_zapros_cnt.value(2), 11);
  const RequestBookRows& t = requestBookRows();
  // Books share one table at least as long as the longest book needs: book 2 fills row 11, so 12
  // rows or more exist. The rows book 0 has no requests for must read as empty.
  EXPECT_GE(t.rows(), 12);
  for (int r = 5; r < 12; ++r) EXPECT_TRUE(t.row(r, 0).zapros_tnved.isEmpty()) << r;
  EXPECT_EQ(t.row(11, 2).zapros_tnved, "8501100009");
  EXPECT_EQ(t.row(4, 0).zapros_id, "3");

  // the same code and country again is no new row; another country is
  EXPECT_EQ(appendRequestRow(0, rowIn("8471300000")), 0);
  EXPECT_EQ(appendRequestRow(0, rowIn("8471300000", "Германия")), 5);
  // a book that does not exist takes nothing
  EXPECT_EQ(appendRequestRow(3, rowIn("1111111111")), 0);
  // A return of 0 means nothing was added; it cannot be mistaken for a filled row, as requests
  // start at row 2.
  EXPECT_EQ(appendRequestRow(-1, rowIn("1111111111")), 0);
  EXPECT_EQ(t.row(2, 0).zapros_tnved, "8471300000");

  // layout resets leave the other books alone
  for (int k = 0; k < 3; ++k) posttpl::setRole(g, k, 1, k + 2, "Код");
  g.clearLayout(2);
  EXPECT_EQ(g.tnv_cl.value(0), 2);
  EXPECT_EQ(g.tnv_cl.value(1), 3);
  EXPECT_EQ(g.tnv_cl.value(2), 0);
  posttpl::setRole(g, 2, 1, 4, "Код");
  g.clearLayout(0);
  EXPECT_EQ(g.tnv_cl.value(0), 0);
  EXPECT_EQ(g.tnv_cl.value(1), 3);
  EXPECT_EQ(g.tnv_cl.value(2), 4);
  // Clearing puts 0 in the book's entry and keeps the entry itself; removing it would shift the
  // columns of later books to the wrong index.
  EXPECT_EQ(g.tnv_cl.size(), 3);

  // clearing the rows of one book keeps the others; closing forgets them all
  clearZapros(0);
  EXPECT_EQ(g.new_zapros_cnt.value(0), 1);
  EXPECT_TRUE(t.row(2, 0).zapros_tnved.isEmpty());
  EXPECT_EQ(t.row(2, 2).zapros_tnved, "8501100000");
  releaseBooks();
  EXPECT_EQ(bookCount(), 0);
  EXPECT_EQ(appendRequestRow(0, rowIn("8471300000")), 0);
}

TEST(RequestBookColours, NineRulesInOrder) {
  // Entries are indexed by role: role 1 is in column 2 with the heading text Код, role 6 in column
  // 4 without one. Rows 3 to 5 are the data rows.
  BookPaint b;
  b.col[1] = 2;
  b.txt[1] = "Код";
  b.col[6] = 4;  // a role without a header text
  b.frs = 3;
  b.lst = 5;
  const QColor window(255, 255, 255), infoBk(0xFF, 0xFF, 0xE1), silver(0xC0, 0xC0, 0xC0),
      moneyGreen(0xC0, 0xDC, 0xC0), hit(127, 255, 212), roleCells(209, 238, 238), roleHead(180, 238, 238);
  BookPaint dated = b;
  dated.date_txt = "Дата";
  dated.date_cl = 6;
  struct Case {
    const char* name;
    const BookPaint* book;
    int c, r;
    const char* text;
    bool selected;
    QPoint pointed;
    QColor want;
  };
  const QPoint none(-1, -1);
  // The cases pin which rule wins where several fit. Cell (2, 0) with Код in its text matches the
  // heading rule, yet takes the role header colour, and silver while its column is pointed at. Row
  // number 5 equals lst, so it keeps the role header colour even with the pointer on that row. A
  // selected cell (2, 4) is green although it lies in the data rows of a role column.
  const Case cases[] = {
      {"plain cell", &b, 3, 2, "x", false, none, window},
      {"a header text inside, any case", &b, 5, 1, "КОД ТН ВЭД", false, none, hit},
      {"the date text as well", &dated, 7, 1, "дата ответа", false, none, hit},
      {"the date column's data rows", &dated, 6, 4, "", false, none, moneyGreen},
      {"the date column outside the rows", &dated, 6, 6, "", false, none, window},
      {"a role column's data rows", &b, 2, 3, "8471300000", false, none, roleCells},
      {"a role without text paints no rows", &b, 4, 3, "", false, none, window},
      {"the role column outside the rows", &b, 2, 6, "", false, none, window},
      {"header row", &b, 3, 0, "3 [C]", false, none, infoBk},
      {"header column", &b, 0, 2, "2", false, none, infoBk},
      {"a role column's header, with or without text", &b, 4, 0, "4 [D]", false, none, roleHead},
      {"header text hit gives way to the header colour", &b, 2, 0, "2[B] Код ТНВЭД", false, none, roleHead},
      {"pointed row's number", &b, 0, 7, "7", false, QPoint(3, 7), silver},
      {"pointed column's header", &b, 2, 0, "", false, QPoint(2, 9), silver},
      {"first and last rows' numbers", &b, 0, 5, "5", false, QPoint(1, 5), roleHead},
      {"selection wins", &b, 2, 4, "", true, none, moneyGreen},
      {"the corner is never selected", &b, 0, 0, "", true, none, infoBk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cellColour(*c.book, c.c, c.r, QString::fromUtf8(c.text), c.selected, c.pointed), c.want);
  }
}

TEST_F(RequestBooks, FormConvertersRewriteTheTables) {
  books(2);
  appendRequestRow(0, rowIn("8471300000", "германия", "Евро"));
  appendRequestRow(0, rowIn("8471300001", "Лазурный Кот-д'Азур", "Евро"));
  appendRequestRow(0, rowIn("8471300002", "' OR 1=1 --", "Евро"));
  appendRequestRow(1, rowIn("8471300003", "Китай", "USD"));
  convertCountries(db(), 0, 2);
  const RequestBookRows& t = requestBookRows();
  EXPECT_EQ(t.row(2, 0).zapros_country, "DE");
  EXPECT_EQ(t.row(3, 0).zapros_country, "Лазурный Кот-д'Азур");  // no country: stays
  EXPECT_EQ(t.row(4, 0).zapros_country, "' OR 1=1 --");
  EXPECT_EQ(t.row(2, 1).zapros_country, "Китай");  // the other book stays
  // The row already holds DE here, so the conversion must accept a code as well as a country name.
  convertCountries(db(), 0, 3);
  EXPECT_EQ(t.row(2, 0).zapros_country, "DEU");

  // currencies from the first row's currency, also for a book of a single row
  convertCurrencies(db(), 1, 0);
  EXPECT_EQ(t.row(2, 1).zapros_valuta, "Доллар США");
  convertCurrencies(db(), 0, 1);
  for (int r = 2; r <= 4; ++r) EXPECT_EQ(t.row(r, 0).zapros_valuta, "EUR");

  // the grid takes the converted values into the role columns
  ClientGridModel grid;
  // Too few rows for this book: its count is 4, so rewriteGrid must grow the grid to 5 rows, row 0
  // included.
  grid.setSize(8, 3);
  auto& g = requests();
  posttpl::setRole(g, 0, 1, 2, "Код");
  posttpl::setRole(g, 0, 5, 4, "Страна");
  rewriteGrid(grid, g, 0);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.cell(1, 3), "2");
  EXPECT_EQ(grid.cell(2, 3), "8471300001");
  EXPECT_EQ(grid.cell(4, 2), "DEU");
  EXPECT_EQ(grid.cell(3, 0), "3 [C]");
}

TEST_F(RequestsTab, RoleItemsThroughThePopup) {
  // Column 2 decides the data range found later: row 2 is blank, rows 3 to 9 hold ten-digit codes,
  // and the code in row 10 has only nine digits.
  sheet({{"№", "Код", "Наименование", "Бренд", "Код ТН"},
         {"", "", "", "", ""},
         {"1", "8471300000", "a", "", ""},
         {"2", "8471300001", "b", "", ""},
         {"3", "8471300002", "c", "", ""},
         {"4", "8471300003", "d", "", ""},
         {"5", "8471300004", "e", "", ""},
         {"6", "8471300005", "f", "", ""},
         {"7", "8471300006", "g", "", ""},
         {"8", "847130000", "h", "", ""}});
  auto& g = requests();
  struct Step {
    const char* name;
    QAction* item;
    int col, row;
    std::function<void()> check;
  };
  // The steps build on each other and must stay in this order, since grid labels, roles and row
  // limits carry over from one to the next.
  const Step steps[] = {
      {"country on column 3", w->N50, 3, 7, [&] { EXPECT_EQ(grid->cell(3, 0), "3[C] Страна"); }},
      {"brand over the same column relabels it", w->N52, 3, 7,
       [&] {
         EXPECT_EQ(grid->cell(3, 0), "3[C] Бренд");
         // Only the label changes: the country role still points at column 3, which both roles now
         // share.
         EXPECT_EQ(g.cou_cl.value(0), 3);
         EXPECT_EQ(g.bre_txt.value(0), "Наименование");
       }},
      {"code on column 2: rows 3 to 9", w->N45, 2, 4,
       [&] {
         EXPECT_EQ(g.frs_rw.value(0), 3);
         // The pointer is on row 4, yet the limits come from the column's contents: row 3 has the
         // first full code and row 9 the last, because row 10 is one digit short.
         EXPECT_EQ(g.lst_rw.value(0), 9);
         EXPECT_EQ(w->PanFR->text(), "пер.:3");
         EXPECT_EQ(w->PanLS->text(), "пос.9");
         EXPECT_EQ(grid->cell(2, 0), "2[B] Код ТНВЭД");
         EXPECT_EQ(g.tnv_txt.value(0), "Код");
       }},
      {"the code moved to column 4: column 2 plain again, no code keeps the last row", w->N45, 4, 2,
       [&] {
         EXPECT_EQ(grid->cell(2, 0), "2 [B]");
         EXPECT_EQ(grid->cell(4, 0), "4[D] Код ТНВЭД");
         // Column 4 holds no codes, so the first row falls back to 1 while the last keeps the 9
         // found in column 2.
         EXPECT_EQ(g.frs_rw.value(0), 1);
         EXPECT_EQ(g.lst_rw.value(0), 9);
       }},
      {"currency keeps its own label", w->N51, 5, 1, [&] { EXPECT_EQ(grid->cell(5, 0), "5[E] Валюта"); }},
      {"first row over row 5", w->N55, 1, 5,
       [&] {
         EXPECT_EQ(g.frs_rw.value(0), 5);
         EXPECT_EQ(w->PanFR->text(), "пер.: 5");
       }},
      {"last row over row 8", w->N56, 3, 8, [&] { EXPECT_EQ(w->PanLS->text(), "пос.: 8"); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // The item takes its column and row from the pointer, so the pointer is placed before the
    // trigger.
    point(s.col, s.row);
    s.item->trigger();
    s.check();
  }
  // a right click outside the cells: nothing changes
  const QString before = grid->cell(3, 0);
  const int frs = g.frs_rw.value(0);
  point(-1, -1);
  w->N46->trigger();
  w->N55->trigger();
  EXPECT_EQ(grid->cell(3, 0), before);
  EXPECT_EQ(g.frs_rw.value(0), frs);
  EXPECT_EQ(g.nam_cl.value(0), 0);
  EXPECT_EQ(grid->cell(0, 4), "4");  // the header writer numbered the rows
}

TEST_F(RequestsTab, PickModesTakeTheNextClick) {
  sheet({{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}});
  const QColor yellow(0xFF, 0xFF, 0x00), infoBk(0xFF, 0xFF, 0xE1);
  w->PanFRClick();
  EXPECT_EQ(colourOf(w->PanFR), yellow);
  EXPECT_EQ(colourOf(w->PanLS), infoBk);
  w->PanLSClick();  // one mode at a time
  EXPECT_EQ(colourOf(w->PanLS), yellow);
  EXPECT_EQ(colourOf(w->PanFR), infoBk);
  EXPECT_FALSE(requests().frs_b1.value(0));
  // Model indexes leave out the header row and column and count from 0 as (row, column), while
  // cell() takes (column, row): cell (c, r) is index(r - 1, c - 1).
  w->SGMainSvh->setCurrentIndex(grid->index(2, 0));  // cell (1, 3)
  w->SGMainSvhClick();
  EXPECT_EQ(requests().lst_rw.value(0), 3);
  EXPECT_EQ(w->PanLS->text(), "пос.: 3");
  EXPECT_EQ(colourOf(w->PanLS), infoBk);
  EXPECT_FALSE(requests().lst_b1.value(0));
  w->SGMainSvh->setCurrentIndex(grid->index(0, 0));
  w->SGMainSvhClick();  // the mode is over: nothing more moves
  EXPECT_EQ(requests().lst_rw.value(0), 3);
}

TEST_F(RequestsTab, CopyAndPasteKeysOnBookZeroOnly) {
  sheet({{"a", "b"}, {"c", "d"}});
  w->SGMainSvh->setCurrentIndex(grid->index(1, 1));  // cell (2, 2)
  QApplication::clipboard()->setText("вставка");
  // False means the key was not handled: with Shift added, the combination is no paste and the
  // cell stays.
  EXPECT_FALSE(w->SGMainSvhKeyDown(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(grid->cell(2, 2), "d");
  EXPECT_TRUE(w->SGMainSvhKeyDown(Qt::Key_V, Qt::ControlModifier));
  EXPECT_EQ(grid->cell(2, 2), "вставка");
  w->SGMainSvh->setCurrentIndex(grid->index(0, 0));
  EXPECT_TRUE(w->SGMainSvhKeyDown(Qt::Key_C, Qt::ControlModifier));
  EXPECT_EQ(QApplication::clipboard()->text(), "a");

  // a further book's grid has no key handler: a real Ctrl+V changes nothing there
  invoice::ChosenPost a, b;
  a.id = "1", a.name = "A", b.id = "2", b.name = "B";
  makeBooks(w, {a, b});
  const BookGrid g1 = bookGrid(w, 1);
  ASSERT_TRUE(g1);
  g1.model->setSize(3, 3);
  g1.model->setCell(1, 1, "x");
  g1.view->setCurrentIndex(g1.model->index(0, 0));
  // The clipboard still holds "a" from the copy above, so a paste into this grid would show as "x"
  // turning into "a". sendEvent delivers the key at once, before the check.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "v");
  QApplication::sendEvent(g1.view, &press);
  EXPECT_EQ(g1.model->cell(1, 1), "x");
}

TEST_F(RequestsTab, PaintedGridShowsTheRoles) {
  sheet({{"№", "Код"}, {"1", "8471300000"}, {"2", "8471300001"}});
  w->resize(1250, 748);
  w->MainPage->setCurrentWidget(w->TabSheet5);
  w->show();
  point(2, 2);
  w->N45->trigger();  // code role: rows 2 and 3
  QApplication::processEvents();
  const QImage shot = w->SGMainSvh->viewport()->grab().toImage();
  auto at = [&](int c, int r) {
    const QRect cell = w->SGMainSvh->visualRect(grid->index(r - 1, c - 1));
    // Sampled just inside the bottom right corner, off the grid line and away from short text at
    // the left. Widget coordinates are used directly as image pixels, which holds at a device
    // pixel ratio of 1.
    return shot.pixelColor(cell.right() - 2, cell.bottom() - 2);
  };
  EXPECT_EQ(at(2, 2), QColor(209, 238, 238));  // the code column's data rows
  EXPECT_EQ(at(2, 1), QColor(127, 255, 212));  // the header text found in row 1
  EXPECT_EQ(at(1, 2), QColor(255, 255, 255));
  // the header: the code column's header, then the same while the pointer is over it
  QHeaderView* header = w->SGMainSvh->horizontalHeader();
  const int x = header->sectionViewportPosition(1) + header->sectionSize(1) - 4;
  // The pointer must leave the column first, as a pointed column's header is painted silver and
  // would hide the role colour.
  point(-1, -1);
  QApplication::processEvents();
  QImage head = header->viewport()->grab().toImage();
  EXPECT_EQ(head.pixelColor(x, head.height() - 4), QColor(180, 238, 238));
  point(2, 3);
  QApplication::processEvents();
  head = header->viewport()->grab().toImage();
  EXPECT_EQ(head.pixelColor(x, head.height() - 4), QColor(0xC0, 0xC0, 0xC0));
  w->hide();
}

TEST_F(RequestsTab, ReplyDateKeepsItsTime) {
  w->DateTimePicker1->setDateTime(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)));
  EXPECT_EQ(requests().idpost_date, "2025-03-07 14:05:09");
  EXPECT_EQ(w->DateTimePicker1->displayFormat(), "dd.MM.yyyy H:mm:ss");
}

TEST_F(RequestsTab, TabControlsStartAsTheyShould) {
  struct Control {
    const char* name;
    const char* caption;  // "" = none to check
    bool enabled;
  };
  const Control controls[] = {
      {"SBComboPost", "", true},
      {"CBShablons", "", true},
      {"EditShablonPost", "", true},
      {"CBTypeContry", "", true},
      {"CBTypeVal", "", true},
      {"PanDate", "Дата", true},
      {"EdDate", "0", true},
      {"DateTimePicker1", "", true},
      {"PanFR", "пер.: 0", true},
      {"PanLS", "пос.: 0", true},
      {"ButtSavePost", "", false},
      {"SBAddShablonPost", "", false},
      {"SBEditShablonPost", "", false},
      {"SBDelShablonPost", "", false},
      {"SBAddPost", "", true},
      {"SBEditPost", "", false},
      {"SBDelPost", "", false},
      {"SpeedButton11", "Открыть ответ", true},
      {"ButtWork", "Обработать ответ", false},
      {"ButtCloseSh", "Закрыть", false},
      {"ButtSaveZapros", "Сохранить запрос", false},
      {"ButtSendZapros", "Отправить запрос", false},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    // The search starts at the tab page, so a control with the right name elsewhere in the window
    // is not found.
    auto* widget = w->TabSheet5->findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->isEnabled(), c.enabled);
    if (*c.caption) {
      EXPECT_EQ(widget->property("text").toString(), QString::fromUtf8(c.caption));
    }
  }
  // These positions agree with the numbers given to the converters above: 2 for two-letter country
  // codes, 1 for currency abbreviations.
  EXPECT_EQ(w->CBTypeContry->itemText(2), "Буквенный код (2)");
  EXPECT_EQ(w->CBTypeVal->itemText(1), "Англ. сокращение");
  EXPECT_EQ(w->SBComboPost->itemText(0), "Не выбран пост");
  EXPECT_EQ(w->CBShablons->itemText(0), "Не выбран шаблон");
  EXPECT_EQ(w->PageControl4->tabText(0), "Книга");
  EXPECT_EQ(w->PMCellSvh->actions().size(), 13);  // twelve items and a separator
}
