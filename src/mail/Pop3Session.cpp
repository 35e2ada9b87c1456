/*
 * Drives one mailbox session over a socket that blocks in 50 ms slices, so timers and the stop
 * request are looked at between waits. Commands go out through send(), replies come back through
 * readLine(), which takes bytes from fill(), and multiline() collects the bodies that TOP and RETR
 * announce. The read buffer and its position are shared by all of these, so a multi-line reply has
 * to be read to its closing dot before the next command. A refusal by the server leaves the
 * connection usable, while a transport failure or a stop closes it; error_ tells the two apart.
 */
#include "mail/Pop3Session.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>

#include "service/Abort.h"
#include "service/ServiceRequest.h"

namespace tv::mail {

namespace {
constexpr int kSliceMs = 50;  // the longest a wait goes without looking at the stop request
}

// State of one connection. Bytes of buffer before pos are already consumed, those from pos on are
// still unread, and the two must be changed together.
struct Pop3Session::Impl {
  Options options;
  std::unique_ptr<QSslSocket> socket;
  QByteArray buffer;
  qsizetype pos = 0;  // read position in buffer
  QString password;   // kept only to keep it out of error texts
  QString lastReply;
  // The connect budget: from the first byte of open() to the end of the TLS handshake
  // (connect, greeting, STLS and the handshake) every wait counts against the connect
  // time-out; the idle time-out takes over once the connection stands.
  QElapsedTimer connectClock;
  bool connecting = false;

  // True only while open() is still connecting, so the same check in fill() and send() costs
  // nothing and changes nothing once the login begins.
  bool connectExpired() const {
    return connecting && connectClock.isValid() && connectClock.elapsed() > options.connectTimeoutMs;
  }

  // A check given by the caller replaces the default entirely: the thread's interruption and the
  // service's abort flag are then not looked at.
  bool stopRequested() const {
    if (options.stopRequested) return options.stopRequested();
    QThread* t = QThread::currentThread();
    return (t && t->isInterruptionRequested()) || tv::service::aborting();
  }
};

Pop3Session::Pop3Session() : Pop3Session(Options{}) {}

Pop3Session::Pop3Session(Options options) : d(std::make_unique<Impl>()) {
  d->options = std::move(options);
  // A file named by the caller wins; the service's file is taken only when none was named and the
  // option is on.
  if (d->options.extraCaFromService && d->options.extraCaFile.isEmpty())
    d->options.extraCaFile = tv::service::extraCaFile();
}

Pop3Session::~Pop3Session() { close(); }

bool Pop3Session::isOpen() const {
  return d->socket && d->socket->state() == QAbstractSocket::ConnectedState;
}

QString Pop3Session::lastReply() const { return d->lastReply; }

// Leaves error_ and lastReply alone, so a caller can still read why the session ended. It may be
// called again on a closed session.
void Pop3Session::close() {
  d->connecting = false;
  if (d->socket) {
    d->socket->abort();
    d->socket.reset();
  }
  d->buffer.clear();
  d->pos = 0;
}

namespace {

QString scrub(QString text, const QString& password) {
  // Works from three characters up: replacing an empty or one-letter password would fill the whole
  // message with stars.
  if (password.size() >= 3) text.replace(password, QStringLiteral("***"));
  return text;
}

}  // namespace

QString pop3UserText(const Pop3Error& e, bool atLogin) {
  switch (e.kind) {
    case Pop3Error::None:
      return {};
    case Pop3Error::Stopped:
      return e.text;
    case Pop3Error::Refused:
      return atLogin ? QStringLiteral("Сервер почты не принял вход: проверьте адрес почты и пароль")
                     : QStringLiteral("Сервер почты отказал в выполнении команды");
    case Pop3Error::Tls:
      if (e.text.startsWith(QStringLiteral("Сервер не поддерживает STLS")))
        return QStringLiteral("Сервер почты не поддерживает защищенное соединение (STLS)");
      if (e.text.contains(QStringLiteral("время ожидания истекло")))
        return QStringLiteral("Не удалось установить защищенное соединение с сервером почты: время ожидания истекло");
      return QStringLiteral("Не удалось установить защищенное соединение с сервером почты");
    case Pop3Error::Transport:
      break;
  }
  // Our own sentence, up to what the socket or the server said after its last ": ".
  static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
  // With "...к серверу host:110: Connection refused" the last ": " stands before "Connection",
  // whose Latin letters make the sentence end at "host:110". A Russian tail such as "время
  // ожидания истекло" has no such run and is kept. The colon before the port is no cut, as no
  // blank follows it.
  const qsizetype cut = e.text.lastIndexOf(QStringLiteral(": "));
  if (cut > 0 && latin.match(e.text.mid(cut + 2)).hasMatch()) return e.text.left(cut);
  return e.text;
}

// The helpers below report through error_ and drop the connection on any failure of
// the transport, so a session is never left half-way through a reply.
#define FAIL(kind, text)                                             \
  do {                                                               \
    error_ = Pop3Error{Pop3Error::kind, scrub((text), d->password)}; \
    close();                                                         \
    return false;                                                    \
  } while (0)

bool Pop3Session::open(const QString& host, int port, MailTls tls, const QString& user,
                       const QString& password) {
  close();
  error_ = {};
  d->password = password;
  d->socket = std::make_unique<QSslSocket>();
  // The socket keeps only a little ahead of what the session has read: a large letter is
  // then held once (in the caller's buffer), not again in the socket's.
  d->socket->setReadBufferSize(1 << 20);
  // This pointer dies with close(), which each FAIL calls; that is harmless here because FAIL also
  // returns. FAIL builds its text before closing, so errorString() can still be read from the
  // socket.
  QSslSocket* s = d->socket.get();
  d->connectClock.start();
  d->connecting = true;
  s->connectToHost(host, static_cast<quint16>(port));
  while (s->state() != QAbstractSocket::ConnectedState) {
    if (d->stopRequested()) FAIL(Stopped, QStringLiteral("Чтение почты прервано"));
    if (s->state() == QAbstractSocket::UnconnectedState)
      FAIL(Transport, QStringLiteral("Не удалось подключиться к серверу %1:%2: %3")
                          .arg(host)
                          .arg(port)
                          .arg(s->errorString()));
    if (d->connectExpired())
      FAIL(Transport, QStringLiteral("Не удалось подключиться к серверу %1:%2: время ожидания истекло")
                          .arg(host)
                          .arg(port));
    s->waitForConnected(kSliceMs);
  }
  QByteArray line;
  // The greeting is read through fill() while connecting is set, so it counts against the connect
  // budget and not just the idle time-out.
  if (!readLine(line)) return false;
  if (!line.startsWith("+OK")) {
    d->lastReply = QString::fromUtf8(line);
    if (line.startsWith("-ERR")) FAIL(Refused, QString::fromUtf8(line.mid(4)).trimmed());
    FAIL(Transport, QStringLiteral("Неверное приветствие сервера: ") + QString::fromUtf8(line.left(200)));
  }

  if (tls == MailTls::StartTls) {
    QByteArray reply;
    // command() keeps the connection after a refusal, so the refusal is turned into a TLS failure
    // here, which closes it. Going on would send USER and PASS in the clear although TLS was asked
    // for.
    if (!command("STLS", reply)) {
      if (error_.kind == Pop3Error::Refused)
        FAIL(Tls, QStringLiteral("Сервер не поддерживает STLS: ") + error_.text);
      return false;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!d->options.extraCaFile.isEmpty()) {
      // These certificates are added to the default configuration's own, not put in their place; a
      // file that yields none leaves the defaults as they are.
      const QList<QSslCertificate> extra = QSslCertificate::fromPath(d->options.extraCaFile);
      if (!extra.isEmpty()) conf.addCaCertificates(extra);
    }
    s->setSslConfiguration(conf);
    s->setPeerVerifyName(host);
    // Anything the server sent before the handshake would be a protocol error.
    d->buffer.clear();
    d->pos = 0;
    s->startClientEncryption();
    while (!s->isEncrypted()) {
      if (d->stopRequested()) FAIL(Stopped, QStringLiteral("Чтение почты прервано"));
      // Looked at before the socket state: a failed certificate check also drops the connection,
      // and the general socket error would then hide the particular reasons.
      if (!s->sslHandshakeErrors().isEmpty()) {
        QStringList texts;
        for (const QSslError& e : s->sslHandshakeErrors()) texts << e.errorString();
        FAIL(Tls, QStringLiteral("Ошибка TLS: ") + texts.join(QStringLiteral("; ")));
      }
      if (s->state() == QAbstractSocket::UnconnectedState)
        FAIL(Tls, QStringLiteral("Ошибка TLS: ") + s->errorString());
      if (d->connectExpired()) FAIL(Tls, QStringLiteral("Ошибка TLS: время ожидания истекло"));
      s->waitForEncrypted(kSliceMs);
    }
  }

  // From here on only the idle time-out counts. Left set, the flag would make a long session fail
  // as soon as the connect budget had run out.
  d->connecting = false;
  QByteArray reply;
  if (!command("USER " + user.toUtf8(), reply)) {
    // command() has closed the session on any other failure, but leaves it open after a refusal; a
    // session without a login is of no use, so it is dropped here.
    if (error_.kind == Pop3Error::Refused) close();
    return false;
  }
  if (!command("PASS " + password.toUtf8(), reply)) {
    if (error_.kind == Pop3Error::Refused) close();
    return false;
  }
  return true;
}

// Adds what the socket holds to the buffer, waiting until there is something. May move the unread
// bytes to the front and reset pos, so no offset into the buffer stays good across a call.
bool Pop3Session::fill() {
  QSslSocket* s = d->socket.get();
  if (!s) FAIL(Transport, QStringLiteral("Нет соединения с сервером"));
  QElapsedTimer idle;
  idle.start();
  for (;;) {
    // A greeting that drips in never outlasts the connect budget.
    if (d->connectExpired()) FAIL(Transport, QStringLiteral("Сервер не отвечает: время ожидания истекло"));
    // Comes before the state check on purpose of order: bytes that arrived just before the server
    // hung up are still delivered, and only an empty socket counts as a broken connection.
    if (s->bytesAvailable() > 0) {
      // Consumed bytes are dropped at once when nothing is unread, otherwise only after more than
      // 1 MiB of them has gathered. With pos at 1.5 MiB in a 1.6 MiB buffer, the last 0.1 MiB
      // moves to the front and pos becomes 0.
      if (d->pos > 0 && d->pos == d->buffer.size()) {
        d->buffer.clear();
        d->pos = 0;
      } else if (d->pos > (1 << 20)) {
        d->buffer.remove(0, d->pos);
        d->pos = 0;
      }
      d->buffer.append(s->readAll());
      return true;
    }
    if (d->stopRequested()) FAIL(Stopped, QStringLiteral("Чтение почты прервано"));
    if (s->state() != QAbstractSocket::ConnectedState)
      FAIL(Transport, QStringLiteral("Соединение с сервером разорвано"));
    if (idle.elapsed() > d->options.idleTimeoutMs || d->connectExpired())
      FAIL(Transport, QStringLiteral("Сервер не отвечает: время ожидания истекло"));
    s->waitForReadyRead(kSliceMs);
  }
}

// Returns the next line without its ending; a bare LF ends a line as well as CR LF. An incomplete
// line stays in the buffer until fill() brings the rest.
bool Pop3Session::readLine(QByteArray& line) {
  for (;;) {
    const qsizetype nl = d->buffer.indexOf('\n', d->pos);
    if (nl >= 0) {
      qsizetype end = nl;
      if (end > d->pos && d->buffer.at(end - 1) == '\r') --end;
      line = d->buffer.mid(d->pos, end - d->pos);
      d->pos = nl + 1;
      return true;
    }
    if (!fill()) return false;
  }
}

// Adds the CR LF itself and returns once the socket has nothing left to write. The clock is
// started once, so the idle time-out limits the whole write.
bool Pop3Session::send(const QByteArray& text) {
  QSslSocket* s = d->socket.get();
  if (!s || s->state() != QAbstractSocket::ConnectedState)
    FAIL(Transport, QStringLiteral("Нет соединения с сервером"));
  s->write(text + "\r\n");
  QElapsedTimer idle;
  idle.start();
  while (s->bytesToWrite() > 0) {
    if (d->stopRequested()) FAIL(Stopped, QStringLiteral("Чтение почты прервано"));
    if (s->state() != QAbstractSocket::ConnectedState)
      FAIL(Transport, QStringLiteral("Соединение с сервером разорвано"));
    if (idle.elapsed() > d->options.idleTimeoutMs || d->connectExpired())
      FAIL(Transport, QStringLiteral("Сервер не отвечает: время ожидания истекло"));
    s->waitForBytesWritten(kSliceMs);
  }
  return true;
}

// Three outcomes: "+OK" gives true; "-ERR" gives false with Refused and the connection kept;
// anything else, or a failed read, gives false with the connection closed. `reply` holds the raw
// first line, from which stat() and retr() take their numbers.
bool Pop3Session::command(const QByteArray& text, QByteArray& reply) {
  error_ = {};
  if (!send(text)) return false;
  if (!readLine(reply)) return false;
  d->lastReply = scrub(QString::fromUtf8(reply), d->password);
  if (reply.startsWith("+OK")) return true;
  if (reply.startsWith("-ERR")) {
    QString t = QString::fromUtf8(reply.mid(4)).trimmed();
    if (t.isEmpty()) t = QStringLiteral("Сервер отказал");
    error_ = Pop3Error{Pop3Error::Refused, scrub(t, d->password)};
    return false;  // the session stays usable
  }
  FAIL(Transport, QStringLiteral("Неверный ответ сервера: ") + QString::fromUtf8(reply.left(200)));
}

// Reads up to the line holding a single dot, which is not stored. On failure `out` is emptied, so
// a partly read letter never reaches the caller.
bool Pop3Session::multiline(QByteArray& out) {
  out.resize(0);  // keeps the room a caller reserved
  QByteArray line;
  for (;;) {
    if (!readLine(line)) {
      out.clear();
      return false;
    }
    if (line.startsWith('.')) {
      if (line.size() == 1) {
        // The read buffer gives back the room a large transfer made it take.
        if (d->buffer.capacity() > (4 << 20)) {
          d->buffer = d->buffer.mid(d->pos);
          d->pos = 0;
        }
        return true;
      }
      // The sender doubles a leading dot so that text cannot look like the end: "..x" arrives for
      // ".x", and one dot comes off.
      line.remove(0, 1);  // a dot-stuffed line
    }
    out.append(line);
    out.append("\r\n");
  }
}

// "+OK 2 320" splits into three words and gives count 2 and octets 320. A missing or unreadable
// number is treated as a broken session and closes it, not as an empty mailbox.
bool Pop3Session::stat(int& count, qint64& octets) {
  QByteArray reply;
  if (!command("STAT", reply)) return false;
  const QList<QByteArray> parts = reply.simplified().split(' ');
  bool ok1 = false, ok2 = false;
  count = parts.size() > 1 ? parts.at(1).toInt(&ok1) : 0;
  octets = parts.size() > 2 ? parts.at(2).toLongLong(&ok2) : 0;
  if (!ok1 || !ok2 || count < 0)
    FAIL(Transport, QStringLiteral("Неверный ответ сервера на STAT: ") + QString::fromUtf8(reply.left(200)));
  return true;
}

bool Pop3Session::top(int number, int lines, QByteArray& out) {
  QByteArray reply;
  out.clear();
  if (!command("TOP " + QByteArray::number(number) + ' ' + QByteArray::number(lines), reply)) return false;
  return multiline(out);
}

bool Pop3Session::retr(int number, QByteArray& out) {
  QByteArray reply;
  out.clear();
  if (!command("RETR " + QByteArray::number(number), reply)) return false;
  // "+OK <size> octets": the letter's room taken at once, not grown (and copied) line by
  // line.
  const QList<QByteArray> words = reply.simplified().split(' ');
  // The size is only a hint for reserving: "+OK 1200 octets" reserves 1200 bytes, "+OK message
  // follows" reserves nothing, and so does a figure of 2 GiB or more. The letter's end still comes
  // from the dot line.
  bool sized = false;
  const qint64 size = words.value(1).toLongLong(&sized);
  if (sized && size > 0 && size < (qint64(1) << 31)) out.reserve(static_cast<qsizetype>(size));
  return multiline(out);
}

bool Pop3Session::dele(int number) {
  QByteArray reply;
  return command("DELE " + QByteArray::number(number), reply);
}

bool Pop3Session::noop() {
  QByteArray reply;
  return command("NOOP", reply);
}

bool Pop3Session::quit() {
  QByteArray reply;
  // The connection is closed whatever the answer; false means that the server did not confirm the
  // QUIT, with the reason left in error_.
  const bool ok = command("QUIT", reply);
  const Pop3Error e = error_;
  close();
  error_ = e;
  return ok;
}

#undef FAIL

}  // namespace tv::mail
