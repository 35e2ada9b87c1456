// email.dat / email2.dat: the byte layout, the scrambled fields, the keyring, bad files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include "app/MailSettingsFile.h"

namespace {

// The two values act as the scrambling keys. Calls without arguments give the same pair each time,
// so a file written with it reads back; a different first value stands for another workstation.
tv::IdentityGlobals keys(const QString& a = "0123456789ABCDEF0123456789ABCDEF",
                         const QString& b = "FEDCBA9876543210FEDCBA9876543210") {
  tv::IdentityGlobals g;
  g.serlcur_1 = a;
  g.serlcur_2 = b;
  return g;
}

// The password holds Cyrillic, a euro sign and U+1D11E, which takes two UTF-16 units, so its
// size() is one more than its number of characters.
tv::TData sample() {
  tv::TData d;
  d.email = QStringLiteral("почта@пример.рф");
  d.pass = QStringLiteral("пароль €\U0001D11E 0");
  d.pop3s = "pop.example.org";
  d.smtps = "smtp.example.org";
  d.portout = "995";
  d.portin = "465";
  d.ssl = "y";
  return d;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool isOpenByUs(const QString& path) {
  // Links under /proc/self/fd carry resolved paths, so the path is made canonical before it is
  // compared with them.
  const QString target = QFileInfo(path).canonicalFilePath();
  for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::NoDotAndDotDot))
    if (fd.symLinkTarget() == target) return true;
  return false;
}

// An in-memory keyring keyed by file path. With answers set to false it acts like an absent
// service: store() keeps nothing and reports failure, and lookup() finds nothing even for a path
// that has an entry.
struct FakeKeyring : tv::SecretStore {
  QMap<QString, QString> items;
  bool answers = true;
  bool store(const QString& file, const QString& password) override {
    if (answers) items[file] = password;
    return answers;
  }
  std::optional<QString> lookup(const QString& file) override {
    if (!answers || !items.contains(file)) return std::nullopt;
    return items[file];
  }
  void clear(const QString& file) override { items.remove(file); }
};

TEST(MailSettingsFile, AllEmptyRecordIsThirtyTwoZeroBytes) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/email.dat";
  ASSERT_TRUE(tv::writeMailSettings(path, tv::TData{}, keys(), nullptr));
  // An empty text takes up only its four-byte count. 32 bytes make eight such groups: one for each
  // of the seven fields that sample() fills, and the four zero bytes that end the file.
  EXPECT_EQ(readAll(path), QByteArray(32, '\0'));
  // Starts out filled, so the comparison below passes only if the read overwrites old values with
  // empty ones.
  tv::TData back = sample();
  ASSERT_TRUE(tv::readMailSettings(path, &back, keys(), nullptr));
  EXPECT_EQ(back, tv::TData{});
}

TEST(MailSettingsFile, RoundTripWithCyrillicIsExactAndTheFileIsTheUsersOnly) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/LocalSett/email2.dat";
  tv::TData d = sample();
  // A first unit that scrambles to 0 under both keys must still come back.
  d.email[0] = QChar(char16_t(u'0' ^ u'F'));
  ASSERT_TRUE(tv::writeMailSettings(path, d, keys(), nullptr));

  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const QByteArray bytes = readAll(path);
  const QByteArray plainEmail(reinterpret_cast<const char*>(d.email.utf16()), d.email.size() * 2);
  // The first unit is left out of the search; otherwise a change in that unit alone would be
  // enough to hide the address, even if the rest were stored plainly.
  EXPECT_FALSE(bytes.contains(plainEmail.mid(2)));  // stored scrambled
  const QByteArray host(reinterpret_cast<const char*>(d.pop3s.utf16()), d.pop3s.size() * 2);
  EXPECT_TRUE(bytes.contains(host));  // the other fields as they are
  EXPECT_EQ(bytes.right(4), QByteArray(4, '\0'));
  // '0' is 0x30 and 'F' is 0x46, so the first unit is 0x76, and XOR with both keys' first
  // characters gives 0. It sits at bytes 4 and 5, right after the count, and must not be taken for
  // the end of the text.
  EXPECT_EQ(bytes.mid(4, 2), QByteArray(2, '\0'));

  tv::TData back;
  ASSERT_TRUE(tv::readMailSettings(path, &back, keys(), nullptr));
  EXPECT_EQ(back, d);
}

TEST(MailSettingsFile, OtherWorkstationReadsOtherAddressAndPasswordButTheRestRight) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/email.dat";
  ASSERT_TRUE(tv::writeMailSettings(path, sample(), keys(), nullptr));
  tv::TData back;
  // Only the first key differs, which is enough to garble both scrambled fields. The read still
  // succeeds and the later fields still line up, so the lengths do not depend on the keys.
  ASSERT_TRUE(tv::readMailSettings(path, &back, keys("AAAA5555AAAA5555AAAA5555AAAA5555"), nullptr));
  EXPECT_NE(back.email, sample().email);
  EXPECT_NE(back.pass, sample().pass);
  EXPECT_EQ(back.pop3s, sample().pop3s);
  EXPECT_EQ(back.portin, sample().portin);
  EXPECT_EQ(back.ssl, "y");
}

TEST(MailSettingsFile, WithAKeyringThePasswordFieldStaysEmpty) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/email.dat";
  FakeKeyring keyring;
  ASSERT_TRUE(tv::writeMailSettings(path, sample(), keys(), &keyring));
  ASSERT_EQ(keyring.items.size(), 1);
  EXPECT_EQ(keyring.items.first(), sample().pass);
  // email record, then the password's count of 0.
  const QByteArray bytes = readAll(path);
  // A four-byte count, then two bytes per UTF-16 unit: the sample address has 15 units, so the
  // password's count starts at 4 + 30 = 34.
  const int afterEmail = 4 + int(sample().email.size()) * 2;
  EXPECT_EQ(bytes.mid(afterEmail, 4), QByteArray(4, '\0'));

  tv::TData back;
  ASSERT_TRUE(tv::readMailSettings(path, &back, keys(), &keyring));
  EXPECT_EQ(back, sample());

  // Keyring gone: the password goes into the file after all.
  FakeKeyring silent;
  silent.answers = false;
  ASSERT_TRUE(tv::writeMailSettings(path, sample(), keys(), &silent));
  // Read without a keyring, so the password can only have come from the file.
  ASSERT_TRUE(tv::readMailSettings(path, &back, keys(), nullptr));
  EXPECT_EQ(back.pass, sample().pass);

  // An empty password removes the keyring's copy.
  tv::TData noPass = sample();
  noPass.pass.clear();
  // The keyring still holds the password from the first write under this same path, so there is an
  // entry to remove.
  ASSERT_TRUE(tv::writeMailSettings(path, noPass, keys(), &keyring));
  EXPECT_TRUE(keyring.items.isEmpty());
}

TEST(MailSettingsFile, TruncatedFileIsAClearErrorAndLeftClosed) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/email.dat";
  ASSERT_TRUE(tv::writeMailSettings(path, sample(), keys(), nullptr));
  const QByteArray full = readAll(path);
  // The cuts fall before any data, inside the first count, inside the address (4 + 6 bytes), one
  // byte before the closing four zero bytes, and one byte short of the full file.
  for (int cut : {0, 3, 10, int(full.size()) - 5, int(full.size()) - 1}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(full.left(cut));
    // Closing flushes the shortened contents before the read, and keeps this handle from counting
    // as one the reader left open.
    f.close();
    tv::TData back = sample();
    back.smtps = "unchanged";
    QString error;
    EXPECT_FALSE(tv::readMailSettings(path, &back, keys(), nullptr, &error)) << cut;
    EXPECT_TRUE(error.contains("обрывается")) << error.toStdString();
    EXPECT_TRUE(error.contains(path));
    EXPECT_EQ(back.smtps, "unchanged");
    EXPECT_FALSE(isOpenByUs(path));
  }
}

TEST(MailSettingsFile, MissingFileIsSkippedSilently) {
  tv::TData back = sample();
  // Starts non-empty to show that the read clears it. A false result with an empty error is how a
  // caller tells a missing file from a damaged one.
  QString error = "x";
  EXPECT_FALSE(tv::readMailSettings("/nonexistent/email.dat", &back, keys(), nullptr, &error));
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(back, sample());
}

}  // namespace
