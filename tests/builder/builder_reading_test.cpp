// The builder's reading conventions: positions, trimming, replacements, the keep-previous
// tag reader, the input files' encodings and the time-left text.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "builder/Reading.h"
#include "common/Cp1251.h"

using namespace tv::build;

// Positions count from 1. A start below 1 is taken as 1 without shortening the count, so copy(t,
// -3, 1) is still "а"; a count past the end stops at the end, and a start past it gives "". pos
// returns 0 for no match and also for an empty needle, where QString::indexOf would report a match
// at the start.
TEST(BuilderText, CopyAndPosClampAsThePascalRoutines) {
  const QString t = QStringLiteral("абвгд");
  const struct {
    qsizetype i, n;
    const char* out;
  } cases[] = {{1, 2, "аб"}, {0, 2, "аб"},  {-3, 1, "а"}, {2, 0, ""},
               {2, -1, ""},  {4, 10, "гд"}, {6, 1, ""},   {5, 1, "д"}};
  for (const auto& c : cases) EXPECT_EQ(copy(t, c.i, c.n), QString::fromUtf8(c.out)) << c.i << "," << c.n;
  EXPECT_EQ(copyFrom(t, 3), QStringLiteral("вгд"));
  EXPECT_EQ(pos(QStringLiteral("вг"), t), 3);
  EXPECT_EQ(pos(QStringLiteral("я"), t), 0);
  EXPECT_EQ(pos(QString(), t), 0);
}

// Only characters up to the plain space go. QString::trimmed would also take U+00A0 and U+2003, so
// it cannot stand in for trimText. In the second case \x7f stays and shields the blank before it.
TEST(BuilderText, TrimRemovesBlanksAndControlsButKeepsNoBreakSpace) {
  const struct {
    QString in, out;
  } cases[] = {
      {QStringLiteral(" \t- текст\r\n"), QStringLiteral("- текст")},
      {QStringLiteral("\x01\x1f a b \x7f"), QStringLiteral("a b \x7f")},
      {QStringLiteral("\u00a0код\u00a0"), QStringLiteral("\u00a0код\u00a0")},
      {QStringLiteral("\u2003x"), QStringLiteral("\u2003x")},
      {QStringLiteral("   "), QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(trimText(c.in), c.out) << c.in.toStdString();
}

TEST(BuilderText, ReplaceIgnoresCaseInCyrillicAndTagReaderKeepsPreviousValue) {
  EXPECT_EQ(replaceAll(QStringLiteral("ПРИМЕЧАНИЕ 1. Примечание 2. примечание"), QStringLiteral("примечание"),
                       QStringLiteral("*")),
            QStringLiteral("* 1. * 2. *"));
  EXPECT_EQ(replaceAll(QStringLiteral("a&LT;b&lt;"), QStringLiteral("&lt;"), QStringLiteral("<")),
            QStringLiteral("a<b<"));
  // Each tag and the lone ">" turn into one blank; with the blank already there, three follow the
  // word.
  EXPECT_EQ(stripped(QStringLiteral("<b>Код</b> >")), QStringLiteral(" Код   "));

  // One variable goes through the three calls in turn, so each starts from the value the call
  // before left. The last has "0101" to lose, which shows that an unclosed tag overwrites it and
  // does not keep it.
  QString value = QStringLiteral("прежнее");
  findTagKeep(QStringLiteral("<td>"), QStringLiteral("</td>"), QStringLiteral("строка без ячейки"), value);
  EXPECT_EQ(value, QStringLiteral("прежнее"));
  findTagKeep(QStringLiteral("<td>"), QStringLiteral("</td>"), QStringLiteral("<td>0101</td> ..."), value);
  EXPECT_EQ(value, QStringLiteral("0101"));
  // the opening tag occurs but no closing one follows: the reader's own empty result
  findTagKeep(QStringLiteral("<td>"), QStringLiteral("</td>"), QStringLiteral("<td>0101 ..."), value);
  EXPECT_EQ(value, QString());
}

TEST(BuilderText, InputFilesReadTheSameInEveryEncoding) {
  QTemporaryDir dir;
  // Mixes CR LF, a bare LF and a last line with no end, and all must split into the same three
  // lines.
  const QString text = QStringLiteral("¦0101 21 000 0¦- чистопородные¦шт¦0¦\r\nГРУППА 01\nпоследняя");
  const QStringList expected{QStringLiteral("¦0101 21 000 0¦- чистопородные¦шт¦0¦"),
                             QStringLiteral("ГРУППА 01"), QStringLiteral("последняя")};
  QStringEncoder utf16(QStringEncoder::Utf16LE);
  const QByteArray cp = tv::cp1251::encode(text);
  ASSERT_TRUE(cp.contains('\xa6'));
  // The encoder writes no byte order mark by default, so it is put in front by hand. The CP1251
  // file has none, and that is how it is told from the other two.
  const QByteArray files[] = {cp, QByteArray("\xEF\xBB\xBF") + text.toUtf8(),
                              QByteArray("\xFF\xFE") + QByteArray(utf16.encode(text))};
  int n = 0;
  for (const QByteArray& bytes : files) {
    const QString path = dir.filePath(QString::number(++n) + QStringLiteral(".txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closed first, so that the buffered bytes are on disk when the reader opens the same path.
    f.close();
    QStringList lines;
    QString error;
    ASSERT_TRUE(readAnsiLines(path, &lines, &error)) << error.toStdString();
    EXPECT_EQ(lines, expected) << "file " << n;
  }

  // HTML exports are UTF-8; "&quot;" is a double quote before any test on the line
  const QString html = dir.filePath(QStringLiteral("t.htm"));
  QFile f(html);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Written without a byte order mark, which readAnsiLines would take for CP1251. The blank line
  // must come back as an empty string, while the final CR LF adds no fourth line.
  f.write(QStringLiteral("<td>&quot;Лошади&quot;</td>\r\n\r\n<p>x</p>\r\n").toUtf8());
  f.close();
  QStringList lines;
  QString error;
  ASSERT_TRUE(readHtmlLines(html, &lines, &error));
  EXPECT_EQ(lines,
            (QStringList{QStringLiteral("<td>\"Лошади\"</td>"), QString(), QStringLiteral("<p>x</p>")}));

  EXPECT_FALSE(readAnsiLines(dir.filePath(QStringLiteral("нет.txt")), &lines, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось открыть файл"))) << error.toStdString();
}

TEST(BuilderText, TimeLeftShowsTheSmallestOrTheLatestEstimate) {
  EXPECT_EQ(timeText(0), QStringLiteral("0:00:00"));
  // Milliseconds: 3600 s + 120 s + 3 s, with the hours not padded.
  EXPECT_EQ(timeText(3723000), QStringLiteral("1:02:03"));

  TimeLeft smallest(true), latest(false);
  // a line that took no measurable time shows nothing
  EXPECT_EQ(smallest.next(0, 100, 1), QString());
  // 1 s x 90 lines left; then 2 s x 80 lines is larger, and only the latest rule shows it
  EXPECT_EQ(smallest.next(1000000000, 100, 10),
            QStringLiteral("Примерно осталось времени:0:01:30 строк обработано:10"));
  // The estimate stays at the smaller 90 s, but the count of lines moves on to 20.
  EXPECT_EQ(smallest.next(2000000000, 100, 20),
            QStringLiteral("Примерно осталось времени:0:01:30 строк обработано:20"));
  EXPECT_EQ(latest.next(1000000000, 100, 10),
            QStringLiteral("Примерно осталось времени:0:01:30 строк обработано:10"));
  // 2 s x 80 lines is 160 s, or 0:02:40.
  EXPECT_EQ(latest.next(2000000000, 100, 20),
            QStringLiteral("Примерно осталось времени:0:02:40 строк обработано:20"));
}
