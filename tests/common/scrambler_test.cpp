// Expected scrambled values were computed outside this code (a few lines of python3
// over the same test alphabet and hashlib's MD5).
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include "common/FieldScrambler.h"
#include "common/ScramblerConfig.h"
#include "common/myfunc.h"

namespace {

// Alphanumerics first, then code units from U+0400 up to the alphabet's size.
QString testAlphabet(int size) {
  // These are 62 characters, so size 159 ends at U+0460, 158 at U+045F and 157 at U+045E. The
  // shorter alphabets are prefixes of the longer ones.
  QString s = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  for (char16_t c = 0x400; s.size() < size; ++c) s.append(QChar(c));
  return s;
}

// The slv line ends in "\r\n" and the others in "\n"; the carriage return must not count as an
// entry of slv.
QByteArray configText(const QString& slv3, const QString& slv2, const QString& slv, const QString& extra) {
  return (QStringLiteral("# test\nslv3=") + slv3 + "\nslv2=" + slv2 + "\nslv=" + slv + "\r\n" + extra)
      .toUtf8();
}

// Entries 9 to 67 of slv3, both included, make a message key table of 67 - 9 + 1 = 59 characters.
const QString kGoodExtra = QStringLiteral("keyfrom=9\nkeyto=67\nworda=abcdefghi\nwordb=qwertyui\n");

// The parser returns an empty text on success and the reason otherwise.
tv::ScramblerConfig testConfig() {
  tv::ScramblerConfig cfg;
  const QString why = tv::parseScramblerConfig(
      configText(testAlphabet(159), testAlphabet(157), testAlphabet(158), kGoodExtra), cfg);
  EXPECT_TRUE(why.isEmpty()) << why.toStdString();
  return cfg;
}

// The scrambling functions take no configuration argument and use the one in force, so the scope
// must live as long as the test. gtest builds a new fixture for each test.
class CommonScrambler : public ::testing::Test {
 protected:
  tv::ScopedScramblerConfig scope{testConfig()};
  QString slv3 = testAlphabet(159);
};

// With the same message key both vectors begin and end with the same eight characters, and the
// scrambled text lies between them: 8 + 7 + 8 = 23 for "russtat". Reading needs no key argument
// because the field carries the key.
TEST_F(CommonScrambler, FieldVectorWithFixedMessageKey) {
  const QString key = QStringLiteral("ABCDEFGHIJKLMNOP");
  const QString v1 = QStringLiteral(u"JmnNOrIxy\u0401\u041dw\u0402ewNNU\u0401\u0402VQS");
  const QString v2 = QStringLiteral(
      u"JmnNOrIx78d7D99CInfc\u0412n\u040f\u0414\u0409\u040dc84Bf5gmkBEf\u040fmkl\u0410bhdNNU\u0401\u0402VQS");
  EXPECT_EQ(tv::writeCodeOpenKey16WithKey("russtat", key), v1);
  EXPECT_EQ(tv::ReadCodeOpenKey16(v1), QStringLiteral("russtat"));
  // 38 characters: key B (32) repeats.
  EXPECT_EQ(tv::writeCodeOpenKey16WithKey("0123456789abcdefXYZ0123456789abcdefXYZ", key), v2);
  EXPECT_EQ(tv::ReadCodeOpenKey16(v2), QStringLiteral("0123456789abcdefXYZ0123456789abcdefXYZ"));
}

// The 16 key characters are added to the text, so 3 become 19. Texts shorter than 3 characters
// give an empty result, and so does reading 16 characters or fewer, which leave no room for text.
TEST_F(CommonScrambler, LengthRules) {
  EXPECT_EQ(tv::WriteCodeOpenKey16("abc").size(), 19);
  for (const char* s : {"", "a", "ab"}) EXPECT_EQ(tv::WriteCodeOpenKey16(s), QString()) << s;
  EXPECT_EQ(tv::ReadCodeOpenKey16(QString(16, 'A')), QString());
  EXPECT_EQ(tv::ReadCodeOpenKey16(QString(15, 'A')), QString());
  EXPECT_EQ(tv::ReadCodeOpenKey16(""), QString());
}

TEST_F(CommonScrambler, FreshKeyEachTimeAndBothUnscramble) {
  const QString text = QStringLiteral("8F3A00C1D2E4B5A69788F3A00C1D2E4B");
  const QString a = tv::WriteCodeOpenKey16(text);
  const QString b = tv::WriteCodeOpenKey16(text);
  // Equal results would need the same 16 key characters drawn twice from the 59 in the table.
  EXPECT_NE(a, b);
  EXPECT_EQ(tv::ReadCodeOpenKey16(a), text);
  EXPECT_EQ(tv::ReadCodeOpenKey16(b), text);
}

// The source receives a bound and returns an index below it. Index 0 picks entry 9, which is
// slv3[8], and index 58 picks entry 67, slv3[66]; a constant source repeats that character 16
// times.
TEST_F(CommonScrambler, MessageKeyComesFromTheInjectedSourceAndTheTable) {
  // Entry 9 of the alphabet is the first of the table, entry 67 the last.
  EXPECT_EQ(tv::WriteCodeOpenKey16("russtat", [](quint32) { return 0u; }),
            tv::writeCodeOpenKey16WithKey("russtat", QString(16, slv3[8])));
  EXPECT_EQ(tv::WriteCodeOpenKey16("russtat", [](quint32 bound) { return bound - 1; }),
            tv::writeCodeOpenKey16WithKey("russtat", QString(16, slv3[66])));
  quint32 seen = 0;
  tv::WriteCodeOpenKey16("abc", [&](quint32 bound) {
    seen = bound;
    return 0u;
  });
  EXPECT_EQ(seen, 59u);
}

TEST_F(CommonScrambler, LongTextsRoundTripOverEveryAlphabet) {
  QString text;
  // The text is drawn from all of slv3 and differs on each run.
  for (int i = 0; i < 500; ++i) text.append(slv3[QRandomGenerator::global()->bounded(159)]);
  EXPECT_EQ(tv::ReadCodeOpenKey16(tv::WriteCodeOpenKey16(text)), text);
  const QString key = myfunc::md5("key");
  EXPECT_EQ(myfunc::outshift(myfunc::invshift(text, key), key), text);
  // U+045F and U+0460 are the two entries slv3 has beyond the end of slv2, the alphabet involt
  // works with.
  const QString t2 = text.left(300).remove(QChar(0x400 + 95)).remove(QChar(0x400 + 96));
  EXPECT_EQ(myfunc::outvolt(myfunc::involt(t2, key), key), t2);
}

// Entries count from 1. Scrambling adds the key's entry to the text's and unscrambling subtracts
// it, wrapping at the size of the function's own alphabet: 159 for invshift, 157 for involt, 158
// for deshifvolt.
TEST_F(CommonScrambler, WrapAroundAtAlphabetEnd) {
  const QString first = slv3.left(1), last = slv3.right(1);
  EXPECT_EQ(myfunc::invshift(last, first), first);  // 159 + 1 -> 1
  EXPECT_EQ(myfunc::outshift(first, first), last);  // 1 - 1 -> 159
  const QString slv2 = testAlphabet(157), slv = testAlphabet(158);
  EXPECT_EQ(myfunc::involt(slv2.right(1), slv2.left(2).right(1)), slv2.left(2).right(1));  // 157 + 2 -> 2
  EXPECT_EQ(myfunc::deshifvolt(slv.left(1), slv.left(1)), slv.right(1));                   // 1 - 1 -> 158
  EXPECT_EQ(myfunc::deshifvolt(slv.mid(9, 1), slv.mid(2, 1)), slv.mid(6, 1));              // 10 - 3 -> 7
  // A key shorter than the text repeats: entries 1,2,3 + key entries 1,1,1.
  EXPECT_EQ(myfunc::invshift("012", "0"), QStringLiteral("123"));
}

TEST_F(CommonScrambler, EntryLookup) {
  EXPECT_EQ(myfunc::IndexOfChrShift("0"), 1);
  EXPECT_EQ(myfunc::IndexOfChrShift(slv3.right(1)), 159);
  EXPECT_EQ(myfunc::IndexOfChrVolt(testAlphabet(157).right(1)), 157);
  EXPECT_EQ(myfunc::IndexOfChr(testAlphabet(158).right(1)), 158);
  EXPECT_EQ(myfunc::IndexOfChrVolt(slv3.right(1)), -1);  // beyond slv2
  // A lookup takes exactly one character: empty text, two characters and a character outside the
  // alphabet all give -1.
  for (const QString& s : {QString(), QStringLiteral("01"), QStringLiteral("~")})
    EXPECT_EQ(myfunc::IndexOfChrShift(s), -1) << s.toStdString();
}

// Space and tilde are in no test alphabet and stay as they are. The one-character key shifts every
// other character by the same amount, so the result does not depend on whether skipped characters
// use up a key position.
TEST_F(CommonScrambler, OutsideCharactersPassAndEmptyKeyGivesNothing) {
  const QString text = QStringLiteral("ab ~c");
  const QString s = myfunc::invshift(text, "k");
  EXPECT_EQ(s.mid(2, 2), QStringLiteral(" ~"));
  EXPECT_EQ(myfunc::outshift(s, "k"), text);
  EXPECT_EQ(myfunc::invshift(text, ""), QString());
  EXPECT_EQ(myfunc::deshifvolt(text, ""), QString());
}

TEST(CommonXor, Rules) {
  bool ok = false;
  // Both calls give an empty result; only the flag tells an empty text, which is fine, from an
  // empty key, which is an error.
  EXPECT_EQ(myfunc::XOREncrypt("", "k", &ok), QString());
  EXPECT_TRUE(ok);
  EXPECT_EQ(myfunc::XOREncrypt("abc", "", &ok), QString());
  EXPECT_FALSE(ok);
  // A character equal to its key character becomes U+0000, so the result must be handled by its
  // length and not as zero-terminated text.
  const QString z = myfunc::XOREncrypt("aXa", "a");
  ASSERT_EQ(z.size(), 3);
  EXPECT_EQ(z[0].unicode(), 0);
  EXPECT_EQ(z[1].unicode(), u'X' ^ u'a');
  EXPECT_EQ(z[2].unicode(), 0);
  const QString text = QStringLiteral("почта@пример.рф secret");
  const QString k1 = QStringLiteral("3F2A"), k2 = QStringLiteral("ключ-два");
  EXPECT_EQ(myfunc::XOREncrypt(myfunc::XOREncrypt(text, k1), k1), text);
  // XOR does not depend on order, so two keys may be applied either way round.
  EXPECT_EQ(myfunc::XOREncrypt(myfunc::XOREncrypt(text, k1), k2),
            myfunc::XOREncrypt(myfunc::XOREncrypt(text, k2), k1));
}

TEST(CommonScramblerConfig, ShippedFileIsSound) {
  tv::ScramblerConfig cfg;
  const QString why =
      tv::readScramblerConfigFile(QStringLiteral(TV_SOURCE_DIR "/config/scramblers.conf"), cfg);
  // The sizes and the round trip below mean nothing if the file was refused, so the test stops
  // here.
  ASSERT_TRUE(why.isEmpty()) << why.toStdString();
  EXPECT_EQ(cfg.slv3.size(), 159);
  EXPECT_EQ(cfg.slv2.size(), 157);
  EXPECT_EQ(cfg.slv.size(), 158);
  EXPECT_EQ(cfg.messageKeyTable().size(), 59);
  tv::ScopedScramblerConfig scope(cfg);
  const QString reply = QStringLiteral("<RI>8517 12 000 0</RI><br>Риск: «контроль», 25%!<RIEND>");
  EXPECT_EQ(tv::ReadCodeOpenKey16(tv::WriteCodeOpenKey16(reply)), reply);
}

TEST(CommonScramblerConfig, BadFilesAreRefusedWithAReason) {
  const QString a159 = testAlphabet(159), a157 = testAlphabet(157), a158 = testAlphabet(158);
  QString dup = a159;
  // The length stays 159, so the refusal comes from the repeated character and not from the size.
  dup[100] = dup[101];
  QString noZ = a159;
  // Index 61 is 'z' (10 digits + 26 capitals + 25); U+04FF occurs nowhere else in the alphabet, so
  // no repeat is reported instead.
  noZ[61] = QChar(0x4ff);  // 'z' replaced
  struct Case {
    QByteArray text;
    const char* fragment;
  };
  const Case cases[] = {
      {configText(a158, a157, a158, kGoodExtra), "должен содержать 159"},
      {configText(dup, a157, a158, kGoodExtra), "повторяется"},
      {configText(noZ, a157, a158, kGoodExtra), "нет знака «z»"},
      {configText(a159, a157, a158, "keyfrom=9\nkeyto=200\nworda=abcdefghi\nwordb=qwertyui\n"), "диапазон"},
      {configText(a159, a157, a158, "keyfrom=9\nkeyto=67\nworda=abcdefgh\nwordb=qwertyui\n"), "worda"},
      {configText(a159, a157, a158, "keyfrom=9\nkeyto=67\nworda=abcdefghi\nwordb=Qwertyui\n"), "wordb"},
      {configText(a159, a157, a158, "keyfrom=9\nworda=abcdefghi\nwordb=qwertyui\n"), "keyto"},
  };
  for (const Case& c : cases) {
    tv::ScramblerConfig cfg;
    const QString why = tv::parseScramblerConfig(c.text, cfg);
    EXPECT_TRUE(why.contains(QString::fromUtf8(c.fragment))) << why.toStdString();
    // A refused text must not leave a configuration that passes as valid.
    EXPECT_FALSE(cfg.valid());
  }
}

TEST(CommonScramblerConfig, MissingFileIsAClearError) {
  tv::ScramblerConfig cfg;
  const QString why = tv::readScramblerConfigFile(QStringLiteral("/nonexistent/scramblers.conf"), cfg);
  EXPECT_TRUE(why.startsWith(QStringLiteral("Не найден файл настроек шифрования"))) << why.toStdString();
  EXPECT_FALSE(cfg.valid());
}

// Both field texts are long enough for the length rules, so the empty results come from the
// missing alphabets.
TEST(CommonScramblerConfig, WithoutConfigurationScramblersGiveNothing) {
  tv::ScopedScramblerConfig scope{tv::ScramblerConfig{}};
  EXPECT_EQ(tv::WriteCodeOpenKey16("russtat"), QString());
  EXPECT_EQ(tv::ReadCodeOpenKey16(QString(20, 'A')), QString());
  EXPECT_EQ(myfunc::invshift("abc", "k"), QString());
  EXPECT_EQ(myfunc::IndexOfChrShift("a"), -1);
}

}  // namespace
