#pragma once
// The post template store: a ShablonsPost row, its twelve ShablonsCols rows (field
// codes 1..12) and its own copy of the post's workbook in the data folder's ExcelShablon
// folder. Saving (new or changed, with the upload to the service), removal on the
// service, and the consistency pass of every start. Nothing here touches a widget; the
// main window's members in FormMainRequests.cpp read the controls and call in.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "requests/RequestsGlobals.h"

class QWidget;

namespace tv {
class LogLines;
}

namespace tv::posttpl {

// Field codes that name a column (10 and 11 are the country and currency forms).
inline constexpr int kColumnCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12};
inline constexpr int kCountryFormCode = 10;
inline constexpr int kCurrencyFormCode = 11;

// One template's fields, indexed by field code: col[code] is the column (or, for 10 and
// 11, the form index), txt[code] the header text.
struct PostLayout {
  int col[13] = {};
  QString txt[13];
};

// The layout of request book `book` (its column roles and header texts) with the two
// form indexes.
PostLayout layoutOfBook(const RequestsGlobals& g, int book, int countryForm, int currencyForm);
// Sets the role of a column field code on book `book` (other codes are ignored). The
// per-book arrays grow as needed.
void setRole(RequestsGlobals& g, int book, int code, int column, const QString& text);
// The column and header text of a field code on a book (0 and "" when none).
int roleColumn(const RequestsGlobals& g, int book, int code);
QString roleText(const RequestsGlobals& g, int book, int code);

// The field list the service stores: codes 1..9 and 12 as "code#column#text<e>", then
// "10#form#<e>" and "11#form#<e>".
QString fieldList(const PostLayout& layout);

// The template folder: the data folder + "/ExcelShablon".
QString templateFolder();
// A bare file name: not empty, no "/", "\", NUL, "..", nor a drive letter.
bool isBareName(const QString& name);
// The full path of a template workbook inside `folder`: the exact name, else the one
// entry whose name differs from it only in letter case. "" when the name is not bare,
// when no such file exists, or when several entries differ only in case.
QString resolveWorkbook(const QString& folder, const QString& fileExcel);
// "exlpost" + id + "." + the extension of the source name (a bare "." without one).
QString workbookName(const QString& id, const QString& sourcePath);
// Copies a workbook byte for byte to folder/name through a temporary file; the folder
// is created when missing. False with a Russian reason on failure.
bool copyWorkbook(const QString& source, const QString& folder, const QString& name, QString* error);

// Saving the rows of a template.
struct SaveInput {
  QString name;        // ShablonNames
  QString postId;      // IdPost
  QString templateId;  // "" for a new template
  PostLayout layout;
};
struct SaveResult {
  enum class Kind { Nothing, Inserted, Updated, Failed } kind = Kind::Nothing;
  QString templateId;
  int updatedRows = 0;  // field rows changed by an update
  QString error;
};
// A new template: its row and twelve field rows in one transaction (codes 1..9, 10, 11,
// 12). A changed template: DateShablon and the existing field rows (a missing row is not
// created). A database error rolls everything back.
SaveResult saveRows(const QSqlDatabase& db, const SaveInput& in, const QDateTime& now);
// FileExcel of the template row (Id and IdPost).
bool setFileExcel(const QSqlDatabase& db, const QString& id, const QString& postId, const QString& file,
                  QString* error);
// IdGlobal and DateShablon of the template row (Id and IdPost).
bool storeGlobalId(const QSqlDatabase& db, const QString& id, const QString& postId, const QString& globalId,
                   const QDateTime& now, QString* error);

// The whole save of the current template from the working state (shablon_post_name,
// idpost_global, idshabpost_global, file_excel_shablon) and the roles of `page`:
// rows, the workbook copy, the upload and the closing message. Errors go to the
// standard error box; nothing is thrown. False when an error ended the save. Window thread.
bool savePostShablon(int page, int countryForm, int currencyForm, QWidget* owner = nullptr);

// The two uploads of the current template (state in requests()). Any thread: status
// texts go to the main window's status line by message, log lines to LogSync.
void SavePostShablonGlobal();
void UpdatePostShablonGlobal();

// Removes a template on the service. Offline: nothing is sent. A final status 302
// counts as success; any other failure is thrown (std::runtime_error, Russian text).
void DelShablonPost(const QString& idglobal);

// The consistency pass over every template: removed rows, rows without a usable
// workbook and stray workbooks go. Runs on the calling thread's own connection.
void RebuildShablonPost(const QSqlDatabase& db, const QString& folder, LogLines& log);

}  // namespace tv::posttpl
