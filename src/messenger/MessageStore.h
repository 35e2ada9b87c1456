#pragma once
// The local side of a messenger message: the message file that carries it through the
// service, the zip archive that wraps it, the table blockmess of local_mess and the
// hash chain that links the messages of one direction (sender, recipient).
//
// The message file (Windows-1251, no byte-order mark, no final line break):
//   <TEXTM>T</TEXTM><DATE>D</DATE><OUTM>S</OUTM><FILES>name<br>...</FILES><HMES>h</HMES>
// Both sides read it from its end: the date, the sender, the files and the text's HMAC
// are the last fields, and the text runs to the last "</TEXTM><DATE>", so a text that
// holds tags of its own cannot change the sender or cut itself short.
//
// The values every peer computes alike (HMAC-SHA256 keyed with messenger ids; F = the
// message file read back with one CR LF at its end):
//   HMES     = HMAC(R; T)
//   hashmess = HMAC(R; S + R + T)
//   hashb    = hashe of the newest earlier row of the direction, else HMAC(S; F)
//   hashe    = HMAC(S; hashb + D + F + S + R)
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tv::mess {

// ---- formats ------------------------------------------------------------------------

// 64 lower-case hexadecimal digits of HMAC-SHA256 over the UTF-8 bytes of data, keyed
// with the UTF-8 bytes of key.
QString hmac(const QString& key, const QString& data);
// Every line break (CR LF, LF CR, LF, CR) made CR LF.
QString crlfBreaks(const QString& text);
// The text as the message file carries it: CR LF breaks, and every character that
// Windows-1251 lacks replaced as the codec writes it.
QString carriedText(const QString& text);
// The message file's text.
QString composeMessageFile(const QString& text, const QString& date, const QString& sender,
                           const QString& names, const QString& hmes);
// The time format of the message file and of received rows.
QString formatDate(const QDateTime& t);
// Reads "dd.MM.yyyy H:mm:ss", "dd.MM.yyyy" or ISO; invalid otherwise.
QDateTime parseDate(const QString& text);

struct MessageFields {
  QString text;    // T
  QString date;    // D
  QString sender;  // S
  QString files;   // the names (or paths) list, each item followed by "<br>"
  QString hmes;
};
// Reads the fields of a message file (or of a stored textm) from its end; false when
// the layout is not that of a message file.
bool parseMessageFile(const QString& f, MessageFields* out);
// The items of a names list: each ends with "<br>", text after the last one is ignored.
QStringList splitNames(const QString& list);
// A messenger id: 32 upper-case hexadecimal digits.
bool isMessengerId(const QString& id);

// Writes the message file (the user's alone, replaced whole); false and *error on failure.
bool writeMessageFile(const QString& path, const QString& text, QString* error);
// Reads a text file in Windows-1251 as its lines, each followed by CR LF; *ok false
// when it cannot be read.
QString readLinesCrlf(const QString& path, bool* ok);
// The same for the bytes of such a file.
QString linesCrlf(const QByteArray& bytes);

// ---- the archive ----------------------------------------------------------------------

// A new archive at zipPath (an older one is replaced) holding textFile under textName
// and each file under its bare name, all deflated, names in UTF-8, the user's alone and
// replaced whole. False (and no archive) when a file cannot be read or two files share
// one name.
bool makeArchive(const QString& zipPath, const QString& textFile, const QString& textName,
                 const QStringList& files, QString* error);

struct Extraction {
  bool ok = false;       // every entry asked for was written
  bool invalid = false;  // the archive is unusable for good (too big, too many entries)
  QStringList names;     // the bare names written into the folder, in archive order
  QString error;
};
// Extracts every entry into folder under its base name alone; entries whose base name
// is no plain file name are skipped. Refuses archives of more than maxEntries entries
// or of more than maxBytes unpacked.
Extraction extractArchive(const QString& zipPath, const QString& folder, int maxEntries = 1000,
                          qint64 maxBytes = qint64(1) << 30);
// The same for the entries whose base name is one of `only`; the files are the user's
// alone (0600) and synced.
Extraction extractEntries(const QString& zipPath, const QString& folder, const QStringList& only,
                          int maxEntries = 1000, qint64 maxBytes = qint64(1) << 30);
// The bytes of the last entry whose base name is `name`, read into memory under the same
// limits; ok false (and invalid when for good) when there is none or it cannot be read.
Extraction readEntry(const QString& zipPath, const QString& name, QByteArray* bytes, int maxEntries = 1000,
                     qint64 maxBytes = qint64(1) << 30);

// ---- paths ----------------------------------------------------------------------------

// The data folder + "/MessFiles".
QString messFolder();
// "yyyy.MM.dd" of a time.
QString dayName(const QDateTime& t);
// A free name in folder for name, none of reserved: the name itself, else
// "stem (2).ext", "stem (3).ext"...
QString freeName(const QString& folder, const QString& name, const QStringList& reserved = {});

// ---- the chain ------------------------------------------------------------------------

// The hashe of the newest row whose column (innm or outm) is id, "" when none.
QString lastChainHash(const QString& column, const QString& id);

struct Links {
  QString hashb, hashe, hashmess;
};
Links chainLinks(const QString& previousHashe, const QString& sender, const QString& recipient,
                 const QString& f, const QString& date, const QString& text);

// ---- the operations -------------------------------------------------------------------

// A row for the open chat: its chat text and its number; empty when there is none.
struct ChatRow {
  QString text;
  QString id;
};

// Sends the text with the files of mess_file_mass to the peer and stores the row
// (window thread). The row is stored first, without the service's time, and gets that
// time when the service has accepted the message, so that the history holds every
// message the service took; a row that a killed run left without it shows as not sent.
// Returns the row for the open chat when the peer's conversation is the one selected;
// the window side appends it.
ChatRow InsertOutMessLocal(const QString& innmess, const QString& textrich);

enum class Receipt { Missing, Stored, Refused, Kept };
// Stores the received message of the archive MessFiles/filemess (loader thread).
// Stored and Refused delete the archive; Kept leaves it for a later pass.
Receipt InsertInMessLocal(const QString& filemess, qint64* newId = nullptr);
// The same for an archive at any path (the loader's MessFiles/Pending). Only the entries
// the message lists are extracted, into MessFiles/Temp/<archive name>/, which is gone
// again when the archive is stored, refused or kept. A receipt is journalled there
// before its row is stored, so that a pass after a kill finishes it (the same row and
// the same files) instead of storing it again.
Receipt storeArchive(const QString& archive, qint64* newId = nullptr);

// What killed sends and receipts left in MessFiles: sends' message files and archives,
// the zip library's temporary files, and MessFiles/Temp, where a receipt that has its row
// is finished and everything else goes. Program start only (after the identity and the
// connection strings): a send may be under way later.
void tidyMessFolder();
// The MessFiles/Temp part of it (the loader, which alone receives, at each pass).
void tidyTempFolder();

// Deletes the message of that row number on the service, then its received files and
// its row (window thread). True when the row was deleted.
bool DeleteMessageBase(const QString& idmess);

// The requests (window thread; they run on a worker while the window paints).
QString SendMessFile(const QString& archive, const QString& hashmess);
QString DellMessUser(const QString& hashmess, const QString& outm);

}  // namespace tv::mess
