#pragma once
// The batch of a post's reply files (the tools window's hidden "Дополнение" page): a
// folder listed with each file's post date and its status in the mail tables, then the
// mail upload run on every listed workbook not yet processed, each outcome recorded in
// MailPostAttach and the run written to the day's log file. Widget-free: the window
// supplies the hooks (the upload off its thread, the list and status panel updates).
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "requests/ReplyMatch.h"

namespace tv::replybatch {

struct FileRow {
  QString name;    // no folder
  QString date;    // the post date, "yyyy-MM-dd HH:mm:ss"
  QString status;  // "", "Обработан" or "Ошибка"
  QString id;      // MailPostAttach.Id of the same file name, or ""
};

// The post date of a file: a date between the first two "#" of its name (year-month-day
// with "-", day.month.year with "."); otherwise, and for a "#" text with neither, the
// file's modification date. False with `error` when a "#" text with "-" or "." is no
// date.
bool postDateOf(const QString& folder, const QString& name, QString* date, QString* error);

struct Listing {
  int found = 0;          // files in the folder
  QVector<FileRow> rows;  // the rows listed (all, or those before a bad date)
  QString error;  // "Неверная дата в имени файла: " + name when the listing stopped
};
// Lists the files (no sub-folders) of `folder` with their dates and statuses. Throws
// std::runtime_error on a database error.
Listing listFolder(const QSqlDatabase& db, const QString& folder);

// Where a file the mail tables do not know comes from: the batch's folder and post, and
// the file's post date.
struct Origin {
  QString folder;      // with its closing "/"
  QString postId;
  QString date;        // "yyyy-MM-dd HH:mm:ss"
  QString dataFolder;  // the data folder, whose "Mail" folder keeps the letters' files
};
// Records a file's outcome: an existing row (`id`) gets ExecuteFile 1 and "OK", or 0 and
// the reason. A file the mail tables do not know gets a letter of the batch's post, dated
// with the file's post date and hidden from the mail lists, a copy in that letter's
// folder and a new attachment row of that letter, whose Id goes to `newId`: the list of
// unprocessed files then shows it with its post and can process it. "" on success, else
// the error's text.
QString recordOutcome(const QSqlDatabase& db, const QString& name, const QString& id, bool accepted,
                      const QString& koments, const Origin& origin, QString* newId = nullptr);

struct Hooks {
  std::function<void(reply::MailReplyContext&, const QString& path)> upload;  // the mail upload
  std::function<bool()> stopRequested;
  std::function<void(int row)> progress;
  // the row's new status and its MailPostAttach.Id
  std::function<void(int row, const QString& status, const QString& id)> rowStatus;
  std::function<void(const QString&)> panInfo;
};
struct Input {
  QString folder;  // with its closing "/"
  QVector<FileRow> rows;
  QString postId, postName;
  QString dataFolder;  // where the log files go
  QDate today;
};
struct Result {
  bool cancelled = false;
  int processed = 0, failed = 0;
  QStringList log;
};
// Runs the batch on the calling thread; the hooks are called there.
Result runBatch(const QSqlDatabase& db, const Input& in, const Hooks& hooks);

// Tests put their own upload in place of the mail upload of the window's batch (an empty
// function restores it).
void setUploadForTests(std::function<void(reply::MailReplyContext&, const QString&)> upload);

// "auto_log_" / "auto_log_error_" + dd.MM.yyyy + ".txt" in `dataFolder`.
QString logPath(const QString& dataFolder, bool error, const QDate& day);

}  // namespace tv::replybatch
