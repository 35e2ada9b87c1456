// Expected values are worked out by hand from the routines' rules.
#include <gtest/gtest.h>

#include "common/myfunc.h"

namespace {

using namespace myfunc;

TEST(CommonText, DigitTests) {
  struct Case {
    QString in;
    bool digits, curr, space;
  };
  const Case cases[] = {
      {"", false, false, false},
      {"0123", true, true, true},
      {"12,5", false, true, false},
      {"12,5.", false, false, false},
      {"1.5", false, true, false},
      {",", false, true, false},
      {"12 34", false, false, true},
      {"  ", false, false, true},
      {"1-2", false, false, false},
      {QStringLiteral("٣"), false, false, false},  // other scripts' digits are no digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JustDigits(c.in), c.digits) << c.in.toStdString();
    EXPECT_EQ(JustDigitsCurr(c.in), c.curr) << c.in.toStdString();
    EXPECT_EQ(JustDigitsSpace(c.in), c.space) << c.in.toStdString();
  }
}

TEST(CommonText, NumberExtraction) {
  EXPECT_EQ(ClearDigitals("a1b2c3"), "123");
  EXPECT_EQ(ClearDigitals(QStringLiteral("нет цифр")), "");
  struct Case {
    QString in, out;
  };
  const Case cases[] = {
      {"", "0"},    {"abc", ""},  {QStringLiteral("цена 12.5 руб, 7"), "12,5"}, {"1 234,5 kg", "1234,5"},
      {",5", ",5"}, {"x.y", ","},  // a point alone is a number character once it became ","
  };
  for (const Case& c : cases) EXPECT_EQ(ClearDigitalsCurr(c.in), c.out) << c.in.toStdString();
}

TEST(CommonText, PointReplaceSql) {
  struct Case {
    QString in;
    bool ok;
    double v;
  };
  const Case cases[] = {
      {" 12.5 ", true, 12.5}, {"", true, 0},     {"1,5", true, 1.5},  {"-3.25", true, -3.25},
      {"\t7\n", true, 7},     {"abc", false, 0}, {"1.2.3", false, 0}, {"1 000", false, 0},
  };
  for (const Case& c : cases) {
    bool ok = !c.ok;
    EXPECT_DOUBLE_EQ(PointReplaceSql(c.in, &ok), c.v) << c.in.toStdString();
    EXPECT_EQ(ok, c.ok) << c.in.toStdString();
  }
}

TEST(CommonText, Counting) {
  EXPECT_EQ(CntWords(""), -1);
  EXPECT_EQ(CntWords("a b"), 2);
  EXPECT_EQ(CntWords("a b "), 2);  // the last character is not looked at
  EXPECT_EQ(CntWords("a"), 1);
  EXPECT_EQ(CntWords("a,b.c"), 3);

  EXPECT_EQ(CntWordsInStr(QStringLiteral("- - - слово"), "-"), 3);
  EXPECT_EQ(CntWordsInStr(" - x -", "-"), 1);
  EXPECT_EQ(CntWordsInStr("", "-"), 0);
  EXPECT_EQ(CntWordsInStr("--", ""), 0);
  EXPECT_EQ(CntWordsInStr("----", "--"), 0);

  EXPECT_EQ(CntSlovo("ab", "aab"), 0);  // the match after a partial one is missed
  EXPECT_EQ(CntSlovo("ab", "abab"), 2);
  EXPECT_EQ(CntSlovo("aa", "aaa"), 1);
  EXPECT_EQ(CntSlovo("ab", "xaby"), 1);
  EXPECT_EQ(CntSlovo("", "abc"), -1);
  EXPECT_EQ(CntSlovo("a", ""), -1);
}

TEST(CommonText, ChangeStrAndBlanks) {
  EXPECT_EQ(ChangeStr("<ID>123</ID>", "45", "<ID>"), "<ID>453</ID>");
  EXPECT_EQ(ChangeStr("ab=", "xyz", "="), "ab=xyz");  // past the end: just appended
  EXPECT_EQ(ChangeStr("abc", "1", "z"), "abc");
  EXPECT_EQ(ChangeStr("abc", "1", " "), "abc");
  EXPECT_EQ(ChangeStr("   ", "1", " "), "   ");

  EXPECT_EQ(TrueClearEmpty("   "), "");
  EXPECT_EQ(TrueClearEmpty(""), "");
  EXPECT_EQ(TrueClearEmpty(" a "), " a ");
}

TEST(CommonText, LookAlikeCapitals) {
  // Cyrillic В, Е typed for a Latin country code.
  EXPECT_EQ(ChekEnglish(QStringLiteral(" \u0412\u0415 ")), "BE");
  // Only pairs whose capital occurs are applied, but then small letters too.
  EXPECT_EQ(ChekEnglish(QStringLiteral("\u0412\u0435\u0432")), QStringLiteral("B\u0435B"));
  EXPECT_EQ(ChekEnglish(QStringLiteral("\u0415\u0435")), "EE");
  EXPECT_EQ(ChekRussia("BE"), QStringLiteral("\u0412\u0415"));
  EXPECT_EQ(ChekRussia("Hb"), QStringLiteral("\u041db"));
  EXPECT_EQ(ChekRussia("Cc"), QStringLiteral("\u0421\u0421"));
  EXPECT_EQ(ChekRussia(""), "");
}

TEST(CommonText, FormatTnvAndDates) {
  EXPECT_EQ(FormatTnv("0101210000"), "0101 21 000 0");
  EXPECT_EQ(FormatTnv("123456"), "1234 56  ");
  EXPECT_EQ(FormatTnv(""), "   ");
  EXPECT_EQ(ConvertDateMss("05.03.2024"), "2024-03-05");
  EXPECT_EQ(ConvertDateMssRev("2024-03-05"), "05.03.2024");
  EXPECT_EQ(ConvertDateMss(""), "--");
}

TEST(CommonText, DelTag) {
  struct Case {
    QString in, out;
  };
  const Case cases[] = {
      {"a<b>c", "a c"}, {"a>b", "a b"},  {"x", ""},    {"", ""},
      {"<a", " a"},     {"a<<b>", "a "}, {"><", "  "}, {"<b>text</b>", " text "},
  };
  for (const Case& c : cases) EXPECT_EQ(DelTag(c.in), c.out) << c.in.toStdString();
}

TEST(CommonText, Explode) {
  EXPECT_EQ(Explode("#", "a#b#"), QStringList({"a", "b", ""}));
  EXPECT_EQ(Explode("", "abc"), QStringList({"abc"}));
  EXPECT_EQ(Explode("#", "abc"), QStringList({"abc"}));
  EXPECT_EQ(Explode("<e>", "1<e>2"), QStringList({"1", "2"}));
  EXPECT_EQ(Explode("#", ""), QStringList({""}));
  EXPECT_EQ(Explode("#", "##"), QStringList({"", "", ""}));
}

QString bytesAsChars(const QByteArray& b) {
  QString s;
  for (char c : b) s.append(QChar(uchar(c)));
  return s;
}

TEST(CommonText, Utf8ToStrSmart) {
  EXPECT_EQ(UTF8ToStrSmart(bytesAsChars("\xd0\xb4\xd0\xbe\xd0\xbc")), QStringLiteral("дом"));
  EXPECT_EQ(UTF8ToStrSmart(QStringLiteral("дом abc")), QStringLiteral("дом abc"));
  EXPECT_EQ(UTF8ToStrSmart("a" + bytesAsChars("\xd0\xb4") + "b"), QStringLiteral("aдb"));
  // a sequence cut short or broken is no UTF-8: its characters stay as they are
  EXPECT_EQ(UTF8ToStrSmart("x" + bytesAsChars("\xe2\x82")), "x" + bytesAsChars("\xe2\x82"));
  EXPECT_EQ(UTF8ToStrSmart(bytesAsChars("\xe2\x82\xac")), QStringLiteral("€"));
  EXPECT_EQ(UTF8ToStrSmart(bytesAsChars("\xc3") + "A"), bytesAsChars("\xc3") + "A");
  EXPECT_EQ(UTF8ToStrSmart(""), "");
}

TEST(CommonText, FindDateOfText) {
  struct Case {
    QString in, out;
  };
  const Case cases[] = {
      {QStringLiteral("Договор от 15 марта 2020 г."), "15.03.2020"},
      {QStringLiteral("1 января 2021"), "1.01.2021"},
      {QStringLiteral("с 3 марта по 9 мая 2022"), "9.05.2022"},  // the later month in the table wins
      {QStringLiteral("нет даты 2020"), ""},
      {"", ""},
      {QStringLiteral("в мае 2019"), ".05.2019"},
      // A day part longer than 256 characters is searched from its real end.
      {QStringLiteral("№ 4 ") + QString(300, 'x') + QStringLiteral(" 7 июня 2023"), "7.06.2023"},
      {QString(256, 'y') + QStringLiteral(" 8 июля 2023"), "8.07.2023"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindDateOfText(c.in), c.out) << c.in.left(40).toStdString();
}

TEST(CommonText, WordStem) {
  struct Case {
    QString in, out;
  };
  const Case cases[] = {
      {QStringLiteral("ДОМ"), QStringLiteral("ДОМ")},  // capitals: no vowel matches
      {QStringLiteral("МОСКВА"), QStringLiteral("МОСКВА")},
      {"XYZ", "xyz"},  // Latin lower-cased only
      {QStringLiteral("книги"), QStringLiteral("книг")},
      {QStringLiteral("Книги"), QStringLiteral("Книг")},
      {QStringLiteral("ёлка"), QStringLiteral("елк")},
      {QStringLiteral("ёж"), QStringLiteral("еж")},  // nothing after the first vowel
      {QStringLiteral("красивые"), QStringLiteral("красив")},
      {QStringLiteral("длинный"), QStringLiteral("длин")},  // "нн" at the end becomes "н"
      {QStringLiteral("новейший"), QStringLiteral("нов")},  // "ейш" removed
      {QStringLiteral("бесполезность"), QStringLiteral("бесполезн")},
      {QStringLiteral("гордость"), QStringLiteral("гордост")},
      {QStringLiteral("учиться"), QStringLiteral("уч")},
      {QStringLiteral("читАвший"), QStringLiteral("чит")},  // (?i) lets "А" match [ая]
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WordStem(c.in), c.out) << c.in.toStdString();
}

TEST(CommonText, EqualWords) {
  struct Case {
    QString a, b;
    int start;
    double score;
  };
  const Case cases[] = {
      {"0101210000", "0101210000", 7, 100},
      {"0101210000", "0101210009", 7, 100},  // the tenth digit is never compared
      {"0101210000", "0101210500", 7, 70},   // position 8 differs by 5: no points
      {"0101213000", "0101214000", 7, 90},   // differs by 1: two of three points
      {"9999999999", "0000000000", 7, 10},
      {"ab cd", "ab ce", 1, 120},  // the word pass adds one
      {"ab cd", "ab ce", 0, 120},  // start 0 counts as 1
      {"", "0101210000", 7, 0},
      {"0101210000", "", 7, 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(EqualWords(c.a, c.b, c.start), c.score)
        << c.a.toStdString() << " / " << c.b.toStdString();
}

}  // namespace
