/*
 * Checks the arithmetic and text rules of the invoice calculation. The largest part follows a duty
 * text through two steps: parseDuty splits it into numbers, currency, kind and unit, and
 * computeDuty applies those parts to a row's cost, weight or quantity. Between the two, the caller
 * turns cleanedFirst into the percent with cellNumber, as both table tests do. The rest covers how
 * cells are read as numbers, how formula references are built, and how a commodity code is
 * shortened and matched against a rate table.
 */
#include <gtest/gtest.h>

#include "invoices/InvoiceCalc.h"
#include "invoices/InvoiceRun.h"

using namespace tv::invoice;

namespace {

// One duty text, the parts expected from it and the duty on a fixed row. For 10% plus 0,2 euro per
// kg the percent gives 1000 * 10 / 100 = 100 and the weight 0.2 * 50 / 1 = 10, together 110. With
// a "not less than" the larger side counts: at 3 euro 150 beats 100, at 1 euro 100 beats 50.
struct DutyCase {
  const char* text;
  // The numbers are stored in the order of the text, so their meaning depends on the form. A
  // purely specific duty has its rate here and the divisor in second; a combined one has the
  // percent here, the rate in second and the divisor in third.
  const char* first;
  const char* second;
  const char* third;
  const char* currency;
  // A + adds the specific part to the percent, a < takes the larger of the two. X stands for a
  // plain percentage as well as for a purely specific duty; in the tables the rows with a currency
  // follow the specific rule. A bare number leaves the kind empty.
  const char* kind;
  // In the tables only kilograms are named; pieces and pairs leave this empty and are charged by
  // the quantity column.
  const char* unit;
  // at cost 1000, net 50, quantity 7 (with or without a quantity column), cross 1.1
  bool quantityColumn;
  // The specific part is worked out in the duty's currency and then converted to this one: 0.3 *
  // 50 = 15 EUR becomes 15 * 1.1 = 16.5 in USD and 15 * 100 = 1500 in roubles, while 2 * 7 = 14
  // USD becomes 14 / 1.1 in EUR.
  const char* invoiceCurrency;
  double duty;
  // Set for the two rows that give a figure together with a warning: a divisor of 0, where the
  // duty is 0, and a CNY invoice, where 50 EUR times the cross rate gives 55.
  bool noteExpected;
};

// Worked out by hand: duty = cost * percent / 100, or the specific forms with the net
// weight (unit "кг" or no quantity column) or the quantity.
const DutyCase kCases[] = {
    {"5%", "5", "", "", "", "X", "", false, "USD", 50.0, false},
    {"5", "5", "", "", "", "", "", false, "USD", 50.0, false},
    {"0,3 евро за 1 кг", "0,3", "1", "", "EUR", "X", "кг", false, "EUR", 15.0, false},
    {"0,3 евро за 1 кг", "0,3", "1", "", "EUR", "X", "кг", false, "USD", 16.5, false},        // *1.1
    {"0,3 евро за 1 кг", "0,3", "1", "", "EUR", "X", "кг", false, "RUB", 1500.0, false},      // *100 RUB/EUR
    {"2 доллара США за 1 шт", "2", "1", "", "USD", "X", "", true, "EUR", 14.0 / 1.1, false},  // quantity 7
    {"10% плюс 0,2 евро за 1 кг", "10", "0,2", "1", "EUR", "+", "кг", false, "EUR", 110.0, false},
    {"10%, но не менее 3 евро за 1 кг", "10", "3", "1", "EUR", "<", "кг", false, "EUR", 150.0, false},
    {"10% но не менее 3 евро за 1 кг", "10", "3", "1", "EUR", "<", "кг", false, "EUR", 150.0, false},
    {"10% но не менее 1 евро за 1 кг", "10", "1", "1", "EUR", "<", "кг", false, "EUR", 100.0, false},
    {"10% плюс не менее 3 евро за 1 кг", "10", "3", "1", "EUR", "<", "кг", false, "EUR", 150.0, false},
    {"0,5 евро за 0 кг", "0,5", "0", "", "EUR", "X", "кг", false, "EUR", 0.0, true},
    {"1 евро за 1 кг", "1", "1", "", "EUR", "X", "кг", false, "CNY", 55.0, true},  // Part's conversion, noted
    {"7,5%!", "7,5", "", "", "", "X", "", false, "USD", 75.0, false},
};

}  // namespace

TEST(InvoiceDuty, PartsAndDutyOfTheTable) {
  for (const DutyCase& c : kCases) {
    SCOPED_TRACE(c.text);
    const DutyParts p = parseDuty(QString::fromUtf8(c.text));
    EXPECT_EQ(p.first, QString::fromUtf8(c.first));
    EXPECT_EQ(p.second, QString::fromUtf8(c.second));
    EXPECT_EQ(p.third, QString::fromUtf8(c.third));
    EXPECT_EQ(p.currency, QString::fromUtf8(c.currency));
    EXPECT_EQ(p.kind, QString::fromUtf8(c.kind));
    EXPECT_EQ(p.unit, QString::fromUtf8(c.unit));
    DutyInput in;
    in.cost = 1000;
    // The percent is filled for specific duties too, where the number is really the rate. The
    // expected 15 shows that 0.3 percent of the cost must not be added to it.
    in.percent = cellNumber(p.cleanedFirst).value_or(0);
    in.net = 50;
    in.quantity = 7;
    in.quantityColumn = c.quantityColumn;
    in.invoiceCurrency = QString::fromUtf8(c.invoiceCurrency);
    in.cross = 1.1;
    in.eurRub = 100;
    in.usdRub = 90;
    const DutyResult r = computeDuty(p, in);
    EXPECT_NEAR(r.duty, c.duty, 1e-6);
    EXPECT_EQ(!r.note.isEmpty(), c.noteExpected) << r.note.toStdString();
  }
}

// The duty texts as the tariff writes them, worked out by hand at a customs value of
// 1000, net 300 kg, a EUR invoice, cross rate 1,1 and no quantity column (unless the case
// has one, with 7 pieces). The comment is what the text adds to the row's comment: its
// notes and the text with single blanks, nothing for a plain number.
struct TariffCase {
  const char* text;
  // A point replaces the comma and trailing marks are gone, so "7,5%!" gives 7.5 here while first
  // keeps 7,5.
  const char* cleaned;  // "Пошлина ставка+"
  const char* first;
  const char* second;
  const char* third;
  const char* currency;
  const char* kind;
  const char* unit;
  // The floor in a text that has both a "plus" and a "not less than". The kind is then <, but the
  // whole sum is compared: 100 + 0.2 * 300 = 160 stands against 0.5 * 300 = 150, while 50 + 0.1 *
  // 300 = 80 is raised to 150.
  const char* minimum;
  // An unrecognised text still gives a duty. In "10% или 0,5 евро за 1 кг" the numbers are taken
  // by position as rate 10 and divisor 0.5, so the result is 10 * 300 / 0.5 = 6000, and the
  // warning in the comment is what marks it.
  bool attention;  // " Требует внимание при расчетах." (the text reads as no known form)
  bool quantityColumn;
  // The divisor at work: 1,5 euro per 1000 pieces is 1.5 * 7 / 1000 = 0.0105. A missing amount, as
  // in "за кг", counts as 1, and the blank inside "1 000" does not split the number.
  double duty;
  const char* comment;
};

// Small differences in spelling matter here. A mark such as <1С> stuck to a bare number leaves the
// kind and the comment empty, but with a blank before it the kind is X and the text is kept; the
// duty is the same either way. No-break spaces and runs of blanks must match the same phrases as
// single blanks.
const TariffCase kTariff[] = {
    {"5%", "5", "5", "", "", "", "X", "", "", false, false, 50, "5%"},
    {"12,5", "12,5", "12,5", "", "", "", "", "", "", false, false, 125, ""},
    {"5<1С>", "5", "5", "", "", "", "", "", "", false, false, 50, ""},
    {"5 < 1С>", "5", "5", "", "", "", "X", "", "", false, false, 50, "5 < 1С>"},
    {"5<1C>", "5", "5", "", "", "", "", "", "", false, false, 50, ""},
    {"7,5 <2С>", "7.5", "7,5", "", "", "", "X", "", "", false, false, 75, "7,5 <2С>"},
    {"12,5<1С><2С>", "12.5", "12,5", "", "", "", "", "", "", false, false, 125, ""},
    {"10%<1С> <2C>", "10", "10", "", "", "", "X", "", "", false, false, 100, "10%<1С> <2C>"},
    {"*10", "10", "10", "", "", "", "X", "", "", false, false, 100, " * антидемпинговая пошлина*10"},
    {"7,5%!", "7.5", "7,5", "", "", "", "X", "", "", false, false, 75,
     " Требует внимание при расчетах. Временная пошлина. Более подробная информация в справочнике.7,5%!"},
    {"-", "", "", "", "", "", "X", "", "", false, false, 0, "-"},
    {"10%, но не менее 0,5 евро за 1 кг", "10", "10", "0,5", "1", "EUR", "<", "кг", "", false, false, 150,
     "10%, но не менее 0,5 евро за 1 кг"},
    {"10% но не  менее 0,5 евро  за  1 кг", "10", "10", "0,5", "1", "EUR", "<", "кг", "", false, false, 150,
     "10% но не менее 0,5 евро за 1 кг"},
    {"10%,\u00a0но не\u00a0менее 0,2 евро за 1 кг", "10", "10", "0,2", "1", "EUR", "<", "кг", "", false,
     false, 100, "10%, но не менее 0,2 евро за 1 кг"},
    {"10% но не менее 0,5 евро за кг", "10", "10", "0,5", "1", "EUR", "<", "кг", "", false, false, 150,
     "10% но не менее 0,5 евро за кг"},
    // the rate without its "%", as the tariff mostly writes the combined form
    {"10, но не менее 0,5 евро за 1 кг", "10", "10", "0,5", "1", "EUR", "<", "кг", "", false, false, 150,
     "10, но не менее 0,5 евро за 1 кг"},
    {"10,  но не менее   0,5 евро за 1 кг", "10", "10", "0,5", "1", "EUR", "<", "кг", "", false, false, 150,
     "10, но не менее 0,5 евро за 1 кг"},
    {"15, но не менее 0,2 евро за 1 кг", "15", "15", "0,2", "1", "EUR", "<", "кг", "", false, false, 150,
     "15, но не менее 0,2 евро за 1 кг"},
    {"10, но не менее 0,5 долл. США за 1 кг", "10", "10", "0,5", "1", "USD", "<", "кг", "", false, false,
     150 / 1.1, "10, но не менее 0,5 долл. США за 1 кг"},
    {"10, но не менее 20 евро за 1 пару", "10", "10", "20", "1", "EUR", "<", "", "", false, true, 140,
     "10, но не менее 20 евро за 1 пару"},
    {"10 плюс 0,2 евро за 1 кг", "10", "10", "0,2", "1", "EUR", "+", "кг", "", false, false, 160,
     "10 плюс 0,2 евро за 1 кг"},
    {"10% плюс 0,2 евро за 1 кг", "10", "10", "0,2", "1", "EUR", "+", "кг", "", false, false, 160,
     "10% плюс 0,2 евро за 1 кг"},
    {"10% плюс не менее 3 евро за 1 кг", "10", "10", "3", "1", "EUR", "<", "кг", "", false, false, 900,
     "10% плюс не менее 3 евро за 1 кг"},
    {"10% плюс 0,2 евро за 1 кг, но не менее 0,5 евро за 1 кг", "10", "10", "0,2", "1", "EUR", "<", "кг",
     "0,5", false, false, 160, "10% плюс 0,2 евро за 1 кг, но не менее 0,5 евро за 1 кг"},
    {"5% плюс 0,1 евро за 1 кг, но не менее 0,5 евро за 1 кг", "5", "5", "0,1", "1", "EUR", "<", "кг", "0,5",
     false, false, 150, "5% плюс 0,1 евро за 1 кг, но не менее 0,5 евро за 1 кг"},
    {"0,3 евро за 1 кг", "0.3", "0,3", "1", "", "EUR", "X", "кг", "", false, false, 90, "0,3 евро за 1 кг"},
    {"0,5 евро за кг", "0.5", "0,5", "1", "", "EUR", "X", "кг", "", false, false, 150, "0,5 евро за кг"},
    {"0,5 долл. США за 1 кг", "0.5", "0,5", "1", "", "USD", "X", "кг", "", false, false, 150 / 1.1,
     "0,5 долл. США за 1 кг"},
    {"0,5 доллар США за 1 кг", "0.5", "0,5", "1", "", "USD", "X", "кг", "", false, false, 150 / 1.1,
     "0,5 доллар США за 1 кг"},
    {"0,5 долларов США за 1 кг", "0.5", "0,5", "1", "", "USD", "X", "кг", "", false, false, 150 / 1.1,
     "0,5 долларов США за 1 кг"},
    {"2 евро за 1 пару", "2", "2", "1", "", "EUR", "X", "", "", false, true, 14, "2 евро за 1 пару"},
    {"1,5 евро за 1000 шт", "1.5", "1,5", "1000", "", "EUR", "X", "", "", false, true, 0.0105,
     "1,5 евро за 1000 шт"},
    {"1 евро за 1 000 шт", "1", "1", "1000", "", "EUR", "X", "", "", false, true, 0.007,
     "1 евро за 1 000 шт"},
    {"20%, но не менее 1,5 евро за 1 см3", "20", "20", "1,5", "1", "EUR", "<", "", "", false, true, 200,
     "20%, но не менее 1,5 евро за 1 см3"},
    // no rule of its own: the numbers by position, the specific-only rule, and the note
    {"10% или 0,5 евро за 1 кг", "10", "10", "0,5", "1", "EUR", "X", "кг", "", true, false, 6000,
     " Требует внимание при расчетах.10% или 0,5 евро за 1 кг"},
    {"10 или 0,5 евро за 1 кг", "10", "10", "0,5", "1", "EUR", "X", "кг", "", true, false, 6000,
     " Требует внимание при расчетах.10 или 0,5 евро за 1 кг"},
};

TEST(InvoiceDuty, TariffFormsGiveTheDutyTheirWordsState) {
  for (const TariffCase& c : kTariff) {
    const QString text = QString::fromUtf8(c.text);
    SCOPED_TRACE(text.toStdString());
    const DutyParts p = parseDuty(text);
    EXPECT_EQ(p.cleanedFirst, QString::fromUtf8(c.cleaned));
    EXPECT_EQ(p.first, QString::fromUtf8(c.first));
    EXPECT_EQ(p.second, QString::fromUtf8(c.second));
    EXPECT_EQ(p.third, QString::fromUtf8(c.third));
    EXPECT_EQ(p.currency, QString::fromUtf8(c.currency));
    EXPECT_EQ(p.kind, QString::fromUtf8(c.kind));
    EXPECT_EQ(p.unit, QString::fromUtf8(c.unit));
    EXPECT_EQ(p.minimum, QString::fromUtf8(c.minimum));
    // The flag is checked apart from the comment because a ! in the text puts the same warning
    // words into the comment even though the form is known.
    EXPECT_EQ(!p.recognised, c.attention) << p.comment.toStdString();
    EXPECT_EQ(p.comment, QString::fromUtf8(c.comment));
    DutyInput in;
    in.cost = 1000;
    // A lone dash cleans to an empty string, which cellNumber reads as 0, so that row ends with no
    // duty.
    in.percent = cellNumber(p.cleanedFirst).value_or(0);
    in.net = 300;
    in.quantity = 7;
    in.quantityColumn = c.quantityColumn;
    in.invoiceCurrency = QStringLiteral("EUR");
    in.cross = 1.1;
    const DutyResult r = computeDuty(p, in);
    EXPECT_NEAR(r.duty, c.duty, 1e-9);
    // Doubts about the wording go into the comment of the parts, so this note stays empty even for
    // the unrecognised rows. It reports trouble in the computing, such as a zero divisor or a
    // missing rate.
    EXPECT_TRUE(r.note.isEmpty()) << r.note.toStdString();
  }
  EXPECT_EQ(parseDuty(QStringLiteral("10%  или 2 евро за 1 кг")).comment,
            kDutyNeedsAttention + QStringLiteral("10% или 2 евро за 1 кг"));
}

TEST(InvoiceDuty, NotesMarkersAndCleanedFirst) {
  // Both marks apply at once: the note for ! comes first, then the one for *, then the text with
  // its double blank reduced to one.
  const DutyParts p = parseDuty(QStringLiteral("7,5%!*  антидемпинг"));
  EXPECT_EQ(p.cleanedFirst, QStringLiteral("7.5"));
  EXPECT_EQ(p.comment,
            QStringLiteral(" Требует внимание при расчетах. Временная пошлина. Более подробная "
                           "информация в справочнике. * антидемпинговая пошлина7,5%!* антидемпинг"));
  // a marked part is left out of the numbers, the text keeps its blanks
  const DutyParts m = parseDuty(QStringLiteral("<срок01.01С>5%"));
  // Without that rule the digits 01.01 inside the mark would come before the 5.
  EXPECT_EQ(m.first, QStringLiteral("5"));
  // a bad cross rate leaves the specific part unconverted with a note
  DutyInput in;
  in.net = 10;
  in.invoiceCurrency = QStringLiteral("USD");
  const DutyResult r = computeDuty(parseDuty(QStringLiteral("1 евро за 1 кг")), in);
  // 1 * 10 / 1 stays 10 although the invoice is in USD. The figure alone does not show that it is
  // still in EUR; only the note does.
  EXPECT_DOUBLE_EQ(r.duty, 10);
  EXPECT_TRUE(r.note.contains(QStringLiteral("Кросс-курс")));
}

TEST(InvoiceCells, NumbersAsTheCalculationReadsThem) {
  struct Case {
    const char* cell;
    // No value differs from 0: an empty cell counts as 0, but one with only a blank or letters has
    // no value, so a caller can tell a bad cell from an empty one.
    std::optional<double> value;
  };
  // The number is picked out of the text around it and blanks inside it are skipped, so "1 234,5"
  // is 1234.5. A second separator makes the cell unreadable, the result is rounded to four
  // decimals (0,123456 gives 0.1235), and a minus is dropped like other text, so -5 reads as 5.
  const Case cases[] = {{"", 0.0},           {" ", std::nullopt},     {"1.5", 1.5},         {"1,5", 1.5},
                        {"1 234,5", 1234.5}, {"1.2.3", std::nullopt}, {",5", 0.5},          {"12 кг", 12.0},
                        {"кг 7", 7.0},       {"abc", std::nullopt},   {"0,123456", 0.1235}, {"-5", 5.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    const std::optional<double> v = cellNumber(QString::fromUtf8(c.cell));
    // This must stop the test on a mismatch, because the comparison below dereferences both
    // optionals after testing only v.
    ASSERT_EQ(v.has_value(), c.value.has_value());
    if (v) {
      EXPECT_DOUBLE_EQ(*v, *c.value);
    }
  }
}

TEST(InvoiceCells, FormulaReferences) {
  // Columns count from 1 and have no zero digit, so AA follows Z: 702 = 26 * 26 + 26 is ZZ, and
  // 703 rolls over to AAA. XFD1048576 is the last cell of an xlsx sheet.
  const std::pair<std::pair<int, int>, const char*> cases[] = {
      {{1, 1}, "A1"},    {{26, 10}, "Z10"},          {{27, 100}, "AA100"},
      {{702, 5}, "ZZ5"}, {{703, 12345}, "AAA12345"}, {{16384, 1048576}, "XFD1048576"}};
  for (const auto& [cell, ref] : cases)
    EXPECT_EQ(InvoiceRun::L(cell.first, cell.second), QString::fromLatin1(ref));
  // a row's formula from its parts, in the run's one buffer; a long one as well
  InvoiceRun run;
  // Integers in the list are column numbers and get the row appended, so 16 becomes P7; strings go
  // in unchanged. A literal number must therefore be passed as text, as "/100" is.
  EXPECT_EQ(run.rowFormula(7, {"=(", 16, "+", 17, ")*", 18, "/100"}), "=(P7+Q7)*R7/100");
  EXPECT_EQ(run.rowFormula(1048576, {"=", 16384, "*", 703}), "=XFD1048576*AAA1048576");
  const std::string longText(300, 'x');
  EXPECT_EQ(run.rowFormula(12, {"=", 2, longText.c_str(), 3}),
            "=B12" + QString::fromStdString(longText) + "C12");
  const std::string nearFull(230, 'y');  // no room left for a reference in the buffer
  EXPECT_EQ(run.rowFormula(99999, {"=", nearFull.c_str(), 16384}),
            "=" + QString::fromStdString(nearFull) + "XFD99999");
  EXPECT_EQ(run.rowFormula(3, {"=", 1, "+", 2}), "=A3+B3");  // the buffer shrinks back
}

TEST(InvoiceCode, NormaliseAndCheck) {
  // Blanks are removed and anything past ten digits is cut off. Shorter codes come back as they
  // are, without padding, so a caller can't rely on a length of ten.
  EXPECT_EQ(normaliseCode(QStringLiteral("8471 30 000 0")), QStringLiteral("8471300000"));
  EXPECT_EQ(normaliseCode(QStringLiteral("847130000012")), QStringLiteral("8471300000"));
  EXPECT_EQ(normaliseCode(QStringLiteral("8471")), QStringLiteral("8471"));
  EXPECT_EQ(normaliseCode(QStringLiteral("84713000")), QStringLiteral("84713000"));

  tv::RateTable t;
  // The three lists run in parallel: the same index gives a code, its rate and its description, so
  // they must be filled in the same order and to the same length.
  t.kod_tnved = {QStringLiteral("8471300000"), QStringLiteral("8471410000"), QStringLiteral("847130")};
  t.stavka_tnved = {QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("7")};
  t.info_tnved = {QStringLiteral("ноутбуки"), QStringLiteral("прочие"), QStringLiteral("группа")};
  // The blanks around the code are trimmed. 8471300001 is not in the table, and the nearest entry,
  // with nine leading digits in common, is 8471300000; its rate 0 and its description come along
  // from the same index.
  const TInfoEqTn eq = EqualTnved(t, QStringLiteral(" 8471300001 "));
  EXPECT_EQ(eq.tnvedfnd, QStringLiteral("8471300001"));
  EXPECT_EQ(eq.tnvednew, QStringLiteral("8471300000"));
  EXPECT_GT(eq.tnvedeql, 0);
  EXPECT_EQ(eq.tnvedstavka, QStringLiteral("0"));
  // The likelihood figure sits between the two checked ends and is left open, so the note's
  // wording is fixed here but not the way the score is computed.
  EXPECT_TRUE(codeCheckNote(eq).startsWith(QStringLiteral("код [8471300001] c [8471300000] вероятность[")));
  EXPECT_TRUE(codeCheckNote(eq).endsWith(QStringLiteral(" инфо[ноутбуки]\n")));
  // no code of the same heading: an empty result
  EXPECT_TRUE(EqualTnved(t, QStringLiteral("9999999999")).tnvednew.isEmpty());
  // The note quotes the whole description, not just the word that set it off.
  EXPECT_EQ(descriptionWordsNote(QStringLiteral("вес нетто 5")),
            QStringLiteral(" * Просмотрите[вес нетто 5]"));
  EXPECT_TRUE(descriptionWordsNote(QStringLiteral("Нетто")).isEmpty());  // case-sensitive
}
