#pragma once
// The batch minimum-value requests: for every row of a client book at once, the
// statistics minima of the Russian base ("ANMINRF="), of the Belarusian base
// ("ANMINRB=") and a comparison ("ANALIZ3="). The reply is cut into pieces ending with
// "<RIEND>"; each piece that names its row between "<RI>" and "</RI>" becomes that row's
// text whole, a later piece replacing an earlier one. A piece whose row is not a whole
// number or lies outside the array is skipped; text after the last "<RIEND>" is lost.
#include <QString>
#include <QStringList>
#include <functional>

#include "analysis/AnalysisSettings.h"
#include "invoices/InvoiceBatch.h"

namespace tv::minvalues {

// Where one request writes: the per-row texts, the note of an empty reply, and the
// status panel's text of a failed post.
struct Targets {
  QStringList* rows = nullptr;
  QString* note = nullptr;                        // nullptr: the comparison sets no note
  std::function<void(const QString&)> showError;  // "Ошибка:" + message
};

// The form fields of each request, in order.
QStringList fieldsRF(const QString& ident, const QString& batch, const AnalysisSettings& s);
QStringList fieldsRB(const QString& ident, const QString& batch, const AnalysisSettings& s);
QStringList fieldsRBRF(const QString& ident, const QString& batch);

// Spreads a reply over the rows.
void readReply(const QString& reply, QStringList& rows);

// The three requests: nothing is sent and nothing changes without a connection.
void FindMinRF(const invoice::LookupContext& c, const QString& batch, const AnalysisSettings& s,
               const Targets& t);
void FindMinRB(const invoice::LookupContext& c, const QString& batch, const AnalysisSettings& s,
               const Targets& t);
void FindMinRBRF(const invoice::LookupContext& c, const QString& batch, const Targets& t);

}  // namespace tv::minvalues
