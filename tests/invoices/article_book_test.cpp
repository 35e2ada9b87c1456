// The article book's plain rules: reading a sheet's cells, the working-copy name, the
// button rule, the headers, the cell colours and the paste layout.
#include <gtest/gtest.h>

#include "excel/Workbook.h"
#include "invoices/ArticleBook.h"

using namespace tv;

namespace {

excel::Block blockOf(const QVector<QVector<excel::Value>>& rows) {
  excel::Block b(rows.size(), rows.isEmpty() ? 0 : rows[0].size());
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c) b.at(r + 1, c + 1) = rows[r][c];
  return b;
}

excel::Value T(const char* s) { return excel::Value::text(QString::fromUtf8(s)); }

}  // namespace

TEST(ArticleBookCells, CellRuleTrimsBlanksMarksTenDigitRowsAndSkipsErrors) {
  const excel::Block b = blockOf({
      {T("Артикул"), T("   "), T("  Бош  Рексрот ")},
      {T("A-1"), T("8471 30 000 0"), excel::Value::error("#N/A")},
      {T("A-2"), excel::Value::number(8471300000.0), T("847130000")},  // a number counts too
      {T("A-3"), T("84713O0000"), T("")},                              // a letter O: no code
      {T("A-4"), T("12345 678 90x"), T("0102030405")},
  });
  const ArticleSheetCells cells = readArticleCells(b);
  ASSERT_EQ(cells.rows, 5);
  ASSERT_EQ(cells.cols, 3);
  EXPECT_EQ(cells.cells[0][1], "");                     // blanks only
  EXPECT_EQ(cells.cells[0][2], "Бош  Рексрот");         // trimmed, inner blanks kept
  EXPECT_EQ(cells.cells[1][1], "8471300000");           // written with blanks: its digits
  EXPECT_EQ(cells.cells[1][2], "");                     // an error value stays empty
  EXPECT_EQ(cells.cells[2][1], "8471300000");
  EXPECT_EQ(cells.cells[3][1], "84713O0000");
  EXPECT_EQ(cells.cells[4][1], "12345 678 90x");
  EXPECT_EQ(cells.cells[4][2], "0102030405");           // leading zero kept
  EXPECT_EQ(cells.inl, 2);
  EXPECT_EQ(cells.ind, 5);
}

TEST(ArticleBookCells, NoTenDigitCellLeavesTheRowsUnset) {
  const ArticleSheetCells cells = readArticleCells(blockOf({{T("a")}, {T("123456789")}}));
  EXPECT_EQ(cells.inl, -1);
  EXPECT_EQ(cells.ind, 0);
}

TEST(ArticleBookRules, WorkingCopyName) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/d/Счет.xlsx", "/d/Счет_tmp.xlsx"},
      {"/d/Счет.xls", "/d/Счет_tmp.xls"},
      {"/d/a.b.xlsx", "/d/a.b_tmp.xlsx"},
      {"/d.x/книга", "/d.x/книга_tmp"},  // a dot in a folder is no extension
  };
  for (const auto& c : cases)
    EXPECT_EQ(articleWorkingCopyName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(ArticleBookRules, ButtonRule) {
  const struct {
    int art, producer, tnved, curr, inl, ind;
    bool add, fill;
  } cases[] = {
      {1, 2, 0, 0, 3, 10, false, true},   // key and rows: fill only
      {1, 2, 3, 0, 3, 10, true, true},    // with a code column: add too
      {1, 2, 0, 4, 3, 10, true, true},    // with a price column: add too
      {1, 0, 3, 4, 3, 10, false, false},  // no producer
      {0, 2, 3, 4, 3, 10, false, false},  // no article
      {1, 2, 3, 4, 0, 10, false, false},  // no first row
      {1, 2, 3, 4, 5, 4, false, false},   // last before first
      {1, 2, 3, 4, 5, 5, true, true},     // one row
  };
  for (const auto& c : cases) {
    ArticleGlobals g;
    g.col_art_art = c.art;
    g.col_producer_art = c.producer;
    g.col_tnved_art = c.tnved;
    g.col_curr_art = c.curr;
    g.inl_article = c.inl;
    g.ind_article = c.ind;
    const ArticleButtons b = articleButtonRule(g);
    EXPECT_EQ(b.add, c.add) << c.art << c.producer << c.tnved << c.curr << " " << c.inl << "-" << c.ind;
    EXPECT_EQ(b.fill, c.fill) << c.art << c.producer << c.tnved << c.curr << " " << c.inl << "-" << c.ind;
  }
}

TEST(ArticleBookRules, HeaderTexts) {
  EXPECT_EQ(articlePlainHeader(3), "3 [C]");
  EXPECT_EQ(articlePlainHeader(28), "28 [AB]");
  EXPECT_EQ(articleRoleHeader(6, QStringLiteral("Цена")), QStringLiteral("6[F] Цена"));
  ASSERT_EQ(articleRoleItems().size(), kArticleRoleCount);
  EXPECT_STREQ(articleRoleItems()[5].item, "N110");
  EXPECT_STREQ(articleRoleItems()[4].label, "Бренд");
}

TEST(ArticleBookRules, CellColours) {
  ArticleGlobals g;
  g.col_art_art = 2;
  g.inl_article = 3;
  g.ind_article = 5;
  g.glcol_article = 4;
  g.glrow_article = 7;
  const QColor window, data(209, 238, 238), tip(255, 255, 225), role(180, 238, 238), silver(192, 192, 192);
  const struct {
    int c, r;
    bool empty;
    QColor colour;
  } cases[] = {
      {2, 4, false, data},    // role column, data row, text
      {2, 4, true, window},   // empty
      {2, 6, false, window},  // after the last row
      {3, 4, false, window},  // no role
      {2, 0, false, role},    // header of a role column
      {3, 0, false, tip},     // other header
      {4, 0, false, silver},  // header of the pointer's column
      {0, 7, false, silver},  // row header of the pointer's row
      {0, 3, false, role},    // first and last data row
      {0, 5, false, role},
      {0, 4, false, tip},
  };
  for (const auto& c : cases)
    EXPECT_EQ(articleCellColour(g, c.c, c.r, c.empty), c.colour) << c.c << "," << c.r;
}

TEST(ArticleBookRules, PastePlan) {
  // no line feed: the whole text, trimmed, in one cell
  ArticlePaste p = articlePastePlan(QStringLiteral("  a\tb  "));
  EXPECT_TRUE(p.single);
  EXPECT_EQ(p.text, "a\tb");
  EXPECT_EQ(p.lineFeeds, 0);

  // one line feed: still one cell, but k is counted for the grid's growth
  p = articlePastePlan(QStringLiteral("a\tb\tc\n"));
  EXPECT_TRUE(p.single);
  EXPECT_EQ(p.text, "a\tb\tc");
  EXPECT_EQ(p.cellsPerLine, 3);

  // two lines of three cells, CR LF line ends trimmed away; a text after the last
  // line feed is no line
  p = articlePastePlan(QStringLiteral("a\t b\tc\r\nd\te\tf\r\nrest"));
  ASSERT_FALSE(p.single);
  EXPECT_EQ(p.cellsPerLine, 3);
  ASSERT_EQ(p.rows.size(), 2);
  EXPECT_EQ(p.rows[0], (QStringList{"a", "b", "c"}));
  EXPECT_EQ(p.rows[1], (QStringList{"d", "e", "f"}));

  // k = (t + n) / n rounded halves to even: t = 3, n = 2 gives 2.5 -> 2; the third
  // piece of the longer line stays in the last cell
  p = articlePastePlan(QStringLiteral("a\tb\tc\nd\te\n"));
  EXPECT_EQ(p.cellsPerLine, 2);
  EXPECT_EQ(p.rows[0], (QStringList{"a", "b\tc"}));
  EXPECT_EQ(p.rows[1], (QStringList{"d", "e"}));

  // a short line fills from the left
  p = articlePastePlan(QStringLiteral("a\tb\tc\nd\ne\tf\tg\nh\ti\tj\nk\tl\tm\n"));  // 13 / 5
  EXPECT_EQ(p.cellsPerLine, 3);
  ASSERT_EQ(p.rows.size(), 5);
  EXPECT_EQ(p.rows[1], (QStringList{"d", "", ""}));
}
