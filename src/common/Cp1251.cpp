/*
 * Converts between Windows-1251 bytes and UTF-16 through a table built on first use and only read
 * afterwards. Values below 0x80 are copied directly; decode indexes the upper half by byte, and
 * encode searches the reverse map.
 */
#include "common/Cp1251.h"

#include <iconv.h>

#include <array>
#include <mutex>
#include <unordered_map>

namespace tv::cp1251 {
namespace {

// The upper half of the code page, built once through iconv.
struct Table {
  std::array<char16_t, 128> high{};
  std::unordered_map<char16_t, char> reverse;

  Table() {
    // Naming the byte order keeps iconv from writing a byte order mark, which would not fit the
    // two-byte output.
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    for (int b = 0x80; b <= 0xFF; ++b) {
      char in = static_cast<char>(b);
      char16_t out = 0;
      char* ip = &in;
      size_t il = 1;
      char* op = reinterpret_cast<char*>(&out);
      size_t ol = sizeof(out);
      char16_t u = static_cast<char16_t>(b);  // unassigned byte: keep it as the same code point
      if (cd != reinterpret_cast<iconv_t>(-1)) {
        // Resets the converter so that a failed byte cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == 0) u = out;
      }
      high[b - 0x80] = u;
      reverse.emplace(u, static_cast<char>(b));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

const Table& table() {
  // A local static is initialised once even if several threads arrive together.
  static const Table t;
  return t;
}

}  // namespace

QString decode(const QByteArray& bytes) {
  const Table& t = table();
  QString out(bytes.size(), Qt::Uninitialized);  // exactly one character a byte
  QChar* d = out.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    d[i] = b < 0x80 ? QChar(b) : QChar(t.high[b - 0x80]);
  }
  return out;
}

QByteArray encode(const QString& text) {
  const Table& t = table();
  QByteArray out;
  out.resize(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    if (u < 0x80) {
      out[i] = static_cast<char>(u);
    } else {
      auto it = t.reverse.find(u);
      out[i] = it == t.reverse.end() ? '?' : it->second;
    }
  }
  return out;
}

}  // namespace tv::cp1251
