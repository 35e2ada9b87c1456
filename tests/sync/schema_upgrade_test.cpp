// The settings database's upgrade at start: every defect of an older copy repaired in
// one run, nothing changed on a second run or on a new database, only what is missing
// created, the exact table-name test, the failure box of the template repairs shown on
// the window thread while the worker waits, and the start-up step's texts and position.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <atomic>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/LogLines.h"
#include "app/Messages.h"
#include "app/Shutdown.h"
#include "app/Worker.h"
#include "app/Ui.h"
#include "app/Windows.h"
#include "sync/FormSync.h"
#include "sync/SchemaUpgrade.h"
#include "sync/SyncWorker.h"

using namespace tv;

namespace {

// One private SQLite file per test, on its own connection name.
class Sett {
 public:
  // The unique name keeps two databases in one test apart. dir_ is declared first and so destroyed
  // last, after the file has been closed.
  Sett() : name_(QUuid::createUuid().toString()) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(dir_.filePath(QStringLiteral("local_sett.sqlite")));
    db_.open();
  }
  ~Sett() {
    db_.close();
    // The member handle must let go of the connection before removeDatabase, or Qt reports it as
    // still in use.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
  }
  void exec(const QString& sql) {
    // A failed ASSERT leaves just this helper; the test is marked failed and goes on.
    QSqlQuery q(db_);
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
  }
  QSqlDatabase& db() { return db_; }
  // Gives each row as one string with its cells joined by a bar, for example "1|0|NULL". NULL is
  // spelled out so that it differs from an empty text, which matters for newly added columns.
  QStringList rows(const QString& sql) {
    QStringList out;
    QSqlQuery q(db_);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    while (q.next()) {
      QStringList cells;
      for (int i = 0; i < q.record().count(); ++i)
        cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
      out << cells.join(QLatin1Char('|'));
    }
    return out;
  }
  // Schema and every row of every table, to compare two states of the file.
  QStringList dump() {
    QStringList out = rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
    // SQLite lists its own sqlite_sequence among the tables once AUTOINCREMENT is used, so a row
    // added and deleted again still shows up as a moved counter.
    for (const QString& t : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
      out << t << rows(QStringLiteral("SELECT * FROM \"") + t + QStringLiteral("\" ORDER BY 1"));
    return out;
  }

 private:
  QTemporaryDir dir_;
  QString name_;
  QSqlDatabase db_;
};

// The tables of an older settings database, before the journal, the EU row and the
// sender-name column of post letters.
void makeOldLayout(Sett& s) {
  s.exec(QStringLiteral("CREATE TABLE CountryVed (Id INTEGER PRIMARY KEY AUTOINCREMENT, NameCountry TEXT, "
                        "FullCountry TEXT, EnglCountry TEXT, Alpha2 TEXT, Alpha3 TEXT, Iso TEXT, PartWorld TEXT, "
                        "LocationContry TEXT)"));
  s.exec(QStringLiteral("INSERT INTO CountryVed (NameCountry, Alpha2) VALUES ('Россия', 'RU'), ('Германия', 'DE')"));
  // Nothing here makes the pair of template and field unique, which is how an older copy can hold
  // the same field several times.
  s.exec(QStringLiteral("CREATE TABLE ShablonsCols (ID INTEGER PRIMARY KEY AUTOINCREMENT, IdShablonPost INTEGER, "
                        "IdDetails INTEGER, ValueDetails INTEGER, TextDatail TEXT)"));
  // This table lacks NameMail while ReadMailClient below has it, so the column repair has one
  // table to change and one to leave alone.
  s.exec(QStringLiteral("CREATE TABLE ReadMailPost (Id INTEGER PRIMARY KEY AUTOINCREMENT, UID TEXT, Email TEXT)"));
  s.exec(QStringLiteral("CREATE TABLE ReadMailClient (Id INTEGER PRIMARY KEY AUTOINCREMENT, UID TEXT, "
                        "NameMail VARCHAR(255) NULL DEFAULT NULL)"));
  s.exec(QStringLiteral("INSERT INTO ReadMailPost (UID, Email) VALUES ('<a@b>', 'post@example.ru')"));
}

void run(Sett& s, LogLines& log, QStringList* boxes = nullptr) {
  // Without a list the box texts are dropped; tests that expect a box pass one and count its
  // entries.
  schema::upgradeSettings(s.db(), log, [boxes](const QString& text) {
    if (boxes) boxes->append(text);
  });
}

// The end line of a step that ran through. It also follows a table that could not be created or a
// mail table that could not be read, so it does not mean that no error was logged; a failed
// template repair ends the step without it.
const QString kOk = QStringLiteral("Проверка таблиц: Ок");

}  // namespace

TEST(SchemaUpgrade, RepairsEveryDefectOfAnOlderDatabaseInOneRun) {
  Sett s;
  makeOldLayout(s);
  // template 1: fields 1..11, field 3 three times; template 2: no rows at all
  for (int f = 1; f <= 11; ++f)
    s.exec(QStringLiteral("INSERT INTO ShablonsCols (IdShablonPost, IdDetails, ValueDetails) VALUES (1, %1, %1)").arg(f));
  // The loop gave field 3 the ID 3 and the value 3; these two get the IDs 12 and 13 with the
  // values 7 and 8. Keeping the lowest ID must therefore leave the value 3.
  s.exec(QStringLiteral("INSERT INTO ShablonsCols (IdShablonPost, IdDetails, ValueDetails) VALUES (1, 3, 7), (1, 3, 8)"));
  LogLines log;
  run(s, log);

  // Only the new column is reported. The created tables, the EU row and the template repairs leave
  // no line when they succeed.
  EXPECT_EQ(log.lines(), QStringList({QStringLiteral("Добавлено новое поле:NameMail в таблицу:ReadMailPost"), kOk}));
  for (const char* table : {"StaticLog", "FollowLog"}) {
    const QStringList cols = s.rows(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(QLatin1String(table)));
    EXPECT_EQ(cols, QStringList({"Id", "DateFind", "CodTnved", "NumDek", "InfoTnved", "Country", "Brend", "Factory",
                                 "Impoter", "BaseFind", "StopNum", "AllPeriod", "StopPost", "DateOt", "DateDo"}))
        << table;
  }
  EXPECT_EQ(s.rows(QStringLiteral("SELECT NameCountry, FullCountry, EnglCountry, Alpha2, Alpha3, Iso, PartWorld, "
                                  "LocationContry FROM CountryVed WHERE Alpha2 = 'EU'")),
            QStringList({QStringLiteral("Евросоюз|Европейский союз|European Union|EU|EUA|97|Европа|Европа")}));
  // only the lowest ID of the tripled pair is left
  EXPECT_EQ(s.rows(QStringLiteral("SELECT ValueDetails FROM ShablonsCols WHERE IdShablonPost = 1 AND IdDetails = 3")),
            QStringList({"3"}));
  // Template 1 had fields 1 to 11, so the missing field 12 is added once, with the value 0 and no
  // text.
  EXPECT_EQ(s.rows(QStringLiteral("SELECT IdShablonPost, ValueDetails, TextDatail FROM ShablonsCols WHERE IdDetails = 12")),
            QStringList({"1|0|NULL"}));
  // A template without rows does not occur in this table, so there is nothing to complete and none
  // are made up for it.
  EXPECT_TRUE(s.rows(QStringLiteral("SELECT * FROM ShablonsCols WHERE IdShablonPost = 2")).isEmpty());
  // Letters already stored stay, with NULL in the new column.
  EXPECT_EQ(s.rows(QStringLiteral("SELECT UID, NameMail FROM ReadMailPost")), QStringList({"<a@b>|NULL"}));
  EXPECT_EQ(s.rows(QStringLiteral("SELECT count(*) FROM pragma_table_info('ReadMailClient') WHERE name = 'NameMail'")),
            QStringList({"1"}));
}

TEST(SchemaUpgrade, SecondRunAndNewDatabaseChangeNothing) {
  {
    Sett s;
    makeOldLayout(s);
    // The row with a NULL template is the awkward one: SQL comparisons with NULL are not true, so
    // a repair that kept finding it incomplete would add a row at every start. The equal dumps
    // below rule that out.
    s.exec(QStringLiteral("INSERT INTO ShablonsCols (IdShablonPost, IdDetails) VALUES (5, 1), (5, 1), (NULL, 4)"));
    LogLines first;
    run(s, first);
    const QStringList after = s.dump();
    LogLines second;
    run(s, second);
    EXPECT_EQ(second.lines(), QStringList({kOk}));
    // The log alone would not show a silent change, so the schema and all rows are compared too.
    EXPECT_EQ(s.dump(), after);
  }
  Sett fresh;
  QFile script(Db::schemaDir() + QStringLiteral("/local_sett.sql"));
  ASSERT_TRUE(script.open(QIODevice::ReadOnly));
  // Builds the database statement by statement from the program's own schema script, as a new
  // installation would have it.
  for (const QString& st : Db::splitScript(QString::fromUtf8(script.readAll()))) fresh.exec(st);
  LogLines first;
  run(fresh, first);
  // The first run may still do some work on a new database, so just the absence of errors and the
  // end line are checked; the second run must find nothing to do.
  EXPECT_EQ(first.lines().last(), kOk);
  for (const QString& line : first.lines()) EXPECT_FALSE(line.contains(QStringLiteral("Ошибка"))) << line.toStdString();
  const QStringList after = fresh.dump();
  LogLines second;
  run(fresh, second);
  EXPECT_EQ(second.lines(), QStringList({kOk}));
  EXPECT_EQ(fresh.dump(), after);
}

TEST(SchemaUpgrade, CreatesOnlyTheMissingTableAndComparesNamesExactly) {
  Sett s;
  makeOldLayout(s);
  // The columns are deliberately not those of the journal: a table found by its name is left as it
  // is, and neither its layout nor its row is touched.
  s.exec(QStringLiteral("CREATE TABLE FollowLog (Id INTEGER PRIMARY KEY, Old TEXT)"));
  s.exec(QStringLiteral("INSERT INTO FollowLog (Old) VALUES ('kept')"));
  LogLines log;
  run(s, log);
  EXPECT_EQ(s.rows(QStringLiteral("SELECT * FROM FollowLog")), QStringList({"1|kept"}));
  // All 15 journal columns, so the missing table was made although its sister already existed.
  EXPECT_EQ(s.rows(QStringLiteral("SELECT count(*) FROM pragma_table_info('StaticLog')")), QStringList({"15"}));

  // a table whose name differs only in letter case does not count: its create fails
  Sett clash;
  makeOldLayout(clash);
  // SQLite itself ignores letter case in table names, so creating StaticLog collides with this
  // table even though the exact comparison reports it as missing.
  clash.exec(QStringLiteral("CREATE TABLE staticlog (Id INTEGER)"));
  LogLines clashLog;
  run(clash, clashLog);
  const QStringList lines = clashLog.lines();
  // Two lines at least, so that the error and the end line checked below are separate entries.
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Ошибка создания таблицы:[") + schema::createJournalTable("StaticLog") +
                                  QStringLiteral("] err:[")))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(QLatin1Char(']')));
  EXPECT_EQ(lines.last(), kOk);
}

TEST(SchemaUpgrade, UnreadableMailTableStopsTheListAndFailedTemplateRepairEndsTheStep) {
  {
    Sett s;
    makeOldLayout(s);
    s.exec(QStringLiteral("DROP TABLE ReadMailPost"));
    // Now both mail tables need the repair: the first is gone and the second lacks its column. A
    // ReadMailClient left unchanged then proves that the list stopped at the first.
    s.exec(QStringLiteral("ALTER TABLE ReadMailClient DROP COLUMN NameMail"));
    LogLines log;
    run(s, log);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Ошибка подключения к базе:")));
    EXPECT_EQ(lines[1], kOk);  // the list stopped before ReadMailClient
    EXPECT_TRUE(s.rows(QStringLiteral("SELECT * FROM pragma_table_info('ReadMailClient') WHERE name='NameMail'")).isEmpty());
  }
  Sett s;
  makeOldLayout(s);
  s.exec(QStringLiteral("ALTER TABLE ShablonsCols RENAME TO ShablonsColsData"));
  // A view under the table's name can be read but not deleted from, so the repair finds its table
  // and then fails on the DELETE.
  s.exec(QStringLiteral("CREATE VIEW ShablonsCols AS SELECT * FROM ShablonsColsData"));
  LogLines log;
  QStringList boxes;
  run(s, log, &boxes);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Тут:[DELETE FROM ShablonsCols ")));
  EXPECT_TRUE(boxes[0].contains(QStringLiteral("] err:[")));
  // last() on an empty list is not allowed, so an empty log has to end the test here.
  ASSERT_FALSE(log.isEmpty());
  EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("Ошибка записи данных в таблицу ShablonsCols поста:")));
  for (const QString& line : log.lines()) EXPECT_FALSE(line.startsWith(QStringLiteral("Проверка таблиц")));
  // the columns of the mail tables wait for the next start
  EXPECT_TRUE(s.rows(QStringLiteral("SELECT * FROM pragma_table_info('ReadMailPost') WHERE name='NameMail'")).isEmpty());
}

namespace {

// Records on which thread each box was shown.
struct ThreadUi : UiSource {
  void inform(QWidget*, const QString&, const QString& text, UiIcon) override {
    texts.append(text);
    // Compares the calling thread with the one the application object belongs to, which is the
    // window thread.
    onWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  }
  QStringList texts;
  bool onWindowThread = false;
};

// Runs the event loop while waiting, because calls and messages from a worker reach this thread
// through it. The condition is asked once more at the end, so one that comes true right at the
// deadline still counts.
bool pumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return done();
}

}  // namespace

TEST(SchemaUpgrade, FailureBoxFromTheWorkerIsShownOnTheWindowThreadWhileTheWorkerWaits) {
  resetShutdownForTests();
  Sett s;
  makeOldLayout(s);
  s.exec(QStringLiteral("ALTER TABLE ShablonsCols RENAME TO ShablonsColsData"));
  s.exec(QStringLiteral("CREATE VIEW ShablonsCols AS SELECT * FROM ShablonsColsData"));
  // The worker gets just the path and opens the file itself: a Qt database connection may be used
  // only in the thread that created it.
  const QString path = s.db().databaseName();
  ThreadUi ui;
  ScopedSeam<UiSource> seam(&ui);
  LogLines log;
  std::atomic<bool> done{false};
  // Stays at -1 if the upgrade does not return, which the check for 1 below tells apart from a
  // return without a box.
  int boxesWhenReturned = -1;
  QThread* worker = QThread::create([&] {
    const QString name = QStringLiteral("worker");
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      db.setDatabaseName(path);
      db.open();
      // The callback hands the box over to the window thread and must come back only after it was
      // shown; the count on the next line is taken to prove this.
      schema::upgradeSettings(db, log, [](const QString& text) { runOnWindowThread([text] { Ui::inform(text); }); });
      boxesWhenReturned = ui.texts.size();
      db.close();
    }
    QSqlDatabase::removeDatabase(name);
    done = true;
  });
  worker->start();
  // A plain wait() here would block the window thread while the worker waits for that same thread
  // to show its box, and neither would go on.
  EXPECT_TRUE(pumpUntil([&] { return done.load(); }, 10000));
  worker->wait();
  delete worker;
  ASSERT_EQ(ui.texts.size(), 1);
  EXPECT_TRUE(ui.onWindowThread);
  EXPECT_EQ(boxesWhenReturned, 1);  // the worker went on only after the box
  EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("Ошибка записи данных в таблицу ShablonsCols поста:")));
}

namespace {

// A synchronisation window that keeps every message it gets.
class RecordingSync : public TFormSync {
 public:
  // Keeps a copy first and then passes the message on, so the window behaves as it would without
  // the recording.
  void dispatch(const WindowMessage& message) override {
    got.append({message.number, message.text, message.value});
    TFormSync::dispatch(message);
  }
  struct Got {
    int number;
    QString text;
    qint64 value;
  };
  QVector<Got> got;
};

}  // namespace

TEST(SchemaUpgrade, StartUpStepSixShowsItsTextAndMovesTheBarToSix) {
  resetShutdownForTests();
  RecordingSync window;
  windows().FormMain = nullptr;  // the steps themselves are tested above
  auto* worker = new TMyThread2(&window);
  worker->start();
  // The worker's messages are delivered by this pumping, so got fills up while the loop runs.
  EXPECT_TRUE(pumpUntil([&] { return worker->isFinished(); }, 10000));
  worker->wait();
  delete worker;
  // Ends as the index of the last matching message, or -1 if the text did not come.
  int shown = -1;
  for (int i = 0; i < window.got.size(); ++i)
    if (window.got[i].number == kMsgShowInfoLoad && window.got[i].text == QStringLiteral("Проверка таблиц")) shown = i;
  ASSERT_GE(shown, 0);
  // the next position sent after the step's text is 6
  int position = -1;
  // The loop stops at the first position message after the text, so a different number sent in
  // between would be caught.
  for (int i = shown + 1; i < window.got.size() && position < 0; ++i)
    if (window.got[i].number == kMsgSyncProgressPos) position = int(window.got[i].value);
  EXPECT_EQ(position, 6);
  // Workers are stopped before the shutdown state is reset, so that none is left running into the
  // next test.
  stopAllWorkers(2000);
  resetShutdownForTests();
}
