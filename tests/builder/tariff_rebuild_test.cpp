// The rebuild from the exported tariff on the main window: both fixture files into a
// temporary database, a second rebuild, cancelled and unusable files, and a failure
// forced in the middle.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextEdit>

#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "builder/BuilderRunView.h"
#include "builder/DocCrawl.h"
#include "nomenclature/TnvedBrowser.h"
#include "nomenclature/TnvedTree.h"
#include "support/WindowEnv.h"

using namespace tv;

namespace {

// Ends in a slash, so tests append bare file names to it.
const QString kFixtures = QStringLiteral(TV_SOURCE_DIR "/tests/fixtures/builder/");

// A data root with a settable folder; SetUp fills it in before a run can ask for it.
struct Documents : DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};

// Fixture for rebuilds started from the window's button. A test stores rows, queues the dialog
// answers, runs, and then compares the tables, the recorded messages and the log file.
class TariffRebuild : public test::WindowEnv {
 protected:
  void SetUp() override {
    // logFile() looks under the same directory, so root has to be set before the first run.
    docs.root = dir.path();
    w.BuildTnvedTab();
    w.buildBuilderControls();
  }
  // The ASSERT leaves only this helper: a failed statement is recorded, but the calling test goes
  // on.
  void exec(const QString& sql) {
    QSqlQuery q(db(DbFile::Base));
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
  }
  // Returns the first column of each row in query order. NULL comes out as an empty string. A
  // function that returns a value cannot use ASSERT, hence EXPECT.
  QStringList column(const QString& sql) {
    QStringList out;
    QSqlQuery q(db(DbFile::Base));
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    while (q.next()) out << q.value(0).toString();
    return out;
  }
  // Without rows this gives a null QString, which compares equal to empty text, so a missing row
  // and an empty field look the same here.
  QString value(const QString& sql) { return column(sql).value(0); }
  // Every row of the three tables, for comparing before and after.
  QStringList dump() {
    QStringList out;
    // A fixed table order together with ORDER BY Id makes two dumps comparable; SQL promises no
    // row order without it.
    for (const char* t : {"tnvedrazdel", "tnvedgroups", "codstnved"}) {
      QSqlQuery q(db(DbFile::Base));
      EXPECT_TRUE(
          q.exec(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(t) + QStringLiteral(" ORDER BY Id")));
      while (q.next()) {
        // The table name leads each line, so equal rows in different tables stay distinct.
        QStringList row{QString::fromLatin1(t)};
        for (int c = 0; c < q.record().count(); ++c) row << q.value(c).toString();
        out << row.join(u'|');
      }
    }
    return out;
  }
  // Answers the two dialogs and presses "test"; waits for the run to end.
  void rebuild(const QString& notes, const QString& tariff) {
    // Answers are used in the order queued, notes first and tariff second, and must be in place
    // before the click. An empty string stands for a cancelled dialog.
    ui.enqueueOpenFile(notes);
    ui.enqueueOpenFile(tariff);
    w.Button1->click();
    ASSERT_TRUE(waitFor([this] { return !w.builderRun->busy(); }, 30000));
  }
  // Searches the messages recorded so far, so a test with several runs needs ui.clear() between
  // them or an earlier run's message counts too.
  bool finishedMessage() { return ui.texts("inform").contains(QStringLiteral("Парсинг завершен")); }
  // The name is fixed down to its date. The successful rebuild expects this file to exist; the
  // cancelled, unusable and failing ones expect it to be absent.
  QString logFile() const { return dir.filePath(QStringLiteral("Brelmond/new_log_poshlina_15.03.2024.txt")); }

  Documents docs;
  // Takes the address of docs and so is declared after it: members are destroyed in reverse order,
  // which keeps docs alive as long as the seam.
  ScopedSeam<DataRootSource> docsSeam{&docs};
  TFormMain& w = window();
};

}  // namespace

// Follows one full rebuild from the dialogs to the tree tab, then repeats it. The click is written
// out instead of calling rebuild(), because the button's state is checked between the click and
// the end of the run. Ids and texts below depend on the content and order of the two fixture
// files.
TEST_F(TariffRebuild, BothFilesRebuildTheNomenclature) {
  // a group stored under another letter case is reused; old code rows go
  exec(QStringLiteral("INSERT INTO tnvedgroups (Id, namegroups) VALUES (5, 'Группа 01')"));
  // Id 40 lies outside the expected 1 to 16, so this row would show in the code list below if it
  // survived or if numbering went on from it.
  exec(QStringLiteral(
      "INSERT INTO codstnved (Id, codtnved, infotnved) VALUES (40, '9999999999', 'старая строка')"));

  ui.enqueueOpenFile(kFixtures + QStringLiteral("tariff_notes.htm"));
  ui.enqueueOpenFile(kFixtures + QStringLiteral("tariff.htm"));
  w.Button1->click();
  // Has to stand before waitFor: once that returns, the run is over and the button is enabled
  // again.
  EXPECT_FALSE(w.Button1->isEnabled());
  ASSERT_TRUE(waitFor([this] { return !w.builderRun->busy(); }, 30000));
  EXPECT_TRUE(w.Button1->isEnabled());
  EXPECT_TRUE(finishedMessage()) << ui.texts("inform").join(u'\n').toStdString();
  const QVector<UiRecorder::Call> calls = ui.calls();
  // Guards the indexing of calls[0] and calls[1].
  ASSERT_GE(calls.size(), 2);
  // With a file dialog as the second call, no message can have come between the two questions.
  EXPECT_TRUE(calls[0].text == QStringLiteral("./") && calls[1].kind == QStringLiteral("chooseOpenFile"));
  // both dialogs open on the HTML exports
  EXPECT_EQ(calls[0].selectedFilter, QStringLiteral("Hyper text (*.htm*)"));
  EXPECT_EQ(calls[1].selectedFilter, QStringLiteral("Hyper text (*.htm*)"));

  // sections and groups
  EXPECT_EQ(column(QStringLiteral("SELECT namerazdel FROM tnvedrazdel ORDER BY Id")),
            (QStringList{"РАЗДЕЛ I", "РАЗДЕЛ II", "РАЗДЕЛ XV"}));
  EXPECT_TRUE(value(QStringLiteral("SELECT inforazdel FROM tnvedrazdel WHERE Id = 1"))
                  .contains(QStringLiteral("ЖИВЫЕ ЖИВОТНЫЕ; ПРОДУКТЫ ЖИВОТНОГО ПРОИСХОЖДЕНИЯ")));
  // The reused row keeps its stored spelling, and since it holds Id 5 the new groups sort after
  // it.
  EXPECT_EQ(column(QStringLiteral("SELECT namegroups FROM tnvedgroups ORDER BY Id")),
            (QStringList{"Группа 01", "ГРУППА 02", "ГРУППА 09", "ГРУППА 72"}));
  // Reading by Id 5 shows that the text went into the row stored beforehand, not into a new one.
  const QString text01 = value(QStringLiteral("SELECT textgroups FROM tnvedgroups WHERE Id = 5"));
  EXPECT_TRUE(text01.contains(QStringLiteral(" Примечание: \n 1. В данную группу"))) << text01.toStdString();
  EXPECT_TRUE(text01.endsWith(u'\n'));
  // The row was inserted without a section, so this link comes from the rebuild.
  EXPECT_EQ(value(QStringLiteral("SELECT IdRazdel FROM tnvedgroups WHERE Id = 5")), "1");
  // a second group heading before the table: both groups' lines are the second's text
  const QString text09 =
      value(QStringLiteral("SELECT textgroups FROM tnvedgroups WHERE namegroups = 'ГРУППА 09'"));
  EXPECT_TRUE(text09.contains(QStringLiteral("МЯСО И ПИЩЕВЫЕ")) &&
              text09.contains(QStringLiteral("КОФЕ, ЧАЙ")));
  // An empty result could also mean a missing row; the list of group names above has already ruled
  // that out.
  EXPECT_EQ(value(QStringLiteral("SELECT textgroups FROM tnvedgroups WHERE namegroups = 'ГРУППА 02'")),
            QString());

  // code rows in document order, Ids from 1, codes without blanks
  EXPECT_EQ(column(QStringLiteral("SELECT Id || ':' || codtnved FROM codstnved ORDER BY Id")),
            (QStringList{"1:", "2:0101", "3:", "4:0101210000", "5:010129", "6:0101291000", "7:0101300000",
                         "8:", "9:0901", "10:0901110000", "11:", "12:7208", "13:7208100000", "14:720851",
                         "15:7208512000", "16:7209720851"}));
  // A group heading becomes a code row of its own, with an empty code and its lines joined by " \n
  // ".
  EXPECT_EQ(value(QStringLiteral("SELECT infotnved FROM codstnved WHERE Id = 1")),
            QStringLiteral("ГРУППА 01 \n ЖИВЫЕ ЖИВОТНЫЕ"));
  EXPECT_EQ(value(QStringLiteral("SELECT infotnved FROM codstnved WHERE Id = 3")),
            QStringLiteral("- лошади:"));
  EXPECT_EQ(value(QStringLiteral("SELECT infotnved FROM codstnved WHERE Id = 4")),
            QStringLiteral("- - чистопородные племенные животные"));
  EXPECT_EQ(value(QStringLiteral("SELECT IdGroup FROM codstnved WHERE Id = 4")), "5");
  // Heading rows without a code get the value as well, so the count equals the whole table.
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM codstnved WHERE nds = '20'")), "16");
  // These are the rows whose code is not ten digits long: empty (1, 3, 8, 11), four digits (2, 9,
  // 12) or six (5, 14). The other seven rows have full codes.
  EXPECT_EQ(column(QStringLiteral("SELECT Id FROM codstnved WHERE notinn = 1 ORDER BY Id")),
            (QStringList{"1", "2", "3", "5", "8", "9", "11", "12", "14"}));

  // the temporary rate of <1С>: its period and rate, and the sentence twice
  EXPECT_EQ(
      column(QStringLiteral("SELECT date_begin || '|' || date_end || '|' || stavka_work || '|' || stavka "
                            "FROM codstnved WHERE Id = 6")),
      QStringList{"01.01.2024|31.12.2025|0  %|5 <1С>"});
  // The duty column still cites the footnote while the footnote's own text is added here.
  const QString notes6 = value(QStringLiteral("SELECT notes FROM codstnved WHERE Id = 6"));
  EXPECT_EQ(notes6.count(QStringLiteral("Ставка имеет временной характер.")), 2) << notes6.toStdString();
  EXPECT_TRUE(
      notes6.contains(QStringLiteral("Для племенных животных при наличии племенного свидетельства.")));
  // Row 10 cites a different footnote, so its period differs from that of row 6.
  EXPECT_EQ(value(QStringLiteral("SELECT date_begin FROM codstnved WHERE Id = 10")), "01.08.2024");

  // anti-dumping: every ten-digit code containing the runs, with the note's text
  EXPECT_EQ(column(QStringLiteral("SELECT Id FROM codstnved WHERE stavka LIKE '% *' ORDER BY Id")),
            (QStringList{"13", "15", "16"}));
  EXPECT_TRUE(value(QStringLiteral("SELECT notes FROM codstnved WHERE Id = 13"))
                  .contains(QStringLiteral("антидемпинговая пошлина")));

  // the letter code is absent, the blank name is logged, the 6-cell line is no row
  const QString log = w.RichEdit4->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("Не верный код тнвэд:[0101299000]")));
  // The logged counter is 18 although 16 rows are stored, so the two figures are not
  // interchangeable.
  EXPECT_TRUE(log.contains(QStringLiteral("Количество записей:[18]"))) << log.right(300).toStdString();
  EXPECT_TRUE(QFileInfo::exists(logFile()));
  // and the tree is derived
  EXPECT_EQ(column(QStringLiteral("SELECT parentid FROM codstnved WHERE Id IN (1, 2, 3, 4) ORDER BY Id")),
            (QStringList{"1", "1", "2", "3"}));

  // the TN VED tab: the tree and today's temporary rate inside its period
  w.ReloadTnved();
  w.TabSheet1Show();
  const tv::TnvedRow* r6 = w.tnvedBrowser->store().byId(6);
  // Stops the test before the pointer is used if row 6 did not load.
  ASSERT_NE(r6, nullptr);
  // The stored duty is "5 <1С>"; the tree shows stavka_work instead, as the current date falls
  // within 01.01.2024 to 31.12.2025.
  EXPECT_EQ(r6->rate, QStringLiteral("0  %"));
  EXPECT_EQ(w.tnvedModel->cell(5, 0), "1");

  // a second rebuild keeps the section and group ids and restarts the code rows at 1
  const QStringList groups = column(QStringLiteral("SELECT Id || namegroups FROM tnvedgroups ORDER BY Id"));
  rebuild(kFixtures + QStringLiteral("tariff_notes.htm"), kFixtures + QStringLiteral("tariff.htm"));
  EXPECT_EQ(column(QStringLiteral("SELECT Id || namegroups FROM tnvedgroups ORDER BY Id")), groups);
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tnvedrazdel")), "3");
  // Sixteen more rows numbered onward from the first run would give a maximum of 32.
  EXPECT_EQ(value(QStringLiteral("SELECT MIN(Id) || '-' || MAX(Id) FROM codstnved")), "1-16");
}

// One dump taken at the start serves all the cases, so nothing may be left behind by any of them.
TEST_F(TariffRebuild, CancelledAndUnusableFilesChangeNothing) {
  exec(QStringLiteral("INSERT INTO tnvedrazdel (Id, namerazdel) VALUES (1, 'РАЗДЕЛ I')"));
  exec(QStringLiteral("INSERT INTO tnvedgroups (Id, namegroups, IdRazdel) VALUES (1, 'ГРУППА 01', 1)"));
  // Both rows already have the parent the derivation gives a heading and its first code, namely 1.
  // The cancelled run still derives the tree, and the dump stays equal only because of these
  // values.
  exec(
      QStringLiteral("INSERT INTO codstnved (Id, codtnved, infotnved, IdGroup, parentid) VALUES "
                     "(1, '', 'Живые животные', 1, 1), (2, '0101', 'Лошади', 1, 1)"));

  // the second dialog cancelled: no table touched, the derivation runs on what is there
  const QStringList before = dump();
  rebuild(kFixtures + QStringLiteral("tariff_notes.htm"), QString());
  EXPECT_EQ(dump(), before);
  EXPECT_TRUE(finishedMessage());

  // a second file that cannot be read, one without rows, and files that are no tariff
  QTemporaryDir files;
  // The QFile closes when the lambda returns, so the bytes are on disk before a rebuild opens the
  // path. The directory object must outlive the cases.
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(files.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  QByteArray binary;
  // 7 and 256 share no factor, so each 256 steps yield every byte value once, zero bytes and
  // invalid UTF-8 included. 70000 bytes make 273 full rounds and 112 more.
  for (int i = 0; i < 70000; ++i) binary += char(i * 7 % 256);
  const QString noRows = QStringLiteral("В файле тарифа не найдено ни одной строки кодов. База не изменена.");
  // Each case pairs a tariff path with the start of the message it must give. The files are
  // written while this array is initialised, before the first run.
  const struct {
    QString path, message;
  } cases[] = {
      {files.filePath(QStringLiteral("нет.htm")), QStringLiteral("Не удалось открыть файл")},
      {kFixtures + QStringLiteral("tariff_notes.htm"), noRows},
      {write(QStringLiteral("line.htm"), QByteArray(50 * 1024 * 1024, 'a') + "<td>"), noRows},
      {write(QStringLiteral("bin.htm"), binary), noRows},
      {write(QStringLiteral("bad.htm"), "<td class=\"c\"><div>\xff\xfe\xc3(</div></td>\n\xe2\x82\n"), noRows},
  };
  for (const auto& c : cases) {
    // Without this the messages of the previous case would break the count of one below.
    ui.clear();
    // Cancelling the notes dialog does not end the run: the tariff is still asked for and read.
    rebuild(QString(), c.path);
    const QStringList shown = ui.texts("inform");
    ASSERT_EQ(shown.size(), 1) << c.path.toStdString() << ": " << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(c.message)) << shown[0].toStdString();
    EXPECT_EQ(dump(), before) << c.path.toStdString();
  }
  // Covers the cancelled run too, which reports completion yet writes no log file.
  EXPECT_FALSE(QFileInfo::exists(logFile()));
}

// Checks that deleting the old rows and inserting the new ones form one transaction: a late
// failure has to bring back the old table.
TEST_F(TariffRebuild, AFailureInTheMiddleRollsEverythingBack) {
  // 150 code rows; the 100th insert fails
  QTemporaryDir files;
  QFile f(files.filePath(QStringLiteral("big.htm")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The order matters to the reading: section, group, group text, then the table's header cell,
  // and only then code rows.
  f.write(
      "<div class=\"s\"><a name=\"r1\"></a>РАЗДЕЛ I</div>\n<div class=\"g\"><a name=\"g01\"></a>ГРУППА "
      "01</div>\n"
      "<div>ЖИВЫЕ ЖИВОТНЫЕ</div>\n<table>\n<td><div>Код ТН ВЭД</div></td>\n");
  // arg() replaces both %1 markers, so the rows run from 100 to 249 in code and name alike and no
  // two are equal.
  for (int i = 0; i < 150; ++i)
    f.write(QStringLiteral("<td class=\"c\"><div class=\"x\">0101 %1 000 0</div></td><td class=\"c\"><div "
                           "class=\"x\">- код %1</div></td><td class=\"c\"><div class=\"x\">шт</div></td><td "
                           "class=\"c\"><div class=\"x\">5</div></td>\n")
                .arg(100 + i)
                .toUtf8());
  // Flushes the file before the rebuild reads it; the name stays available afterwards.
  f.close();
  // This old row must be back at the end, which proves that the deletion is undone as well.
  exec(QStringLiteral("INSERT INTO codstnved (Id, codtnved, infotnved) VALUES (7, '0101210000', 'прежняя')"));
  // A BEFORE trigger counts the rows already stored, so the 100th insert sees 99 and aborts, given
  // that the old row is gone by then. ABORT undoes only its own statement; the 99 earlier inserts
  // disappear only through a rollback.
  exec(QStringLiteral(
      "CREATE TRIGGER hundred BEFORE INSERT ON codstnved WHEN (SELECT COUNT(*) FROM codstnved) >= 99 "
      "BEGIN SELECT RAISE(ABORT, 'сбой записи'); END"));
  const QStringList before = dump();
  rebuild(QString(), f.fileName());
  EXPECT_EQ(dump(), before);
  const QVector<UiRecorder::Call> calls = ui.calls();
  ASSERT_FALSE(calls.isEmpty());
  EXPECT_EQ(calls.last().title, QStringLiteral("Ошибка"));
  // The trigger's own text must reach the user through the error message.
  EXPECT_TRUE(calls.last().text.contains(QStringLiteral("сбой записи"))) << calls.last().text.toStdString();
  EXPECT_FALSE(finishedMessage());
  EXPECT_FALSE(QFileInfo::exists(logFile()));
}

// In a LIKE pattern "_" stands for one character and "%" for any run, so "ГРУППА 0_" would also
// match "ГРУППА 01". Both rows are stored to make such a match visible.
TEST_F(TariffRebuild, HeadingsMatchAsWholeTexts) {
  // headings holding "_" and "%" name their own rows, not the ones a pattern would match too
  exec(QStringLiteral("INSERT INTO tnvedrazdel (Id, namerazdel) VALUES (1, 'РАЗДЕЛ %'), (2, 'РАЗДЕЛ I')"));
  exec(QStringLiteral("INSERT INTO tnvedgroups (Id, namegroups) VALUES (3, 'ГРУППА 0_'), (4, 'ГРУППА 01')"));
  QTemporaryDir files;
  QFile f(files.filePath(QStringLiteral("wild.htm")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(
      "<div class=\"s\"><a name=\"r1\"></a>РАЗДЕЛ %</div>\n<div class=\"g\"><a name=\"g01\"></a>ГРУППА "
      "0_</div>\n<div>ЖИВЫЕ ЖИВОТНЫЕ</div>\n<table>\n<td><div>Код ТН ВЭД</div></td>\n"
      "<td class=\"c\"><div class=\"x\">0101 21 000 0</div></td><td class=\"c\"><div class=\"x\">- лошади"
      "</div></td><td class=\"c\"><div class=\"x\">шт</div></td><td class=\"c\"><div "
      "class=\"x\">5</div></td>\n");
  f.close();
  rebuild(QString(), f.fileName());
  ASSERT_TRUE(finishedMessage()) << ui.texts("inform").join(u'\n').toStdString();
  // Still two sections: the heading found its own row and none was added.
  EXPECT_EQ(column(QStringLiteral("SELECT Id FROM tnvedrazdel ORDER BY Id")), (QStringList{"1", "2"}));
  // ifnull keeps row 4 readable, since joining text with NULL gives NULL. "3:1" is the group named
  // by the heading, now linked to section 1; "4:" was left alone.
  EXPECT_EQ(column(QStringLiteral("SELECT Id || ':' || ifnull(IdRazdel, '') FROM tnvedgroups ORDER BY Id")),
            (QStringList{"3:1", "4:"}));
  EXPECT_EQ(value(QStringLiteral("SELECT IdGroup FROM codstnved WHERE codtnved = '0101210000'")), "3");
}

// The rebuild and the web crawl exclude each other: a press during the crawl gives one warning and
// asks for no file.
TEST_F(TariffRebuild, RefusedWhileAWebCrawlGoes) {
  // the crawl's page answers late: the crawl still goes when "test" is pressed
  standIn().on(build::kDocumentPath, QString(), test::StandInReply::error(404).after(2000));
  shell().settings.host_doc = standIn().baseUrl();
  w.NewPars();
  // The precondition of the whole test: with no crawl under way there would be nothing to refuse.
  ASSERT_TRUE(w.builderWebRunning());
  // These answers must stay unused; they are queued so that a wrongly opened dialog would be
  // answered and counted.
  ui.enqueueOpenFile(kFixtures + QStringLiteral("tariff_notes.htm"));
  ui.enqueueOpenFile(kFixtures + QStringLiteral("tariff.htm"));
  w.Button1->click();
  EXPECT_FALSE(w.builderRun->busy());
  EXPECT_EQ(ui.count("chooseOpenFile"), 0);
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_EQ(ui.calls().last().title, QStringLiteral("Предупреждение!"));
  EXPECT_TRUE(ui.texts("inform")[0].contains(QStringLiteral("уже выполняет")));
  // Lets the crawl end before the fixture is torn down; the page answers after two seconds, well
  // within the limit.
  ASSERT_TRUE(waitFor([this] { return !w.builderWebRunning(); }, 30000));
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM codstnved")), "0");
}
