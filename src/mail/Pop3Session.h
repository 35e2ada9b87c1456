#pragma once
// A POP3 session over one blocking connection on the calling thread (plain, or plain
// then TLS by STLS). It never reconnects by itself: the numbering of STAT, TOP, RETR
// and DELE belongs to this one connection, and deletions happen only at QUIT.
//
// Every wait is cut into short slices so that a stop request (the worker's interruption
// or a caller's own check) ends a command at once. The password is never logged and
// never appears in an error text.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "mail/MailConnect.h"

namespace tv::mail {

struct Pop3Error {
  enum Kind { None, Refused, Transport, Tls, Stopped };
  Kind kind = None;
  QString text;  // Russian, for the user; a refusal carries the server's own text
};

// What the user reads of a failure: a Russian sentence. The server's own reply and the
// socket's or TLS library's words stay in Pop3Error::text, for the log. `atLogin`: the
// failure came from open() (a refusal there is the login refused).
QString pop3UserText(const Pop3Error& error, bool atLogin);

class Pop3Session {
 public:
  struct Options {
    int connectTimeoutMs = 15000;  // the connect, the greeting and the TLS handshake together
    int idleTimeoutMs = 60000;  // without a byte from the server
    // Asked between waits; by default the current thread's interruption request.
    std::function<bool()> stopRequested;
    // Further trusted CA certificates (PEM) besides the system's roots; by default the
    // file the service client trusts.
    QString extraCaFile;
    bool extraCaFromService = true;
  };

  Pop3Session();
  explicit Pop3Session(Options options);
  ~Pop3Session();  // drops the connection without QUIT: nothing is deleted
  Pop3Session(const Pop3Session&) = delete;
  Pop3Session& operator=(const Pop3Session&) = delete;

  // Connects, reads the greeting, switches to TLS when asked (the certificate and the
  // host name are verified; a refused STLS is a TLS failure) and logs in with USER and
  // PASS. False with error() set; nothing is sent after a TLS failure.
  bool open(const QString& host, int port, MailTls tls, const QString& user, const QString& password);
  bool isOpen() const;

  bool stat(int& count, qint64& octets);
  bool top(int number, int lines, QByteArray& out);  // the headers and `lines` body lines
  bool retr(int number, QByteArray& out);            // the letter as stored, CR LF lines
  bool dele(int number);
  bool noop();
  // Sends QUIT (the server then carries out the deletions) and closes.
  bool quit();
  // Drops the connection without QUIT.
  void close();

  const Pop3Error& error() const { return error_; }
  QString errorText() const { return error_.text; }
  // The last single-line reply of the server (without CR LF).
  QString lastReply() const;

 private:
  bool fill();
  bool readLine(QByteArray& line);
  bool send(const QByteArray& text);
  bool command(const QByteArray& text, QByteArray& reply);
  bool multiline(QByteArray& out);

  struct Impl;
  std::unique_ptr<Impl> d;
  Pop3Error error_;
};

}  // namespace tv::mail
