/*
 * Checks the length-prefixed text records of myfunc: a 4-byte little-endian count of UTF-16 units,
 * then the units, low byte first. The tests compare written bytes with the fixed layout, read
 * several records back from one buffer, and feed in damaged ones. Each read starts where the
 * previous one stopped, so the order of reads must match the order of writes.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "common/myfunc.h"

namespace {

QByteArray writeRecords(const QStringList& texts) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  for (const QString& t : texts) EXPECT_TRUE(myfunc::WriteBufferDyn(buf, t));
  return bytes;
}

TEST(CommonDyn, EmptyTextIsFourZeroBytes) { EXPECT_EQ(writeRecords({""}), QByteArray(4, '\0')); }

TEST(CommonDyn, LayoutIsCountThenUtf16Le) {
  EXPECT_EQ(writeRecords({QStringLiteral("Aж")}), QByteArray::fromHex("02000000"
                                                                      "4100"
                                                                      "3604"));
}

TEST(CommonDyn, RecordsRoundTripInSequence) {
  // 70000 units (0x11170) need more than the low 16 bits of the count.
  const QStringList texts = {"user@example.org", "", QStringLiteral("пароль с пробелом"),
                             QString(70000, 'x')};
  QByteArray bytes = writeRecords(texts);
  QBuffer buf(&bytes);
  buf.open(QIODevice::ReadOnly);
  for (const QString& t : texts) {
    // The junk makes sure that reading an empty record overwrites the old text.
    QString got = "junk";
    ASSERT_TRUE(myfunc::ReadBufferDyn(buf, got));
    EXPECT_EQ(got, t);
  }
  QString tail = "junk";
  EXPECT_FALSE(myfunc::ReadBufferDyn(buf, tail));  // nothing left
  EXPECT_TRUE(tail.isEmpty());
}

TEST(CommonDyn, BadCountsAndShortData) {
  struct Case {
    const char* hex;
    bool ok;
    // Expected position after the read; -1 leaves it unchecked.
    qint64 consumed;
  };
  const Case cases[] = {
      {"ffffffff41004200", true, 4},    // negative count: empty text, units not read
      {"00000080", true, 4},            // most negative count
      {"0300000041004200", false, -1},  // announces 3 units, holds 2
      {"ffffff7f", false, -1},          // huge count with no data
      {"0100", false, -1},              // count itself cut short
  };
  for (const Case& c : cases) {
    QByteArray bytes = QByteArray::fromHex(c.hex);
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QString got = "junk";
    EXPECT_EQ(myfunc::ReadBufferDyn(buf, got), c.ok) << c.hex;
    EXPECT_TRUE(got.isEmpty()) << c.hex;
    if (c.consumed >= 0) {
      EXPECT_EQ(buf.pos(), c.consumed) << c.hex;
    }
  }
}

}  // namespace
