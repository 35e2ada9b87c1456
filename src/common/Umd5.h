#pragma once
// MD5 digest (RFC 1321), our own implementation. Two text forms exist in the program:
// this unit's MD5String (upper-case hexadecimal through MD5DigestToStr, over the first
// length() bytes of the text's UTF-16LE form) and myfunc::md5 (lower-case hexadecimal over
// the text as 7-bit ASCII). Values built from either are compared with values held by the
// web service or stored by earlier runs, so the byte conversions must not change.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

namespace Umd5 {

using TMD5Digest = std::array<std::uint8_t, 16>;

struct TMD5Context {
  std::uint32_t state[4];
  std::uint64_t count;  // number of bits digested so far
  std::uint8_t buffer[64];
};

void MD5Init(TMD5Context& ctx);
void MD5Update(TMD5Context& ctx, const void* data, std::size_t size);
TMD5Digest MD5Final(TMD5Context& ctx);
// One 64-byte block into the four state words.
void MD5Transform(std::uint32_t state[4], const std::uint8_t block[64]);

// Digest of `size` bytes at `buffer`.
TMD5Digest MD5Buffer(const void* buffer, std::size_t size);
// Digest of the first text.length() bytes of the text's UTF-16LE form: for "abc" the
// three bytes 61 00 62. Only half of the text's bytes are digested; keys built at start
// rely on exactly this.
TMD5Digest MD5String(const QString& text);
// 32 upper-case hexadecimal digits, bytes in digest order.
QString MD5DigestToStr(const TMD5Digest& digest);

}  // namespace Umd5
