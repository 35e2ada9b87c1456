#pragma once
// The stand-in web service: an HTTP or HTTPS server inside the test process, on
// 127.0.0.1 and a free port, scripted by each test and recording every request.
// See tests/support/README.md.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tv::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// What the stand-in answers.
struct StandInReply {
  int status = 200;
  QByteArray body;
  HeaderList headers;
  int delayMs = 0;     // wait this long before answering (cut short when the stand-in stops)
  bool never = false;  // never answer: hold the request until the stand-in stops

  // A UTF-8 body with the given content type.
  static StandInReply text(const QString& text,
                           const QByteArray& contentType = "text/html; charset=utf-8");
  // A Windows-1251 body with the given content type (any charset it names is not checked).
  static StandInReply cp1251(const QString& text, const QByteArray& contentType = "text/html");
  // Bytes as given; no Content-Type header when contentType is empty.
  static StandInReply raw(const QByteArray& body, const QByteArray& contentType = QByteArray());
  static StandInReply error(int status, const QByteArray& body = QByteArray());
  static StandInReply hang();  // never answers

  StandInReply& after(int ms) {
    delayMs = ms;
    return *this;
  }
  StandInReply& header(const QByteArray& name, const QByteArray& value) {
    headers.append({name, value});
    return *this;
  }
};

// A file part of a multipart request.
struct StandInFile {
  QString name;      // the part's field name
  QString fileName;  // the file name it carried
  QString contentType;
  QByteArray content;
};

// One recorded request.
struct StandInRequest {
  QString method;  // "POST", "GET", "HEAD"
  QString path;    // without the query
  QString query;   // the raw query, "" when none
  HeaderList headers;
  QByteArray body;  // the raw body as received
  // Form fields in order: urlencoded body (or the query of a GET) decoded by the form
  // rules, or the text parts of a multipart body.
  QList<QPair<QString, QString>> fields;
  QList<StandInFile> files;  // multipart file parts, in order
  QStringList fieldTypes;    // multipart: each text field's Content-Type ("" when none)
  int remotePort = 0;        // the client's port: requests over one connection share it

  QString header(const QByteArray& name) const;  // the first such header, "" when none
  bool hasHeader(const QByteArray& name) const;
  QString field(const QString& name) const;  // the first field of that name, "" when none
  QString key() const;                       // the first field's name, "" when none
};

class StandIn {
 public:
  enum class Scheme { Http, Https };
  using Responder = std::function<StandInReply(const StandInRequest&)>;

  // CloseEach: every connection carries one request (the server closes it after the
  // reply); Keep: a client may send further requests over it.
  enum class Connections { CloseEach, Keep };

  explicit StandIn(Scheme scheme = Scheme::Http, Connections connections = Connections::CloseEach);
  ~StandIn();  // stops the server; held requests are released first
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  int port() const;
  QString host() const { return QStringLiteral("127.0.0.1"); }
  QString baseUrl() const;  // "http://127.0.0.1:port" or "https://..."
  bool https() const;
  // The PEM file of the test CA that signed the HTTPS certificate (made once per run).
  static QString caFile();
  // Its private key (PEM), for the rigs that sign certificates of their own servers.
  static QString caKeyFile();

  // Scripting. A rule answers requests to `path` ("" or "*": any path) whose operation
  // key matches `key`: "" matches any request; "NAME" or "NAME=" matches a first field
  // named NAME; "NAME=VALUE" matches a first field NAME with the value VALUE. The rule
  // added last wins. Unmatched requests are answered 404 (and recorded).
  void on(const QString& path, const QString& key, const StandInReply& reply);
  void on(const QString& path, const QString& key, Responder responder);
  // GET and HEAD of urlPrefix + name serve the file dir/name (with Content-Length and
  // Last-Modified); GET of urlPrefix itself lists the folder as a web server's index
  // page (Apache style: sorting links, then a line of its own with the link to the parent,
  // then one line per entry `<a href="name">name</a>`). Rules added with on() win.
  void serveFolder(const QString& urlPrefix, const QString& dir);

  // Records.
  QList<StandInRequest> requests() const;
  int requestCount() const;
  StandInRequest lastRequest() const;  // an empty record when none came
  bool waitForRequests(int count, int timeoutMs) const;
  void clearRequests();

  // Points the program's service client at this stand-in for the stand-in's life: the
  // service address (host 127.0.0.1, this port, TLS when HTTPS), the test CA as trusted
  // (unless trustCa is false) and the plain-HTTP port. The previous address comes back
  // when the stand-in is destroyed.
  void useAsService(bool trustCa = true);

  // Stops the server at once (the destructor does it too). Held requests are released.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace tv::test
