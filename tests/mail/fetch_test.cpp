// The mail fetch run against Dovecot and the scripted peer: letters sorted to posts,
// clients and others, attachments saved and post replies handed to the upload, what stays
// on the server, retries and the failure path; the address lists; a second start.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTemporaryDir>
#include <functional>
#include <iostream>
#include <memory>

#include "MailDbFixture.h"
#include "MailTestSupport.h"
#include "app/FormInst.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "common/SafeFile.h"
#include "mail/MailFetch.h"
#include "mail/MailGlobals.h"
#include "requests/ReplyMatch.h"
#include "requests/ReplyUpload.h"
#include "requests/RequestsEnv.h"
#include "support/FakePop3.h"
#include "support/MailServers.h"
#include "support/UiRecorder.h"

using namespace tv;
using namespace tv::mail;
using namespace tv::test;

namespace {

// Runs the mail fetch against a Dovecot server and the scripted FakePop3 peer, then checks
// database rows, saved files, the letters left on the server and the run's summary. letter()
// builds the raw messages, settingsFor() the account, and Recorder supplies the hooks and keeps
// what they were given; Fetch::run joins them in one MailFetchRun. Runs within a test share the
// fixture's database, where a letter is known by its Message-ID, so separate letters need separate
// ids. The address parsing and text cleaning are tested directly, without a server.
QByteArray letter(const QString& from, const QString& id, const QString& subject,
                  const QList<QPair<QString, QByteArray>>& files = {}) {
  // The date is fixed because attachments are saved in a folder named after it, 2026.12.21, which
  // the tests spell out. At 10:00 UTC the calendar day is the same in zones from UTC-10 to UTC+13.
  QByteArray b = "From: " + from.toUtf8() + "\r\nTo: user@test.local\r\nSubject: " + subject.toUtf8() +
                 "\r\nDate: Mon, 21 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
  // An empty id leaves the header out, for the case of a letter that cannot be recognised again.
  if (!id.isEmpty()) b += "Message-ID: " + id.toUtf8() + "\r\n";
  if (files.isEmpty()) return b + "Content-Type: text/plain; charset=utf-8\r\n\r\nтекст\r\n";
  b += "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\nContent-Type: text/plain; "
       "charset=utf-8\r\n\r\nтекст\r\n";
  // The file name goes in as plain UTF-8 and unchecked, so a test can pass one with folder steps
  // such as "../../x.xlsx". Base64 keeps binary content exact.
  for (const auto& f : files)
    b += "--BB\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" +
         f.first.toUtf8() + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + f.second.toBase64() + "\r\n";
  return b + "--BB--\r\n";
}

// Takes the place of the user interface and the upload. The hooks capture this object's address,
// so it has to outlive the run they are given to.
struct Recorder {
  QStringList uploads;  // file names handed to the upload
  QStringList notices, panels, balloons;
  // Decides the outcome of the pretended upload: false stands for a reply whose template was not
  // found, true for an accepted one.
  bool uploadOk = false;
  FetchHooks hooks() {
    FetchHooks h;
    h.notice = [this](const QString& t) { notices << t; };
    h.panel = [this](const QString& t) { panels << t; };
    h.balloon = [this](const QString& a, const QString& b) { balloons << a + "|" + b; };
    h.programActive = [] { return true; };
    // The fetch takes its result from ctx: true_read_file3 becomes ExecuteFile in the attachment's
    // row and koments3 its Koments. On success koments3 is left alone, and the row then reads
    // "Ok". The line added to LogAutoMail turns up in the summary's log.
    h.uploadReply = [this](reply::MailReplyContext& ctx, const QString& path) {
      uploads << QFileInfo(path).fileName();
      ctx.true_read_file3 = uploadOk;
      if (!uploadOk) ctx.koments3 = "[инфо: Шаблон не найден!]";
      ctx.LogAutoMail << "Шаблон не найден.";
    };
    return h;
  }
};

// The scripted peer is used with the same account as Dovecot. delRead and allRead keep their
// defaults here, so a test that needs them sets them itself.
FetchSettings settingsFor(const QString& host, int port, bool ssl) {
  FetchSettings s;
  s.email = DovecotServer::defaultUser();
  s.password = DovecotServer::defaultPassword();
  s.pop3 = host;
  s.port = QString::number(port);
  s.ssl = ssl;
  return s;
}

}  // namespace

class Fetch : public MailRigTest {
 protected:
  FetchSummary run(const FetchSettings& s, const AddressLists& lists, Recorder& rec) {
    return run(s, lists, rec, data.path());
  }
  // The folder is a parameter so that a test can give a run a place where saving fails.
  FetchSummary run(const FetchSettings& s, const AddressLists& lists, Recorder& rec, const QString& folder) {
    MailFetchRun r(s, lists, rec.hooks(), folder);
    Pop3Session::Options o;
    // Three seconds without data end a session, so the test with a silent server does not have to
    // sit out a longer wait.
    o.idleTimeoutMs = 3000;
    return r.run(m.db(), o);
  }
  // Kept for the whole test, so a second run finds what the first one stored.
  MailDb m;
  QTemporaryDir data;
};

TEST(MailAddresses, ParserTable) {
  // Traced by post: 1 gives its main address. 2 repeats that address, which is dropped, and gives
  // its extra one. 3 has nothing but blanks and gives none. 4 gives its extra address even though
  // post 1 has the same. The fifth record is cut off before its name and gives none. That leaves
  // three entries.
  const QVector<AddressEntry> p = parseAddressReply(
      "<EPM>post@c.ru</EPM><EPA></EPA><IDP>1</IDP><NPT>Пост 1</NPT><br>"
      "<EPM>post@c.ru</EPM><EPA>extra@c.ru</EPA><IDP>2</IDP><NPT>Пост 2</NPT><br>"
      "<EPM></EPM><EPA> </EPA><IDP>3</IDP><NPT>Пост 3</NPT><br>"
      "<EPM></EPM><EPA>post@c.ru</EPA><IDP>4</IDP><NPT>Пост 4</NPT><br>"
      "<EPM>tail@c.ru</EPM><IDP>5</IDP>",
      true);
  ASSERT_EQ(p.size(), 3);
  // Address and id are joined so that one comparison checks the pair.
  EXPECT_EQ(p[0].address + p[0].id, "post@c.ru1");  // the first post keeps its address
  EXPECT_EQ(p[1].address + p[1].id, "extra@c.ru2");
  EXPECT_EQ(p[2].address + p[2].id, "post@c.ru4");  // an extra address is always added
  // false selects the client reply, whose tags are ECM, IDC and NCT.
  EXPECT_EQ(parseAddressReply("<ECM>a@b</ECM><IDC>7</IDC><NCT>К</NCT><br>", false).value(0).name, "К");
  // Case is ignored in the domain but counts before the @ sign, where it may tell two mailboxes
  // apart.
  EXPECT_TRUE(sameAddress("post@Customs.RU", "post@customs.ru"));
  EXPECT_FALSE(sameAddress("Post@customs.ru", "post@customs.ru"));
  EXPECT_TRUE(sameAddress("\"post\"@customs.ru", "post@customs.ru"));  // a quoted local part
  EXPECT_FALSE(sameAddress("\"Post\"@customs.ru", "post@customs.ru"));
  // The standard multi-part notice is cut out, the further parts are appended in their order, and
  // the image tag inside the first of them is removed.
  EXPECT_EQ(
      cleanLetterText("This is a multi-part message in MIME format.a", {"<p>b<img src=\"x\"></p>", "c"}),
      "a<p>b</p>c");
}

TEST(MailText, ImageTags) {
  struct Case {
    QString in, want;
  };
  // A tag is taken from a lower-case start up to the next quote followed by a closing bracket, and
  // that exact text is then removed throughout, ignoring case. In the third case the first tag has
  // no such ending, so the match runs on to the end of the second tag and takes the space between
  // them along.
  const Case cases[] = {
      {"<img src=\"x\">1<IMG SRC=\"X\">2", "12"},            // the same tag in capitals goes too
      {"<IMG src=\"x\">", "<IMG src=\"x\">"},                // only a lower-case one starts
      {"<img src=x> <img src=\"y\">", ""},                    // up to the next closing mark
      {"<img\">a<img src=\"b\">", "<img\">a<img src=\"b\">"},  // nothing between: stop
      {"<img src=x", "<img src=x"},                           // no closing mark
      {"<img a=\"1\">x<img\">y<img a=\"1\">", "x<img\">y"},    // removed everywhere, then stop
      {"a<img a=\"1\">b<img b=\"2\">c<IMG B=\"2\">d", "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(cleanLetterText(c.in, {}), c.want);
  }
  // A letter of a known sender with 32,000 image tags: asked to stop, it ends at once.
  QString html;
  // Each tag has its own number, so no removal takes out a second tag and the text needs 32,000
  // separate ones.
  for (int i = 0; i < 32000; ++i) html += QString("<p>%1<img src=\"cid:%1\"></p>").arg(i);
  int asked = 0;
  // The callback says stop at its first call, so a count of 1 shows that it was asked and that no
  // work followed the answer.
  cleanLetterText(html, {}, [&] { return ++asked > 0; });
  EXPECT_EQ(asked, 1);
  const QString clean = cleanLetterText(html, {});
  EXPECT_FALSE(clean.contains("<img"));
  EXPECT_TRUE(clean.startsWith("<p>0</p><p>1</p>"));
}

TEST_F(Fetch, APostReplyIsStoredAndHandedToTheUpload) {
  DovecotServer dv;
  TV_REQUIRE_RIG(dv);
  // Four bytes are enough, since the Recorder notes the file's name and does not open it.
  ASSERT_TRUE(dv.deliver(dv.defaultUser(), letter("Пост <post@customs.test>", "<r1@customs.test>", "Ответ",
                                                  {{"otvet.xlsx", "PK\x03\x04"}})));
  AddressLists lists;
  lists.posts = {{"post@customs.test", "12", "Пост 12"}};
  Recorder rec;
  const FetchSummary s = run(settingsFor(dv.host(), dv.port(), true), lists, rec);
  ASSERT_TRUE(s.ok) << s.finalText.toStdString();
  // The upload failed, so the one new letter counts as unprocessed, and the request to look at it
  // is added. The second run below has nothing unprocessed and ends without those words.
  EXPECT_EQ(s.finalText, "Новых писем:1 из них ответов:0 не обработанных:1 Требуется просмотр!");
  EXPECT_EQ(rec.uploads, QStringList{"otvet.xlsx"});
  EXPECT_TRUE(s.log.contains("Шаблон не найден."));
  // UID holds the letter's Message-ID, and MailDown = 1 marks a row that was stored completely.
  EXPECT_EQ(m.rows("SELECT UID, IdPost, Email, MailDown FROM ReadMailPost"),
            QStringList{"<r1@customs.test>|12|post@customs.test|1"});
  EXPECT_EQ(m.rows("SELECT FileName, ExecuteFile, Koments FROM MailPostAttach"),
            QStringList{"otvet.xlsx|0|[инфо: Шаблон не найден!]"});
  EXPECT_TRUE(QFile::exists(data.path() + "/Mail/idpost12/2026.12.21/otvet.xlsx"));
  EXPECT_EQ(rec.panels.last(), s.finalText);
  EXPECT_TRUE(rec.panels.contains("Проверка писем: 1 из 1"));

  rec.uploads.clear();
  // Deletion is off, so the letter is still on the server. The run must recognise it by its stored
  // UID and neither count nor upload it again.
  const FetchSummary again = run(settingsFor(dv.host(), dv.port(), true), lists, rec);
  EXPECT_EQ(again.finalText, "Новых писем:0 из них ответов:0 не обработанных:0");
  EXPECT_TRUE(rec.uploads.isEmpty());
  EXPECT_EQ(m.rows("SELECT COUNT(*) FROM ReadMailPost"), QStringList{"1"});
}

// The upload the program calls: the post's stored template recognises the reply and the
// service accepts its row, so the attachment counts as an answer.
class FetchUpload : public RequestsEnv {
 protected:
  void SetUp() override {
    RequestsEnv::SetUp();
    // The service is reached over TLS with a test certificate, so its CA file has to be known. The
    // setting outlives the fixture, and TearDown therefore empties it again.
    service::setExtraCaFile(StandIn::caFile());
  }
  void TearDown() override {
    service::setExtraCaFile(QString());
    RequestsEnv::TearDown();
  }
};

TEST_F(FetchUpload, AReplyMatchingThePostsTemplateIsUploadedAndCountsAsAnAnswer) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
  DovecotServer dv;
  TV_REQUIRE_RIG(dv);
  StandIn service;
  service.useAsService();
  // The service's answer, "Ok", is what the attachment's Koments shows after the upload.
  service.on("/log.php", "INS=I1", StandInReply::text("Ok", "text/plain"));
  // In each entry the second number is the heading's column, counted from 1, and the text is the
  // heading's beginning: "Код" fits "Код ТН ВЭД" in column 2, "Наимен" fits "Наименование" in
  // column 3.
  addTemplate(db(), "12", "Склад 12",
              {{1, 2, "Код"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}, {5, 5, "Страна"}, {6, 6, "Валюта"}});
  const QString book = dir.filePath("otvet.xlsx");
  ASSERT_TRUE(makeXlsx(book, {{"№", "Код ТН ВЭД", "Наименование", "ИТС", "Страна", "Валюта"},
                              {"1", "8471 30 000 0", "Ноутбук", "12,5", "Китай", "USD"}}));
  QFile f(book);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  ASSERT_TRUE(dv.deliver(dv.defaultUser(), letter("Пост <post@customs.test>", "<t1@customs.test>", "Ответ",
                                                  {{"otvet.xlsx", f.readAll()}})));
  AddressLists lists;
  lists.posts = {{"post@customs.test", "12", "Пост 12"}};
  FetchHooks h;
  h.programActive = [] { return true; };
  // The real matching and upload run here in place of the Recorder's pretended one. The remaining
  // hooks keep their defaults.
  h.uploadReply = [](reply::MailReplyContext& ctx, const QString& path) {
    reply::ReadOtvetPostAuto(ctx, path);
  };
  MailFetchRun run(settingsFor(dv.host(), dv.port(), true), lists, h, dir.path());
  Pop3Session::Options o;
  o.idleTimeoutMs = 3000;
  // The run must use the database that addTemplate wrote to, or the reply would find no template.
  const FetchSummary sum = run.run(db(), o);
  ASSERT_TRUE(sum.ok) << sum.finalText.toStdString();
  EXPECT_EQ(sum.finalText, "Новых писем:1 из них ответов:1 не обработанных:0");
  EXPECT_EQ(scalar("SELECT ExecuteFile || '|' || Koments FROM MailPostAttach").toString(), "1|Ok");
  // One request is expected for the one data row, so the heading row is not sent. The code loses
  // its spaces on the way: "8471 30 000 0" goes out as 8471300000.
  QStringList sent;
  for (const StandInRequest& r : service.requests())
    if (r.key() == "INS") sent << r.field("IN1") + "|" + r.field("IN11");
  EXPECT_EQ(sent, QStringList{"8471300000|12"});
}

TEST_F(Fetch, ASortingMailbox) {
  DovecotServer dv;
  TV_REQUIRE_RIG(dv);
  // Letter 1 comes from an address shared by two posts, letter 2 from one that is both post and
  // client. Letter 3 differs from post 4 in the case of the local part and so is a stranger's;
  // letter 4 differs in the domain and still belongs to post 4. Letter 5 has no id and letter 6 an
  // unknown sender, so neither is stored.
  const QList<QByteArray> box = {
      letter("a@shared.test", "<1@x>", "два поста"),
      letter("b@both.test", "<2@x>", "пост и клиент"),
      letter("Post@customs.test", "<3@x>", "другой регистр имени"),
      letter("post@CUSTOMS.test", "<4@x>", "другой регистр домена",
             {{"akt.pdf", "%PDF"}, {"OTVET.XLS", "xls"}, {"book.xlsm", "m"}, {"../../x.xlsx", "x"}}),
      letter("post@customs.test", "", "без Message-ID"),
      letter("stranger@else.test", "<6@x>", "чужое"),
  };
  ASSERT_TRUE(dv.deliverBulk(dv.defaultUser(), box));
  AddressLists lists;
  lists.posts = {{"a@shared.test", "1", "П1"},
                 {"a@shared.test", "2", "П2"},
                 {"b@both.test", "3", "П3"},
                 {"post@customs.test", "4", "П4"}};
  lists.clients = {{"b@both.test", "9", "К9"}};
  Recorder rec;
  rec.uploadOk = true;
  FetchSettings s = settingsFor(dv.host(), dv.port(), true);
  // One of the six letters is left at the end, so with this on even letters that stored no row are
  // deleted from the server.
  s.delRead = true;
  const FetchSummary sum = run(s, lists, rec);
  ASSERT_TRUE(sum.ok) << sum.finalText.toStdString();
  EXPECT_EQ(m.rows("SELECT IdPost, TemaMail FROM ReadMailPost ORDER BY Id"),
            (QStringList{"1|два поста", "2|два поста", "3|пост и клиент", "4|другой регистр домена"}));
  EXPECT_EQ(m.rows("SELECT IdClient, TemaMail FROM ReadMailClient"), QStringList{"9|пост и клиент"});
  // Files ending in xls, xlsm and xlsx go to the upload, whatever their case. The PDF does not,
  // yet its row is marked as done.
  EXPECT_EQ(rec.uploads, (QStringList{"OTVET.XLS", "book.xlsm", "x.xlsx"}));
  EXPECT_EQ(m.rows("SELECT FileName, ExecuteFile, Koments FROM MailPostAttach ORDER BY Id"),
            (QStringList{"akt.pdf|1|Ok", "OTVET.XLS|1|Ok", "book.xlsm|1|Ok", "x.xlsx|1|Ok"}));
  // Stored rows are counted, not messages: letters 1 and 2 give two each and letter 4 gives one.
  EXPECT_EQ(sum.newLetters, 5);
  // Deleted at QUIT: everything but the letter without a Message-ID.
  EXPECT_EQ(dv.letterCount(dv.defaultUser()), 1);
}

TEST_F(Fetch, OtherLettersAndUnfinishedRows) {
  DovecotServer dv;
  TV_REQUIRE_RIG(dv);
  ASSERT_TRUE(dv.deliver(dv.defaultUser(), letter("x@else.test", "<o1@x>", "чужое", {{"act.pdf", "one"}})));
  // An unfinished row of the same letter from a cut-off run is replaced.
  m.rows(
      "INSERT INTO ReadMailClient (UID, Email, TemaMail, MailDown) VALUES ('<o1@x>', 'x@else.test', 'old', "
      "0)");
  // "Повторно загрузить" on a letter no longer on the server: its row stays.
  m.rows(
      "INSERT INTO ReadMailClient (UID, Email, TemaMail, MailDown) VALUES ('<gone@x>', 'x@else.test', "
      "'gone', 0)");
  // A file of the same name but with other content already lies in the target folder. It must not
  // be overwritten, so the attachment is saved under a copy name.
  QDir().mkpath(data.path() + "/Mail/Other/2026.12.21");
  QFile f(data.path() + "/Mail/Other/2026.12.21/act.pdf");
  f.open(QIODevice::WriteOnly);
  f.write("another");
  f.close();
  Recorder rec;
  FetchSettings s = settingsFor(dv.host(), dv.port(), true);
  // Without this the stranger's letter would be passed over. With it the letter is stored among
  // the clients' letters with no IdClient, and its files go to Mail/Other.
  s.allRead = true;
  const FetchSummary sum = run(s, {}, rec);
  ASSERT_TRUE(sum.ok) << sum.finalText.toStdString();
  // The unfinished row with the subject "old" is gone and a finished one stands in its place,
  // while the row of the missing letter is unchanged.
  EXPECT_EQ(m.rows("SELECT IdClient, TemaMail, MailDown FROM ReadMailClient ORDER BY TemaMail"),
            (QStringList{"NULL|gone|0", "NULL|чужое|1"}));
  const QStringList files = m.rows("SELECT FileName FROM MailClientAttach");
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(files[0].startsWith("act.pdf(Копия)"));
  EXPECT_EQ(dv.letterCount(dv.defaultUser()), 1);  // delete off
}

// The blocks share one database, so their letters have ids starting with f, g and h, and each
// query asks for its own.
TEST_F(Fetch, FaultsOfThePeer) {
  AddressLists lists;
  lists.clients = {{"c@firm.test", "5", "К5"}};
  {
    SCOPED_TRACE("RETR cut once: the session reopens");
    FakePop3::Script sc;
    sc.letters = {letter("c@firm.test", "<f1@x>", "первое", {{"big.pdf", QByteArray(30000, 'z')}})};
    sc.cutRetr = 1;
    FakePop3 peer(sc);
    Recorder rec;
    const FetchSummary sum = run(settingsFor(peer.host(), peer.port(), false), lists, rec);
    EXPECT_TRUE(sum.ok) << sum.finalText.toStdString();
    EXPECT_EQ(m.rows("SELECT TemaMail FROM ReadMailClient WHERE UID = '<f1@x>'"), QStringList{"первое"});
    // The first connection and the one reopened after the cut.
    EXPECT_EQ(peer.connectionCount(), 2);
  }
  {
    SCOPED_TRACE("cut twice: the failure path, earlier letters kept");
    FakePop3::Script sc;
    sc.letters = {letter("c@firm.test", "<g1@x>", "до сбоя"),
                  letter("c@firm.test", "<g2@x>", "сбой", {{"a.pdf", QByteArray(30000, 'y')}})};
    sc.cutRetr = 2;
    // The reopened session is cut as well, so the one retry does not help and the run fails.
    sc.cutTimes = -1;
    FakePop3 peer(sc);
    Recorder rec;
    const FetchSummary sum = run(settingsFor(peer.host(), peer.port(), false), lists, rec);
    EXPECT_FALSE(sum.ok);
    EXPECT_TRUE(sum.finalText.startsWith("Ошибка чтения почты:"));
    EXPECT_EQ(rec.notices.last(), sum.finalText);
    EXPECT_TRUE(QFileInfo(sum.logFile).fileName().startsWith("mail_auto_log_error_"));
    EXPECT_TRUE(QFile::exists(sum.logFile));
    // The letter fetched before the failure stays stored, since every letter is finished on its
    // own.
    EXPECT_EQ(m.rows("SELECT TemaMail FROM ReadMailClient WHERE UID = '<g1@x>'"), QStringList{"до сбоя"});
    EXPECT_TRUE(peer.deleted().isEmpty());
  }
  {
    SCOPED_TRACE("RETR -ERR and DELE -ERR: the run goes on");
    FakePop3::Script sc;
    sc.letters = {letter("c@firm.test", "<h1@x>", "не отдано"), letter("c@firm.test", "<h2@x>", "отдано"),
                  letter("c@firm.test", "<h3@x>", "не удаляется")};
    // The first letter is refused at RETR, so it is neither stored nor deleted. The third is
    // stored, but its DELE is refused.
    sc.retrError = {1};
    sc.deleError = {3};
    FakePop3 peer(sc);
    Recorder rec;
    FetchSettings s = settingsFor(peer.host(), peer.port(), false);
    s.delRead = true;
    const FetchSummary sum = run(s, lists, rec);
    EXPECT_TRUE(sum.ok) << sum.finalText.toStdString();
    EXPECT_EQ(m.rows("SELECT TemaMail FROM ReadMailClient WHERE UID LIKE '<h%' ORDER BY UID"),
              (QStringList{"отдано", "не удаляется"}));
    EXPECT_EQ(peer.deleted(), QList<int>{2});  // the refused letter stays on the server
    bool logged = false;
    for (const QString& l : sum.log) logged = logged || l.startsWith("Ошибка удаления письма:");
    EXPECT_TRUE(logged);
  }
  {
    SCOPED_TRACE("silence and a missing STLS");
    FakePop3::Script sc;
    // The peer accepts the connection and says nothing, so the idle timeout has to end the run.
    sc.silentGreeting = true;
    FakePop3 silent(sc);
    Recorder rec;
    EXPECT_FALSE(run(settingsFor(silent.host(), silent.port(), false), lists, rec).ok);
    FakePop3::Script plain;
    FakePop3 noTls(plain);
    EXPECT_FALSE(run(settingsFor(noTls.host(), noTls.port(), true), lists, rec).ok);
    // TLS was asked for and the peer does not offer it. The run must give up before logging in, or
    // the name and password would travel in plain text.
    EXPECT_FALSE(noTls.received("USER"));
  }
}

TEST_F(Fetch, ALongRussianReplyNameIsSavedWholeAndUploaded) {
  DovecotServer dv;
  TV_REQUIRE_RIG(dv);
  // As mail programs write a long name: several encoded words in quotes (here by Python's
  // email package), the subject and the sender's name split the same way.
  const QByteArray raw = runPython(QStringLiteral(R"PY(
import sys
from email.header import Header
from email.mime.multipart import MIMEMultipart
from email.mime.application import MIMEApplication
from email.mime.text import MIMEText
m = MIMEMultipart()
m["From"] = Header("Таможенный пост Шереметьево-Карго отдел контроля таможенной стоимости", "utf-8").encode() + " <post@customs.test>"
m["To"] = "user@test.local"
m["Subject"] = Header("Ответ таможенного поста Шереметьево-Карго на запрос стоимости по декларации 10005020", "utf-8")
m["Message-ID"] = "<long@customs.test>"
m["Date"] = "Mon, 21 Dec 2026 10:00:00 +0000"
m.attach(MIMEText("Ответ во вложении", "plain", "utf-8"))
a = MIMEApplication(b"PK\x03\x04reply", "vnd.openxmlformats-officedocument.spreadsheetml.sheet")
a["Content-Disposition"] = 'attachment; filename="%s"' % Header(
    "Ответ поста Шереметьево-Карго на запрос стоимости товаров по декларации 10005020.xlsx", "utf-8").encode()
m.attach(a)
sys.stdout.buffer.write(m.as_bytes())
)PY"),
                                   QByteArray());
  ASSERT_FALSE(raw.isEmpty());
  ASSERT_TRUE(dv.deliver(dv.defaultUser(), raw));
  AddressLists lists;
  lists.posts = {{"post@customs.test", "12", "Пост 12"}};
  Recorder rec;
  rec.uploadOk = true;
  const FetchSummary s = run(settingsFor(dv.host(), dv.port(), true), lists, rec);
  ASSERT_TRUE(s.ok) << s.finalText.toStdString();
  // Blanks between neighbouring encoded words belong to the folding and must vanish when the
  // pieces are joined, or the name would gain spaces.
  const QString name = "Ответ поста Шереметьево-Карго на запрос стоимости товаров по декларации 10005020.xlsx";
  EXPECT_EQ(rec.uploads, QStringList{name});
  EXPECT_EQ(m.rows("SELECT FileName, ExecuteFile, Koments FROM MailPostAttach"), QStringList{name + "|1|Ok"});
  EXPECT_TRUE(QFile::exists(data.path() + "/Mail/idpost12/2026.12.21/" + name));
  EXPECT_EQ(m.rows("SELECT TemaMail, NameMail FROM ReadMailPost"),
            QStringList{"Ответ таможенного поста Шереметьево-Карго на запрос стоимости по декларации 10005020|"
                        "Таможенный пост Шереметьево-Карго отдел контроля таможенной стоимости"});
  EXPECT_EQ(s.finalText, "Новых писем:1 из них ответов:1 не обработанных:0");
}

namespace {
// The hook is a plain function with no object to keep its results in, so they go to this shared
// list. It is guarded for calls from another thread and must be cleared before a run.
QMutex stepsMutex;
QStringList steps;
void recordStep(const QString& step) {
  QMutexLocker lock(&stepsMutex);
  steps << step;
}
}  // namespace

TEST_F(Fetch, ALettersFilesAreSyncedOnceBeforeItsRowIsFinished) {
  QList<QPair<QString, QByteArray>> files;
  for (int i = 0; i < 50; ++i) files.append({QString("part%1.pdf").arg(i), "%PDF " + QByteArray::number(i)});
  files.append(qMakePair(QString("same.pdf"), QByteArray("one")));
  files.append(qMakePair(QString("same.pdf"), QByteArray("two")));    // other bytes: a copy name
  files.append(qMakePair(QString("twice.pdf"), QByteArray("equal")));
  files.append(qMakePair(QString("twice.pdf"), QByteArray("equal")));  // the same bytes: one file
  // 120 Cyrillic letters of two bytes each plus ".pdf" make 244 bytes in UTF-8. Common Linux file
  // systems allow 255, so a temporary name made by adding to it has just 11 bytes to spare.
  const QString longName = QString(120, QChar(0x0416)) + ".pdf";  // 244 bytes
  files.append(qMakePair(longName, QByteArray("long")));
  FakePop3::Script sc;
  sc.letters = {letter("c@firm.test", "<many@x>", "много частей", files)};
  FakePop3 peer(sc);
  AddressLists lists;
  lists.clients = {{"c@firm.test", "5", "К5"}};
  Recorder rec;
  steps.clear();
  safefile::setStepHook(recordStep);
  const FetchSummary sum = run(settingsFor(peer.host(), peer.port(), false), lists, rec);
  // Taken out before the first assertion, so that a failed one does not leave the hook set for
  // later tests.
  safefile::setStepHook(nullptr);
  ASSERT_TRUE(sum.ok) << sum.finalText.toStdString();
  const QString folder = data.path() + "/Mail/idclient5/2026.12.21";
  int syncs = 0, fileSyncs = 0;
  // Single fsync calls are counted for paths under /Mail/ alone, so that syncs of other files do
  // not matter.
  for (const QString& st : steps) {
    if (st.startsWith("syncfs ")) ++syncs;
    if (st.startsWith("fsync ") && st.contains("/Mail/")) ++fileSyncs;
  }
  EXPECT_EQ(syncs, 1);
  EXPECT_EQ(fileSyncs, 0);
  const QStringList names = m.rows("SELECT FileName FROM MailClientAttach ORDER BY Id");
  // 50 numbered parts, two named same.pdf, two named twice.pdf and the long name. Each attachment
  // has a row, even when two share a file.
  ASSERT_EQ(names.size(), 55);
  EXPECT_EQ(names[50], "same.pdf");
  EXPECT_TRUE(names[51].startsWith("same.pdf(Копия)"));
  EXPECT_EQ(names[52], "twice.pdf");
  EXPECT_EQ(names[53], "twice.pdf");
  EXPECT_EQ(names[54], longName);
  const auto bytes = [&](const QString& n) {
    QFile f(folder + "/" + n);
    // A file that cannot be opened reads as "missing", so the comparison fails and shows why.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
  };
  EXPECT_EQ(bytes("part49.pdf"), "%PDF 49");
  EXPECT_EQ(bytes(names[50]), "one");
  EXPECT_EQ(bytes(names[51]), "two");
  EXPECT_EQ(bytes(longName), "long");
  // One less than the 55 rows, because the two equal twice.pdf share a file. Hidden files are
  // listed as well, since temporary names begin with a dot.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 54);  // no temporary left
  EXPECT_EQ(m.rows("SELECT MailDown FROM ReadMailClient"), QStringList{"1"});
}

// A small file system mounted for a test's length (root only), to run a disk full.
class SmallDisk {
 public:
  SmallDisk(const QString& path, int kilobytes) : path_(path) {
    QDir().mkpath(path);
    // ok_ is true when mount exits with 0. Without root rights it fails, and the caller skips the
    // case.
    ok_ = QProcess::execute("mount", {"-t", "tmpfs", "-o", QString("size=%1k").arg(kilobytes), "tmpfs", path}) == 0;
  }
  // Unmounts just what was mounted here. Since this happens on destruction, a test that stops
  // early still frees the folder before the temporary directory is removed.
  ~SmallDisk() {
    if (ok_) QProcess::execute("umount", {path_});
  }
  bool ok() const { return ok_; }

 private:
  QString path_;
  bool ok_ = false;
};

TEST_F(Fetch, AnAttachmentThatCannotBeSavedFailsTheRunAndTheLetterStaysOnTheServer) {
  DovecotServer dv;
  TV_REQUIRE_RIG(dv);
  const QByteArray big(300 * 1024, 'p');  // more than the small disk holds
  struct Case {
    const char* what;
    QString postId;  // as the service gives it for the failing run
    std::function<bool(const QString& folder)> block;  // false: cannot be set up here
    std::function<void(const QString& folder)> unblock;
  };
  // Shared by the last case's two functions: block mounts the disk and unblock removes it. It
  // stands outside the table because it has to live from one call to the other.
  std::unique_ptr<SmallDisk> disk;
  const Case cases[] = {
      {"a file where the date folder goes", "12",
       [](const QString& f) {
         // With a plain file under the date's name, the folder of that name cannot be created.
         QDir().mkpath(f + "/Mail/idpost12");
         QFile file(f + "/Mail/idpost12/2026.12.21");
         return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
       },
       [](const QString& f) { QFile::remove(f + "/Mail/idpost12/2026.12.21"); }},
      {"a post id that cannot name a folder", "12/../..", [](const QString&) { return true; },
       [](const QString&) {}},
      {"a full disk", "12",
       [&](const QString& f) {
         // The disk is mounted over the case's folder and holds 64 KB, against an attachment of
         // 300 KB.
         disk = std::make_unique<SmallDisk>(f, 64);
         return disk->ok();
       },
       [&](const QString&) { disk.reset(); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share the database and the mailbox, so each gets a folder and a Message-ID of its
    // own.
    const QString folder = data.path() + "/case" + QString::number(++n);
    QDir().mkpath(folder);
    if (!c.block(folder)) {  // mounting needs root: required in CI only
      if (mailRigsRequired()) ADD_FAILURE() << "cannot set up: " << c.what;
      std::cout << "skipped here: " << c.what << "\n";
      // Leaves before a letter is delivered, so the mailbox is still empty for the next case.
      continue;
    }
    const QString id = QString("<save%1@customs.test>").arg(n);
    // The small file comes first, so on the full disk one attachment can be saved before the other
    // fails. A letter saved in part must not count as stored.
    ASSERT_TRUE(dv.deliver(dv.defaultUser(), letter("Пост <post@customs.test>", id, "Ответ",
                                                    {{"akt.pdf", "%PDF"}, {"otvet.xlsx", big}})));
    AddressLists lists;
    lists.posts = {{"post@customs.test", c.postId, "Пост 12"}};
    Recorder rec;
    FetchSettings s = settingsFor(dv.host(), dv.port(), true);
    // Deletion is on, so the letter still being on the server means that the failure held it back.
    s.delRead = true;
    const FetchSummary failed = run(s, lists, rec, folder);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.finalText.startsWith("Ошибка чтения почты:Не удалось")) << failed.finalText.toStdString();
    // value() gives an empty string when there are no notices, so the check fails cleanly where
    // last() would not.
    EXPECT_EQ(rec.notices.value(rec.notices.size() - 1), failed.finalText);
    // Finished rows alone are counted; an unfinished one may remain, as the next run replaces it.
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM ReadMailPost WHERE MailDown = 1 AND UID = '" + id + "'"),
              QStringList{"0"});
    EXPECT_EQ(dv.letterCount(dv.defaultUser()), 1);
    EXPECT_TRUE(rec.uploads.isEmpty());
    // Hidden files are included because the temporary names looked for begin with ".~".
    QDirIterator left(folder + "/Mail", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (left.hasNext()) EXPECT_FALSE(left.next().contains("/.~")) << "a temporary file is left";

    // Once the cause is gone, the next run stores the letter whole and deletes it.
    c.unblock(folder);
    // The second case failed because of its post id, so a usable one is given now. For the other
    // cases this is the same entry as before.
    lists.posts = {{"post@customs.test", "12", "Пост 12"}};
    const FetchSummary again = run(s, lists, rec, folder);
    ASSERT_TRUE(again.ok) << again.finalText.toStdString();
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM ReadMailPost WHERE MailDown = 1 AND UID = '" + id + "'"),
              QStringList{"1"});
    QFile saved(folder + "/Mail/idpost12/2026.12.21/otvet.xlsx");
    EXPECT_TRUE(QFile::exists(folder + "/Mail/idpost12/2026.12.21/akt.pdf"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), big);
    // The Recorder still holds the failed run's list, so a single name means that the file was
    // handed over once in the two runs.
    EXPECT_EQ(rec.uploads, QStringList{"otvet.xlsx"});
    // Once stored, the letter is deleted, which also leaves the mailbox empty for the next case.
    EXPECT_EQ(dv.letterCount(dv.defaultUser()), 0);
  }
}

TEST(MailFetchStart, ASecondStartWhileARunGoes) {
  UiRecorder ui;
  ScopedSeam<UiSource> seam(&ui);
  TFormInst inst;
  // The flag alone plays the part of a running fetch. No worker exists, so a null MyThread3
  // afterwards shows that the click started none.
  mailg().work_auto_mail = true;
  inst.LoadMailButClick();
  // The flag is global and would make a later test's click be refused.
  mailg().work_auto_mail = false;
  EXPECT_EQ(ui.texts("balloon"), QStringList{" Идет загрузка новых писем!"});
  EXPECT_TRUE(mailg().MyThread3.isNull());
}

// The user reads a failed fetch in Russian; the server's and the socket's own words are
// only in the run's log.
TEST_F(Fetch, FailuresReadInRussianWithTheServersWordsInTheLog) {
  // Two Latin letters in a row count as a foreign word; a single one passes.
  static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
  FakePop3::Script refusing;
  refusing.refuseLogin = true;
  FakePop3 peer(refusing);
  // a port nothing listens on: a free one, closed again at once
  int closedPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // The port has to be read while the probe still listens. It is free again when the block ends,
    // so a connection to it is refused.
    closedPort = probe.serverPort();
  }
  struct Case {
    const char* what;
    int port;
    QString shown;
    const char* logged;
  } cases[] = {
      {"login refused", peer.port(),
       QStringLiteral("Ошибка чтения почты:Сервер почты не принял вход: проверьте адрес почты и пароль"),
       "[AUTH] Authentication failed."},
      {"connection refused", closedPort,
       QStringLiteral("Ошибка чтения почты:Не удалось подключиться к серверу 127.0.0.1:%1").arg(closedPort),
       "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder rec;
    const FetchSummary sum = run(settingsFor(QStringLiteral("127.0.0.1"), c.port, false), {}, rec);
    EXPECT_FALSE(sum.ok);
    EXPECT_EQ(sum.finalText, c.shown);
    // Notices, panel texts and balloons are the three ways in which a run's words reach the user,
    // so the language is checked in all of them.
    for (const QString& t : rec.notices + rec.panels + rec.balloons) {
      QString words = t;
      words.remove(QStringLiteral("127.0.0.1"));
      EXPECT_FALSE(latinWord.match(words).hasMatch()) << t.toStdString();
    }
    // The log must keep the original wording, which tells a maintainer more than the Russian
    // message does. Case is ignored because the socket's phrasing is not fixed here.
    EXPECT_TRUE(sum.log.join(u'\n').contains(QLatin1String(c.logged), Qt::CaseInsensitive))
        << sum.log.join(u'\n').toStdString();
  }
}
