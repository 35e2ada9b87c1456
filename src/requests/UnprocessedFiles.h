#pragma once
// The mail attachments of posts or clients that are not processed yet (or all of them),
// newest letter first, for the tools window's "Не обработанные файлы" list; where each
// one lies, and the mark "processed". Widget-free; the statements throw
// std::runtime_error (the database's text) on failure.
#include <QSqlDatabase>
#include <QString>
#include <QVector>

namespace tv::unprocessed {

struct Attachment {
  QString id;        // MailPostAttach.Id / MailClientAttach.Id
  QString koments;   // the reason
  QString ownerId;   // IdPost / IdClient of the letter
  QString dateMail;  // the letter's DateMail as stored ("yyyy-MM-dd HH:mm:ss")
  QString tema;
  QString fileName;
  bool executed = false;
};

// Post attachments (`posts`) or client attachments; only the unprocessed ones unless
// `all`. Newest letter first.
QVector<Attachment> attachments(const QSqlDatabase& db, bool posts, bool all);

// ExecuteFile = 1 on a post attachment (Koments stays as it was).
void markProcessed(const QSqlDatabase& db, const QString& id);

// A workbook by its name: the extension is "xls" or "xlsx" or contains "xls".
bool isWorkbookName(const QString& fileName);
// Whether a name that came from a letter may be used as a file of its folder: a bare name
// (no "/", "\", "..", NUL or drive prefix) and an owner id that can name a folder.
bool usableName(const QString& fileName, const QString& ownerId);

enum class Folder { Post, Client, OtherWhenNoOwner };
// The attachment's file: data folder + "/Mail/idpost<id>" ("/Mail/idclient<id>"; with
// OtherWhenNoOwner and no owner id "/Mail/Other") + "/" + yyyy.MM.dd of the letter + "/"
// + name.
QString filePath(const QString& dataFolder, Folder folder, const Attachment& a);

// The letter's date as the post date of a reply ("yyyy-MM-dd HH:mm:ss").
QString postDate(const QString& dateMail);

}  // namespace tv::unprocessed
