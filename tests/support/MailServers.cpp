#include "support/MailServers.h"

#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <mutex>

#include "support/StandIn.h"

namespace tv::test {

namespace {

const char* kPython = "/usr/bin/python3";

// True once the bytes are written in full and flushed, so a caller may rename the file afterwards.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size() && f.flush();
}

// Runs a program to its end and wants exit code 0. Otherwise failure gets the command line and
// what the program printed, with stderr merged in so that the reason is part of it.
bool run(const QString& program, const QStringList& args, const QString& cwd, QString& failure,
         const QByteArray& input = {}, int timeoutMs = 60000) {
  QProcess p;
  p.setWorkingDirectory(cwd);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForStarted(10000)) {
    failure = program + QStringLiteral(": cannot start (") + p.errorString() + QLatin1Char(')');
    return false;
  }
  if (!input.isEmpty()) p.write(input);
  // Closing stdin gives the program its end of input; one that reads a letter from there would
  // otherwise wait until the timeout.
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    failure = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
              QString::fromLocal8Bit(p.readAll()).trimmed();
    // Still running here means that the timeout passed, so the program is killed and not left
    // behind.
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished(2000);
    }
    return false;
  }
  return true;
}

// Server certificates signed by the run's test CA, made once.
struct MailCertificates {
  // Lives as long as the static object that holds it, so the paths below stay usable for the whole
  // run.
  QTemporaryDir dir;
  // Set together once both certificates exist; an empty localCert therefore means that failure
  // tells why.
  QString localCert, localKey, otherCert, otherKey;
  QString failure;
};

const MailCertificates& mailCertificates() {
  static MailCertificates c;
  static std::once_flag once;
  std::call_once(once, [] {
    // QTemporaryDir makes a folder for its owner alone; the mode set next lets processes under
    // another account enter it.
    const QString d = c.dir.path();
    ::chmod(QFile::encodeName(d).constData(), 0755);
    const QString ca = StandIn::caFile(), caKey = StandIn::caKeyFile();
    if (ca.isEmpty() || caKey.isEmpty()) {
      c.failure = QStringLiteral("the test CA could not be made");
      return;
    }
    // Makes base.key and a request, then has the CA sign the request into base.pem. The names are
    // relative and resolve because run() works in d. A failing first step skips the second and
    // leaves its text in c.failure.
    const auto make = [&](const QString& base, const QString& cn, const QByteArray& san) {
      writeFile(d + "/" + base + ".ext",
                "subjectAltName=" + san +
                    "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                    "extendedKeyUsage=serverAuth\n");
      const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
      return run("openssl",
                 QStringList{"req"} + ec +
                     QStringList{"-keyout", base + ".key", "-out", base + ".csr", "-subj", "/CN=" + cn},
                 d, c.failure) &&
             run("openssl",
                 {"x509", "-req", "-in", base + ".csr", "-CA", ca, "-CAkey", caKey, "-CAcreateserial", "-out",
                  base + ".pem", "-days", "3", "-extfile", base + ".ext"},
                 d, c.failure);
    };
    // The first certificate fits both localhost and 127.0.0.1. The second comes from the same CA
    // but names another host, so a client that trusts the CA can reject it on the name alone.
    if (make("localhost", "localhost", "DNS:localhost,IP:127.0.0.1") &&
        make("other", "other.example", "DNS:other.example")) {
      for (const char* f : {"localhost.key", "other.key", "localhost.pem", "other.pem"})
        ::chmod(QFile::encodeName(d + "/" + f).constData(), 0644);
      c.localCert = d + "/localhost.pem";
      c.localKey = d + "/localhost.key";
      c.otherCert = d + "/other.pem";
      c.otherKey = d + "/other.key";
    }
  });
  return c;
}

// A connection that succeeds is the proof that the server listens; it is dropped at once. The time
// is checked between attempts, so the last one may run past timeoutMs by about half a second.
bool waitForPort(int port, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (s.waitForConnected(500)) {
      s.abort();
      return true;
    }
    QThread::msleep(30);
  }
  return false;
}

// A daemon's parent is not us, so once ended it may stay a zombie until its own parent
// reaps it: that counts as ended.
bool processAlive(qint64 pid) {
  // Signal 0 sends nothing and just asks whether the process can be signalled.
  if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray s = stat.readAll();
  // The state letter stands two places after the bracket that closes the program name. The name
  // may hold brackets itself, hence the last one: in "42 (a) b) Z 1" it is at index 8 and the Z at
  // 10.
  const qsizetype close = s.lastIndexOf(')');
  return !(close > 0 && s.size() > close + 2 && s.at(close + 2) == 'Z');
}

// Ends the process we started, by its id: TERM, then KILL after a grace time.
void endProcess(qint64 pid) {
  // Callers pass 0 when no server was started, and kill would take 0 as the caller's whole process
  // group and -1 as nearly all processes.
  if (pid <= 0) return;
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  QElapsedTimer t;
  t.start();
  while (processAlive(pid) && t.elapsed() < 5000) QThread::msleep(20);
  if (processAlive(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// The system account the mail processes run under; ok stays false when it could not be looked up.
struct Account {
  QString name;
  uid_t uid = 0;
  gid_t gid = 0;
  bool ok = false;
};

Account mailAccount() {
  Account a;
  // Root can hand the mail processes to the dovecot account. Without root no other account can be
  // taken on, so the current one has to serve.
  const bool root = ::geteuid() == 0;
  const passwd* pw = root ? ::getpwnam("dovecot") : ::getpwuid(::geteuid());
  if (!pw) return a;
  a.name = QString::fromLocal8Bit(pw->pw_name);
  a.uid = pw->pw_uid;
  a.gid = pw->pw_gid;
  a.ok = true;
  return a;
}

// Gives a folder and what is in it to the mail account. Without root there is nothing to do, since
// the files already belong to the account in use. Links to folders are not walked into, and the
// first failure at a level ends the work there without a report.
void chownTree(const QString& path, const Account& a) {
  if (::geteuid() != 0) return;
  if (::chown(QFile::encodeName(path).constData(), a.uid, a.gid) != 0) return;
  QDir dir(path);
  for (const QFileInfo& fi : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
    if (fi.isDir() && !fi.isSymLink())
      chownTree(fi.filePath(), a);
    else if (::chown(QFile::encodeName(fi.filePath()).constData(), a.uid, a.gid) != 0)
      return;
  }
}

}  // namespace

// Unset, empty and "0" mean no; other values mean yes, even "no" or "false".
bool mailRigsRequired() {
  const QByteArray v = qgetenv("TARVELIN_CI");
  return !v.isEmpty() && v != "0";
}

namespace {

// A port the kernel picks on 127.0.0.1, held by a bound socket that never listens, so
// that no other bind to port 0 (a rig of a test running beside this one) gets it. The
// server binds it too and listens on it: Linux lets two sockets with SO_REUSEADDR share
// a port while only one listens, and keeps a bind to port 0 off a port held so. The
// socket is closed when the server has stopped; 0 when no port could be had.
int reservePort(int* fd) {
  *fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // On failure the result is 0 and *fd is -1, so callers can test for fd >= 0 before they close
  // it.
  if (*fd < 0) return 0;
  const int one = 1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  // SO_REUSEADDR has to be set before the bind, or the server could not bind the same port later.
  // getsockname then tells which port the kernel chose.
  if (::setsockopt(*fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(*fd);
    *fd = -1;
    return 0;
  }
  return ntohs(a.sin_port);
}

}  // namespace

// Finds a port by listening on it for a moment; 0 on failure. Unlike reservePort it does not keep
// the port, so another bind may take it before the caller does.
int freeLoopbackPort() {
  QTcpServer s;
  if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
  const int port = s.serverPort();
  s.close();
  return port;
}

// ---- Dovecot -----------------------------------------------------------------------

struct DovecotServer::Impl {
  QTemporaryDir dir;
  QString failure;
  int port = 0;
  int portFd = -1;  // holds the port for the server (reservePort)
  // The daemon's master process; 0 while no server runs, which is what the start loop, ok() and
  // stop() go by.
  qint64 pid = 0;
  Account account;
  // The whole list is kept here because writeUsers() writes the file anew each time.
  QStringList users;  // "name:{PLAIN}password" lines
  // Counts over all deliverBulk calls, so that letters of two calls get different names even when
  // their times overlap.
  std::atomic<int> bulkCounter{0};

  QString path(const QString& name) const { return dir.path() + "/" + name; }
  // Writes beside the real file and renames over it, so a running server reads the old list or the
  // new one, not half of one. The mode is set before the rename, so the list is readable from the
  // moment it appears.
  void writeUsers() {
    QByteArray text;
    for (const QString& u : users) text += u.toUtf8() + '\n';
    writeFile(path("passwd.new"), text);
    ::chmod(QFile::encodeName(path("passwd.new")).constData(), 0644);
    ::rename(QFile::encodeName(path("passwd.new")).constData(),
             QFile::encodeName(path("passwd")).constData());
  }
};

DovecotServer::DovecotServer(Tls tls) : d(std::make_unique<Impl>()) {
  if (::access("/usr/sbin/dovecot", X_OK) != 0) {
    d->failure = QStringLiteral("dovecot is not installed (package dovecot-pop3d)");
    return;
  }
  if (!d->dir.isValid()) {
    d->failure = QStringLiteral("no temporary folder");
    return;
  }
  d->account = mailAccount();
  if (!d->account.ok) {
    d->failure = QStringLiteral("no account for the mail processes (user dovecot)");
    return;
  }
  const MailCertificates& certs = mailCertificates();
  // Missing certificates matter just when TLS is asked for; a plain server starts without them.
  if (tls != Tls::Off && certs.localCert.isEmpty()) {
    d->failure = QStringLiteral("server certificates: ") + certs.failure;
    return;
  }
  const QString root = d->dir.path();
  ::chmod(QFile::encodeName(root).constData(), 0755);
  for (const char* sub : {"run", "state", "mail"}) QDir(root).mkdir(QString::fromLatin1(sub));
  // Dovecot creates the mailboxes below this folder as the mail account, so that account must own
  // it.
  chownTree(d->path("mail"), d->account);
  d->users << defaultUser() + QStringLiteral(":{PLAIN}") + defaultPassword();
  d->writeUsers();

  const bool asRoot = ::geteuid() == 0;
  const QString user = d->account.name;
  // pid stays 0 until a server answers, so the loop ends on the first success. Each round takes a
  // new port and writes a new configuration.
  for (int attempt = 0; attempt < 3 && d->pid == 0; ++attempt) {
    // Lets go of the port that a failed earlier round still holds.
    if (d->portFd >= 0) ::close(d->portFd);
    d->port = reservePort(&d->portFd);
    if (d->port == 0) {
      d->failure = QStringLiteral("no free port on 127.0.0.1");
      continue;
    }
    QString conf;
    conf += QStringLiteral("protocols = pop3\nlisten = 127.0.0.1\n");
    conf += QStringLiteral("base_dir = %1/run\nstate_dir = %1/state\n").arg(root);
    // The port is part of the name, so servers of tests that run side by side have different
    // instance names.
    conf += QStringLiteral("instance_name = tarvelin-test-%1\n").arg(d->port);
    conf += QStringLiteral("log_path = %1/dovecot.log\n").arg(root);
    // Lets clients log in without TLS, and answers a wrong password without the usual delay, which
    // would slow the tests.
    conf += QStringLiteral(
        "disable_plaintext_auth = no\nauth_mechanisms = plain login\nauth_failure_delay = 0\n");
    conf += QStringLiteral("mail_location = maildir:%1/mail/%u\n").arg(root);
    // Dovecot refuses mail users with an id below these limits, and a system account such as
    // dovecot usually has a low one.
    conf += QStringLiteral("first_valid_uid = 1\nfirst_valid_gid = 1\n");
    // A daemon started without root cannot change to other accounts, so the internal and login
    // processes are given the one from mailAccount().
    conf += QStringLiteral("default_internal_user = %1\ndefault_login_user = %1\n").arg(user);
    if (asRoot)
      conf += QStringLiteral("mail_uid = %1\nmail_gid = %2\n").arg(d->account.uid).arg(d->account.gid);
    if (tls == Tls::Off) {
      conf += QStringLiteral("ssl = no\n");
    } else {
      // WrongName takes the certificate for other.example, so the TLS handshake works but the name
      // does not fit the host.
      const QString cert = tls == Tls::WrongName ? certs.otherCert : certs.localCert;
      const QString key = tls == Tls::WrongName ? certs.otherKey : certs.localKey;
      conf += QStringLiteral("ssl = yes\nssl_cert = <%1\nssl_key = <%2\nssl_min_protocol = TLSv1.2\n")
                  .arg(cert, key);
    }
    // The letter's UID and the mailbox's UIDVALIDITY, each as eight hex digits: UID 5 with
    // validity 1700000000 gives 000000056553F100.
    conf += QStringLiteral("pop3_uidl_format = %08Xu%08Xv\n");
    // arg() replaces just the numbered places; %u stays for Dovecot, which puts the user name
    // there. The static userdb gives the users one shared uid and gid, and a folder each under
    // mail.
    conf += QStringLiteral(
                "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u %1/passwd\n}\n"
                "userdb {\n  driver = static\n  args = uid=%2 gid=%3 home=%1/mail/%u\n}\n")
                .arg(root)
                .arg(d->account.uid)
                .arg(d->account.gid);
    // The empty chroot settings matter without root, which chroot needs. Port 0 switches the pop3s
    // listener off, and the open socket modes let processes under other accounts reach the stats
    // service.
    conf += QStringLiteral(
                "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port "
                "= %1\n  }\n"
                "  inet_listener pop3s {\n    port = 0\n  }\n}\n"
                "service anvil {\n  chroot =\n}\n"
                "service stats {\n  unix_listener stats-reader {\n    mode = 0666\n  }\n"
                "  unix_listener stats-writer {\n    mode = 0666\n  }\n}\n")
                .arg(d->port);
    writeFile(d->path("dovecot.conf"), conf.toUtf8());
    QString why;
    // The program puts itself into the background and returns, so success here does not yet mean
    // that it serves, and its id has to come from master.pid.
    if (!run("/usr/sbin/dovecot", {"-c", d->path("dovecot.conf")}, root, why)) {
      d->failure = why;
      continue;
    }
    // The master writes its id once it stands.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && !QFile::exists(d->path("run/master.pid"))) QThread::msleep(20);
    QFile pidFile(d->path("run/master.pid"));
    if (pidFile.open(QIODevice::ReadOnly)) d->pid = pidFile.readAll().trimmed().toLongLong();
    // Both are needed: the id to end the server later, and a port that accepts. Otherwise the end
    // of the log becomes the failure text, and the process is ended before the next round.
    if (d->pid <= 0 || !waitForPort(d->port, 10000)) {
      QFile log(d->path("dovecot.log"));
      log.open(QIODevice::ReadOnly);
      d->failure =
          QStringLiteral("dovecot did not start: ") + QString::fromLocal8Bit(log.readAll().right(800));
      endProcess(d->pid);
      d->pid = 0;
      continue;
    }
    // A later round may succeed after a failed one, and ok() wants this text empty.
    d->failure.clear();
  }
}

DovecotServer::~DovecotServer() { stop(); }

void DovecotServer::stop() {
  // The server goes first and the reserved port after it, so no other test can be given the port
  // while the server still uses it. A second call does nothing, as both values are reset.
  endProcess(d->pid);
  d->pid = 0;
  if (d->portFd >= 0) ::close(d->portFd);
  d->portFd = -1;
}

// Goes by what was recorded and does not look at the process. A failed deliver() sets failure too,
// so this turns false after one.
bool DovecotServer::ok() const { return d->pid > 0 && d->failure.isEmpty(); }
QString DovecotServer::failure() const { return d->failure; }
int DovecotServer::port() const { return d->port; }
QString DovecotServer::configPath() const { return d->path("dovecot.conf"); }
QString DovecotServer::doveadmCommand() const {
  return QStringLiteral("/usr/bin/doveadm -c ") + configPath();
}

void DovecotServer::addUser(const QString& user, const QString& password) {
  d->users << user + QStringLiteral(":{PLAIN}") + password;
  d->writeUsers();
}

// Hands the letter to doveadm on its stdin, which stores it in the user's mailbox. One program
// start per letter makes this slow for many; deliverBulk() avoids that.
bool DovecotServer::deliver(const QString& user, const QByteArray& letter) {
  QString why;
  if (!run("/usr/bin/doveadm", {"-c", configPath(), "save", "-u", user}, d->dir.path(), why, letter)) {
    d->failure = why;
    return false;
  }
  return true;
}

// Writes straight into the maildir without doveadm. A letter is written in tmp and then renamed
// into new, so the server does not see a half-written one. If one fails, those before it stay
// delivered.
bool DovecotServer::deliverBulk(const QString& user, const QList<QByteArray>& letters) {
  const QString box = d->path("mail/" + user);
  for (const char* sub : {"new", "cur", "tmp"}) QDir().mkpath(box + "/" + sub);
  // Gives the letters rising times, one second apart and all in the past: for 3 letters at second
  // 1000 the base is 987, and the names start with 987, 988 and 989.
  const qint64 base = QDateTime::currentSecsSinceEpoch() - letters.size() - 10;
  for (int i = 0; i < letters.size(); ++i) {
    const int n = d->bulkCounter++;
    // Dovecot orders new letters by the time in the name, then by the name.
    const QString name =
        QStringLiteral("%1.M%2P%3.tarvelin").arg(base + i).arg(n, 8, 10, QLatin1Char('0')).arg(::getpid());
    if (!writeFile(box + "/tmp/" + name, letters.at(i))) return false;
    if (::rename(QFile::encodeName(box + "/tmp/" + name).constData(),
                 QFile::encodeName(box + "/new/" + name).constData()) != 0)
      return false;
  }
  // The folders and files were created by the test's own account; run as root, they must go to the
  // mail account before Dovecot can move them.
  chownTree(d->path("mail"), d->account);
  return true;
}

// Counts unseen letters in new and those already taken up in cur. Letters still in tmp do not
// count, and a mailbox that does not exist yet gives 0.
int DovecotServer::letterCount(const QString& user) const {
  const QString box = d->path("mail/" + user);
  return QDir(box + "/new").entryList(QDir::Files).size() + QDir(box + "/cur").entryList(QDir::Files).size();
}

// ---- aiosmtpd ----------------------------------------------------------------------

namespace {

// Talks to SmtpServer through files and pipes: the settings come as a JSON file, "READY <port>" on
// stdout says that it serves, and the end of stdin ends it. A letter is stored as 000001.eml and
// its envelope as 000001.json. The .json is put in place last, after any delivery to Dovecot, so
// its presence means that the letter is complete. Files get their final name by a rename, so a
// reader finds them whole. Connections made while the controller starts are not counted.
const char* kSmtpScript = R"PY(
import asyncio, json, os, socket, ssl, subprocess, sys, threading, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

cfg = json.load(open(sys.argv[1]))
records = cfg["records"]
ready = False
lock = threading.Lock()
count = [0]

def bump():
    with lock:
        count[0] += 1
        tmp = os.path.join(records, "connections.tmp")
        with open(tmp, "w") as f:
            f.write(str(count[0]))
        os.replace(tmp, os.path.join(records, "connections"))

class Counting(SMTP):
    def connection_made(self, transport):
        # Called again on the same session after STARTTLS: count each client once.
        if ready and not getattr(self, "_tv_counted", False):
            self._tv_counted = True
            bump()
        super().connection_made(transport)

seq = [0]
class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if cfg.get("refuse_rcpt") and address == cfg["refuse_rcpt"]:
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        content = envelope.original_content or b""
        if cfg.get("drop") and cfg["drop"].encode() in content:
            server.transport.close()
            await asyncio.sleep(30)  # the closed connection cancels this handler
        if cfg.get("refuse") and cfg["refuse"].encode() in content:
            return "554 5.7.1 Message rejected as spam"
        seq[0] += 1
        n = seq[0]
        base = os.path.join(records, "%06d" % n)
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content or b"")
        os.replace(base + ".eml.tmp", base + ".eml")
        meta = {"mail_from": envelope.mail_from, "rcpt": envelope.rcpt_tos,
                "login": getattr(session, "tv_login", "")}
        if cfg.get("deliver"):
            subprocess.run(cfg["deliver"], input=envelope.original_content, check=False)
        with open(base + ".json.tmp", "w") as f:
            json.dump(meta, f)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 OK"

def authenticator(server, session, envelope, mechanism, auth_data):
    if not isinstance(auth_data, LoginPassword):
        return AuthResult(success=False, handled=False)
    login = auth_data.login.decode("utf-8", "replace")
    password = auth_data.password.decode("utf-8", "replace")
    if login == cfg["user"] and password == cfg["password"]:
        session.tv_login = login
        return AuthResult(success=True)
    return AuthResult(success=False, handled=False)

kwargs = dict(auth_require_tls=False, authenticator=authenticator if cfg["user"] else None,
              auth_required=bool(cfg["user"]), decode_data=False)
if cfg["starttls"]:
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cfg["cert"], cfg["key"])
    kwargs.update(tls_context=ctx, require_starttls=True)

# The kernel picks the port (bind to port 0); the server serves that very socket and
# tells the rig which port it got.
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
port = listener.getsockname()[1]

class Ctl(Controller):
    def factory(self):
        return Counting(self.handler, **self.SMTP_kwargs)
    def _create_server(self):
        return self.loop.create_server(self._factory_invoker, sock=listener, ssl=self.ssl_context)

ctl = Ctl(Handler(), hostname="127.0.0.1", port=port, server_hostname="localhost", **kwargs)
ctl.start()
ready = True
print("READY %d" % port, flush=True)
try:
    sys.stdin.read()
finally:
    ctl.stop()
)PY";

}  // namespace

struct SmtpServer::Impl {
  QTemporaryDir dir;
  QString failure;
  int port = 0;
  // Set once the script has reported its port; null means that no server runs.
  std::unique_ptr<QProcess> process;
  QString path(const QString& name) const { return dir.path() + "/" + name; }
};

SmtpServer::SmtpServer() : SmtpServer(Options{}) {}

SmtpServer::SmtpServer(const Options& options) : d(std::make_unique<Impl>()) {
  if (::access(kPython, X_OK) != 0) {
    d->failure = QStringLiteral("no /usr/bin/python3");
    return;
  }
  QString why;
  // Tries the import on its own first, so that a missing package gives a clear failure and not
  // three failed starts.
  if (!run(kPython, {"-c", "import aiosmtpd"}, d->dir.path(), why)) {
    d->failure = QStringLiteral("aiosmtpd is not installed (package python3-aiosmtpd): ") + why;
    return;
  }
  const MailCertificates& certs = mailCertificates();
  if (options.startTls && certs.localCert.isEmpty()) {
    d->failure = QStringLiteral("server certificates: ") + certs.failure;
    return;
  }
  QDir(d->dir.path()).mkdir(QStringLiteral("records"));
  writeFile(d->path("smtp.py"), kSmtpScript);
  for (int attempt = 0; attempt < 3 && !d->process; ++attempt) {
    QJsonObject cfg;
    cfg["records"] = d->path("records");
    cfg["starttls"] = options.startTls;
    cfg["cert"] = options.wrongName ? certs.otherCert : certs.localCert;
    cfg["key"] = options.wrongName ? certs.otherKey : certs.localKey;
    // Empty texts are false in the script, so an option left empty switches its behaviour off. An
    // empty user likewise means that no login is asked for.
    cfg["refuse_rcpt"] = options.refuseRecipient;
    cfg["refuse"] = QString::fromLatin1(options.refuseMarker);
    cfg["drop"] = QString::fromLatin1(options.dropMarker);
    cfg["user"] = options.user;
    cfg["password"] = options.password;
    // A program with its arguments, which the script runs without a shell, feeding it the letter.
    // The path lies in the Dovecot server's temporary folder, so that object has to outlive the
    // deliveries.
    if (options.deliverTo)
      cfg["deliver"] = QJsonArray{"/usr/bin/doveadm", "-c", options.deliverTo->configPath(), "save", "-u",
                                  options.deliverUser};
    writeFile(d->path("smtp.json"), QJsonDocument(cfg).toJson());
    auto p = std::make_unique<QProcess>();
    // Keeps Python's warnings and tracebacks out of the output that is searched for READY; stderr
    // is read just for the failure text.
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(kPython, {d->path("smtp.py"), d->path("smtp.json")});
    if (!p->waitForStarted(10000)) {
      d->failure = QStringLiteral("python3 did not start");
      continue;
    }
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // "READY <port>" and its line end: the port is whole.
    auto ready = [&] { return out.contains("READY") && out.indexOf('\n', out.indexOf("READY")) > 0; };
    // Ends early when the script dies, so a broken start does not cost the full 20 seconds.
    while (!ready() && t.elapsed() < 20000 && p->state() == QProcess::Running) {
      p->waitForReadyRead(100);
      out += p->readAllStandardOutput();
    }
    if (!ready()) {
      d->failure = QStringLiteral("aiosmtpd did not start: ") +
                   QString::fromLocal8Bit(p->readAllStandardError().right(800));
      p->kill();
      p->waitForFinished(3000);
      continue;
    }
    const QRegularExpressionMatch got = QRegularExpression("READY (\\d+)").match(QString::fromLatin1(out));
    d->port = got.hasMatch() ? got.captured(1).toInt() : 0;
    d->failure.clear();
    // Handed over last: this ends the loop and makes ok() true, so it must not happen before the
    // port is known.
    d->process = std::move(p);
  }
}

SmtpServer::~SmtpServer() { stop(); }

// Safe to call twice. The records stay until the object goes, so messages() and connectionCount()
// still answer after a stop.
void SmtpServer::stop() {
  if (!d->process) return;
  d->process->closeWriteChannel();  // the script stops its controller and ends
  if (!d->process->waitForFinished(5000)) {
    d->process->kill();
    d->process->waitForFinished(3000);
  }
  d->process.reset();
}

bool SmtpServer::ok() const { return d->process && d->failure.isEmpty(); }
QString SmtpServer::failure() const { return d->failure; }
int SmtpServer::port() const { return d->port; }

QList<SmtpMessage> SmtpServer::messages() const {
  QList<SmtpMessage> list;
  QDir records(d->path("records"));
  // The names are numbers padded to six digits, so order by name is the order in which letters
  // were accepted. The pattern passes over a .json.tmp that is still being written.
  for (const QString& name : records.entryList({"*.json"}, QDir::Files, QDir::Name)) {
    QFile meta(records.filePath(name));
    // Drops the five characters of ".json": 000001.json leads to 000001.eml.
    QFile eml(records.filePath(name.chopped(5) + ".eml"));
    if (!meta.open(QIODevice::ReadOnly) || !eml.open(QIODevice::ReadOnly)) continue;
    const QJsonObject o = QJsonDocument::fromJson(meta.readAll()).object();
    SmtpMessage m;
    m.mailFrom = o.value("mail_from").toString();
    for (const QJsonValue& v : o.value("rcpt").toArray()) m.rcpt << v.toString();
    m.login = o.value("login").toString();
    m.data = eml.readAll();
    list << m;
  }
  return list;
}

// Waits for at least count letters. As the .json comes last, a letter counted here has also been
// through its delivery to Dovecot.
bool SmtpServer::waitForMessages(int count, int timeoutMs) const {
  QElapsedTimer t;
  t.start();
  while (messages().size() < count) {
    if (t.elapsed() > timeoutMs) return false;
    QThread::msleep(20);
  }
  return true;
}

// The script replaces this file at each new client; before the first one there is none, which
// gives 0. A client that goes over to TLS on the same connection counts once.
int SmtpServer::connectionCount() const {
  QFile f(d->path("records/connections"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return f.readAll().trimmed().toInt();
}

// ---- Python's email package --------------------------------------------------------

QByteArray runPython(const QString& script, const QByteArray& input, QString* error,
                     const QStringList& args) {
  // The script goes in with -c and the input over stdin, so args show up in the script from
  // sys.argv[1] on.
  QProcess p;
  p.start(kPython, QStringList{"-c", script} + args);
  if (!p.waitForStarted(10000)) {
    if (error) *error = QStringLiteral("python3 did not start");
    return {};
  }
  p.write(input);
  p.closeWriteChannel();
  // Covers a timeout as well as a failing script; the kill does nothing to one that has already
  // ended. A script that prints nothing also gives an empty result, so error is what tells the two
  // apart.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    if (error) *error = QString::fromLocal8Bit(p.readAllStandardError());
    p.kill();
    p.waitForFinished(2000);
    return {};
  }
  return p.readAllStandardOutput();
}

// Gives JSON with the main headers and the parts that are not containers. data_b64 holds the bytes
// after the transfer encoding is undone; text is null for parts that are not text or cannot be
// decoded. No error text is asked for, so a failure shows as an empty result.
QByteArray readWithPythonEmail(const QByteArray& letter) {
  static const char* script = R"PY(
import base64, email, json, sys
from email import policy
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)
parts = []
for p in (m.walk() if m.is_multipart() else [m]):
    if p.is_multipart():
        continue
    data = p.get_payload(decode=True) or b""
    text = None
    if p.get_content_maintype() == "text":
        try:
            text = p.get_content()
        except Exception:
            text = None
    parts.append({"type": p.get_content_type(), "filename": p.get_filename() or "",
                  "charset": p.get_content_charset() or "", "cte": p.get("Content-Transfer-Encoding", ""),
                  "data_b64": base64.b64encode(data).decode(), "text": text})
print(json.dumps({"subject": str(m.get("Subject", "")), "from": str(m.get("From", "")),
                  "to": str(m.get("To", "")), "cc": str(m.get("Cc", "")),
                  "headers": list(m.keys()), "parts": parts}))
)PY";
  return runPython(QString::fromUtf8(script), letter);
}

}  // namespace tv::test
