#pragma once
// The tariff exported as a pseudographic plain-text table ("¦" between the cells): its
// rows with units and rates, the group headings, the reference system's comments, the
// numbered footnotes and the temporary rates. Rows are only added; the tree columns
// come from the derivation.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace tv::build {

class RunState;

struct TextRow {
  QString code, name, unit, rate, groupId, comment;
};

struct TextTempRate {
  QString marker, rate, first, last;
};

struct TextTariffParse {
  QStringList comments;
  QVector<TextRow> rows;
  QVector<QPair<QString, QString>> footnotes;  // marker ("<1>"), text
  QVector<TextTempRate> rates;
};

// The group of a heading line: its Id, "" when no group has that name, nullopt when the
// database could not be read.
using GroupLookup = std::function<std::optional<QString>(const QString& heading)>;

// Pass 1 over the lines. The row still being gathered when the lines end is stored.
// False when a lookup failed (*error) or the run was stopped.
bool parseTextTariff(const QStringList& lines, const GroupLookup& lookup, TextTariffParse* out,
                     QString* error, RunState* run = nullptr);

// Pass 2 and the writes in one transaction: the references, the rows inserted, the
// temporary rates applied, with the phase headings and log lines. False when a
// database error rolled everything back (run.fail) or the run was stopped.
bool writeTextTariff(QSqlDatabase db, TextTariffParse& parse, const QString& now, RunState& run);

}  // namespace tv::build
