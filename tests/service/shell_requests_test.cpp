/*
 * Runs the service ping and the connection test against a scripted StandIn server and compares
 * both the texts they return and the requests that arrive. A test points the service address at
 * its own StandIn, scripts a reply for a path and field, makes the call and reads back what the
 * server recorded. The address, the port and the other transport settings are shared state, which
 * the ServiceTest base puts back after each test. The offline cases replace the connectivity
 * source for the rest of their scope.
 */
#include <QElapsedTimer>

#include "ServiceTestSupport.h"
#include "common/FieldScrambler.h"
#include "common/ScramblerConfig.h"
#include "service/ShellRequests.h"
#include "support/StandIn.h"

namespace tv::test {
namespace {

class ServicePing : public ServiceTest {};
class ServiceHttpTest : public ServiceTest {};

// 32 characters, so the scrambled form checked below must be 48 long.
const QString kIdent = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

TEST_F(ServicePing, LampTextFollowsTheReply) {
  ScramblerConfig cfg;
  // The reader returns an error text, empty on success, so a missing or broken configuration stops
  // the test here and not in a later comparison.
  ASSERT_EQ(readScramblerConfigFile(TV_SOURCE_DIR "/config/scramblers.conf", cfg), QString());
  ScopedScramblerConfig scrambler(cfg);
  StandIn s;
  s.useAsService();
  // The match is case-sensitive and may sit anywhere in the body, but a 500 status fails even when
  // the body holds the right words.
  struct Case {
    StandInReply reply;
    QString expected;
  } cases[] = {
      {StandInReply::text("before PING Ok after"), QStringLiteral("Server work Ок")},
      {StandInReply::text("PING Ok"), QStringLiteral("Server work Ок")},
      {StandInReply::text("PING OK"), QStringLiteral("Server request Bad working")},
      {StandInReply::text("ping ok"), QStringLiteral("Server request Bad working")},
      {StandInReply::text(""), QStringLiteral("Server request Bad working")},
      {StandInReply::error(500, "PING Ok"), QStringLiteral("Server request Bad working")},
  };
  for (const Case& c : cases) {
    // Each pass scripts the same path and field again, so the newest reply has to win.
    s.on("/log.php", "RINGPING", c.reply);
    EXPECT_EQ(service::pingServer(kIdent), c.expected) << c.reply.body.toStdString();
  }
  // "Ок" is Cyrillic.
  EXPECT_EQ(service::pingWorkingText().right(2), QString::fromUtf8("\xD0\x9E\xD0\xBA"));

  // One line, "RINGPING=" and the scrambled identity.
  const StandInRequest got = s.lastRequest();
  // Guards the indexing of fields[0] below.
  ASSERT_EQ(got.fields.size(), 1);
  EXPECT_EQ(got.key(), "RINGPING");
  EXPECT_EQ(got.fields[0].second.size(), kIdent.size() + 16);
  EXPECT_EQ(ReadCodeOpenKey16(got.fields[0].second), kIdent);
  EXPECT_EQ(got.path, "/log.php");
  EXPECT_EQ(got.header("User-Agent"), QString::fromLatin1(service::kProgramUserAgent));
}

TEST_F(ServicePing, SlowServerFailsAfterOneSecondAndOfflineSendsNothing) {
  StandIn s;
  s.useAsService();
  // The reply is due after 3000 ms, so an answer in under 2000 ms shows that the ping gave up by
  // itself.
  s.on("/log.php", "RINGPING", StandInReply::text("PING Ok").after(3000));
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(service::pingServer(kIdent), QStringLiteral("Server request Bad working"));
  EXPECT_LT(t.elapsed(), 2000);
  // The slow ping may have been recorded; without this the zero count below would prove nothing.
  s.clearRequests();

  // Declared before the seam, which holds its address, so that it is destroyed after it.
  FixedConnectivity offline(false);
  ScopedSeam<ConnectivitySource> seam(&offline);
  EXPECT_EQ(service::pingServer(kIdent), QStringLiteral("Internet Bad connection"));
  EXPECT_EQ(s.requestCount(), 0);
}

TEST_F(ServicePing, WorksOverTls) {
  StandIn s(StandIn::Scheme::Https);
  s.useAsService();
  s.on("/log.php", "RINGPING", StandInReply::text("PING Ok"));
  EXPECT_EQ(service::pingServer(kIdent), QStringLiteral("Server work Ок"));
  // Same server and same scripted reply; only the trust in its CA is gone.
  s.useAsService(/*trustCa=*/false);
  EXPECT_EQ(service::pingServer(kIdent), QStringLiteral("Server request Bad working"));
}

TEST_F(ServiceHttpTest, OnlyTheExactReplyPasses) {
  StandIn s;
  s.useAsService();  // the plain port; the host comes from the page
  struct Case {
    StandInReply reply;
    bool passed;
  } cases[] = {
      {StandInReply::text("TESTOK", "text/html"), true},
      {StandInReply::text("TESTOK\n", "text/html"), false},
      {StandInReply::text(" TESTOK", "text/html"), false},
      {StandInReply::text("testok", "text/html"), false},
  };
  for (const Case& c : cases) {
    s.on("/log.php", "TESTH=2", c.reply);
    // 443 goes in, but for plain HTTP the result carries port 80 and the matching scheme.
    const service::HttpTestResult r = service::httpTest("127.0.0.1", false, "443");
    EXPECT_TRUE(r.sent);
    EXPECT_EQ(r.passed, c.passed) << c.reply.body.toStdString();
    EXPECT_EQ(r.edit18, "80");
    EXPECT_EQ(r.panel39, "http://");
    if (c.passed) {
      EXPECT_EQ(r.buttonCaption, QStringLiteral("Тест (Ок)"));
      EXPECT_EQ(r.panInfo, QStringLiteral("Тест http://127.0.0.1 [Ok]"));
    } else {
      EXPECT_EQ(r.buttonCaption, QStringLiteral("Тест (Fail)"));
      EXPECT_TRUE(r.panInfo.isEmpty());
    }
  }
  const StandInRequest got = s.lastRequest();
  EXPECT_EQ(got.body, "TESTH=2");
  EXPECT_EQ(got.path, "/log.php");
  EXPECT_EQ(got.header("User-Agent"), QString::fromLatin1(service::kBrowserUserAgent));
  EXPECT_EQ(got.header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  EXPECT_EQ(got.header("Accept-Language"), "ru-RU,ru;q=0.8,en-US;q=0.5,en;q=0.3");
  EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(got.header("Referer"), "http://127.0.0.1/log.php");
}

TEST_F(ServiceHttpTest, ErrorsAndNoConnection) {
  StandIn s(StandIn::Scheme::Https);
  s.useAsService();
  s.on("/log.php", "TESTH", StandInReply::error(500));
  service::HttpTestResult r = service::httpTest("127.0.0.1", true, QString::number(s.port()));
  EXPECT_FALSE(r.passed);
  EXPECT_EQ(r.buttonCaption, QStringLiteral("Тест (Fail)"));
  EXPECT_EQ(r.edit18, "443");
  EXPECT_EQ(r.panel39, "https://");
  // The second bracket holds the error text, so only its frame and the status code are checked.
  EXPECT_TRUE(r.panInfo.startsWith(QStringLiteral("Тест https://127.0.0.1 [Fail][")));
  EXPECT_TRUE(r.panInfo.endsWith("]"));
  EXPECT_TRUE(r.panInfo.contains("500"));

  s.on("/log.php", "TESTH", StandInReply::text("TESTOK", "text/html"));
  r = service::httpTest("127.0.0.1", true, QString::number(s.port()));
  EXPECT_TRUE(r.passed);
  EXPECT_EQ(r.panInfo, QStringLiteral("Тест https://127.0.0.1 [Ok]"));

  s.clearRequests();
  FixedConnectivity offline(false);
  ScopedSeam<ConnectivitySource> seam(&offline);
  r = service::httpTest("127.0.0.1", true, QString::number(s.port()));
  // Nothing was sent, and edit18 stays empty, unlike after a failed reply.
  EXPECT_FALSE(r.sent);
  EXPECT_EQ(r.buttonCaption, QStringLiteral("Тест (Fail)"));
  EXPECT_EQ(r.panInfo, QStringLiteral("Нет соединения с интернетом"));
  EXPECT_TRUE(r.edit18.isEmpty());
  EXPECT_EQ(s.requestCount(), 0);
}

}  // namespace
}  // namespace tv::test
