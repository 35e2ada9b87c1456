/*
 * Pins the Russian text forms of dates, times and numbers: day.month.year, a decimal comma, a
 * no-break space between thousands. The parsers report through an ok flag and give an invalid date
 * or 0 when they refuse. The formatters are called directly and do not need install(), which the
 * last test checks by itself because it changes the default locale of the whole process.
 */
#include "common/RuFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace tv::ru;

TEST(CommonRuFormat, DatesAndTimes) {
  EXPECT_EQ(formatDate(QDate(2024, 3, 5)), "05.03.2024");
  EXPECT_EQ(formatTime(QTime(9, 7, 3)), "9:07:03");
  EXPECT_EQ(formatDateTime(QDateTime(QDate(2024, 3, 5), QTime(19, 0, 1))), "05.03.2024 19:00:01");
  // A time of exactly midnight is left out, so the text is the date alone.
  EXPECT_EQ(formatDateTime(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), "05.03.2024");

  bool ok = false;
  EXPECT_EQ(parseDate("5.3.2024", &ok), QDate(2024, 3, 5));
  EXPECT_TRUE(ok);
  EXPECT_EQ(parseDate("05.03.24", &ok), QDate(2024, 3, 5));
  // The whole text must be a real date: 31 February is refused, and so is a valid date with a time
  // after it.
  for (const char* bad : {"", "31.02.2024", "2024-03-05", "05.03.2024 10:00", "05/03/2024"}) {
    EXPECT_FALSE(parseDate(bad, &ok).isValid()) << bad;
    EXPECT_FALSE(ok) << bad;
  }
  EXPECT_EQ(parseDateTime("05.03.2024 9:07:03", &ok), QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)));
  EXPECT_TRUE(ok);
  EXPECT_EQ(parseDateTime("05.03.2024 9:07", &ok), QDateTime(QDate(2024, 3, 5), QTime(9, 7)));
  EXPECT_FALSE(parseDateTime("05.03.2024 25:00", &ok).isValid());
}

TEST(CommonRuFormat, ReadingNumbers) {
  struct Case {
    const char* in;
    bool ok;
    double v;
  };
  const Case cases[] = {
      {"1,5", true, 1.5},    {"-2", true, -2},  {",25", true, 0.25}, {"3,", true, 3},
      {"1,5E3", true, 1500}, {"1.5", false, 0}, {"", false, 0},      {" 1", false, 0},
      {"1 000", false, 0},   {"inf", false, 0}, {"1,2,3", false, 0}, {"1E999", false, 0},
  };
  for (const Case& c : cases) {
    bool ok = !c.ok;
    EXPECT_DOUBLE_EQ(toDouble(QString::fromLatin1(c.in), &ok), c.v) << c.in;
    EXPECT_EQ(ok, c.ok) << c.in;
  }
}

TEST(CommonRuFormat, WritingNumbers) {
  struct Case {
    double v;
    const char* out;
  };
  // At most 15 significant digits are written. 123456789012345 still fits as a plain number, while
  // 1.5e15 takes an exponent; on the small side the change comes between 0.00001 and 0.000001.
  const Case general[] = {
      {0, "0"},
      {0.1, "0,1"},
      {1234.5, "1234,5"},
      {-2.25, "-2,25"},
      {1e20, "1E20"},
      {1.5e15, "1,5E15"},
      {123456789012345, "123456789012345"},
      {0.00001, "0,00001"},
      {0.000001, "1E-6"},
      {1.0 / 3, "0,333333333333333"},
      {100, "100"},
  };
  for (const Case& c : general) EXPECT_EQ(floatToStr(c.v), QString::fromLatin1(c.out)) << c.v;

  struct Masked {
    const char* mask;
    double v;
    QString out;
  };
  // In a mask 0 is a place always written and # one dropped when zero: 9.999 under "0.0#" rounds
  // to 10.00 and gives "10,0". Halves round away from zero, even for 2.675, whose binary value
  // lies slightly below the half.
  const Masked masked[] = {
      {"0.000#", 1.5, "1,500"},
      {"0.000#", 1.23456, "1,2346"},
      {"0.0#", 2, "2,0"},
      {"0.0#", 2.675, "2,68"},
      {"0.0#", 0.125, "0,13"},
      {"0.00", -0.001, "0,00"},
      {"0.0#", 9.999, "10,0"},
      {"0", 2.5, "3"},
      {"0.00", 1e6, "1000000,00"},
      {"#,##0.00", 1234567.891, QStringLiteral(u"1\u00a0234\u00a0567,89")},
      {"#.##", 0.5, ",5"},
      // Big numbers have fewer than 15 digits after the comma to give: the mask's places
      // are still filled; non-numbers are named.
      {"0.000#", 1e12, "1000000000000,000"},
      {"0.000#", 1e15, "1000000000000000,000"},
      {"0.000#", 1e20, "100000000000000000000,000"},
      {"0.000#", -123456789012345.6, "-123456789012346,000"},
      {"0.000#", std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {"0.000#", std::numeric_limits<double>::infinity(), "INF"},
      {"0.000#", -std::numeric_limits<double>::infinity(), "-INF"},
  };
  // twice over: the second pass meets each mask again after the others
  for (int pass = 0; pass < 2; ++pass)
    for (const Masked& c : masked)
      EXPECT_EQ(formatFloat(QString::fromLatin1(c.mask), c.v), c.out)
          << c.mask << " " << c.v << " pass " << pass;
}

TEST(CommonRuFormat, InstalledLocaleUsesTheDecimalComma) {
  const QLocale before;
  install();
  EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), "1234,5");
  QLocale::setDefault(before);
}

}  // namespace
