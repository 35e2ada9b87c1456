// Loading the clients and posts directories: the replies' cases into load_client,
// load_post and the lists; the grids with hidden deleted rows; a load from a worker.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <atomic>

#include "DirectoryTestSupport.h"

namespace tv::test {
namespace {

using directory::Kind;
using directory::LoadResult;

class Loading : public DirectoryTest {};

QStringList row(const DirectoryTable& t, int r) { return t.value(r); }

TEST_F(Loading, ReplyCasesIntoTheDirectoriesAndLists) {
  struct Case {
    const char* name;
    Kind kind;
    StandInReply reply;
    // Counts deleted records too. In "clients mixed flags" the flags 0, 1 and empty give 3
    // records, but the client lists take just ids 1 and 3: flag "1" alone keeps a client out.
    int records;           // records in the table afterwards
    QStringList listIds;   // id_client_data, or id_post_data
    // Stricter than listIds: of the posts 7 (no flag), 8 (flag 0) and 9 (flag 1), all three reach
    // id_post_data, but only 8 gets into the combo, so a missing flag does not count as "0" here.
    QStringList comboIds;  // id_post_combo (posts)
    // Tells an empty reply from a text without records. The two kinds differ on the latter:
    // clients end with one record and one empty id, posts with none.
    LoadResult::Outcome outcome;
  } cases[] = {
      {"clients all deleted",
       Kind::Clients,
       StandInReply::cp1251(clientRec("A", "1", "1") + clientRec("B", "2", "1") + clientRec("C", "3", "1")),
       3,
       {},
       {},
       LoadResult::Outcome::Records},
      {"clients mixed flags",
       Kind::Clients,
       StandInReply::cp1251(clientRec("A", "1", "0") + clientRec("B", "2", "1") + clientRec("C", "3", "")),
       3,
       {"1", "3"},
       {},
       LoadResult::Outcome::Records},
      {"clients without <br>",
       Kind::Clients,
       StandInReply::cp1251("<NC>A</NC><ID>1</ID><DLT>0</DLT>"),
       1,
       {""},
       {},
       LoadResult::Outcome::NoRecords},
      {"posts without <br>",
       Kind::Posts,
       StandInReply::cp1251("<NP>A</NP><ID>1</ID><DLT>0</DLT>"),
       0,
       {},
       {},
       LoadResult::Outcome::NoRecords},
      {"posts empty reply",
       Kind::Posts,
       StandInReply::cp1251(""),
       0,
       {},
       {},
       LoadResult::Outcome::EmptyReply},
      {"post without <DLT>",
       Kind::Posts,
       StandInReply::cp1251(postRec("P1", "7", QString(), "p1@x") + postRec("P2", "8", "0", "p2@x") +
                            postRec("P3", "9", "1")),
       3,
       {"7", "8", "9"},
       {"8"},
       LoadResult::Outcome::Records},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // a previous state that the load replaces
    DirectoryTable table = directory::postsFromRecords({postRec("old", "99", "0")});
    PostClientLists l;
    // Old id 99 makes a load that forgets to clear visible: the posts cases with no records expect
    // empty lists, not the old entry.
    l.id_post_data = l.id_post_combo = {"99"};
    s.on("/log.php", c.kind == Kind::Clients ? "ZAPCL" : "ZAPPS", c.reply);
    const LoadResult r = directory::load(c.kind, kIdent);
    EXPECT_EQ(r.outcome, c.outcome);
    directory::applyLoad(c.kind, r, table, l);
    EXPECT_EQ(directory::recordCount(table), c.records);
    if (c.kind == Kind::Clients) {
      EXPECT_EQ(l.id_client_data, c.listIds);
      // The client lists run in parallel, so names and flags must have exactly one entry for each
      // id.
      EXPECT_EQ(l.name_client_data.size(), c.listIds.size());
      EXPECT_EQ(l.del_client_data.size(), c.listIds.size());
    } else {
      EXPECT_EQ(l.id_post_data, c.listIds);
      EXPECT_EQ(l.del_post_data.size(), c.listIds.size());
      EXPECT_EQ(l.id_post_combo, c.comboIds);
      EXPECT_EQ(l.email_post_combo.size(), c.comboIds.size());
    }
    // The closing line is the same for all outcomes in the table; r.outcome is what tells them
    // apart, not the log.
    EXPECT_EQ(r.log.last(), c.kind == Kind::Clients ? "Загрузка клиентов:Ok" : "Данные по посту:Ok");
  }

  // The post rows land in their documented rows; the combo e-mail is the post's own.
  s.on("/log.php", "ZAPPS", StandInReply::cp1251(postRec("P2", "8", "0", "p2@x", "10101", "6")));
  DirectoryTable t;
  PostClientLists l;
  directory::applyLoad(Kind::Posts, directory::load(Kind::Posts, kIdent), t, l);
  // The table is turned on its side: rows are fields and column 0 is the single record. Row 1
  // holds the name, 4 the e-mail, 6 the id and 8 the deletion flag; rows 0 and 3 stay empty.
  const QStringList expected = {"", "P2", "10101", "", "p2@x", "адрес P2", "8", "6", "0"};
  for (int r = 0; r < 9; ++r) EXPECT_EQ(row(t, r).value(0), expected[r]) << r;
  EXPECT_EQ(l.email_post_combo, QStringList{"p2@x"});

  // The request: the key with the identity, the readers' character set.
  const StandInRequest got = s.lastRequest();
  EXPECT_EQ(got.fields.size(), 1);
  EXPECT_EQ(got.field("ZAPPS"), kIdent);
  EXPECT_EQ(got.header("Accept-Charset"), "utf8");
}

// Clients differ from posts here: an empty reply for posts clears the table and lists, while for
// clients the previous record and id stay.
TEST_F(Loading, EmptyClientsReplyKeepsEverything) {
  DirectoryTable table = directory::clientsFromRecords({clientRec("A", "1", "0")});
  PostClientLists l;
  l.id_client_data = {"1"};
  s.on("/log.php", "ZAPCL", StandInReply::cp1251(""));
  directory::applyLoad(Kind::Clients, directory::load(Kind::Clients, kIdent), table, l);
  EXPECT_EQ(directory::recordCount(table), 1);
  EXPECT_EQ(l.id_client_data, QStringList{"1"});
}

TEST_F(Loading, FailedAndOfflineLoadsChangeNothingAndSayWhy) {
  makeWindows();
  // One known record and id are put in first, so that "unchanged" can be told from "emptied" after
  // the failed load.
  shell().start.load_client = directory::clientsFromRecords({clientRec("A", "1", "0")});
  lists().id_client_data = {"1"};

  s.on("/log.php", "ZAPCL", StandInReply::error(500, "boom"));
  inst->ReadClients();
  EXPECT_EQ(inst->PanInfo->text(), "Не удалось загрузить данные по клиентам");
  const QStringList log = shell().start.LogSync.lines();
  // Must stop the test on a wrong count, because log[0] and log[1] below would otherwise index
  // past the end.
  ASSERT_EQ(log.size(), 2);
  EXPECT_TRUE(log[0].startsWith("Ошибка загрузки клиентов:")) << log[0].toStdString();
  // A text longer than the bare prefix means that a reason follows it.
  EXPECT_GT(log[0].size(), QString("Ошибка загрузки клиентов:").size());
  // The Ok line closes a failed load as well, so the error line before it is the one that reports
  // the failure.
  EXPECT_EQ(log[1], "Загрузка клиентов:Ok");
  EXPECT_EQ(directory::recordCount(shell().start.load_client), 1);
  EXPECT_EQ(lists().id_client_data, QStringList{"1"});

  shell().start.LogSync.clear();
  s.on("/log.php", "ZAPPS", StandInReply::error(404));
  inst->ReadPost();
  EXPECT_EQ(inst->PanInfo->text(), "Не удалось загрузить данные по посту");
  // value() returns an empty string for a missing line, so a short log fails the comparison
  // instead of going out of range.
  EXPECT_TRUE(shell().start.LogSync.lines().value(0).startsWith("Не удалось загрузить данные по посту:"));
  EXPECT_EQ(shell().start.LogSync.lines().value(1), "Данные по посту:Ok");

  // Offline: one status text, no log line, nothing sent.
  shell().start.LogSync.clear();
  // The two failed loads above did reach the server; without this the count of 0 below could not
  // hold.
  s.clearRequests();
  FixedConnectivity off(false);
  ScopedSeam<ConnectivitySource> seam(&off);
  inst->ReadClients();
  EXPECT_EQ(inst->PanInfo->text(), "Нет соединения с интернетом");
  EXPECT_TRUE(shell().start.LogSync.isEmpty());
  EXPECT_EQ(s.requestCount(), 0);
}

TEST_F(Loading, GridNumbersShownRowsWithoutGapsAndPaintsDeletedOnes) {
  makeWindows();
  s.on("/log.php", "ZAPCL",
       StandInReply::cp1251(clientRec("A", "1", "0", "111", "adrA", "a@x", "nA") + clientRec("B", "2", "1") +
                            clientRec("C", "3", "0", "333", "adrC", "c@x", "nC")));
  inst->ReadClients();
  inst->WriteGridClient();
  QTableWidget* g = inst->SGClient;
  ASSERT_EQ(g->rowCount(), 3);
  // Column 8 carries the deletion flag. Nothing is hidden yet, so record B still stands in grid
  // row 1.
  EXPECT_EQ(g->item(1, 8)->text(), "1");

  dirs().s1_row = 5;              // beyond the rows: nothing is selected again
  // The click alone redraws the grid, with no WriteGridClient call from the test.
  inst->CheckDelClient->click();  // hide deleted ones
  EXPECT_EQ(dirs().chek_hide_client, 1);
  ASSERT_EQ(g->rowCount(), 2);
  EXPECT_EQ(g->item(0, 0)->text(), "1");
  // With B hidden, C moves up to grid row 1 and is numbered 2, while its id in column 5 remains 3.
  // The shown number is therefore no key to the record.
  EXPECT_EQ(g->item(1, 0)->text(), "2");
  EXPECT_EQ(g->item(1, 1)->text(), "C");
  // the hidden cells hold the record's own data
  EXPECT_EQ(g->item(1, 5)->text(), "3");
  EXPECT_EQ(g->item(1, 6)->text(), "nC");
  EXPECT_EQ(g->item(1, 4)->text(), "c@x");
  EXPECT_TRUE(g->selectedItems().isEmpty());
  for (int c = 5; c < 9; ++c) EXPECT_TRUE(g->isColumnHidden(c));
  // the box was saved in the work space
  EXPECT_TRUE(QFile::exists(workspace::filePath()));

  // every record deleted and hidden: one empty row
  s.on("/log.php", "ZAPCL", StandInReply::cp1251(clientRec("A", "1", "1") + clientRec("B", "2", "1")));
  // The hide box is still on from the click above, which is why two deleted records leave nothing
  // to show.
  inst->ReadClients();
  inst->WriteGridClient();
  ASSERT_EQ(g->rowCount(), 1);
  EXPECT_EQ(g->item(0, 0)->text(), "");
  EXPECT_TRUE(lists().id_client_data.isEmpty());

  // a reply without records: one row numbered 1 with empty cells
  inst->CheckDelClient->click();
  s.on("/log.php", "ZAPCL", StandInReply::cp1251("<NC>A</NC>"));
  inst->ReadClients();
  inst->WriteGridClient();
  ASSERT_EQ(g->rowCount(), 1);
  // The number separates this case from the all-hidden one: here a record with empty fields exists
  // and is counted, there even the number cell is empty.
  EXPECT_EQ(g->item(0, 0)->text(), "1");
  EXPECT_EQ(g->item(0, 1)->text(), "");

  // the remembered row that still exists is selected again; 7 of 7 rows is not
  QString seven;
  // Gives N0 to N6 with ids 1 to 7, none deleted. Valid grid rows are 0 to 6, so the two values of
  // s1_row below sit on either side of the limit.
  for (int i = 0; i < 7; ++i) seven += clientRec(QString("N%1").arg(i), QString::number(i + 1), "0");
  s.on("/log.php", "ZAPCL", StandInReply::cp1251(seven));
  inst->ReadClients();
  dirs().s1_row = 6;
  inst->WriteGridClient();
  EXPECT_EQ(g->currentRow(), 6);
  dirs().s1_row = 7;
  inst->WriteGridClient();
  EXPECT_TRUE(g->selectedItems().isEmpty());
}

TEST_F(Loading, ClickShowsRestoreForADeletedRow) {
  makeWindows();
  s.on("/log.php", "ZAPCL", StandInReply::cp1251(clientRec("A", "1", "0") + clientRec("B", "2", "1")));
  inst->ReadClients();
  inst->WriteGridClient();
  inst->SGClient->setCurrentCell(1, 1);
  // Called directly because setCurrentCell moves the current cell without emitting a click.
  inst->SGClientClick();
  EXPECT_EQ(inst->SBDelClient->text(), "Восстановить");
  inst->SGClient->setCurrentCell(0, 1);
  inst->SGClientClick();
  EXPECT_EQ(inst->SBDelClient->text(), "Удалить");
}

TEST_F(Loading, LoadOnAWorkerHandsTheDataToTheWindowThread) {
  makeWindows();
  // The delay keeps the worker inside ReadPost for a while, so the window thread is already
  // waiting when the data arrives.
  s.on("/log.php", "ZAPPS", StandInReply::cp1251(postRec("P1", "7", "0", "p@x")).after(100));
  s.on("/log.php", "ZAPCL", StandInReply::cp1251(clientRec("A", "1", "0")));
  // Written by the worker and read by the window thread, hence atomic. It is set last, after both
  // loads have returned.
  std::atomic<bool> done{false};
  QThread* worker = QThread::create([&] {
    inst->ReadPost();
    inst->ReadClients();
    done = true;
  });
  worker->start();
  // Comes before worker->wait(), which blocks this thread without processing events: work handed
  // over to the window thread could not run during it.
  waitFor([&] { return done.load(); }, 10000);
  worker->wait();
  // QThread::create leaves the object to the caller, and a QThread must not be destroyed while it
  // runs, so the delete follows wait().
  delete worker;
  ASSERT_TRUE(done);
  EXPECT_EQ(lists().id_post_combo, QStringList{"7"});
  EXPECT_EQ(lists().id_client_data, QStringList{"1"});
  EXPECT_EQ(directory::recordCount(shell().start.load_post), 1);
  // The posts line comes first although its reply is the delayed one: the worker makes the two
  // loads one after the other.
  EXPECT_EQ(shell().start.LogSync.lines(), (QStringList{"Данные по посту:Ok", "Загрузка клиентов:Ok"}));
}

}  // namespace
}  // namespace tv::test
