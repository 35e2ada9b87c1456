// libFuzzer target: what a POP3 server answers. A peer on loopback sends the input as the
// server's side of the conversation and closes; the session logs in and runs STAT, TOP,
// RETR, DELE and QUIT on it. What must hold: every command comes back (the peer's close
// ends it, no wait outlasts its bound); nothing retrieved is larger than what was sent;
// the password never appears in an error text or a kept reply.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <thread>

#include "FuzzSupport.h"
#include "mail/Pop3Session.h"

using namespace tv::mail;

namespace {

const QString kPassword = QStringLiteral("Пароль-секрет-42");

int listener(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    tv::fuzz::broken("no loopback listener");
  *port = ntohs(a.sin_port);
  return fd;
}

// Sends `bytes` to the one client, then reads what it says until it closes.
void serve(int listenFd, const QByteArray& bytes) {
  const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return;
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(c, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
    if (n <= 0) break;
    done += n;
  }
  ::shutdown(c, SHUT_WR);
  char sink[4096];
  while (::recv(c, sink, sizeof sink, 0) > 0) {
  }
  ::close(c);
}

void noPassword(const Pop3Session& s) {
  tv::fuzz::check(!s.errorText().contains(kPassword) && !s.lastReply().contains(kPassword),
                  "the password in an error text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::fuzz::ensureApp();
  static int port = 0;
  static const int listenFd = listener(&port);
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  std::thread peer(serve, listenFd, bytes);
  QElapsedTimer t;
  t.start();
  {
    Pop3Session::Options o;
    o.connectTimeoutMs = 5000;
    o.idleTimeoutMs = 20000;
    o.extraCaFromService = false;
    o.stopRequested = [] { return false; };
    Pop3Session s(o);
    if (s.open(QStringLiteral("127.0.0.1"), port, MailTls::Plain, QStringLiteral("user@test.local"), kPassword)) {
      int count = 0;
      qint64 octets = 0;
      if (s.stat(count, octets)) {
        QByteArray out;
        for (int i = 1; i <= qMin(count, 3); ++i) {
          if (s.top(i, 0, out)) tv::fuzz::check(out.size() <= bytes.size(), "TOP larger than what was sent");
          if (s.retr(i, out)) tv::fuzz::check(out.size() <= bytes.size(), "RETR larger than what was sent");
          noPassword(s);
        }
        s.dele(1);
        s.noop();
      }
      s.quit();
    }
    noPassword(s);
  }
  peer.join();
  // The peer closed at once: nothing may wait for the idle bound.
  tv::fuzz::check(t.elapsed() < 15000, "a command outlasted the peer's close");
  return 0;
}
