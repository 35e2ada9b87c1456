#pragma once
// The risk list workbook turned into insert statements for the service's table of risk
// profiles: one statement per filled country cell of a row.
#include <QString>
#include <QStringList>
#include <QVector>

namespace tv::risklist {

// The parts of a profile reference "number/ddmmyy/prefix"; the date as "dd.mm.20yy".
struct Reference {
  QString number, date, prefix;
};
Reference splitReference(const QString& text);

// A text literal in double quotes: every '"' doubled, every backslash doubled (the
// service's database reads a backslash as an escape), line breaks turned into blanks.
QString quoted(const QString& value);
// Plain digits stay bare; anything else becomes a quoted literal.
QString bareOrQuoted(const QString& value);

struct Statement {
  QString number, prefix, date, code, countryId, level, brand, alpha2;
};
QString insertStatement(const Statement& s);

// The sheet as read: cells[r][c] for r, c from 1 (index 0 unused), "" for an empty or
// error cell.
struct Sheet {
  int rows = 0, cols = 0;  // last used row and column
  QVector<QStringList> cells;
  QString at(int r, int c) const {
    return r >= 1 && r < cells.size() && c >= 1 && c < cells[r].size() ? cells[r][c] : QString();
  }
};
// The statements of a sheet; countryIds[c] is the id of country column c.
QStringList statements(const Sheet& sheet, const QVector<QString>& countryIds);
// The country columns: 3 to cols - 2 (none for five columns or fewer... but one, column
// 3, for exactly five).
QVector<int> countryColumns(int cols);

}  // namespace tv::risklist
