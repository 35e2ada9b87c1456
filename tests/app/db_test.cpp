// The five local databases: creation from the schema scripts, per-thread connections,
// closing before a file is replaced, the case-folding function, bad files.
#include "app/Db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>
#include <string>

#include "app/CountryLists.h"
#include "app/ShellGlobals.h"
#include "app/WorkstationIdentity.h"

namespace {

// The tests read the expected tables from the same scripts that the program is told to use, so a
// table added to a script needs no change here.
const QString kSchema = QStringLiteral(TV_SOURCE_DIR "/schema");

// Gives each test an empty data root. SetUp only sets paths; a file comes into being when
// prepareAll, ensureFile or the first connection asks for it, which is why most tests go straight
// to connection().
class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv("TV_SCHEMA_DIR", kSchema.toLocal8Bit());
    // The paths go into the process-wide identity object, so they have to be set anew for each
    // test's directory.
    tv::buildDatabasePaths(tv::shell().identity, dir.path(), "/Brelmond");
  }
  void TearDown() override {
    // The connections belong to the process, not to the fixture. They are closed here while the
    // directory still exists, because `dir` is removed only after TearDown, and the next test must
    // not meet a connection to an old file.
    for (tv::DbFile w : tv::Db::all) tv::Db::closeAll(w);
    qunsetenv("TV_SCHEMA_DIR");
  }
  QStringList tablesOf(tv::DbFile w) {
    QStringList names;
    QSqlQuery q(tv::Db::connection(w));
    // SQLite keeps tables of its own, such as sqlite_sequence, under the sqlite_ prefix. No script
    // declares them, so they would spoil the comparison.
    q.exec("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    while (q.next()) names << q.value(0).toString();
    names.sort();
    return names;
  }
  // Collects table names from the script text, taking rusword.sql for a database file with the
  // base name rusword. The pattern needs the exact words CREATE TABLE IF NOT EXISTS and an
  // unquoted name; a table declared in another way would exist in the file but not in this list.
  static QStringList tablesOfScript(tv::DbFile w) {
    QFile f(kSchema + "/" + QFileInfo(tv::Db::fileName(w)).completeBaseName() + ".sql");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList names;
    const QRegularExpression re(QStringLiteral("CREATE TABLE IF NOT EXISTS (\\w+)"));
    for (auto it = re.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();) names << it.next().captured(1);
    names.sort();
    return names;
  }
  QTemporaryDir dir;
};

TEST_F(DbTest, EmptyDataRootGetsEveryFileWithEveryTableReadableByTheUserOnly) {
  EXPECT_TRUE(tv::Db::prepareAll().isEmpty());
  for (tv::DbFile w : tv::Db::all) {
    const QString path = tv::Db::path(w);
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Permissions are compared exactly, so a stray execute bit fails as well as access for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path.toStdString();
    // Without this check, a script that yields no names and a database with no tables would
    // compare equal below.
    EXPECT_FALSE(tablesOfScript(w).isEmpty());
    EXPECT_EQ(tablesOf(w), tablesOfScript(w)) << path.toStdString();
    QSqlQuery q(tv::Db::connection(w));
    ASSERT_TRUE(q.exec("PRAGMA journal_mode"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "wal");
  }
  // No temporary file or journal is left behind.
  EXPECT_EQ(QDir(dir.path() + "/Brelmond").entryList({"*.new*", "*-journal"}, QDir::Files).size(), 0);
}

TEST_F(DbTest, CountriesAndCurrenciesMapItemsToArrayElements) {
  tv::IdentityGlobals& g = tv::shell().identity;
  tv::CountryComboItems items;
  QString error;
  ASSERT_TRUE(tv::loadCountryLists(tv::Db::connection(tv::DbFile::Sett), g, &items, &error)) << error.toStdString();

  ASSERT_GT(items.currencies.size(), 3);
  // Currencies map one to one: item k of the combo is element k of the arrays. Countries below are
  // shifted by one.
  EXPECT_EQ(items.currencies.size(), g.val_id.size());
  EXPECT_EQ(items.currencies[0], "(RUB) Российский рубль");
  for (int k = 0; k < items.currencies.size(); ++k)  // no extra first item
    EXPECT_EQ(items.currencies[k], "(" + g.val_buk[k] + ") " + g.val_nm[k]);

  ASSERT_GT(items.countries.size(), 5);
  // The country arrays have an extra element 0, with id "0" and empty names, that has no text in
  // `items`. So "Россия (RU)", items.countries[0], belongs to element 1.
  ASSERT_EQ(g.cntr_id.size(), items.countries.size() + 1);
  EXPECT_EQ(g.cntr_id[0], "0");
  EXPECT_TRUE(g.cntr_nmru[0].isEmpty() && g.cntr_buk2[0].isEmpty() && g.cntr_buk3[0].isEmpty());
  EXPECT_EQ(items.countries[0], "Россия (RU)");
  // Combo item k (k >= 1) is items.countries[k - 1] and maps to element k.
  QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
  for (int k = 1; k < g.cntr_id.size(); ++k) {
    EXPECT_EQ(items.countries[k - 1], g.cntr_nmru[k] + " (" + g.cntr_buk2[k] + ")");
    // Reading the row again by its id shows that the parallel arrays hold values of one and the
    // same row at each index.
    q.prepare("SELECT NameCountry, Alpha3 FROM CountryVed WHERE Id = ?");
    q.addBindValue(g.cntr_id[k].toInt());
    ASSERT_TRUE(q.exec() && q.next());
    EXPECT_EQ(q.value(0).toString(), g.cntr_nmru[k]);
    EXPECT_EQ(q.value(1).toString(), g.cntr_buk3[k]);
  }
}

// A new data folder lists every country of ISO 3166-1 and every current currency of ISO
// 4217 with Russian names, the shipped ones first under their old ids; a country is found
// by its Russian name and both letter codes.
TEST_F(DbTest, NewFolderHasTheWholeIsoListsInRussian) {
  QSqlDatabase db = tv::Db::connection(tv::DbFile::Sett);
  // Returns the first column of the first row, or -1 when the query fails or finds nothing. The -1
  // matters for the checks that expect 0: a misspelt query fails them instead of passing.
  auto count = [&db](const char* sql) {
    QSqlQuery q(db);
    return q.exec(QString::fromUtf8(sql)) && q.next() ? q.value(0).toInt() : -1;
  };
  EXPECT_GE(count("SELECT COUNT(DISTINCT Alpha2) FROM CountryVed"), 249);
  // Counts names with no Cyrillic letter at all. Ё and ё are listed separately because in Unicode
  // they lie outside the range from А to я.
  EXPECT_EQ(count("SELECT COUNT(*) FROM CountryVed WHERE NameCountry NOT GLOB '*[А-яЁё]*'"), 0);
  EXPECT_GE(count("SELECT COUNT(DISTINCT BukvKodValuta) FROM CountryVal"), 170);
  EXPECT_EQ(count("SELECT COUNT(*) FROM CountryVal WHERE NameValuta NOT GLOB '*[А-яЁё]*'"), 0);
  // These ids are fixed values; renumbering the rows in the script would break this.
  EXPECT_EQ(count("SELECT Id FROM CountryVed WHERE Alpha2 = 'RU'"), 1);
  EXPECT_EQ(count("SELECT Id FROM CountryVed WHERE Alpha2 = 'VN'"), 15);
  EXPECT_EQ(count("SELECT Id FROM CountryVal WHERE BukvKodValuta = 'SGD'"), 29);
  // Exactly one row is expected, so a name entered twice fails just like one that is absent.
  for (const char* name : {"Россия", "Беларусь", "Китай", "США", "Вьетнам", "Бразилия", "Аруба"})
    EXPECT_EQ(
        count((std::string("SELECT COUNT(*) FROM CountryVed WHERE NameCountry = '") + name + "'").c_str()), 1)
        << name;
  EXPECT_EQ(count("SELECT COUNT(*) FROM CountryVed WHERE Alpha2 = 'VN' AND Alpha3 = 'VNM'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM CountryVal WHERE BukvKodValuta IN ('BRL', 'MNT', 'ZAR', 'NGN')"), 4);
}

TEST_F(DbTest, EmptyTablesGiveNoItemsAtAll) {
  QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
  // The script fills both tables, so they have to be emptied first.
  ASSERT_TRUE(q.exec("DELETE FROM CountryVed"));
  ASSERT_TRUE(q.exec("DELETE FROM CountryVal"));
  tv::IdentityGlobals g;
  tv::CountryComboItems items;
  ASSERT_TRUE(tv::loadCountryLists(tv::Db::connection(tv::DbFile::Sett), g, &items, nullptr));
  EXPECT_TRUE(items.currencies.isEmpty() && items.countries.isEmpty());
  // With no rows even the extra element 0 of the country arrays is absent, so code that reads it
  // must check the size first.
  EXPECT_TRUE(g.val_id.isEmpty() && g.cntr_id.isEmpty() && g.cntr_nmru.isEmpty());
}

TEST_F(DbTest, LowerfoldComparesCyrillicWithoutCase) {
  QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
  // SQLite's built-in lower() folds only ASCII letters by default, so Cyrillic needs this added
  // function. Both texts fold to "москва ёлка", and NULL has to stay NULL.
  q.prepare("SELECT lowerfold(?) = lowerfold(?), lowerfold(NULL) IS NULL");
  q.addBindValue(QStringLiteral("МОСКВА Ёлка"));
  q.addBindValue(QStringLiteral("москва ёЛКА"));
  ASSERT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
  EXPECT_EQ(q.value(0).toInt(), 1);
  EXPECT_EQ(q.value(1).toInt(), 1);

  // LIKE also ignores case for ASCII only, so both sides are folded: "РОСС%" becomes "росс%",
  // which matches "россия", and the percent sign keeps its meaning.
  q.prepare("SELECT Alpha2 FROM CountryVed WHERE lowerfold(NameCountry) LIKE lowerfold(?)");
  q.addBindValue(QStringLiteral("РОСС%"));
  ASSERT_TRUE(q.exec() && q.next());
  EXPECT_EQ(q.value(0).toString(), "RU");
}

TEST_F(DbTest, AFileThatIsNotADatabaseGivesOneRussianErrorAndTheOthersWork) {
  struct Case {
    const char* name;
    QByteArray content;
  };
  // The second case starts with a correct SQLite header. The explicit length 16 keeps the closing
  // zero byte, and 16 + 4080 makes 4096 bytes, so the damage shows only when the contents after
  // the signature are read.
  const Case cases[] = {
      {"text", QByteArray("это не база данных\r\n")},
      {"sqlite header, garbage body", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x7f')},
  };
  for (const Case& c : cases) {
    // On the second pass the files of the first are still open, and they must be closed before one
    // is replaced underneath.
    for (tv::DbFile w : tv::Db::all) tv::Db::closeAll(w);
    // On the first pass nothing has created the folder yet.
    QDir().mkpath(dir.path() + "/Brelmond");
    const QString base = tv::Db::path(tv::DbFile::Base);
    QFile::remove(base);
    QFile f(base);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.content);
    f.close();

    const QStringList errors = tv::Db::prepareAll();
    // One bad file must give one message, and must not stop the other four from being prepared.
    ASSERT_EQ(errors.size(), 1) << c.name;
    EXPECT_TRUE(errors[0].startsWith("Не удалось открыть базу данных")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("local_base.sqlite")) << c.name;
    EXPECT_FALSE(tv::Db::connection(tv::DbFile::Base).isOpen());
    EXPECT_TRUE(tv::Db::connection(tv::DbFile::Sett).isOpen());
    // The bad file is left as it was for the user to look at.
    QFile again(base);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), c.content) << c.name;
  }
}

TEST_F(DbTest, MissingScriptGivesAnErrorAndNoFile) {
  QTemporaryDir empty;
  // Points to a folder without scripts; TearDown clears the variable again.
  qputenv("TV_SCHEMA_DIR", empty.path().toLocal8Bit());
  QString error;
  EXPECT_FALSE(tv::Db::ensureFile(tv::DbFile::Word, &error));
  EXPECT_TRUE(error.contains("rusword.sql")) << error.toStdString();
  // A file left behind here would be an empty database without tables, and a later start would
  // find it in place.
  EXPECT_FALSE(QFile::exists(tv::Db::path(tv::DbFile::Word)));
  EXPECT_FALSE(tv::Db::connection(tv::DbFile::Word).isOpen());
  // connection() has no error parameter, so the reason for a closed connection is kept for
  // lastError().
  EXPECT_FALSE(tv::Db::lastError(tv::DbFile::Word).isEmpty());
}

TEST_F(DbTest, EachThreadHasItsOwnConnectionAndCloseAllLetsTheFileBeReplaced) {
  QSqlDatabase mine = tv::Db::connection(tv::DbFile::Mess);
  ASSERT_TRUE(mine.isOpen());
  QSqlQuery(mine).exec("INSERT INTO blockmess (textm) VALUES ('first')");

  QString otherName;
  int otherCount = -1;
  // The worker writes to locals captured by reference. They are read only after wait() has
  // returned, so the two threads don't touch them at the same time.
  QThread* worker = QThread::create([&] {
    QSqlDatabase db = tv::Db::connection(tv::DbFile::Mess);
    otherName = db.connectionName();
    QSqlQuery q(db);
    if (q.exec("SELECT count(*) FROM blockmess") && q.next()) otherCount = q.value(0).toInt();
  });
  worker->start();
  ASSERT_TRUE(worker->wait(10000));
  delete worker;
  // The row inserted through this thread's connection is visible through the worker's, so both
  // have opened the same file.
  EXPECT_EQ(otherCount, 1);
  EXPECT_FALSE(otherName.isEmpty());
  EXPECT_NE(otherName, mine.connectionName());
  EXPECT_FALSE(QSqlDatabase::contains(otherName));  // gone with its thread

  // Replace the file with an empty one made from the script.
  tv::Db::closeAll(tv::DbFile::Mess);
  // `mine` is a handle to the shared connection, not a connection of its own, so it sees the
  // closing too.
  EXPECT_FALSE(mine.isOpen());
  const QString path = tv::Db::path(tv::DbFile::Mess);
  ASSERT_TRUE(QFile::remove(path));
  // SQLite ties these side files to the database by name, and an old -wal beside a new file would
  // not belong to it. They may already be gone after the last close, so the results are not
  // checked.
  QFile::remove(path + "-wal");
  QFile::remove(path + "-shm");
  QSqlQuery q(tv::Db::connection(tv::DbFile::Mess));
  ASSERT_TRUE(q.exec("SELECT count(*) FROM blockmess") && q.next());
  // The old file held one row; 0 shows that the next connection() built a new file from the
  // script.
  EXPECT_EQ(q.value(0).toInt(), 0);
}

// Covers the rules of the splitter: statements come back trimmed and without their semicolon,
// comments are dropped, empty statements vanish, and a last statement needs no semicolon. In
// 'it''s;' the doubled quote doesn't end the string, so the semicolon after it stays in the text.
TEST(DbScript, StatementsSplitAtSemicolonsOutsideQuotesAndComments) {
  struct Case {
    QString script;
    QStringList statements;
  };
  const Case cases[] = {
      {"CREATE TABLE a (x);\nCREATE TABLE b (y);\n", {"CREATE TABLE a (x)", "CREATE TABLE b (y)"}},
      {"INSERT INTO t VALUES ('a;b', 'it''s;');", {"INSERT INTO t VALUES ('a;b', 'it''s;')"}},
      {"-- comment; with a semicolon\nSELECT 1;", {"SELECT 1"}},
      {"/* block ; comment */ SELECT 2", {"SELECT 2"}},
      {"SELECT \"x;y\" FROM t;;  \n", {"SELECT \"x;y\" FROM t"}},
      {"-- only a comment\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(tv::Db::splitScript(c.script), c.statements) << c.script.toStdString();
}

}  // namespace
