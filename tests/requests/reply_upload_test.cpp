// The mail upload of a post's reply against the stand-in: what the service must answer,
// the record's fields, the row checks, the country and currency resolution, offline,
// injected errors, missing templates, the notices and two uploads at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <thread>

#include "RequestsEnv.h"
#include "requests/ReplyUpload.h"
#include "service/ServiceAddress.h"
#include "service/ServiceRequest.h"
#include "support/StandIn.h"

using namespace tv;
using namespace tv::test;
using namespace tv::reply;

namespace {

// Columns 1 to 6; the fixture's template points at 2 to 6, so a sheet with this header fits it.
const QStringList kHeader = {"№", "Код ТН ВЭД", "Наименование", "ИТС", "Страна", "Валюта"};

// A peer that answers every request with a status line and headers promising more body
// than it sends, then closes the connection.
class CutPeer {
 public:
  CutPeer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0, so the system picks a free one, and getsockname reads it back below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started after listen, so a client that connects before the first accept waits in the queue
    // and is not refused.
    thread_ = std::thread([this] {
      while (!stop_) {
        const int c = ::accept(fd_, nullptr, nullptr);
        // A failed accept or a set stop_ ends the loop; a connection that was still accepted is
        // closed first.
        if (c < 0 || stop_) {
          if (c >= 0) ::close(c);
          break;
        }
        char buf[8192];
        (void)::recv(c, buf, sizeof buf, 0);
        // 100 bytes are promised and 2 are sent. The part that arrives is the very text that means
        // success, so a client that overlooks the missing 98 bytes would wrongly accept it. The
        // size minus 1 leaves out the closing zero byte.
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\nOk";
        (void)::send(c, reply, sizeof reply - 1, 0);
        ::close(c);
      }
    });
    // Kept so that the destructor can put it back; the address is shared with the rest of the test
    // program.
    previous_ = serviceAddress();
    ServiceAddress a2;
    a2.my_connect = QStringLiteral("127.0.0.1");
    setServiceAddress(a2);
    service::setPlainHttpPortForTests(port_);
  }
  ~CutPeer() {
    // Set before the shutdown, so that the thread sees it once accept returns. The join has to
    // follow the shutdown, or it would wait for a thread still blocked in accept.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    setServiceAddress(previous_);
    service::setPlainHttpPortForTests(80);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  // Written by the test thread and read by the accepting one, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  ServiceAddress previous_;
};

class ReplyUpload : public RequestsEnv {
 protected:
  // A skip in here leaves s null and the test body does not run, but TearDown still does; reset()
  // on a null pointer is harmless.
  void SetUp() override {
    RequestsEnv::SetUp();
    if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
    s = std::make_unique<StandIn>();
    s->useAsService();
    // Default answer for a record; a test that needs another one registers it again for the same
    // path and key.
    s->on("/log.php", "INS=I1", StandInReply::text("Ok", "text/plain"));
    templateId =
        addTemplate(db(), "7", "Склад 7",
                    {{1, 2, "Код"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}, {5, 5, "Страна"}, {6, 6, "Валюта"}},
                    false, "exlpost1.xlsx");
  }
  void TearDown() override {
    // The time-out is not tied to the fixture, so a test that shortened it would otherwise affect
    // the ones after it.
    setMailRecordTimeoutMs(5000);
    s.reset();
    RequestsEnv::TearDown();
  }
  // The default name is the same for each call, so a test that needs two workbooks side by side
  // must pass names of its own.
  QString book(const QVector<QStringList>& rows, const QString& name = "ответ.xlsx") {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(makeXlsx(path, rows));
    return path;
  }
  MailReplyContext run(const QString& path) {
    MailReplyContext ctx;
    ctx.idpost_global3 = "7";
    ctx.post_name3 = "Пост 7";
    ctx.idpost_date3 = "2025-04-01 08:15:00";
    ReadOtvetPostAuto(ctx, path);
    // Uploads on the calling thread, then lets queued events run, so that notices have arrived
    // before a test looks at them.
    QCoreApplication::processEvents();
    return ctx;
  }
  // Keeps just the requests whose key is INS, in order of arrival, so other traffic does not
  // disturb the counts.
  QList<StandInRequest> records() const {
    QList<StandInRequest> out;
    for (const StandInRequest& r : s->requests())
      if (r.key() == "INS") out << r;
    return out;
  }
  std::unique_ptr<StandIn> s;
  QString templateId;
};

}  // namespace

TEST_F(ReplyUpload, OnlyExactlyOkIsAccepted) {
  const QString path = book({kHeader, {"1", "8471300000", "Ноутбук", "12,5", "CN", "USD"}});
  struct Case {
    const char* name;
    StandInReply reply;
    bool accepted;
    QString koments;
  };
  const QString noServer = "Ошибка инфо: инфо: Ошибка ответа - нет соединения с сервером!";
  // A non-empty answer other than "Ok" is quoted after "инфо:", so "OK" gives "Ошибка инфо:
  // инфо:OK". An empty body, a status 500 and a time-out all end in the no-connection text, even
  // though the 500 carries "Ok" as its body.
  const Case cases[] = {
      {"Ok", StandInReply::text("Ok", "text/plain"), true, ""},
      {"OK", StandInReply::text("OK", "text/plain"), false, "Ошибка инфо: инфо:OK"},
      {"ok", StandInReply::text("ok", "text/plain"), false, "Ошибка инфо: инфо:ok"},
      {"Ok with a blank", StandInReply::text("Ok ", "text/plain"), false, "Ошибка инфо: инфо:Ok "},
      {"empty body", StandInReply::text("", "text/plain"), false, noServer},
      {"server error", StandInReply::error(500, "Ok"), false, noServer},
      {"time-out", StandInReply::text("Ok").after(3000), false, noServer},
  };
  // Well below the 3000 ms delay of the last case, so that case must time out.
  setMailRecordTimeoutMs(600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s->clearRequests();
    s->on("/log.php", "INS=I1", c.reply);
    const MailReplyContext ctx = run(path);
    // One request for one row: neither a refusal nor a time-out is tried again.
    EXPECT_EQ(records().size(), 1);
    EXPECT_EQ(ctx.true_read_file3, c.accepted);
    EXPECT_EQ(ctx.koments3, c.koments);
  }
  {
    SCOPED_TRACE("connection refused");
    s->stop();
    const MailReplyContext ctx = run(path);
    EXPECT_FALSE(ctx.true_read_file3);
    EXPECT_EQ(ctx.koments3, noServer);
    // Just the start of the line is compared, since the rest carries the error's own text.
    bool logged = false;
    for (const QString& l : ctx.LogAutoMail)
      logged = logged || l.startsWith(" Ошибка при отправки данных на сервер:[");
    EXPECT_TRUE(logged);
  }
  {
    SCOPED_TRACE("reply cut off mid-body");
    // Takes over as the service for this block and restores the earlier address when the block
    // ends.
    CutPeer cut;
    const MailReplyContext ctx = run(path);
    EXPECT_FALSE(ctx.true_read_file3);
    EXPECT_EQ(ctx.koments3, noServer);
  }
}

TEST_F(ReplyUpload, RecordFieldsArriveInOrderAndUnchanged) {
  // Each awkward character has its own fate in the name: double quotes vanish, a comma becomes a
  // blank and single quotes become backticks. Thus "Лофт", with its quotes, comma and following
  // blank, arrives as Лофт and two blanks. The price keeps its comma and quotes, and the code
  // loses its blanks.
  const QString path =
      book({kHeader,
            {"1", "8471 30 000 0", "Стол \"Лофт\", дуб 'натур' & = + % ", "12,5 & 'x'", "Китай", "Евро"}});
  const MailReplyContext ctx = run(path);
  EXPECT_TRUE(ctx.true_read_file3) << ctx.koments3.toStdString();
  ASSERT_EQ(records().size(), 1);
  const StandInRequest r = records().first();
  QStringList names;
  for (const auto& f : r.fields) names << f.first;
  // The order is part of the check: IN14 stands between IN9 and IN10.
  EXPECT_EQ(names, (QStringList{"INS", "IN1", "IN2", "IN3", "IN4", "IN5", "IN6", "IN7", "IN8", "IN9", "IN14",
                                "IN10", "IN11", "IN12"}));
  EXPECT_EQ(r.field("INS"), "I1");
  EXPECT_EQ(r.field("IN1"), "8471300000");
  // The signs & = + % would break up a form body if they were not encoded, and the blank at the
  // end must survive too.
  EXPECT_EQ(r.field("IN2"), "Стол Лофт  дуб `натур` & = + % ");
  EXPECT_EQ(r.field("IN8"), "12,5 & 'x'");
  EXPECT_EQ(r.field("IN5"), "6");  // Китай
  EXPECT_EQ(r.field("IN6"), "3");  // Евро
  EXPECT_EQ(r.field("IN10"), shell().identity.global_ident);
  EXPECT_EQ(r.field("IN11"), "7");
  EXPECT_EQ(r.field("IN12"), "2025-04-01 08:15:00");
}

// The rows of one upload go in order over one connection when the server keeps it; the
// next upload opens its own.
TEST_F(ReplyUpload, TheRowsOfOneUploadShareOneConnection) {
  s = std::make_unique<StandIn>(StandIn::Scheme::Http, StandIn::Connections::Keep);
  s->useAsService();
  s->on("/log.php", "INS=I1", StandInReply::text("Ok", "text/plain"));
  const QString path = book({kHeader,
                             {"1", "8471300000", "A", "10", "Китай", "USD"},
                             {"2", "8471300001", "B", "11", "Китай", "USD"},
                             {"3", "8471300002", "C", "12", "Китай", "USD"}});
  EXPECT_TRUE(run(path).true_read_file3);
  EXPECT_TRUE(run(path).true_read_file3);
  const QList<StandInRequest> got = records();
  ASSERT_EQ(got.size(), 6);
  for (int i = 0; i < 6; ++i) {
    // Two uploads of three rows: i runs from 0 to 5 and the last digit of the code goes 0, 1, 2,
    // 0, 1, 2.
    EXPECT_EQ(got[i].field("IN1"), QStringLiteral("847130000%1").arg(i % 3)) << i;
    ASSERT_GT(got[i].remotePort, 0);
    // i - i % 3 is the first row of the same upload: for i = 5 that is 5 - 2 = 3. An equal client
    // port means the same connection.
    EXPECT_EQ(got[i].remotePort, got[i - i % 3].remotePort) << i;
  }
  EXPECT_NE(got[0].remotePort, got[3].remotePort);
}

TEST_F(ReplyUpload, AFailedRowStopsTheSendingButNotTheChecks) {
  const QString path = book({kHeader,
                             {"1", "8471300000", "A", "10", "Китай", "USD"},
                             {"2", "8471300001", "B", "11", "Атлантида", "USD"},
                             {"3", "8471300002", "C", "неверный", "Китай", "USD"}});
  // Row 1 is sent, row 2 fails on its country and is not, and row 3 is still checked, which shows
  // in its price error. That error replaces the country's in koments3, so the country can be found
  // just in the log.
  const MailReplyContext ctx = run(path);
  ASSERT_EQ(records().size(), 1);
  EXPECT_EQ(records().first().field("IN1"), "8471300000");
  EXPECT_FALSE(ctx.true_read_file3);
  EXPECT_EQ(ctx.koments3, "Не верный итс: 8471300002");  // the last problem found
  EXPECT_TRUE(ctx.LogAutoMail.contains("Не опредилилась страна: Атлантида cou_cl:Атлантида"));
}

TEST_F(ReplyUpload, CountriesAndCurrencies) {
  struct Case {
    const char* country;
    const char* currency;
    const char* in5;
    const char* in6;
  };
  // Full names, two-letter and three-letter codes lead to the same number, also when a Cyrillic
  // letter is mixed into "KZ". A bare number such as 398 goes out as it is. An empty currency
  // becomes 161, and an unknown one is sent unchanged, whereas an unknown country fails its row.
  const Case cases[] = {
      {"Kazakhstan", "USD", "3", "2"},        {"KZ", "доллар сша", "3", "2"}, {"KAZ", "", "3", "161"},
      {"казахстан", "Дублон", "3", "Дублон"}, {"КZ", "EUR", "3", "3"},        {"398", "EUR", "398", "3"},
  };
  QVector<QStringList> rows = {kHeader};
  for (const Case& c : cases) rows << QStringList{"1", "8471300000", "x", "10", c.country, c.currency};
  const MailReplyContext ctx = run(book(rows));
  EXPECT_TRUE(ctx.true_read_file3) << ctx.koments3.toStdString();
  const auto recs = records();
  // Must hold before the loop, which pairs record i with case i.
  ASSERT_EQ(recs.size(), int(std::size(cases)));
  for (int i = 0; i < recs.size(); ++i) {
    SCOPED_TRACE(cases[i].country);
    EXPECT_EQ(recs[i].field("IN5"), cases[i].in5);
    EXPECT_EQ(recs[i].field("IN6"), cases[i].in6);
  }
}

TEST_F(ReplyUpload, NoCurrencyColumnSends161) {
  // Takes the currency out of the template while the sheet still has USD in column 6, so the cell
  // must be ignored.
  exec("DELETE FROM ShablonsCols WHERE IdShablonPost=? AND IdDetails=6", {templateId});
  run(book({kHeader, {"1", "8471300000", "x", "10", "CN", "USD"}}));
  ASSERT_EQ(records().size(), 1);
  EXPECT_EQ(records().first().field("IN6"), "161");
}

TEST_F(ReplyUpload, RowChecksAndSkips) {
  {
    SCOPED_TRACE("capitalised Неверный is sent");
    s->clearRequests();
    // The price check minds letter case: "неверный" in lower case fails a row, the capitalised
    // word passes as a price.
    const MailReplyContext ctx = run(book({kHeader, {"1", "8471300000", "x", "Неверный 5", "CN", "USD"}}));
    EXPECT_TRUE(ctx.true_read_file3);
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records().first().field("IN8"), "Неверный 5");
  }
  {
    SCOPED_TRACE("header only");
    s->clearRequests();
    // A file without data rows counts as read, although nothing is sent.
    const MailReplyContext ctx = run(book({kHeader}));
    EXPECT_TRUE(ctx.true_read_file3);
    EXPECT_EQ(records().size(), 0);
  }
  {
    SCOPED_TRACE("every agreed price empty");
    s->clearRequests();
    // An empty price and one made of a blank are treated alike: the row is skipped with a line in
    // replyText, and the file still succeeds.
    const MailReplyContext ctx =
        run(book({kHeader, {"1", "8471300000", "x", "", "CN"}, {"2", "8471300001", "y", " ", "CN"}}));
    EXPECT_TRUE(ctx.true_read_file3);
    EXPECT_EQ(records().size(), 0);
    EXPECT_EQ(ctx.replyText.count("Не найдено значение итс или ошибка чтения ячейки"), 2);
  }
}

TEST_F(ReplyUpload, OfflineSendsNothingAndFails) {
  OfflineNet off;
  // Swaps the connectivity source until the end of the test; off is declared first so that it
  // outlives the swap.
  ScopedSeam<ConnectivitySource> net(&off);
  const MailReplyContext ctx = run(book({kHeader, {"1", "8471300000", "x", "10", "CN", "USD"}}));
  // Counts every request and not just the records, so no other call may go out either.
  EXPECT_EQ(s->requestCount(), 0);
  EXPECT_FALSE(ctx.true_read_file3);
  EXPECT_EQ(ctx.koments3, "Нет соединения с интернетом");
}

TEST_F(ReplyUpload, AnErrorInTheRowLoopFailsTheFile) {
  const QString path = book({kHeader, {"1", "8471300000", "x", "10", "Китай", "USD"}});
  // "Китай" has to be looked up, so the missing table raises an error inside the row loop, before
  // the row is sent.
  exec("DROP TABLE CountryVed");
  const MailReplyContext ctx = run(path);
  EXPECT_FALSE(ctx.true_read_file3);
  EXPECT_TRUE(ctx.koments3.startsWith("Ошибка обработки данных (обработчик):["))
      << ctx.koments3.toStdString();
  EXPECT_TRUE(ctx.LogAutoMail.contains(ctx.koments3));
  EXPECT_EQ(records().size(), 0);
}

TEST_F(ReplyUpload, NoTemplateAndBrokenWorkbooks) {
  {
    SCOPED_TRACE("no fitting template");
    // Row 2 holds a valid code, but without a fitting header it must not be sent.
    const QString path = book({{"чужой", "заголовок"}, {"8471300000", "x"}});
    const MailReplyContext ctx = run(path);
    EXPECT_FALSE(ctx.true_read_file3);
    EXPECT_EQ(ctx.koments3, "[инфо: Шаблон не найден!]");
    EXPECT_TRUE(ctx.LogAutoMail.contains("Файл не обработан: имя файла:[ " + path +
                                         "] результат записи [инфо: Шаблон не найден!]"));
    // The balloon is for an inactive program, so it is expected just where the test program has no
    // active window.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
      ASSERT_EQ(ui.count("balloon"), 1);
      EXPECT_EQ(ui.calls().last().title, "Файл не обработан:");
      EXPECT_EQ(ui.calls().last().text, "[" + path + "] инфо: Шаблон не найден!");
    }
  }
  {
    SCOPED_TRACE("corrupt workbook");
    const QString path = dir.filePath("broken.xlsx");
    // The template search throws on such a file. The upload catches that, logs it and ends with
    // the same result as for a missing template.
    writeFile(path, QByteArray("PK\x03\x04 broken", 11));
    const MailReplyContext ctx = run(path);
    EXPECT_FALSE(ctx.true_read_file3);
    EXPECT_EQ(ctx.koments3, "[инфо: Шаблон не найден!]");
    bool logged = false;
    for (const QString& l : ctx.LogAutoMail) logged = logged || l.startsWith("Ошибка поиска шаблона:[");
    EXPECT_TRUE(logged);
  }
  // Neither block clears the requests, so this covers both.
  EXPECT_EQ(records().size(), 0);
}

TEST_F(ReplyUpload, InactiveProgramGetsABalloonFromAWorker) {
  if (QGuiApplication::applicationState() == Qt::ApplicationActive)
    GTEST_SKIP() << "the program is active here";
  const QString path = book({kHeader, {"1", "8471300000", "x", "10", "CN", "USD"}});
  MailReplyContext ctx;
  ctx.idpost_global3 = "7";
  // While the worker runs, this thread keeps handling events. A plain wait would hold up anything
  // the worker passes to it, such as the balloon.
  QThread* worker = QThread::create([&] { ReadOtvetPostAuto(ctx, path); });
  worker->start();
  while (!worker->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  worker->wait();
  delete worker;
  // Picks up what was queued between the last round of the loop and the end of the worker.
  QCoreApplication::processEvents();
  ASSERT_EQ(ui.count("balloon"), 1);
  EXPECT_EQ(ui.calls().last().title, "Файл обработан:");
  EXPECT_EQ(ui.calls().last().text, path + " Ok");
}

TEST_F(ReplyUpload, ActiveProgramGetsTheNoticeFromAWorker) {
  StatusSink sink;
  QWidget window;
  window.show();
  window.activateWindow();
  // At most 50 rounds of up to 20 ms each, about a second; some platforms never activate a window,
  // and the test is then skipped.
  for (int i = 0; i < 50 && QGuiApplication::applicationState() != Qt::ApplicationActive; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  if (QGuiApplication::applicationState() != Qt::ApplicationActive) GTEST_SKIP() << "no active window here";
  const QString path = book({kHeader, {"1", "8471300000", "x", "10", "CN", "USD"}});
  MailReplyContext ctx;
  ctx.idpost_global3 = "7";
  QThread* worker = QThread::create([&] { ReadOtvetPostAuto(ctx, path); });
  worker->start();
  while (!worker->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  worker->wait();
  delete worker;
  // Exactly one notice and, below, no balloon: an active program gets the one in place of the
  // other.
  EXPECT_EQ(sink.notices, QStringList{"Файл обработан: имя файла:[" + path + "] результат записи [Ok]"});
  EXPECT_EQ(ui.count("balloon"), 0);
}

TEST_F(ReplyUpload, TwoUploadsAtOnceKeepTheirOwnResults) {
  // The answer depends on the code in the record and not on arrival order, which is not fixed with
  // two uploads running. "Нет" goes out in code page 1251 and must come back readable in koments3.
  s->on("/log.php", "INS=I1", [](const StandInRequest& r) {
    return StandInReply::cp1251(r.field("IN1") == "1111111111" ? "Ok" : "Нет", "text/plain");
  });
  const QString good = book({kHeader, {"1", "1111111111", "x", "10", "CN", "USD"}}, "good.xlsx");
  const QString bad = book({kHeader, {"1", "2222222222", "y", "10", "CN", "USD"}}, "bad.xlsx");
  // Each upload works on its own context; a result kept anywhere shared would show up in the wrong
  // one.
  MailReplyContext a, b;
  a.idpost_global3 = b.idpost_global3 = "7";
  QThread* ta = QThread::create([&] { ReadOtvetPostAuto(a, good); });
  QThread* tb = QThread::create([&] { ReadOtvetPostAuto(b, bad); });
  ta->start();
  tb->start();
  while (!ta->isFinished() || !tb->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ta->wait();
  tb->wait();
  delete ta;
  delete tb;
  EXPECT_TRUE(a.true_read_file3);
  EXPECT_FALSE(b.true_read_file3);
  EXPECT_EQ(b.koments3, "Ошибка инфо: инфо:Нет");
  EXPECT_EQ(a.ls_zap, 2);
}

// A reply whose used range reaches row 1,000,000 through one stray cell: its rows are
// sent as those of the same reply without it, and the log stays as short.
TEST_F(ReplyUpload, AFarAwayCellCostsNoRowsOfItsOwn) {
  const QString near = dir.filePath("ближний.xlsx"), far = dir.filePath("дальний.xlsx");
  for (const QString& path : {near, far}) {
    excel::Workbook b = excel::Workbook::create();
    b.activeSheet().setEnteredBlock(1, 1, {kHeader, {"1", "8471300000", "Стол", "12,5", "CN", "USD"},
                                           {"2", "8471300001", "Мышь", "3", "CN", "USD"}});
    // Column 26 lies outside the template's columns, so this row has neither code nor price, yet
    // it stretches the used range to row 1,000,000.
    if (path == far) b.activeSheet().setText(1000000, 26, "x");
    b.saveAs(path);
  }
  const MailReplyContext a = run(near);
  // Saved before the requests are cleared, so that the second upload is counted by itself.
  const int sent = int(records().size());
  s->clearRequests();
  const MailReplyContext b = run(far);
  EXPECT_TRUE(b.true_read_file3) << b.koments3.toStdString();
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(records().size(), sent);
  // Shows that the run did reach the far row and did not simply stop after row 3.
  EXPECT_EQ(b.row_next, 1000000);
  // The stray row is logged as any other row; nothing for the empty ones.
  EXPECT_LE(b.LogAutoMail.size(), a.LogAutoMail.size() + 2);
}
