#pragma once
// The transport of every web-service request. One request = one fresh libcurl handle
// with an empty cookie store, redirects followed on the same host only, HTTP/1.1, no
// proxy. TLS is verified against the system's roots (plus a CA file that tests can
// add) and the host name, TLS 1.2 and later; a TLS failure is the request's error.
// Every request is bounded from its first byte: the connect time-out covers the
// connect and the TLS handshake, and once the connection stands the read time-out is
// an idle time-out (the request fails when nothing moves for that long). The program's
// end and the calling thread's own stop mark (setThreadRequestStop) give up a request
// at once. Any HTTP error status is an error.
//
// The service convention (serviceRequest): the connectivity gate first, then the
// request to the saved service address: "https://" + host + ":" + http_port when
// ssl_true, else "http://" + host on port 80 (http_port unused).
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

#include "service/ServiceAddress.h"

namespace tv::service {

// The user agent of every service request.
inline constexpr const char* kProgramUserAgent = "Opera/9.80 (Windows NT 5.1) Presto/2.12.388 Version/12.13";
// The user agent of the connection test of the settings page.
inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; rv:16.0) Gecko/20100101 Firefox/16.0";

// How the reply body becomes text.
enum class ReplyDecoding {
  Stream,  // Windows-1251 whatever the headers say; a byte-order mark stays in the text
  Text,    // by the Content-Type charset; Latin-1 without one
  Bytes,   // not at all: the body stays empty, the reply is its bytes (a file download)
};

// One part of a multipart/form-data request.
struct MultipartPart {
  QString name;
  QByteArray data;           // the content (for a file part read from filePath when empty)
  QString fileName;          // a file part when not empty (or when filePath is set)
  QString filePath;          // read when the request is built; unreadable: error, nothing sent
  QString contentType;       // e.g. "text/plain; charset=utf-8", "application/octet-stream"
  QString transferEncoding;  // "", "8bit", "binary", "quoted-printable", "base64"

  // A text field sent as UTF-8 bytes.
  static MultipartPart field(const QString& name, const QString& value,
                             const QString& contentType = QString(),
                             const QString& transferEncoding = QString());
  // A file from disk.
  static MultipartPart file(const QString& name, const QString& path,
                            const QString& contentType = QStringLiteral("application/octet-stream"),
                            const QString& transferEncoding = QStringLiteral("binary"));
};

struct Request {
  enum class Method { Post, Get, Head };
  Method method = Method::Post;
  QString path = QStringLiteral("/log.php");  // may hold a query after "?"
  QStringList fields;                         // form lines "name=value", in order
  QList<MultipartPart> multipart;             // when not empty: a multipart POST instead
  int readTimeoutMs = 5000;
  // The longest the connect and the TLS handshake may take; 0: the read time-out.
  int connectTimeoutMs = 0;
  ReplyDecoding decoding = ReplyDecoding::Stream;
  QString userAgent = QString::fromLatin1(kProgramUserAgent);
  QString acceptCharset;  // the header "Accept-Charset" when not empty ("utf8", "utf-8")
  bool compressed = false;  // accept deflate and gzip replies and decompress them
  QList<QPair<QByteArray, QByteArray>> headers;  // further request headers
  // Called on the requesting thread as bytes arrive (received, total or -1).
  std::function<void(qint64 received, qint64 total)> progress;
};

struct Result {
  bool ok = false;
  bool offline = false;  // the gate stopped the request; nothing was sent
  int status = 0;        // the final HTTP status, 0 when none arrived
  QString body;          // the reply decoded as the request asked
  QByteArray bytes;      // the reply as it came (decompressed when asked)
  QString error;         // a Russian message when !ok
  QString contentType;
  qint64 contentLength = -1;  // from the headers, -1 when unknown
  QDateTime lastModified;     // from the headers, invalid when none
};

// Where a request goes.
struct Endpoint {
  bool tls = false;
  QString host;
  QString port;  // as text: a port that is no number 1..65535 is the request's error (TLS);
                 // plain HTTP uses 80 (or the tests' plain port) unless another port is named
};

// The endpoint of a service address.
Endpoint serviceEndpoint(const ServiceAddress& address);

// The transport alone: no gate.
Result perform(const Endpoint& endpoint, const Request& request);

// The service convention on the saved service address (read once, as one snapshot).
// Without a connection: offline, the error "Нет соединения с интернетом", nothing sent.
Result serviceRequest(const Request& request);
// The same on a given address.
Result serviceRequest(const ServiceAddress& address, const Request& request);

// The calling thread's stop mark for its requests: while it is set, a request of this
// thread under way ends within a fraction of a second and a new one fails at once, with
// "Запрос прерван". Every worker of the program installs its own for its run; nullptr
// removes it. The mark must outlive its installation.
void setThreadRequestStop(const std::atomic<bool>* stop);

// Decoding of a reply body (also used by tests).
QString decodeReply(const QByteArray& bytes, const QString& contentType, ReplyDecoding decoding);

// ---- test set-up ----------------------------------------------------------------------
// A PEM file of further trusted CA certificates, trusted besides the system's roots
// ("" for none).
void setExtraCaFile(const QString& path);
QString extraCaFile();  // the file set above ("" for none); the mail client trusts it too
// The port of plain HTTP requests, 80 in the program. Tests point it at the stand-in.
void setPlainHttpPortForTests(int port);
// Shortens every request's read and connect time-outs to at most `ms` (0: no cap), so
// that a test of a peer that never answers ends soon. The program never sets it.
void setReadTimeoutCapForTests(int ms);

}  // namespace tv::service
