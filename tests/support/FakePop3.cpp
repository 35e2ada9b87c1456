/*
 * Plays the server side of POP3 on a loopback socket and misbehaves where its Script says so. The
 * constructor binds, listens and then starts one thread, which accepts a client, answers it line
 * by line until the connection ends, and goes on to the next. Tests read the results from their
 * own thread, through accessors that copy under a mutex. stop() raises a flag that the waiting
 * loops look at, so the thread can be joined without help from the client.
 */
#include "support/FakePop3.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace tv::test {

struct FakePop3::Impl {
  Script script;
  int listenFd = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::thread thread;
  // Guards commands, connections and deleted, which the server thread writes while a test reads
  // them. The script needs no lock, as it is set before the thread starts.
  mutable std::mutex lock;
  QStringList commands;
  int connections = 0;
  QList<int> deleted;
  int cuts = 0;

  // Waits until fd is readable; false when stopping.
  bool waitReadable(int fd) {
    // Polls in slices of 50 ms, so that stop() is noticed soon even when the client sends nothing.
    while (!stopping.load()) {
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, 50);
      if (r > 0) return true;
      if (r < 0) return false;
    }
    return false;
  }

  bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
      // send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
      // client that has gone into an error; without it SIGPIPE could end the test program.
      const ssize_t n =
          ::send(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += n;
    }
    return true;
  }

  // Builds the body of a multi-line reply: CRLF line ends, a second dot before a leading dot, a
  // lone dot as the last line. "a\n.b\n" becomes "a\r\n..b\r\n.\r\n".
  static QByteArray stuffed(const QByteArray& letter) {
    QByteArray out;
    for (const QByteArray& line : letter.split('\n')) {
      QByteArray l = line;
      if (l.endsWith('\r')) l.chop(1);
      if (l.startsWith('.')) out += '.';
      out += l + "\r\n";
    }
    // A final newline makes split give one more, empty piece, whose CRLF would arrive as an extra
    // blank line.
    if (letter.endsWith('\n')) out.chop(2);
    return out + ".\r\n";
  }

  void hang() {
    while (!stopping.load()) ::usleep(20000);
  }

  void session(int fd) {
    if (script.silentGreeting) {
      // Reads and ignores whatever comes until the client gives up.
      char buf[512];
      while (waitReadable(fd) && ::recv(fd, buf, sizeof buf, 0) > 0) {
      }
      return;
    }
    if (!sendAll(fd, "+OK fake POP3 ready\r\n")) return;
    QByteArray in;
    QSet<int> marked;
    bool authed = false;
    for (;;) {
      // One recv may bring half a command or several, so lines are cut from the buffer one at a
      // time and more is read when no whole line is left.
      const qsizetype nl = in.indexOf('\n');
      if (nl < 0) {
        if (!waitReadable(fd)) return;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;  // dropped: nothing marked is deleted
        in.append(buf, static_cast<qsizetype>(n));
        continue;
      }
      QByteArray line = in.left(nl).trimmed();
      in.remove(0, nl + 1);
      {
        std::lock_guard<std::mutex> g(lock);
        commands << QString::fromUtf8(line);
      }
      const QList<QByteArray> words = line.split(' ');
      const QByteArray verb = words.value(0).toUpper();
      // A missing or non-numeric argument becomes 0 and so is not known, as letters count from 1.
      // A letter marked by DELE is unknown for the rest of this session.
      const int arg = words.value(1).toInt();
      const bool known = arg >= 1 && arg <= script.letters.size() && !marked.contains(arg);
      if (verb == "STLS") {
        sendAll(fd, script.refuseStls ? "-ERR STLS not available\r\n" : "+OK\r\n");
      } else if (verb == "USER") {
        sendAll(fd, "+OK\r\n");
      } else if (verb == "PASS") {
        // Takes what follows "PASS " whole, not words.value(1), so a password with inner spaces
        // can match.
        authed = !script.refuseLogin && line.mid(5) == script.password.toUtf8();
        sendAll(fd, authed ? "+OK Logged in.\r\n" : "-ERR [AUTH] Authentication failed.\r\n");
      } else if (!authed && verb != "QUIT") {
        sendAll(fd, "-ERR not logged in\r\n");
      } else if (verb == "STAT") {
        qint64 size = 0;
        for (const QByteArray& l : script.letters) size += l.size();
        sendAll(fd,
                "+OK " + QByteArray::number(script.letters.size()) + ' ' + QByteArray::number(size) + "\r\n");
      } else if (verb == "NOOP") {
        sendAll(fd, "+OK\r\n");
      } else if (verb == "TOP") {
        if (script.topRefused || !known) {
          sendAll(fd, "-ERR no TOP\r\n");
        } else {
          const QByteArray& l = script.letters.at(arg - 1);
          qsizetype end = l.indexOf("\r\n\r\n");
          const QByteArray head = end < 0 ? l : l.left(end + 2);
          sendAll(fd, "+OK\r\n" + stuffed(head));
        }
      } else if (verb == "RETR") {
        if (!known || script.retrError.contains(arg)) {
          sendAll(fd, "-ERR no such message\r\n");
        } else if (arg == script.hangRetr) {
          sendAll(fd, "+OK\r\nFrom: x@y\r\n");
          hang();
          return;
        } else if (arg == script.slowRetr) {
          const QByteArray all = "+OK " + QByteArray::number(script.letters.at(arg - 1).size()) +
                                 " octets\r\n" + stuffed(script.letters.at(arg - 1));
          // The flag is looked at before each chunk, so stop() need not wait for the rest of a
          // long letter. slowChunk must be above 0, or the loop would not advance.
          for (qsizetype at = 0; at < all.size(); at += script.slowChunk) {
            if (stopping.load() || !sendAll(fd, all.mid(at, script.slowChunk))) return;
            ::usleep(20000);
          }
        } else if (arg == script.cutRetr && (script.cutTimes < 0 || cuts < script.cutTimes)) {
          // The count outlives the connection: with cutTimes 1 the first RETR is cut, and the next
          // one, after a reconnect, gets the full reply below.
          ++cuts;
          const QByteArray& l = script.letters.at(arg - 1);
          sendAll(fd, "+OK\r\n" + l.left(l.size() / 2));
          return;  // the line drops half-way
        } else {
          sendAll(fd, "+OK " + QByteArray::number(script.letters.at(arg - 1).size()) + " octets\r\n" +
                          stuffed(script.letters.at(arg - 1)));
        }
      } else if (verb == "DELE") {
        if (!known || script.deleError.contains(arg)) {
          sendAll(fd, "-ERR cannot delete\r\n");
        } else {
          marked.insert(arg);
          sendAll(fd, "+OK\r\n");
        }
      } else if (verb == "QUIT") {
        {
          std::lock_guard<std::mutex> g(lock);
          // The letters stay in the script, so a later session offers them again. A QSet has no
          // order, so the numbers may come unsorted.
          for (int n : marked) deleted << n;
        }
        sendAll(fd, "+OK bye\r\n");
        return;
      } else {
        sendAll(fd, "-ERR unknown command\r\n");
      }
    }
  }

  void serve() {
    while (!stopping.load()) {
      if (!waitReadable(listenFd)) return;
      const int fd = ::accept(listenFd, nullptr, nullptr);
      if (fd < 0) continue;
      {
        std::lock_guard<std::mutex> g(lock);
        ++connections;
      }
      session(fd);
      ::close(fd);
    }
  }
};

FakePop3::FakePop3(const Script& script) : d(std::make_unique<Impl>()) {
  d->script = script;
  d->listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(d->listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  ::bind(d->listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(d->listenFd, 8);
  socklen_t len = sizeof a;
  ::getsockname(d->listenFd, reinterpret_cast<sockaddr*>(&a), &len);
  d->port = ntohs(a.sin_port);
  d->thread = std::thread([this] { d->serve(); });
}

FakePop3::~FakePop3() { stop(); }

void FakePop3::stop() {
  d->stopping.store(true);
  // Joins before closing, as the thread still polls and accepts on listenFd. A second call finds
  // nothing to join and -1 for the socket, so the destructor may follow an explicit stop().
  if (d->thread.joinable()) d->thread.join();
  if (d->listenFd >= 0) ::close(d->listenFd);
  d->listenFd = -1;
}

int FakePop3::port() const { return d->port; }

QStringList FakePop3::commands() const {
  std::lock_guard<std::mutex> g(d->lock);
  return d->commands;
}

// Works on the copy from commands(), which takes the lock itself; holding it here too would
// deadlock.
bool FakePop3::received(const QString& prefix) const {
  for (const QString& c : commands())
    if (c.startsWith(prefix, Qt::CaseInsensitive)) return true;
  return false;
}

int FakePop3::connectionCount() const {
  std::lock_guard<std::mutex> g(d->lock);
  return d->connections;
}

QList<int> FakePop3::deleted() const {
  std::lock_guard<std::mutex> g(d->lock);
  return d->deleted;
}

}  // namespace tv::test
