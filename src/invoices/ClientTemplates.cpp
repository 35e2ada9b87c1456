#include "invoices/ClientTemplates.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "app/ServiceWait.h"
#include "sync/TemplateFields.h"

namespace tv::clienttpl {

namespace {

QString idText(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

void setError(QString* error, const QSqlQuery& q) {
  if (error) *error = q.lastError().text();
}

// One field's value for the field rows: a column for codes 1 to 10 and 13, a combo item
// for 11 and 12.
int fieldValue(const SaveInput& in, int code) {
  if (code == FieldFileCountry) return in.fileCountry;
  if (code == FieldCurrency) return in.currency;
  return in.roles.columnOf(code);
}

bool isComboField(int code) { return code == FieldFileCountry || code == FieldCurrency; }

bool insertField(QSqlQuery& q, qint64 templateId, const SaveInput& in, int code) {
  if (isComboField(code)) {
    q.prepare(QStringLiteral(
        "INSERT INTO ShablonsColsClient(IdShablonClient,IdDetails,ValueDetail) VALUES (?,?,?)"));
  } else {
    q.prepare(QStringLiteral(
        "INSERT INTO ShablonsColsClient(IdShablonClient,IdDetails,ValueDetail,TextDatail) VALUES (?,?,?,?)"));
  }
  q.addBindValue(templateId);
  q.addBindValue(code);
  q.addBindValue(fieldValue(in, code));
  if (!isComboField(code)) q.addBindValue(in.roles.headerTextOf(code));
  return q.exec();
}

}  // namespace

bool activeTemplates(const QSqlDatabase& db, QVector<TemplateRow>* out, QString* error) {
  out->clear();
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT ShablonNames, IdClients, Id, IdGlobal FROM ShablonsClient "
                             "WHERE DelTrue<>1 ORDER BY Id"))) {
    setError(error, q);
    return false;
  }
  while (q.next())
    out->append({idText(q.value(2)), q.value(0).toString(), idText(q.value(1)), idText(q.value(3))});
  return true;
}

TemplateFields readFields(const QSqlDatabase& db, const QString& templateId, bool onlyActive) {
  TemplateFields f;
  if (templateId.isEmpty()) return f;
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
                "SELECT ShablonsColsClient.ValueDetail, ShablonsColsClient.TextDatail, "
                "ShablonsColsClient.IdDetails FROM ShablonsClient "
                "INNER JOIN ShablonsColsClient ON ShablonsClient.Id = ShablonsColsClient.IdShablonClient "
                "INNER JOIN DetailClients ON ShablonsColsClient.IdDetails = DetailClients.Id "
                "WHERE ShablonsClient.Id = ?") +
            (onlyActive ? QStringLiteral(" AND ShablonsClient.DelTrue<>1") : QString()) +
            QStringLiteral(" ORDER BY ShablonsColsClient.Id"));
  q.addBindValue(templateId);
  if (!q.exec()) return f;
  while (q.next()) {
    f.found = true;
    const int value = q.value(0).toInt();
    const int code = q.value(2).toInt();
    if (code == FieldFileCountry) {
      f.fileCountry = value;
    } else if (code == FieldCurrency) {
      f.currency = value;
    } else if (int* col = f.roles.column(code)) {
      *col = value;
      *f.roles.headerText(code) = q.value(1).toString();
    }
  }
  return f;
}

bool matchesRow(const ClientRoles& roles, const ClientGridModel& grid, int headerRow) {
  auto found = [&](int code) {
    const int col = roles.columnOf(code);
    const QString text = roles.headerTextOf(code);
    if (col <= 0 || text.isEmpty() || !grid.inside(col, headerRow)) return false;
    return grid.cell(col, headerRow).contains(text);
  };
  if (!found(FieldTnved) || !found(FieldTninfo)) return false;
  for (int code : kColumnFields) {
    if (code == FieldTnved || code == FieldTninfo) continue;
    if (roles.columnOf(code) != 0 && !found(code)) return false;
  }
  return true;
}

int lastHeaderRow(int inl_client) { return (inl_client > 50 ? 50 : inl_client + 1) + 1; }

std::optional<Match> matchTemplate(const QSqlDatabase& db, const ClientGridModel& grid, int inl_client,
                                   const std::function<void(int headerRow)>& progress) {
  QVector<TemplateRow> rows;
  if (!activeTemplates(db, &rows)) return std::nullopt;
  // Each template's roles are read once; the rows are then tried one by one.
  QVector<TemplateFields> fields;
  fields.reserve(rows.size());
  for (const TemplateRow& row : rows) fields.append(readFields(db, row.id));
  const int last = lastHeaderRow(inl_client);
  for (int h = 1; h <= last; ++h) {
    if (progress) progress(h);
    for (qsizetype i = 0; i < rows.size(); ++i)
      if (fields[i].found && matchesRow(fields[i].roles, grid, h)) return Match{rows[i], fields[i].roles, h};
  }
  return std::nullopt;
}

QString textForm(const ClientRoles& roles, int fileCountry, int currency) {
  tplfields::Fields f;
  for (int code : kColumnFields) f.set(code, roles.columnOf(code), roles.headerTextOf(code));
  f.set(FieldFileCountry, fileCountry);
  f.set(FieldCurrency, currency);
  return tplfields::fieldList(tplfields::Producer::ClientSaver, f);
}

SaveResult saveTemplate(const QSqlDatabase& database, const SaveInput& in, const QDateTime& now) {
  SaveResult res;
  if (in.name.isEmpty() || in.clientId.isEmpty()) return res;
  QSqlDatabase db = database;
  if (!db.transaction()) {
    res.kind = SaveKind::Failed;
    res.error = db.lastError().text();
    return res;
  }
  QSqlQuery q(db);
  auto fail = [&] {
    res.kind = SaveKind::Failed;
    res.error = q.lastError().text();
    res.templateId.clear();
    db.rollback();
    return res;
  };

  if (in.templateId.isEmpty()) {
    q.prepare(
        QStringLiteral("INSERT INTO ShablonsClient(ShablonNames,DateShablon,IdClients) VALUES (?,?,?)"));
    q.addBindValue(in.name);
    q.addBindValue(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    q.addBindValue(in.clientId);
    if (!q.exec()) return fail();
    const qint64 id = q.lastInsertId().toLongLong();
    for (int code = 1; code <= 13; ++code)
      if (!insertField(q, id, in, code)) return fail();
    res.kind = SaveKind::Inserted;
    res.templateId = QString::number(id);
  } else {
    const qint64 id = in.templateId.toLongLong();
    for (int code = 1; code <= 13; ++code) {
      if (isComboField(code)) {
        q.prepare(QStringLiteral(
            "UPDATE ShablonsColsClient SET ValueDetail=? WHERE IdShablonClient=? AND IdDetails=?"));
        q.addBindValue(fieldValue(in, code));
      } else {
        q.prepare(
            QStringLiteral("UPDATE ShablonsColsClient SET ValueDetail=?, TextDatail=? WHERE "
                           "IdShablonClient=? AND IdDetails=?"));
        q.addBindValue(fieldValue(in, code));
        q.addBindValue(in.roles.headerTextOf(code));
      }
      q.addBindValue(id);
      q.addBindValue(code);
      if (!q.exec()) return fail();
      // A field row that is missing (a template that came from elsewhere without it)
      // is written anew, so that the user's choice is not lost.
      if (q.numRowsAffected() == 0 && !insertField(q, id, in, code)) return fail();
    }
    res.kind = SaveKind::Updated;
    res.templateId = in.templateId;
  }
  if (!db.commit()) {
    res.kind = SaveKind::Failed;
    res.error = db.lastError().text();
    res.templateId.clear();
    db.rollback();
  }
  return res;
}

bool setGlobalId(const QSqlDatabase& db, const QString& templateId, const QString& globalId, QString* error) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("UPDATE ShablonsClient SET IdGlobal=? WHERE Id=?"));
  q.addBindValue(globalId);
  q.addBindValue(templateId);
  if (q.exec()) return true;
  setError(error, q);
  return false;
}

bool listTemplates(const QSqlDatabase& db, const QString& clientId, QVector<ListRow>* out, QString* error) {
  out->clear();
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("SELECT Id, ShablonNames, IdGlobal FROM ShablonsClient WHERE IdClients=? AND DelTrue=0 "
                     "ORDER BY Id"));
  q.addBindValue(clientId);
  if (!q.exec()) {
    setError(error, q);
    return false;
  }
  while (q.next()) {
    bool ok = false;
    const qint64 global = q.value(2).toString().trimmed().toLongLong(&ok);
    out->append({idText(q.value(0)), q.value(1).toString(), ok ? global : 0});
  }
  return true;
}

bool markDeleted(const QSqlDatabase& db, const QString& templateId, QString* error) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("UPDATE ShablonsClient SET DelTrue=1 WHERE Id=?"));
  q.addBindValue(templateId);
  if (q.exec()) return true;
  setError(error, q);
  return false;
}

tv::service::Request deletionNotice(const QString& globalId, const QString& globalIdent) {
  tv::service::Request r;
  r.fields << QStringLiteral("ShabloDelCl=") + globalId << QStringLiteral("glident=") + globalIdent;
  r.readTimeoutMs = 5000;
  return r;
}

bool sendDeletionNotice(const QString& globalId, const QString& globalIdent) {
  const tv::service::Request request = deletionNotice(globalId, globalIdent);
  const tv::service::Result r = tv::waitOnWorker([request] { return tv::service::serviceRequest(request); });
  return !r.offline;
}

}  // namespace tv::clienttpl
