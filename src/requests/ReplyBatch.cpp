#include "requests/ReplyBatch.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

#include "common/Cp1251.h"
#include "common/RuFormat.h"
#include "common/SafeFile.h"
#include "common/myfunc.h"
#include "service/Tags.h"

namespace tv::replybatch {

namespace {

const char* const kStamp = "yyyy-MM-dd HH:mm:ss";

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
    const QDate d = ru::parseDate(tag.contains(u'-') ? myfunc::ConvertDateMssRev(tag) : tag, &ok);
    if (!ok || !d.isValid()) {
      if (error) *error = QStringLiteral("Неверная дата в имени файла: ") + name;
      return false;
    }
    *date = QDateTime(d, QTime(0, 0)).toString(QLatin1String(kStamp));
    return true;
  }
  bool ok = false;
  const QString changed = myfunc::GetFileDate(folder + name, &ok);
  const QDateTime t = ok ? ru::parseDateTime(changed) : QDateTime();
  *date = t.isValid() ? t.toString(QLatin1String(kStamp))
                      : QFileInfo(folder + name).lastModified().toString(QLatin1String(kStamp));
  return true;
}

Listing listFolder(const QSqlDatabase& db, const QString& folder) {
  Listing out;
  QString dir = folder;
  if (!dir.endsWith(u'/')) dir += u'/';
  const QStringList names = myfunc::GetFilesDir(dir, QStringLiteral("*.*"), false);
  out.found = int(names.size());
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT ExecuteFile, Id FROM MailPostAttach WHERE FileName = ? ORDER BY Id"));
  for (const QString& name : names) {
    FileRow row;
    row.name = name;
    q.addBindValue(name);
    if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
    if (q.next()) {
      row.status = q.value(0).toInt() != 0 ? QStringLiteral("Обработан") : QStringLiteral("Ошибка");
      row.id = q.value(1).toString();
    }
    q.finish();
    if (!postDateOf(dir, name, &row.date, &out.error)) return out;
    out.rows << row;
  }
  return out;
}

QString recordOutcome(const QSqlDatabase& db, const QString& name, const QString& id, bool accepted,
                      const QString& koments, QString* newId) {
  QSqlQuery q(db);
  if (!id.trimmed().isEmpty()) {
    q.prepare(QStringLiteral("UPDATE MailPostAttach SET ExecuteFile = ?, Koments = ? WHERE Id = ?"));
    q.addBindValue(accepted ? 1 : 0);
    q.addBindValue(accepted ? QStringLiteral("OK") : koments);
    q.addBindValue(id.trimmed().toLongLong());
  } else {
    // A file the mail tables do not know belongs to no letter.
    q.prepare(QStringLiteral(
        "INSERT INTO MailPostAttach (FileName, MailDown, IdReadMailPost, ExecuteFile, Koments) "
        "VALUES (?, 1, NULL, ?, ?)"));
    q.addBindValue(name);
    q.addBindValue(accepted ? 1 : 0);
    q.addBindValue(accepted ? QStringLiteral("Ok") : koments);
  }
  if (!q.exec()) return q.lastError().text();
  if (newId) *newId = id.trimmed().isEmpty() ? q.lastInsertId().toString() : id.trimmed();
  return {};
}

QString logPath(const QString& dataFolder, bool error, const QDate& day) {
  return dataFolder + (error ? QStringLiteral("/auto_log_error_") : QStringLiteral("/auto_log_")) +
         day.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(".txt");
}

Result runBatch(const QSqlDatabase& db, const Input& in, const Hooks& hooks) {
  Result res;
  QStringList& log = res.log;
  for (int i = 0; i < in.rows.size(); ++i) {
    const FileRow& row = in.rows[i];
    if (hooks.progress) hooks.progress(i);
    const QString path = in.folder + row.name;
    if (hooks.stopRequested && hooks.stopRequested()) {
      res.cancelled = true;
      return res;
    }
    if (row.name.isEmpty() || row.status == QStringLiteral("Обработан")) continue;
    try {
      reply::MailReplyContext ctx;
      ctx.koments3.clear();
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
      if (ctx.idpost_global3.isEmpty()) continue;
      if (!isWorkbook(row.name)) continue;
      log << QStringLiteral("Поиск шаблона и обработка файла: [") + row.name + u']';
      if (hooks.upload) hooks.upload(ctx, path);
      log << ctx.LogAutoMail;
      log << (ctx.true_read_file3 ? QStringLiteral("true_read_file3:[true]")
                                  : QStringLiteral("true_read_file3:[false]"));
      QString dbError, id = row.id;
      if (ctx.true_read_file3) {
        log << QStringLiteral("Запись в базу удачно обработанного файла:[") + row.name + u']';
        dbError = recordOutcome(db, row.name, row.id, true, QString(), &id);
        if (hooks.rowStatus) hooks.rowStatus(i, QStringLiteral("Обработан"), id);
        if (!dbError.isEmpty())
          log << QStringLiteral("Ошибка записи в базу:[") + dbError + QStringLiteral("][") + row.name + u']';
        ++res.processed;
        log << QStringLiteral("Обработка вложения прошла удачно:[") + row.name + u']';
      } else {
        ++res.failed;
        log << QStringLiteral("Запись в базу не удачно обработанного файла:[") + row.name + u']';
        dbError = recordOutcome(db, row.name, row.id, false, ctx.koments3, &id);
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
