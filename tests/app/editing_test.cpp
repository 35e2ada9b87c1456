// Saving, deleting and restoring clients and posts, their further addresses, and the
// main window's lists.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "DirectoryTestSupport.h"

namespace tv::test {
namespace {

using directory::Kind;

class Editing : public DirectoryTest {
 protected:
  void fillClient(const QString& name) {
    client->Edit1->setText(name);
    client->Edit2->setText("+7 900");
    // The ampersand separates fields in a form body, so this address arrives whole only if it was
    // encoded before sending.
    client->Edit3->setText("Москва & Ко");
    client->Edit4->setText("a@b.ru");
    client->Edit5->setText("примечание");
  }
  // ShablonsClient / ShablonsPost rows: (owner id, DelTrue)
  void addTemplates(Kind kind, const QStringList& ids) {
    // The id is bound as a value because one test uses an id with quotes in it. DelTrue is not
    // given, so a new row starts with the default of the schema, which the tests expect to be 0.
    QSqlQuery q(Db::connection(DbFile::Sett));
    for (const QString& id : ids) {
      q.prepare(kind == Kind::Clients ? "INSERT INTO ShablonsClient (ShablonNames, IdClients) VALUES ('t', ?)"
                                      : "INSERT INTO ShablonsPost (ShablonNames, IdPost) VALUES ('t', ?)");
      q.addBindValue(id);
      ASSERT_TRUE(q.exec());
    }
  }
  // Maps each owner id to its DelTrue. Rows of the same owner overwrite one another, so give an
  // owner one template only if each mark matters.
  QMap<QString, int> marks(Kind kind) {
    QMap<QString, int> m;
    QSqlQuery q(Db::connection(DbFile::Sett));
    q.exec(kind == Kind::Clients ? "SELECT IdClients, DelTrue FROM ShablonsClient"
                                 : "SELECT IdPost, DelTrue FROM ShablonsPost");
    while (q.next()) m[q.value(0).toString()] = q.value(1).toInt();
    return m;
  }
};

TEST_F(Editing, AddedClientTakesTheReplyAsIdAndTheNextSaveChangesIt) {
  makeWindows();
  // The trailing blank is deliberate: the reply is taken over as the id unchanged, and the next
  // save sends "12 " back to the service.
  s.on("/log.php", "ClientAdd", StandInReply::text("12 "));
  s.on("/log.php", "ClientUp", StandInReply::text(""));
  s.on("/log.php", "ZAPCL", StandInReply::cp1251(clientRec("Новый", "12", "0")));
  fillClient("Новый");
  client->SpeedButton2Click();
  EXPECT_EQ(dirs().id_client_ed, "12 ");
  EXPECT_EQ(ui.texts("inform"), QStringList{"Данные сохранены!"});
  // This "12" has no blank because it comes from the reloaded record, not from the reply to the
  // add.
  EXPECT_EQ(lists().id_client_data, QStringList{"12"});  // reloaded
  // the address grid opens for the new record
  EXPECT_TRUE(client->StringGrid2->isEnabled());
  EXPECT_TRUE(client->SpeedButton3->isEnabled());
  // Deleting an address needs a chosen row, so this button stays off although the grid is open.
  EXPECT_FALSE(client->SpeedButton5->isEnabled());

  // The add is the first request; the reload that follows comes after it in the list.
  const StandInRequest add = s.requests()[0];
  // The lists are compared in order, so the order of the form fields is fixed here as well as
  // their values.
  EXPECT_EQ(add.fields, (QList<QPair<QString, QString>>{{"ClientAdd", "go"},
                                                        {"glident", kIdent},
                                                        {"clientname", "Новый"},
                                                        {"phone", "+7 900"},
                                                        {"address", "Москва & Ко"},
                                                        {"emailclient", "a@b.ru"},
                                                        {"notes", "примечание"}}));
  EXPECT_FALSE(add.hasHeader("Accept-Charset"));

  // Drops the first save's message, so the check at the end sees only that of the second.
  ui.clear();
  client->SpeedButton2Click();
  // The request log still holds the first save and its reload, so the loop searches by key and
  // keeps the last ClientUp.
  StandInRequest up;
  for (const StandInRequest& r : s.requests())
    if (r.key() == "ClientUp") up = r;
  EXPECT_EQ(up.key(), "ClientUp");
  EXPECT_EQ(up.field("ClientUp"), "12 ");
  EXPECT_EQ(up.fields.size(), 6);
  EXPECT_EQ(ui.texts("inform"), QStringList{"Данные сохранены!"});
}

TEST_F(Editing, ErrorRepliesShowTheirTextAlone) {
  makeWindows();
  // The reply contains a number but is not one. It has to be shown as an error and not taken for
  // an id.
  s.on("/log.php", "ClientAdd", StandInReply::text("Duplicate 12"));
  fillClient("X");
  client->SpeedButton2Click();
  EXPECT_EQ(inst->PanInfo->text(), "Ошибка:Duplicate 12");
  // With the id still empty, the next press of the button is an add again and not a change of some
  // record.
  EXPECT_TRUE(dirs().id_client_ed.isEmpty());
  EXPECT_EQ(ui.count("inform"), 0);
  EXPECT_EQ(requestsWithKey("ZAPCL"), 0);

  s.on("/log.php", "ClientAdd", StandInReply::error(500));
  client->SpeedButton2Click();
  EXPECT_TRUE(inst->PanInfo->text().startsWith("Ошибка:Ошибка сервера"))
      << inst->PanInfo->text().toStdString();
  EXPECT_EQ(ui.count("inform"), 0);
  // the fields stay as typed for another try
  EXPECT_EQ(client->Edit1->text(), "X");

  // offline: nothing sent
  s.clearRequests();
  // Declared before the seam that points to it, so the seam is undone first when the test ends.
  FixedConnectivity off(false);
  ScopedSeam<ConnectivitySource> seam(&off);
  client->SpeedButton2Click();
  EXPECT_EQ(inst->PanInfo->text(), "Нет соединения с интернетом");
  EXPECT_EQ(s.requestCount(), 0);
}

TEST_F(Editing, WeeksFieldLosesItsBlanksAndDefaultsToFour) {
  makeWindows();
  // The service answers each add with the id 5, and the reload that follows finds that post.
  s.on("/log.php", "PostAdd", StandInReply::text("5"));
  s.on("/log.php", "ZAPPS", StandInReply::cp1251(postRec("P", "5", "0")));
  // Blanks are removed inside the text too, so " 1 2 " becomes "12". Text of blanks only counts as
  // empty and gives 4.
  struct Case {
    QString typed, sent;
  } cases[] = {{" 1 2 ", "12"}, {"", "4"}, {"   ", "4"}, {"8", "8"}};
  for (const Case& c : cases) {
    // The pass before left its new id here, and with an id the save would send PostUp instead of
    // PostAdd.
    dirs().id_post_ed.clear();
    post->Edit1->setText("P");
    post->Edit6->setText(c.typed);
    // Makes request 0 the add of this pass. value(0) gives an empty request when none was sent, so
    // the comparison fails without a crash.
    s.clearRequests();
    post->SpeedButton2Click();
    EXPECT_EQ(s.requests().value(0).field("TimeWork"), c.sent) << c.typed.toStdString();
    // The field shows the value that was sent, so the user sees the default that was filled in.
    EXPECT_EQ(post->Edit6->text(), c.sent);
  }
  EXPECT_EQ(inst->PanInfo->text(), "Добавлен новый пост:P");
  EXPECT_EQ(s.requests().value(0).fields.size(), 8);
  EXPECT_EQ(s.requests().value(0).key(), "PostAdd");
}

TEST_F(Editing, PostChangeTimingOutShowsItsErrorAndReloadsNothing) {
  makeWindows();
  // A set id turns the save into a change of post 7.
  dirs().id_post_ed = "7";
  s.on("/log.php", "PostUp", StandInReply::hang());
  post->Edit1->setText("P");
  post->SpeedButton2Click();  // waits the read time-out of 5 s
  EXPECT_TRUE(inst->PanInfo->text().startsWith("Ошибка обновления поста:"))
      << inst->PanInfo->text().toStdString();
  // The text must be longer than its prefix, which means that a reason for the failure follows it.
  EXPECT_GT(inst->PanInfo->text().size(), QString("Ошибка обновления поста:").size());
  EXPECT_EQ(requestsWithKey("ZAPPS"), 0);
  EXPECT_EQ(ui.count("inform"), 0);

  // The text of a successful reply to PostUp isn't examined: even this word counts as a saved
  // change.
  s.on("/log.php", "PostUp", StandInReply::text("ignored"));
  s.on("/log.php", "ZAPPS", StandInReply::cp1251(postRec("P", "7", "0")));
  post->SpeedButton2Click();
  EXPECT_EQ(inst->PanInfo->text(), "Пост обновлен:P");
  EXPECT_EQ(s.lastRequest().key(), "ZAPPS");  // reloaded
  EXPECT_EQ(ui.texts("inform"), QStringList{"Данные сохранены!"});
}

TEST_F(Editing, DeletingMarksOnlyThatIdsTemplatesOnceTheServiceTookIt) {
  makeWindows();
  // If this id were pasted into the SQL text, its quotes would turn the condition into one that is
  // true for every row, and the templates of 5 and 6 would be marked as well. Bound as a value, it
  // matches only itself.
  const QString quoted = "5' OR '1'='1";
  addTemplates(Kind::Clients, {"5", quoted, "6"});
  s.on("/log.php", "ZAPCL",
       StandInReply::cp1251(clientRec("Альфа", quoted, "0") + clientRec("Бета", "6", "1")));
  s.on("/log.php", "ClientDel", StandInReply::text(""));
  inst->ReadClients();
  inst->WriteGridClient();

  // the answer No: nothing is sent, nothing marked
  inst->SGClient->setCurrentCell(0, 1);
  // The answer must be queued before the click, because the handler asks its question and goes on
  // within the same call.
  ui.enqueueAnswer(UiNo);
  s.clearRequests();
  inst->SBDelClientClick();
  ASSERT_EQ(ui.count("ask"), 1);
  EXPECT_EQ(ui.calls()[0].text, "Удалить клиента:Альфа?");
  EXPECT_EQ(ui.calls()[0].title, "Предупреждение!");
  EXPECT_EQ(ui.calls()[0].icon, UiIcon::Warning);
  // The answer No ends the handler before any request, so there is no reload either.
  EXPECT_EQ(s.requestCount(), 0);

  ui.clear();
  ui.enqueueAnswer(UiYes);
  inst->SBDelClientClick();
  const StandInRequest del = s.requests().value(0);
  // The id goes out exactly as it is, quotes included, and delrec "1" stands for deletion.
  EXPECT_EQ(del.fields,
            (QList<QPair<QString, QString>>{{"ClientDel", quoted}, {"glident", kIdent}, {"delrec", "1"}}));
  // Only the row with the quoted id changes; 5, which that id begins with, keeps its 0.
  EXPECT_EQ(marks(Kind::Clients), (QMap<QString, int>{{"5", 0}, {quoted, 1}, {"6", 0}}));
  EXPECT_GE(requestsWithKey("ZAPCL"), 1);  // reloaded

  // restoring the deleted row: its prompt and the flag 0
  inst->WriteGridClient();
  // Row 1 is Бета, whose record has the deleted flag "1". The same button restores such a row: it
  // asks another question and sends delrec "0".
  inst->SGClient->setCurrentCell(1, 1);
  ui.clear();
  ui.enqueueAnswer(UiYes);
  s.clearRequests();
  inst->SBDelClientClick();
  EXPECT_EQ(ui.calls().value(0).text, "Восстановить клиента:Бета?");
  EXPECT_EQ(s.requests().value(0).field("delrec"), "0");
}

// The local marks follow the service: they change only once it has accepted the deletion. Clients
// and posts differ in what happens after a refusal, so both are tried.
TEST_F(Editing, FailedDeletionLeavesTemplatesUnmarked) {
  makeWindows();
  addTemplates(Kind::Clients, {"5"});
  addTemplates(Kind::Posts, {"8"});
  s.on("/log.php", "ZAPCL", StandInReply::cp1251(clientRec("A", "5", "0")));
  s.on("/log.php", "ZAPPS", StandInReply::cp1251(postRec("P", "8", "0")));
  s.on("/log.php", "ClientDel", StandInReply::error(500));
  s.on("/log.php", "PostDel", StandInReply::error(500));
  inst->ReadClients();
  inst->ReadPost();
  inst->WriteGridClient();
  inst->WriteGridPost();

  // a client: the failure is told, the directory reloaded, the templates untouched
  inst->SGClient->setCurrentCell(0, 1);
  ui.enqueueAnswer(UiYes);
  s.clearRequests();
  inst->SBDelClientClick();
  EXPECT_EQ(marks(Kind::Clients).value("5"), 0);
  // The request for the list comes even after a failed ClientDel, since a client's deletion
  // reloads in either case.
  EXPECT_GE(requestsWithKey("ZAPCL"), 1);
  EXPECT_TRUE(inst->PanInfo->text().startsWith("Ошибка:"));

  // a post: the error box, no reload
  inst->SGPost->setCurrentCell(0, 1);
  ui.clear();
  ui.enqueueAnswer(UiYes);
  s.clearRequests();
  inst->SBDelPostClick();
  EXPECT_EQ(ui.calls().value(0).text, "Удалить пост:P?");
  EXPECT_EQ(ui.count("inform"), 1);
  // Call 0 is the question and call 1 the message box, which is told apart by its title.
  EXPECT_EQ(ui.calls().value(1).title, "Ошибка");
  EXPECT_EQ(marks(Kind::Posts).value("8"), 0);
  // The single request is PostDel itself; a reload would make it two.
  EXPECT_EQ(s.requestCount(), 1);

  // an unfinished redirect counts as taken
  s.on("/log.php", "PostDel", StandInReply::error(302));
  ui.clear();
  ui.enqueueAnswer(UiYes);
  inst->SBDelPostClick();
  EXPECT_EQ(marks(Kind::Posts).value("8"), 1);
  EXPECT_EQ(ui.count("inform"), 0);
}

TEST_F(Editing, FurtherAddresses) {
  makeWindows();
  // The id keeps the blank from the service's reply, and the requests below are expected to carry
  // it unchanged.
  dirs().id_client_ed = "12 ";
  // The second record has neither a name nor an address id, the case of a row that can be shown
  // but not deleted.
  s.on("/log.php", "ZAPCSADD",
       StandInReply::cp1251("<NP>Иван</NP><EP>i@x</EP><ID>31</ID><br><NP></NP><EP>e@x</EP><ID></ID><br>"));
  s.on("/log.php", "SAVEADDCL", StandInReply::text(""));
  s.on("/log.php", "ClientDelMail", StandInReply::text(""));
  inst->ReadAddClientEmail();
  QTableWidget* g = client->StringGrid2;
  ASSERT_EQ(g->rowCount(), 2);
  // Column 0 holds the running number, counted from 1, column 2 the address and column 3 the id
  // that a deletion needs.
  EXPECT_EQ(g->item(0, 0)->text(), "1");
  EXPECT_EQ(g->item(0, 2)->text(), "i@x");
  EXPECT_EQ(g->item(0, 3)->text(), "31");
  EXPECT_EQ(s.lastRequest().field("ZAPCSID"), "12 ");

  // "Удалить" on a row without an address id does nothing; with one it removes it
  s.clearRequests();
  // Row 1 is made current without the click handler, and its id cell is empty.
  g->setCurrentCell(1, 1);
  client->SpeedButton5Click();
  EXPECT_EQ(s.requestCount(), 0);
  g->setCurrentCell(0, 1);
  // The click handler takes up the row's id and enables the button; making the cell current does
  // not stand in for it here.
  client->StringGrid2Click();
  EXPECT_TRUE(client->SpeedButton5->isEnabled());
  client->SpeedButton5Click();
  EXPECT_EQ(s.requests().value(0).fields,
            (QList<QPair<QString, QString>>{{"glident", kIdent}, {"ClientDelMail", "31"}}));
  // After a deletion the choice is forgotten, so the button stays off and the old id can't be sent
  // again until another row is clicked.
  EXPECT_FALSE(client->SpeedButton5->isEnabled());
  EXPECT_TRUE(dirs().id_clientmail_del.isEmpty());

  // the address window: no "@", nothing sent, the window stays
  dirs().add_emal_who = true;
  s.clearRequests();
  addEmail->Edit4->setText("Имя");
  addEmail->Edit5->setText("нет-собаки");
  addEmail->SpeedButton2Click();
  EXPECT_EQ(ui.texts("inform"), QStringList{"Не верный емайл адрес"});
  EXPECT_EQ(s.requestCount(), 0);
  // The window was never executed, so its result is still the initial one, and it must not become
  // Accepted by a refused address.
  EXPECT_NE(addEmail->result(), QDialog::Accepted);
  addEmail->Edit5->setText("");
  addEmail->SpeedButton2Click();
  // The count includes the first refusal, because the recorded calls were not cleared in between.
  EXPECT_EQ(ui.count("inform"), 2);
  EXPECT_EQ(s.requestCount(), 0);

  // a good address is added to the client and the grid read again
  addEmail->Edit5->setText("new@x");
  addEmail->SpeedButton2Click();
  // Here the key field carries the workstation's identifier as its value, and the client's id
  // comes last as idclient.
  EXPECT_EQ(s.requests().value(0).fields,
            (QList<QPair<QString, QString>>{
                {"SAVEADDCL", kIdent}, {"addname", "Имя"}, {"addeml", "new@x"}, {"idclient", "12 "}}));
  // The read follows the write, so the grid is filled from the service and not from what was
  // typed.
  EXPECT_EQ(s.requests().value(1).key(), "ZAPCSADD");
  EXPECT_EQ(addEmail->result(), QDialog::Accepted);

  // nothing is sent for a record not saved yet
  dirs().id_client_ed.clear();
  s.clearRequests();
  inst->AddClientEmail();
  EXPECT_EQ(s.requestCount(), 0);

  // a failed read says so
  dirs().id_post_ed = "8";
  // Reading and writing have different messages, so the status line tells which of the two failed.
  s.on("/log.php", "ZAPPSADD", StandInReply::error(500));
  inst->ReadAddPostEmail();
  EXPECT_EQ(inst->PanInfo->text(), "Ошибка чтения доп. адресов!");
  s.on("/log.php", "SAVEADD", StandInReply::error(500));
  inst->AddPostEmail();
  EXPECT_EQ(inst->PanInfo->text(), "Не удалось записать емайл поста!");
}

// Changing an address needs a row that has one. Row 0 has an empty cell in the address column and
// row 1 a filled one, so only the second click may enable the change button.
TEST_F(Editing, PostEditorEnablesChangeOnlyForARowWithAnEmail) {
  makeWindows();
  post->resetAddresses(true);
  QTableWidget* g = post->StringGrid2;
  g->setRowCount(2);
  g->setItem(0, 2, new QTableWidgetItem(""));
  g->setItem(1, 2, new QTableWidgetItem("p@x"));
  g->setCurrentCell(0, 1);
  post->StringGrid2Click();
  EXPECT_FALSE(post->SpeedButton4->isEnabled());
  g->setCurrentCell(1, 1);
  post->StringGrid2Click();
  EXPECT_TRUE(post->SpeedButton4->isEnabled());
  EXPECT_TRUE(post->SpeedButton5->isEnabled());
}

TEST_F(Editing, ChangeEditorOpensWithTheRowsFields) {
  makeWindows();
  s.on("/log.php", "ZAPPS", StandInReply::cp1251(postRec("P", "8", "0", "p@x", "10101", "3")));
  s.on("/log.php", "ZAPPSADD", StandInReply::cp1251(""));
  inst->ReadPost();
  inst->WriteGridPost();
  inst->SGPost->setCurrentCell(0, 1);
  // Filled by the timer on its first tick after the editor shows. It also serves as the flag that
  // the reading is done.
  QString seen;
  // read once the editor shows (its further addresses are read before, while the
  // window keeps handling events)
  QTimer onShown;
  onShown.setInterval(5);
  // SpeedButton10Click doesn't return while the editor is open, so the fields are read from a
  // timer that runs inside that call.
  QObject::connect(&onShown, &QTimer::timeout, post.get(), [&] {
    // Ticks come before the window shows and may come again after it was read; both are ignored.
    if (!post->isVisible() || !seen.isEmpty()) return;
    seen = post->windowTitle() + "|" + post->Edit1->text() + "|" + post->Edit2->text() + "|" +
           post->Edit4->text() + "|" + post->Edit5->text() + "|" + post->Edit6->text();
    // Closes the editor. Without this the call that opened it would not return and the test would
    // hang.
    post->SpeedButton1Click();
  });
  // Must be started before the click, because the next line returns only after the editor has
  // closed.
  onShown.start();
  inst->SpeedButton10Click();
  EXPECT_EQ(seen, "Изменить|P|10101|адрес P|p@x|3");
  EXPECT_EQ(dirs().id_post_ed, "8");
}

// While the editor waits for the record's further addresses the window takes clicks; a
// tick of "Скрыть удаленные" then rewrites the grid under the remembered row. The editor
// still opens with the fields of the record whose id it edits.
TEST_F(Editing, ChangeEditorKeepsItsRecordWhenTheGridIsRewrittenDuringTheWait) {
  makeWindows();
  // The deleted post 7 stands in row 0 and the active post 8 in row 1. Hiding deleted posts moves
  // 8 into row 0, the very row that was chosen.
  s.on("/log.php", "ZAPPS",
       StandInReply::cp1251(postRec("Удаленный", "7", "1", "d@x") + postRec("Живой", "8", "0", "p@x")));
  // The delay of 600 ms keeps the editor waiting long enough for a timer tick every 5 ms to act in
  // the meantime.
  s.on("/log.php", "ZAPPSADD", StandInReply::cp1251("").after(600));
  inst->ReadPost();
  inst->WriteGridPost();
  ASSERT_EQ(inst->SGPost->item(0, 1)->text(), QStringLiteral("Удаленный"));
  inst->SGPost->setCurrentCell(0, 1);
  QString seen;
  bool ticked = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, post.get(), [&] {
    // The request's arrival shows that the wait has begun. An earlier click would change the grid
    // before the editor had picked its record.
    if (!ticked && requestsWithKey("ZAPPSADD") == 1) {
      ticked = true;
      inst->CheckDelPost->click();  // the deleted post leaves the grid: row 0 is another one
    }
    if (!post->isVisible() || !seen.isEmpty()) return;
    seen = post->Edit1->text() + "|" + post->Edit5->text();
    post->SpeedButton1Click();
  });
  poll.start();
  inst->SpeedButton10Click();
  ASSERT_TRUE(ticked);
  // Shows that the grid really was rewritten, without which the checks below would prove nothing.
  EXPECT_EQ(inst->SGPost->item(0, 1)->text(), QStringLiteral("Живой"));
  EXPECT_EQ(dirs().id_post_ed, "7");
  // The fields must belong to the id. Reading row 0 again after the wait would give "Живой|p@x",
  // and saving that would write post 8's data into post 7.
  EXPECT_EQ(seen, QStringLiteral("Удаленный|d@x"));
}

TEST_F(Editing, ListsKeepActiveClientsOrAllAndFillTheMailPage) {
  makeWindows();
  // The main window gets no pointer to these widgets and has to find them by object name, so the
  // names must match exactly. As its children they are deleted together with it.
  auto* grid = new QTableWidget(0, 9, inst.get());
  grid->setObjectName("PostAndClientGrid");
  auto* kind = new QComboBox(inst.get());
  kind->setObjectName("CBMail");
  // The order matters: index 0 fills the grid with clients and index 1 with posts.
  kind->addItems({"Клиенты", "Посты"});
  auto* combo5 = new QComboBox(inst.get());
  combo5->setObjectName("ComboBox5");

  s.on("/log.php", "ZAPCL", StandInReply::cp1251(clientRec("A", "1", "0") + clientRec("B", "2", "1")));
  s.on("/log.php", "ZAPPS", StandInReply::cp1251(postRec("P1", "", "0") + postRec("P2", "9", "1")));
  inst->ReadClients();
  // ReadClients alone keeps only the active client, since B has the deleted flag.
  EXPECT_EQ(lists().id_client_data, QStringList{"1"});
  PostClientLists& l = lists();
  // An empty result means that there is nothing to report. This call loads deleted records too,
  // with their flags in a parallel list.
  EXPECT_EQ(postclient::comboReadPostAndClient(kIdent, l), "");
  EXPECT_EQ(l.id_client_data, (QStringList{"1", "2"}));
  EXPECT_EQ(l.del_client_data, (QStringList{"0", "1"}));
  EXPECT_EQ(l.id_post_data, (QStringList{"", "9"}));
  // The combo list holds the ids of active posts only. P1 is active, so its empty id is kept,
  // while 9 is deleted and left out.
  EXPECT_EQ(l.id_post_combo, QStringList{""});

  inst->ReloadClientsAndPost();
  // The first row is the extra entry "Все", so client k of the lists stands in row k + 1: B, at
  // index 1, is in row 2.
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(0, 1)->text(), "Все");
  EXPECT_EQ(grid->item(2, 1)->text(), "B");
  EXPECT_EQ(grid->item(2, 2)->text(), "2");
  EXPECT_EQ(grid->item(2, 8)->text(), "1");
  // the post with an empty id is left out of ComboBox5
  ASSERT_EQ(combo5->count(), 1);
  // P2 appears although it is marked deleted: what counts for this list is an id, not the flag.
  EXPECT_EQ(combo5->itemText(0), "P2");
  EXPECT_EQ(combo5->currentIndex(), 0);

  kind->setCurrentIndex(1);
  inst->ReloadClientsAndPost();
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(1, 1)->text(), "P1");
  EXPECT_EQ(grid->item(1, 2)->text(), "");

  // every post deleted: no active post; no posts at all: the grid keeps its rows
  l.clearPosts();
  inst->ReloadClientsAndPost();
  EXPECT_EQ(grid->item(1, 1)->text(), "P1");

  // a failed posts request ends it silently and the clients request is not sent
  s.on("/log.php", "ZAPPS", StandInReply::error(500));
  s.clearRequests();
  // A marker value that no reply contains: if it is still there afterwards, the clients were not
  // touched.
  l.id_client_data = {"x"};
  EXPECT_EQ(postclient::comboReadPostAndClient(kIdent, l), "");
  // Posts are requested first, so the one request is ZAPPS.
  EXPECT_EQ(s.requestCount(), 1);
  EXPECT_EQ(l.id_client_data, QStringList{"x"});
  // a failed clients request is told on the status line
  s.on("/log.php", "ZAPPS", StandInReply::cp1251(postRec("P1", "4", "1")));
  s.on("/log.php", "ZAPCL", StandInReply::error(500));
  EXPECT_EQ(postclient::comboReadPostAndClient(kIdent, l), "Не удалось загрузить данные по клиентам");
  // The posts were already taken over when the clients failed, so an error leaves the new posts
  // beside the old clients.
  EXPECT_EQ(l.id_post_data, QStringList{"4"});
  // The one post is marked deleted, so no active post remains for the combo list.
  EXPECT_TRUE(l.id_post_combo.isEmpty());
  // replies without records change nothing
  s.on("/log.php", "ZAPPS", StandInReply::cp1251("<ID>5</ID>"));
  s.on("/log.php", "ZAPCL", StandInReply::cp1251(""));
  EXPECT_EQ(postclient::comboReadPostAndClient(kIdent, l), "");
  EXPECT_EQ(l.id_post_data, QStringList{"4"});
  EXPECT_EQ(l.id_client_data, QStringList{"x"});
}

}  // namespace
}  // namespace tv::test
