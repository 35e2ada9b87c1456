// The plain-text exports: the temporary rates of a text tariff applied to the stored
// codes (RateText), and the tariff's rows from its pseudographic table (TariffText).
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextEdit>

#include "app/FormMain.h"
#include "builder/BuilderGlobals.h"
#include "builder/BuilderRunView.h"
#include "builder/Reading.h"
#include "builder/TextRates.h"
#include "common/Cp1251.h"
#include "support/WindowEnv.h"

using namespace tv;

namespace {

// Includes the final slash; file names are appended directly.
const QString kFixtures = QStringLiteral(TV_SOURCE_DIR "/tests/fixtures/builder/");

// Common ground of the two fixtures below: builds the controls, runs an operation of the window to
// its end and reads the code table. A derived SetUp has to call this one first.
class TextBase : public test::WindowEnv {
 protected:
  void SetUp() override {
    w.BuildTnvedTab();
    w.buildBuilderControls();
  }
  // A failing statement ends this helper only, not the test that called it.
  void exec(const QString& sql) {
    QSqlQuery q(db(DbFile::Base));
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
  }
  // First column of the result, one string per row; NULL reads as empty.
  QStringList column(const QString& sql) {
    QStringList out;
    QSqlQuery q(db(DbFile::Base));
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    while (q.next()) out << q.value(0).toString();
    return out;
  }
  // Whole rows in Id order, so that any changed field, lost row or added row makes two dumps
  // differ.
  QStringList dump() {
    QStringList out;
    QSqlQuery q(db(DbFile::Base));
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM codstnved ORDER BY Id")));
    while (q.next()) {
      QStringList row;
      for (int c = 0; c < q.record().count(); ++c) row << q.value(c).toString();
      out << row.join(u'|');
    }
    return out;
  }
  // Takes the operation as a member pointer, so both text imports share one path. The file name is
  // queued before the call because the operation asks for it at once. It always supplies an
  // answer, so tests of a cancelled dialog call the window directly.
  void run(void (TFormMain::*operation)(), const QString& path) {
    ui.enqueueOpenFile(path);
    (w.*operation)();
    // The operation only starts the run; results may be read once busy() turns false.
    ASSERT_TRUE(waitFor([this] { return !w.builderRun->busy(); }, 20000));
  }
  QString log() const { return w.RichEdit4->toPlainText(); }
  TFormMain& w = window();
};

// Five codes are stored with the note "старое", so a row the run has rewritten can be told from an
// untouched one. 0102211000 occurs in the text file but is left out here on purpose.
class RateText : public TextBase {
 protected:
  void SetUp() override {
    // Goes first, as the base builds the controls before any rows are added.
    TextBase::SetUp();
    for (const char* code : {"0101210000", "0101291000", "0101299000", "0101300000", "0101900000"})
      exec(QStringLiteral(
               "INSERT INTO codstnved (codtnved, infotnved, notes) VALUES ('%1', 'строка', 'старое')")
               .arg(QString::fromLatin1(code)));
  }
  // Dates, temporary rate and notes of one code in a single string. NULL would swallow the whole
  // concatenation, hence ifnull; an untouched row reads "|||старое".
  QString period(const char* code) {
    return column(
               QStringLiteral("SELECT ifnull(date_begin, '') || '|' || ifnull(date_end, '') || '|' || "
                              "ifnull(stavka_work, '') || '|' || notes FROM codstnved WHERE codtnved = '%1'")
                   .arg(QString::fromLatin1(code)))
        .value(0);
  }
};

// The one stored group has Id 3 and a different letter case from the heading "ГРУППА 01" in the
// file, so rows that link to 3 show that case is ignored.
class TariffText : public TextBase {
 protected:
  void SetUp() override {
    TextBase::SetUp();
    exec(QStringLiteral("INSERT INTO tnvedgroups (Id, namegroups) VALUES (3, 'Группа 01')"));
  }
};

}  // namespace

// Tests the parser alone, without the window or the table; that is why 0102211000, which is not
// stored, still appears in the result.
TEST_F(RateText, DutiesContinuationsAndFootnotes) {
  QStringList lines;
  QString error;
  // Without the lines every check below would fail for the wrong reason, so the test stops here.
  ASSERT_TRUE(build::readAnsiLines(kFixtures + QStringLiteral("text_rates.txt"), &lines, &error));
  const build::TextRatesParse p = build::parseTextRates(lines);
  QStringList codes;
  for (const auto& c : p.codes) codes << c.code + u'=' + c.duty;
  // Comparing whole lists pins the order as well. The repeated duty can be followed here:
  // 0101299000 has "5 <2С>", and 0101300000 takes it over together with the footnote.
  EXPECT_EQ(codes, (QStringList{
                       // the first code never takes a continuation
                       "0101210000=0",
                       "0101291000=5 <1С> но не менее 0,2 евро за 1 кг",
                       // "+" before the code; no continuation after a blank line or from "-----"
                       "0101299000=5 <2С>",
                       // a single double blank repeats the previous duty
                       "0101300000=5 <2С>",
                       "0101900000=10 <1С> <2С>",
                       "0102211000=5 <1С>",
                   }));
  ASSERT_EQ(p.footnotes.size(), 2);
  EXPECT_EQ(p.footnotes[0].key, QStringLiteral("<1С>"));
  // The text parser keeps the full wording, "(ноль)" and the tail included, where the HTML notes
  // give just "0  %".
  EXPECT_EQ(p.footnotes[0].rate, QStringLiteral("0 (ноль) % от таможенной стоимости"));
  EXPECT_EQ(p.footnotes[0].start, QStringLiteral("01.01.2024"));
  EXPECT_EQ(p.footnotes[0].end, QStringLiteral("31.12.2025"));
}

// Joins the two halves of the parse: the footnote key in a code's duty selects the period and rate
// that are written to the stored row. 0101291000 has "5 <1С>…" and so receives the values of <1С>.
TEST_F(RateText, CitedFootnotesGiveTheStoredCodesTheirRates) {
  run(&TFormMain::TextAddStavka, kFixtures + QStringLiteral("text_rates.txt"));
  EXPECT_EQ(ui.count("inform"), 0) << ui.texts("inform").join(u'\n').toStdString();
  // The trailing blank is part of the stored note, and the sentence replaces "старое" instead of
  // following it.
  const QString temp = QStringLiteral("Ставка имеет временной характер. ");
  // Its duty is a plain 0 with no footnote, so the row stays as it was.
  EXPECT_EQ(period("0101210000"), QStringLiteral("|||старое"));
  EXPECT_EQ(period("0101291000"), "01.01.2024|31.12.2025|0 (ноль) % от таможенной стоимости|" + temp);
  // one footnote cited by two codes; a code citing two footnotes: the last one wins
  const QString second = "01.06.2024|31.05.2025|3 % от таможенной стоимости|" + temp;
  EXPECT_EQ(period("0101299000"), second);
  EXPECT_EQ(period("0101300000"), second);
  EXPECT_EQ(period("0101900000"), second);
  const QString text = log();
  // The duty "10 <1С> <2С>" gives one log line per citation; both are applied in turn, and the
  // second overwrites the first.
  EXPECT_EQ(text.count(QStringLiteral("Найдена ссылка:Код ТНВЭД [0101900000]")), 2);
  EXPECT_TRUE(
      text.contains(QStringLiteral("Найдена ссылка:Код ТНВЭД [0101291000] старая пошлина [5 <1С> но не "
                                   "менее 0,2 евро за 1 кг] новая:[0 (ноль) % от таможенной стоимости] "
                                   "дата от:[01.01.2024] до:[31.12.2025]")));
  // the code missing from the table is only logged
  EXPECT_TRUE(text.contains(QStringLiteral("Найдена ссылка:Код ТНВЭД [0102211000]")));
  // The run only updates: the unknown code has not been inserted.
  EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM codstnved")).value(0), "5");
  // endsWith makes this closing line the last thing logged.
  EXPECT_TRUE(
      text.endsWith(QStringLiteral("=================== Анализ  завершен =========================")));
}

// Three ways to end without a change: no file chosen, a file that cannot be opened, and a database
// error in the middle.
TEST_F(RateText, CancelUnreadableAndAFailureChangeNothing) {
  const QStringList before = dump();
  (w.TextAddStavka)();  // the dialog cancelled: no run
  EXPECT_FALSE(w.builderRun->busy());
  // Unlike the cancelled dialog, this does start a run, which ends with a single message.
  run(&TFormMain::TextAddStavka, kFixtures + QStringLiteral("нет.txt"));
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_TRUE(ui.texts("inform")[0].startsWith(QStringLiteral("Не удалось открыть файл")));
  EXPECT_EQ(dump(), before);

  // Drops the message of the unreadable file, so the count of one below belongs to the failing
  // run.
  ui.clear();
  // In the file two other cited codes, 0101291000 and 0101299000, come before this one, so their
  // updates have to be rolled back. ABORT itself undoes only the failing statement.
  exec(
      QStringLiteral("CREATE TRIGGER no BEFORE UPDATE ON codstnved WHEN NEW.codtnved = '0101300000' "
                     "BEGIN SELECT RAISE(ABORT, 'запрет'); END"));
  run(&TFormMain::TextAddStavka, kFixtures + QStringLiteral("text_rates.txt"));
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_EQ(ui.calls().last().title, QStringLiteral("Ошибка"));
  EXPECT_TRUE(ui.texts("inform")[0].contains(QStringLiteral("запрет")));
  EXPECT_EQ(dump(), before);
}

// Reads the whole pseudographic table: rows first, then comments, footnotes and temporary rates
// are worked into the same rows.
TEST_F(TariffText, RowsCommentsFootnotesAndTemporaryRates) {
  run(&TFormMain::NewParsStavkaTXT, kFixtures + QStringLiteral("tariff_text.txt"));
  EXPECT_EQ(ui.count("inform"), 0) << ui.texts("inform").join(u'\n').toStdString();
  // The chosen path is remembered; a cancelled dialog leaves it empty, as the last test checks.
  EXPECT_EQ(builder().file_slovar, kFixtures + QStringLiteral("tariff_text.txt"));
  // A NULL in any of the five columns would turn the line into an empty string, so the comparison
  // also shows that all are filled, if only with empty text.
  const QStringList rows = column(QStringLiteral(
      "SELECT codtnved || '|' || infotnved || '|' || edizm || '|' || stavka || '|' || IdGroup FROM codstnved "
      "ORDER BY Id"));
  // Rows without a code begin with "|" and are stored like the others, each linked to group 3.
  EXPECT_EQ(rows, (QStringList{
                      "0101|Лошади, ослы, мулы и лошаки живые:|-||3",
                      "|- лошади:|-||3",
                      "0101210000|-- чистопородные племенные животные|шт|0|3",
                      "010129|-- прочие:|||3",
                      // a name over three lines, joined by blanks
                      "0101291000|--- для убоя, массой более 300 кг, по решению комиссии|шт|5|3",
                      // the letter code is dropped; the code the comment names gets " *"
                      "0101299000|--- прочие <1>|шт|5 <1С> *|3",
                      "0101300000|- ослы|шт|5 <2С>|3",
                      // the last row of the file
                      "0101900000|- прочие|шт|5|3",
                  }));
  // the comment replaces the temporary-rate sentence; the footnote follows it
  const QString notes =
      column(QStringLiteral("SELECT notes FROM codstnved WHERE codtnved = '0101299000'")).value(0);
  EXPECT_EQ(notes, QStringLiteral(
                       "Ставка ввозной таможенной пошлины в отношении товаров 0101 29 900 0 применяется с "
                       "учетом решения Коллегии.  Для племенных животных при наличии свидетельства."));
  EXPECT_EQ(
      column(QStringLiteral("SELECT date_begin || '|' || date_end || '|' || stavka_work FROM codstnved WHERE "
                            "codtnved = '0101299000'")),
      QStringList{"01.01.2024|31.12.2025|0 "});
  // without "г. N" the end comes from "по "; with it, from the "по " after the decision's number
  EXPECT_EQ(
      column(QStringLiteral("SELECT date_begin || '|' || date_end || '|' || stavka_work FROM codstnved WHERE "
                            "codtnved = '0101300000'")),
      QStringList{"01.06.2024|31.05.2025|3"});

  // The phases must be logged in this order; each search starts where the previous heading was
  // found.
  const QString text = log();
  int at = 0;
  for (const char* heading :
       {"==================== Начало анализа ==========================",
        "==================== Начало вывода информацию по кодам ==========================",
        "==================== Начало вывода ссылок на временные ставки по кодам ==========================",
        "==================== Начало анализа ссылки на доп информацию ==========================",
        "=================== Анализ  ссылок на временные пошлины ========================="}) {
    const int next = text.indexOf(QString::fromUtf8(heading), at);
    // indexOf gives -1 for a missing heading. With at = 0 the check is next > -1, so position 0
    // passes and a miss fails.
    EXPECT_GT(next, at - 1) << heading;
    at = next;
  }
  EXPECT_TRUE(text.contains(QStringLiteral("Количество записей:[8]")));

  // a second run inserts every row again
  run(&TFormMain::NewParsStavkaTXT, kFixtures + QStringLiteral("tariff_text.txt"));
  // Twice eight: this import adds to the table, unlike the HTML rebuild, which empties it first.
  EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM codstnved")).value(0), "16");
}

// Runs on a copy of the fixture whose group heading is altered to hold a wildcard character.
TEST_F(TariffText, AGroupHeadingMatchesAsAWholeText) {
  // a heading holding "_" names its own group, not one the pattern would also match
  exec(QStringLiteral("INSERT INTO tnvedgroups (Id, namegroups) VALUES (2, 'Группа 0_')"));  // and 3, 01
  QFile in(kFixtures + QStringLiteral("tariff_text.txt"));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QTemporaryDir files;
  QFile out(files.filePath(QStringLiteral("wild.txt")));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  // The fixture's bytes are in code page 1251, so the search text and its replacement are encoded
  // likewise; UTF-8 bytes would not be found.
  out.write(in.readAll().replace(cp1251::encode(QStringLiteral("ГРУППА 01")),
                                 cp1251::encode(QStringLiteral("ГРУППА 0_"))));
  // Flushes the copy to disk before the run opens it.
  out.close();
  run(&TFormMain::NewParsStavkaTXT, out.fileName());
  // DISTINCT leaves one value only if every row went to the same group; a pattern match could have
  // brought in group 3.
  EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT IdGroup FROM codstnved")), QStringList{"2"});
}

TEST_F(TariffText, Utf8WithAByteOrderMarkGivesTheSameRows) {
  QFile in(kFixtures + QStringLiteral("tariff_text.txt"));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QTemporaryDir files;
  QFile out(files.filePath(QStringLiteral("utf8.txt")));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  // Same text, other encoding: the 1251 bytes are decoded, written as UTF-8 and preceded by the
  // three-byte mark.
  out.write(QByteArray("\xEF\xBB\xBF") + cp1251::decode(in.readAll()).toUtf8());
  out.close();
  run(&TFormMain::NewParsStavkaTXT, kFixtures + QStringLiteral("tariff_text.txt"));
  const QStringList first =
      column(QStringLiteral("SELECT codtnved || infotnved || stavka || notes FROM codstnved"));
  // The import adds rows, so the table is emptied to keep the first run's rows out of the second
  // result.
  exec(QStringLiteral("DELETE FROM codstnved"));
  run(&TFormMain::NewParsStavkaTXT, out.fileName());
  EXPECT_EQ(column(QStringLiteral("SELECT codtnved || infotnved || stavka || notes FROM codstnved")), first);
  // Two empty lists would be equal too; the size shows that rows were really compared.
  EXPECT_EQ(first.size(), 8);
}

TEST_F(TariffText, CancelUnreadableAndAFailureChangeNothing) {
  // A stored row with a code that the file also holds; it must come through all three endings
  // unaltered.
  exec(QStringLiteral("INSERT INTO codstnved (codtnved, infotnved) VALUES ('0101210000', 'прежняя')"));
  const QStringList before = dump();
  // Called directly, since run() would queue a file name.
  w.NewParsStavkaTXT();  // cancelled
  EXPECT_FALSE(w.builderRun->busy());
  EXPECT_EQ(builder().file_slovar, QString());

  run(&TFormMain::NewParsStavkaTXT, kFixtures + QStringLiteral("нет.txt"));
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_TRUE(ui.texts("inform")[0].startsWith(QStringLiteral("Не удалось открыть файл")));
  // The run still reports its counter when the file cannot be opened, here with zero records.
  EXPECT_TRUE(log().contains(QStringLiteral("Количество записей:[0]")));
  EXPECT_EQ(dump(), before);

  ui.clear();
  // 0101300000 is the seventh of the file's eight rows, so six inserts have gone through before
  // the trigger aborts.
  exec(
      QStringLiteral("CREATE TRIGGER no BEFORE INSERT ON codstnved WHEN NEW.codtnved = '0101300000' "
                     "BEGIN SELECT RAISE(ABORT, 'запрет'); END"));
  run(&TFormMain::NewParsStavkaTXT, kFixtures + QStringLiteral("tariff_text.txt"));
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_EQ(ui.calls().last().title, QStringLiteral("Ошибка"));
  EXPECT_TRUE(ui.texts("inform")[0].contains(QStringLiteral("запрет")));
  // Only the old row remains: the six earlier inserts are gone with the failed one.
  EXPECT_EQ(dump(), before);
}
