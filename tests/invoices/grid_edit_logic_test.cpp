// The client grid's editing logic without widgets: paste plans, copy text, autosum, the
// colour rule, the code lookups of the popup items.
#include <gtest/gtest.h>

#include "invoices/ClientGrid.h"
#include "invoices/ClientGridEdit.h"

using namespace tv;
using namespace tv::gridedit;

namespace {

QString at(const PastePlan& p, int c, int r) {
  for (const PasteCell& cell : p.cells)
    if (cell.c == c && cell.r == r) return cell.text;
  return QStringLiteral("<none>");
}

}  // namespace

TEST(ClientGridPaste, BlockFromASpreadsheetFillsItsCellsAndGrowsTheGrid) {
  // three rows of four cells as a spreadsheet copies them, with CR LF line ends
  const QString block = QStringLiteral(
      "a1\tb1\tc1\td1\r\n"
      "a2\t b2 \t\td2\r\n"
      "a3\tb3\tc3\td3\r\n");
  const PastePlan big = planPaste(block, 2, 5, 101, 1001);
  EXPECT_EQ(big.colCount, 101);  // big enough: no growth
  EXPECT_EQ(big.rowCount, 1001);
  ASSERT_EQ(big.cells.size(), 12);
  EXPECT_EQ(at(big, 2, 5), "a1");
  EXPECT_EQ(at(big, 5, 5), "d1");
  EXPECT_EQ(at(big, 3, 6), "b2");
  EXPECT_EQ(at(big, 4, 6), "");
  EXPECT_EQ(at(big, 5, 7), "d3");
  EXPECT_EQ(at(big, 6, 5), "<none>");
  EXPECT_EQ(big.lastRowEditAdd, 5 + 3);

  const PastePlan small = planPaste(block, 2, 5, 4, 6);
  EXPECT_EQ(small.colCount, 2 + 4 + 1);
  EXPECT_EQ(small.rowCount, 5 + 3 + 1);
  EXPECT_EQ(small.cells.size(), 12);
}

TEST(ClientGridPaste, OneLineOrNoLineGoesWholeIntoTheFocusedCell) {
  struct Case {
    const char* text;
    const char* cell;
    int cols, rows;  // the size afterwards, from 10 x 10
  } cases[] = {
      {"  42,5\r\n", "42,5", 10, 10},    // a single value copied from a spreadsheet
      {"a\tb\tc\n", "a\tb\tc", 10, 10},  // one line: kept whole, as the rule says
      {"без перевода строки ", "без перевода строки", 10, 10},
      {"x\n", "x", 10, 10},
  };
  for (const Case& c : cases) {
    const PastePlan p = planPaste(QString::fromUtf8(c.text), 3, 9, 10, 10);
    ASSERT_EQ(p.cells.size(), 1) << c.text;
    EXPECT_EQ(p.cells[0].c, 3);
    EXPECT_EQ(p.cells[0].r, 9);
    EXPECT_EQ(p.cells[0].text, QString::fromUtf8(c.cell)) << c.text;
    EXPECT_EQ(p.lastRowEditAdd, 0);
  }
  // one line feed still makes room below a cell in the last row
  const PastePlan last = planPaste(QStringLiteral("x\n"), 3, 9, 10, 10);
  EXPECT_EQ(last.rowCount, 10);
  const PastePlan edge = planPaste(QStringLiteral("x\n"), 9, 10, 10, 10);
  EXPECT_EQ(edge.colCount, 10);  // one column fits
  EXPECT_EQ(edge.rowCount, 10 + 1 + 1);
}

TEST(ClientGridPaste, ColumnCountRoundsHalfToEvenAndRaggedLinesKeepTheirCells) {
  // tabs 1, line feeds 2: 1.5 columns -> 2
  PastePlan p = planPaste(QStringLiteral("a\tb\nc\n"), 1, 1, 20, 20);
  EXPECT_EQ(p.cells.size(), 4);
  EXPECT_EQ(at(p, 2, 1), "b");
  EXPECT_EQ(at(p, 1, 2), "c");  // a line without its tab keeps its one cell
  EXPECT_EQ(at(p, 2, 2), "");
  // tabs 3, line feeds 2: 2.5 columns -> 2; the last column takes the rest of its line
  p = planPaste(QStringLiteral("a\tb\tc\nd\te\n"), 1, 1, 20, 20);
  EXPECT_EQ(p.cells.size(), 4);
  EXPECT_EQ(at(p, 2, 1), "b\tc");
  EXPECT_EQ(at(p, 2, 2), "e");
  // tabs 5, line feeds 2: 3.5 columns -> 4
  p = planPaste(QStringLiteral("a\tb\tc\nd\te\tf\t\n"), 1, 1, 20, 20);
  EXPECT_EQ(p.cells.size(), 8);
}

TEST(ClientGridScan, PasteAndTypingFindTheDataRowsAndBounds) {
  ClientGridModel g;
  g.setSize(6, 12);
  g.setCell(0, 3, "3");  // header cells do not count
  g.setCell(4, 7, "x");
  g.setCell(2, 9, "y");
  g.setCell(3, 2, "   ");
  const TextScan paste = scanAfterPaste(g, 0, 0);
  EXPECT_EQ(paste.inl_client, 7);
  EXPECT_EQ(paste.last_col_grid, 4);
  EXPECT_EQ(paste.last_row_grid, 9);
  // typing: the first filled cell column by column gives the first row
  const TextScan typed = scanAfterTyping(g, 0, 8, 4);
  EXPECT_EQ(typed.inl_client, 9);
  EXPECT_EQ(typed.last_row_grid, 9);
  EXPECT_EQ(typed.ind_client, 9);
  EXPECT_TRUE(typed.indChanged);
  EXPECT_EQ(scanAfterTyping(g, 0, 9, 4).ind_client, 4);
  ClientGridModel empty;
  empty.setSize(3, 5);
  EXPECT_EQ(scanAfterPaste(empty, 0, 0).inl_client, 4);
  EXPECT_EQ(scanAfterTyping(empty, 0, 0, 0).inl_client, 1);
}

TEST(ClientGridCopy, SelectionBecomesTabsAndSingleLineFeeds) {
  ClientGridModel g;
  g.setSize(5, 5);
  g.setCell(2, 2, "a");
  g.setCell(3, 2, "b");
  g.setCell(2, 3, "c");
  g.setCell(3, 3, "d");
  EXPECT_EQ(copyText(g, 2, 2, 3, 3), "a\tb\nc\td");
  EXPECT_EQ(copyText(g, 2, 2, 2, 2), "a");
  EXPECT_EQ(copyText(g, 1, 3, 3, 3), "\tc\td");
}

TEST(ClientGridAutosum, SumsWritesBelowOrRightAndKnowsWhenNotTo) {
  ClientGridModel g;
  g.setSize(5, 6);  // cells 1..4 x 1..5
  g.setCell(2, 2, "1,5");
  g.setCell(2, 3, "2,25");
  g.setCell(3, 2, "текст");
  g.setCell(4, 2, "1 000,5");

  AutosumResult down = autosum(g, 2, 2, 2, 3);
  ASSERT_TRUE(down.done);
  EXPECT_EQ(down.plain, "3,75");
  EXPECT_EQ(down.cellText, "3,750");
  EXPECT_EQ(down.c, 2);
  EXPECT_EQ(down.r, 4);

  // across: text is skipped, blanks inside a number dropped, the sum goes to the right
  AutosumResult across = autosum(g, 2, 2, 4, 2);
  ASSERT_TRUE(across.done);
  EXPECT_EQ(across.plain, "1002");
  EXPECT_EQ(across.c, -1);  // column 4 is the last one: nothing is written
  across = autosum(g, 2, 2, 3, 2);
  EXPECT_EQ(across.c, 4);
  EXPECT_EQ(across.r, 2);

  // a selection down to the last row: nothing is written, the clipboard still gets it
  g.setCell(1, 4, "2");
  g.setCell(1, 5, "3");
  AutosumResult bottom = autosum(g, 1, 4, 1, 5);
  EXPECT_TRUE(bottom.done);
  EXPECT_EQ(bottom.plain, "5");
  EXPECT_EQ(bottom.c, -1);

  // a point is read as the decimal comma
  g.setCell(1, 1, "0.25");
  EXPECT_EQ(autosum(g, 1, 1, 1, 1).plain, "0,25");

  // a zero sum, an empty selection and one beyond the grid do nothing
  g.setCell(3, 4, "0");
  g.setCell(3, 5, "0,0");
  EXPECT_FALSE(autosum(g, 3, 4, 3, 5).done);
  EXPECT_FALSE(autosum(g, 3, 3, 3, 3).done);
  EXPECT_FALSE(autosum(g, 2, 2, 2, 6).done);
  EXPECT_FALSE(autosum(g, 2, 2, 5, 2).done);
}

TEST(ClientGridColours, TheRuleAsOneTable) {
  CellColourState s;
  s.roles.col_tnved = 1;
  s.roles.txt_tnved = QStringLiteral("Код ТН");
  s.roles.col_netto = 3;
  s.roles.txt_netto = QStringLiteral("Вес нетто");
  s.inl_client = 5;
  s.ind_client = 9;
  s.gcol = 2;
  s.grow = 7;
  const QColor window = colourWindow(), header = fromBgr(kHeaderTextColour), data = fromBgr(kDataRoleColour),
               roleHead = fromBgr(kRoleHeaderColour), info = colourInfoBk(), silver = colourSilver(),
               green = colourMoneyGreen();
  EXPECT_EQ(header, QColor(127, 255, 212));
  EXPECT_EQ(data, QColor(209, 238, 238));
  EXPECT_EQ(roleHead, QColor(180, 238, 238));
  struct Case {
    int c, r;
    const char* text;
    bool selected;
    QColor expected;
    const char* why;
  } cases[] = {
      {4, 2, "Вес нетто", false, header, "the saved net header text, anywhere"},
      {2, 12, "Итого Вес нетто, кг", false, header, "a cell containing it"},
      {4, 2, "вес нетто", false, window, "case matters"},
      {1, 5, "8471300000", false, data, "code column, first data row"},
      {1, 9, "8471300000", false, data, "code column, last data row"},
      {3, 6, "Вес нетто", false, data, "the data rows win over the header text"},
      {1, 4, "8471300000", false, window, "above the data rows"},
      {1, 10, "8471300000", false, window, "below the data rows"},
      {1, 6, "", false, window, "an empty cell of a role column"},
      {2, 6, "текст", false, window, "a column without a role"},
      {0, 5, "5", false, roleHead, "row header of the first data row"},
      {0, 9, "9", false, roleHead, "row header of the last data row"},
      {0, 6, "6", false, info, "another row header"},
      {0, 7, "7", false, silver, "row header of the focused row"},
      {2, 0, "2 [B]", false, silver, "column header of the focused column"},
      {1, 0, "1[A] Код ТНВЭД", false, roleHead, "header of a role column"},
      {4, 0, "4 [D]", false, info, "header of another column"},
      {0, 0, "0", true, info, "the corner is never selected"},
      {2, 6, "текст", true, green, "a selected cell"},
      {1, 5, "8471300000", true, green, "selection wins over the role colour"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cellColour(s, c.c, c.r, QString::fromUtf8(c.text), c.selected).name(), c.expected.name())
        << c.why;

  // nothing focused: no silver
  s.gcol = s.grow = 0;
  EXPECT_EQ(cellColour(s, 0, 7, "7", false), info);
  // a role column's header wins over the focus colour only where the focus is not
  s.gcol = 1;
  EXPECT_EQ(cellColour(s, 1, 0, "1[A] Код ТНВЭД", false), silver);
}

TEST(ClientGridPopup, TenDigitCodesOnly) {
  struct Case {
    const char* text;
    const char* code;
  } cases[] = {
      {"8471300000", "8471300000"},
      {" 8471 30 000 0 ", "8471300000"},
      {"847130000", ""},
      {"84713000001", ""},
      {"8471a00000", ""},
      {"8471,30000", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tenDigitCode(QString::fromUtf8(c.text)), QString::fromUtf8(c.code)) << c.text;
}

TEST(ClientGridPopup, CodeForDescriptionRequestAndReply) {
  const service::Request r = codeForDescriptionRequest("ID7", "Ноутбук");
  EXPECT_EQ(r.fields, QStringList({"FNDCODMAN=ID7", "FNDINFO=Ноутбук"}));
  EXPECT_EQ(r.readTimeoutMs, 15000);

  service::Result res;
  res.offline = true;
  EXPECT_EQ(readCodeForDescription(res), "");
  res = {};
  res.error = "Время ожидания истекло";
  EXPECT_EQ(readCodeForDescription(res), "Ошибка обработки:[Время ожидания истекло]");
  res = {};
  res.ok = true;
  EXPECT_EQ(readCodeForDescription(res), "Не удалось подобрать код попробуйте изменить описание");
  res.body = "<RESP><TNV>8471300000</TNV></RESP>";
  EXPECT_EQ(readCodeForDescription(res), "8471300000");

  EXPECT_TRUE(looksLikeCode("8471 30 000 0"));
  EXPECT_FALSE(looksLikeCode("Ошибка обработки:[500]"));
  EXPECT_FALSE(looksLikeCode(""));
}
