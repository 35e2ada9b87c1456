#pragma once
// Uploading a post's reply workbook to the service, one reply record ("INS=I1") per
// data row, after the reply has been recognised by one of the post's templates. The
// record, its check, the row steps and the country and currency resolution are shared
// by the upload by hand (the requests tab) and the mail upload (ReadOtvetPostAuto),
// which the mail fetch worker and the batch of reply files call on their own thread.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "requests/ReplyMatch.h"

namespace tv::reply {

// One row of a reply as the service receives it.
struct ReplyRecord {
  QString code;      // IN1, digits only
  QString name;      // IN2, cleaned
  QString brand;     // IN3
  QString info;      // IN4, group description
  QString country;   // IN5, a CountryVed id (or the number-like cell text)
  QString currency;  // IN6, a CountryVal id, the cell text, or "161"
  QString unit;      // IN7
  QString its;       // IN8, agreed price
  QString season;    // IN9
  QString maker;     // IN14
  QString ident;     // IN10, global_ident
  QString postId;    // IN11
  QString date;      // IN12, "yyyy-MM-dd HH:mm:ss"
};
// The fourteen form lines in the order the service reads them.
QStringList recordFields(const ReplyRecord& r);
// A record is accepted only when the whole reply is exactly "Ok".
inline bool acceptedReply(const QString& body) { return body == QStringLiteral("Ok"); }
// Apostrophes become backquotes, double quotes go, commas become blanks.
QString cleanName(QString name);
// Only the digit characters.
QString digitsOnly(const QString& text);

// A country cell to its CountryVed id: number-like text as it is; else the four names
// (case ignored), then once more without blanks and with Cyrillic look-alike capitals
// read as Latin. Unresolved: the text as it came out of the retry. Throws on a database
// error.
QString resolveCountry(const QSqlDatabase& db, const QString& value);
// A currency cell to its CountryVal id (the first by ChastoIspolsuemye, Osnovnaya); an
// unknown text stays; empty gives "161". Throws on a database error.
QString resolveCurrency(const QSqlDatabase& db, const QString& value);

// Sends one record; the reply's body, or "" when the request failed (error in `error`).
QString sendRecord(const ReplyRecord& r, int readTimeoutMs, QString* error);

// The mail upload of one attachment: matching, rows, records, notice. The result is in
// ctx.true_read_file3 and ctx.koments3 (set true_read_file3 before the call); the lines
// in ctx.LogAutoMail. Catches every error itself. Runs on any thread.
void ReadOtvetPostAuto(MailReplyContext& ctx, const QString& file_excel_otvet);

// The read time-out of each reply record of the mail upload (tests shorten it).
void setMailRecordTimeoutMs(int ms);

// Tells the user the outcome of a mail upload: the pop-up notice (message 1031) while
// the program is active, else a tray balloon posted to the window thread.
void notifyOutcome(const QString& noticeText, const QString& balloonTitle, const QString& balloonText);

}  // namespace tv::reply
