#pragma once
// Templates brought back from the service at every start (and after a client template
// was changed): a service template that no local row carries is added, for a post
// template with its workbook; a local template of the same owner and service id whose
// date differs from the service's is refreshed. Nothing is deleted. Nothing here touches
// a widget; texts go by message, so any thread may call.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

namespace tv::tpldown {

// A stored DateShablon as the comparison sees it: "dd.MM.yyyy H:mm:ss", the date alone
// at midnight, "" when null. A text that is no date is given back as it is.
QString localDateText(const QVariant& stored);
// The service's DN ("dd.MM.yyyy H:mm:ss", "dd.MM.yyyy" or ISO) as the stored form
// "yyyy-MM-dd HH:mm:ss"; nothing when it is none of them.
std::optional<QString> storedDate(const QString& dn);
// The local name of a served workbook: FL up to the first "." + id; "" when FL does not
// hold it or the name is not a plain file name.
QString workbookFileName(const QString& fl, const QString& id);
// The size shown for a download, "0.0#" with a decimal comma.
QString sizeText(double megabytes);

struct Hooks {
  std::function<void(qint64)> progressMax;  // the size announced for a new workbook (1026)
  std::function<void(qint64)> progress;     // bytes received of a new workbook's GET
  int newPauseMs = 500;                     // before the GET of a new workbook
  int refreshPauseMs = 1000;                // before the GET of a refreshed one
};

// One template of a service list reply: <ID>, <SN>, <DN>, the owner (<ICL> client or
// <IPT> post) and, for a post template, <FL> (the workbook's name on the service).
struct ServiceTemplate {
  QString id, name, date, owner, file;
};
// One field row of a detail reply, as the service sent it: <IDD>, <VLN>, <TDS>.
struct TemplateField {
  QString idd, vln, tds;
};

// Start-up step 8, download half (and the client saver's follow-up).
void Sync2ClientShablon(const QSqlDatabase& db);
// Start-up step 9, download half.
void Sync2PostShablon(const QSqlDatabase& db, const Hooks& hooks);

// The four workers of the list routines.
// Adds the client template `t` with the field rows `fields`; false when nothing was added.
bool ShablonNewGlobal(const QSqlDatabase& db, const ServiceTemplate& t, const QVector<TemplateField>& fields);
// Refreshes the local client template `localId` from `t` (name, date, client, the field
// rows it has).
bool ShablonUpGlobal(const QSqlDatabase& db, qint64 localId, const ServiceTemplate& t,
                     const QVector<TemplateField>& fields);
// Adds the post template `t` with its fields and its workbook, or nothing at all.
void ShablonNewPostGlobal(const QSqlDatabase& db, const ServiceTemplate& t, const Hooks& hooks);
// Refreshes the local post template `localId` from `t`: the workbook replaced in one
// step, and the row (name, date, workbook name) and field rows only once the new
// workbook is in place. A workbook that cannot be fetched leaves the template as it was,
// date included, so the next run tries again. False when the template was not refreshed.
bool ShablonUpPostGlobal(const QSqlDatabase& db, qint64 localId, const ServiceTemplate& t,
                         const Hooks& hooks);

}  // namespace tv::tpldown
