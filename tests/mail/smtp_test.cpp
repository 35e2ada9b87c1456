// Sending through a real SMTP server (aiosmtpd) with STARTTLS and AUTH; letters read
// back by Python's email package.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "MailTestSupport.h"
#include "common/Cp1251.h"
#include "mail/MimeLetter.h"
#include "mail/SmtpSend.h"
#include "support/CaughtLog.h"
#include "support/MailServers.h"
#include "support/SilentPeer.h"

using namespace tv::mail;
using namespace tv::test;

namespace {

// The port travels as text, so a test can put something there that is no number. The login and
// password here are the pair the server accepts; a test of a refused login changes just the
// password.
SmtpAccount accountOf(const SmtpServer& server, bool ssl = true) {
  SmtpAccount a;
  a.host = server.host();
  a.portText = QString::number(server.port());
  a.ssl = ssl;
  a.login = QStringLiteral("user@test.local");
  a.password = QStringLiteral("secret");
  return a;
}

// Bytes that do not come back as JSON give an empty object, because fromJson returns a null
// document then. An empty result therefore means the reading failed, not that the letter had no
// fields.
QJsonObject readBack(const QByteArray& data) {
  const QByteArray json = readWithPythonEmail(data);
  return QJsonDocument::fromJson(json).object();
}

}  // namespace

class SmtpRig : public MailRigTest {};

TEST_F(SmtpRig, SendsOverStartTlsWithAuthAndPythonReadsItBack) {
  SmtpServer server;
  TV_REQUIRE_RIG(server);
  OutgoingLetter l;
  l.from = QStringLiteral("user@test.local");
  // One bare address and one with a display name: the header may carry both forms, but the
  // envelope checked below must hold bare addresses only.
  l.to = QStringLiteral("post1@customs.test, Пост 2 <post2@customs.test>");
  l.subject = QStringLiteral("Запрос от [20.12.2026 14:31:10]");
  // The last line starts with a dot. SMTP ends the data with a line holding a single dot and
  // doubles a leading one on the way, so a mistake in that step would show up as a lost or extra
  // dot here. The Cyrillic text fits windows-1251, which is why that charset is expected.
  l.body = QStringLiteral("Добрый день!\nЗапрос во вложении.\n.одна точка");
  l.attachmentName = QStringLiteral("Запрос №5.xlsx");
  // QByteArrayLiteral takes its length from the literal, so the zero byte does not cut the data
  // short. The line end and dot at the tail would reveal changes made to the bytes in transit.
  l.attachmentData = QByteArrayLiteral("PK\x03\x04 binary \x00\xff\r\n.");
  QStringList rcpt;
  ASSERT_TRUE(parseRecipients(l.to, rcpt));
  qint64 lastDone = -1, lastTotal = -1;
  SmtpOptions o;
  o.progress = [&](qint64 done, qint64 total) {
    lastDone = done;
    lastTotal = total;
  };
  const SmtpResult r = smtpSend(accountOf(server), l.from, rcpt, buildLetter(l), o);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(lastDone, lastTotal);
  // Both counters start at -1, so the equality alone would also hold if the callback never ran.
  // This check rules that out.
  EXPECT_GT(lastTotal, 0);
  // A failed wait ends the test here, before first() is called on an empty list.
  ASSERT_TRUE(server.waitForMessages(1, 10000));
  const SmtpMessage m = server.messages().first();
  EXPECT_EQ(m.mailFrom, "user@test.local");
  EXPECT_EQ(m.rcpt, (QStringList{"post1@customs.test", "post2@customs.test"}));
  EXPECT_EQ(m.login, "user@test.local");

  const QJsonObject p = readBack(m.data);
  ASSERT_FALSE(p.isEmpty());
  EXPECT_EQ(p["subject"].toString(), l.subject);
  EXPECT_EQ(p["from"].toString(), "user@test.local");
  const QJsonArray parts = p["parts"].toArray();
  ASSERT_EQ(parts.size(), 2);
  // The attachment first, then the text.
  EXPECT_EQ(parts[0]["filename"].toString(), l.attachmentName);
  // The bytes come back through JSON as base64, since a JSON string cannot carry arbitrary binary
  // data.
  EXPECT_EQ(QByteArray::fromBase64(parts[0]["data_b64"].toString().toLatin1()), l.attachmentData);
  EXPECT_EQ(parts[1]["type"].toString(), "text/plain");
  EXPECT_EQ(parts[1]["charset"].toString(), "windows-1251");
  const QByteArray text = QByteArray::fromBase64(parts[1]["data_b64"].toString().toLatin1());
  // Mail lines end in CRLF while the body was given with bare LF, and a line end may be added
  // after the text; both differences are removed before comparing. The dot that opens the last
  // line is not whitespace and has to survive.
  EXPECT_EQ(tv::cp1251::decode(text).replace("\r\n", "\n").trimmed(), l.body);
  // Old clients read the name from the quoted encoded word in both parameters.
  EXPECT_TRUE(m.data.contains("filename=\"=?")) << m.data.toStdString();
  EXPECT_TRUE(m.data.contains("name=\"=?"));
}

TEST_F(SmtpRig, TextAndHeadersEdgeCases) {
  SmtpServer server;
  TV_REQUIRE_RIG(server);
  OutgoingLetter l;
  l.from = QStringLiteral("user@test.local");
  l.to = QStringLiteral("a@test.local");
  // Written into the header as it is, the line break would end the subject and start a Bcc header
  // of its own.
  l.subject = QStringLiteral("a\r\nBcc: x@y");
  // The ideograph and the rouble sign have no place in windows-1251, so buildLetter has to choose
  // utf-8 here, unlike in the test above.
  l.body = QStringLiteral("Иероглиф 漢 и рубль ₽");
  const SmtpResult r = smtpSend(accountOf(server), l.from, {"a@test.local"}, buildLetter(l));
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  ASSERT_TRUE(server.waitForMessages(1, 10000));
  const QJsonObject p = readBack(server.messages().first().data);
  EXPECT_FALSE(p["headers"].toArray().contains(QJsonValue("Bcc")));
  // CR and LF each turn into one space, hence the two spaces after "a".
  EXPECT_EQ(p["subject"].toString(), "a  Bcc: x@y");
  const QJsonArray parts = p["parts"].toArray();
  ASSERT_EQ(parts.size(), 1);
  EXPECT_EQ(parts[0]["charset"].toString(), "utf-8");
  EXPECT_EQ(parts[0]["text"].toString().trimmed(), l.body);
}

TEST_F(SmtpRig, FailuresSendNothing) {
  {
    SCOPED_TRACE("SSL on, server without STARTTLS");
    SmtpServer::Options o;
    // The account still asks for encryption. The send must fail rather than go on in the open,
    // where the login and the letter could be read on the way.
    o.startTls = false;
    SmtpServer server(o);
    TV_REQUIRE_RIG(server);
    const SmtpResult r =
        smtpSend(accountOf(server), "user@test.local", {"a@test.local"}, "Subject: x\r\n\r\nx\r\n");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(server.messages().isEmpty());
  }
  {
    SCOPED_TRACE("wrong password");
    SmtpServer server;
    TV_REQUIRE_RIG(server);
    SmtpAccount a = accountOf(server);
    a.password = QStringLiteral("bad-password-77");
    const SmtpResult r = smtpSend(a, "user@test.local", {"a@test.local"}, "Subject: x\r\n\r\nx\r\n");
    EXPECT_FALSE(r.ok);
    // The password is an unusual string, so finding it in the error could not be a coincidence.
    EXPECT_FALSE(r.error.contains("bad-password-77"));
    EXPECT_TRUE(server.messages().isEmpty());
  }
  {
    SCOPED_TRACE("port that is no number");
    SmtpAccount a;
    a.host = "localhost";
    a.portText = "abc";
    const SmtpResult r = smtpSend(a, "user@test.local", {"a@test.local"}, "x");
    // The rejected text is quoted back to the user, so "abc" appears at the end of the sentence.
    EXPECT_EQ(r.error, QStringLiteral("Неверный порт сервера: abc"));
  }
}

namespace {

// The lines are static, so they can be examined after the CaughtLog object that collected them has
// gone.
const QStringList& logged() { return tv::test::CaughtLog::lines(); }

}  // namespace

// Every kind of failure reads as one Russian sentence; libcurl's words and the server's
// own reply are kept in the log line of the send.
TEST_F(SmtpRig, FailuresReadInRussianAndTheLogKeepsTheServersWords) {
  SmtpServer::Options refusing;
  // One server covers several cases: each refusal is triggered only by its own recipient or
  // marker, so the cases do not disturb one another.
  refusing.refuseRecipient = QStringLiteral("nobody@test.local");
  refusing.refuseMarker = "X-Spam-Word";
  refusing.dropMarker = "X-Drop-Line";
  SmtpServer server(refusing);
  TV_REQUIRE_RIG(server);
  SmtpServer::Options noTls;
  noTls.startTls = false;
  SmtpServer plain(noTls);
  TV_REQUIRE_RIG(plain);
  SmtpServer::Options otherName;
  otherName.wrongName = true;
  SmtpServer named(otherName);
  TV_REQUIRE_RIG(named);
  SilentPeer silent;
  const int closedPort = freeLoopbackPort();

  // This account and the closed one each differ from a working account in one field, which leaves
  // one possible cause for the failure.
  SmtpAccount wrongPassword = accountOf(server);
  wrongPassword.password = QStringLiteral("bad-password-77");
  SmtpAccount closed = accountOf(server);
  closed.portText = QString::number(closedPort);
  SmtpAccount quiet;
  quiet.host = silent.host();
  quiet.portText = QString::number(silent.port());
  const QByteArray letter = "Subject: x\r\n\r\nx\r\n";
  struct Case {
    const char* kind;
    SmtpAccount account;
    QString to;
    QByteArray letter;
    QString text;  // what the user reads
    QString log;   // a piece of the original words in the log
  } cases[] = {
      {"refused connection", closed, "a@test.local", letter,
       QStringLiteral("Не удалось подключиться к серверу почты localhost:%1").arg(closedPort),
       "Couldn't connect"},
      {"time-out", quiet, "a@test.local", letter, "Время ожидания сервера истекло", "timed out"},
      {"no STARTTLS", accountOf(plain), "a@test.local", letter,
       "Сервер почты не поддерживает защищенное соединение", "STARTTLS"},
      {"certificate of another name", accountOf(named), "a@test.local", letter,
       "Не удалось установить защищенное соединение с сервером почты", "subject name"},
      {"login refused", wrongPassword, "a@test.local", letter,
       "Сервер почты не принял вход: проверьте адрес почты и пароль", "535 5.7.8"},
      {"recipient refused", accountOf(server), "nobody@test.local", letter,
       "Сервер почты отклонил адрес получателя", "Recipient address rejected"},
      {"letter refused", accountOf(server), "a@test.local", "Subject: x\r\nX-Spam-Word: 1\r\n\r\nx\r\n",
       "Сервер почты не принял письмо", "554 5.7.1 Message rejected as spam"},
      {"server closed", accountOf(server), "a@test.local", "Subject: x\r\nX-Drop-Line: 1\r\n\r\nx\r\n",
       "Соединение с сервером почты разорвано", "response reading failed"},
  };
  // Three Latin letters in a row are taken as a sign of untranslated text.
  static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{3,}"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SmtpOptions o;
    o.connectTimeoutMs = 1500;
    // The lambda ends the catcher's life right after the send, so the lines belong to this case
    // alone. The result is computed before the catcher is destroyed.
    const SmtpResult r = [&] {
      const tv::test::CaughtLog caught;
      return smtpSend(c.account, "user@test.local", {c.to}, c.letter, o);
    }();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.text) << r.detail.toStdString();
    // The host name is Latin too, so the sentence is cut before " localhost:". Sentences without
    // that piece are searched whole.
    EXPECT_FALSE(latinWord.match(r.error.section(QStringLiteral(" localhost:"), 0, 0)).hasMatch());
    // Each send must leave exactly one line, and a failed count stops the test before first().
    ASSERT_EQ(logged().size(), 1);
    EXPECT_TRUE(logged().first().contains(r.error));
    EXPECT_TRUE(logged().first().contains(c.log, Qt::CaseInsensitive)) << logged().first().toStdString();
    EXPECT_FALSE(logged().first().contains("bad-password-77"));
  }
  EXPECT_TRUE(server.messages().isEmpty());
  EXPECT_TRUE(plain.messages().isEmpty());
}

TEST_F(SmtpRig, ProbeConnectsWithoutLoginAndFailsFastOnAClosedPort) {
  SmtpServer server;
  TV_REQUIRE_RIG(server);
  SmtpAccount a = accountOf(server);
  // A probe has to succeed without credentials: it makes one connection and delivers no letter.
  a.login.clear();
  a.password.clear();
  const SmtpResult r = smtpProbe(a);
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(server.connectionCount(), 1);
  EXPECT_TRUE(server.messages().isEmpty());

  SmtpAccount closed = a;
  closed.portText = QString::number(freeLoopbackPort());
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(smtpProbe(closed).ok);
  // A refused connection must be reported promptly instead of waiting for a time-out; five seconds
  // leaves room for a slow machine.
  EXPECT_LT(t.elapsed(), 5000);
}

TEST(SmtpRecipients, ParsesCommaListsAndRefusesGarbage) {
  QStringList out;
  EXPECT_TRUE(parseRecipients(" a@b.ru ,Имя <c@d.ru>; e@f.ru", out));
  // Commas and semicolons both separate, blanks around an address are dropped, and the display
  // name is stripped.
  EXPECT_EQ(out, (QStringList{"a@b.ru", "c@d.ru", "e@f.ru"}));
  QString error;
  EXPECT_FALSE(parseRecipients("a@b.ru, not an address", out, &error));
  EXPECT_TRUE(error.contains("not an address"));
  // Separators with nothing between them yield no address, which counts as a failure.
  EXPECT_FALSE(parseRecipients(" , ", out));
}
