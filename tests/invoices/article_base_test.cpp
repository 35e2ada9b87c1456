// The texts sent to the article base, the country codes of the rows, and the reading of
// the fill reply.
#include <gtest/gtest.h>

#include <QMap>

#include "ArticleTestSupport.h"
#include "invoices/ArticleBase.h"

namespace tv::test {
namespace {

// Stands in for the article grid: a test fills cells and hands source() to the text builders.
// Cells not filled read as empty strings.
class ArticleBaseTexts : public ArticleTest {
 protected:
  // The grid as a map of (c, r) -> text.
  ArticleSource source() {
    // The lambda looks into the map at each call, so cells filled after source() are seen too. It
    // holds the fixture's this pointer and must not outlive the test.
    ArticleSource s;
    s.cell = [this](int c, int r) { return cells.value({c, r}); };
    return s;
  }
  QMap<QPair<int, int>, QString> cells;
};

// Latin letters typed in Cyrillic look the same, so a code is matched after such letters are
// replaced: С and Н count as C and H. A name that is not known gives an empty code, not an error.
TEST_F(ArticleBaseTexts, CountryCellsResolveByNameCodeOrLookAlikeLetters) {
  const struct {
    const char* cell;
    const char* code;
  } cases[] = {
      {"Германия", "DEU"},
      {"Germany", "DEU"},
      {"germany", "DEU"},  // the names compare without case
      {"DE", "DEU"},
      {"DEU", "DEU"},
      {"СN", "CHN"},    // Cyrillic С
      {"СНN", "CHN"},   // Cyrillic С and Н
      {"ТR", "TUR"},    // Cyrillic Т
      {"Атлантида", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(articleCountryCode(QString::fromUtf8(c.cell)), QString::fromUtf8(c.code)) << c.cell;
}

// A record is row number, article, producer and country code, each closed by "#", then "|". Both
// separators become blanks inside a value, so "A#2|x" is sent as "A 2 x". The first and last rows
// are both included: rows 2 and 6 are filled only to show that they stay out.
TEST_F(ArticleBaseTexts, KeyTextHasOneNumberedRecordPerDataRowWithSeparatorsBlanked) {
  ArticleGlobals g;
  g.col_art_art = 1;
  g.col_producer_art = 2;
  g.col_country_art = 3;
  g.inl_article = 3;
  g.ind_article = 5;
  cells[{1, 2}] = "header row is not sent";
  cells[{1, 3}] = "A-1";
  cells[{2, 3}] = "Bosch";
  cells[{3, 3}] = QStringLiteral("DЕ");  // Cyrillic Е
  cells[{1, 4}] = "A#2|x";
  cells[{2, 4}] = "Makita";
  cells[{3, 4}] = QStringLiteral("Нигде");
  cells[{1, 5}] = "A-3";
  cells[{1, 6}] = "after the last row";
  EXPECT_EQ(articleKeyText(g, source()), "3#A-1#Bosch#DEU#|4#A 2 x#Makita##|5#A-3###|");

  // Column 0 means not assigned. The field is left empty but keeps its "#", so the number of
  // fields in a record does not change.
  g.col_country_art = 0;  // no country column: no country
  EXPECT_EQ(articleKeyText(g, source()), "3#A-1#Bosch##|4#A 2 x#Makita##|5#A-3###|");
}

// Unlike the key text, these records carry no row number. Brand, importer and unit have no column
// set here and stay empty in their places; in the second row "Makita" is therefore followed by
// seven "#", its own and six for the empty fields after it.
TEST_F(ArticleBaseTexts, DataTextHasTheTenFieldsInOrderAndEmptyUnassignedOnes) {
  ArticleGlobals g;
  g.col_art_art = 1;
  g.col_tnved_art = 2;
  g.col_info_art = 3;
  g.col_producer_art = 4;
  g.col_country_art = 5;
  g.col_curr_art = 6;
  g.col_inn_art = 7;
  g.inl_article = 2;
  g.ind_article = 3;
  const QStringList row2 = {"A-1", "0102030405", "Насос|ручной", "Bosch", "Китай", "12,5", "007712345678"};
  for (int c = 0; c < row2.size(); ++c) cells[{c + 1, 2}] = row2[c];
  cells[{1, 3}] = "A#2";
  cells[{4, 3}] = "Makita";
  // article, code, description, producer, brand, country, importer, INN, price, unit
  EXPECT_EQ(articleDataText(g, source()),
            QStringLiteral("A-1#0102030405#Насос ручной#Bosch##CHN##007712345678#12,5##|"
                           "A 2###Makita#######|"));
}

// A table that cannot be read must not pass for an unknown country: the exception leaves the
// build, where an empty code would have gone out unnoticed.
TEST_F(ArticleBaseTexts, AnUnreadableCountryTableIsAnErrorOfTheBuild) {
  ArticleGlobals g;
  g.col_art_art = 1;
  g.col_producer_art = 2;
  g.col_country_art = 3;
  g.inl_article = 1;
  g.ind_article = 1;
  cells[{3, 1}] = "DE";
  ArticleSource src = source();
  src.country = [](const QString&) -> QString { throw std::runtime_error("Нет таблицы стран"); };
  EXPECT_THROW(articleKeyText(g, src), std::runtime_error);
}

// Four records go in and two come out: "x4" is no row number, and the last one has no closing
// <br>.
TEST(ArticleBaseReply, RecordsWithANonNumericRowAreLeftOut) {
  const QString reply = QStringLiteral(
      "<RI>3</RI><TNV>0102030405</TNV><DSC>Насос\\nручной</DSC><TRM>BX</TRM><CNR>CN</CNR><CRR>12,5</CRR>"
      "<SPP>ООО Ромашка</SPP><SPI>007712345678</SPI><EDZ>шт</EDZ><br>"
      "<RI>x4</RI><TNV>1111111111</TNV><br>"
      "<RI>5</RI><TNV>8471300000</TNV><DSC>Линия\\Nвторая</DSC><br>"
      "<RI>6</RI><TNV>behind the last record end</TNV>");
  QVector<ArticleFillRecord> recs = parseArticleFillReply(reply, false);
  ASSERT_EQ(recs.size(), 2);
  EXPECT_EQ(recs[0].row, 3);
  EXPECT_EQ(recs[0].values[0], "0102030405");
  EXPECT_EQ(recs[0].values[1], QStringLiteral("Насос\\nручной"));  // chosen columns: as sent
  EXPECT_EQ(recs[0].values[6], "007712345678");
  EXPECT_EQ(recs[0].values[7], QStringLiteral("шт"));
  EXPECT_EQ(recs[1].row, 5);
  EXPECT_EQ(recs[1].values[2], "");  // a missing tag is an empty field

  // The reply marks a line break as a backslash with n or N; only this mode turns it into a real
  // one.
  recs = parseArticleFillReply(reply, true);  // all fields: "\n" either case is a line break
  ASSERT_EQ(recs.size(), 2);
  EXPECT_EQ(recs[0].values[1], QStringLiteral("Насос\nручной"));
  EXPECT_EQ(recs[1].values[1], QStringLiteral("Линия\nвторая"));

  EXPECT_TRUE(parseArticleFillReply(QString(), false).isEmpty());
}

// The mark is searched for anywhere in the reply, with case respected.
TEST(ArticleBaseReply, AddSucceedsOnWorkTrueAnywhere) {
  EXPECT_TRUE(articleAddSucceeded("WORKTRUE"));
  EXPECT_TRUE(articleAddSucceeded("ok<br>WORKTRUE<br>3 rows"));
  EXPECT_FALSE(articleAddSucceeded("WORKFALSE"));
  EXPECT_FALSE(articleAddSucceeded("worktrue"));
  EXPECT_FALSE(articleAddSucceeded(""));
}

}  // namespace
}  // namespace tv::test
