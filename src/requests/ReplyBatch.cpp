/*
 * Takes a post's reply files from a folder listing to a recorded outcome. Listing pairs file names
 * with a date and with the status kept in the attachment table; such rows are the batch's input,
 * where those already processed are passed over and the other workbooks go to the upload hook. The
 * hook answers through the context object it receives, and that verdict is stored on the known
 * attachment row or on a new hidden letter made for the file. Row dates travel as text in one
 * fixed format, written while listing and parsed again when such a letter is created.
 */
#include "requests/ReplyBatch.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <stdexcept>

#include "common/Cp1251.h"
#include "common/RuFormat.h"
#include "common/SafeFile.h"
#include "common/myfunc.h"
#include "mail/MailStore.h"
#include "service/Tags.h"

namespace tv::replybatch {

namespace {

// Dates are both written and read back with this format; a row date in another form would give the
// new letter in recordOutcome an invalid date.
const char* const kStamp = "yyyy-MM-dd HH:mm:ss";

// The substring test also admits longer extensions such as xlsm and xlsb.
bool isWorkbook(const QString& name) {
  const QString ext = myfunc::ExtFile(name);
  return ext == QLatin1String("xls") || ext == QLatin1String("xlsx") || ext.contains(QLatin1String("xls")) ||
         ext.contains(QLatin1String("xlsb"));
}

QString totals(const Result& r) {
  return QStringLiteral("Всего обработано:[") + QString::number(r.processed) +
         QStringLiteral("] С ошибками:[") + QString::number(r.failed) + u']';
}

// The log written whole: CP1251, CR LF, through a temporary file renamed over the old.
void saveLog(const QString& path, const QStringList& lines) {
  QByteArray bytes;
  for (const QString& l : lines) bytes += cp1251::encode(l) + "\r\n";
  safefile::writeAtomic(path, bytes, safefile::kPrivateFile);
}

}  // namespace

bool postDateOf(const QString& folder, const QString& name, QString* date, QString* error) {
  const QString tag = myfunc::FindTag2(QStringLiteral("#"), QStringLiteral("#"), name);
  if (tag.contains(u'-') || tag.contains(u'.')) {
    bool ok = false;
    // Only the dashed form is converted before parsing. A name such as "a#05.03.2024#.xlsx" takes
    // the other path and ends as "2024-03-05 00:00:00".
    const QDate d = ru::parseDate(tag.contains(u'-') ? myfunc::ConvertDateMssRev(tag) : tag, &ok);
    if (!ok || !d.isValid()) {
      if (error) *error = QStringLiteral("Неверная дата в имени файла: ") + name;
      return false;
    }
    *date = QDateTime(d, QTime(0, 0)).toString(QLatin1String(kStamp));
    return true;
  }
  bool ok = false;
  // Reached without a tag, or with one such as "#12#" that has neither mark. If the date text
  // cannot be had or parsed, the file system's own time is used, so this path reports no failure.
  const QString changed = myfunc::GetFileDate(folder + name, &ok);
  const QDateTime t = ok ? ru::parseDateTime(changed) : QDateTime();
  *date = t.isValid() ? t.toString(QLatin1String(kStamp))
                      : QFileInfo(folder + name).lastModified().toString(QLatin1String(kStamp));
  return true;
}

Listing listFolder(const QSqlDatabase& db, const QString& folder) {
  Listing out;
  QString dir = folder;
  // postDateOf joins folder and name directly, so the closing slash must be there.
  if (!dir.endsWith(u'/')) dir += u'/';
  const QStringList names = myfunc::GetFilesDir(dir, QStringLiteral("*.*"), false);
  out.found = int(names.size());
  QSqlQuery q(db);
  q.setForwardOnly(true);
  // Prepared once and run again for each name; finish() releases the result before the next name
  // is bound.
  q.prepare(QStringLiteral("SELECT ExecuteFile, Id FROM MailPostAttach WHERE FileName = ? ORDER BY Id"));
  for (const QString& name : names) {
    FileRow row;
    row.name = name;
    q.addBindValue(name);
    if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
    // Only the first row is read: when a name occurs under Ids 4 and 9, the status and Id of row 4
    // are shown. A name without a row keeps both empty.
    if (q.next()) {
      row.status = q.value(0).toInt() != 0 ? QStringLiteral("Обработан") : QStringLiteral("Ошибка");
      row.id = q.value(1).toString();
    }
    q.finish();
    // A bad date ends the listing but keeps the earlier rows, while found still counts the whole
    // folder; the caller tells the two cases apart by out.error.
    if (!postDateOf(dir, name, &row.date, &out.error)) return out;
    out.rows << row;
  }
  return out;
}

QString recordOutcome(const QSqlDatabase& db, const QString& name, const QString& id, bool accepted,
                      const QString& koments, const Origin& origin, QString* newId) {
  const QString reason = accepted ? QStringLiteral("OK") : koments;
  // A known attachment needs a single UPDATE, so this branch opens no transaction and makes no
  // copy of the file.
  if (!id.trimmed().isEmpty()) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE MailPostAttach SET ExecuteFile = ?, Koments = ? WHERE Id = ?"));
    q.addBindValue(accepted ? 1 : 0);
    q.addBindValue(reason);
    q.addBindValue(id.trimmed().toLongLong());
    if (!q.exec()) return q.lastError().text();
    if (newId) *newId = id.trimmed();
    return {};
  }
  // A file of no letter: a letter of the post holds it, as a fetched letter holds its
  // attachments, with the file beside the other letters' files.
  QSqlDatabase conn = db;
  QString error, copyError;
  mail::LetterRow letter;
  letter.kind = mail::LetterKind::Post;
  letter.ownerId = origin.postId;
  // A fresh UUID gives each such letter its own uid, even when the same file name is recorded
  // twice.
  letter.uid = u'<' + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@batch.local>");
  letter.subject = QStringLiteral("Файл из папки: ") + name;
  letter.date = QDateTime::fromString(origin.date, QLatin1String(kStamp));
  // The copy: without it the row is still recorded (the list shows the file) and the
  // reason is returned.
  mail::SavedAttachment saved;
  // Set before the file is opened, so the attachment row gets its name even when no copy can be
  // made.
  saved.fileName = name;
  QFile f(origin.folder + name);
  if (!f.open(QIODevice::ReadOnly)) {
    copyError = QStringLiteral("Не удалось прочитать файл: ") + origin.folder + name;
  } else {
    const QByteArray bytes = f.readAll();
    f.close();
    // On failure saved is reset to the bare name with an empty path, which tells the rollback
    // branch below that there is no copy to delete.
    if (!mail::saveAttachment(origin.dataFolder, mail::LetterKind::Post, origin.postId,
                              mail::mailDateText(letter.date), name, bytes, &saved, &copyError))
      saved = mail::SavedAttachment{name, QString()};
  }
  // conn is a second handle to the same connection as db, needed because transaction() is not
  // const. Letter, hiding and attachment row stand or fall together from here.
  if (!conn.transaction()) return conn.lastError().text();
  const qint64 letterId = mail::insertLetter(conn, letter, &error);
  qint64 attachId = -1;
  if (letterId >= 0 && mail::finishLetter(conn, mail::LetterKind::Post, letterId, &error)) {
    QSqlQuery hide(conn);
    hide.prepare(QStringLiteral("UPDATE ReadMailPost SET ReadMail = 1, DeleteMail = 1 WHERE Id = ?"));
    hide.addBindValue(letterId);
    if (!hide.exec()) error = hide.lastError().text();
    // The attachment is inserted only when hiding worked; otherwise attachId stays -1 and leads to
    // the rollback.
    if (error.isEmpty())
      attachId = mail::insertAttachment(conn, mail::LetterKind::Post, letterId, saved.fileName, accepted,
                                        accepted ? QStringLiteral("Ok") : koments, &error);
  }
  // The commit is tried only with a valid attachment Id. The error text is taken before
  // rollback(), which could replace the connection's last error, and the copied file goes too,
  // since no row would refer to it.
  if (attachId < 0 || !conn.commit()) {
    if (error.isEmpty()) error = conn.lastError().text();
    conn.rollback();
    if (!saved.path.isEmpty()) QFile::remove(saved.path);
    return error;
  }
  if (newId) *newId = QString::number(attachId);
  // The rows are committed by now, so a text returned here means only that the copy failed; newId
  // is already valid.
  return copyError;
}

// One name per day and kind: 5 March 2024 gives "auto_log_05.03.2024.txt", and a later run on that
// day replaces it.
QString logPath(const QString& dataFolder, bool error, const QDate& day) {
  return dataFolder + (error ? QStringLiteral("/auto_log_error_") : QStringLiteral("/auto_log_")) +
         day.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(".txt");
}

Result runBatch(const QSqlDatabase& db, const Input& in, const Hooks& hooks) {
  Result res;
  QStringList& log = res.log;
  for (int i = 0; i < in.rows.size(); ++i) {
    const FileRow& row = in.rows[i];
    // Called before the stop and skip tests, so progress also moves over rows that are not
    // uploaded.
    if (hooks.progress) hooks.progress(i);
    const QString path = in.folder + row.name;
    // Stopping is possible only between files; the log so far is handed back in the result,
    // without totals and without being written to disk.
    if (hooks.stopRequested && hooks.stopRequested()) {
      res.cancelled = true;
      return res;
    }
    // Rows with the error status are not skipped, so running the batch again retries them.
    if (row.name.isEmpty() || row.status == QStringLiteral("Обработан")) continue;
    try {
      reply::MailReplyContext ctx;
      ctx.koments3.clear();
      // Starts as true, so the upload hook has to clear it to refuse a file.
      ctx.true_read_file3 = true;
      ctx.idpost_date3 = row.date;
      ctx.idpost_global3 = in.postId;
      ctx.post_name3 = in.postName;
      log << QStringLiteral("[---------------------------------------------------------[") +
                 QString::number(i) +
                 QStringLiteral("]------------------------------------------------------]");
      const QString processing = QStringLiteral("Обработка файла: [") + row.name + u']';
      log << processing;
      if (hooks.panInfo) hooks.panInfo(processing);
      // This and the next test leave the row uncounted and its status untouched; only the lines
      // logged above show that it was visited.
      if (ctx.idpost_global3.isEmpty()) continue;
      if (!isWorkbook(row.name)) continue;
      log << QStringLiteral("Поиск шаблона и обработка файла: [") + row.name + u']';
      if (hooks.upload) hooks.upload(ctx, path);
      log << ctx.LogAutoMail;
      log << (ctx.true_read_file3 ? QStringLiteral("true_read_file3:[true]")
                                  : QStringLiteral("true_read_file3:[false]"));
      // Starts as the row's own Id, so rowStatus still gets that one when recordOutcome fails
      // before setting another.
      QString dbError, id = row.id;
      const Origin origin{in.folder, in.postId, row.date, in.dataFolder};
      if (ctx.true_read_file3) {
        log << QStringLiteral("Запись в базу удачно обработанного файла:[") + row.name + u']';
        dbError = recordOutcome(db, row.name, row.id, true, QString(), origin, &id);
        if (hooks.rowStatus) hooks.rowStatus(i, QStringLiteral("Обработан"), id);
        // A database error is only logged here: the upload itself has succeeded, and the file
        // still counts as processed.
        if (!dbError.isEmpty())
          log << QStringLiteral("Ошибка записи в базу:[") + dbError + QStringLiteral("][") + row.name + u']';
        ++res.processed;
        log << QStringLiteral("Обработка вложения прошла удачно:[") + row.name + u']';
      } else {
        ++res.failed;
        log << QStringLiteral("Запись в базу не удачно обработанного файла:[") + row.name + u']';
        dbError = recordOutcome(db, row.name, row.id, false, ctx.koments3, origin, &id);
        if (!dbError.isEmpty())
          log << QStringLiteral("Ошибка записи в базу:[") + dbError + QStringLiteral("][") + row.name + u']';
        log << QStringLiteral("Обработка файла не прошла:[") + row.name + u']';
        if (hooks.rowStatus) hooks.rowStatus(i, QStringLiteral("Ошибка"), id);
      }
      if (hooks.panInfo)
        hooks.panInfo(!ctx.koments3.isEmpty()
                          ? QStringLiteral("Файл обработан с ошибкой: [") + row.name + QStringLiteral("][") +
                                ctx.koments3 + u']'
                          : QStringLiteral("Файл обработан: [") + row.name + QStringLiteral("] Ok"));
    } catch (const std::exception& e) {
      // An exception ends this file, not the batch. The error log gets everything gathered so far
      // with the running totals, and is rewritten in full at each further exception.
      log << totals(res);
      const QString text = QStringLiteral("При обработки файла ошибка: [") + row.name + QStringLiteral("][") +
                           QString::fromUtf8(e.what()) + u']';
      log << text;
      if (hooks.panInfo) hooks.panInfo(text);
      saveLog(logPath(in.dataFolder, true, in.today), log);
    }
  }
  log << totals(res);
  saveLog(logPath(in.dataFolder, false, in.today), log);
  return res;
}

}  // namespace tv::replybatch
