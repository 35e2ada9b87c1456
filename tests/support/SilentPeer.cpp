/*
 * Runs one background thread that polls a loopback listener and its accepted connections, throws
 * away what clients send and, in Drip mode, sends the text byte by byte. The constructor binds and
 * listens before the thread starts, so the port is known once it returns. The thread alone touches
 * the peer list; the stop flag and the counters are atomics, shared with callers without a lock.
 */
#include "support/SilentPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace tv::test {

struct SilentPeer::Impl {
  Mode mode = Mode::Silent;
  QByteArray drip;
  int listener = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<int> accepted{0};
  std::atomic<qint64> sent{0};
  std::thread thread;

  // next counts the bytes sent to this peer; modulo the text's length it picks the next byte, so
  // each connection starts the text from its beginning.
  struct Peer {
    int fd;
    qsizetype next;
  };

  void loop() {
    using Clock = std::chrono::steady_clock;
    std::vector<Peer> peers;
    auto lastDrip = Clock::now();
    while (!stopping.load()) {
      // Built anew each round with the listener at index 0. The 50 ms poll limit lets the loop
      // notice stopping and the drip time when no socket stirs.
      std::vector<pollfd> fds;
      fds.push_back({listener, POLLIN, 0});
      for (const Peer& p : peers) fds.push_back({p.fd, POLLIN, 0});
      ::poll(fds.data(), fds.size(), 50);
      if (fds[0].revents & POLLIN) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0) {
          peers.push_back({fd, 0});
          accepted.fetch_add(1);
        }
      }
      // What the client sends is read and thrown away; a client that hangs up is let go.
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          for (Peer& p : peers)
            if (p.fd == fds[i].fd) {
              ::close(p.fd);
              p.fd = -1;
            }
        }
      }
      std::erase_if(peers, [](const Peer& p) { return p.fd < 0; });
      if (mode == Mode::Drip && !drip.isEmpty() && Clock::now() - lastDrip >= std::chrono::seconds(1)) {
        lastDrip = Clock::now();
        for (Peer& p : peers) {
          const char c = drip.at(p.next % drip.size());
          // MSG_NOSIGNAL keeps a closed connection from raising SIGPIPE, which would end the test
          // process. If the byte can't be sent, next stays put and the same byte is tried a second
          // later.
          if (::send(p.fd, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
            ++p.next;
            sent.fetch_add(1);
          }
        }
      }
    }
    for (const Peer& p : peers) ::close(p.fd);
  }
};

SilentPeer::SilentPeer(Mode mode, const QByteArray& drip) : d(std::make_unique<Impl>()) {
  d->mode = mode;
  d->drip = drip;
  d->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (d->listener >= 0 && ::bind(d->listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::listen(d->listener, 16) == 0) {
    socklen_t len = sizeof a;
    ::getsockname(d->listener, reinterpret_cast<sockaddr*>(&a), &len);
    d->port = ntohs(a.sin_port);
    d->thread = std::thread([this] { d->loop(); });
  }
}

SilentPeer::~SilentPeer() { stop(); }

void SilentPeer::stop() {
  // The thread is joined before the listener is closed, since loop() polls that descriptor until
  // it ends. A second call finds nothing to join or close.
  d->stopping.store(true);
  if (d->thread.joinable()) d->thread.join();
  if (d->listener >= 0) {
    ::close(d->listener);
    d->listener = -1;
  }
}

int SilentPeer::port() const { return d->port; }
int SilentPeer::connectionCount() const { return d->accepted.load(); }
qint64 SilentPeer::bytesSent() const { return d->sent.load(); }

bool SilentPeer::waitForConnections(int count, int timeoutMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (d->accepted.load() < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tv::test
