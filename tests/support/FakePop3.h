#pragma once
// A scripted POP3 peer on 127.0.0.1 for what a real server will not do: -ERR on RETR or
// DELE, a transfer cut once or always, silence, a refused STLS, a refused login. It
// serves one connection at a time, any number one after another, on its own thread.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace tv::test {

class FakePop3 {
 public:
  struct Script {
    QList<QByteArray> letters;
    QString user = QStringLiteral("user@test.local");
    QString password = QStringLiteral("secret");
    bool silentGreeting = false;  // accepts and never says a word
    bool refuseLogin = false;     // PASS gets -ERR
    bool refuseStls = true;       // this peer has no TLS: STLS gets -ERR
    QSet<int> retrError;          // RETR n gets -ERR
    QSet<int> deleError;          // DELE n gets -ERR
    int cutRetr = 0;              // RETR of this letter sends half of it and drops the line
    int cutTimes = 1;             // how often (-1: always)
    int hangRetr = 0;             // RETR of this letter sends +OK and a little, then goes silent
    bool topRefused = false;      // TOP gets -ERR
    int slowRetr = 0;             // RETR of this letter trickles: slowChunk bytes every 20 ms
    int slowChunk = 64 * 1024;
  };

  explicit FakePop3(const Script& script);
  ~FakePop3();
  FakePop3(const FakePop3&) = delete;
  FakePop3& operator=(const FakePop3&) = delete;

  int port() const;
  QString host() const { return QStringLiteral("127.0.0.1"); }
  // Every command line received, in order, over all connections.
  QStringList commands() const;
  bool received(const QString& commandPrefix) const;
  int connectionCount() const;
  // Letter numbers deleted by a QUIT (over all sessions).
  QList<int> deleted() const;
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace tv::test
