/*
 * Computes MD5 digests, either in one call over a buffer or text, or piece by piece through a
 * context. Initialisation must come first, then updates in the order of the data, then the final
 * step, which pads, appends the length and returns the digest. The context carries the four state
 * words, a bit count and a 64-byte buffer for an unfinished block; how full that buffer is follows
 * from the bit count. The text functions at the end only turn a text into bytes and a digest into
 * hexadecimal.
 */
#include "common/Umd5.h"

#include <cstring>

namespace Umd5 {

namespace {

inline std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
// A bitwise choice: where a bit of x is 1 the result takes y's bit, otherwise z's. G chooses the
// same way with z as the selector.
inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// Per-step shift amounts and additive constants (floor(abs(sin(i + 1)) * 2^32)).
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr std::uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

void MD5Transform(std::uint32_t state[4], const std::uint8_t block[64]) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Shifts put the first byte lowest whatever the machine's byte order, so 01 02 03 04 becomes
    // 0x04030201, and the block needs no alignment.
    x[i] = std::uint32_t(block[4 * i]) | (std::uint32_t(block[4 * i + 1]) << 8) |
           (std::uint32_t(block[4 * i + 2]) << 16) | (std::uint32_t(block[4 * i + 3]) << 24);
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int g;
    if (i < 16) {
      f = F(b, c, d);
      g = i;
    } else if (i < 32) {
      f = G(b, c, d);
      // Each round of 16 steps must use each of the 16 words once, in its own order. Here i = 16
      // gives 81 % 16 = 1 and i = 17 gives 86 % 16 = 6.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = H(b, c, d);
      g = (3 * i + 5) % 16;
    } else {
      f = I(b, c, d);
      g = (7 * i) % 16;
    }
    const std::uint32_t next = b + rotl(a + f + kT[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // Adding to the incoming state chains the blocks, so they must be fed strictly in order.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void MD5Init(TMD5Context& ctx) {
  ctx.state[0] = 0x67452301;
  ctx.state[1] = 0xefcdab89;
  ctx.state[2] = 0x98badcfe;
  ctx.state[3] = 0x10325476;
  ctx.count = 0;
  std::memset(ctx.buffer, 0, sizeof ctx.buffer);
}

void MD5Update(TMD5Context& ctx, const void* data, std::size_t size) {
  const auto* in = static_cast<const std::uint8_t*>(data);
  // Bits to bytes, then modulo 64: a count of 800 bits is 100 bytes, so 36 bytes are waiting in
  // the buffer.
  std::size_t used = std::size_t((ctx.count >> 3) & 0x3f);
  ctx.count += std::uint64_t(size) << 3;
  if (used) {
    const std::size_t room = 64 - used;
    // Input that exactly fills the room goes on to the transform, so the buffer never stays full
    // between calls and used remains within 0..63.
    if (size < room) {
      std::memcpy(ctx.buffer + used, in, size);
      return;
    }
    std::memcpy(ctx.buffer + used, in, room);
    MD5Transform(ctx.state, ctx.buffer);
    in += room;
    size -= room;
  }
  // Whole blocks are digested straight from the input; only the remainder is copied into the
  // buffer.
  while (size >= 64) {
    MD5Transform(ctx.state, in);
    in += 64;
    size -= 64;
  }
  if (size) std::memcpy(ctx.buffer, in, size);
}

TMD5Digest MD5Final(TMD5Context& ctx) {
  // Saved before padding, because the updates below advance ctx.count and the trailer must hold
  // the message length alone.
  const std::uint64_t bits = ctx.count;
  std::uint8_t tail[72] = {0x80};
  const std::size_t used = std::size_t((bits >> 3) & 0x3f);
  // Pads to 56 bytes modulo 64, which leaves 8 for the length. At least one byte is needed for the
  // 0x80 mark: used = 55 gives 1, used = 56 gives 64, the longest case, which still fits in tail.
  const std::size_t padLen = used < 56 ? 56 - used : 120 - used;
  MD5Update(ctx, tail, padLen);
  std::uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = std::uint8_t(bits >> (8 * i));
  MD5Update(ctx, len, 8);
  TMD5Digest out;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = std::uint8_t(ctx.state[i] >> (8 * j));
  // The context is all zero from here on and needs MD5Init before it can be used again.
  std::memset(&ctx, 0, sizeof ctx);
  return out;
}

TMD5Digest MD5Buffer(const void* buffer, std::size_t size) {
  TMD5Context ctx;
  MD5Init(ctx);
  MD5Update(ctx, buffer, size);
  return MD5Final(ctx);
}

TMD5Digest MD5String(const QString& text) {
  QByteArray le;
  le.reserve(text.size() * 2);
  for (QChar c : text) {
    // The low byte goes first by explicit arithmetic, so the bytes are the same on every machine.
    le.append(char(c.unicode() & 0xff));
    le.append(char(c.unicode() >> 8));
  }
  return MD5Buffer(le.constData(), std::size_t(text.size()));
}

QString MD5DigestToStr(const TMD5Digest& digest) {
  static const char kHex[] = "0123456789ABCDEF";
  QString s;
  s.reserve(32);
  for (std::uint8_t b : digest) {
    s.append(QChar(kHex[b >> 4]));
    s.append(QChar(kHex[b & 15]));
  }
  return s;
}

}  // namespace Umd5
