/*
 * Reads letters and attachments from the mail store, changes their flags, and joins the service's
 * statuses to them. The `posts` argument picks between two parallel sets of tables, so the same
 * code serves both kinds. List rows carry no text; letterText or readLetter fetches it for one id.
 * Statuses stay outside these tables: parseStatusReply cuts a reply into records, matchStatuses
 * lines them up with the Message-IDs, and statusShown and letterColours decide what is seen.
 * Nothing is kept between calls.
 */
#include "mail/MailList.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "common/myfunc.h"
#include "service/Tags.h"

namespace tv::mail {

namespace {

QString table(bool posts) {
  return posts ? QStringLiteral("ReadMailPost") : QStringLiteral("ReadMailClient");
}
QString ownerColumn(bool posts) { return posts ? QStringLiteral("IdPost") : QStringLiteral("IdClient"); }

// A flag may be held as a number or as the word "true"; toInt() gives 0 for the word, so the text
// is compared as well. NULL counts as false.
bool flag(const QVariant& v) {
  return v.toInt() != 0 || v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString LetterListRow::dateShown() const {
  // The first 19 characters are parsed, so "2024-03-05 09:07:01.000" is shown as "05.03.2024
  // 9:07:01". A date that does not parse is shown as stored.
  const QDateTime d = QDateTime::fromString(dateMail.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")) : dateMail;
}

// An empty result can mean no letters or a failed query. `error` is written on failure and
// otherwise left alone, so clear it before the call.
QVector<LetterListRow> listLetters(QSqlDatabase& db, bool posts, const QString& id, bool onlyNew,
                                   bool deleted, QString* error) {
  QVector<LetterListRow> rows;
  QString sql = QStringLiteral("SELECT Id, DateMail, TemaMail, ReadMail, ") + ownerColumn(posts) +
                QStringLiteral(", Email, UID FROM ") + table(posts) + QStringLiteral(" WHERE DeleteMail = ?");
  if (!id.isEmpty()) sql += QStringLiteral(" AND ") + ownerColumn(posts) + QStringLiteral(" = ?");
  if (onlyNew) sql += QStringLiteral(" AND ReadMail = 0");
  // Dates are stored as text with the year first, so sorting the text sorts by time; Id settles
  // equal dates.
  sql += QStringLiteral(" ORDER BY DateMail DESC, Id DESC");
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(sql);
  // Values are bound by position: the deleted flag first, then the owner, under the same condition
  // that added its placeholder.
  q.addBindValue(deleted ? 1 : 0);
  if (!id.isEmpty()) q.addBindValue(id);
  if (!q.exec()) {
    if (error) *error = q.lastError().text();
    return rows;
  }
  while (q.next()) {
    LetterListRow r;
    r.id = q.value(0).toLongLong();
    r.dateMail = q.value(1).toString();
    r.subject = q.value(2).toString();
    r.read = flag(q.value(3));
    r.owner = q.value(4).toString();
    r.email = q.value(5).toString();
    r.uid = q.value(6).toString();
    rows.append(r);
  }
  return rows;
}

// An empty string stands for an empty text, a missing row and a failed query alike; `found` in
// readLetter separates the first from the other two.
QString letterText(QSqlDatabase& db, bool posts, qint64 id) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT TextMail FROM ") + table(posts) + QStringLiteral(" WHERE Id = ?"));
  q.addBindValue(id);
  if (q.exec() && q.next()) return q.value(0).toString();
  return {};
}

// Reading does not change the stored flag; markRead is a separate call.
LetterView readLetter(QSqlDatabase& db, bool posts, qint64 id) {
  LetterView v;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT DateMail, TemaMail, TextMail, ReadMail, NameMail FROM ") + table(posts) +
            QStringLiteral(" WHERE Id = ?"));
  q.addBindValue(id);
  if (!q.exec() || !q.next()) return v;
  v.found = true;
  v.dateMail = q.value(0).toString();
  v.subject = q.value(1).toString();
  v.text = q.value(2).toString();
  v.read = flag(q.value(3));
  v.name = q.value(4).toString();
  return v;
}

namespace {
// Sets one flag on several letters in one transaction, so a failed update takes back the earlier
// ones. The column name is pasted into the SQL and must be a constant from the code. An id without
// a row changes nothing and still counts as success.
bool setFlag(QSqlDatabase& db, bool posts, const QString& column, int value, const QVector<qint64>& ids) {
  if (ids.isEmpty()) return true;
  db.transaction();
  for (qint64 id : ids) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE ") + table(posts) + QStringLiteral(" SET ") + column +
              QStringLiteral(" = ? WHERE Id = ?"));
    q.addBindValue(value);
    q.addBindValue(id);
    if (!q.exec()) {
      db.rollback();
      return false;
    }
  }
  return db.commit();
}
}  // namespace

bool markRead(QSqlDatabase& db, bool posts, qint64 id) {
  return setFlag(db, posts, QStringLiteral("ReadMail"), 1, {id});
}
bool markDeleted(QSqlDatabase& db, bool posts, const QVector<qint64>& ids) {
  return setFlag(db, posts, QStringLiteral("DeleteMail"), 1, ids);
}
// Puts MailDown back to 0, the value insertLetter starts with and finishLetter replaces with 1.
bool markForRefetch(QSqlDatabase& db, bool posts, qint64 id) {
  return setFlag(db, posts, QStringLiteral("MailDown"), 0, {id});
}

// A failed query gives an empty list, the same as a letter without attachments.
QVector<AttachmentRow> listAttachments(QSqlDatabase& db, bool posts, qint64 letterId) {
  QVector<AttachmentRow> rows;
  QSqlQuery q(db);
  q.prepare(
      posts ? QStringLiteral(
                  "SELECT Id, FileName, ExecuteFile FROM MailPostAttach WHERE IdReadMailPost = ? ORDER BY Id")
            : QStringLiteral("SELECT Id, FileName, ExecuteFile FROM MailClientAttach WHERE IdReadClientPost "
                             "= ? ORDER BY Id"));
  q.addBindValue(letterId);
  if (!q.exec()) return rows;
  while (q.next()) rows.append({q.value(0).toLongLong(), q.value(1).toString(), flag(q.value(2))});
  return rows;
}

// Each word adds three conditions joined by OR. The join gives a row per attachment: a letter with
// three attachments whose subject matches comes back three times, while a match on one file name
// alone brings one row.
QVector<LetterListRow> findLetters(QSqlDatabase& db, bool posts, const QString& text, QString* error) {
  QVector<LetterListRow> rows;
  const QStringList words = text.split(QLatin1Char(' '));  // an empty word matches every letter
  QStringList stems;
  for (const QString& w : words) stems << myfunc::WordStem(w);
  const QString attach = posts ? QStringLiteral("MailPostAttach") : QStringLiteral("MailClientAttach");
  const QString key = posts ? QStringLiteral("IdReadMailPost") : QStringLiteral("IdReadClientPost");
  // Both sides of LIKE go through lowerfold, so they are compared in the same form. The connection
  // must know this function, or the query fails.
  QStringList any;
  for (int i = 0; i < stems.size(); ++i)
    for (const char* col : {"l.TemaMail", "l.Email", "a.FileName"})
      any << QStringLiteral("lowerfold(") + QLatin1String(col) +
                 QStringLiteral(") LIKE '%' || lowerfold(?) || '%'");
  const QString sql =
      QStringLiteral("SELECT l.Id, l.DateMail, l.TemaMail, l.ReadMail, l.") + ownerColumn(posts) +
      QStringLiteral(", l.Email, l.UID FROM ") + table(posts) + QStringLiteral(" l ") +
      (posts ? QStringLiteral("INNER JOIN ") : QStringLiteral("LEFT JOIN ")) + attach +
      QStringLiteral(" a ON a.") + key + QStringLiteral(" = l.Id WHERE l.DeleteMail = 0 AND (") +
      any.join(QStringLiteral(" OR ")) + QStringLiteral(") ORDER BY l.DateMail DESC, l.Id DESC, a.Id");
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(sql);
  // Same order as the placeholders: one stem three times, then the next. Two words need six
  // values.
  for (const QString& s : stems)
    for (int k = 0; k < 3; ++k) q.addBindValue(s);
  if (!q.exec()) {
    if (error) *error = q.lastError().text();
    return rows;
  }
  while (q.next()) {
    LetterListRow r;
    r.id = q.value(0).toLongLong();
    r.dateMail = q.value(1).toString();
    r.subject = q.value(2).toString();
    r.read = flag(q.value(3));
    r.owner = q.value(4).toString();
    r.email = q.value(5).toString();
    // Post results carry no Message-ID, so the status buttons and the reply ignore them.
    if (!posts) r.uid = q.value(6).toString();
    r.noText = posts;
    rows.append(r);
  }
  return rows;
}

// The last dot decides: "Price.XLSX" passes, "price.xls.zip" has the extension "zip" and is
// refused, and so is a name without a dot.
bool isExcelAttachment(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return false;
  return fileName.mid(dot + 1).contains(QLatin1String("xls"), Qt::CaseInsensitive);
}

QString deleteQuestion(int count, const QString& subject) {
  if (count <= 1) return QStringLiteral("Удалить письмо:") + subject + QLatin1Char('?');
  return QStringLiteral("Выделено ") + QString::number(count) +
         (count <= 4 ? QStringLiteral(" письма") : QStringLiteral(" писем")) +
         QStringLiteral(". Хотите удалить письма ?");
}

// An invalid colour means "no status colour". letterColours tests for it, so an empty or unknown
// status leaves the row's colours as they were.
QColor statusColour(const QString& status) {
  if (status == QLatin1String("0")) return QColor(225, 225, 225);
  if (status == QLatin1String("1")) return QColor(255, 217, 179);
  if (status == QLatin1String("2")) return QColor(205, 254, 219);
  if (status == QLatin1String("3")) return QColor(255, 91, 91);
  return {};
}

// The order of the steps sets the priority: a selected row with status "2" is green, not blue, and
// an unread row with status "3" has white text, not blue.
RowColours letterColours(bool read, const QString& status, bool selected, const QColor& window) {
  RowColours c{window, read ? QColor(Qt::black) : QColor(Qt::blue)};
  if (selected) c.background = QColor(151, 209, 249);
  const QColor s = statusColour(status);
  if (s.isValid()) c.background = s;
  if (status == QLatin1String("3")) c.text = QColor(Qt::white);
  return c;
}

// Reply order must be kept, because matchStatuses lets a later record win over an earlier one.
QVector<StatusRecord> parseStatusReply(const QString& reply) {
  QVector<StatusRecord> out;
  for (const QString& rec : myfunc::SplitRecords(reply))
    out.append({myfunc::FindTag2(QStringLiteral("<UD>"), QStringLiteral("</UD>"), rec),
                myfunc::FindTag2(QStringLiteral("<ST>"), QStringLiteral("</ST>"), rec)});
  return out;
}

// Gives one entry per Message-ID, in the same order. With the records ("a1", "1") and ("a1@x",
// "2"), the id "<a1@x>" contains both keys; the second has the higher index, so the result is "2".
QStringList matchStatuses(const QStringList& uids, const QVector<StatusRecord>& records) {
  // Each record's "<UD>" is looked up among the Message-ID's substrings of its length:
  // a few lengths, so a few hash lookups per position instead of a search per record.
  QHash<QString, int> last;  // UD -> index of its last record
  QSet<int> lengths;
  for (int i = 0; i < records.size(); ++i) {
    // An empty key would occur in every Message-ID, so such a record is left out.
    if (records[i].uid.isEmpty()) continue;
    // insert() replaces the index of a repeated key, which keeps the later record.
    last.insert(records[i].uid, i);
    lengths.insert(static_cast<int>(records[i].uid.size()));
  }
  QStringList out;
  out.reserve(uids.size());
  for (const QString& uid : uids) {
    int best = -1;
    for (int len : lengths) {
      if (len > uid.size()) continue;
      for (qsizetype p = 0; p + len <= uid.size(); ++p) {
        const auto it = last.constFind(QStringView(uid).mid(p, len).toString());
        if (it != last.constEnd() && it.value() > best) best = it.value();
      }
    }
    out << (best >= 0 ? records[best].status : QString());
  }
  return out;
}

// A letter without a status is shown whatever the filters say; a status outside the four known
// ones is hidden whatever they say.
bool statusShown(const QString& status, const StatusFilters& f) {
  if (status.isEmpty()) return true;
  if (status == QLatin1String("1")) return f.wait;
  if (status == QLatin1String("2")) return f.comp;
  if (status == QLatin1String("0")) return f.hide;
  if (status == QLatin1String("3")) return f.mark;
  return false;
}

service::Request workAddRequest(const QString& ident, const QString& uid, const QString& status,
                                const QString& subject, const QString& text, const QString& email,
                                const QString& dateMail) {
  service::Request r;
  r.fields = {QStringLiteral("WORKADD=") + ident,     QStringLiteral("uidmail=") + uid,
              QStringLiteral("statusmail=") + status, QStringLiteral("temamail=") + subject,
              QStringLiteral("textmail=") + text,     QStringLiteral("email=") + email,
              QStringLiteral("datemail=") + dateMail};
  r.readTimeoutMs = 5000;
  return r;
}

// The dates go into the fields as given, so the caller must already have them in the form the
// service expects.
service::Request findWorkRequest(const QString& ident, const QString& dateFrom, const QString& dateTo) {
  service::Request r;
  r.fields = {QStringLiteral("FNDWORK=") + ident, QStringLiteral("DTOT=") + dateFrom,
              QStringLiteral("DTDO=") + dateTo};
  r.readTimeoutMs = 5000;
  r.acceptCharset = QStringLiteral("utf8");
  return r;
}

}  // namespace tv::mail
