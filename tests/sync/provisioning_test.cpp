// The data folder at start: the first-run tree, the take-over of an older folder, the
// download folder's listing and change test against an HTTPS stand-in, cut and failed
// downloads, and the installation rules of the shipped databases and style sheet.
#include "sync/Provisioning.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include "app/Db.h"
#include "app/LogLines.h"
#include "app/ShellGlobals.h"
#include "common/DatabaseCheck.h"
#include "common/myfunc.h"
#include "support/StandIn.h"

using namespace tv;
using namespace tv::provision;
using tv::test::StandIn;
using tv::test::StandInReply;

namespace {

// Missing parent folders are made first, so a test can name a path inside a data folder that does
// not exist yet. An existing file is overwritten whole. A failed ASSERT leaves just this helper:
// the test is marked failed, but the caller runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A file that cannot be opened reads as empty bytes, so comparing with an empty QByteArray also
// checks for "not there". The installation rules below rely on this for their missing targets.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A small SQLite file holding one table "t" with the given value.
QByteArray sqliteWith(const QString& value, int padRows = 0) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.sqlite"));
  // A fresh name per call, because adding a connection under a name in use would replace the
  // earlier one.
  const QString name = QUuid::createUuid().toString();
  {
    // The inner block destroys the query and the handle before removeDatabase runs below; Qt warns
    // that the connection is still in use if either is alive.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE t (v TEXT)"));
    q.prepare(QStringLiteral("INSERT INTO t VALUES (?)"));
    q.addBindValue(value);
    q.exec();
    // Each pad row holds 400 hex digits, so 40 of them add some 16,000 characters and whole pages
    // to the file. Without padding, two short values of equal length give files of the same size,
    // which the size rules below need.
    for (int i = 0; i < padRows; ++i) q.exec(QStringLiteral("INSERT INTO t VALUES (hex(randomblob(200)))"));
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  // The bytes must be read here, since the temporary folder takes the file with it when the
  // function returns.
  return readFile(path);
}

// A data root of its own, with the database paths pointing into it for the test's length.
class Root {
 public:
  // The paths live in the process-wide shell identity, so the old ones are kept and put back by
  // index in the destructor; both lists must stay in the same order. The data folder itself is not
  // created here, which is what lets a bare Root count as a first run.
  Root() {
    auto& id = shell().identity;
    saved_ = {id.str_connect, id.str2_connect, id.str4_connect, id.str_mess_connect};
    id.str_connect = data() + QStringLiteral("/local_base.sqlite");
    id.str2_connect = data() + QStringLiteral("/local_sett.sqlite");
    id.str4_connect = data() + QStringLiteral("/poysn.sqlite");
    id.str_mess_connect = data() + QStringLiteral("/local_mess.sqlite");
  }
  ~Root() {
    // Connections close while the paths still point into this root and before dir_ deletes the
    // files. The created flags are cleared too, or a database made in one test would count as
    // newly made in the next.
    for (DbFile w : Db::all) {
      Db::closeAll(w);
      Db::setCreatedThisRun(w, false);
    }
    auto& id = shell().identity;
    id.str_connect = saved_[0];
    id.str2_connect = saved_[1];
    id.str4_connect = saved_[2];
    id.str_mess_connect = saved_[3];
  }
  // The parent of the data folder; an older program folder is placed beside Brelmond here.
  QString docs() const { return dir_.path(); }
  QString data() const { return dir_.path() + QStringLiteral("/Brelmond"); }
  QString update(const QString& name) const { return data() + QStringLiteral("/Update/") + name; }
  // Records the disk as it is at the moment of the call, so a test calls it after laying out its
  // files and, where a database is made by hand, before ensureFile.
  StartState state() const { return recordStartState(docs(), QStringLiteral("/Brelmond")); }

 private:
  QTemporaryDir dir_;
  QStringList saved_;
};

// With online answering false the run works from what is already in Update. The other hooks stay
// unset, and a test adds the ones it wants to watch.
Hooks offline() {
  Hooks h;
  h.online = [] { return false; };
  return h;
}

}  // namespace

TEST(Provisioning, ListingEntriesFollowTheParentLinkAndArePlainNames) {
  // The sort links stand before the parent link, so they are not entries. Behind it come good
  // names, the two program files, an empty link, and names carrying a slash, a backslash or a
  // question mark.
  const QString page = QStringLiteral(
      "<html><h1>Index of /tnved/</h1>\n"
      "<pre><a href=\"?C=N;O=D\">Name</a> <a href=\"?C=S;O=A\">Size</a><hr>\n"
      "<a href=\"/\">Parent Directory</a>\n"
      "<a href=\"poysn.new\">poysn.new</a> 10\r\n"
      "a line without a link\n"
      "<a href=\"\">empty</a>\n"
      "<a href=\"update.new\">update.new</a>\n"
      "<a href=\"Tarvelin.new\">Tarvelin.new</a>\n"
      "<a href=\"../x\">x</a>\n<a href=\"/etc/x\">x</a>\n<a href=\"a/b\">x</a>\n<a href=\"a\\b\">x</a>\n"
      "<a href=\"x?y\">x</a>\n"
      "<a href=\"local_base.new\">local_base.new</a>\n"
      "<a href=\"webchat.css\">webchat.css</a>\n</pre>");
  QStringList rejected;
  EXPECT_EQ(parseUpdateListing(page, true, &rejected), QStringList({"poysn.new", "local_base.new", "webchat.css"}));
  // The empty link and the skipped program files appear in neither list: rejected holds just the
  // names that are not plain.
  EXPECT_EQ(rejected, QStringList({"../x", "/etc/x", "a/b", "a\\b", "x?y"}));
  // the update download skips none of the program files
  EXPECT_EQ(parseUpdateListing(page, false),
            QStringList({"poysn.new", "update.new", "Tarvelin.new", "local_base.new", "webchat.css"}));
  // without the parent link nothing is an entry
  EXPECT_TRUE(parseUpdateListing(QStringLiteral("<a href=\"a.new\">a</a>\n"), true).isEmpty());
}

TEST(Provisioning, ProgressTextsSwitchTheirBracketAtTenMegabytes) {
  const qint64 mb = 1048576;
  // 9 * mb + mb / 2 is 9.5 megabytes, shown with two decimals as 9,50. Below ten, both texts have
  // a space after the bracket.
  const ProgressTexts below = downloadProgressTexts("poysn.new", 20 * mb, 9 * mb + mb / 2, "1,5 Мб/с");
  EXPECT_EQ(below.window, QStringLiteral("Загрузка файла: poysn.new ( 9,50 Мб из 20,0 Мб)"));
  EXPECT_EQ(below.status, QStringLiteral("Загрузка файла: poysn.new ( 9,50 Мб из 20,0 Мб) Скорость загрузки:1,5 Мб/с"));
  // Exactly 10 * mb already belongs to the upper form: the status text drops the space and reads
  // "(10,00", while the window text keeps it. The total, 20 * mb + mb / 4, comes out as 20,25.
  const ProgressTexts above = downloadProgressTexts("poysn.new", 20 * mb + mb / 4, 10 * mb, "");
  EXPECT_EQ(above.window, QStringLiteral("Загрузка файла: poysn.new ( 10,00 Мб из 20,25 Мб)"));
  EXPECT_EQ(above.status, QStringLiteral("Загрузка файла: poysn.new (10,00 Мб из 20,25 Мб) Скорость загрузки:"));
  // A whole number keeps one decimal, so zero gives 0,0; 3 * mb / 2 gives 1,5.
  EXPECT_EQ(megabytes(0), QStringLiteral("0,0"));
  EXPECT_EQ(megabytes(3 * mb / 2), QStringLiteral("1,5"));
}

TEST(Provisioning, FirstRunMakesTheTreeAndAnOlderFolderIsTakenOver) {
  {
    // The block ends this Root before the second one starts, so the second saves the real paths
    // and not those of a deleted folder.
    Root root;
    LogLines log;
    QStringList shown;
    Hooks h = offline();
    h.status = [&](const QString& t) { shown << t; };
    rebuildProfile(root.state(), QString(), log, h);
    for (const char* sub : {"Update", "LocalSett", "ExcelShablon", "Mail", "Error", "Img", "Mail/Other", "Arhiv", "MessFiles"})
      EXPECT_TRUE(QFileInfo(root.data() + u'/' + QLatin1String(sub)).isDir()) << sub;
    EXPECT_EQ(shown.value(0), QStringLiteral("Создание папок программы версии программы"));
    // Being offline is not a failure: after the connection line the run still checks the databases
    // and writes its end line. The whole list is compared, so an extra line or another order fails
    // too.
    EXPECT_EQ(log.lines(), QStringList({"Нет соединения с интернетом.", "Проверка файлов профиля базы данных",
                                        "Проверка файлов базы данных завершено:Ок",
                                        "Проверка профиля пользователя завершена:Ok"}));
  }
  Root root;
  const QString older = root.docs() + QStringLiteral("/Halvoric");
  // An older folder beside a data folder that does not exist yet is what turns the run into a
  // take-over instead of a first run.
  writeFile(older + QStringLiteral("/local_sett.sqlite"), sqliteWith(QStringLiteral("мои шаблоны")));
  writeFile(older + QStringLiteral("/LocalSett/settings.dat"), "<URL>host</URL>");
  const StartState start = root.state();  // recorded before the databases are made
  // Puts a newly made settings file where the older copy belongs, so the take-over has to
  // overwrite it and not merely fill gaps.
  ASSERT_TRUE(Db::ensureFile(DbFile::Sett));  // what the creation step does from the schema
  EXPECT_TRUE(Db::createdThisRun(DbFile::Sett));
  LogLines log;
  rebuildProfile(start, QString(), log, offline());
  EXPECT_EQ(log.lines().value(0), QStringLiteral("Идет копирование файлов работы предыдущей версии"));
  EXPECT_EQ(readFile(root.data() + QStringLiteral("/local_sett.sqlite")), readFile(older + QStringLiteral("/local_sett.sqlite")));
  EXPECT_FALSE(Db::createdThisRun(DbFile::Sett));  // the user's own from now on
  EXPECT_TRUE(QFile::exists(root.data() + QStringLiteral("/LocalSett/settings.dat")));
  EXPECT_TRUE(QFileInfo(root.data() + QStringLiteral("/MessFiles")).isDir());  // step 3 adds what was missing
  EXPECT_FALSE(QFileInfo(root.data() + QStringLiteral("/Img")).isDir());        // only a first run makes it
}

TEST(Provisioning, InstallationRulesOverUpdate) {
  // The two bases differ in size because of the 40 pad rows; size is what the replacement rules
  // compare.
  const QByteArray base1 = sqliteWith("base 1"), base2 = sqliteWith("base 2", 40);
  struct Case {
    // Printed on failure, but also matched below: "style of another", "error page", "damaged" and
    // "cut" select further checks, so rewording a label can switch one off.
    const char* what;
    const char* source;  // in Update
    QByteArray sourceBytes;
    const char* target;  // in the data folder
    QByteArray targetBytes;  // empty: missing
    // True when the target must end up equal to the source. Otherwise it must still hold
    // targetBytes, and for a missing target the empty bytes mean that no file was made.
    bool installed;
  };
  // Three rules show here. The base, the notes and the style sheet follow the shipped copy
  // whenever its size differs; messages and settings are copied in only when missing; a file that
  // is not a whole database is not installed at all. "base X" and "base 1" have equal length, so
  // their different contents go unnoticed. Damaged bases keep the first 16 bytes, the SQLite
  // signature, so they get past a test of the header alone, which the error page does not.
  const Case cases[] = {
      {"shipped base of another size replaces", "local_base.new", base2, "local_base.sqlite", base1, true},
      {"shipped base of the same size stays", "local_base.new", sqliteWith("base X"), "local_base.sqlite",
       base1, false},
      {"missing base is copied", "local_base.new", base1, "local_base.sqlite", {}, true},
      {"notes of another size replace", "poysn.new", base2, "poysn.sqlite", base1, true},
      {"messages of another size stay", "local_mess.new", base2, "local_mess.sqlite", base1, false},
      {"missing messages are copied", "local_mess.new", base1, "local_mess.sqlite", {}, true},
      {"settings of another size stay", "local_sett.new", base2, "local_sett.sqlite", base1, false},
      {"missing settings are copied", "local_sett.new", base1, "local_sett.sqlite", {}, true},
      {"style of another size replaces", "webchat.css", "body{color:red}", "webchat.css", "body{}", true},
      {"missing style is copied", "webchat.css", "body{color:red}", "webchat.css", {}, true},
      {"an error page is no database", "local_base.new", "<html>404</html>", "local_base.sqlite", {}, false},
      {"a damaged base does not replace", "local_base.new", base2.left(16) + QByteArray(base2.size(), 'x'),
       "local_base.sqlite", base1, false},
      {"a cut base does not replace", "poysn.new", base2.left(base2.size() / 2), "poysn.sqlite", base1,
       false},
      {"a damaged base is not copied in",
       "local_sett.new",
       base2.left(16) + QByteArray(8192, '\0'),
       "local_sett.sqlite",
       {},
       false},
  };
  for (const Case& c : cases) {
    // A new root per case, so no file, connection or created flag carries over to the next one.
    Root root;
    QDir().mkpath(root.data() + QStringLiteral("/Update"));
    writeFile(root.update(QLatin1String(c.source)), c.sourceBytes);
    const QString target = root.data() + u'/' + QLatin1String(c.target);
    // Empty bytes leave the target absent instead of making a file of zero length, which would be
    // a different case.
    if (!c.targetBytes.isEmpty()) writeFile(target, c.targetBytes);
    LogLines log;
    int styles = 0;
    Hooks h = offline();
    h.styleReplaced = [&] { ++styles; };
    rebuildProfile(root.state(), QString(), log, h);
    EXPECT_EQ(readFile(target), c.installed ? c.sourceBytes : c.targetBytes) << c.what;
    if (c.installed) {
      // The installed copy must not be readable by the group or by others.
      EXPECT_EQ(QFileInfo(target).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0) << c.what;
    }
    // only a replaced style sheet is read again at once
    EXPECT_EQ(styles, QByteArray(c.what).startsWith("style of another") ? 1 : 0) << c.what;
    if (QByteArray(c.what).contains("error page")) {
      EXPECT_TRUE(log.lines().contains(QStringLiteral("Ошибка: файл не является базой данных:[local_base.new]")));
    }
    if (QByteArray(c.what).contains("damaged") || QByteArray(c.what).contains("cut")) {
      EXPECT_TRUE(log.lines().contains(QStringLiteral("Ошибка: файл базы данных поврежден:[") +
                                       QLatin1String(c.source) + u']'))
          << c.what << "\n"
          << log.lines().join("\n").toStdString();
      // gone, so that the next start fetches it again whatever its size
      EXPECT_FALSE(QFile::exists(root.update(QLatin1String(c.source)))) << c.what;
    }
    // A refused file does not stop the step: the end line still comes last in every case.
    EXPECT_EQ(log.lines().last(), QStringLiteral("Проверка профиля пользователя завершена:Ok")) << c.what;
  }
}

TEST(Provisioning, SchemaMadeSettingsAreReplacedButTheUsersAreNot) {
  const QByteArray shipped = sqliteWith("shipped settings");
  {
    Root root;
    writeFile(root.update("local_sett.new"), shipped);
    // Recorded while no settings database exists, which marks the one made next as the program's
    // own work.
    const StartState start = root.state();
    // ensureFile prefers a shipped copy lying in Update, so the copy is moved out of its sight and
    // brought back before the rebuild.
    QFile::rename(root.update("local_sett.new"), root.update("hold"));  // the schema, not the copy, this time
    ASSERT_TRUE(Db::ensureFile(DbFile::Sett));
    QFile::rename(root.update("hold"), root.update("local_sett.new"));
    LogLines log;
    rebuildProfile(start, QString(), log, offline());
    // Settings normally stay as they are; this file gave way because it was made in this run and
    // holds nothing of the user's.
    EXPECT_EQ(readFile(root.data() + QStringLiteral("/local_sett.sqlite")), shipped);
  }
  Root root;
  writeFile(root.update("local_sett.new"), shipped);
  const QByteArray users = sqliteWith("user rows", 5);
  writeFile(root.data() + QStringLiteral("/local_sett.sqlite"), users);  // made by an earlier start
  LogLines log;
  rebuildProfile(root.state(), QString(), log, offline());
  EXPECT_EQ(readFile(root.data() + QStringLiteral("/local_sett.sqlite")), users);

  // a database to be made takes the shipped copy already in Update instead of the schema
  writeFile(root.update("poysn.new"), shipped);
  ASSERT_TRUE(Db::ensureFile(DbFile::Poysn));
  EXPECT_EQ(readFile(root.data() + QStringLiteral("/poysn.sqlite")), shipped);
}

TEST(Provisioning, AnOpenConnectionReadsTheReplacedFileNext) {
  Root root;
  writeFile(root.data() + QStringLiteral("/local_base.sqlite"), sqliteWith("old"));
  // Asks Db for the connection on each call instead of keeping a handle, so the second call reads
  // whatever file is in place by then. A missing table or an empty one gives a null string.
  auto value = [] {
    QSqlQuery q(Db::connection(DbFile::Base));
    return q.exec(QStringLiteral("SELECT v FROM t")) && q.next() ? q.value(0).toString() : QString();
  };
  // This read also opens the connection before the file is replaced; without it the last check
  // would show no more than a first opening.
  ASSERT_EQ(value(), QStringLiteral("old"));
  // The 30 pad rows are needed: a base of the same size would be left alone.
  writeFile(root.update("local_base.new"), sqliteWith("new", 30));
  LogLines log;
  QStringList replaced;
  Hooks h = offline();
  h.databaseReplaced = [&](const QString& n) { replaced << n; };
  rebuildProfile(root.state(), QString(), log, h);
  // The hook gets the name of the file in the data folder, not the .new name it came from.
  EXPECT_EQ(replaced, QStringList({"local_base.sqlite"}));
  EXPECT_EQ(value(), QStringLiteral("new"));
}

TEST(Provisioning, DownloadsOnlyChangedFilesAndNeverLeavesACutOne) {
  Root root;
  QTemporaryDir served;
  writeFile(served.filePath("poysn.new"), sqliteWith("notes", 10));
  writeFile(served.filePath("webchat.css"), "body{}");
  writeFile(served.filePath("update.new"), "program");
  StandIn service(StandIn::Scheme::Https);
  service.useAsService();
  // The folder is served live, so files rewritten below are seen by the later runs.
  service.serveFolder(QStringLiteral("/tnved/"), served.path());
  const QString url = service.baseUrl() + QStringLiteral("/tnved/");
  Hooks h;
  h.online = [] { return true; };
  QStringList windowTexts;
  h.window = [&](const QString& t) { windowTexts << t; };
  LogLines log;
  rebuildProfile(root.state(), url, log, h);
  EXPECT_EQ(readFile(root.update("poysn.new")), readFile(served.filePath("poysn.new")));
  EXPECT_EQ(readFile(root.update("webchat.css")), QByteArray("body{}"));
  EXPECT_FALSE(QFile::exists(root.update("update.new")));
  // Download and installation happen in the same run: the notes were missing, so the fetched copy
  // is put in place at once.
  EXPECT_EQ(readFile(root.data() + QStringLiteral("/poysn.sqlite")), readFile(served.filePath("poysn.new")));
  // The six bytes of the sheet round to 0,0. The log line closes with two brackets, the window
  // text below with one.
  const QString cssLine = QStringLiteral("Загрузка файла:[ webchat.css [0,0 Мб]]");
  EXPECT_TRUE(log.lines().contains(cssLine)) << log.text().toStdString();
  EXPECT_TRUE(windowTexts.contains(QStringLiteral("Загрузка файла:[ webchat.css [0,0 Мб]")));

  // a second start with the same sizes fetches nothing; another size is fetched
  service.clearRequests();
  // Sixteen bytes against the earlier six, so the size test sees a change; poysn.new keeps its
  // size and must not be fetched.
  writeFile(served.filePath("webchat.css"), "body{color:blue}");
  LogLines second;
  rebuildProfile(root.state(), url, second, h);
  // Counts file downloads alone: HEAD requests and the fetch of the listing itself are left out.
  int gets = 0;
  for (const auto& r : service.requests())
    if (r.method == QLatin1String("GET") && r.path != QLatin1String("/tnved/")) ++gets;
  EXPECT_EQ(gets, 1);
  EXPECT_EQ(readFile(root.update("webchat.css")), QByteArray("body{color:blue}"));

  // a failed download leaves the earlier copy and no part file
  writeFile(served.filePath("webchat.css"), "body{color:green;}");
  // HEAD still answers with the new size and only the GET fails, so the failure falls in the
  // download itself and not in the change test.
  service.on(QStringLiteral("/tnved/webchat.css"), QString(), [](const tv::test::StandInRequest& r) {
    if (r.method == QLatin1String("HEAD")) return StandInReply::raw("body{color:green;}", "text/css");
    return StandInReply::error(500);
  });
  LogLines third;
  rebuildProfile(root.state(), url, third, h);
  EXPECT_EQ(readFile(root.update("webchat.css")), QByteArray("body{color:blue}"));
  EXPECT_FALSE(QFile::exists(root.update("webchat.css.part")));
  bool failed = false;
  // The text between the first brackets is the cause of the failure, so just the start and the end
  // of the line are compared.
  for (const QString& line : third.lines())
    if (line.startsWith(QStringLiteral("Сбой загрузки:[")) && line.endsWith(QStringLiteral("] файла:[webchat.css]"))) failed = true;
  EXPECT_TRUE(failed) << third.text().toStdString();

  // a failed listing installs nothing and writes no end line
  service.on(QStringLiteral("/tnved/"), QString(), StandInReply::error(500));
  // The copy in Update is still there, so if any installation ran after the failed listing, this
  // file would come back.
  QFile::remove(root.data() + QStringLiteral("/poysn.sqlite"));
  LogLines fourth;
  rebuildProfile(root.state(), url, fourth, h);
  ASSERT_FALSE(fourth.isEmpty());
  EXPECT_TRUE(fourth.lines().last().startsWith(QStringLiteral("Ошибка запроса файлов с сервера:[")));
  EXPECT_FALSE(QFile::exists(root.data() + QStringLiteral("/poysn.sqlite")));
}

TEST(Provisioning, OnlyAWholeShippedCopyStandsInForAMissingDatabase) {
  const QByteArray whole = sqliteWith("shipped", 40);
  // Half of the file still begins with the SQLite signature but lacks its later pages, so a look
  // at the header could not tell the two cases apart.
  const std::pair<const char*, QByteArray> cases[] = {{"whole", whole},
                                                      {"cut", whole.left(whole.size() / 2)}};
  for (const auto& [what, shipped] : cases) {
    Root root;
    writeFile(root.update(QStringLiteral("local_base.new")), shipped);
    QString error;
    // Succeeds in both cases: the whole copy is taken over, the cut one is passed by and the
    // database is made without it.
    ASSERT_TRUE(Db::ensureFile(DbFile::Base, &error)) << what << error.toStdString();
    const QByteArray made = readFile(Db::path(DbFile::Base));
    // Both sides are booleans: the made file must equal the shipped bytes for "whole" and must
    // differ from them for "cut".
    EXPECT_EQ(made == shipped, QByteArray(what) == "whole") << what;
    EXPECT_TRUE(dbcheck::isWholeDatabase(Db::path(DbFile::Base))) << what;
  }
}
