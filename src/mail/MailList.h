#pragma once
// The mail tab's logic without widgets: the letters of a kind read from the store, the
// letter statuses of the service matched to them and filtered, the list's colours, the
// delete question, and the status requests.
#include <QColor>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include "mail/MailStore.h"
#include "service/ServiceRequest.h"

namespace tv::mail {

// The columns of a letters-list row, by the numbers the other mail functions read.
enum LetterColumn {
  kColNumber = 0,
  kColSubject = 1,
  kColDate = 2,
  kColId = 3,
  kColRead = 4,
  kColOwner = 5,
  kColEmail = 6,
  kColUid = 7,
  kColText = 8,
  kColStatus = 11,
  kLetterColumns = 12,
};

struct LetterListRow {
  QString subject;
  QString dateMail;  // as stored ("yyyy-MM-dd HH:mm:ss")
  qint64 id = 0;
  bool read = false;
  QString owner;  // IdPost / IdClient ("" for other letters)
  QString email;
  QString uid;
  QString status;             // "0".."3", "" (client letters only)
  bool noText = false;        // a post search result: no Message-ID, no text
  QString dateShown() const;  // "dd.MM.yyyy H:mm:ss"
};

// The letters of posts or clients, newest first: of the owner `id` ("" for all), only
// unread ones with `onlyNew`, the deleted ones instead of the others with `deleted`.
QVector<LetterListRow> listLetters(QSqlDatabase& db, bool posts, const QString& id, bool onlyNew,
                                   bool deleted, QString* error = nullptr);
// The text of one letter (read when needed, not held in the list).
QString letterText(QSqlDatabase& db, bool posts, qint64 id);

struct LetterView {
  bool found = false;
  QString dateMail, subject, text, name;
  bool read = false;
};
LetterView readLetter(QSqlDatabase& db, bool posts, qint64 id);
bool markRead(QSqlDatabase& db, bool posts, qint64 id);
bool markDeleted(QSqlDatabase& db, bool posts, const QVector<qint64>& ids);
bool markForRefetch(QSqlDatabase& db, bool posts, qint64 id);

struct AttachmentRow {
  qint64 id = 0;
  QString fileName;
  bool executed = false;
};
QVector<AttachmentRow> listAttachments(QSqlDatabase& db, bool posts, qint64 letterId);

// An attachment that the processing of replies and invoices takes: its extension is
// "xls", "xlsx" or contains "xls", in any letter case.
bool isExcelAttachment(const QString& fileName);

// "Удалить письмо:<subject>?" for one row; "Выделено k письма. Хотите удалить письма ?"
// for 2 to 4, "… писем …" for 5 or more.
QString deleteQuestion(int count, const QString& subject);

// The colours of a list row (later rules win): unread blue text, selected
// (151, 209, 249), then the status colours; "3" red with white text.
struct RowColours {
  QColor background;
  QColor text;
};
RowColours letterColours(bool read, const QString& status, bool selected, const QColor& window);
QColor statusColour(const QString& status);

// The statuses received: the "<UD>" and "<ST>" fields of each record, in reply order.
struct StatusRecord {
  QString uid;
  QString status;
};
QVector<StatusRecord> parseStatusReply(const QString& reply);
// For each Message-ID, the status of the last record whose non-empty "<UD>" occurs
// within it; "" when none.
QStringList matchStatuses(const QStringList& uids, const QVector<StatusRecord>& records);

struct StatusFilters {
  bool wait = true, comp = true, hide = true, mark = true;
};
// Whether a letter of this status is shown.
bool statusShown(const QString& status, const StatusFilters& f);

// The mail search: the words of `text` (cut at every space, each reduced to its stem)
// matched against subject, sender and attachment names, any word, not deleted. Posts:
// one row per attachment (letters without one never match); clients: letters without
// attachments too.
QVector<LetterListRow> findLetters(QSqlDatabase& db, bool posts, const QString& text,
                                   QString* error = nullptr);

// The requests of the letter statuses.
service::Request workAddRequest(const QString& ident, const QString& uid, const QString& status,
                                const QString& subject, const QString& text, const QString& email,
                                const QString& dateMail);
service::Request findWorkRequest(const QString& ident, const QString& dateFrom, const QString& dateTo);

}  // namespace tv::mail
