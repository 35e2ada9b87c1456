// The batch lookups under transport faults: a compressed reply, a request that times
// out, and a server that closes the connection without an answer.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "invoices/InvoiceBatch.h"
#include "service/ServiceAddress.h"
#include "service/ServiceRequest.h"
#include "support/StandIn.h"

using namespace tv::invoice;
using namespace tv::test;

namespace {

LookupContext directContext(int timeoutMs = 0) {
  LookupContext c;
  c.ident = QStringLiteral("ID1");
  c.post = [timeoutMs](const tv::service::Request& r) {
    tv::service::Request shortened = r;
    if (timeoutMs > 0) shortened.readTimeoutMs = timeoutMs;
    return tv::service::serviceRequest(shortened);
  };
  return c;
}

// A peer on loopback that accepts each connection, reads the request and closes the
// connection without a word.
class SilentCloser {
 public:
  SilentCloser() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) break;
        if (stop_) {
          ::close(c);
          break;
        }
        char buf[4096];
        (void)::recv(c, buf, sizeof buf, 0);
        ++accepted_;
        ::close(c);
      }
    });
    previous_ = tv::serviceAddress();
    tv::ServiceAddress a2;
    a2.my_connect = QStringLiteral("127.0.0.1");
    tv::setServiceAddress(a2);
    tv::service::setPlainHttpPortForTests(port_);
  }
  ~SilentCloser() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    tv::setServiceAddress(previous_);
    tv::service::setPlainHttpPortForTests(80);
  }
  int accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
  tv::ServiceAddress previous_;
};

}  // namespace

// The agreed-price and risk lookups offer compressed replies, and a large gzip-coded
// reply reads back whole.
TEST(InvoiceLookupFaults, CompressedRepliesDecode) {
  StandIn s;
  s.useAsService();
  QString reply;
  for (int row = 1; row <= 400; ++row)
    reply += QStringLiteral("<RI>%1</RI><ID>%1</ID><ITS>4,5</ITS><TW>Work</TW><NT>Насос центробежный</NT><br><RIEND>")
                 .arg(row);
  s.on("/log.php", "FNSD2", StandInReply::cp1251(reply));
  QVector<QStringList> its(401, QStringList(1, QString()));
  QString note;
  NewFind_its_all(directContext(), QStringLiteral("1#8413700000#1#P1#|"), QStringLiteral("Пост 1"), 0, its, note);
  EXPECT_TRUE(note.isEmpty());
  EXPECT_TRUE(s.lastRequest().header("Accept-Encoding").contains("gzip"));
  EXPECT_EQ(its[400][0],
            QStringLiteral("<RI>400</RI><ID>400</ID><ITS>4,5</ITS><TW>Work</TW><NT>Насос центробежный</NT><br><RIEND>"));
}

// A lookup whose server stays silent past the read time-out leaves the rows empty and
// writes its note; the agreed-price lookup ignores the error itself.
TEST(InvoiceLookupFaults, TimeOutsGiveTheirNotes) {
  StandIn s;
  s.useAsService();
  s.on("/log.php", "", StandInReply::hang());
  const LookupContext c = directContext(300);

  QStringList info(3, QString());
  QString note;
  FindInfoTnved(c, QStringLiteral("2#Насос|"), info, note);
  EXPECT_EQ(note, QStringLiteral("[Сервер не вернул ответ[Подбор кода2]\n\r"));
  EXPECT_EQ(info, QStringList(3, QString()));

  QVector<QStringList> its(3, QStringList(1, QString()));
  note.clear();
  NewFind_its_all(c, QStringLiteral("2#8471300000#1#P1#|"), QStringLiteral("Пост 1"), 0, its, note);
  EXPECT_EQ(note, QStringLiteral("[Сервер не ответил [Пост 1][ITS]\n\r"));

  QStringList risk(3, QString());
  note.clear();
  NewFind_rsk(c, QStringLiteral("2#8471300000#CN#|"), risk, note);
  EXPECT_TRUE(note.startsWith(QStringLiteral("[При запросе RSK ошибка:["))) << note.toStdString();
  EXPECT_TRUE(note.endsWith(QStringLiteral("]][Сервер не ответил[RSK]\n\r"))) << note.toStdString();
}

// A server that closes the connection without answering gets exactly one more risk
// request, and the note of the second attempt stays.
TEST(InvoiceLookupFaults, RiskRetryHappensOnceWhenTheServerClosesTheConnection) {
  SilentCloser peer;
  QStringList risk(3, QString());
  QString note;
  FindRisksWithRetry(directContext(), QStringLiteral("2#8471300000#CN#|"), risk, note);
  EXPECT_EQ(peer.accepted(), 2);
  EXPECT_TRUE(note.contains(QStringLiteral("закрыл соединение"))) << note.toStdString();
  EXPECT_EQ(risk, QStringList(3, QString()));
}
