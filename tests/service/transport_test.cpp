/*
 * Sends requests through the service transport to local StandIn servers and checks both the Result
 * and what the server recorded. Calls without an address use the shared service address, which
 * useAsService sets, while a ServiceAddress argument applies to that one call. Replies are
 * scripted by path and first field name, with empty strings matching whatever comes. Request
 * counts are checked beside the results, because several failures have to happen before a request
 * reaches the server. The fixture base undoes the shared settings and the abort state after each
 * test.
 */
#include <zlib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <thread>

#include "ServiceTestSupport.h"
#include "common/Cp1251.h"
#include "service/FormEncoding.h"
#include "service/Gate.h"
#include "service/KeptConnection.h"
#include "service/Tags.h"
#include "support/StandIn.h"

namespace tv::test {
namespace {

using service::Request;
using service::ReplyDecoding;
using service::Result;

class ServiceTransport : public ServiceTest {};

// Packs the data in a single deflate call, which works only because the output buffer is large
// enough for the whole stream.
QByteArray gzip(const QByteArray& data) {
  z_stream z{};
  // Window bits of 31 are 15 for the largest window plus 16, which makes zlib write a gzip wrapper
  // instead of its own.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // compressBound allows for the 6-byte zlib wrapper; the gzip one takes 18, and the extra 32
  // bytes cover the difference.
  QByteArray out(static_cast<qsizetype>(compressBound(static_cast<uLong>(data.size())) + 32), '\0');
  // zlib may declare next_in without const, but deflate only reads from it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // Cuts the buffer to the bytes written; otherwise zero bytes would trail the gzip stream.
  out.resize(static_cast<qsizetype>(z.total_out));
  deflateEnd(&z);
  return out;
}

TEST_F(ServiceTransport, FormBodyFollowsTheHtmlFormRules) {
  StandIn s;
  s.useAsService();
  s.on("/log.php", "ZAPPS", StandInReply::text("ok"));
  Request r;
  // The value holds its own "=", so the field must be split at the first one only.
  r.fields << QStringLiteral("ZAPPS=AB12") << QStringLiteral("NAME=Код товара ~&=+*-._")
           << QStringLiteral("EMPTY=") << QStringLiteral("NOEQ");
  r.acceptCharset = QStringLiteral("utf-8");
  const Result res = service::serviceRequest(r);
  ASSERT_TRUE(res.ok) << res.error.toStdString();
  const StandInRequest got = s.lastRequest();
  // A space becomes "+", "~" is escaped and "*-._" stay as they are. Cyrillic goes out as UTF-8,
  // so "К" is %D0%9A, and a field without "=" is sent with an empty value.
  EXPECT_EQ(got.body,
            QByteArray("ZAPPS=AB12&NAME=%D0%9A%D0%BE%D0%B4+%D1%82%D0%BE%D0%B2%D0%B0%D1%80%D0%B0+"
                       "%7E%26%3D%2B*-._&EMPTY=&NOEQ="));
  ASSERT_EQ(got.fields.size(), 4);
  EXPECT_EQ(got.fields[1].second, QStringLiteral("Код товара ~&=+*-._"));
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.header("User-Agent"), QString::fromLatin1(service::kProgramUserAgent));
  EXPECT_EQ(got.header("Accept-Charset"), "utf-8");
  EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded");
  // Compression was not asked for, so the server must not be invited to use it.
  EXPECT_FALSE(got.hasHeader("Accept-Encoding"));
  EXPECT_FALSE(got.hasHeader("Expect"));
  EXPECT_FALSE(got.hasHeader("Cookie"));

  // Without an Accept-Charset asked for, none is sent.
  Request plain;
  plain.fields << QStringLiteral("ZAPPS=1");
  ASSERT_TRUE(service::serviceRequest(plain).ok);
  EXPECT_FALSE(s.lastRequest().hasHeader("Accept-Charset"));
}

TEST_F(ServiceTransport, ReplyStreamIsCp1251AndReplyTextFollowsTheCharset) {
  StandIn s;
  s.useAsService();
  const QString russian = QStringLiteral("<ID>Привет</ID>");
  const QByteArray cp = cp1251::encode(russian);
  // Stream decodes as cp1251 whatever charset the reply declares, so a UTF-8 byte order mark turns
  // into three ordinary characters. Text follows the declared charset, quoted or in capitals, and
  // falls back to Latin-1 when there is none.
  struct Case {
    const char* name;
    QByteArray body;
    QByteArray type;
    ReplyDecoding decoding;
    QString expected;
  } cases[] = {
      {"stream-despite-utf8", cp, "text/html; charset=utf-8", ReplyDecoding::Stream, russian},
      {"stream-keeps-bom", QByteArray("\xEF\xBB\xBF") + "ok", "text/html; charset=utf-8", ReplyDecoding::Stream,
       cp1251::decode(QByteArray("\xEF\xBB\xBF")) + "ok"},
      {"text-utf8", russian.toUtf8(), "text/html; charset=UTF-8", ReplyDecoding::Text, russian},
      {"text-utf8-quoted", russian.toUtf8(), "text/html; charset=\"utf-8\"", ReplyDecoding::Text, russian},
      {"text-windows-1251", cp, "text/plain; charset=windows-1251", ReplyDecoding::Text, russian},
      {"text-type-without-charset", cp, "text/html", ReplyDecoding::Text, QString::fromLatin1(cp)},
      {"no-content-type", cp, "", ReplyDecoding::Text, QString::fromLatin1(cp)},
  };
  for (const Case& c : cases) {
    // The case name is both the scripted field and the field sent, so each request picks its own
    // reply.
    s.on("/log.php", c.name, StandInReply::raw(c.body, c.type));
    Request r;
    r.fields << QString::fromLatin1(c.name) + "=1";
    r.decoding = c.decoding;
    const Result res = service::serviceRequest(r);
    ASSERT_TRUE(res.ok) << c.name << ": " << res.error.toStdString();
    EXPECT_EQ(res.body, c.expected) << c.name;
    // The undecoded bytes stay available next to the text, whichever decoding was chosen.
    EXPECT_EQ(res.bytes, c.body) << c.name;
  }
}

TEST_F(ServiceTransport, FailuresAreErrorsNeverCrashes) {
  StandIn s;
  s.useAsService();
  s.on("/log.php", "E500", StandInReply::error(500, "<ID>1</ID><br>"));
  s.on("/log.php", "EMPTY", StandInReply::raw(QByteArray(), "text/html"));

  Request r;
  r.fields << QStringLiteral("E500=1");
  Result res = service::serviceRequest(r);
  EXPECT_FALSE(res.ok);
  // The status is kept on failure, so a caller can tell a server error from a connection that
  // never worked.
  EXPECT_EQ(res.status, 500);
  EXPECT_TRUE(res.error.contains("500")) << res.error.toStdString();

  // An empty reply is a success with no records.
  r.fields = {QStringLiteral("EMPTY=1")};
  res = service::serviceRequest(r);
  EXPECT_TRUE(res.ok);
  EXPECT_TRUE(res.body.isEmpty());
  EXPECT_TRUE(myfunc::SplitRecords(res.body).isEmpty());

  // A path nobody scripted answers 404: an error.
  r.path = QStringLiteral("/nothing.php");
  res = service::serviceRequest(r);
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.status, 404);

  // A refused connection.
  const int port = s.port();
  s.stop();
  r.path = QStringLiteral("/log.php");
  res = service::serviceRequest(r);
  EXPECT_FALSE(res.ok);
  // Zero means that no HTTP reply came at all.
  EXPECT_EQ(res.status, 0);
  EXPECT_FALSE(res.error.isEmpty());
  EXPECT_TRUE(res.error.contains("127.0.0.1")) << res.error.toStdString();
  (void)port;
}

// What the user reads of a failed request is a Russian sentence: the library's and the
// server's own (English) words go only to the log.
TEST_F(ServiceTransport, FailuresReadInRussianAndKeepTheLibraryWordsApart) {
  StandIn s;
  s.useAsService();
  s.on("/log.php", "E500", StandInReply::error(500, "boom"));
  Request r;
  r.fields << QStringLiteral("E500=1");
  const Result status = service::serviceRequest(r);
  // The address still points at the closed port, so the same request now meets a refused
  // connection.
  s.stop();
  const Result refused = service::serviceRequest(r);
  // Two Latin letters in a row are enough to fail, so even a short English word would be caught.
  static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
  struct Case {
    const char* what;
    // References, so both results must outlive the array.
    const Result& res;
  } cases[] = {{"HTTP 500", status}, {"refused", refused}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.res.ok);
    EXPECT_FALSE(c.res.error.isEmpty());
    EXPECT_FALSE(latinWord.match(c.res.error).hasMatch()) << c.res.error.toStdString();
  }
  EXPECT_EQ(status.error, QStringLiteral("Ошибка сервера: код ответа 500"));
}

TEST_F(ServiceTransport, BadAddressIsTheRequestsError) {
  // The TLS cases vary the port and the plain ones the host, because plain HTTP does not use
  // http_port. 70000 is above the highest port, 65535.
  struct Case {
    bool ssl;
    const char* host;
    const char* port;
  } cases[] = {{true, "127.0.0.1", "abc"}, {true, "127.0.0.1", ""},      {true, "127.0.0.1", "70000"},
               {true, "127.0.0.1", "-1"},  {false, "bad host/x", "80"}, {false, "", "80"}};
  for (const Case& c : cases) {
    ServiceAddress a;
    a.ssl_true = c.ssl;
    a.my_connect = c.host;
    a.http_port = c.port;
    Request r;
    r.fields << QStringLiteral("X=1");
    const Result res = service::serviceRequest(a, r);
    EXPECT_FALSE(res.ok) << c.host << ":" << c.port;
    EXPECT_FALSE(res.error.isEmpty());
  }
}

TEST_F(ServiceTransport, HttpsVerifiesTheTestCaAndTheHostName) {
  StandIn s(StandIn::Scheme::Https);
  // Answers any path and field, so a failure below comes from the connection and not from a
  // missing script.
  s.on("", "", StandInReply::text("secure"));

  s.useAsService(/*trustCa=*/true);
  Request r;
  r.fields << QStringLiteral("A=1");
  Result res = service::serviceRequest(r);
  ASSERT_TRUE(res.ok) << res.error.toStdString();
  EXPECT_EQ(res.body, "secure");

  // The same server without its CA trusted: a certificate error, no plain fall-back.
  s.useAsService(/*trustCa=*/false);
  res = service::serviceRequest(r);
  EXPECT_FALSE(res.ok);
  EXPECT_FALSE(res.error.isEmpty());
  // Still the one request from the trusted call: the refused handshake never turned into a
  // request.
  EXPECT_EQ(s.requestCount(), 1);

  // A host name the certificate does not name (it names 127.0.0.1 only).
  s.useAsService(true);
  // A copy, so the shared address keeps its host.
  ServiceAddress a = serviceAddress();
  a.my_connect = QStringLiteral("localhost");
  res = service::serviceRequest(a, r);
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(s.requestCount(), 1);

  // TLS to a plain server fails rather than talking in the clear.
  StandIn plain;
  // Read afresh to drop the localhost host set above, which leaves the plain server as the only
  // thing wrong.
  a = serviceAddress();
  a.http_port = QString::number(plain.port());
  res = service::serviceRequest(a, r);
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(plain.requestCount(), 0);
}

TEST_F(ServiceTransport, PlainHttpLeavesThePortUnused) {
  StandIn s;
  s.on("", "", StandInReply::text("plain"));
  s.useAsService();
  ServiceAddress a = serviceAddress();
  // With TLS a port like this is an error, as BadAddressIsTheRequestsError shows; here it must not
  // even be parsed.
  a.http_port = QStringLiteral("not a port");
  Request r;
  r.fields << QStringLiteral("A=1");
  const Result res = service::serviceRequest(a, r);
  ASSERT_TRUE(res.ok) << res.error.toStdString();
  EXPECT_EQ(res.body, "plain");
}

TEST_F(ServiceTransport, GateStopsEverythingWhenOffline) {
  StandIn s;
  s.useAsService();
  s.on("", "", StandInReply::text("x"));
  {
    // The inner scope ends the replacement, so the checks after it run with the program's own
    // source again.
    FixedConnectivity offline(false);
    ScopedSeam<ConnectivitySource> seam(&offline);
    EXPECT_FALSE(myfunc::InetTrue());
    Request r;
    r.fields << QStringLiteral("A=1");
    const Result res = service::serviceRequest(r);
    EXPECT_FALSE(res.ok);
    // The flag sets this case apart from other failures without comparing texts.
    EXPECT_TRUE(res.offline);
    EXPECT_EQ(res.error, QStringLiteral("Нет соединения с интернетом"));
    std::uint32_t flags = 7;
    EXPECT_FALSE(myfunc::IsConnectedToInternet(flags));
  }
  EXPECT_EQ(s.requestCount(), 0);
  // With the program's own source a loopback service counts as reachable.
  EXPECT_TRUE(myfunc::InetTrue());
  // The whole 127 range counts, as do capitals and a bracketed IPv6 address.
  for (const char* h : {"127.0.0.1", "127.1.2.3", "localhost", "LOCALHOST", "::1", "[::1]"})
    EXPECT_TRUE(service::isLoopbackHost(h)) << h;
  // A name that merely starts with "localhost" is another host, and an empty one is not loopback.
  for (const char* h : {"10.0.0.1", "example.org", "", "localhost.example.org"})
    EXPECT_FALSE(service::isLoopbackHost(h)) << h;
}

TEST_F(ServiceTransport, IdleTimeOutEndsASilentRequest) {
  StandIn s;
  s.useAsService();
  // One reply comes later than the 1000 ms limit set below and the other, at 400 ms, well within
  // it.
  s.on("", "SLOW", StandInReply::text("late").after(3000));
  s.on("", "DRIP", StandInReply::text("soon").after(400));
  Request r;
  r.fields << QStringLiteral("SLOW=1");
  r.readTimeoutMs = 1000;
  QElapsedTimer t;
  t.start();
  Result res = service::serviceRequest(r);
  EXPECT_FALSE(res.ok);
  // The lower bound shows that the request really waited; the upper one, that it did not stay for
  // the reply at 3000 ms.
  EXPECT_GE(t.elapsed(), 900);
  EXPECT_LT(t.elapsed(), 2000);

  // The 1000 ms limit is still set in the reused request.
  r.fields = {QStringLiteral("DRIP=1")};
  res = service::serviceRequest(r);
  EXPECT_TRUE(res.ok) << res.error.toStdString();
}

TEST_F(ServiceTransport, ProgramEndAbortsAHungRequest) {
  StandIn s;
  s.useAsService();
  s.on("", "", StandInReply::hang());
  Request r;
  r.fields << QStringLiteral("A=1");
  // Far longer than the test allows, so only the abort can end the request in time.
  r.readTimeoutMs = 80000;
  Result res;
  QElapsedTimer sinceAbort;
  // Written by the worker and read only after join, so it needs no lock.
  qint64 took = -1;
  std::thread worker([&] {
    res = service::serviceRequest(r);
    took = sinceAbort.elapsed();
  });
  // The abort must hit a request already at the server; an earlier one could stop it from being
  // sent, and the count of 1 below would fail.
  ASSERT_TRUE(s.waitForRequests(1, 5000));
  // Started before the abort, since the worker reads this timer as soon as its request returns.
  sinceAbort.start();
  // The abort state lasts beyond this call, until the fixture's TearDown resets it.
  service::abortAll();
  worker.join();
  EXPECT_FALSE(res.ok);
  EXPECT_LT(took, 500);
  // Once aborting, nothing more is sent.
  EXPECT_FALSE(service::serviceRequest(r).ok);
  EXPECT_EQ(s.requestCount(), 1);
}

TEST_F(ServiceTransport, CookiesLiveForOneRequestAndRedirectsStayOnTheHost) {
  StandIn s;
  s.useAsService();
  // The cookie is set on the redirect itself, so it must already go along with the follow-up
  // request.
  s.on("/log.php", "A", [](const StandInRequest&) {
    StandInReply r = StandInReply::raw("", "text/html");
    r.status = 302;
    r.header("Set-Cookie", "sid=1; Path=/").header("Location", "/next.php");
    return r;
  });
  s.on("/next.php", "", StandInReply::text("<ID>done</ID>"));
  Request r;
  r.fields << QStringLiteral("A=1");
  Result res = service::serviceRequest(r);
  ASSERT_TRUE(res.ok) << res.error.toStdString();
  EXPECT_EQ(myfunc::FindTag2("<ID>", "</ID>", res.body), "done");
  // One call makes two requests: the POST at index 0 and the redirect target at index 1.
  ASSERT_EQ(s.requestCount(), 2);
  EXPECT_EQ(s.requests()[1].path, "/next.php");
  EXPECT_EQ(s.requests()[1].header("Cookie"), "sid=1");

  // The next request starts with an empty cookie store.
  ASSERT_TRUE(service::serviceRequest(r).ok);
  // The second call added indexes 2 and 3; index 2 is its first request, where a cookie left over
  // from the first call would show.
  ASSERT_EQ(s.requestCount(), 4);
  EXPECT_FALSE(s.requests()[2].hasHeader("Cookie"));

  // A redirect to another host is refused.
  StandIn other;
  s.on("/log.php", "B", [&other](const StandInRequest&) {
    StandInReply reply;
    reply.status = 302;
    // Also a loopback address, but not the same host as 127.0.0.1.
    reply.header("Location", QStringLiteral("http://127.0.0.2:%1/x").arg(other.port()).toLatin1());
    return reply;
  });
  r.fields = {QStringLiteral("B=1")};
  res = service::serviceRequest(r);
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(other.requestCount(), 0);
}

TEST_F(ServiceTransport, KeptConnectionCarriesTheRequestsOfOneRunInOrder) {
  // The server leaves connections open, so whether one is reused depends on the client.
  StandIn s(StandIn::Scheme::Http, StandIn::Connections::Keep);
  s.useAsService();
  // Every reply sets a cookie, so a store shared along the kept connection would show in the next
  // request.
  s.on("/log.php", "A", StandInReply::text("Ok").header("Set-Cookie", "sid=1; Path=/"));
  // Numbers the requests so that their order can be checked. It sends to the shared address, and
  // so follows a later useAsService to another server.
  auto send = [](int i) {
    Request r;
    r.fields << QStringLiteral("A=%1").arg(i);
    const Result res = service::serviceRequest(r);
    EXPECT_TRUE(res.ok) << res.error.toStdString();
  };
  send(0);
  send(1);  // without a kept connection: each request on its own
  {
    const service::KeptConnection keep;
    const service::KeptConnection inner;  // shares the outer one's connection
    for (int i = 2; i < 6; ++i) send(i);
  }
  send(6);
  const QList<StandInRequest> got = s.requests();
  ASSERT_EQ(got.size(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(got[i].field("A"), QString::number(i));
    EXPECT_FALSE(got[i].hasHeader("Cookie")) << i;  // each request still has its own cookie store
    // The client's port identifies the connection below; unset zeros would all compare equal.
    ASSERT_GT(got[i].remotePort, 0);
  }
  // Requests 0 and 1 come before the kept block, 2 to 5 inside it and 6 after it, so only the
  // middle four may share a port.
  EXPECT_NE(got[0].remotePort, got[1].remotePort);
  EXPECT_NE(got[1].remotePort, got[2].remotePort);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(got[i].remotePort, got[2].remotePort) << i;
  EXPECT_NE(got[6].remotePort, got[2].remotePort);

  // A server that closes every connection: each request opens a new one and succeeds.
  StandIn closing;
  // From here send reaches this server instead of the first.
  closing.useAsService();
  closing.on("/log.php", "A", StandInReply::text("Ok"));
  {
    const service::KeptConnection keep;
    for (int i = 0; i < 3; ++i) send(i);
  }
  const QList<StandInRequest> closed = closing.requests();
  ASSERT_EQ(closed.size(), 3);
  EXPECT_NE(closed[0].remotePort, closed[1].remotePort);
  EXPECT_NE(closed[1].remotePort, closed[2].remotePort);
}

TEST_F(ServiceTransport, CompressedRepliesWhenAsked) {
  StandIn s;
  s.useAsService();
  const QString text = QStringLiteral("<ID>сжатый ответ</ID>").repeated(50);
  s.on("", "", [&](const StandInRequest& req) {
    // Plain text for a client that does not offer gzip.
    if (!req.header("Accept-Encoding").contains("gzip")) return StandInReply::cp1251(text);
    // Not a text type, so that the server does not compress it once more.
    return StandInReply::raw(gzip(cp1251::encode(text)), "application/octet-stream")
        .header("Content-Encoding", "gzip");
  });
  Request r;
  r.fields << QStringLiteral("A=1");
  r.compressed = true;
  const Result res = service::serviceRequest(r);
  ASSERT_TRUE(res.ok) << res.error.toStdString();
  EXPECT_EQ(res.body, text);
  // The body would also match if the plain branch had answered, so the header is checked as well.
  EXPECT_TRUE(s.lastRequest().header("Accept-Encoding").contains("deflate"));
}

TEST_F(ServiceTransport, MultipartUploadSendsFieldsAndFilesInOrder) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/шаблон.xlsx";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  static const char bytes[] = "PK\x03\x04\x00\xFF binary";  // a NUL and a high byte inside
  // sizeof counts the NUL inside the data, where a length found by strlen would stop after four
  // bytes; the 1 taken off is the literal's own terminator.
  const QByteArray content(bytes, sizeof bytes - 1);
  f.write(content);
  // Closing flushes the content to disk before the upload reads it.
  f.close();

  StandIn s;
  s.useAsService();
  s.on("/log.php", "ShablonPostAdd", StandInReply::text("123"));
  Request r;
  r.acceptCharset = QStringLiteral("utf-8");
  r.decoding = ReplyDecoding::Text;
  r.multipart << service::MultipartPart::field("ShablonPostAdd", QStringLiteral("Шаблон 1"),
                                               "text/plain; charset=utf-8", "8bit")
              << service::MultipartPart::field("glident", "ABC")
              << service::MultipartPart::file("sbln", path);
  const Result res = service::serviceRequest(r);
  ASSERT_TRUE(res.ok) << res.error.toStdString();
  EXPECT_EQ(res.body, "123");
  const StandInRequest got = s.lastRequest();
  EXPECT_TRUE(got.header("Content-Type").startsWith("multipart/form-data"));
  // Three parts were sent: two arrive as fields and the third is listed under files.
  ASSERT_EQ(got.fields.size(), 2);
  EXPECT_EQ(got.key(), "ShablonPostAdd");
  EXPECT_EQ(got.fields[0].second, QStringLiteral("Шаблон 1"));
  EXPECT_EQ(got.fieldTypes[0], "text/plain; charset=utf-8");
  EXPECT_EQ(got.fields[1], qMakePair(QString("glident"), QString("ABC")));
  ASSERT_EQ(got.files.size(), 1);
  EXPECT_EQ(got.files[0].name, "sbln");
  // Only the file's own name is sent, not its folder, and the Cyrillic letters survive.
  EXPECT_EQ(got.files[0].fileName, QStringLiteral("шаблон.xlsx"));
  EXPECT_EQ(got.files[0].contentType, "application/octet-stream");
  EXPECT_EQ(got.files[0].content, content);

  // A file that cannot be read: nothing is sent.
  r.multipart.last() = service::MultipartPart::file("sbln", dir.path() + "/missing.xlsx");
  EXPECT_FALSE(service::serviceRequest(r).ok);
  // The count is still that of the first upload.
  EXPECT_EQ(s.requestCount(), 1);
}

TEST_F(ServiceTransport, GetAndHeadOfServedFiles) {
  QTemporaryDir dir;
  QFile f(dir.path() + "/Tarvelin");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The size that the HEAD length, the GET body and the progress count must all match.
  f.write(QByteArray(5000, 'x'));
  f.close();
  StandIn s;
  s.useAsService();
  s.serveFolder("/tnved/", dir.path());

  Request list;
  list.method = Request::Method::Get;
  list.path = QStringLiteral("/tnved/");
  list.decoding = ReplyDecoding::Text;
  Result res = service::serviceRequest(list);
  ASSERT_TRUE(res.ok) << res.error.toStdString();
  const QStringList lines = res.body.split('\n');
  // Both start at -1, meaning not found. The check that parent is at least 0 is needed because a
  // missing parent link would let the order check pass; together they also prove that the entry
  // exists.
  qsizetype parent = -1, entry = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i].contains("<a href=\"/\">")) parent = i;
    if (lines[i].contains("<a href=\"Tarvelin\">")) entry = i;
  }
  EXPECT_GE(parent, 0);
  EXPECT_GT(entry, parent);

  Request head;
  head.method = Request::Method::Head;
  head.path = QStringLiteral("/tnved/Tarvelin");
  res = service::serviceRequest(head);
  ASSERT_TRUE(res.ok) << res.error.toStdString();
  // The length comes from the reply's header, as a HEAD reply has no body to measure.
  EXPECT_EQ(res.contentLength, 5000);
  EXPECT_TRUE(res.bytes.isEmpty());
  EXPECT_TRUE(res.lastModified.isValid());
  EXPECT_EQ(s.lastRequest().method, "HEAD");

  // Copies the path from the HEAD request, so both ask for the same file.
  Request get = head;
  get.method = Request::Method::Get;
  qint64 seen = 0;
  // Keeps the last count reported, which must end at the full size.
  get.progress = [&](qint64 received, qint64) { seen = received; };
  res = service::serviceRequest(get);
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.bytes, QByteArray(5000, 'x'));
  EXPECT_EQ(seen, 5000);

  get.path = QStringLiteral("/tnved/missing");
  EXPECT_FALSE(service::serviceRequest(get).ok);
}

}  // namespace
}  // namespace tv::test
