/*
 * Checks the Windows-1251 codec in both directions over bytes 0x80 to 0xff, with a few characters
 * pinned by position.
 */
#include "common/Cp1251.h"

#include <gtest/gtest.h>

namespace {

TEST(CommonCp1251, EveryHighByteDecodesAndRoundTrips) {
  QByteArray all;
  for (int b = 0x80; b <= 0xff; ++b) all.append(char(b));
  const QString text = tv::cp1251::decode(all);
  ASSERT_EQ(text.size(), 128);
  // Byte 0x98, unassigned in the code page, must still decode without U+FFFD.
  for (QChar c : text) EXPECT_NE(c.unicode(), 0xfffd);
  EXPECT_EQ(tv::cp1251::encode(text), all);
  // A few fixed points of the code page.
  EXPECT_EQ(text[0xc0 - 0x80], QChar(u'А'));
  EXPECT_EQ(text[0xff - 0x80], QChar(u'я'));
  EXPECT_EQ(text[0xa8 - 0x80], QChar(u'Ё'));
  EXPECT_EQ(text[0xb9 - 0x80], QChar(u'№'));
  EXPECT_EQ(text[0x88 - 0x80], QChar(u'€'));
  EXPECT_EQ(tv::cp1251::encode(QStringLiteral("日")), QByteArray("?"));
}

}  // namespace
