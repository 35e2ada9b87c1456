/*
 * Sends locally stored client and post templates to the service and writes the ids it answers with
 * into the local rows. Work passes through shared globals rather than arguments: each sync loop
 * loads one row into inv() or requests(), puts the field text there, calls the save routine and
 * reads the id back from the same place. Client requests are built here, post ones go through
 * posttpl. The client loop takes only rows without a service id, while the post loop also sends
 * rows that have one.
 */
#include "sync/TemplateUpload.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>

#include "app/Messages.h"
#include "app/ServiceWait.h"
#include "app/ShellGlobals.h"
#include "common/Seams.h"
#include "common/myfunc.h"
#include "invoices/InvoiceGlobals.h"
#include "requests/PostTemplates.h"
#include "requests/RequestsGlobals.h"
#include "service/ServiceRequest.h"
#include "sync/TemplateFields.h"

namespace tv::tplsync {

namespace {

void statusLine(const QString& text) { sendMessage(Target::Main, kMsgShowMainInfo, text); }

// Adding and updating differ only in the first pair: the template's name for an add, its service
// id for an update. The client id and the field text are read from inv() at the moment of the
// call, so both must be set before it.
service::Request clientRequest(const QString& key, const QString& keyValue) {
  const auto& g = inv();
  service::Request req;
  req.readTimeoutMs = 5000;
  req.fields = {key + u'=' + keyValue, QStringLiteral("glident=") + shell().identity.global_ident,
                QStringLiteral("IdClients=") + g.idclient_global,
                QStringLiteral("TextGlobal=") + g.gl_client_text};
  return req;
}

}  // namespace

// Takes its input from inv() and leaves the new service id in id_global_shablon. An empty id
// afterwards is the only sign of failure the caller gets, whether the client was missing, the
// connection was down, the request failed or the body did not pass JustDigits.
void SaveClientShablonGlobal() {
  auto& g = inv();
  // Cleared before the first return, so an id from an earlier template cannot be taken for this
  // one's.
  g.id_global_shablon.clear();
  if (g.idclient_global.isEmpty()) return;
  if (!Connectivity::online()) {
    statusLine(QStringLiteral("Нет соединения с интернетом"));
    return;
  }
  // on the window thread the request runs on a pool thread while the windows stay live
  const service::Request req = clientRequest(QStringLiteral("ShablonClientAdd"), g.shablon_name);
  // The lambda holds its own copy of the finished request, so building it from the globals is over
  // before the worker starts.
  const service::Result r = waitOnWorker([req] { return service::serviceRequest(req); });
  // A failed request is dropped: no id, and the next start sends the template again.
  if (r.ok && myfunc::JustDigits(r.body)) g.id_global_shablon = r.body;
}

// Needs the id of a template the service already knows. Completed rests on r.ok alone; the reply
// body is not looked at.
ClientUpdate UpdateClientShablonGlobal() {
  const auto& g = inv();
  if (g.id_global_shablon.isEmpty()) return ClientUpdate::NotSent;
  if (!Connectivity::online()) {
    statusLine(QStringLiteral("Нет соединения с интернетом"));
    return ClientUpdate::NotSent;
  }
  const service::Request req = clientRequest(QStringLiteral("ShablonClientUp"), g.id_global_shablon);
  const service::Result r = waitOnWorker([req] { return service::serviceRequest(req); });
  // Tested before r.ok, so a connection found missing during the request counts as NotSent, the
  // same as one missing beforehand, and not as Failed.
  if (r.offline) return ClientUpdate::NotSent;
  return r.ok ? ClientUpdate::Completed : ClientUpdate::Failed;
}

// Uploads each client template that has no service id yet, one request at a time. The two index
// arguments stand in for a country or currency the template has no field row for. Unless the first
// query fails, the working values in inv() are emptied at the end even when there was nothing to
// upload, so a caller must not rely on them afterwards.
void SyncClientShablon(const QSqlDatabase& db, int countryIndex, int currencyIndex) {
  struct Row {
    QString id, name, clientId;
  };
  // The rows are copied out and the query is closed before the loop, which updates the same table
  // and waits on the service between rows.
  QVector<Row> rows;
  {
    QSqlQuery q(db);
    // An empty IdGlobal is no service id either.
    if (!q.exec(QStringLiteral("SELECT Id, ShablonNames, IdClients, IdGlobal FROM ShablonsClient "
                               "WHERE (IdGlobal IS NULL OR IdGlobal = '') AND COALESCE(DelTrue, 0) = 0 "
                               "ORDER BY Id"))) {
      shell().start.LogSync.append(QStringLiteral("Ошибка чтения шаблонов клиента:") + q.lastError().text());
      return;
    }
    while (q.next()) rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
  }
  auto& g = inv();
  for (const Row& row : rows) {
    g.idshabclient_global = row.id;
    g.idclient_global = row.clientId;
    g.shablon_name = row.name;
    g.id_global_shablon.clear();
    // A row without a client is passed over; its IdGlobal stays empty, so the next run selects it
    // again.
    if (g.idclient_global.isEmpty() || g.idshabclient_global.isEmpty()) continue;
    ClientRoles roles;  // this template's roles alone
    // The flags tell a stored 0 from no row at all: with countryIndex 4, a stored 0 is sent as 0,
    // and only a missing row is sent as 4.
    bool hasCountry = false, hasCurrency = false;
    int country = 0, currency = 0;
    QSqlQuery f(db);
    // The join drops field rows whose code is not in DetailClients. With the order by Id, the last
    // of several rows for one code wins.
    f.prepare(
        QStringLiteral("SELECT c.IdDetails, c.ValueDetail, c.TextDatail FROM ShablonsColsClient c "
                       "INNER JOIN DetailClients d ON c.IdDetails = d.Id WHERE c.IdShablonClient = ? "
                       "ORDER BY c.Id"));
    f.addBindValue(row.id.toLongLong());
    if (f.exec()) {
      while (f.next()) {
        const int code = f.value(0).toInt();
        const int value = f.value(1).toInt();
        if (code == FieldFileCountry) {
          hasCountry = true;
          country = value;
        } else if (code == FieldCurrency) {
          hasCurrency = true;
          currency = value;
        } else if (code >= 1 && code <= 10) {
          *roles.column(code) = value;
          *roles.headerText(code) = f.value(2).toString();
        }
      }
    }
    tplfields::Fields fields;
    for (int code = 1; code <= 10; ++code) fields.set(code, roles.columnOf(code), roles.headerTextOf(code));
    fields.set(FieldFileCountry, hasCountry ? country : countryIndex);
    fields.set(FieldCurrency, hasCurrency ? currency : currencyIndex);
    // Must be in place before the save call, which reads the text from inv().
    g.gl_client_text = tplfields::fieldList(tplfields::Producer::ClientSync, fields);
    SaveClientShablonGlobal();
    if (!g.id_global_shablon.isEmpty()) {
      QSqlQuery u(db);
      u.prepare(QStringLiteral("UPDATE ShablonsClient SET IdGlobal = ? WHERE Id = ?"));
      u.addBindValue(g.id_global_shablon);
      u.addBindValue(row.id.toLongLong());
      if (!u.exec())
        shell().start.LogSync.append(QStringLiteral("Ошибка записи шаблона клиента:[") +
                                     u.lastError().text() + u']');
    }
  }
  // The working values are left as the upload found no template: roles 0, texts empty.
  g.clearRoles();
  g.idshabclient_global.clear();
  g.idclient_global.clear();
  g.shablon_name.clear();
  g.id_global_shablon.clear();
  g.gl_client_text.clear();
}

// Sends every undeleted post template, with or without a service id, and compares the id that
// comes back with the stored one to decide whether the local row needs writing.
void SyncPostShablon(const QSqlDatabase& db) {
  auto& log = shell().start.LogSync;
  struct Row {
    QString id, name, postId, file, globalId;
  };
  QVector<Row> rows;
  {
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT Id, ShablonNames, IdPost, FileExcel, IdGlobal FROM ShablonsPost "
                              "WHERE COALESCE(DelTrue, 0) = 0 ORDER BY Id"))) {
      while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toString()});
    } else {
      log.append(QStringLiteral("Ошибка чтения шаблонов поста:") + q.lastError().text());
    }
  }
  auto& g = requests();
  for (const Row& row : rows) {
    // The id the row had before the call, kept apart from id_global_post_shablon so the two can be
    // compared afterwards.
    g.id_global_post_shablon_repair = row.globalId;
    g.idshabpost_global = row.id;
    g.idpost_global = row.postId;
    g.shablon_post_name = row.name;
    g.file_excel_post_global = row.file;
    g.id_global_post_shablon.clear();
    if (g.idshabpost_global.isEmpty()) continue;
    tplfields::Fields fields;
    // Gives a column without a field row the item "5#0#<e>" instead of "5##<e>". The two selectors
    // get no such default and no fallback index: without a row their value stays empty.
    for (int code = 1; code <= 9; ++code) fields.set(code, 0);
    QSqlQuery f(db);
    f.prepare(
        QStringLiteral("SELECT c.IdDetails, c.ValueDetails, c.TextDatail FROM ShablonsCols c "
                       "INNER JOIN DetailZapros d ON d.Id = c.IdDetails WHERE c.IdShablonPost = ? "
                       "ORDER BY c.ID"));
    f.addBindValue(row.id.toLongLong());
    if (f.exec()) {
      while (f.next()) {
        const int code = f.value(0).toInt();
        if (code >= 1 && code <= 9) {
          fields.set(code, f.value(1).toInt(), f.value(2).toString());
        } else if (code == posttpl::kCountryFormCode || code == posttpl::kCurrencyFormCode) {
          fields.value[code] = f.value(1).toString();  // the stored text, empty when null
        }
      }
    }
    g.gl_post_text = tplfields::fieldList(tplfields::Producer::PostSync, fields);
    posttpl::SavePostShablonGlobal();
    // The row is written only when the id is new. With 57 stored, an answer of 61 replaces it, an
    // answer of 57 is only logged as checked, and an empty answer leaves the row alone.
    if (!g.id_global_post_shablon.isEmpty() && g.id_global_post_shablon != g.id_global_post_shablon_repair) {
      QSqlQuery u(db);
      // The IdPost condition keeps the id off a row that was given to another post after the rows
      // were read.
      u.prepare(QStringLiteral("UPDATE ShablonsPost SET IdGlobal = ? WHERE Id = ? AND IdPost = ?"));
      u.addBindValue(g.id_global_post_shablon);
      u.addBindValue(row.id.toLongLong());
      u.addBindValue(row.postId);
      if (!u.exec())
        log.append(QStringLiteral("Ошибка записи шаблона поста:[") + u.lastError().text() + u']');
      // An earlier id means the template was replaced on the service; none means this was its
      // first upload.
      if (!g.id_global_post_shablon_repair.isEmpty())
        log.append(QStringLiteral("Обновлен шаблон:[") + row.id + QStringLiteral("]: склада:[") + row.postId +
                   u']');
      else
        log.append(QStringLiteral("Шаблон склада ") + row.postId + QStringLiteral(" загружен на сервер:") +
                   row.id);
    } else if (g.id_global_post_shablon == g.id_global_post_shablon_repair) {
      log.append(QStringLiteral("Проверен шаблон:[") + row.id + QStringLiteral("]: склада:[") + row.postId +
                 QStringLiteral("]!"));
    }
    // Emptied after each template, inside the loop, so with no rows the values in requests() stay
    // as they were, unlike in the client routine.
    g.gl_post_text.clear();
    g.id_global_post_shablon.clear();
    g.shablon_post_name.clear();
    g.idpost_global.clear();
    g.idshabpost_global.clear();
    g.file_excel_post_global.clear();
    g.id_global_post_shablon_repair.clear();
  }
  const QString done = QStringLiteral("Шаблоны складов загружены на сервер!");
  statusLine(done);
  sendMessage(Target::Sync, kMsgShowInfoLoad, done);
}

}  // namespace tv::tplsync
