#pragma once
// The store of fetched letters: the four mail tables of the settings database and the
// attachment files under the data folder's "Mail" folder. Every value is bound; names
// that come from letters are reduced to safe plain file names before they touch a path.
#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace tv::safefile {
class Batch;
}

namespace tv::mail {

enum class LetterKind { Post, Client, Other };

// "yyyy-MM-dd HH:mm:ss"; the zero date "1899-12-30 00:00:00" for a letter without one.
QString mailDateText(const QDateTime& date);
// The date folder's name ("yyyy.MM.dd") of a stored DateMail text.
QString dateFolderName(const QString& dateMail);

// The data folder: Documents + the program's folder name.
QString mailDataFolder();

// A plain file name from a letter's attachment name: everything up to the last "/" and
// "\" dropped, control characters removed, cut to 255 bytes of UTF-8 keeping the
// extension. "" when nothing usable is left ("", ".", "..").
QString safeFileName(const QString& name);
// Whether an owner id can name a folder (no "/", "\", ".." or NUL).
bool safeOwnerId(const QString& id);

// dataFolder + "/Mail/" + "idpost"+id | "idclient"+id | "Other" + "/" + date folder.
QString attachmentFolder(const QString& dataFolder, LetterKind kind, const QString& ownerId,
                         const QString& dateMail);
QString attachmentPath(const QString& dataFolder, LetterKind kind, const QString& ownerId,
                       const QString& dateMail, const QString& fileName);

// The copy name "<name>(Копия)<n>.<ext>" (within 255 bytes).
QString copyName(const QString& fileName, int n);

struct SavedAttachment {
  QString fileName;  // the name it was saved under
  QString path;
};

// Saves an attachment in its letter's folder (folders 0700, the file 0600, written
// through a temporary file). A file of the same name is replaced only when its bytes are
// equal (the letter was fetched again); otherwise a free copy name is drawn. False with
// a Russian error when the name or owner is unusable or the file cannot be written.
// With a batch the file waits in it (under its temporary name) until the batch is
// committed: the files of one letter then cost one sync together.
bool saveAttachment(const QString& dataFolder, LetterKind kind, const QString& ownerId,
                    const QString& dateMail, const QString& name, const QByteArray& bytes,
                    SavedAttachment* saved, QString* error, tv::safefile::Batch* batch = nullptr);

// Puts the batch's files in place (one sync); false with a Russian error.
bool commitAttachments(tv::safefile::Batch& batch, QString* error);

struct LetterRow {
  LetterKind kind = LetterKind::Other;
  QString ownerId;  // IdPost / IdClient; ignored for other letters (null)
  QString uid;      // the Message-ID
  QString email;
  QString subject;
  QDateTime date;  // invalid: the zero date
  QString text;
  QString name;  // the sender's display name, cut to 255
};

// The letter row (MailDown 0); its new Id, or -1 with `error`.
qint64 insertLetter(QSqlDatabase& db, const LetterRow& row, QString* error);
// MailDown = 1 once its attachments are stored.
bool finishLetter(QSqlDatabase& db, LetterKind kind, qint64 id, QString* error);
// Whether a row of either letter table has this UID. An empty UID counts as known, so a
// letter without a Message-ID is never stored.
bool letterKnown(QSqlDatabase& db, const QString& uid, QString* error = nullptr);
// The attachment row (MailDown 1); its Id or -1.
qint64 insertAttachment(QSqlDatabase& db, LetterKind kind, qint64 letterId, const QString& fileName,
                        bool executeFile, const QString& koments, QString* error);

}  // namespace tv::mail
