// The notes imports and the word dictionary over the data folder's databases, with the
// files chosen through the recording Ui.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextEdit>

#include "app/Db.h"
#include "builder/BuilderGlobals.h"
#include "builder/BuilderRun.h"
#include "builder/BuilderRunView.h"
#include "builder/NotesFiles.h"
#include "builder/WordDict.h"
#include "common/Cp1251.h"
#include "nomenclature/NomenWords.h"
#include "support/WindowEnv.h"

using namespace tv::test;

namespace {

// Lies in an unnamed namespace, so it does not clash with the struct of the same name in
// doc_crawl_test.cpp.
struct TempDocuments : tv::DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};

class FilesFixture : public WindowEnv {
 protected:
  // rootSeam is already in place when this body runs, since members are built first. Setting root
  // now is enough because documentsFolder() reads it on each call.
  FilesFixture() { docs.root = dir.path(); }
  // Returns each record as its columns joined by "|", with NULL spelled out so that it differs
  // from an empty text: "0101 29||5" has an empty note, not a missing one. A failed query marks
  // the test as failed and gives an empty list.
  QStringList rows(tv::DbFile which, const QString& sql) {
    QStringList out;
    QSqlQuery q(db(which));
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    while (q.next()) {
      QStringList cols;
      for (int i = 0; i < q.record().count(); ++i)
        cols << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
      out << cols.join(u'|');
    }
    return out;
  }
  // ASSERT_TRUE leaves only this function; the calling test goes on, already marked as failed.
  void exec(tv::DbFile which, const QString& sql) {
    QSqlQuery q(db(which));
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
  }
  // Writes the bytes as they are, so the caller decides the encoding and the line ends. The file
  // is closed when f goes out of scope, before the path is used, and a name used twice is
  // overwritten.
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // Lets the builder run started last end and deliver.
  void settle(TFormMain& w) {
    // The run works in the background, so tables and widgets may be read only after this. pump()
    // comes second because the results are delivered through the event loop once the run is no
    // longer busy.
    ASSERT_TRUE(waitFor([&] { return !w.builderRun->busy(); }, 20000));
    pump();
  }
  // Must stay above rootSeam, which keeps its address: members are built in this order and
  // destroyed in the reverse one.
  TempDocuments docs;
  tv::ScopedSeam<tv::DataRootSource> rootSeam{&docs};
};

// The two empty classes only give the tests separate suite names over the same fixture.
class NotesFiles : public FilesFixture {};
class WordDict : public FilesFixture {};

QString cell(const QString& text) {
  return QStringLiteral("<td><div class=\"c\">") + text + QStringLiteral("</div></td>");
}

// Group 01 has a one-cell table of remarks and a table of codes. In the latter the row with an
// empty code continues the note above it, and 0101 29 has an empty note. The entity is written in
// both cases, &QUOT; and &quot;, and both must be read. Group 99 is always present and is not in
// the database.
QByteArray htmlExport(bool withFirstGroup) {
  QString s;
  if (withFirstGroup) {
    s += QStringLiteral(
             "<div><span style=\"font-weight:bold;\">ГРУППА 01</span></div>\n"
             "<p>Примечание к группе.</p>\n"
             "<table>\n<tr>") +
         cell(QStringLiteral("Примечание")) + QStringLiteral("</tr>\n</table>\n<table>\n<tr>\n") +
         cell(QStringLiteral("0101 21")) + cell(QStringLiteral("Чистопородные &QUOT;животные&quot;")) +
         QStringLiteral("\n</tr>\n<tr>\n") + cell(QString()) + cell(QStringLiteral("продолжение")) +
         QStringLiteral("\n</tr>\n<tr>\n") + cell(QStringLiteral("0101 29")) + cell(QString()) +
         QStringLiteral("\n</tr>\n</table>\n");
  }
  s += QStringLiteral("<div><span style=\"x;\">ГРУППА 99</span></div>\n<table>\n<tr>\n") +
       cell(QStringLiteral("0201 10")) + cell(QStringLiteral("мясо")) + QStringLiteral("\n</tr>\n</table>\n");
  // The HTML export is read as UTF-8, whereas the text export and the dictionary are given in
  // CP1251.
  return s.toUtf8();
}

const char* const kNotes = "SELECT tnvedpoysn, infopoysn, idgroups FROM tnvedpoysn ORDER BY Id";

TEST_F(NotesFiles, HtmlExportStoresOneNotePerCodeUnderItsGroup) {
  // The name is stored as "Группа 01" and the file says "ГРУППА 01", so the lookup has to ignore
  // case for Cyrillic too, which SQLite's built-in comparison does only for ASCII letters.
  exec(tv::DbFile::Poysn, QStringLiteral("INSERT INTO grouppoysn (Id, namegroups) VALUES (5, 'Группа 01')"));
  TFormMain& w = window();
  // The answer to the file dialog is queued before the import is called, since the call asks for
  // it straight away.
  ui.enqueueOpenFile(file(QStringLiteral("notes.htm"), htmlExport(true)));
  w.NewParsPoysnHTM();
  settle(w);
  // The two pieces of the first note are joined by "\n\r". The last code stands under group 99,
  // which is not found, so it keeps the id 5 of the group before it.
  const QStringList first = {QStringLiteral("0101 21|Чистопородные \"животные\"\n\rпродолжение|5"),
                             QStringLiteral("0101 29||5"), QStringLiteral("0201 10|мясо|5")};
  EXPECT_EQ(rows(tv::DbFile::Poysn, QString::fromLatin1(kNotes)), first);
  EXPECT_EQ(ui.calls().first().selectedFilter, QStringLiteral("Hyper text (*.htm*)"));
  const QString log = w.RichEdit4->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("Доп. информация о группе:[ГРУППА 01] [Примечание")))
      << log.toStdString();
  // the two headings' texts and the table of more information: logged, not stored
  EXPECT_EQ(log.count(QStringLiteral("Доп. информация о группе:")), 3);
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Brelmond/new_log_poysn15.03.2024.txt"))));
  EXPECT_EQ(w.PanelInfo->text(),
            QStringLiteral("Обработка завершена:[") + dir.filePath(QStringLiteral("notes.htm")) + u']');

  // an unknown group keeps the id an earlier import left; a second import doubles
  ui.enqueueOpenFile(file(QStringLiteral("more.htm"), htmlExport(false)));
  // This file has no known group at all, yet its note gets id 5: the id outlives the run that
  // found it.
  w.NewParsPoysnHTM();
  settle(w);
  EXPECT_EQ(rows(tv::DbFile::Poysn, QString::fromLatin1(kNotes)),
            first + QStringList{QStringLiteral("0201 10|мясо|5")});

  // an insert that fails is logged and the import goes on
  exec(tv::DbFile::Poysn,
       QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tnvedpoysn WHEN NEW.tnvedpoysn = "
                      "'0101 29' BEGIN SELECT RAISE(ABORT, 'отказано'); END"));
  ui.enqueueOpenFile(dir.filePath(QStringLiteral("notes.htm")));
  w.NewParsPoysnHTM();
  settle(w);
  // The first two imports left 3 + 1 = 4 records. The third offers three more and the trigger
  // refuses one, which makes 6. RAISE(ABORT) undoes only the failing insert, so the records around
  // it are kept.
  EXPECT_EQ(rows(tv::DbFile::Poysn, QStringLiteral("SELECT COUNT(*) FROM tnvedpoysn")),
            QStringList{QStringLiteral("6")});
  // The number in the message is the record's place in the import, counted from 1: 0101 29 is the
  // second of the three.
  EXPECT_TRUE(w.RichEdit4->toPlainText().contains(QStringLiteral("Ошибка записи пояснения -[2]-:[отказано")))
      << w.RichEdit4->toPlainText().toStdString();
}

// A group whose notes are split over three code tables, with text between them and a
// header row "Пояснения к" opening the last one.
QByteArray splitTables() {
  // Gives a two-cell row of code and note. The header row of the last table is written out
  // separately because it has a single cell.
  auto row = [](const QString& code, const QString& note) {
    return QStringLiteral("<tr>\n") + cell(code) + cell(note) + QStringLiteral("\n</tr>\n");
  };
  return (QStringLiteral("<div><span style=\"x;\">ГРУППА 01</span></div>\n<table>\n") +
          row(QStringLiteral("0101"), QStringLiteral("лошади")) +
          QStringLiteral("</table>\n<p>Текст между таблицами.</p>\n<table>\n") +
          row(QStringLiteral("0102 21"), QStringLiteral("скот")) + row(QString(), QStringLiteral("ещё")) +
          row(QStringLiteral("0102 29"), QStringLiteral("прочий")) +
          QStringLiteral("</table>\n<table>\n<tr>\n") + cell(QStringLiteral("Пояснения к позиции 0103")) +
          QStringLiteral("\n</tr>\n") + row(QStringLiteral("0103"), QStringLiteral("свиньи")) +
          QStringLiteral("</table>\n"))
      .toUtf8();
}

TEST_F(NotesFiles, EveryCodeTableOfAGroupIsStored) {
  exec(tv::DbFile::Poysn, QStringLiteral("INSERT INTO grouppoysn (Id, namegroups) VALUES (7, 'ГРУППА 01')"));
  TFormMain& w = window();
  ui.enqueueOpenFile(file(QStringLiteral("split.htm"), splitTables()));
  w.NewParsPoysnHTM();
  settle(w);
  // Four records come from three tables. "ещё" has no code and joins 0102 21, while the header row
  // gives no record and does not stop the table below it from being read.
  EXPECT_EQ(rows(tv::DbFile::Poysn, QString::fromLatin1(kNotes)),
            (QStringList{QStringLiteral("0101|лошади|7"), QStringLiteral("0102 21|скот\n\rещё|7"),
                         QStringLiteral("0102 29|прочий|7"), QStringLiteral("0103|свиньи|7")}));
}

TEST_F(NotesFiles, AFailedGroupLookupStoresNothingAndSaysSo) {
  exec(tv::DbFile::Poysn, QStringLiteral("INSERT INTO grouppoysn (Id, namegroups) VALUES (5, 'Группа 01')"));
  TFormMain& w = window();
  // An id from an earlier import is put in place on purpose. A group that is merely unknown would
  // keep it; a lookup that fails must not store notes under it.
  tv::builder().poysn_group_id = QStringLiteral("5");
  // Without the table the query itself fails, which is a different case from finding no matching
  // group.
  exec(tv::DbFile::Poysn, QStringLiteral("DROP TABLE grouppoysn"));
  ui.enqueueOpenFile(file(QStringLiteral("notes.htm"), htmlExport(true)));
  w.NewParsPoysnHTM();
  settle(w);
  EXPECT_EQ(rows(tv::DbFile::Poysn, QStringLiteral("SELECT COUNT(*) FROM tnvedpoysn")),
            QStringList{QStringLiteral("0")});
  ASSERT_EQ(ui.count(QStringLiteral("inform")), 1);
  EXPECT_EQ(ui.calls().last().title, QStringLiteral("Ошибка"));
  EXPECT_EQ(ui.texts(QStringLiteral("inform")).first(),
            QStringLiteral("Не удалось найти группу «ГРУППА 01» в базе пояснений. Пояснения не сохранены."));
  const QString log = w.RichEdit4->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("Ошибка поиска группы:[ГРУППА 01]"))) << log.toStdString();
  // The log must not claim success either, and the final "Обработка завершена" must not appear in
  // the panel.
  EXPECT_FALSE(log.contains(QStringLiteral("Добавлено в базу!")));
  EXPECT_FALSE(w.PanelInfo->text().startsWith(QStringLiteral("Обработка завершена")));
  EXPECT_EQ(tv::builder().poysn_group_id, QStringLiteral("5"));
}

TEST_F(NotesFiles, AFailedCommitStoresNothingAndSaysSo) {
  QSqlDatabase poysn = db(tv::DbFile::Poysn);
  // Qt hands the native handle over inside a QVariant; data() points at the stored sqlite3
  // pointer, hence the extra level in the cast.
  auto* handle = *static_cast<sqlite3* const*>(poysn.driver()->handle().data());
  ASSERT_NE(handle, nullptr);
  // every commit turns into a rollback
  sqlite3_commit_hook(handle, [](void*) { return 1; }, nullptr);
  QStringList log;
  QString error;
  // Called directly rather than through the window, so that it works on the very connection the
  // hook was set on; a commit hook belongs to one connection.
  const bool stored = tv::build::storeNotesHtml(
      poysn, {{QStringLiteral("0101"), QStringLiteral("лошади"), QStringLiteral("5")}}, log, &error);
  // The hook is removed as soon as the call is over, otherwise later commits on this connection
  // would be rolled back too.
  sqlite3_commit_hook(handle, nullptr, nullptr);
  EXPECT_FALSE(stored);
  // The insert itself succeeds here, so the failure shows only at the commit and has to be
  // reported from there.
  EXPECT_EQ(error, QStringLiteral("Не удалось сохранить пояснения в базе. Ни одна запись не сохранена."));
  EXPECT_TRUE(log.last().endsWith(QStringLiteral("Пояснения не сохранены.")))
      << log.join(u'\n').toStdString();
  EXPECT_EQ(rows(tv::DbFile::Poysn, QStringLiteral("SELECT COUNT(*) FROM tnvedpoysn")),
            QStringList{QStringLiteral("0")});
}

TEST_F(NotesFiles, GroupHeadingsMatchAsWholeTexts) {
  exec(tv::DbFile::Poysn,
       QStringLiteral("INSERT INTO grouppoysn (Id, namegroups) VALUES (1, 'ГРУППА 0_'), (2, 'ГРУППА 01'), "
                      "(3, 'ГРУППА 1%'), (4, 'ГРУППА 10')"));
  // "_" and "%" are wildcards in SQL LIKE, and the names are chosen to expose it: as a pattern
  // "ГРУППА 0_" would also fit "ГРУППА 01", and "%" would fit every name. "ГРУППА 1" is only the
  // beginning of two names and must find neither.
  const struct {
    const char *heading, *id;
  } cases[] = {{"ГРУППА 0_", "1"}, {"группа 01", "2"}, {"ГРУППА 1%", "3"}, {"ГРУППА 1", ""}, {"%", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(tv::build::findNotesGroup(db(tv::DbFile::Poysn), QString::fromUtf8(c.heading)),
              std::optional<QString>(QString::fromUtf8(c.id)))
        << c.heading;
}

TEST_F(NotesFiles, TextExportStoresSectionsGroupsAndSubgroups) {
  tv::Db::ensureFile(tv::DbFile::Poysn);
  // Holds lines that look like headings but are not. "0102 это текст раздела" comes before any
  // group and stays section text, and so does "Раздел II. Живые" with words after the number.
  // "0101" and "0102. Ослы" open subgroups, while "0102 Ослы живые" is text of the one already
  // open. The blank line leaves no trace in the stored text.
  const QString text = QStringLiteral(
      "Раздел I\r\nЖИВЫЕ ЖИВОТНЫЕ\r\n0102 это текст раздела\r\nРаздел II. Живые\r\n"
      "Группа 01\r\nЖивые животные\r\n0101\r\nЛошади\r\n\r\n0102. Ослы\r\n0102 Ослы живые\r\n"
      "Раздел II\r\nТекст раздела II последний\r\n");
  TFormMain& w = window();
  ui.enqueueOpenFile(file(QStringLiteral("notes.txt"), tv::cp1251::encode(text)));
  w.NewParsPoysnTXT();
  settle(w);
  const QStringList sections =
      rows(tv::DbFile::Poysn, QStringLiteral("SELECT Id, namerazdel, inforazdel FROM razpoysn ORDER BY Id"));
  ASSERT_EQ(sections.size(), 2);
  // The section's id is taken from the database instead of being assumed, since the group records
  // below must refer to it.
  const QString s1 = sections[0].section(u'|', 0, 0);
  EXPECT_EQ(sections[0],
            s1 + QStringLiteral("|Раздел I| \n\rРаздел I \n\rЖИВЫЕ ЖИВОТНЫЕ \n\r0102 это текст раздела "
                                "\n\rРаздел II. Живые"));
  EXPECT_TRUE(sections[1].endsWith(QStringLiteral("|Раздел II| \n\rРаздел II")));  // stored at the last line
  // The group and its subgroups share one table: the group's own record has an empty numgroups, a
  // subgroup carries its four digits there, and all three point to the first section.
  EXPECT_EQ(rows(tv::DbFile::Poysn,
                 QStringLiteral("SELECT numall, numgroups, namegroups, infogroups, idrazdelpoysn "
                                "FROM grouppoysn ORDER BY Id")),
            (QStringList{QStringLiteral("1||Группа 01| \n\rГруппа 01 \n\rЖивые животные|") + s1,
                         QStringLiteral("1|0101|Подгруппа 0101| \n\r0101 \n\rЛошади|") + s1,
                         QStringLiteral("1|0102|Подгруппа 0102| \n\r0102. Ослы \n\r0102 Ослы живые|") + s1}));
  // After the run the shared counters agree with the tables: two sections, and three group records
  // of which two are subgroups.
  EXPECT_EQ(tv::builder().chk1, 2);
  EXPECT_EQ(tv::builder().chk2, 3);
  EXPECT_TRUE(w.RichEdit4->toPlainText().contains(QStringLiteral("Найдена подгруппа:[0102. Ослы] chk3:[3]")));
  EXPECT_EQ(ui.count(QStringLiteral("inform")), 0);
}

// The long imports move the bar line by line while they read, and show the time left.
TEST_F(NotesFiles, LongImportsShowTheirProgressPerLine) {
  // A status text counts only if the run has set it since the reports were last taken, hence the
  // check of statusSet first.
  const auto timeLeft = [](const tv::build::RunState::Reports& r) {
    return r.statusSet && r.status.startsWith(QStringLiteral("Примерно осталось времени:"));
  };
  {  // the HTML export: where its second group heading is looked up, the bar stands on the line before
    QStringList lines;
    for (int i = 0; i < 3000; ++i) lines << QStringLiteral("<p>Текст группы, строка %1</p>").arg(i);
    lines << QStringLiteral("<div><span style=\"x;\">ГРУППА 02</span></div>");
    tv::build::RunState run;
    QVector<qint64> seenAt;
    QString groupId;
    // The lookup callback doubles as a probe: it is called in the middle of parsing, so it can
    // note where the bar stands at each heading.
    tv::build::parseNotesHtml(
        QStringList{QStringLiteral("<div><span style=\"x;\">ГРУППА 01</span></div>")} + lines,
        [&](const QString&) {
          seenAt << run.take(false).position;
          return std::optional<QString>(QString());
        },
        groupId, &run);
    EXPECT_EQ(seenAt, (QVector<qint64>{0, 3000}));
    const tv::build::RunState::Reports end = run.take(false);
    EXPECT_EQ(end.maximum, 3001);
    EXPECT_EQ(end.position, 3001);
  }
  {  // the text export
    tv::Db::ensureFile(tv::DbFile::Poysn);
    // One heading and 3000 text lines make 3001 lines, so the last index, and with it the maximum,
    // is 3000.
    QStringList lines{QStringLiteral("Раздел I")};
    for (int i = 0; i < 3000; ++i) lines << QStringLiteral("Текст раздела, строка %1").arg(i);
    tv::build::RunState run;
    tv::build::NotesWriters writers;
    tv::build::NotesHandOver h;
    tv::build::TextCounters counters;
    tv::build::importNotesText(lines, QStringLiteral("notes.txt"), writers, h, counters, &run);
    const tv::build::RunState::Reports end = run.take(false);
    EXPECT_EQ(end.maximum, 3000);
    EXPECT_EQ(end.position, 3000);
    EXPECT_TRUE(timeLeft(end)) << end.status.toStdString();
  }
  {  // the word dictionary, whose rows are stored line by line
    QStringList lines;
    // Each word is followed by a blank line, which gives 6000 lines for 3000 rows. This lets the
    // test tell a bar that counts source lines from one that counts rows.
    for (int i = 0; i < 3000; ++i) lines << QStringLiteral("слово%1| сущ ед им |1").arg(i) << QString();
    const tv::build::DictParse parsed = tv::build::parseDictionary(lines);
    ASSERT_EQ(parsed.rows.size(), 3000);
    tv::build::RunState run;
    QString error;
    ASSERT_TRUE(
        tv::build::storeDictionary(db(tv::DbFile::Word), parsed.rows, &error, &run, lines.size() - 1));
    const tv::build::RunState::Reports end = run.take(false);
    EXPECT_EQ(end.maximum, 5999);
    EXPECT_EQ(end.position, 5998);
    EXPECT_TRUE(timeLeft(end)) << end.status.toStdString();
    EXPECT_TRUE(end.status.endsWith(QStringLiteral(" строк обработано:5998"))) << end.status.toStdString();
  }
}

TEST_F(NotesFiles, SectionTextsAreRejoined) {
  tv::Db::ensureFile(tv::DbFile::Poysn);
  // The three records are three cases. А has padded and blank pieces: the pieces are trimmed, the
  // blank ones dropped and the rest joined by "\n\r". Б has nothing but blanks and is left as it
  // was, and В stays NULL.
  exec(tv::DbFile::Poysn,
       QStringLiteral("INSERT INTO razpoysn (namerazdel, inforazdel) VALUES "
                      "('А', '  строка 1 \n\r\n\r   \n\r строка 2\r\n'), ('Б', '   \n\r  '), ('В', NULL)"));
  // Works on the table in place, so no file answer is queued.
  window().ReditPoysn();
  settle(window());
  EXPECT_EQ(rows(tv::DbFile::Poysn, QStringLiteral("SELECT inforazdel FROM razpoysn ORDER BY Id")),
            (QStringList{QStringLiteral("строка 1\n\rстрока 2"), QStringLiteral("   \n\r  "),
                         QStringLiteral("NULL")}));
  EXPECT_FALSE(window().ProgressBar1->isVisible());
}

TEST_F(WordDict, LoadsGroupsOfFormsWithTheirCodes) {
  // A line with a leading space belongs to the word above it, as "кота" does to "кот". " форма"
  // has no word above it and gets no group, while " пёс" follows a blank line and starts a group
  // of its own. The star inside "ко*ту" is dropped, which leaves a length of 4.
  const QString dict = QStringLiteral(
      " форма | сущ ед им |5\n"
      "кот| сущ ед муж им |10\n"
      " кота | сущ ед муж род |3\n"
      " ко*ту | сущ муж жен дат |2\n"
      "\n"
      " пёс | сущ им пр |7\n"
      "и| союз|1\n");
  TFormMain& w = window();
  const QString path = file(QStringLiteral("dict.txt"), tv::cp1251::encode(dict));
  for (int run = 0; run < 2; ++run) {
    ui.enqueueOpenFile(path);
    w.ParsSlovar();
    settle(w);
  }
  const QStringList all =
      rows(tv::DbFile::Word, QStringLiteral("SELECT id, wrds, typeword, rodword, padegword, "
                                            "lengthword, idwords, cnt, txt FROM words_add ORDER BY id"));
  ASSERT_EQ(all.size(), 12);  // a second import doubles the rows
  // The seventh column is the id of the group's first row, so "кота" and "коту" both carry 2.
  // Where a line names two values of one kind a single code is stored: "муж жен" gives 4 where
  // "муж" alone gives 3, and "им пр" gives 6 where "им" alone gives 2.
  EXPECT_EQ(all.mid(0, 6), (QStringList{
                               QStringLiteral("1|форма|14|NULL|2|5|NULL|5|сущ ед им"),
                               QStringLiteral("2|кот|14|3|2|3|2|10|сущ ед муж им"),
                               QStringLiteral("3|кота|14|3|3|4|2|3|сущ ед муж род"),
                               QStringLiteral("4|коту|14|4|5|4|2|2|сущ муж жен дат"),
                               QStringLiteral("5|пёс|14|NULL|6|3|5|7|сущ им пр"),
                               QStringLiteral("6|и|NULL|NULL|NULL|1|6|1|союз"),
                           }));
  EXPECT_EQ(all[6], QStringLiteral("7|форма|14|NULL|2|5|NULL|5|сущ ед им"));
  // In the second import "кот" is row 8 and its group is 8 as well: group ids follow the new rows
  // and do not point back to those of the first import.
  EXPECT_EQ(all[7].section(u'|', 6, 6), QStringLiteral("8"));
  EXPECT_EQ(tv::builder().file_slovar, path);
  EXPECT_EQ(ui.count(QStringLiteral("inform")), 0);

  // the word lookup finds them by their beginning
  const QStringList found = tv::wordsBeginningWith(db(tv::DbFile::Word), QStringLiteral("ко"));
  EXPECT_TRUE(found.contains(QStringLiteral("кот")) && found.contains(QStringLiteral("коту")));
}

TEST_F(WordDict, ABadLineStoresNothingAndSaysWhere) {
  // In both cases the first line is good, so an empty table afterwards shows that the whole file
  // is refused, not just the line at fault. The line number in the message counts from 1.
  const struct {
    const char *text, *message;
  } cases[] = {
      {"кот| сущ ед муж им|10\nБЕЗРАЗДЕЛИТЕЛЯ\n", "Ошибка в строке 2: нет числа в третьем поле"},
      {"кот| сущ ед муж им|10\n кота | сущ ед муж род|abc\n",
       "Ошибка в строке 2: третье поле «abc» не является числом"},
  };
  TFormMain& w = window();
  for (const auto& c : cases) {
    // Clears the calls recorded for the previous case, so that exactly one message is expected
    // each time.
    ui.clear();
    ui.enqueueOpenFile(file(QStringLiteral("bad.txt"), tv::cp1251::encode(QString::fromUtf8(c.text))));
    w.ParsSlovar();
    settle(w);
    ASSERT_EQ(ui.count(QStringLiteral("inform")), 1);
    EXPECT_TRUE(ui.texts(QStringLiteral("inform")).first().startsWith(QString::fromUtf8(c.message)))
        << ui.texts(QStringLiteral("inform")).first().toStdString();
    EXPECT_EQ(rows(tv::DbFile::Word, QStringLiteral("SELECT COUNT(*) FROM words_add")),
              QStringList{QStringLiteral("0")});
  }
}

}  // namespace
