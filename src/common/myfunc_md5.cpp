/*
 * Reduces a text to one byte per UTF-16 unit, digests the bytes with Umd5 and lowers the case of
 * the hexadecimal result.
 */
#include <QByteArray>

#include "common/Umd5.h"
#include "common/myfunc.h"

namespace myfunc {

QString md5(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (QChar c : text) bytes.append(c.unicode() <= 0x7f ? char(c.unicode()) : '?');
  const Umd5::TMD5Digest d = Umd5::MD5Buffer(bytes.constData(), std::size_t(bytes.size()));
  return Umd5::MD5DigestToStr(d).toLower();
}

}  // namespace myfunc
