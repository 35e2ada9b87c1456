/*
 * Turns a risk list sheet into insert statements, with the headings in row 1 and the data from row
 * 2 on. statements() finds the brand column, splits each row's reference and adds one statement
 * per filled country cell. insertStatement() passes every value through quoted() or
 * bareOrQuoted(). Nothing is sent from here and no state is kept.
 */
#include "prices/RiskList.h"

namespace tv::risklist {

// In "10/150324/7" the slashes stand at 2 and 9: number "10", date text "150324" turned into
// "15.03.2024", prefix "7". Without a second slash the prefix stays empty; a date text under four
// characters is kept unchanged.
Reference splitReference(const QString& text) {
  Reference r;
  const qsizetype a = text.indexOf(u'/');
  if (a < 0) {
    r.number = text;
    return r;
  }
  const qsizetype b = text.indexOf(u'/', a + 1);
  r.number = text.left(a);
  QString d = b < 0 ? text.mid(a + 1) : text.mid(a + 1, b - a - 1);
  r.prefix = b < 0 ? QString() : text.mid(b + 1);
  // a "." after the second digit and ".20" after the fourth
  if (d.size() >= 4) d = d.left(2) + u'.' + d.mid(2, 2) + QStringLiteral(".20") + d.mid(4);
  r.date = d;
  return r;
}

QString quoted(const QString& value) {
  QString v = value;
  // Goes first, so a CR LF pair gives one blank and not two.
  v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  v.replace(u'\r', u' ');
  v.replace(u'\n', u' ');
  v.replace(u'\\', QStringLiteral("\\\\"));
  v.replace(u'"', QStringLiteral("\"\""));
  return u'"' + v + u'"';
}

QString bareOrQuoted(const QString& value) {
  bool digits = !value.isEmpty();
  for (QChar c : value)
    if (c < u'0' || c > u'9') digits = false;
  return digits ? value : quoted(value);
}

QString insertStatement(const Statement& s) {
  return QStringLiteral(
             "INSERT INTO Rsk (Rsk, Pref, DataRsk, Tnvd, IdCountry, Znach, Brand, Alpha2) VALUES (") +
         bareOrQuoted(s.number) + QStringLiteral(", ") + bareOrQuoted(s.prefix) + QStringLiteral(", ") +
         quoted(s.date) + QStringLiteral(", ") + bareOrQuoted(s.code) + QStringLiteral(", ") +
         bareOrQuoted(s.countryId) + QStringLiteral(", ") + quoted(s.level) + QStringLiteral(", ") +
         quoted(s.brand) + QStringLiteral(", ") + quoted(s.alpha2) + QStringLiteral(");");
}

QVector<int> countryColumns(int cols) {
  QVector<int> out;
  for (int c = 3; c <= cols - 2; ++c) out << c;
  return out;
}

QStringList statements(const Sheet& sheet, const QVector<QString>& countryIds) {
  QStringList out;
  // 0 means that no such heading was found, and the brand is then empty.
  int brandCol = 0;
  for (int c = 1; c <= sheet.cols; ++c)
    if (sheet.at(1, c) == u"Naim_SPR") brandCol = c;
  const QVector<int> countries = countryColumns(sheet.cols);
  for (int r = 2; r <= sheet.rows; ++r) {
    const Reference ref = splitReference(sheet.at(r, 1));
    const QString brand = brandCol ? sheet.at(r, brandCol) : QString();
    const QString code = sheet.at(r, 2);
    for (int c : countries) {
      const QString level = sheet.at(r, c);
      if (level.isEmpty()) continue;
      out << insertStatement(
          {ref.number, ref.prefix, ref.date, code, countryIds.value(c), level, brand, sheet.at(1, c)});
    }
  }
  return out;
}

}  // namespace tv::risklist
