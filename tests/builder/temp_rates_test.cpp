// The first file of the rebuild: temporary-rate footnotes and anti-dumping note boxes.
#include <gtest/gtest.h>

#include "builder/Reading.h"
#include "builder/TariffNotes.h"

using namespace tv::build;

namespace {

NotesResult parseFixture() {
  QStringList lines;
  QString error;
  EXPECT_TRUE(
      readHtmlLines(QStringLiteral(TV_SOURCE_DIR "/tests/fixtures/builder/tariff_notes.htm"), &lines, &error))
      << error.toStdString();
  return parseTariffNotes(lines, 2024);
}

}  // namespace

TEST(TempRates, AcceptedFootnotesWithEachFallback) {
  const NotesResult r = parseFixture();
  const struct {
    const char *key, *rate, *start, *end;
  } expected[] = {
      {"<1С>", "0  %", "01.01.2024", "31.12.2025"},  // "(ноль)" leaves its blanks
      {"<3С>", "10 %", "01.03.2024", "28.02.2026"},  // the start after the Latin "C "
      {"<4С>", "3 %", "14.05.2024", "31.12.2024"},  // "комиссии от ... г. N 73", to the year's end
      {"<5С>", "7,5 %", "2.06.2024", "1 июня 2026 г."},  // "даты вступления в силу"
      {"<6С>", "2 %", "01.07.2024", "30.06.2025"},       // a body without "включительно."
      {"<7С>", "1 %", "01.08.2024", "31.07.2025"},
  };
  // <2С> has no rate; the lines processed through the continuation alone give "<С>"
  ASSERT_EQ(r.rates.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const TempRate& t = r.rates[int(i)];
    EXPECT_EQ(t.key, QString::fromUtf8(expected[i].key)) << i;
    EXPECT_EQ(t.rate, QString::fromUtf8(expected[i].rate)) << i;
    EXPECT_EQ(t.start, QString::fromUtf8(expected[i].start)) << i;
    EXPECT_EQ(t.end, QString::fromUtf8(expected[i].end)) << i;
  }
  EXPECT_TRUE(r.rates[0].comment.contains(QStringLiteral("применяется с 01.01.2024 по 31.12.2025")));
  // the footnote whose line lacked "включительно." passes its body on to the next one
  EXPECT_TRUE(r.rates[5].comment.contains(QStringLiteral("по 30.06.2025.")));
  EXPECT_TRUE(r.rates[5].comment.contains(QStringLiteral("по 31.07.2025")));
  EXPECT_FALSE(r.rates[3].comment.contains(QStringLiteral("30.06.2025")));

  EXPECT_TRUE(r.log.contains(QStringLiteral("kn2 от[4] количество символов[13]")));
  EXPECT_TRUE(r.log.contains(QStringLiteral("slv_beg 2[2 июня 2024]")));
}

TEST(TempRates, ZeroWordAndSuperscriptsGoInAnyLetterCase) {
  const QStringList lines{QStringLiteral(
      "<div class=\"f\"><a name=\"p1\"></a>&lt;1С&gt; Ставка ввозной таможенной пошлины в размере "
      "0 (НОЛЬ) <SUP>1</Sup> % от таможенной стоимости применяется с 01.01.2024 по 31.12.2025 "
      "включительно.</div>")};
  const NotesResult r = parseTariffNotes(lines, 2024);
  ASSERT_EQ(r.rates.size(), 1);
  EXPECT_EQ(r.rates[0].rate, QStringLiteral("0  1 %"));
}

TEST(TempRates, AntiDumpingBoxesAndTheirCodes) {
  const NotesResult r = parseFixture();
  ASSERT_EQ(r.notes.size(), 3);
  EXPECT_EQ(r.notes[0], QString());
  EXPECT_TRUE(r.notes[1].contains(QStringLiteral("антидемпинговая пошлина")));
  EXPECT_FALSE(r.notes[1].contains(QStringLiteral("КонсультантПлюс")));
  EXPECT_TRUE(r.notes[1].endsWith(QStringLiteral(" [30.06.2026]"))) << r.notes[1].toStdString();
  EXPECT_EQ(r.notes[2], QString());  // a box without the word
  // the grouped ten-digit code and the six-digit run; five digits and dates are no codes
  ASSERT_EQ(r.codes.size(), 2);
  EXPECT_EQ(r.codes[0].code, QStringLiteral("7208100000"));
  EXPECT_EQ(r.codes[1].code, QStringLiteral("720851"));
  EXPECT_EQ(r.codes[0].note, 1);
  EXPECT_TRUE(r.log.contains(QStringLiteral("№ [2] id[0] code_tnvd:[7208 10 000 0] Коментарий:[") +
                             r.notes[1].trimmed() + QStringLiteral("]")));

  EXPECT_EQ(codeRuns(QStringLiteral("коды 0101 21 000 0, 12345 и 30.06.2026; 123456"), 5),
            (QStringList{QStringLiteral("0101210000"), QStringLiteral("123456")}));
}

TEST(TempRates, NoLinesGiveEmptyLists) {
  const NotesResult r = parseTariffNotes({}, 2024);
  EXPECT_TRUE(r.rates.isEmpty());
  EXPECT_EQ(r.notes, QStringList{QString()});
  EXPECT_TRUE(r.codes.isEmpty());
}
