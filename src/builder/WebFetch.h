#pragma once
// Pages of outside sites for the builders: the sites' addresses (settings of the form
// "http://host[:port]", https accepted and verified), the GET of a page or a file through
// the program's transport with the connectivity gate first, and the names under which
// linked files are kept.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace tv::build {

// The message for an address setting that is empty or unusable.
inline const QString kNoSiteAddress = QStringLiteral("Не задан адрес сайта");

// "http://host[:port]" or "https://host[:port]" (a path after it is dropped) as the base
// that paths are appended to, without a closing "/"; "" when the setting is empty or no
// such address.
QString siteBase(const QString& setting);

struct PageFetch {
  bool ok = false;
  bool offline = false;  // the gate stopped it: nothing was sent
  QString text;          // decoded by the reply's charset, UTF-8 when it names none
  QByteArray bytes;
  QString error;
};

using FetchProgress = std::function<void(qint64 received, qint64 total)>;

// GET of an http or https address with the service requests' cookies, same-host
// redirects and user agent, and the given idle time-out.
PageFetch fetchPage(const QString& url, int idleMs, const FetchProgress& progress = {});

// The page's lines (LF, CR LF or CR).
QStringList pageLines(const QString& text);

// The part of a file name or address after its last "\" or ":", then after the last "/".
QString GetFileName(const QString& nameOrAddress);
// A name that may become a file in a folder of ours: one plain segment, not "", "." or
// "..", without "/" or "\" and without control characters.
bool isPlainSegment(const QString& name);
// A link of a page resolved against the page's address; "" unless it is http or https.
QString resolveLink(const QString& pageUrl, const QString& link);

// The keep-previous tag reader (findTagKeep) that also tells whether this line gave the
// value.
bool keepTag(const QString& open, const QString& close, const QString& text, QString& var);

}  // namespace tv::build
