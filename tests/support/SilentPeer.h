#pragma once
// A peer that accepts connections on 127.0.0.1 and a free port and then says nothing
// (Silent), or sends one byte a second of a given text, over and over (Drip). It stands
// for a server on a bad network: tests point any client at it (plain or TLS: a TLS
// client's handshake never completes) and check that the client gives up in time.
// Connections are held until the peer stops; stopping ends at once.
#include <QByteArray>
#include <QString>
#include <memory>

namespace tv::test {

class SilentPeer {
 public:
  enum class Mode { Silent, Drip };
  explicit SilentPeer(Mode mode = Mode::Silent, const QByteArray& drip = QByteArray("+"));
  ~SilentPeer();
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  int port() const;
  QString host() const { return QStringLiteral("127.0.0.1"); }
  int connectionCount() const;
  // True once `count` connections have been accepted.
  bool waitForConnections(int count, int timeoutMs) const;
  // Bytes sent so far on all connections together.
  qint64 bytesSent() const;
  // Stops listening and drops every connection.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace tv::test
