#pragma once
// Real mail servers for tests, on 127.0.0.1 and ports the kernel picks (a bind to port 0,
// held for the server or made by it, so that rigs of tests running at once never collide),
// each started from a config generated in a temporary folder and stopped by its own
// process id:
//   - DovecotServer: POP3 (plain and STLS on one port), a passwd-file of test users;
//   - SmtpServer: aiosmtpd under Debian's /usr/bin/python3, STARTTLS required or
//     absent, an authenticator, every message recorded with its envelope and
//     optionally delivered into a Dovecot mailbox.
// Server certificates are for "localhost" and 127.0.0.1 (or for another name, to test
// the name check), signed by the run's test CA (StandIn::caFile()). Connect to
// "localhost" so the name check is real.
//
// Where a server cannot start, the test is skipped with the reason (TV_REQUIRE_RIG);
// under CI (TARVELIN_CI set by .ci/run) that is a failure instead.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace tv::test {

// True when a rig that cannot start must fail the test (CI) rather than skip it.
bool mailRigsRequired();

// Skips (or, under CI, fails) the current test when `rig` did not start.
#define TV_REQUIRE_RIG(rig)                                                                        \
  do {                                                                                             \
    if (!(rig).ok()) {                                                                             \
      if (::tv::test::mailRigsRequired()) FAIL() << "mail rig: " << (rig).failure().toStdString(); \
      GTEST_SKIP() << "mail rig cannot start here: " << (rig).failure().toStdString();             \
    }                                                                                              \
  } while (0)

// A free TCP port on 127.0.0.1 (free when asked).
int freeLoopbackPort();

class DovecotServer {
 public:
  enum class Tls {
    StartTls,   // STLS offered, certificate for localhost and 127.0.0.1
    Off,        // no TLS at all: STLS is refused
    WrongName,  // STLS offered, certificate for another name
  };
  explicit DovecotServer(Tls tls = Tls::StartTls);
  ~DovecotServer();
  DovecotServer(const DovecotServer&) = delete;
  DovecotServer& operator=(const DovecotServer&) = delete;

  bool ok() const;
  QString failure() const;
  QString host() const { return QStringLiteral("localhost"); }
  int port() const;

  // Users of the passwd-file; "user@test.local" / "secret" exists from the start.
  void addUser(const QString& user, const QString& password);
  static QString defaultUser() { return QStringLiteral("user@test.local"); }
  static QString defaultPassword() { return QStringLiteral("secret"); }

  // Delivers a letter through doveadm (in order; about 25 ms each).
  bool deliver(const QString& user, const QByteArray& letter);
  // Writes letters straight into the Maildir (bulk); they keep the given order.
  bool deliverBulk(const QString& user, const QList<QByteArray>& letters);
  // Letters now in the mailbox, by file order (new, then cur).
  int letterCount(const QString& user) const;

  QString doveadmCommand() const;  // "doveadm -c <config>" parts joined by blanks
  QString configPath() const;
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

struct SmtpMessage {
  QString mailFrom;
  QStringList rcpt;
  QString login;    // the AUTH login name ("" without AUTH)
  QByteArray data;  // the letter as received
};

class SmtpServer {
 public:
  struct Options {
    bool startTls = true;  // STARTTLS offered and required before MAIL; false: absent
    QString user = QStringLiteral("user@test.local");  // accepted login ("" : no AUTH)
    QString password = QStringLiteral("secret");
    DovecotServer* deliverTo = nullptr;  // every message is also saved into this mailbox
    QString deliverUser = QStringLiteral("user@test.local");
    bool wrongName = false;   // the STARTTLS certificate is for another name
    QString refuseRecipient;  // RCPT TO this address gets "550 5.1.1 ... User unknown"
    QByteArray refuseMarker;  // a letter holding this gets "554 5.7.1 ... rejected" after DATA
    QByteArray dropMarker;    // a letter holding this: the server closes without a reply
  };
  SmtpServer();
  explicit SmtpServer(const Options& options);
  ~SmtpServer();
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  bool ok() const;
  QString failure() const;
  QString host() const { return QStringLiteral("localhost"); }
  int port() const;

  QList<SmtpMessage> messages() const;
  bool waitForMessages(int count, int timeoutMs) const;
  // Connections the server has seen since it started.
  int connectionCount() const;
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// A letter read back by Python's email package (policy default): a JSON text with
// "subject", "from", "to", "cc", "headers" (names in order), and "parts", each with
// "type", "filename", "charset", "cte", "data_b64" (decoded bytes) and "text" (decoded
// text for text parts). Empty on failure.
QByteArray readWithPythonEmail(const QByteArray& letter);
// Runs `script` under /usr/bin/python3 with `input` on stdin; stdout, or "" on failure
// (the reason in *error).
QByteArray runPython(const QString& script, const QByteArray& input, QString* error = nullptr,
                     const QStringList& args = {});

}  // namespace tv::test
