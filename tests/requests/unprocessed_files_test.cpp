// The tools window's "Не обработанные файлы" list: post and client attachments from the
// mail tables, newest letter first, and the actions on a post's reply file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>

#include "RequestsEnv.h"
#include "app/FormInst.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/Windows.h"
#include "invoices/ClientGrid.h"
#include "invoices/InvoiceRun.h"
#include "requests/ReplyBatch.h"
#include "requests/ReplyByHand.h"
#include "requests/RequestBookGrid.h"
#include "requests/RequestBooks.h"
#include "mail/LetterListModel.h"
#include "mail/MailFetch.h"
#include "mail/MailList.h"
#include "mail/MailStore.h"
#include "mail/Pop3Session.h"
#include "requests/ReplyUpload.h"
#include "support/MailServers.h"
#include "support/StandIn.h"

using namespace tv;
using namespace tv::test;

namespace {

QString cell(const QTableWidget* g, int r, int c) {
  const QTableWidgetItem* it = g->item(r, c);
  return it ? it->text() : QString();
}

class Unprocessed : public RequestsEnv {
 protected:
  void SetUp() override {
    RequestsEnv::SetUp();
    // The answers must be in place before ReadPost() and ReadClients() below ask for them. They
    // supply post 7 as "Склад 7" and client 3 as "Клиент 3", the owners used for the letters.
    s.on(
        "/log.php", "ZAPPS",
        StandInReply::cp1251("<NP>Склад 7</NP><KP>10007</KP><PP></PP><AP></AP><EP>p7@post.test</EP><ID>7</ID>"
                             "<TW></TW><DLT>0</DLT><br>"));
    s.on("/log.php", "ZAPCL",
         StandInReply::cp1251("<NC>Клиент 3</NC><PC></PC><AC></AC><EC>c3@client.test</EC><ID>3</ID><NS></NS>"
                              "<DLT>0</DLT><br>"));
    // Uploads are accepted by default; a test that needs a refusal registers another answer under
    // the same key.
    s.on("/log.php", "INS=I1", StandInReply::text("Ok", "text/plain"));
    main = &window();
    windows().FormMain = main;
    windows().FormLog = &log;
    inst = std::make_unique<TFormInst>();
    windows().FormInst = inst.get();
    inst->ReadPost();
    inst->ReadClients();
    inst->WriteGridPost();
    inst->WriteGridClient();
  }
  void TearDown() override {
    // The registered pointers are cleared before the forms go, and inst is destroyed before the
    // main window is closed.
    windows().FormInst = nullptr;
    windows().FormMain = nullptr;
    windows().FormLog = nullptr;
    inst.reset();
    closeWindow();
    RequestsEnv::TearDown();
  }
  // Stores a letter and returns its row Id, which attach() needs as its link. The posts flag
  // selects both the table and its owner column; these are put into the text because SQL can bind
  // values but not names. The UID is made from the subject, so different subjects give different
  // UIDs.
  qint64 letter(bool posts, const QString& owner, const QString& date, const QString& tema) {
    QSqlQuery q(db());
    q.prepare(QString("INSERT INTO %1 (UID, TemaMail, DateMail, %2) VALUES (?, ?, ?, ?)")
                  .arg(posts ? "ReadMailPost" : "ReadMailClient", posts ? "IdPost" : "IdClient"));
    q.addBindValue("<" + tema + "@test>");
    q.addBindValue(tema);
    q.addBindValue(date);
    q.addBindValue(owner);
    EXPECT_TRUE(q.exec());
    return q.lastInsertId().toLongLong();
  }
  // Stores an attachment under a letter and returns its Id as text. The link column is named
  // differently in the two tables: IdReadMailPost for posts, IdReadClientPost for clients. done
  // goes to ExecuteFile, which decides whether the default list shows the row, and koments is the
  // reason shown beside it.
  QString attach(bool posts, qint64 letterId, const QString& name, bool done, const QString& koments) {
    QSqlQuery q(db());
    q.prepare(QString("INSERT INTO %1 (FileName, MailDown, %2, ExecuteFile, Koments) VALUES (?, 1, ?, ?, ?)")
                  .arg(posts ? "MailPostAttach" : "MailClientAttach",
                       posts ? "IdReadMailPost" : "IdReadClientPost"));
    q.addBindValue(name);
    q.addBindValue(letterId);
    q.addBindValue(done ? 1 : 0);
    q.addBindValue(koments);
    EXPECT_TRUE(q.exec());
    return q.lastInsertId().toString();
  }
  // The folder must match the letter for the window to find the file: post 7 with a letter of
  // 2026-12-20 needs idpost7/2026.12.20, and client 3 needs idclient3. The day is written with
  // dots here but with dashes in the table.
  QString mailFolder(const QString& owner, const QString& day) {
    const QString f = dir.path() + "/Brelmond/Mail/" + owner + "/" + day;
    QDir().mkpath(f);
    return f;
  }
  // Column 2 is the file name. An empty list still has one blank row, so it gives a list with one
  // empty string, not an empty list.
  QStringList names() {
    QStringList out;
    for (int r = 0; r < inst->StringGrid6->rowCount(); ++r) out << cell(inst->StringGrid6, r, 2);
    return out;
  }
  // Without a match the current cell stays as it was; with equal names the last one wins.
  void choose(const QString& name) {
    for (int r = 0; r < inst->StringGrid6->rowCount(); ++r)
      if (cell(inst->StringGrid6, r, 2) == name) inst->StringGrid6->setCurrentCell(r, 2);
  }
  // Item 1 of ComboBox4 selects the posts, and CheckBox11 adds files already processed. Both are
  // set before ReadNonFile(), which reads them.
  void posts(bool all = false) {
    inst->CheckBox11->setChecked(all);
    inst->ComboBox4->setCurrentIndex(1);
    inst->ReadNonFile();
  }
  int executed(const QString& id) {
    return scalar("SELECT ExecuteFile FROM MailPostAttach WHERE Id = ?", {id.toLongLong()}).toInt();
  }
  // Whether the row's text is painted in blue.
  bool bluePainted(int row) {
    // The tab has to be in front and the window shown and laid out before its pixels can be read,
    // hence the short pump before the grab.
    inst->PageControl1->setCurrentWidget(inst->TabSheet4);
    inst->show();
    pump(50);
    const QImage img = inst->StringGrid6->viewport()->grab().toImage();
    // The item's rectangle is in viewport coordinates, which is also the origin of the grabbed
    // image, so it can be scanned without a shift.
    const QRect r = inst->StringGrid6->visualItemRect(inst->StringGrid6->item(row, 2));
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        // Smoothed letter edges blend with the background, so one clearly blue pixel is enough; a
        // light background fails the red and green limits.
        const QColor c = img.pixelColor(x, y);
        if (c.blue() > 180 && c.red() < 90 && c.green() < 90) return true;
      }
    return false;
  }

  StandIn& s = standIn();
  TFormLog log;
  TFormMain* main = nullptr;
  std::unique_ptr<TFormInst> inst;
};

}  // namespace

TEST_F(Unprocessed, EmptyListAndTheStartState) {
  inst->ReadNonFile();
  // The blank row that stands for an empty list.
  EXPECT_EQ(inst->StringGrid6->rowCount(), 1);
  EXPECT_TRUE(cell(inst->StringGrid6, 0, 2).isEmpty());
  EXPECT_EQ(inst->ComboBox4->currentText(), "Клиенты");
  // The three buttons act on post replies, so they are off while the list shows clients and come
  // on when posts are chosen.
  for (QToolButton* b : {inst->SpeedButton18, inst->SpeedButton19, inst->SpeedButton25})
    EXPECT_FALSE(b->isEnabled());
  EXPECT_TRUE(shell().start.LogSync.text().contains("Загрузка не обработанных файлов:Ok"));
  inst->ComboBox4->setCurrentIndex(1);
  for (QToolButton* b : {inst->SpeedButton18, inst->SpeedButton19, inst->SpeedButton25})
    EXPECT_TRUE(b->isEnabled());
  // The blank row is made current on purpose: no action below may open, send or show anything for
  // it.
  inst->StringGrid6->setCurrentCell(0, 2);
  inst->SpeedButton18Click();
  inst->SpeedButton19Click();
  inst->N2Click();
  inst->N4Click();
  inst->StringGrid6DblClick();
  inst->SpeedButton25Click();
  EXPECT_EQ(ui.count("openFile"), 0);
  EXPECT_EQ(s.requestCount(), 2);  // the two directories only
  EXPECT_NE(main->MainPage->currentWidget(), main->TabSheet5);
}

TEST_F(Unprocessed, ListsNewestFirstWithNamesColoursAndReasons) {
  // The letters go in as 19, 20 and 18 December, so neither insertion order nor its reverse could
  // pass for newest first.
  attach(true, letter(true, "7", "2026-12-19 10:00:00", "Старое"), "a.xlsx", true, "Ok");
  attach(true, letter(true, "7", "2026-12-20 09:00:00", "Новое"), "b.xlsx", false,
         "[инфо: Шаблон не найден!]");
  attach(true, letter(true, "99", "2026-12-18 08:00:00", "Чужое"), "c.xlsx", false, "нет");
  attach(false, letter(false, "3", "2026-12-17 08:00:00", "Клиентское"), "x.xlsx", false, "");
  inst->ReadNonFile();
  EXPECT_EQ(names(), QStringList{"x.xlsx"});
  EXPECT_EQ(cell(inst->StringGrid6, 0, 1), "Клиент 3");
  posts();
  // a.xlsx is already processed and appears only when CheckBox11 is set, between the other two by
  // date.
  EXPECT_EQ(names(), (QStringList{"b.xlsx", "c.xlsx"}));
  posts(true);
  ASSERT_EQ(names(), (QStringList{"b.xlsx", "a.xlsx", "c.xlsx"}));
  EXPECT_EQ(cell(inst->StringGrid6, 0, 0), "1");
  EXPECT_EQ(cell(inst->StringGrid6, 0, 1), "Склад 7");
  EXPECT_EQ(cell(inst->StringGrid6, 2, 1), "");  // an unknown post
  // Column 3 shows the date rewritten, with no leading zero in the hour, followed by the subject;
  // column 6 keeps the stored text.
  EXPECT_EQ(cell(inst->StringGrid6, 0, 3), "20.12.2026 9:00:00 Новое");
  EXPECT_EQ(cell(inst->StringGrid6, 0, 4), "[инфо: Шаблон не найден!]");
  EXPECT_EQ(cell(inst->StringGrid6, 0, 6), "2026-12-20 09:00:00");
  EXPECT_EQ(cell(inst->StringGrid6, 1, 10), "True");
  // Row 0 is b.xlsx, still waiting and painted blue; row 1 is a.xlsx, already processed.
  EXPECT_TRUE(bluePainted(0));
  EXPECT_FALSE(bluePainted(1));
}

TEST_F(Unprocessed, ProcessingAgain) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
  // The header texts match the workbook written below, so the template is found and the blocks
  // that reach the service depend on its answer alone.
  addTemplate(db(), "7", "Склад 7", {{1, 2, "Код"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}, {5, 5, "Страна"}});
  const QString id =
      attach(true, letter(true, "7", "2026-12-20 09:00:00", "Ответ"), "b.xlsx", false, "старая причина");
  const QString path = mailFolder("idpost7", "2026.12.20") + "/b.xlsx";
  ASSERT_TRUE(makeXlsx(path, {{"№", "Код ТН ВЭД", "Наименование", "ИТС", "Страна"},
                              {"1", "8471300000", "Стол", "12,5", "DE"}}));
  posts();
  choose("b.xlsx");
  {
    SCOPED_TRACE("offline");
    // The seam lasts for this block only; the blocks after it have a connection again.
    OfflineNet off;
    ScopedSeam<ConnectivitySource> net(&off);
    inst->SpeedButton19Click();
    EXPECT_EQ(executed(id), 0);
  }
  {
    SCOPED_TRACE("refused");
    // The error text counts as a refusal: the mark stays 0 and the file stays in the list.
    s.on("/log.php", "INS=I1", StandInReply::text("Ошибка", "text/plain"));
    choose("b.xlsx");
    inst->N2Click();
    EXPECT_EQ(executed(id), 0);
    EXPECT_EQ(names(), QStringList{"b.xlsx"});
  }
  {
    SCOPED_TRACE("client row");
    // With clients chosen, the button must not touch a post's attachment.
    inst->ComboBox4->setCurrentIndex(0);
    inst->SpeedButton19Click();
    EXPECT_EQ(executed(id), 0);
  }
  {
    SCOPED_TRACE("accepted");
    s.on("/log.php", "INS=I1", StandInReply::text("Ok", "text/plain"));
    posts();
    choose("b.xlsx");
    inst->SpeedButton19Click();
    EXPECT_EQ(executed(id), 1);
    // Success sets the mark only; the reason recorded earlier is kept.
    EXPECT_EQ(scalar("SELECT Koments FROM MailPostAttach WHERE Id = ?", {id.toLongLong()}).toString(),
              "старая причина");
    EXPECT_TRUE(cell(inst->StringGrid6, 0, 2).isEmpty());  // gone from the list
    EXPECT_EQ(requests().silent_mode, 1);
    EXPECT_TRUE(requests().idpost_global.isEmpty());
  }
  {
    SCOPED_TRACE("file removed");
    // The row exists but no file was written for it, so nothing may be sent and the mark stays 0.
    const QString other =
        attach(true, letter(true, "7", "2026-12-21 09:00:00", "Нет файла"), "gone.xlsx", false, "");
    posts();
    choose("gone.xlsx");
    // Taken just before the click, so the comparison covers this one action.
    const int sent = s.requestCount();
    inst->SpeedButton19Click();
    EXPECT_EQ(s.requestCount(), sent);
    EXPECT_EQ(executed(other), 0);
  }
}

TEST_F(Unprocessed, OpenMarkAndOpenInExcel) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
  addTemplate(db(), "7", "Склад 7", {{1, 2, "Код"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}, {5, 5, "Страна"}});
  const QString id = attach(true, letter(true, "7", "2026-12-20 09:00:00", "Ответ"), "b.xlsx", false, "");
  const QString cid = attach(false, letter(false, "3", "2026-12-19 09:00:00", "Клиент"), "k.xlsx", false, "");
  const QString path = mailFolder("idpost7", "2026.12.20") + "/b.xlsx";
  ASSERT_TRUE(makeXlsx(path, {{"№", "Код ТН ВЭД", "Наименование", "ИТС", "Страна"},
                              {"1", "8471300000", "Стол", "12,5", "DE"}}));
  const QString clientPath = mailFolder("idclient3", "2026.12.19") + "/k.xlsx";
  // The content need not be a workbook, because the path is only handed over for opening.
  writeFile(clientPath, "PK");

  // The client list: a double click opens the client's own file; "Проверен" marks nothing.
  inst->ReadNonFile();
  choose("k.xlsx");
  inst->StringGrid6DblClick();
  EXPECT_EQ(ui.texts("openFile"), QStringList{clientPath});
  inst->N4Click();
  EXPECT_EQ(scalar("SELECT ExecuteFile FROM MailClientAttach WHERE Id = ?", {cid.toLongLong()}).toInt(), 0);

  posts();
  choose("b.xlsx");
  inst->SpeedButton18Click();
  // last(), because the client's file opened earlier is still in the recorded calls.
  EXPECT_EQ(ui.texts("openFile").last(), path);

  // Shown first, so that the check further down proves the button hides the window.
  inst->show();
  inst->SpeedButton25Click();
  EXPECT_EQ(main->MainPage->currentWidget(), main->TabSheet5);
  EXPECT_TRUE(main->ButtWork->isEnabled());
  EXPECT_TRUE(main->ButtCloseSh->isEnabled());
  EXPECT_FALSE(inst->isVisible());
  // What is kept here ties the opened reply to its row: the attachment's Id, the path of the file
  // and the date of its letter. Processing it later from the main window relies on such a link to
  // mark the right attachment.
  EXPECT_EQ(requests().open_mail_file, id);
  EXPECT_EQ(requests().file_open_for_post, path);
  EXPECT_EQ(requests().idpost_date, "2026-12-20 09:00:00");
  EXPECT_EQ(main->SGMainSvhModel->cell(2, 2), "8471300000");

  choose("b.xlsx");
  inst->N4Click();
  EXPECT_EQ(executed(id), 1);
  // The marked file was the only one waiting, so just the blank row is left.
  EXPECT_EQ(names(), QStringList{""});
}

TEST_F(Unprocessed, HostileNamesTouchNothing) {
  const QString outside = dir.path() + "/Brelmond/evil.xlsx";
  writeFile(outside, "PK");
  QStringList ids;
  for (const QString& name :
       {QStringLiteral("../../evil.xlsx"), QStringLiteral("a/b.xlsx"), QStringLiteral("x\\..\\y.xls")})
    ids << attach(true, letter(true, "7", "2026-12-20 09:00:00", name), name, false, "");
  // The file for "a/b.xlsx" really exists under the letter's folder, so this row is turned down
  // for its name and not because the file is absent.
  mailFolder("idpost7", "2026.12.20/a");
  writeFile(dir.path() + "/Brelmond/Mail/idpost7/2026.12.20/a/b.xlsx", "PK");
  posts();
  ASSERT_EQ(inst->StringGrid6->rowCount(), 3);
  for (int r = 0; r < 3; ++r) {
    inst->StringGrid6->setCurrentCell(r, 2);
    SCOPED_TRACE(cell(inst->StringGrid6, r, 2).toStdString());
    inst->SpeedButton18Click();
    inst->SpeedButton19Click();
    inst->SpeedButton25Click();
    inst->N4Click();
    inst->StringGrid6->setCurrentCell(r, 2);
  }
  EXPECT_EQ(ui.count("openFile"), 0);
  // This includes N4Click(), which does mark an ordinary post file in the test above.
  for (const QString& id : ids) EXPECT_EQ(executed(id), 0);
  EXPECT_TRUE(QFile::exists(outside));
  EXPECT_NE(main->MainPage->currentWidget(), main->TabSheet5);
}

// The start-up worker's step: the query on the worker, the list filled on the window thread.
TEST_F(Unprocessed, FilledFromAWorker) {
  attach(false, letter(false, "3", "2026-12-17 08:00:00", "Клиентское"), "x.xlsx", false, "");
  // Atomic, because the worker sets it while this thread reads it.
  std::atomic<bool> done{false};
  std::unique_ptr<QThread> t(QThread::create([&] {
    inst->ReadNonFile();
    done = true;
  }));
  t->start();
  // This thread must go on handling events while the worker runs, because the list is filled here.
  // Going straight to wait() could leave each thread waiting for the other; the deadline ends the
  // loop after ten seconds if the worker does not finish.
  QDeadlineTimer deadline(10000);
  while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  t->wait();
  EXPECT_EQ(names(), QStringList{"x.xlsx"});
  EXPECT_TRUE(shell().start.LogSync.text().contains("Загрузка не обработанных файлов:Ok"));
}

// End to end: a post's reply fetched from the POP3 server, its upload refused by the
// service, appears here with its reason; "Обработать" marks it once the service accepts.
TEST_F(Unprocessed, AReplyFetchedByMailAndProcessedAgain) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
  service::setExtraCaFile(StandIn::caFile());
  // Its destructor takes the extra certificate back on every way out, including the early return
  // of a failed ASSERT or a skip, so later tests do not inherit it.
  struct ResetCa {
    ~ResetCa() { service::setExtraCaFile(QString()); }
  } resetCa;
  DovecotServer dv;
  TV_REQUIRE_RIG(dv);
  addTemplate(db(), "7", "Склад 7", {{1, 2, "Код"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}, {5, 5, "Страна"}});
  const QString made = dir.filePath("made.xlsx");
  ASSERT_TRUE(makeXlsx(made, {{"№", "Код ТН ВЭД", "Наименование", "ИТС", "Страна"},
                              {"1", "8471300000", "Стол", "12,5", "DE"}}));
  QFile f(made);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray xlsx = f.readAll();
  // The sender's address is the one listed for post 7 in lists.posts below; that is how the
  // fetched letter finds its owner. The workbook travels as a base64 attachment named otvet.xlsx,
  // the name expected in the grid.
  const QByteArray letterBytes =
      "From: Post <p7@post.test>\r\nTo: user@test.local\r\nSubject: Reply\r\nMessage-ID: <r7@post.test>\r\n"
      "Date: Mon, 21 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\nContent-Type: text/plain\r\n\r\ntext\r\n"
      "--BB\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
      "filename=\"otvet.xlsx\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
      xlsx.toBase64() + "\r\n--BB--\r\n";
  ASSERT_TRUE(dv.deliver(dv.defaultUser(), letterBytes));
  // The service refuses during the fetch, so the attachment is stored as waiting and with a
  // reason.
  s.on("/log.php", "INS=I1", StandInReply::text("Ошибка", "text/plain"));
  mail::FetchSettings fs;
  fs.email = DovecotServer::defaultUser();
  fs.password = DovecotServer::defaultPassword();
  fs.pop3 = dv.host();
  fs.port = QString::number(dv.port());
  fs.ssl = true;
  mail::AddressLists lists;
  lists.posts = {{"p7@post.test", "7", "Склад 7"}};
  mail::FetchHooks h;
  // The display hooks are silent; uploadReply does the real work of reading the saved file and
  // sending its rows.
  h.notice = [](const QString&) {};
  h.panel = [](const QString&) {};
  h.balloon = [](const QString&, const QString&) {};
  h.programActive = [] { return true; };
  h.uploadReply = [](reply::MailReplyContext& ctx, const QString& path) {
    reply::ReadOtvetPostAuto(ctx, path);
  };
  // The same data folder as in mailFolder(), so the window later finds the file that the fetch
  // saved.
  mail::MailFetchRun run(fs, lists, h, dir.path() + "/Brelmond");
  mail::Pop3Session::Options o;
  o.idleTimeoutMs = 5000;
  const mail::FetchSummary sum = run.run(db(), o);
  ASSERT_TRUE(sum.ok) << sum.finalText.toStdString();

  posts();
  ASSERT_EQ(names(), QStringList{"otvet.xlsx"});
  EXPECT_FALSE(cell(inst->StringGrid6, 0, 4).isEmpty());
  EXPECT_EQ(cell(inst->StringGrid6, 0, 1), "Склад 7");
  // The fetch made the row, so its Id is not known in advance and is read from column 7.
  const QString id = cell(inst->StringGrid6, 0, 7);
  s.on("/log.php", "INS=I1", StandInReply::text("Ok", "text/plain"));
  choose("otvet.xlsx");
  inst->SpeedButton19Click();
  EXPECT_EQ(executed(id), 1);
  EXPECT_TRUE(cell(inst->StringGrid6, 0, 2).isEmpty());
}

// A reply opened from the list of unprocessed files or from the mail tab while request
// books are open and book 2 is shown: it is shown on page 0 and "Обработать ответ" sends
// its rows and marks it, book 2 untouched.
TEST_F(Unprocessed, OpenedReplyIsProcessedWhateverBookIsShown) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
  addTemplate(db(), "7", "Склад 7", {{1, 2, "Код"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}});
  invoice::ChosenPost p;
  p.id = "7";
  for (int k = 0; k < 3; ++k) requestbooks::resetBook(k, "7", "");
  requestbooks::makeBooks(main, {p, p, p});
  const BookGrid g2 = requestbooks::bookGrid(main, 2);
  ASSERT_TRUE(g2);
  // Book 2 gets a request row of its own with code 1111111111, which must not be sent with the
  // reply.
  g2.model->setSize(4, 3);
  g2.model->setCell(1, 2, "1111111111");
  g2.model->setCell(2, 2, "просимая цена");
  g2.model->setCell(3, 2, "99");
  // Book 2 has its code, name and third role in columns 1, 2 and 3, while the reply's template
  // uses 2, 3 and 4. If the reply's roles were written to book 2, the checks at the end would read
  // 2 and 4 instead of 1 and 3.
  for (const auto& [code, col] : QVector<QPair<int, int>>{{1, 1}, {2, 2}, {9, 3}})
    posttpl::setRole(requests(), 2, code, col, "");
  for (const char* way : {"unprocessed list", "mail tab"}) {
    SCOPED_TRACE(way);
    const bool list = QByteArray(way) == "unprocessed list";
    // Each way has its own file name and code, so rows left from the first pass cannot satisfy the
    // second.
    const QString name = list ? "b.xlsx" : "c.xlsx", code = list ? "8471300000" : "8471300001";
    // The mail tab's letter is the newer one: the first in its list.
    const QString date = list ? "2026-12-20 09:00:00" : "2026-12-20 10:00:00";
    const QString id = attach(true, letter(true, "7", date, name), name, false, "");
    ASSERT_TRUE(makeXlsx(mailFolder("idpost7", "2026.12.20") + "/" + name,
                         {{"№", "Код ТН ВЭД", "Наименование", "ИТС"}, {"1", code, "Стол", "12,5"}}));
    // Book 2 is brought to the front before the reply is opened, and opening must switch to page 0
    // by itself.
    main->PageControl4->setCurrentIndex(2);
    if (list) {
      posts();
      choose(name);
      inst->SpeedButton25Click();
    } else {
      // The order matters, since each step picks from what the one before brought up: the posts,
      // the first post's letters, the newest letter's attachments, and then the button that opens
      // the file.
      inst->PageControl1->setCurrentWidget(inst->TabSheet3);
      inst->CBMail->setCurrentIndex(1);
      inst->PostAndClientGrid->setCurrentCell(0, 1);
      inst->ReadMailTema("");
      inst->StringGrid4->setCurrentIndex(inst->letterModel->index(0, mail::kColSubject));
      inst->StringGrid4Click();
      inst->StringGrid5->setCurrentCell(0, 1);
      inst->StringGrid5Click();
      inst->SpeedButton21Click();
    }
    EXPECT_EQ(main->PageControl4->currentIndex(), 0);
    // Back to book 2 before processing: the rows sent must come from the opened reply and not from
    // the page in view.
    main->PageControl4->setCurrentIndex(2);
    ASSERT_TRUE(main->ButtWork->isEnabled());
    // Drops the requests made so far, so that sent holds this run's uploads alone.
    s.clearRequests();
    main->ButtWorkClick();
    // The run goes on after ButtWorkClick() returns, so the test waits for its end and then
    // handles pending events once before reading results.
    ASSERT_TRUE(waitFor([] { return !replyhand::manualRunActive(); }, 20000));
    QCoreApplication::processEvents();
    QStringList sent;
    // Only upload requests are collected, as code and ИТС value. Exactly one entry, such as
    // "8471300000|12,5", also proves that the row of book 2 was not sent.
    for (const StandInRequest& r : s.requests())
      if (r.key() == "INS") sent << r.field("IN1") + "|" + r.field("IN8");
    EXPECT_EQ(sent, QStringList{code + "|12,5"});
    EXPECT_EQ(executed(id), 1);
    EXPECT_EQ(g2.model->cell(1, 2), "1111111111");
    EXPECT_EQ(requests().tnv_cl.value(2), 1);
    EXPECT_EQ(requests().its_cl.value(2), 3);
  }
}

// A file of a batch folder that the service refused, and that no letter brought, shows
// in the list under its post and is processed from there once the service accepts it.
TEST_F(Unprocessed, BatchFileOfNoLetterIsListedAndProcessedThere) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
  addTemplate(db(), "7", "Склад 7", {{1, 2, "Код"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}});
  const QString folder = dir.path() + "/папка/";
  QDir().mkpath(folder);
  // The date between the # signs takes the place of a letter's date: the list and the upload both
  // show 2026-12-18 00:00:00, not the run's own day, set to 20 December below.
  ASSERT_TRUE(makeXlsx(folder + "ответ#2026-12-18#.xlsx",
                       {{"№", "Код ТН ВЭД", "Наименование", "ИТС"}, {"1", "8471300000", "Стол", "12,5"}}));
  s.on("/log.php", "INS=I1", StandInReply::text("Ошибка", "text/plain"));
  replybatch::Input in;
  in.folder = folder;
  in.rows = replybatch::listFolder(db(), folder).rows;
  in.postId = "7";
  in.postName = "Склад 7";
  in.dataFolder = mail::mailDataFolder();
  in.today = QDate(2026, 12, 20);
  replybatch::Hooks h;
  h.upload = [](reply::MailReplyContext& ctx, const QString& path) { reply::ReadOtvetPostAuto(ctx, path); };
  const replybatch::Result r = replybatch::runBatch(db(), in, h);
  // The refusal must count as a failure first, or there would be no waiting file to list; the
  // run's log is printed if it does not.
  ASSERT_EQ(r.failed, 1) << r.log.join("\n").toStdString();

  posts();
  ASSERT_EQ(names(), QStringList{"ответ#2026-12-18#.xlsx"});
  EXPECT_EQ(cell(inst->StringGrid6, 0, 1), "Склад 7");
  EXPECT_EQ(cell(inst->StringGrid6, 0, 6), "2026-12-18 00:00:00");
  s.on("/log.php", "INS=I1", StandInReply::text("Ok", "text/plain"));
  s.clearRequests();
  choose("ответ#2026-12-18#.xlsx");
  inst->SpeedButton19Click();
  // The single row is sent again from the list, with IN12 carrying the date taken from the file
  // name.
  EXPECT_EQ(s.lastRequest().field("IN1"), "8471300000");
  EXPECT_EQ(s.lastRequest().field("IN12"), "2026-12-18 00:00:00");
  EXPECT_EQ(names(), QStringList{""});
  // The next listing of the folder knows the file as processed.
  EXPECT_EQ(replybatch::listFolder(db(), folder).rows.value(0).status, "Обработан");
}
