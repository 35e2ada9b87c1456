// Requests to a peer that accepts the connection and then says nothing, or drips one
// byte a second: each ends within its bound with a Russian error, and a stop ends it at
// once.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <thread>

#include "ServiceTestSupport.h"
#include "support/SilentPeer.h"
#include "support/StandIn.h"

namespace tv::test {
namespace {

using service::Request;
using service::Result;

class SilentService : public ServiceTest {};

// No word of a library's English in what the user reads.
bool russianOnly(const QString& text) {
  static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{3,}"));
  return !text.isEmpty() && !latinWord.match(text).hasMatch();
}

service::Endpoint endpointOf(const SilentPeer& peer, bool tls) {
  service::Endpoint e;
  e.tls = tls;
  e.host = peer.host();
  e.port = QString::number(peer.port());
  return e;
}

// The support poll's request: a read time-out of 1000 ms.
Request ping() {
  Request r;
  r.fields << QStringLiteral("RINGPING=x");
  r.readTimeoutMs = 1000;
  return r;
}

struct Case {
  const char* name;
  bool tls;
  SilentPeer::Mode mode;
  QByteArray drip;
};

TEST_F(SilentService, EveryTransportKindEndsWithinItsBound) {
  service::setExtraCaFile(StandIn::caFile());
  // A TLS record header that announces a long record, then one byte a second: the
  // handshake moves, but never completes.
  const QByteArray tlsDrip = QByteArray("\x16\x03\x03\x40\x00", 5) + QByteArray(64, '\x01');
  const Case cases[] = {
      {"plain, silent", false, SilentPeer::Mode::Silent, {}},
      {"TLS, silent before the handshake", true, SilentPeer::Mode::Silent, {}},
      {"TLS, handshake dripping", true, SilentPeer::Mode::Drip, tlsDrip},
  };
  for (const Case& c : cases) {
    SilentPeer peer(c.mode, c.drip);
    QElapsedTimer t;
    t.start();
    const Result r = service::perform(endpointOf(peer, c.tls), ping());
    const qint64 took = t.elapsed();
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_GE(took, 900) << c.name;
    EXPECT_LT(took, 1000 + 1000) << c.name << ": " << took << " ms";
    EXPECT_TRUE(russianOnly(r.error)) << c.name << ": " << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("Превышено время ожидания"))) << r.error.toStdString();
    EXPECT_GE(peer.connectionCount(), 1) << c.name;
  }
}

TEST_F(SilentService, AConnectTimeOutOfItsOwnBoundsTheConnectAlone) {
  SilentPeer peer;
  Request r = ping();
  r.readTimeoutMs = 60000;
  r.connectTimeoutMs = 1000;
  QElapsedTimer t;
  t.start();
  const Result res = service::perform(endpointOf(peer, true), r);
  EXPECT_FALSE(res.ok);
  EXPECT_LT(t.elapsed(), 3000);
  EXPECT_TRUE(res.error.contains(QStringLiteral("соединения"))) << res.error.toStdString();
}

// A reply that drips keeps moving, so the idle rule lets it run; the program's end and
// the thread's own stop mark still end it at once.
TEST_F(SilentService, ADrippingReplyEndsAtOnceOnStop) {
  for (const bool programEnd : {false, true}) {
    SCOPED_TRACE(programEnd ? "program end" : "the thread's stop mark");
    SilentPeer peer(SilentPeer::Mode::Drip, "HTTP/1.1 200 OK\r\nX-Slow: ");
    Request r = ping();
    r.readTimeoutMs = 5000;
    std::atomic<bool> stop{false};
    std::atomic<bool> stopped{false};
    Result res;
    QElapsedTimer sinceStop;
    qint64 took = -1;
    std::thread worker([&] {
      service::setThreadRequestStop(&stop);
      res = service::perform(endpointOf(peer, false), r);
      service::setThreadRequestStop(nullptr);
      if (stopped.load()) took = sinceStop.elapsed();
    });
    ASSERT_TRUE(peer.waitForConnections(1, 10000));
    // Let a few bytes come, so the request is well inside the exchange.
    for (int i = 0; i < 1000 && peer.bytesSent() < 3; ++i) QThread::msleep(10);
    EXPECT_GE(peer.bytesSent(), 3);
    sinceStop.start();
    stopped = true;
    if (programEnd)
      service::abortAll();
    else
      stop = true;
    worker.join();
    EXPECT_FALSE(res.ok);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, 1000);
    EXPECT_TRUE(res.error.startsWith(QStringLiteral("Запрос прерван"))) << res.error.toStdString();
    // A request the mark has given up on sends nothing more.
    if (!programEnd) {
      service::setThreadRequestStop(&stop);
      EXPECT_FALSE(service::perform(endpointOf(peer, false), r).ok);
      service::setThreadRequestStop(nullptr);
      EXPECT_EQ(peer.connectionCount(), 1);
    }
    service::resetAbortForTests();
  }
}

}  // namespace
}  // namespace tv::test
