#include "support/StandIn.h"

#include <httplib.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "common/Cp1251.h"
#include "service/ServiceAddress.h"
#include "service/ServiceRequest.h"

namespace tv::test {
namespace {

// ---- the test CA and the server certificate, made once per run -------------------------

struct Certificates {
  // The certificate files live in this folder. The one instance is a function's static, so they
  // stay until the process exits.
  QTemporaryDir dir;
  QString ca, cert, key, caKey;
  QString failure;
};

// Error output is merged into the normal output so that failure carries openssl's own message. A
// run of more than 60 seconds counts as failed too.
bool runOpenssl(const QStringList& args, const QString& cwd, QString& failure) {
  QProcess p;
  p.setWorkingDirectory(cwd);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("openssl"), args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    failure = QStringLiteral("openssl %1: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAll()));
    return false;
  }
  return true;
}

// The first caller makes the files and concurrent callers wait for it in call_once. The paths are
// set only when all three openssl steps succeed, so an empty ca means failure, with the reason in
// failure. A failed attempt is not repeated.
const Certificates& certificates() {
  static Certificates c;
  static std::once_flag once;
  std::call_once(once, [] {
    const QString d = c.dir.path();
    QFile ext(d + "/server.ext");
    ext.open(QIODevice::WriteOnly);
    ext.write(
        "subjectAltName=IP:127.0.0.1\n"
        "basicConstraints=CA:FALSE\n"
        "keyUsage=critical,digitalSignature,keyEncipherment\n"
        "extendedKeyUsage=serverAuth\n");
    ext.close();
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // The order matters: the CA's key and certificate first, then the server's key and signing
    // request, then the signing, which reads the files of both earlier steps. The first failure
    // ends the chain and keeps its message.
    if (runOpenssl(QStringList{"req", "-x509"} + ec +
                       QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "3", "-subj",
                                   "/CN=Tarvelin Test CA", "-addext",
                                   "basicConstraints=critical,CA:TRUE", "-addext",
                                   "keyUsage=critical,keyCertSign,cRLSign"},
                   d, c.failure) &&
        runOpenssl(QStringList{"req"} + ec +
                       QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                   d, c.failure) &&
        runOpenssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-out", "server.pem", "-days", "3", "-extfile", "server.ext"},
                   d, c.failure)) {
      c.ca = d + "/ca.pem";
      c.caKey = d + "/ca.key";
      c.cert = d + "/server.pem";
      c.key = d + "/server.key";
    }
  });
  return c;
}

// ---- decoding of what arrives ---------------------------------------------------------

QString formDecode(const std::string& s) {
  // Bytes are gathered first and decoded as UTF-8 at the end, because one character can span
  // several escapes: "%C3%A9" is two bytes but a single letter.
  QByteArray bytes;
  for (size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    if (ch == '+') {
      bytes += ' ';
    } else if (ch == '%' && i + 2 < s.size()) {
      bool ok = false;
      // "%41" gives 0x41, the letter A, and i skips the two digits. With "%zz" the conversion
      // fails and the percent sign is kept as it stands, as is one with fewer than two characters
      // after it.
      const int v = QByteArray::fromStdString(s.substr(i + 1, 2)).toInt(&ok, 16);
      if (ok) {
        bytes += static_cast<char>(v);
        i += 2;
      } else {
        bytes += ch;
      }
    } else {
      bytes += ch;
    }
  }
  return QString::fromUtf8(bytes);
}

// Splits before decoding, so an escaped "%26" or "%3D" inside a value is not taken for a
// separator. Only the first "=" of a pair counts: "a=1&b=x=y&c" gives a with "1", b with "x=y" and
// c with a null value. Order and duplicates are kept.
QList<QPair<QString, QString>> formFields(const std::string& body) {
  QList<QPair<QString, QString>> out;
  if (body.empty()) return out;
  size_t start = 0;
  for (;;) {
    const size_t amp = body.find('&', start);
    const std::string pair = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    const size_t eq = pair.find('=');
    if (eq == std::string::npos)
      out.append({formDecode(pair), QString()});
    else
      out.append({formDecode(pair.substr(0, eq)), formDecode(pair.substr(eq + 1))});
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

// The C locale gives English day and month names whatever the machine's locale is, as HTTP dates
// need.
QString httpDate(const QDateTime& t) {
  return QLocale::c().toString(t.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) +
         QStringLiteral(" GMT");
}

// An empty path or "*" fits every path; key is read by keyMatches().
struct Rule {
  QString path;
  QString key;
  StandIn::Responder responder;
};

// Looks at the request's first field only. An empty key fits any request, "cmd" and "cmd=" fit a
// first field named cmd with any value, and "cmd=list" wants that value as well. A request without
// fields fits only the empty key.
bool keyMatches(const QString& key, const StandInRequest& r) {
  if (key.isEmpty()) return true;
  if (r.fields.isEmpty()) return false;
  const auto& first = r.fields.first();
  const qsizetype eq = key.indexOf('=');
  if (eq < 0) return first.first == key;
  if (eq == key.size() - 1) return first.first == key.left(eq);
  return first.first == key.left(eq) && first.second == key.mid(eq + 1);
}

}  // namespace

// ---- StandInReply / StandInRequest ----------------------------------------------------

StandInReply StandInReply::text(const QString& text, const QByteArray& contentType) {
  // Encoded into a buffer of the exact size: a reply of megabytes is not held at three
  // bytes a character while the server answers.
  qsizetype size = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
      size += 4;
      ++i;
    } else if (QChar::isSurrogate(u)) {
      return raw(text.toUtf8(), contentType);  // a lone half of a pair: toUtf8's own '?'
    } else {
      // UTF-8 length by code unit: "a" takes 1 byte, "é" 2 and "€" 3. A surrogate pair is counted
      // above as 4 bytes for its two units.
      size += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }
  }
  QByteArray bytes(size, Qt::Uninitialized);
  QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  // The encoder writes straight into the buffer without growing it, so the size counted above must
  // be large enough. It returns the position after the last byte written.
  char* end = encoder.appendToBuffer(bytes.data(), text);
  bytes.truncate(end - bytes.constData());
  return raw(bytes, contentType);
}
StandInReply StandInReply::cp1251(const QString& text, const QByteArray& contentType) {
  return raw(tv::cp1251::encode(text), contentType);
}
StandInReply StandInReply::raw(const QByteArray& body, const QByteArray& contentType) {
  StandInReply r;
  r.body = body;
  if (!contentType.isEmpty()) r.headers.append({"Content-Type", contentType});
  return r;
}
StandInReply StandInReply::error(int status, const QByteArray& body) {
  StandInReply r = raw(body, "text/html");
  r.status = status;
  return r;
}
// The never flag makes Impl::hold() block this request until the server stops.
StandInReply StandInReply::hang() {
  StandInReply r;
  r.never = true;
  return r;
}

// Names are compared without case and the first match wins. An absent header gives a null string;
// hasHeader() tells it from one that is present but empty.
QString StandInRequest::header(const QByteArray& name) const {
  for (const auto& [n, v] : headers)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return QString::fromUtf8(v);
  return QString();
}
bool StandInRequest::hasHeader(const QByteArray& name) const {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}
QString StandInRequest::field(const QString& name) const {
  for (const auto& [n, v] : fields)
    if (n == name) return v;
  return QString();
}
// The name of the first field, the one that rule keys are compared with.
QString StandInRequest::key() const { return fields.isEmpty() ? QString() : fields.first().first; }

// ---- the server -----------------------------------------------------------------------

struct StandIn::Impl {
  Scheme scheme = Scheme::Http;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;

  // Guards stopping, rules, folders and records. It is not recursive, so code holding it must not
  // call the public methods that lock it.
  mutable std::mutex lock;
  mutable std::condition_variable changed;  // a request recorded, or stopping
  bool stopping = false;
  QList<Rule> rules;
  QList<QPair<QString, QString>> folders;  // url prefix, local dir
  QList<StandInRequest> records;

  // Set once useAsService() has saved previousAddress; without it the destructor leaves the global
  // settings alone.
  bool pointed = false;
  ServiceAddress previousAddress;

  // Waits for the reply's delay, or for ever when it never answers; ends at stop.
  void hold(const StandInReply& reply) {
    // The wait releases the lock, so other requests are still recorded and answered while this one
    // is held.
    std::unique_lock<std::mutex> g(lock);
    if (reply.never)
      changed.wait(g, [&] { return stopping; });
    else if (reply.delayMs > 0)
      changed.wait_for(g, std::chrono::milliseconds(reply.delayMs), [&] { return stopping; });
  }

  void record(const StandInRequest& r) {
    std::lock_guard<std::mutex> g(lock);
    records.append(r);
    // Held replies and waitForRequests() share this condition variable, so everyone is woken and
    // each checks its own predicate.
    changed.notify_all();
  }

  static void apply(const StandInReply& reply, httplib::Response& res) {
    res.status = reply.status;
    std::string type;
    for (const auto& [n, v] : reply.headers) {
      if (n.compare("Content-Type", Qt::CaseInsensitive) == 0)
        type = v.toStdString();
      else
        res.set_header(n.toStdString(), v.toStdString());
    }
    // An empty type leaves the reply without a Content-Type header.
    res.body = reply.body.toStdString();
    if (!type.empty()) res.set_header("Content-Type", type);
  }

  std::optional<StandInReply> folderReply(const StandInRequest& r) {
    QList<QPair<QString, QString>> copy;
    {
      // The list is copied so that the lock is not held while files are read and listings built.
      std::lock_guard<std::mutex> g(lock);
      copy = folders;
    }
    for (const auto& [prefix, dir] : copy) {
      if (!r.path.startsWith(prefix)) continue;
      // With prefix "/pub/" the path "/pub/a.txt" leaves "a.txt". The first folder registered
      // whose prefix fits decides the reply, even when that is a 404; later folders are not tried.
      const QString rest = r.path.mid(prefix.size());
      if (rest.isEmpty() || rest == "/") return listing(prefix, dir);
      // Refuses two dots anywhere in the rest, so a file named "a..b" gets 403 as well.
      if (rest.contains("..")) return StandInReply::error(403);
      QFile f(dir + "/" + rest);
      if (!f.open(QIODevice::ReadOnly)) return StandInReply::error(404);
      StandInReply reply = StandInReply::raw(f.readAll(), "application/octet-stream");
      reply.header("Last-Modified", httpDate(QFileInfo(f).lastModified()).toLatin1());
      return reply;
    }
    return std::nullopt;
  }

  static StandInReply listing(const QString& prefix, const QString& dir) {
    // For prefix "/a/b" the folder is "/a/b/" and the parent "/a/". For "/" nothing is left after
    // the cut, so the parent becomes "/" again.
    QString folder = prefix.endsWith('/') ? prefix : prefix + "/";
    QString parent = folder.left(folder.size() - 1);
    parent = parent.left(parent.lastIndexOf('/') + 1);
    if (parent.isEmpty()) parent = "/";
    QString page;
    page += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html>\n <head>\n";
    page += "  <title>Index of " + folder + "</title>\n </head>\n <body>\n";
    page += "<h1>Index of " + folder + "</h1>\n";
    page += "<pre><a href=\"?C=N;O=D\">Name</a>  <a href=\"?C=M;O=A\">Last modified</a>  "
            "<a href=\"?C=S;O=A\">Size</a>  <a href=\"?C=D;O=A\">Description</a><hr>\n"
            "<a href=\"" + parent + "\">Parent Directory</a>  -\n";
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
      // The trailing slash marks directories in both the link and its text.
      const QString name = e.isDir() ? e.fileName() + "/" : e.fileName();
      page += "<a href=\"" + name + "\">" + name + "</a>  " +
              e.lastModified().toString("yyyy-MM-dd HH:mm") + "  " +
              (e.isDir() ? QStringLiteral("-") : QString::number(e.size())) + "\n";
    }
    page += "<hr></pre>\n</body></html>\n";
    return StandInReply::text(page, "text/html;charset=UTF-8");
  }

  void answer(StandInRequest r, httplib::Response& res) {
    // Recorded before any reply is looked up or held, so a test can wait for a request whose
    // answer never comes.
    record(r);
    Responder responder;
    {
      std::lock_guard<std::mutex> g(lock);
      // Searched from the end, so a rule added later overrides an earlier one that fits the same
      // request.
      for (qsizetype i = rules.size() - 1; i >= 0; --i) {
        const Rule& rule = rules[i];
        if ((rule.path.isEmpty() || rule.path == "*" || rule.path == r.path) && keyMatches(rule.key, r)) {
          responder = rule.responder;
          break;
        }
      }
    }
    StandInReply reply;
    if (responder) {
      // Called after the lock is released, so a responder may itself call on() or requests()
      // without a deadlock. It runs on a server thread, at times alongside other requests.
      reply = responder(r);
    } else if (auto f = (r.method != "POST") ? folderReply(r) : std::nullopt) {
      reply = *f;
    } else {
      reply = StandInReply::error(404, "not scripted");
    }
    // Nothing has been handed to the server yet, so the delay holds back the status and headers as
    // well as the body.
    hold(reply);
    apply(reply, res);
  }

  static StandInRequest basics(const httplib::Request& req) {
    StandInRequest r;
    r.method = QString::fromStdString(req.method);
    r.path = QString::fromStdString(req.path);
    // The query is cut from the raw target, so r.query keeps its escapes; formFields() does the
    // decoding.
    const size_t q = req.target.find('?');
    if (q != std::string::npos) r.query = QString::fromStdString(req.target.substr(q + 1));
    for (const auto& [n, v] : req.headers) {
      // The HTTP library adds this header itself. It holds the client's port, which stays the same
      // for all requests on one kept connection.
      if (n == "REMOTE_PORT") r.remotePort = std::atoi(v.c_str());
      r.headers.append({QByteArray::fromStdString(n), QByteArray::fromStdString(v)});
    }
    return r;
  }
};

StandIn::StandIn(Scheme scheme, Connections connections) : d(std::make_unique<Impl>()) {
  d->scheme = scheme;
  if (scheme == Scheme::Https) {
    const Certificates& c = certificates();
    if (c.ca.isEmpty()) throw std::runtime_error("stand-in: no test certificate: " + c.failure.toStdString());
    d->server = std::make_unique<httplib::SSLServer>(QFile::encodeName(c.cert).constData(),
                                                     QFile::encodeName(c.key).constData());
  } else {
    d->server = std::make_unique<httplib::Server>();
  }
  if (!d->server->is_valid()) throw std::runtime_error("stand-in: server could not be set up");
  httplib::Server& s = *d->server;
  // A limit of 1 closes the connection after each reply, so every request needs a new one.
  s.set_keep_alive_max_count(connections == Connections::Keep ? 1000 : 1);
  // A reply goes out in more than one write: without this, a kept connection waits for
  // the client's delayed acknowledgement before each reply's body, as servers do not.
  s.set_tcp_nodelay(connections == Connections::Keep);
  s.set_payload_max_length(512u * 1024u * 1024u);
  // The handlers capture the Impl, which outlives them because the destructor joins the server
  // thread before releasing it.
  Impl* impl = d.get();
  s.Post(".*", [impl](const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& reader) {
    StandInRequest r = Impl::basics(req);
    std::string body;
    if (req.is_multipart_form_data()) {
      // The first callback opens a part and the second appends to the latest one, possibly many
      // times for a large part.
      std::vector<httplib::MultipartFormData> parts;
      reader(
          [&](const httplib::MultipartFormData& part) {
            parts.push_back(part);
            return true;
          },
          [&](const char* data, size_t n) {
            parts.back().content.append(data, n);
            return true;
          });
      for (const auto& p : parts) {
        // A part without a file name is a form field, one with a name is a file. Only fields count
        // for rule keys, so a file sent first does not hide the field a rule looks for. fieldTypes
        // runs parallel to fields here.
        if (p.filename.empty()) {
          r.fields.append({QString::fromStdString(p.name), QString::fromUtf8(QByteArray::fromStdString(p.content))});
          r.fieldTypes.append(QString::fromStdString(p.content_type));
        } else {
          r.files.append({QString::fromStdString(p.name), QString::fromStdString(p.filename),
                          QString::fromStdString(p.content_type), QByteArray::fromStdString(p.content)});
        }
      }
    } else {
      reader([&](const char* data, size_t n) {
        body.append(data, n);
        return true;
      });
      // The body is parsed as a form whatever its content type; the raw bytes stay in r.body for
      // other formats.
      r.body = QByteArray::fromStdString(body);
      r.fields = formFields(body);
    }
    impl->answer(std::move(r), res);
  });
  s.Get(".*", [impl](const httplib::Request& req, httplib::Response& res) {
    StandInRequest r = Impl::basics(req);
    const size_t q = req.target.find('?');
    // A GET's query takes the place of form fields, so rules with keys work for it too.
    if (q != std::string::npos) r.fields = formFields(req.target.substr(q + 1));
    impl->answer(std::move(r), res);
  });
  // Binding happens here, not on the thread, so the port is known and a failure can be thrown to
  // the caller.
  d->port = s.bind_to_any_port("127.0.0.1");
  if (d->port <= 0) throw std::runtime_error("stand-in: no free port on 127.0.0.1");
  // listen_after_bind() blocks until the server is stopped, hence its own thread.
  d->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  // Wait until it accepts.
  for (int i = 0; i < 200 && !s.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

StandIn::~StandIn() {
  stop();
  // The globals are restored only after stop(), and only when this object changed them. The extra
  // CA file goes back to none and the plain port to 80, whatever they were before.
  if (d->pointed) {
    setServiceAddress(d->previousAddress);
    tv::service::setExtraCaFile(QString());
    tv::service::setPlainHttpPortForTests(80);
  }
}

void StandIn::stop() {
  {
    // The flag must be set before the server is stopped and joined: a request held by a
    // never-ending reply would otherwise keep its handler, and so the join, waiting for ever.
    std::lock_guard<std::mutex> g(d->lock);
    d->stopping = true;
    d->changed.notify_all();
  }
  if (d->server) d->server->stop();
  if (d->thread.joinable()) d->thread.join();
}

int StandIn::port() const { return d->port; }
bool StandIn::https() const { return d->scheme == Scheme::Https; }
QString StandIn::baseUrl() const {
  return QStringLiteral("%1://127.0.0.1:%2").arg(https() ? "https" : "http").arg(d->port);
}
QString StandIn::caFile() { return certificates().ca; }
QString StandIn::caKeyFile() { return certificates().caKey; }

void StandIn::on(const QString& path, const QString& key, const StandInReply& reply) {
  // The lambda keeps its own copy of the reply and gives it to every matching request.
  on(path, key, [reply](const StandInRequest&) { return reply; });
}
void StandIn::on(const QString& path, const QString& key, Responder responder) {
  std::lock_guard<std::mutex> g(d->lock);
  d->rules.append({path, key, std::move(responder)});
}
void StandIn::serveFolder(const QString& urlPrefix, const QString& dir) {
  std::lock_guard<std::mutex> g(d->lock);
  d->folders.append({urlPrefix, dir});
}

QList<StandInRequest> StandIn::requests() const {
  std::lock_guard<std::mutex> g(d->lock);
  return d->records;
}
int StandIn::requestCount() const {
  std::lock_guard<std::mutex> g(d->lock);
  return static_cast<int>(d->records.size());
}
StandInRequest StandIn::lastRequest() const {
  std::lock_guard<std::mutex> g(d->lock);
  return d->records.isEmpty() ? StandInRequest() : d->records.last();
}
bool StandIn::waitForRequests(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> g(d->lock);
  // Counts the records held now, so after clearRequests() it starts from zero. Returns at once
  // when enough are there, and false when the time runs out first.
  return d->changed.wait_for(g, std::chrono::milliseconds(timeoutMs),
                             [&] { return d->records.size() >= count; });
}
void StandIn::clearRequests() {
  std::lock_guard<std::mutex> g(d->lock);
  d->records.clear();
}

void StandIn::useAsService(bool trustCa) {
  if (!d->pointed) d->previousAddress = serviceAddress();
  d->pointed = true;
  ServiceAddress a;
  a.ssl_true = https();
  a.http_type = https() ? QStringLiteral("https://") : QStringLiteral("http://");
  a.my_connect = host();
  // For plain HTTP the address keeps the usual port 80, and the real port is passed separately
  // through setPlainHttpPortForTests() below. For HTTPS the address carries the real port itself.
  a.http_port = https() ? QString::number(d->port) : QStringLiteral("80");
  setServiceAddress(a);
  tv::service::setExtraCaFile(trustCa ? caFile() : QString());
  tv::service::setPlainHttpPortForTests(d->port);
}

}  // namespace tv::test
