/*
 * Scans a file's raw bytes for a prefix and returns the version text behind it, moving on to the
 * next occurrence when the text there does not qualify.
 */
#include "common/VersionMarker.h"

#include <QFile>

namespace tv::marker {

QString versionIn(const QString& path, const QByteArray& prefix) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  const QByteArray bytes = f.readAll();
  qsizetype at = bytes.indexOf(prefix);
  while (at >= 0) {
    const qsizetype from = at + prefix.size();
    const qsizetype end = bytes.indexOf(';', from);
    // Between 1 and 32 bytes must precede the ";", so a prefix that merely occurs as a constant is
    // passed over.
    if (end > from && end - from <= 32) {
      const QByteArray v = bytes.mid(from, end - from);
      bool plain = true;
      for (char c : v)
        if (!((c >= '0' && c <= '9') || c == '.')) plain = false;
      if (plain) return QString::fromLatin1(v);
    }
    at = bytes.indexOf(prefix, from);
  }
  return QString();
}

}  // namespace tv::marker
