// Digest vectors were computed independently (python3 hashlib), not by this code.
#include <gtest/gtest.h>

#include "common/Umd5.h"
#include "common/myfunc.h"

namespace {

// myfunc::md5 gives lower-case hex, while Umd5::MD5DigestToStr below gives upper case.
TEST(CommonMd5, LowerCaseAsciiForm) {
  struct Case {
    QString in;
    const char* hex;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {QString(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},  // many blocks
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},  // RFC 1321 suite, 80 bytes
      {"???", "0d1b08c34858921bc7c662b228acb7ba"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(myfunc::md5(c.in), QString::fromLatin1(c.hex)) << c.in.left(20).toStdString();
}

TEST(CommonMd5, NonAsciiUnitsDigestAsQuestionMarks) {
  EXPECT_EQ(myfunc::md5(QStringLiteral("дом")), myfunc::md5("???"));
  EXPECT_EQ(myfunc::md5(QString(QChar(0x80))), myfunc::md5("?"));
  EXPECT_EQ(myfunc::md5(QString(QChar(0x7f))), QString::fromLatin1("83acb6e67e50e31db6ed341dd2de1595"));
}

// The character count serves as the byte count: "abc" takes six bytes in UTF-16, but only the
// first three are digested.
TEST(CommonMd5, Umd5StringDigestsFirstLengthBytesOfUtf16) {
  // "abc" -> bytes 61 00 62 only.
  EXPECT_EQ(Umd5::MD5DigestToStr(Umd5::MD5String("abc")), QStringLiteral("70350F6027BCE3713F6B76473084309B"));
  EXPECT_EQ(Umd5::MD5DigestToStr(Umd5::MD5String("")), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
}

TEST(CommonMd5, BufferSplitUpdatesMatchOneShot) {
  QByteArray data;
  for (int i = 0; i < 768; ++i) data.append(char(i & 0xff));
  const auto whole = Umd5::MD5Buffer(data.constData(), std::size_t(data.size()));
  EXPECT_EQ(Umd5::MD5DigestToStr(whole), QStringLiteral("E6899EAAF06FD702F3ED3F988EB19362"));
  // MD5 works in 64-byte blocks: 63 leaves the first block one byte short, 64 fills it, 65 carries
  // one byte over, and 200 is three blocks and 8 bytes.
  for (int split : {1, 55, 56, 63, 64, 65, 200}) {
    Umd5::TMD5Context ctx;
    Umd5::MD5Init(ctx);
    Umd5::MD5Update(ctx, data.constData(), std::size_t(split));
    Umd5::MD5Update(ctx, data.constData() + split, std::size_t(data.size() - split));
    EXPECT_EQ(Umd5::MD5Final(ctx), whole) << split;
  }
}

}  // namespace
