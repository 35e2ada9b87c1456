/*
 * Checks and normalises http and https addresses, fetches them through the service transport and
 * splits what comes back into lines and names. The address helpers answer an empty string for what
 * they refuse, while fetchPage puts the reason into its result. No state is kept between calls.
 */
#include "builder/WebFetch.h"

#include <QRegularExpression>
#include <QUrl>

#include "builder/Reading.h"
#include "service/Gate.h"
#include "service/ServiceRequest.h"
#include "service/Tags.h"

namespace tv::build {

QString siteBase(const QString& setting) {
  const QUrl url(setting.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty() ||
      !url.userInfo().isEmpty())
    return QString();
  QUrl base;
  base.setScheme(scheme);
  base.setHost(url.host());
  if (url.port() > 0) base.setPort(url.port());
  return base.toString();
}

PageFetch fetchPage(const QString& address, int idleMs, const FetchProgress& progress) {
  PageFetch f;
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
    f.error = QStringLiteral("Неверный адрес: ") + address;
    return f;
  }
  if (!myfunc::InetTrue(url.host())) {
    f.offline = true;
    f.error = QStringLiteral("Нет соединения с интернетом");
    return f;
  }
  service::Endpoint e;
  e.tls = scheme == u"https";
  e.host = url.host();
  e.port = QString::number(url.port(e.tls ? 443 : 80));
  service::Request r;
  r.method = service::Request::Method::Get;
  r.path = url.path(QUrl::FullyEncoded);
  if (r.path.isEmpty()) r.path = QStringLiteral("/");
  if (url.hasQuery()) r.path += u'?' + url.query(QUrl::FullyEncoded);
  r.readTimeoutMs = idleMs;
  r.decoding = service::ReplyDecoding::Text;
  r.progress = progress;
  const service::Result res = service::perform(e, r);
  // Bytes and text are filled in even when the request failed, so callers must look at ok first.
  f.bytes = res.bytes;
  if (res.contentType.contains(QLatin1String("charset="), Qt::CaseInsensitive))
    f.text = res.body;
  else
    f.text = QString::fromUtf8(res.bytes);
  f.ok = res.ok;
  f.error = res.error;
  return f;
}

QStringList pageLines(const QString& text) {
  // CR LF stands first in the pattern so that the pair counts as one break, not two.
  static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
  QStringList lines = text.split(breaks);
  // A final line break adds no line: "a\nb\n" gives two lines, and an empty text gives none.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QString GetFileName(const QString& nameOrAddress) {
  const qsizetype cut = qMax(nameOrAddress.lastIndexOf(u'\\'), nameOrAddress.lastIndexOf(u':'));
  const QString tail = nameOrAddress.mid(cut + 1);
  return tail.mid(tail.lastIndexOf(u'/') + 1);
}

bool isPlainSegment(const QString& name) {
  if (name.isEmpty() || name == u"." || name == u"..") return false;
  for (const QChar c : name)
    if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  return true;
}

QString resolveLink(const QString& pageUrl, const QString& link) {
  const QUrl resolved = QUrl(pageUrl).resolved(QUrl(link.trimmed()));
  const QString scheme = resolved.scheme().toLower();
  if (!resolved.isValid() || (scheme != u"http" && scheme != u"https") || resolved.host().isEmpty())
    return QString();
  return resolved.toString();
}

bool keepTag(const QString& open, const QString& close, const QString& text, QString& var) {
  findTagKeep(open, close, text, var);
  // An empty marker is ruled out first because contains() is true for an empty string.
  return !open.isEmpty() && text.contains(open);
}

}  // namespace tv::build
