// The updater: versions and countdown, the program swap with its first backup, the
// database rules, the take-over of an older data folder, the desktop entry, the restart,
// the refusal of an unmarked file and of databases while the program runs, and the
// version markers of the built programs.
#include "updater/Updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include "Version.h"
#include "common/InstanceGuard.h"
#include "common/VersionMarker.h"

using namespace tv::updater;

namespace {

// Creates the parent folders too, so a test can put a file under a data folder that does not exist
// yet. An existing file is replaced, which the second update in the full run relies on. The
// assertion leaves only this helper, so after a failed open the test itself carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A missing file and an empty one both come back as an empty array, so the tests use QFile::exists
// where absence is the point. Comparing with non-empty bytes proves existence as well.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fake program file: a script carrying the version marker.
QByteArray program(const QString& version) {
  return ("#!/bin/sh\n# TARVELIN_VERSION=" + version + ";\n").toUtf8();
}

// A SQLite file holding one table "t" with the given value (and filler rows).
QByteArray sqliteWith(const QString& value, int padRows = 0) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.sqlite"));
  // Qt registers connections by name for the whole process, so each call needs a name of its own.
  const QString name = QUuid::createUuid().toString();
  {
    // The inner block ends the life of both the connection object and the query before
    // removeDatabase, which would otherwise warn that the connection is still in use.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE t (v TEXT)"));
    q.prepare(QStringLiteral("INSERT INTO t VALUES (?)"));
    q.addBindValue(value);
    q.exec();
    // Each filler row holds 200 random bytes as 400 hex characters, so 20 rows add about 8000
    // bytes. Because of the random content two padded calls never serve as equal copies: keep the
    // returned array and compare against that.
    for (int i = 0; i < padRows; ++i) q.exec(QStringLiteral("INSERT INTO t VALUES (hex(randomblob(200)))"));
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return readFile(path);
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. A path
// that can't be read gives 0, which fails a comparison with 0600 or 0700.
mode_t modeOf(const QString& path) {
  struct stat st;
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// One set of temporary folders per test case, deleted with this object. Declare it before the
// window, so that the window is destroyed first. The path helpers append their argument as it is,
// so it has to start with a slash; B() without one is the data folder itself.
struct Folders {
  QTemporaryDir p, docs, desk, locks;
  // A lock folder of its own: programs that other tests start hold the real one.
  Paths paths() const { return Paths{p.path(), docs.path(), desk.path(), locks.path()}; }
  QString B(const QString& rest = QString()) const { return docs.path() + QStringLiteral("/Brelmond") + rest; }
  QString P(const QString& rest) const { return p.path() + rest; }
};

// Runs the window's six ticks at once.
void runTicks(TFormMain& w, int ticks = 6) {
  for (int i = 0; i < ticks; ++i) w.Timer1Timer();
}

// Constructing the form already reads both versions, clears leftovers and may create the data
// folders, so a test writes its files before calling this. The list is held by pointer and has to
// outlive the window.
std::unique_ptr<TFormMain> window(const Folders& f, QStringList* started) {
  auto w = std::make_unique<TFormMain>(f.paths());
  // From here on ticks come only from direct calls, so the tests can count them exactly.
  w->Timer1->stop();
  w->restartDelayMs = 0;
  w->lockWaitMs = 300;
  // Records the path instead of launching anything; the size of the list then tells how often a
  // restart was asked for.
  w->startProgram = [started](const QString& p) { started->append(p); };
  return w;
}

}  // namespace

// Covers each kind of file in the update folder in one pass: a program, databases with and without
// an existing copy, and files that are left alone.
TEST(Updater, FullRunReplacesTheProgramInstallsDatabasesMakesTheEntryAndRestarts) {
  Folders f;
  const QByteArray baseNew = sqliteWith("base new", 20), baseOld = sqliteWith("base old"),
                   notes = sqliteWith("notes"), settNew = sqliteWith("sett new", 20),
                   sett = sqliteWith("sett");
  writeFile(f.P("/Tarvelin"), program("2.3.1.4"));
  // The extra bytes after the marker show that the whole file is swapped in, not merely something
  // with the right version.
  writeFile(f.B("/Update/Tarvelin.new"), program("2.3.1.5") + "new bytes\n");
  writeFile(f.B("/Update/local_base.new"), baseNew);
  writeFile(f.B("/local_base.sqlite"), baseOld);
  writeFile(f.B("/Update/poysn.new"), notes);
  writeFile(f.B("/Update/local_sett.new"), settNew);
  writeFile(f.B("/local_sett.sqlite"), sett);
  writeFile(f.B("/Update/local_mess.new"), sqliteWith("mess"));
  writeFile(f.B("/Update/webchat.css"), "body{}");
  // A write-ahead log belongs to the database it was written for. Left beside the replaced file,
  // it could be applied to the wrong content, so it has to go with the old database.
  writeFile(f.B("/local_base.sqlite-wal"), "stale");
  writeFile(f.desk.path() + QStringLiteral("/Вельдорин.desktop"), "old entry");
  QStringList started;
  auto w = window(f, &started);
  EXPECT_EQ(w->Panel5->text(), QStringLiteral("Ваша версия:2.3.1.4"));
  EXPECT_EQ(w->Panel1->text(), QStringLiteral("Новая версия:2.3.1.5"));
  EXPECT_FALSE(w->SpeedButton1->isEnabled());
  QStringList captions;
  // The first tick shows 4 and the fifth shows 0; the installation itself waits for the sixth.
  for (int i = 1; i <= 5; ++i) {
    w->Timer1Timer();
    captions << w->SpeedButton1->text();
  }
  EXPECT_EQ(captions, QStringList({"Начать 4 c.", "Начать 3 c.", "Начать 2 c.", "Начать 1 c.", "Начать 0 c."}));
  EXPECT_EQ(readFile(f.P("/Tarvelin")), program("2.3.1.4"));  // nothing before the sixth tick
  w->Timer1Timer();
  EXPECT_FALSE(w->SpeedButton1->isVisible());
  EXPECT_EQ(readFile(f.P("/Tarvelin")), program("2.3.1.5") + "new bytes\n");
  // writeFile sets no execute permission on the new file, so this bit has to come from the swap.
  EXPECT_TRUE(QFileInfo(f.P("/Tarvelin")).permissions() & QFile::ExeOwner);
  EXPECT_EQ(readFile(f.P("/Tarvelin.bak")), program("2.3.1.4"));
  EXPECT_EQ(readFile(f.B("/local_base.sqlite")), baseNew);
  EXPECT_FALSE(QFile::exists(f.B("/local_base.sqlite-wal")));
  EXPECT_EQ(readFile(f.B("/poysn.sqlite")), notes);
  EXPECT_EQ(modeOf(f.B("/poysn.sqlite")), mode_t(0600));
  EXPECT_EQ(readFile(f.B("/local_sett.sqlite")), sett);  // never replaced
  EXPECT_FALSE(QFile::exists(f.B("/local_mess.sqlite")));
  EXPECT_FALSE(QFile::exists(f.B("/webchat.css")));
  EXPECT_FALSE(QFile::exists(f.desk.path() + QStringLiteral("/Вельдорин.desktop")));
  const QByteArray entry = readFile(f.desk.path() + QStringLiteral("/Tarvelin Онлайн.desktop"));
  EXPECT_TRUE(entry.contains("Exec=\"" + f.P("/Tarvelin").toUtf8() + "\""));
  EXPECT_TRUE(entry.contains("Name=Tarvelin Онлайн"));
  EXPECT_EQ(started, QStringList({f.P("/Tarvelin")}));

  // a second update keeps the first backup
  writeFile(f.B("/Update/Tarvelin.new"), program("2.3.1.6"));
  QStringList again;
  auto w2 = window(f, &again);
  runTicks(*w2);
  EXPECT_EQ(readFile(f.P("/Tarvelin")), program("2.3.1.6"));
  EXPECT_EQ(readFile(f.P("/Tarvelin.bak")), program("2.3.1.4"));
}

TEST(Updater, WhatIsNotInstalled) {
  {  // a new file beside the program only: countdown, no swap, the old program restarts
    Folders f;
    writeFile(f.P("/Tarvelin"), program("2.3.1.4"));
    writeFile(f.P("/Tarvelin.new"), program("2.3.1.5"));
    const QByteArray notes = sqliteWith("notes");
    writeFile(f.B("/Update/poysn.new"), notes);
    QStringList started;
    auto w = window(f, &started);
    runTicks(*w);
    EXPECT_EQ(readFile(f.P("/Tarvelin")), program("2.3.1.4"));
    EXPECT_EQ(readFile(f.B("/poysn.sqlite")), notes);
    EXPECT_TRUE(QFile::exists(f.desk.path() + QStringLiteral("/Tarvelin Онлайн.desktop")));
    EXPECT_EQ(started.size(), 1);
  }
  {  // equal versions, both empty too: no countdown, nothing changes
    // For the empty string v[0] is the terminating zero, which selects two different texts without
    // a marker. Both versions then read as empty and count as equal, although the files differ.
    for (const char* v : {"2.3.1.4", ""}) {
      Folders f;
      writeFile(f.P("/Tarvelin"), v[0] ? program(v) : QByteArray("plain"));
      writeFile(f.B("/Update/Tarvelin.new"), v[0] ? program(v) : QByteArray("plain too"));
      QStringList started;
      auto w = window(f, &started);
      // Two ticks more than an installation needs, so a countdown that had started would have
      // finished.
      runTicks(*w, 8);
      EXPECT_EQ(w->SpeedButton1->text(), QStringLiteral("Начать")) << v;
      EXPECT_TRUE(started.isEmpty());
      EXPECT_FALSE(QFile::exists(f.desk.path() + QStringLiteral("/Tarvelin Онлайн.desktop")));
    }
  }
  {  // an unmarked new file (an error page) is not installed
    Folders f;
    writeFile(f.P("/Tarvelin"), program("2.3.1.4"));
    writeFile(f.B("/Update/Tarvelin.new"), "<html>502 Bad Gateway</html>");
    QStringList started;
    auto w = window(f, &started);
    ASSERT_EQ(w->newVersion, QString());
    runTicks(*w);
    EXPECT_EQ(readFile(f.P("/Tarvelin")), program("2.3.1.4"));
    EXPECT_TRUE(w->statuses.contains(QStringLiteral("Файл новой версии не распознан: программа не заменена")));
  }
  {  // no program in P: no database installed, the entry still made
    Folders f;
    writeFile(f.B("/Update/Tarvelin.new"), program("2.3.1.5"));
    writeFile(f.B("/Update/poysn.new"), "NOTES");
    QStringList started;
    auto w = window(f, &started);
    runTicks(*w);
    EXPECT_FALSE(QFile::exists(f.B("/poysn.sqlite")));
    EXPECT_FALSE(QFile::exists(f.P("/Tarvelin")));
    EXPECT_TRUE(QFile::exists(f.desk.path() + QStringLiteral("/Tarvelin Онлайн.desktop")));
    EXPECT_TRUE(started.isEmpty());  // a missing program is not started
  }
}

TEST(Updater, RunningProgramKeepsItsDatabases) {
  Folders f;
  writeFile(f.P("/Tarvelin"), program("2.3.1.4"));
  writeFile(f.B("/Update/Tarvelin.new"), program("2.3.1.5"));
  writeFile(f.B("/Update/poysn.new"), "NOTES");
  // Stands in for the running program: same guard name and same lock folder as the window gets
  // through paths().
  tv::InstanceGuard running(QStringLiteral("Tarvelin"), f.locks.path());
  ASSERT_TRUE(running.acquire());
  QStringList started;
  auto w = window(f, &started);
  runTicks(*w);
  EXPECT_FALSE(QFile::exists(f.B("/poysn.sqlite")));
  EXPECT_TRUE(w->statuses.contains(QStringLiteral("Программа запущена: базы данных не обновлены")));
  EXPECT_EQ(readFile(f.P("/Tarvelin")), program("2.3.1.5"));  // the swap needs no lock
}

TEST(Updater, OlderDataFolderIsTakenOverAtTheInstallation) {
  Folders f;
  const QString H = f.docs.path() + QStringLiteral("/Halvoric");
  writeFile(H + QStringLiteral("/local_sett.sqlite"), "USER SETTINGS");
  writeFile(f.P("/Tarvelin"), program("2.3.1.4"));
  writeFile(f.P("/Tarvelin.new"), program("2.3.1.5"));
  QStringList started;
  auto w = window(f, &started);
  // With an older folder present the constructor leaves the new one uncreated; without one it
  // makes the folders at once, as the permissions test below shows.
  EXPECT_FALSE(QFile::exists(f.B()));  // not at start
  runTicks(*w);
  // These bytes are no SQLite database, yet they arrive unchanged: the take-over does not apply
  // the check that downloaded databases go through.
  EXPECT_EQ(readFile(f.B("/local_sett.sqlite")), QByteArray("USER SETTINGS"));
  EXPECT_TRUE(w->statuses.contains(QStringLiteral("Идет копирование файлов работы предыдущей версии")));
}

TEST(Updater, BuiltProgramsCarryTheirOwnVersionMarkerOnly) {
  const QString main = QStringLiteral(TV_BINARY_DIR "/Tarvelin"),
                updater = QStringLiteral(TV_BINARY_DIR "/update");
  // The two checks for a missing marker mean something only if both files are really there.
  ASSERT_TRUE(QFile::exists(main) && QFile::exists(updater));
  const QString version = QString::fromLatin1(tv::kProgramVersion);
  EXPECT_EQ(GetVersFile(main), version);
  EXPECT_EQ(tv::marker::versionIn(updater, tv::marker::kUpdaterPrefix), version);
  // neither passes for the other
  EXPECT_EQ(GetVersFile(updater), QString());
  EXPECT_EQ(tv::marker::versionIn(main, tv::marker::kUpdaterPrefix), QString());
}

TEST(Updater, DamagedDatabasesAreNotInstalled) {
  const QByteArray whole = sqliteWith("new", 40), old = sqliteWith("old");
  struct Case {
    const char* what;
    QByteArray source;
  };
  // The garbage case keeps the first 100 bytes, the full SQLite header, so looking at the header
  // alone would accept it. The cut file also starts correctly but ends halfway. The empty file
  // needs refusing explicitly, since SQLite opens one as a valid empty database.
  const Case cases[] = {
      {"an error page", "<html><body>502 Bad Gateway</body></html>"},
      {"garbage after the header", whole.left(100) + QByteArray(whole.size(), '\x5a')},
      {"a cut download", whole.left(whole.size() / 2)},
      {"an empty file", QByteArray()},
  };
  for (const Case& c : cases) {
    Folders f;
    writeFile(f.P("/Tarvelin"), program("2.3.1.4"));
    writeFile(f.B("/Update/Tarvelin.new"), program("2.3.1.5"));
    writeFile(f.B("/Update/local_base.new"), c.source);
    writeFile(f.B("/local_base.sqlite"), old);
    writeFile(f.B("/Update/poysn.new"), c.source);  // no database yet: still not copied in
    QStringList started;
    auto w = window(f, &started);
    runTicks(*w);
    EXPECT_EQ(readFile(f.B("/local_base.sqlite")), old) << c.what;
    EXPECT_FALSE(QFile::exists(f.B("/poysn.sqlite"))) << c.what;
    // left for the program's next start to fetch again
    EXPECT_EQ(readFile(f.B("/Update/local_base.new")), c.source) << c.what;
    EXPECT_TRUE(
        w->statuses.contains(QStringLiteral("Файл local_base.new поврежден: база данных не заменена")))
        << c.what;
    EXPECT_EQ(readFile(f.P("/Tarvelin")), program("2.3.1.5")) << c.what;  // the program is installed still
    EXPECT_EQ(started.size(), 1) << c.what;
  }
}

TEST(Updater, LeftoversOfKilledRunsGoAtTheNextStart) {
  Folders f;
  writeFile(f.P("/Tarvelin"), program("2.3.1.4"));
  writeFile(f.B("/Update/Tarvelin.new"), program("2.3.1.4"));  // nothing to install
  // A leftover is named ".~", the target file, a dot, eight hex digits and ".tmp". The names in
  // the second list each miss one part: a foreign target, no prefix, "xyz" in place of the digits,
  // or no temporary file at all.
  const QStringList ours = {f.P("/.~Tarvelin.0123abcd.tmp"), f.P("/.~Tarvelin.bak.89abcdef.tmp"),
                            f.B("/.~local_base.sqlite.00ff00ff.tmp"), f.B("/.~poysn.sqlite.12345678.tmp")};
  const QStringList others = {f.P("/.~other.0123abcd.tmp"), f.P("/Tarvelin.tmp"), f.P("/.~Tarvelin.xyz.tmp"),
                              f.B("/.~settings.dat.0123abcd.tmp"), f.B("/local_base.sqlite")};
  for (const QString& p : ours + others) writeFile(p, "left");
  {
    // while the program runs, the data folder's are its own business
    tv::InstanceGuard running(QStringLiteral("Tarvelin"), f.locks.path());
    ASSERT_TRUE(running.acquire());
    QStringList started;
    auto w = window(f, &started);
    EXPECT_FALSE(QFile::exists(ours[0]));
    EXPECT_FALSE(QFile::exists(ours[1]));
    // Only the leftovers beside the program went; those in the data folder wait until the guard is
    // free.
    EXPECT_TRUE(QFile::exists(ours[2]));
  }
  QStringList started;
  // The guard ended with the block above, so this second start may clear the data folder too. No
  // tick is run: the constructor does the clearing.
  auto w = window(f, &started);
  for (const QString& p : ours) EXPECT_FALSE(QFile::exists(p)) << p.toStdString();
  for (const QString& p : others) EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
}

TEST(Updater, FoldersItMakesInTheDataFolderAreTheUsersAlone) {
  {  // the first run before the program's
    Folders f;
    writeFile(f.P("/Tarvelin"), program("2.3.1.4"));
    QStringList started;
    auto w = window(f, &started);
    EXPECT_EQ(modeOf(f.B()), mode_t(0700));
    for (const char* sub : {"/Update", "/LocalSett", "/ExcelShablon", "/Mail", "/Error", "/Img"})
      EXPECT_EQ(modeOf(f.B(QLatin1String(sub))), mode_t(0700)) << sub;
  }
  {  // the take-over of an older data folder
    Folders f;
    const QString H = f.docs.path() + QStringLiteral("/Halvoric");
    writeFile(H + QStringLiteral("/LocalSett/settings.dat"), "S");
    writeFile(H + QStringLiteral("/local_sett.sqlite"), sqliteWith("sett"));
    // Makes the source readable by everyone, so the 0600 expected below can't simply be inherited
    // from it.
    QFile::setPermissions(H + QStringLiteral("/local_sett.sqlite"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    writeFile(f.P("/Tarvelin"), program("2.3.1.4"));
    writeFile(f.P("/Tarvelin.new"), program("2.3.1.5"));
    QStringList started;
    auto w = window(f, &started);
    runTicks(*w);
    // Stops here if the copy failed, since modeOf would report a missing file merely as mode 0.
    ASSERT_TRUE(QFile::exists(f.B("/LocalSett/settings.dat")));
    EXPECT_EQ(modeOf(f.B()), mode_t(0700));
    EXPECT_EQ(modeOf(f.B("/LocalSett")), mode_t(0700));
    EXPECT_EQ(modeOf(f.B("/LocalSett/settings.dat")), mode_t(0600));
    EXPECT_EQ(modeOf(f.B("/local_sett.sqlite")), mode_t(0600));
  }
}
