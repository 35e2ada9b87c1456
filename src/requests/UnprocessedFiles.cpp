/*
 * Lists mail attachments from the database and derives from a listed record its file path and post
 * date. The id of a listed post attachment goes to markProcessed, which sets the flag that the
 * next unprocessed list filters on. filePath does not call usableName, so a caller has to test the
 * name and owner id first.
 */
#include "requests/UnprocessedFiles.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

#include "common/myfunc.h"
#include "mail/MailStore.h"
#include "requests/PostTemplates.h"

namespace tv::unprocessed {

QVector<Attachment> attachments(const QSqlDatabase& db, bool posts, bool all) {
  // The statements take no outside input; the two table sets are fixed texts.
  const QString sql =
      posts ? QStringLiteral(
                  "SELECT MailPostAttach.Id, MailPostAttach.Koments, ReadMailPost.IdPost, "
                  "ReadMailPost.DateMail, ReadMailPost.TemaMail, MailPostAttach.FileName, "
                  "MailPostAttach.ExecuteFile FROM ReadMailPost INNER JOIN MailPostAttach "
                  "ON ReadMailPost.Id = MailPostAttach.IdReadMailPost ") +
                  (all ? QString() : QStringLiteral("WHERE MailPostAttach.ExecuteFile = 0 ")) +
                  QStringLiteral("ORDER BY ReadMailPost.DateMail DESC, MailPostAttach.Id")
            : QStringLiteral(
                  "SELECT MailClientAttach.Id, MailClientAttach.Koments, ReadMailClient.IdClient, "
                  "ReadMailClient.DateMail, ReadMailClient.TemaMail, MailClientAttach.FileName, "
                  "MailClientAttach.ExecuteFile FROM ReadMailClient INNER JOIN MailClientAttach "
                  "ON ReadMailClient.Id = MailClientAttach.IdReadClientPost ") +
                  (all ? QString() : QStringLiteral("WHERE MailClientAttach.ExecuteFile = 0 ")) +
                  QStringLiteral("ORDER BY ReadMailClient.DateMail DESC, MailClientAttach.Id");
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(sql)) throw std::runtime_error(q.lastError().text().toStdString());
  QVector<Attachment> out;
  // Both statements select the same seven columns in the same order, so one loop reads either
  // result by position.
  while (q.next()) {
    Attachment a;
    a.id = q.value(0).toString();
    a.koments = q.value(1).toString();
    a.ownerId = q.value(2).toString();
    a.dateMail = q.value(3).toString();
    a.tema = q.value(4).toString();
    a.fileName = q.value(5).toString();
    // A NULL flag converts to 0 and reads as not executed, yet the filter ExecuteFile = 0 does not
    // match such a row.
    a.executed = q.value(6).toInt() != 0;
    out << a;
  }
  return out;
}

void markProcessed(const QSqlDatabase& db, const QString& id) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("UPDATE MailPostAttach SET ExecuteFile = 1 WHERE Id = ?"));
  // Text that is not a number converts to 0. An id that matches no row changes nothing and raises
  // no error.
  q.addBindValue(id.toLongLong());
  if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
}

bool isWorkbookName(const QString& fileName) {
  const QString ext = myfunc::ExtFile(fileName).toLower();
  // The contains test admits further extensions, such as xlsm; lower case makes XLSX pass too.
  return ext == QLatin1String("xls") || ext == QLatin1String("xlsx") || ext.contains(QLatin1String("xls"));
}

bool usableName(const QString& fileName, const QString& ownerId) {
  if (!posttpl::isBareName(fileName)) return false;
  // An empty owner id passes, since filePath can place such a letter under Other.
  return ownerId.isEmpty() || mail::safeOwnerId(ownerId);
}

QString filePath(const QString& dataFolder, Folder folder, const Attachment& a) {
  mail::LetterKind kind = mail::LetterKind::Post;
  if (folder == Folder::Client) kind = mail::LetterKind::Client;
  // With Post or Client the kind stays as set above even when the owner id is empty.
  if (folder == Folder::OtherWhenNoOwner && a.ownerId.isEmpty()) kind = mail::LetterKind::Other;
  return mail::attachmentPath(dataFolder, kind, a.ownerId, a.dateMail, a.fileName);
}

QString postDate(const QString& dateMail) {
  // Cutting at 19 characters drops a fraction: "2024-03-05 10:20:30.000" gives "2024-03-05
  // 10:20:30". Text that does not parse is returned whole.
  const QDateTime d = QDateTime::fromString(dateMail.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : dateMail;
}

}  // namespace tv::unprocessed
