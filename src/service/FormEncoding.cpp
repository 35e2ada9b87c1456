/*
 * Escapes names and values separately before joining them, so a "&" or "=" inside a value cannot
 * be taken for a separator.
 */
#include "service/FormEncoding.h"

namespace tv::service {

QByteArray formEncode(const QString& text) {
  static const char hex[] = "0123456789ABCDEF";
  const QByteArray utf8 = text.toUtf8();
  QByteArray out;
  // Three output bytes per input byte is the worst case, so the appends below do not outgrow the
  // reservation.
  out.reserve(utf8.size() * 3);
  for (const char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '*' ||
        b == '-' || b == '.' || b == '_') {
      out += static_cast<char>(b);
    } else if (b == ' ') {
      out += '+';
    } else {
      out += '%';
      // High half first: byte 0xD0 becomes "%D0".
      out += hex[b >> 4];
      out += hex[b & 0x0F];
    }
  }
  return out;
}

QByteArray formBody(const QStringList& lines) {
  QByteArray body;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? line : line.left(eq);
    // "a=b=c" gives the name "a" and the value "b=c".
    const QString value = eq < 0 ? QString() : line.mid(eq + 1);
    if (i > 0) body += '&';
    body += formEncode(name);
    body += '=';
    body += formEncode(value);
  }
  return body;
}

}  // namespace tv::service
