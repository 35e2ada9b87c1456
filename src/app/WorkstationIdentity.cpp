#include "app/WorkstationIdentity.h"

#include "common/Umd5.h"
#include "common/myfunc.h"

namespace tv {

namespace {

// Fixed key words of the build. Every build that talks to the same web service and reads
// the same data files must keep them unchanged.
const QString kKeyWord15 = QStringLiteral("brelmondkeybase");    // 15 lower-case letters
const QString kKeyWord14 = QStringLiteral("brelmondbase2k");     // 14: lower-case letters and one digit
const QString kIdentWord = QStringLiteral("tarvelinws");         // W: 10 lower-case letters
const QString kMailWord = QStringLiteral("mailkey2x");           // 9: lower-case letters and one digit
const QString kMessWord = QStringLiteral("messengerids");        // 12 lower-case letters
const QString kTextWord15 = QStringLiteral("TextScramble1Ab");   // 15: mixed-case letters and one digit
const QString kTextWord16 = QStringLiteral("TextScrambleTwoB");  // 16 mixed-case letters

QString umd5(const QString& text) { return Umd5::MD5DigestToStr(Umd5::MD5String(text)); }
QString upperMd5(const QString& text) { return myfunc::md5(text).toUpper(); }

}  // namespace

void computeIdentity(IdentityGlobals& g) {
  g.serlcur = umd5(kKeyWord15);
  g.serlcur2 = umd5(kKeyWord14);

  QString serial = Identity::volumeSerial().trimmed().toUpper();
  if (serial.isEmpty()) serial = QStringLiteral("00000000");
  g.serl = serial;

  g.serlcur_1 = upperMd5(g.serl + kIdentWord);
  g.serlcur_2 = upperMd5(g.serl + kMailWord);

  // The user name ends with the NUL that the system counted in its length; the NUL is
  // part of the digested text. A name that cannot be had gives an empty piece.
  const QString user = Identity::userName();
  const QString userPiece = user.isEmpty() ? QString() : user.toUpper() + QChar(u'\0');
  g.global_ident = upperMd5(g.serl + kIdentWord + Identity::adapterAddress() + userPiece);
  g.global_mess = upperMd5(g.global_ident + kMessWord);

  g.slcur = umd5(kKeyWord15) + umd5(kTextWord15);
  g.slcur2 = umd5(kKeyWord14) + umd5(kTextWord16);
}

void buildDatabasePaths(IdentityGlobals& g, const QString& documents, const QString& pathuser) {
  const QString folder = documents + pathuser + u'/';
  g.str_connect = folder + QStringLiteral("local_base.sqlite");
  g.str2_connect = folder + QStringLiteral("local_sett.sqlite");
  g.str3_connect = folder + QStringLiteral("rusword.sqlite");
  g.str4_connect = folder + QStringLiteral("poysn.sqlite");
  g.str_mess_connect = folder + QStringLiteral("local_mess.sqlite");
}

QString dataFolder(const QString& pathuser) { return DataRoot::documentsFolder() + pathuser; }

}  // namespace tv
