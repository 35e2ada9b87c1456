/*
 * Carries one HTTP request from an endpoint to a decoded Result and blocks the calling thread
 * meanwhile. serviceRequest asks the gate, then perform builds the URL, reads the file parts, sets
 * up a libcurl handle and calls run once per redirect hop. The callbacks and run share one
 * Transfer on perform's stack: the callbacks fill the body and move the idle clock, and run
 * compares that clock with the time-out. The transport settings are shared by all threads under a
 * mutex and copied at the start of a request, while the stop mark belongs to one thread.
 */
#include "service/ServiceRequest.h"

#include <curl/curl.h>

#include <QFile>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "common/Cp1251.h"
#include "service/Abort.h"
#include "service/FormEncoding.h"
#include "service/Gate.h"
#include "service/KeptConnection.h"

namespace tv::service {
namespace {

using Clock = std::chrono::steady_clock;

// Counts transfers, the first one included: nine redirects are followed and the tenth is the
// error, because perform tests hop + 1.
constexpr int kMaxRedirects = 10;
// The longest single wait in run, and so roughly how late a stop or a time-out is noticed on a
// silent connection.
constexpr int kPollMs = 50;
constexpr const char* kSystemCaFolder = "/etc/ssl/certs";
// The most a reply's announced length reserves before its bytes arrive: a larger reply
// still grows as it comes, a bogus length allocates no more than this.
constexpr qsizetype kMaxReserve = qsizetype(64) << 20;

// Shared by the requests of all threads; each access holds the lock.
struct TransportSettings {
  std::mutex lock;
  QString extraCaFile;
  int plainPort = 80;
  int readTimeoutCapMs = 0;  // 0: every request keeps its own read time-out
};

TransportSettings& settings() {
  static TransportSettings s;
  return s;
}

void globalInit() {
  static std::once_flag once;
  // Concurrent first requests wait here until the one initialisation has finished.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString offlineText() { return QStringLiteral("Нет соединения с интернетом"); }
QString closingText() { return QStringLiteral("Запрос прерван: программа закрывается"); }

// Borrowed, not owned. Being per thread, it lets one worker's requests be stopped without touching
// those of another.
thread_local const std::atomic<bool>* t_requestStop = nullptr;

// The calling thread's requests have been given up (setThreadRequestStop).
bool stopAsked() { return t_requestStop && t_requestStop->load(std::memory_order_acquire); }

// What one transfer on the handle saw.
struct Transfer {
  QByteArray body;
  QByteArray statusLine;  // the last status line, for the reason phrase
  Clock::time_point lastActivity = Clock::now();
  // Selects the limit that run applies: the connect deadline while false, the idle clock once
  // true.
  bool connected = false;
  curl_off_t sent = 0;  // upload bytes seen so far: sending counts as activity
  const Request* request = nullptr;
  CURL* easy = nullptr;
};

// libcurl calls this for each piece of the body and fails the transfer if the returned count
// differs from the bytes it handed over.
size_t onWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->body.isEmpty() && t->easy) {
    // The body is held whole: reserved once from the length the headers name rather than
    // grown by doubling (a compressed reply names its compressed length: it grows on).
    curl_off_t length = -1;
    // An empty body marks the first piece, when the headers are already in. An announced 3 MB is
    // reserved in full; an announced 1 GB reserves 64 MB and the rest grows on append.
    if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
      t->body.reserve(static_cast<qsizetype>(std::min<curl_off_t>(length, kMaxReserve)));
  }
  t->body.append(data, static_cast<qsizetype>(size * count));
  t->lastActivity = Clock::now();
  return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const QByteArray line(data, static_cast<qsizetype>(size * count));
  // One transfer can bring several status lines, such as an interim "100 Continue" before the
  // final one; the last one stays.
  if (line.startsWith("HTTP/")) t->statusLine = line.trimmed();
  t->lastActivity = Clock::now();
  return size * count;
}

int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  // A non-zero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which perform
  // turns into the same messages as a stop seen by run.
  if (aborting() || stopAsked()) return 1;
  // Received bytes move the idle clock in onWrite and onHeader; sent bytes show up only in this
  // counter. Without this check a long upload would run into the idle time-out while it is still
  // sending.
  if (ulnow != t->sent) {
    t->sent = ulnow;
    t->lastActivity = Clock::now();
  }
  // The dlnow test keeps the caller's callback quiet until body bytes arrive. An unknown total
  // comes from libcurl as 0 and is passed on as -1.
  if (t->request && t->request->progress && dlnow > 0)
    t->request->progress(static_cast<qint64>(dlnow), dltotal > 0 ? static_cast<qint64>(dltotal) : -1);
  return 0;
}

// Called once the connection stands, before the request goes out: the idle clock starts.
int onConnected(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  // libcurl calls this for a reused connection too, so a request over a kept connection also
  // leaves the connect phase.
  t->connected = true;
  t->lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// Owns the header list. libcurl copies each line on append but not the list itself, so the object
// must live until the last transfer is over.
struct CurlSlist {
  curl_slist* list = nullptr;
  void add(const QByteArray& line) { list = curl_slist_append(list, line.constData()); }
  ~CurlSlist() { curl_slist_free_all(list); }
};

// Says how run ended. Done means that libcurl finished by itself, with success or with an error;
// the code tells which.
enum class Outcome { Done, TimedOut, ConnectTimedOut, Aborted, Stopped };

// Runs one transfer of the handle, polling the program-end flag, the thread's stop
// mark, the connect deadline (until the connection stands, TLS handshake included)
// and then the idle clock. libcurl's own connect time-out is set too; this check is the
// backstop that does not depend on it.
Outcome run(CURL* easy, Transfer& t, int connectMs, int idleMs, CURLcode& code) {
  const Clock::time_point started = Clock::now();
  // The multi interface returns between steps, which gives the checks below their turn; a blocking
  // easy transfer would leave them to the callbacks alone.
  CURLM* multi = curl_multi_init();
  curl_multi_add_handle(multi, easy);
  Outcome outcome = Outcome::Done;
  code = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    // Nothing running means the transfer has ended, well or badly, and its result waits in the
    // message queue. This comes before the stop checks, so a finished reply is not thrown away
    // because of a flag raised at the last moment.
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE) code = msg->data.result;
      break;
    }
    // Tested before the thread's own mark, so when both are set the user reads that the program is
    // closing.
    if (aborting()) {
      outcome = Outcome::Aborted;
      break;
    }
    if (stopAsked()) {
      outcome = Outcome::Stopped;
      break;
    }
    // Measured from the start of this hop, not from the last activity; 0 switches the check off.
    if (!t.connected && connectMs > 0 && Clock::now() - started > std::chrono::milliseconds(connectMs)) {
      outcome = Outcome::ConnectTimedOut;
      break;
    }
    // Measured from the last activity: with 5000 ms, a reply that brings some bytes every 4
    // seconds may take minutes, while a silence of more than 5 seconds ends it.
    if (t.connected && idleMs > 0 &&
        Clock::now() - t.lastActivity > std::chrono::milliseconds(idleMs)) {
      outcome = Outcome::TimedOut;
      break;
    }
    // Returns early when the socket has work, so the interval delays only the checks and not the
    // data.
    curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
  }
  // The easy handle must be detached before the multi handle goes, because perform still reads its
  // results and may use it for another hop.
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  return outcome;
}

// Codes without a case of their own share the general sentence; the detail that logFailure writes
// tells them apart.
QString curlErrorText(CURLcode code, const QString& host) {
  QString text;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      text = QStringLiteral("Сервер не найден: %1").arg(host);
      break;
    case CURLE_COULDNT_CONNECT:
      text = QStringLiteral("Не удалось соединиться с сервером %1").arg(host);
      break;
    case CURLE_OPERATION_TIMEDOUT:
      text = QStringLiteral("Превышено время ожидания соединения с сервером %1").arg(host);
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      text = QStringLiteral("Сертификат сервера %1 не прошёл проверку").arg(host);
      break;
    case CURLE_SSL_CONNECT_ERROR:
      text = QStringLiteral("Не удалось установить защищённое соединение с сервером %1").arg(host);
      break;
    case CURLE_GOT_NOTHING:
      text = QStringLiteral("Сервер %1 закрыл соединение без ответа").arg(host);
      break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      text = QStringLiteral("Соединение с сервером %1 прервано").arg(host);
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      text = aborting() ? closingText() : QStringLiteral("Запрос прерван");
      break;
    default:
      text = QStringLiteral("Ошибка соединения с сервером %1").arg(host);
      break;
  }
  return text;
}

// The library's own words on a failed transfer: the log keeps them, the user reads the
// Russian sentence.
QString curlDetail(CURLcode code, const char* detail) {
  // libcurl does not fill the error buffer for every failure; the general text of the code stands
  // in when it is empty.
  return QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code)).trimmed();
}

void logFailure(const QString& error, const QString& detail) {
  if (!detail.isEmpty()) qWarning("service request: %s [%s]", qPrintable(error), qPrintable(detail));
}

// The URL of a path on the endpoint. Empty (with the error) for a bad host or port.
QUrl endpointUrl(const Endpoint& e, int plainPort, const QString& path, QString& error) {
  QUrl url;
  url.setScheme(e.tls ? QStringLiteral("https") : QStringLiteral("http"));
  // Strict mode rejects a host with characters that are not allowed instead of repairing it, and
  // the check below turns that into the error.
  url.setHost(e.host.trimmed(), QUrl::StrictMode);
  if (e.host.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty()) {
    error = QStringLiteral("Неверный адрес сервера: \"%1\"").arg(e.host);
    return QUrl();
  }
  int port = plainPort;
  if (e.tls) {
    bool ok = false;
    const QString p = e.port.trimmed();
    port = p.toInt(&ok);
    bool digits = !p.isEmpty();
    // toInt alone also accepts a sign, so "+443" would pass as 443; the digit check refuses it.
    for (const QChar c : p) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!ok || !digits || port < 1 || port > 65535) {
      error = QStringLiteral("Неверный порт сервера: \"%1\"").arg(e.port);
      return QUrl();
    }
  } else {
    // Plain HTTP goes to port 80 (the plain port of the tests) unless another port is
    // named, as the addresses of outside sites may do.
    bool ok = false;
    const int named = e.port.trimmed().toInt(&ok);
    // A text that is no valid port is ignored here, unlike with TLS. With a plain port of 8081,
    // "80" and "abc" both give 8081, while "9000" gives 9000.
    if (ok && named >= 1 && named <= 65535 && named != 80) port = named;
  }
  // The scheme's default port stays out of the URL, and with it out of the Host header.
  if (port != (e.tls ? 443 : 80)) url.setPort(port);
  const qsizetype q = path.indexOf(QLatin1Char('?'));
  // The query has to be split off first: setPath would encode the "?" as part of the path.
  url.setPath(q < 0 ? path : path.left(q));
  if (q >= 0) url.setQuery(path.mid(q + 1));
  return url;
}

// Only the host counts: scheme and port may differ, as they do when a server moves a request from
// http to https. perform judges the scheme itself.
bool sameHost(const QUrl& a, const QUrl& b) {
  return a.host().compare(b.host(), Qt::CaseInsensitive) == 0;
}

// For text/html; charset="utf-8" the result is utf-8 without the quotes and the media type is
// text/html. Without a charset the result is empty.
QString charsetOf(const QString& contentType, QString* mediaType) {
  const QStringList parts = contentType.split(QLatin1Char(';'));
  if (mediaType) *mediaType = parts.value(0).trimmed().toLower();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString p = parts[i].trimmed();
    if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
      QString v = p.mid(8).trimmed();
      if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) v = v.mid(1, v.size() - 2);
      return v.trimmed();
    }
  }
  return QString();
}

}  // namespace

MultipartPart MultipartPart::field(const QString& name, const QString& value,
                                   const QString& contentType, const QString& transferEncoding) {
  MultipartPart p;
  p.name = name;
  p.data = value.toUtf8();
  p.contentType = contentType;
  p.transferEncoding = transferEncoding;
  return p;
}

MultipartPart MultipartPart::file(const QString& name, const QString& path, const QString& contentType,
                                  const QString& transferEncoding) {
  MultipartPart p;
  p.name = name;
  // Only the path is kept here; perform reads the content when the request is made, so the file
  // must still exist then.
  p.filePath = path;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // Only the last component is sent: "/tmp/a.csv" goes out as "a.csv".
  p.fileName = slash < 0 ? path : path.mid(slash + 1);
  p.contentType = contentType;
  p.transferEncoding = transferEncoding;
  return p;
}

void setThreadRequestStop(const std::atomic<bool>* stop) { t_requestStop = stop; }

void setExtraCaFile(const QString& path) {
  std::lock_guard<std::mutex> g(settings().lock);
  settings().extraCaFile = path;
}

QString extraCaFile() {
  std::lock_guard<std::mutex> g(settings().lock);
  return settings().extraCaFile;
}

void setPlainHttpPortForTests(int port) {
  std::lock_guard<std::mutex> g(settings().lock);
  settings().plainPort = port;
}

void setReadTimeoutCapForTests(int ms) {
  std::lock_guard<std::mutex> g(settings().lock);
  // A negative value is stored as 0 and so means no cap.
  settings().readTimeoutCapMs = ms > 0 ? ms : 0;
}

Endpoint serviceEndpoint(const ServiceAddress& address) {
  Endpoint e;
  e.tls = address.ssl_true;
  e.host = address.my_connect;
  // The saved port is meant for TLS. Passing it on for plain HTTP would make endpointUrl take it
  // as a named port and leave port 80.
  e.port = address.ssl_true ? address.http_port : QStringLiteral("80");
  return e;
}

QString decodeReply(const QByteArray& bytes, const QString& contentType, ReplyDecoding decoding) {
  if (decoding == ReplyDecoding::Bytes) return QString();
  if (decoding == ReplyDecoding::Stream) return tv::cp1251::decode(bytes);
  QString media;
  const QString charset = charsetOf(contentType, &media).toLower();
  if (charset.isEmpty()) return QString::fromLatin1(bytes);  // text/* reads as ISO-8859-1; others byte for byte: the same
  if (charset == QLatin1String("windows-1251") || charset == QLatin1String("cp1251") ||
      charset == QLatin1String("x-cp1251"))
    return tv::cp1251::decode(bytes);
  if (charset == QLatin1String("utf8") || charset == QLatin1String("utf-8")) {
    // With this flag an initial byte-order mark stays in the text as U+FEFF; by default the
    // decoder would drop it.
    QStringDecoder d(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return d.decode(bytes);
  }
  QStringDecoder d(charset.toLatin1().constData(), QStringConverter::Flag::ConvertInitialBom);
  if (d.isValid()) return d.decode(bytes);
  return QString::fromLatin1(bytes);  // a charset we do not know: byte for byte
}

Result perform(const Endpoint& endpoint, const Request& request) {
  Result r;
  // Checked before any file is read or handle created, so a request made during closing costs
  // nothing.
  if (aborting()) {
    r.error = closingText();
    return r;
  }
  if (stopAsked()) {
    r.error = QStringLiteral("Запрос прерван");
    return r;
  }
  QByteArray caFile;
  int plainPort = 80;
  int readTimeoutMs = request.readTimeoutMs;
  // With a read time-out of 5000 and no connect time-out, both are 5000; a cap of 300 then lowers
  // both to 300.
  int connectTimeoutMs = request.connectTimeoutMs > 0 ? request.connectTimeoutMs : request.readTimeoutMs;
  {
    // Held only while copying, so a slow transfer blocks neither the setters nor other requests.
    std::lock_guard<std::mutex> g(settings().lock);
    caFile = QFile::encodeName(settings().extraCaFile);
    plainPort = settings().plainPort;
    if (settings().readTimeoutCapMs > 0) {
      readTimeoutMs = std::min(readTimeoutMs, settings().readTimeoutCapMs);
      connectTimeoutMs = std::min(connectTimeoutMs, settings().readTimeoutCapMs);
    }
  }
  QString error;
  QUrl url = endpointUrl(endpoint, plainPort, request.path, error);
  if (!url.isValid() || url.isEmpty()) {
    r.error = error;
    return r;
  }
  // Stays at the first URL while url moves from hop to hop: redirects are checked against it, and
  // the error messages name its host.
  const QUrl origin = url;

  // Multipart files are read before anything is sent.
  QList<QByteArray> partData;
  // Adds exactly one entry per part, in order, because the loop that builds the MIME parts pairs
  // the two lists by index. Data already present wins over the file path.
  for (const MultipartPart& part : request.multipart) {
    if (!part.filePath.isEmpty() && part.data.isEmpty()) {
      QFile f(part.filePath);
      if (!f.open(QIODevice::ReadOnly)) {
        r.error = QStringLiteral("Не удалось прочитать файл: %1").arg(part.filePath);
        return r;
      }
      partData << f.readAll();
    } else {
      partData << part.data;
    }
  }

  globalInit();
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) {
    r.error = QStringLiteral("Не удалось подготовить запрос");
    return r;
  }
  CURL* h = easy.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  // The handle stores plain pointers to errbuf and to this object, so both must stay in place
  // until the last run has returned.
  Transfer t;
  t.request = &request;
  t.easy = h;

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  // Otherwise libcurl may use SIGALRM for name look-up time-outs, and signals affect the whole
  // process, not just this thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // cookies on, with an empty store
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed below, on this host only
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The peer check proves only that the chain leads to a trusted root; the value 2 also requires
  // the certificate to name this host.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Sets the lowest version, not the only one: TLS 1.3 is still used where both sides offer it.
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (connectTimeoutMs > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
  if (!caFile.isEmpty()) {
    // The extra CA file besides the system's roots (the hashed folder of the system).
    curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(h, CURLOPT_CAPATH, kSystemCaFolder);
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  // Progress reports are off by default; without this line onProgress would not run, and uploads
  // would not count as activity.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onConnected);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
  // Without this request for the document time, CURLINFO_FILETIME_T stays -1 and lastModified
  // stays invalid.
  curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
  // The store belongs to the calling thread and has no locks, so the handle must be used on this
  // thread only.
  if (void* share = keptConnectionShare()) curl_easy_setopt(h, CURLOPT_SHARE, share);
  const QByteArray userAgent = request.userAgent.toUtf8();
  curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.constData());
  // Also makes libcurl decompress the reply before onWrite sees it.
  if (request.compressed) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "deflate, gzip");

  CurlSlist headers;
  if (!request.acceptCharset.isEmpty()) headers.add("Accept-Charset: " + request.acceptCharset.toUtf8());
  // A header name without a value removes the header: libcurl would otherwise send "Expect:
  // 100-continue" with larger bodies and wait for the server's go-ahead.
  headers.add("Expect:");
  bool hasContentType = false;
  for (const auto& [name, value] : request.headers) {
    if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) hasContentType = true;
    headers.add(name + ": " + value);
  }

  // The body: a form or a multipart set.
  const QByteArray form = formBody(request.fields);
  std::unique_ptr<curl_mime, void (*)(curl_mime*)> mime(nullptr, curl_mime_free);
  if (request.method == Request::Method::Post) {
    if (!request.multipart.isEmpty()) {
      mime.reset(curl_mime_init(h));
      for (qsizetype i = 0; i < request.multipart.size(); ++i) {
        const MultipartPart& p = request.multipart[i];
        curl_mimepart* part = curl_mime_addpart(mime.get());
        // The mime calls copy what they are given, so the temporary byte arrays may vanish at the
        // end of each statement.
        curl_mime_name(part, p.name.toUtf8().constData());
        curl_mime_data(part, partData[i].constData(), static_cast<size_t>(partData[i].size()));
        if (!p.fileName.isEmpty()) curl_mime_filename(part, p.fileName.toUtf8().constData());
        if (!p.contentType.isEmpty()) curl_mime_type(part, p.contentType.toUtf8().constData());
        if (!p.transferEncoding.isEmpty()) curl_mime_encoder(part, p.transferEncoding.toLatin1().constData());
      }
      curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    } else {
      if (!hasContentType) headers.add("Content-Type: application/x-www-form-urlencoded");
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
      // This option stores the pointer without copying the bytes, which is why form is declared
      // outside the branch and lives until the last hop.
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, form.constData());
    }
  } else if (request.method == Request::Method::Head) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }

  // Referer and other headers that name the request's own address are the sender's.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);

  long status = 0;
  // Each pass is one transfer on the same handle, so cookies set by one hop go along with the
  // next.
  for (int hop = 0;; ++hop) {
    const QByteArray target = url.toEncoded();
    curl_easy_setopt(h, CURLOPT_URL, target.constData());
    // Clears what the last hop left: its page would otherwise precede the final body, and a
    // connected flag still true would skip the connect deadline.
    t.body.clear();
    t.statusLine.clear();
    t.connected = false;
    t.sent = 0;
    t.lastActivity = Clock::now();
    errbuf[0] = 0;
    CURLcode code = CURLE_OK;
    const Outcome outcome = run(h, t, connectTimeoutMs, readTimeoutMs, code);
    // run or onProgress may see the flag first, so both signs are tested, and before the general
    // error branch.
    if (outcome == Outcome::Aborted || (code == CURLE_ABORTED_BY_CALLBACK && aborting())) {
      r.error = closingText();
      return r;
    }
    if (outcome == Outcome::Stopped || code == CURLE_ABORTED_BY_CALLBACK) {
      r.error = QStringLiteral("Запрос прерван");
      return r;
    }
    // A connection that never stood (connect or TLS handshake too slow): the connect
    // time-out, whether our clock or libcurl's saw it first.
    if (outcome == Outcome::ConnectTimedOut || (code == CURLE_OPERATION_TIMEDOUT && !t.connected)) {
      r.error = QStringLiteral("Превышено время ожидания соединения с сервером %1 (%2 мс)")
                    .arg(origin.host())
                    .arg(connectTimeoutMs);
      return r;
    }
    if (outcome == Outcome::TimedOut) {
      r.error = QStringLiteral("Превышено время ожидания ответа сервера %1 (%2 мс)")
                    .arg(origin.host())
                    .arg(readTimeoutMs);
      return r;
    }
    if (code != CURLE_OK) {
      r.error = curlErrorText(code, origin.host());
      logFailure(r.error, curlDetail(code, errbuf));
      return r;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    r.status = static_cast<int>(status);
    char* location = nullptr;
    // With automatic following off, libcurl reports here the target it would have gone to, already
    // absolute even when the Location header was relative.
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (status >= 300 && status < 400 && location && *location) {
      const QUrl next = QUrl::fromEncoded(QByteArray(location));
      // https is accepted from either start, http only when the request began as plain HTTP, so a
      // TLS request does not continue unencrypted.
      if (!next.isValid() || !sameHost(next, origin) ||
          (next.scheme() != QLatin1String("https") && (endpoint.tls || next.scheme() != QLatin1String("http")))) {
        r.error = QStringLiteral("Сервер перенаправил запрос на другой адрес: %1").arg(next.toDisplayString());
        return r;
      }
      if (hop + 1 >= kMaxRedirects) {
        r.error = QStringLiteral("Слишком много перенаправлений на сервере %1").arg(origin.host());
        return r;
      }
      // As browsers do: 301, 302 and 303 repeat a POST as a GET; 307 and 308 keep it.
      if (request.method == Request::Method::Post && status != 307 && status != 308) {
        // The handle keeps this method for later hops: after a 302, a following 307 repeats the
        // GET, not the original POST.
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
      }
      url = next;
      continue;
    }
    break;
  }

  char* contentType = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
  // The string belongs to the handle, so it is copied before the handle is released.
  r.contentType = QString::fromLatin1(contentType ? contentType : "");
  curl_off_t length = -1;
  // This is the length the headers announce: for a compressed reply it differs from the size of
  // bytes, and for a HEAD request it can be set while bytes is empty.
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) r.contentLength = length;
  curl_off_t filetime = -1;
  if (curl_easy_getinfo(h, CURLINFO_FILETIME_T, &filetime) == CURLE_OK && filetime >= 0)
    r.lastModified = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(filetime), Qt::UTC);
  r.bytes = std::move(t.body);
  r.body = decodeReply(r.bytes, r.contentType, request.decoding);
  // Reached after the body and headers are stored, so a caller can still read the page sent with a
  // 500. A 3xx without a target, such as 304, ends here too.
  if (status >= 300) {
    // the server's own status line ("HTTP/1.1 500 Internal Server Error") goes to the log
    r.error = QStringLiteral("Ошибка сервера: код ответа %1").arg(status);
    logFailure(r.error, QString::fromLatin1(t.statusLine).trimmed());
    return r;
  }
  r.ok = true;
  return r;
}

Result serviceRequest(const ServiceAddress& address, const Request& request) {
  if (!myfunc::InetTrue(address.my_connect)) {
    Result r;
    // Tells a request that was not sent from one that failed on the way; status stays 0 in both
    // cases when no reply came.
    r.offline = true;
    r.error = offlineText();
    return r;
  }
  return perform(serviceEndpoint(address), request);
}

Result serviceRequest(const Request& request) { return serviceRequest(serviceAddress(), request); }

}  // namespace tv::service
