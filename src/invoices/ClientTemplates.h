#pragma once
// Client templates: which column of a client's workbook holds which invoice field, the
// header text standing in it, and the file-wide country and currency choices. Kept in
// the settings database (ShablonsClient, one row per template; ShablonsColsClient,
// thirteen field rows per template; DetailClients, the field dictionary), mirrored on
// the web service. Every statement takes its values as bound parameters: header texts
// come from the clients' files.
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

#include "invoices/ClientGrid.h"
#include "invoices/ClientRoles.h"
#include "service/ServiceRequest.h"

namespace tv::clienttpl {

// A template that is not marked deleted.
struct TemplateRow {
  QString id;        // ShablonsClient.Id as text
  QString name;      // ShablonNames
  QString clientId;  // IdClients
  QString globalId;  // IdGlobal (empty until uploaded)
};

// The templates not marked deleted, in table order (by Id). False and the database's
// error when the query fails.
bool activeTemplates(const QSqlDatabase& db, QVector<TemplateRow>* out, QString* error = nullptr);

// A template's field rows joined with the field dictionary.
struct TemplateFields {
  bool found = false;    // at least one field row
  ClientRoles roles;     // codes 1 to 10 and 13
  int fileCountry = -1;  // code 11, -1 when the row is missing
  int currency = -1;     // code 12, -1 when the row is missing
};
// `onlyActive`: a template marked deleted gives no rows.
TemplateFields readFields(const QSqlDatabase& db, const QString& templateId, bool onlyActive = true);

// Whether a template's roles stand in row `headerRow` of the grid: the code and the
// description columns must hold their header texts, every other assigned role too;
// roles left unassigned are not looked at. A text is found when it occurs in the cell
// (case-sensitive, as a part); an empty text is never found, nor one in a column beyond
// the grid.
bool matchesRow(const ClientRoles& roles, const ClientGridModel& grid, int headerRow);
// The last header row searched for a workbook whose first data row is `inl_client`:
// inl_client + 2, at most 51.
int lastHeaderRow(int inl_client);

struct Match {
  TemplateRow row;
  ClientRoles roles;
  int headerRow = 0;
};
// Finds the workbook's template: header rows from 1 to lastHeaderRow(inl_client), the
// lowest matching row winning and, within one row, the first template in table order.
// `progress(h)` is called before each header row.
std::optional<Match> matchTemplate(const QSqlDatabase& db, const ClientGridModel& grid, int inl_client,
                                   const std::function<void(int headerRow)>& progress = {});

// The text form sent to the service: one item per field in the order 1 to 10, 13, 11,
// 12; a column item "code#column#header text<e>", the combo items "code#index#<e>".
QString textForm(const ClientRoles& roles, int fileCountry, int currency);

struct SaveInput {
  QString name;        // shablon_name
  QString clientId;    // idclient_global
  QString templateId;  // idshabclient_global; empty: a new template
  ClientRoles roles;
  int fileCountry = 0;  // item of the file country combo
  int currency = 0;     // item of the currency combo
};
enum class SaveKind { Nothing, Inserted, Updated, Failed };
struct SaveResult {
  SaveKind kind = SaveKind::Nothing;
  QString templateId;  // the new template's id after an insert
  QString error;       // the database's error when Failed (nothing was written then)
};
// Insert (name and client set, no template id): the template row and its thirteen field
// rows in one transaction, the id taken from the insert itself. Update (all three set):
// the thirteen field rows in one transaction, a field row that is missing written anew.
// Anything else saves nothing.
SaveResult saveTemplate(const QSqlDatabase& db, const SaveInput& in, const QDateTime& now);
// Records the service's id of a template.
bool setGlobalId(const QSqlDatabase& db, const QString& templateId, const QString& globalId,
                 QString* error = nullptr);

// One line of the template list of a client.
struct ListRow {
  QString id;
  QString name;
  qint64 globalId = 0;  // IdGlobal as a whole number, 0 when empty
};
bool listTemplates(const QSqlDatabase& db, const QString& clientId, QVector<ListRow>* out,
                   QString* error = nullptr);
// Marks a template deleted (its rows stay).
bool markDeleted(const QSqlDatabase& db, const QString& templateId, QString* error = nullptr);

// The deletion notice: "ShabloDelCl=" + the template's service id, "glident=" + the
// workstation identity.
tv::service::Request deletionNotice(const QString& globalId, const QString& globalIdent);
// Sends it by the service convention (nothing when offline); the reply is not read.
// True when it was sent.
bool sendDeletionNotice(const QString& globalId, const QString& globalIdent);

}  // namespace tv::clienttpl
