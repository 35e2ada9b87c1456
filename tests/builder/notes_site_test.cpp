// The window "Форма парсинга" reading the notes site's root, section, group and subgroup
// pages from the stand-in, and the notes writers over the data folder's notes database.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "builder/FormParsing.h"
#include "builder/NotesPage.h"
#include "builder/NotesWriters.h"
#include "common/Cp1251.h"
#include "support/WindowEnv.h"

using namespace tv::test;
using tv::build::kNotesPath;

namespace {

// Puts the program's documents folder at root, so the databases and images it writes under
// Brelmond land in the test's temporary directory.
struct TempDocuments : tv::DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};

const QString kRoot = QStringLiteral(
    "<html><body>\n"
    "<p class=\"text-center\">СОДЕРЖАНИЕ</p>\n"
    "<ul>\n"
    "<li><a href=\"/info/tnved/notes/I/\" class=\"r\" title=\"РАЗДЕЛ I\">Раздел I</a></li>\n"
    "<li><a href=\"/info/tnved/notes/II/\" class=\"r\" title=\"РАЗДЕЛ II\">Раздел II</a></li>\n"
    "</ul>\n"
    "</div>\n");

// The paragraph before СОДЕРЖАНИЕ becomes the stored description, with the nbsp entity turned into
// a space. The links differ in the length of the last path part: 01 is read as a group, 0101 as a
// subgroup.
const QString kSection = QStringLiteral(
    "<div class=\"tnvnotes\">\n"
    "<h3>РАЗДЕЛ I</h3>\n"
    "<p>Живые животные; продукты&nbsp;животного происхождения</p>\n"
    "<p class=\"text-center\">СОДЕРЖАНИЕ</p>\n"
    "<var title=\"Группы\"></var>\n"
    "<ul>\n"
    "<li><a href=\"/info/tnved/notes/01/\" class=\"g\" title=\"ГРУППА 01 Живые животные\">01</a></li>\n"
    "<li><a href=\"/info/tnved/notes/0101/\" class=\"g\" title=\"0101 Лошади, ослы\">0101</a></li>\n"
    "</ul>\n"
    "</div>\n");

// Two codes: the first with its note, the second made of two code cells (the first has
// no note of its own) with a note and an image; the last code has no note.
QString groupPage(const QString& image = QStringLiteral("osel.png")) {
  // Tags in capitals, a tab, the quot entity and Latin capitals test the clean-up of the text. In
  // the stored rows the tab is gone, the entity is a quote mark, and Horses and DOMASHNIE are in
  // lower case. The image argument becomes the last part of the picture's address.
  return QStringLiteral(
             "<div class=\"tnvnotes\">\n"
             "<h1 class=\"t\" \"title\">ГРУППА 01<br/>ЖИВЫЕ ЖИВОТНЫЕ</h1>\n"
             "<p>Эта группа включает всех живых животных (Horses).</p>\n"
             "<p>Пояснения к подсубпозициям</p>\n"
             "<table>\n"
             "<tr>\n<td>0101 21</td>\n<td><p>Чистопородные &quot;племенные&quot;\tживотные</p></td>\n</tr>\n"
             "<tr>\n<td>0101 29</td>\n</tr>\n"
             "<TR>\n<TD>0101 30</TD>\n<td><p>Ослы DOMASHNIE</p>\n<img src=\"/info/tnved/notes/images/") +
         image +
         QStringLiteral(
             "\"></td>\n</tr>\n"
             "<tr>\n<td>0102</td>\n</tr>\n"
             "</table>\n"
             "<p class=\"text-center\">СОДЕРЖАНИЕ</p>\n"
             "<var title=\"Подгруппы\"></var>\n"
             "<ul>\n"
             "<li><a href=\"/info/tnved/notes/0101/\" class=\"g\" title=\"0101 Лошади, ослы\">0101</a></li>\n"
             "</ul>\n"
             "</div>\n");
}

const QString kSubgroup = QStringLiteral(
    "<div class=\"tnvnotes\">\n"
    "<p>Лошади и ослы.</p>\n"
    "</div>\n");

// Serves the pages and one image to the window and drives it by calling its click handlers
// directly. A test that needs another reply registers it for the same path before the window asks
// for it.
class NotesSite : public WindowEnv {
 protected:
  // docs.root must be filled before ensureFile runs, because the database's place follows from the
  // documents folder. host_notes is set here so that a window made later in a test opens with this
  // address.
  NotesSite() {
    docs.root = dir.path();
    tv::shell().settings.host_notes = standIn().baseUrl();
    standIn().on(kNotesPath, QString(), StandInReply::text(kRoot));
    standIn().on(kNotesPath + QStringLiteral("I/"), QString(), StandInReply::text(kSection));
    standIn().on(kNotesPath + QStringLiteral("01/"), QString(), StandInReply::text(groupPage()));
    standIn().on(kNotesPath + QStringLiteral("0101/"), QString(), StandInReply::text(kSubgroup));
    standIn().on(kNotesPath + QStringLiteral("images/osel.png"), QString(),
                 StandInReply::raw("PNG-osel", "image/png"));
    tv::Db::ensureFile(tv::DbFile::Poysn);
  }
  // Gives one string per row with the columns joined by |, so a NULL and an empty text look the
  // same. A failed query is recorded as a test failure but still returns an empty list.
  QStringList rows(const QString& sql) {
    QStringList out;
    QSqlQuery q(db(tv::DbFile::Poysn));
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    while (q.next()) {
      QStringList cols;
      for (int i = 0; i < q.record().count(); ++i) cols << q.value(i).toString();
      out << cols.join(u'|');
    }
    return out;
  }
  // ASSERT_TRUE returns from this helper alone: after a failed statement the test is marked failed
  // but keeps running.
  void exec(const QString& sql) {
    QSqlQuery q(db(tv::DbFile::Poysn));
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
  }
  QStringList paths() {
    QStringList out;
    for (const StandInRequest& r : standIn().requests()) out << r.path;
    return out;
  }
  // Reads the root page anew, because ListBox1 has no row to choose before that. On success
  // ListBox2 holds the entries of section I.
  void chooseSection(TFormParsing& f) {
    f.SpeedButton1Click();  // the root
    f.ListBox1->setCurrentRow(0);
    f.ListBox1Click();
  }
  // Reading an entry can replace the list it was chosen from, so row refers to what ListBox2 holds
  // at that moment: after a group page, row 0 is its first subgroup.
  void chooseEntry(TFormParsing& f, int row) {
    f.ListBox2->setCurrentRow(row);
    f.ListBox2Click();
  }
  TempDocuments docs;
  // Declared after docs, so the seam gets a finished object and is taken down before docs is
  // destroyed.
  tv::ScopedSeam<tv::DataRootSource> rootSeam{&docs};
};

const char* const kCodes = "SELECT tnvedpoysn, infopoysn, idgroups FROM tnvedpoysn ORDER BY Id";

TEST_F(NotesSite, RootSectionGroupAndSubgroupPagesAreStored) {
  TFormParsing f;
  EXPECT_EQ(f.Edit1->text(), standIn().baseUrl() + kNotesPath);
  f.SpeedButton1Click();
  ASSERT_EQ(f.ListBox1->count(), 2);
  EXPECT_EQ(f.ListBox1->item(1)->text(), QStringLiteral("РАЗДЕЛ II"));
  EXPECT_EQ(tv::builder().url2_plus,
            (QStringList{QStringLiteral("/info/tnved/notes/I/"), QStringLiteral("/info/tnved/notes/II/")}));
  EXPECT_EQ(tv::builder().url2_name, (QStringList{QStringLiteral("РАЗДЕЛ I"), QStringLiteral("РАЗДЕЛ II")}));
  EXPECT_TRUE(f.Memo1->toPlainText().contains(QStringLiteral("Link: 1 /info/tnved/notes/II/")));
  EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM razpoysn")).isEmpty());  // the root stores nothing

  f.ListBox1->setCurrentRow(0);
  f.ListBox1Click();
  EXPECT_EQ(f.Edit1->text(), standIn().baseUrl() + QStringLiteral("/info/tnved/notes/I/"));
  const QStringList sections = rows(QStringLiteral("SELECT Id, namerazdel, inforazdel FROM razpoysn"));
  ASSERT_EQ(sections.size(), 1);
  EXPECT_TRUE(sections[0].contains(QStringLiteral("|РАЗДЕЛ I|")));
  EXPECT_TRUE(sections[0].contains(QStringLiteral("Живые животные; продукты животного происхождения\n\r")))
      << sections[0].toStdString();
  const QString section = sections[0].section(u'|', 0, 0);
  ASSERT_EQ(f.ListBox2->count(), 2);
  EXPECT_EQ(tv::builder().url3_plus, (QStringList{QStringLiteral("/info/tnved/notes/01/"),
                                                  QStringLiteral("/info/tnved/notes/0101/")}));

  chooseEntry(f, 0);  // the group: a 2-character part
  const QStringList groups =
      rows(QStringLiteral("SELECT Id, numall, numgroups, namegroups, infogroups, idrazdelpoysn "
                          "FROM grouppoysn"));
  ASSERT_EQ(groups.size(), 1);
  // Reads as numall 1, an empty numgroups, the name from the link's title, then the description.
  // The heading's line break has become \n\r, and the text stops before the paragraph Пояснения к
  // подсубпозициям.
  EXPECT_TRUE(groups[0].contains(QStringLiteral("|1||ГРУППА 01 Живые животные| ГРУППА 01\n\rЖИВЫЕ ЖИВОТНЫЕ "
                                                "Эта группа включает всех живых животных (horses).\n\r|") +
                                 section))
      << groups[0].toStdString();
  const QString group = groups[0].section(u'|', 0, 0);
  // A code without a note is carried into the next one: 0101 29 has a single cell, so it joins
  // 0101 30 and shares its note. 0102 has no note after it and gets no row.
  EXPECT_EQ(rows(QString::fromLatin1(kCodes)),
            (QStringList{QStringLiteral(" 0101 21|Чистопородные \"племенные\"животные\n\r|") + group,
                         QStringLiteral(" 0101 29 0101 30|Ослы domashnie\n\r|") + group}));
  QFile image(dir.filePath(QStringLiteral("Brelmond/Img/osel.png")));
  ASSERT_TRUE(image.open(QIODevice::ReadOnly));
  EXPECT_EQ(image.readAll(), QByteArray("PNG-osel"));
  EXPECT_TRUE(f.Memo3->toPlainText().contains(QStringLiteral(
      "last_code[ 0101 29 0101 30]notes[<img src=\"/info/tnved/notes/images/osel.png\"></td>]")));
  EXPECT_TRUE(f.Memo3->toPlainText().contains(QStringLiteral("Номер группы:[01]")));
  // the group page's list replaces the section's
  ASSERT_EQ(f.ListBox2->count(), 1);

  // Row 0 now comes from the group page's own list. The subgroup's row repeats the number of the
  // group read before it, so the reading order decides where a subgroup is filed.
  chooseEntry(f, 0);  // the subgroup: a 4-character part, under the last group number
  EXPECT_EQ(rows(QStringLiteral("SELECT numall, numgroups, namegroups FROM grouppoysn ORDER BY Id")).last(),
            QStringLiteral("1|0101|0101 Лошади, ослы"));
  EXPECT_TRUE(f.Memo3->toPlainText().contains(QStringLiteral("Номер подгруппы:[0101]")));

  // the same page again changes nothing
  const QStringList before = rows(QString::fromLatin1(kCodes)) +
                             rows(QStringLiteral("SELECT * FROM grouppoysn")) +
                             rows(QStringLiteral("SELECT * FROM razpoysn"));
  chooseSection(f);
  chooseEntry(f, 0);
  EXPECT_EQ(rows(QString::fromLatin1(kCodes)) + rows(QStringLiteral("SELECT * FROM grouppoysn")) +
                rows(QStringLiteral("SELECT * FROM razpoysn")),
            before);
  EXPECT_EQ(ui.count(QStringLiteral("inform")), 0);
}

// Both names differ from the page's ГРУППА 01 Живые животные in letter case alone, so both rows
// match. The one with the higher Id is rewritten with the page's spelling and number; the first
// keeps its x.
TEST_F(NotesSite, OnlyTheLastOfTwoRowsOfOneNameIsUpdated) {
  exec(
      QStringLiteral("INSERT INTO grouppoysn (namegroups, numall) VALUES ('группа 01 живые животные', 'x')"));
  exec(
      QStringLiteral("INSERT INTO grouppoysn (namegroups, numall) VALUES ('Группа 01 живые животные', 'y')"));
  TFormParsing f;
  chooseSection(f);
  chooseEntry(f, 0);
  EXPECT_EQ(rows(QStringLiteral("SELECT namegroups, numall FROM grouppoysn ORDER BY Id")),
            (QStringList{QStringLiteral("группа 01 живые животные|x"),
                         QStringLiteral("ГРУППА 01 Живые животные|01")}));
  // Both codes must hang on the updated row, which has Id 2 as the second insert into a fresh
  // table. DISTINCT folds their equal parents into one line.
  EXPECT_EQ(rows(QStringLiteral("SELECT DISTINCT idgroups FROM tnvedpoysn")),
            QStringList{QStringLiteral("2")});
}

// The first two names climb out of the image folder; the third is plain but has no reply
// registered. In each case the window must log the name and a failed load.
TEST_F(NotesSite, ImageNamesStayInsideImgAndFailedFetchesAreLogged) {
  for (const QString& name :
       {QStringLiteral("../x.png"), QStringLiteral("a/../../b.png"), QStringLiteral("gone.png")}) {
    standIn().on(kNotesPath + QStringLiteral("01/"), QString(), StandInReply::text(groupPage(name)));
    TFormParsing f;
    chooseSection(f);
    chooseEntry(f, 0);
    EXPECT_TRUE(f.Memo1->toPlainText().contains(QStringLiteral("] файла:[") + name + u']'))
        << f.Memo1->toPlainText().toStdString();
    EXPECT_TRUE(f.Memo1->toPlainText().contains(QStringLiteral("Сбой загрузки:[")));
  }
  QStringList files;
  // Searches the whole temporary directory, so a file written above Img is found too. The prefix
  // lets through the notes database and files beside it whose names start the same way.
  QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(dir.path()).relativeFilePath(it.next());
  for (const QString& f : files)
    EXPECT_TRUE(f.startsWith(QStringLiteral("Brelmond/poysn"))) << f.toStdString();
  // Looking at saved files is not enough: a name with .. must not even become a request.
  for (const QString& p : paths()) EXPECT_FALSE(p.contains(QStringLiteral(".."))) << p.toStdString();
}

// The walk takes the first entry of the section's list, then the first entry of the list that page
// brings. The page of 0101 has no list, and there the walk ends.
TEST_F(NotesSite, TheWalkDescendsAlongFirstEntriesAndEnds) {
  TFormParsing f;
  chooseSection(f);
  // Drops the root and section requests, so the comparison below sees the walk's own. The image
  // comes between the two pages: a group's image is fetched before the walk goes deeper.
  standIn().clearRequests();
  f.SpeedButton2Click();
  ASSERT_TRUE(waitFor([&] { return !f.walking(); }, 20000));
  EXPECT_EQ(paths(),
            (QStringList{kNotesPath + QStringLiteral("01/"), kNotesPath + QStringLiteral("images/osel.png"),
                         kNotesPath + QStringLiteral("0101/")}));
  EXPECT_EQ(f.Panel1->text(), QStringLiteral("1 [0101 Лошади, ослы]"));
  EXPECT_EQ(rows(QStringLiteral("SELECT numgroups FROM grouppoysn ORDER BY Id")),
            (QStringList{QString(), QStringLiteral("0101")}));
}

// Covers an error reply, a lost connection and a missing address. The first two share a message;
// the last has its own.
TEST_F(NotesSite, FailuresStoreNothing) {
  standIn().on(kNotesPath + QStringLiteral("I/"), QString(), StandInReply::error(404));
  TFormParsing f;
  chooseSection(f);
  EXPECT_EQ(ui.texts(QStringLiteral("inform")), QStringList{QStringLiteral("не удалось загрузить")});
  EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM razpoysn")).isEmpty());
  EXPECT_EQ(f.ListBox2->count(), 0);

  struct Offline : tv::ConnectivitySource {
    bool online() const override { return false; }
  } off;
  {
    // The seam ends with this block, so the connection is back when the empty address is tried and
    // cannot be the reason for that refusal.
    tv::ScopedSeam<tv::ConnectivitySource> seam(&off);
    standIn().clearRequests();
    f.SpeedButton1Click();
    EXPECT_EQ(standIn().requestCount(), 0);
    EXPECT_EQ(ui.texts(QStringLiteral("inform")).last(), QStringLiteral("не удалось загрузить"));
  }
  tv::shell().settings.host_notes.clear();
  f.SpeedButton1Click();
  EXPECT_EQ(ui.texts(QStringLiteral("inform")).last(), QStringLiteral("Не задан адрес сайта"));
}

// Two lines without a final line break are saved as two lines that both end in CR LF, in
// Windows-1251. The file name is queued before the double click because the handler asks for it at
// once.
TEST_F(NotesSite, MemoIsSavedByDoubleClick) {
  TFormParsing f;
  f.Memo3->setPlainText(QStringLiteral("строка 1\nстрока 2"));
  const QString path = dir.filePath(QStringLiteral("memo3.txt"));
  ui.enqueueSaveFile(path);
  EXPECT_TRUE(f.Memo3DblClick());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(tv::cp1251::decode(file.readAll()), QStringLiteral("строка 1\r\nстрока 2\r\n"));
  // With no file name queued the dialog counts as cancelled. The handler still returns true, so
  // its result does not tell whether a file was written.
  EXPECT_TRUE(f.Memo2DblClick());  // cancelled: nothing
}

TEST_F(NotesSite, WritersAreSilentWithoutTheFileAndGoOnAfterAFailure) {
  // Connections are closed first because an open one can keep the file from being removed. To the
  // writers a missing database is no error: they give no id and no message and do not create the
  // file.
  tv::Db::closeAll(tv::DbFile::Poysn);
  ASSERT_TRUE(QFile::remove(tv::Db::path(tv::DbFile::Poysn)));
  QStringList failures;
  tv::build::NotesWriters w([&](const QString& s) { failures << s; });
  tv::build::NotesHandOver h;
  h.fnd_raz = QStringLiteral("РАЗДЕЛ I");
  h.fnd_razinfo = QStringLiteral("текст");
  w.NewPars_info_razdel(h);
  EXPECT_TRUE(h.id_raz.isEmpty());
  EXPECT_FALSE(QFile::exists(tv::Db::path(tv::DbFile::Poysn)));
  EXPECT_TRUE(failures.isEmpty());

  ASSERT_TRUE(tv::Db::ensureFile(tv::DbFile::Poysn));
  // ensureFile has brought the tables back, so dropping one makes the group query fail. The
  // message carries the database's text and the SQL, both in brackets.
  exec(QStringLiteral("DROP TABLE grouppoysn"));
  h.fnd_grp = QStringLiteral("ГРУППА 01");
  h.num_grps = QStringLiteral("01");
  w.NewPars_info_groups(h);
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Ошибка grp:["))) << failures[0].toStdString();
  EXPECT_TRUE(
      failures[0].endsWith(QStringLiteral("][SELECT Id, namegroups FROM grouppoysn WHERE "
                                          "lowerfold(namegroups) = lowerfold(?) ORDER BY Id]")));
  // The failed group write must not block later writers: three codes go in although no group was
  // stored.
  for (const char* code : {" 0101 21", " 0101 29 0101 30", " 0201"}) {
    h.fnd_tnvd = QString::fromLatin1(code);
    h.fnd_tnvinfo = QStringLiteral("пояснение");
    w.NewPars_info_tnved(h);
  }
  EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM tnvedpoysn")), QStringList{QStringLiteral("3")});

  // notes: the last row whose code contains the code; "%" is no wildcard
  h.fnd_tnvd = QStringLiteral("0101 2");
  h.fnd_notes = QStringLiteral("osel.png");
  w.NewPars_info_notes(h);
  h.fnd_tnvd = QStringLiteral("%");
  h.fnd_notes = QStringLiteral("wild.png");
  w.NewPars_info_notes(h);
  EXPECT_EQ(rows(QStringLiteral("SELECT tnvedpoysn, notes FROM tnvedpoysn ORDER BY Id")),
            (QStringList{QStringLiteral(" 0101 21|"), QStringLiteral(" 0101 29 0101 30|osel.png"),
                         QStringLiteral(" 0201|")}));
  // Finding no row for a note is not reported: the count still stands at the one group failure.
  EXPECT_EQ(failures.size(), 1);
}

}  // namespace
