// Workstation identity and run-time keys from injected identity sources, checked against
// digests computed here independently.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QRegularExpression>

#include "app/WorkstationIdentity.h"
#include "common/Seams.h"

namespace {

// Feeds three fixed strings to tv::computeIdentity and compares the results with MD5 digests of
// texts spelled out in the tests. identityOf installs a FakeIdentity through a ScopedSeam for one
// computation and returns the filled IdentityGlobals; asciiMd5 then digests the expected text
// without calling the code under test, which pins the order of the pieces. The path test needs no
// identity source.
struct FakeIdentity : tv::IdentitySource {
  QString serial, mac, user;
  QString volumeSerial() const override { return serial; }
  QString adapterAddress() const override { return mac; }
  QString userName() const override { return user; }
};

// MD5 over the text taken as 7-bit ASCII (anything above 0x7F as '?'), upper case.
QString asciiMd5(const QString& text) {
  QByteArray bytes;
  for (QChar c : text) bytes.append(c.unicode() <= 0x7F ? char(c.unicode()) : '?');
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()).toUpper();
}

tv::IdentityGlobals identityOf(const QString& serial, const QString& mac, const QString& user) {
  FakeIdentity id;
  id.serial = serial;
  id.mac = mac;
  id.user = user;
  // The seam holds the address of a local. Locals are destroyed in reverse order, so declaring id
  // first keeps it alive until the seam is gone.
  tv::ScopedSeam<tv::IdentitySource> seam(&id);
  tv::IdentityGlobals g;
  tv::computeIdentity(g);
  return g;
}

}  // namespace

TEST(WorkstationIdentity, IdentityIsTheDigestOfSerialWordAdapterAndUserWithItsNul) {
  const tv::IdentityGlobals g = identityOf("1A2B3C4D", "00-1B-44-11-3A-B7", "ivanov");
  // The user name goes in upper-cased, "ivanov" as "IVANOV", and the one NUL after it counts in
  // the digest.
  const QString expected = asciiMd5(QStringLiteral("1A2B3C4D") + "tarvelinws" + "00-1B-44-11-3A-B7" + "IVANOV" + QChar(u'\0'));
  EXPECT_EQ(g.global_ident, expected);
  EXPECT_NE(g.global_ident, asciiMd5(QStringLiteral("1A2B3C4DtarvelinwsIVANOV00-1B-44-11-3A-B7")));
  EXPECT_EQ(g.serl, "1A2B3C4D");
  // Built on the finished hex text of global_ident, so upper case matters here: a lower-case
  // identity would give another digest.
  EXPECT_EQ(g.global_mess, asciiMd5(g.global_ident + "messengerids"));
  EXPECT_EQ(g.serlcur_1, asciiMd5("1A2B3C4Dtarvelinws"));
  EXPECT_EQ(g.serlcur_2, asciiMd5("1A2B3C4Dmailkey2x"));

  // An MD5 is 16 bytes, hence 32 hex digits. For serlcur, serlcur2, slcur and slcur2 the test
  // fixes the shape, not the exact value.
  const QRegularExpression hex32(QStringLiteral("^[0-9A-F]{32}$")), hex64(QStringLiteral("^[0-9A-F]{64}$"));
  for (const QString& v : {g.global_ident, g.global_mess, g.serlcur_1, g.serlcur_2, g.serlcur, g.serlcur2})
    EXPECT_TRUE(hex32.match(v).hasMatch()) << v.toStdString();
  EXPECT_TRUE(hex64.match(g.slcur).hasMatch());
  EXPECT_TRUE(hex64.match(g.slcur2).hasMatch());
  EXPECT_NE(g.slcur, g.slcur2);
}

TEST(WorkstationIdentity, SameSourcesGiveTheSameIdentityEveryStart) {
  const tv::IdentityGlobals a = identityOf("0000ABCD", "AA-BB-CC-DD-EE-FF", "user");
  const tv::IdentityGlobals b = identityOf("0000ABCD", "AA-BB-CC-DD-EE-FF", "user");
  EXPECT_EQ(a.global_ident, b.global_ident);
  EXPECT_EQ(a.global_mess, b.global_mess);
  EXPECT_EQ(a.slcur, b.slcur);
}

TEST(WorkstationIdentity, UsersAndComputersAreTold) {
  const QString base = identityOf("0000ABCD", "AA-BB-CC-DD-EE-FF", "anna").global_ident;
  EXPECT_NE(base, identityOf("0000ABCD", "AA-BB-CC-DD-EE-FF", "boris").global_ident);  // other user
  EXPECT_NE(base, identityOf("1111ABCD", "AA-BB-CC-DD-EE-FF", "anna").global_ident);   // other disk
  EXPECT_NE(base, identityOf("0000ABCD", "AA-BB-CC-DD-EE-00", "anna").global_ident);   // other adapter
}

TEST(WorkstationIdentity, CyrillicNameDigestsAsQuestionMarks) {
  EXPECT_EQ(identityOf("0000ABCD", "AA-BB-CC-DD-EE-FF", QStringLiteral("Иван")).global_ident,
            identityOf("0000ABCD", "AA-BB-CC-DD-EE-FF", QStringLiteral("????")).global_ident);
}

TEST(WorkstationIdentity, MissingPiecesStillGiveAnIdentity) {
  // No adapter, no volume serial, no user name.
  const tv::IdentityGlobals g = identityOf(QString(), QString(), QString());
  EXPECT_EQ(g.serl, "00000000");
  // With an empty user name the text ends right after the word: no NUL is added, unlike in the
  // first test.
  EXPECT_EQ(g.global_ident, asciiMd5("00000000tarvelinws"));
}

TEST(WorkstationIdentity, DatabasePathsLieInTheDataFolder) {
  tv::IdentityGlobals g;
  // The second argument brings its own leading slash, while the one before the file name is added
  // by the call.
  tv::buildDatabasePaths(g, "/home/u/Documents", "/Brelmond");
  EXPECT_EQ(g.str_connect, "/home/u/Documents/Brelmond/local_base.sqlite");
  EXPECT_EQ(g.str2_connect, "/home/u/Documents/Brelmond/local_sett.sqlite");
  EXPECT_EQ(g.str3_connect, "/home/u/Documents/Brelmond/rusword.sqlite");
  EXPECT_EQ(g.str4_connect, "/home/u/Documents/Brelmond/poysn.sqlite");
  EXPECT_EQ(g.str_mess_connect, "/home/u/Documents/Brelmond/local_mess.sqlite");
}
