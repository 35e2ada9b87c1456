/*
 * Rejects empty and dot names first, then checks each UTF-16 unit against the forbidden ones.
 */
#include "common/PlainName.h"

namespace tv {

bool isPlainFileName(const QString& name) {
  if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return false;
  for (QChar c : name) {
    const char16_t u = c.unicode();
    // Covers C0, DEL and C1; U+00A0 still passes.
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) return false;
    if (u == u'/' || u == u'\\' || u == u':' || u == u'?' || u == u'#') return false;
  }
  return true;
}

}  // namespace tv
