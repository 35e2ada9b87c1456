// The text of a value as the program has always read it on a Russian workstation.
#include <gtest/gtest.h>

#include "excel/Workbook.h"

using tv::excel::Value;

// Pins the number format: a decimal comma, at most 15 significant digits, and an exponent from
// 1E15 up and below 0.0001, so 999999999999999 stays plain while 0.00001 becomes 1E-5. Currency is
// rounded to four decimals with trailing zeros dropped. A date shows its time only when there is
// one, and the hour has no leading zero.
TEST(ExcelValueText, TableOfKinds) {
  struct Case {
    Value v;
    const char* text;
  };
  // Serials 1 and 61 guard the calendar of 1900: the serials count a 29 February that year did not
  // have, so 1 March is 61 and not 60.
  const Case cases[] = {
      {Value::number(12.5), "12,5"},
      {Value::number(8471300000), "8471300000"},
      {Value::number(-2.5), "-2,5"},
      {Value::number(0), "0"},
      {Value::number(0.1 + 0.2), "0,3"},
      {Value::number(1.0 / 3), "0,333333333333333"},
      {Value::number(123456789012345), "123456789012345"},
      {Value::number(1e15), "1E15"},
      {Value::number(-999999999999999), "-999999999999999"},
      {Value::number(1e14), "100000000000000"},
      {Value::number(-0.0), "0"},
      {Value::number(-1e15), "-1E15"},
      {Value::number(123456789012345678.0), "1,23456789012346E17"},
      {Value::number(1234567890123455.0), "1,23456789012346E15"},  // a tie at the 16th digit: to even
      {Value::number(1234567890123445.0), "1,23456789012344E15"},
      {Value::number(0.0001), "0,0001"},
      {Value::number(0.00001), "1E-5"},
      {Value::number(-1.5e-7), "-1,5E-7"},
      {Value::currency(1234.56789), "1234,5679"},
      {Value::currency(12.5), "12,5"},
      {Value::currency(100), "100"},
      {Value::currency(-1234.56789), "-1234,5679"},
      {Value::date(45000), "15.03.2023"},
      {Value::date(45000.5), "15.03.2023 12:00:00"},
      {Value::date(45000 + (9 * 3600 + 5 * 60 + 7) / 86400.0), "15.03.2023 9:05:07"},
      {Value::date(1), "01.01.1900"},
      {Value::date(61), "01.03.1900"},
      {Value::boolean(true), "True"},
      {Value::boolean(false), "False"},
      {Value::text(" 12,50 "), " 12,50 "},
      {Value(), ""},
      {Value::error("#N/A"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.v.text().toStdString(), c.text) << "value " << c.v.toDouble();
  // An error reads as empty text in the table above; its code is still reached through string().
  EXPECT_TRUE(Value::error("#DIV/0!").isError());
  EXPECT_EQ(Value::error("#DIV/0!").string(), "#DIV/0!");
}

// 14:31:10 is 52270/86400 of a day, which no double holds exactly, so equality here needs the way
// back to round to the second.
TEST(ExcelValueText, DatesRoundTripThroughSerials) {
  QDateTime dt(QDate(2026, 12, 20), QTime(14, 31, 10));
  Value v = Value::date(dt);
  EXPECT_EQ(v.toDateTime(), dt);
  EXPECT_EQ(v.text(), "20.12.2026 14:31:10");
}

// Letters count in base 26 without a zero: AB is 1*26+2 = 28 and XFD is 24*676+6*26+4 = 16384, the
// last column. A reference past it, or one with row 0, comes back with row 0 as the sign of a bad
// reference.
TEST(ExcelValueText, ColumnLettersAndReferences) {
  EXPECT_EQ(tv::excel::columnLetters(1), "A");
  EXPECT_EQ(tv::excel::columnLetters(27), "AA");
  EXPECT_EQ(tv::excel::columnLetters(16384), "XFD");
  EXPECT_EQ(tv::excel::parseCellRef("$AB$12").row, 12);
  EXPECT_EQ(tv::excel::parseCellRef("AB12").col, 28);
  EXPECT_EQ(tv::excel::parseCellRef("XFE1").row, 0);
  EXPECT_EQ(tv::excel::parseCellRef("A0").row, 0);
}
