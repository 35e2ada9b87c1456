/*
 * Turns the typed search text into a request and the records of the reply into grid rows, and
 * supplies the rules the grid paints by. prepareText decides between a code and a name search; its
 * results are meant for SearchParams, from which searchRequest picks the field names. The grid
 * uses the rest while painting: rowState for colours, wrapName for lines, wordSpan and codePrefix
 * for highlights. The functions keep no state and work on the values passed in, apart from the
 * stop-word list read by prepareText.
 */
#include "prices/ItsSearch.h"

#include "common/myfunc.h"
#include "nomenclature/TnvedStore.h"
#include "service/Tags.h"

namespace tv::its {

namespace {

bool allDigits(const QString& s) {
  // Empty text is not a number; otherwise a blank search would leave prepareText early as a code.
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

QString tag(const QString& name, const QString& record) {
  return myfunc::FindTag2(u'<' + name + u'>', QStringLiteral("</") + name + u'>', record);
}

bool isBreak(QChar c) { return c == u' ' || c == u'-' || c == u',' || c == u'.'; }
// Unlike isBreak, a hyphen does not end a word here: a name may wrap after it, but the highlight
// covers both halves.
bool isWordEnd(QChar c) { return c == u' ' || c == u',' || c == u'.'; }

// Cuts the first line of at most 36 characters off text: after the last break
// character among the first 35, or hard at 36.
QString cutLine(QString& text) {
  // Reading index 34 needs at least 35 characters; wrapName calls this with more than 36. The
  // break character stays at the end of the line, so the pieces joined together give the whole
  // name again.
  int p = 36;
  for (int i = 34; i >= 0; --i)
    if (isBreak(text.at(i))) {
      p = i + 1;
      break;
    }
  const QString line = text.left(p);
  text = text.mid(p);
  return line;
}

}  // namespace

PreparedText prepareText(const QString& editText) {
  PreparedText out;
  QString t = editText.toLower();
  // A text of blanks only is no search text at all (the whole-period search), however
  // many blanks it has; otherwise it would become a search for the "#"-joined empty stems.
  if (t.size() < 2 || t.count(u' ') == t.size()) t.remove(u' ');
  // A code search leaves text_word2 empty and wordsReplaced false, which tells the caller that no
  // new word list was made.
  if (allDigits(t)) {
    out.its_text_find = 1;
    out.its_fnd = t;
    return out;
  }
  out.its_text_find = 0;
  QString bare = t;
  bare.remove(u' ');
  // Digits with blanks between them, such as "12 34", are neither a code nor split into stems:
  // they are sent as typed in a name search. A single letter is not stemmed either.
  if (t.size() > 1 && !allDigits(bare)) {
    const QStringList& stop = predlog();
    QStringList words;
    for (const QString& piece : t.split(u' '))
      if (!stop.contains(piece)) words << piece;
    QStringList stems;
    for (const QString& w : words) stems << myfunc::WordStem(w);
    out.text_word2 = words;
    out.wordsReplaced = true;
    t = stems.join(u'#');
  }
  out.its_fnd = t;
  // Also reached when the stop list removes all the words, since joining no stems gives empty
  // text.
  if (t.isEmpty()) out.its_text_find = 1;  // the whole-period search
  return out;
}

QStringList postIdsNamed(const QString& name, const QStringList& ids, const QStringList& names) {
  QStringList out;
  // The lists are parallel; the shorter one sets the end, so lists of unequal length are not
  // overrun.
  for (int j = 0; j < ids.size() && j < names.size(); ++j)
    if (names[j] == name) out << ids[j];
  return out;
}

service::Request searchRequest(const SearchParams& p) {
  service::Request r;
  r.readTimeoutMs = 10000;
  r.acceptCharset = QStringLiteral("utf8");
  r.decoding = service::ReplyDecoding::Text;
  r.fields << (p.byCode ? QStringLiteral("FNDGL=") : QStringLiteral("FNDGL2=")) + p.identity;
  // Empty text sends no search field at all, which leaves the country, posts and dates to narrow
  // the result.
  if (!p.its_fnd.isEmpty())
    r.fields << (p.byCode ? QStringLiteral("TNITS=") : QStringLiteral("TNNAM=")) + p.its_fnd;
  if (!p.countryId.isEmpty()) r.fields << QStringLiteral("COUNTRY=") + p.countryId;
  for (const QString& id : p.postIds) r.fields << QStringLiteral("POSTL=") + id;
  if (p.withDate) {
    const QString f = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    r.fields << QStringLiteral("DTOT=") + p.from.toString(f) << QStringLiteral("DTDO=") + p.to.toString(f);
  }
  return r;
}

int recordNumber(const QString& message) {
  bool ok = false;
  const int n =
      myfunc::FindTag2(QStringLiteral("<NN>"), QStringLiteral("</NN>"), message).trimmed().toInt(&ok);
  // Zero is a valid answer, sent by runSearch for an empty result, so a missing or unreadable
  // number needs -1.
  return ok ? n : -1;
}

QStringList rowFields(const QString& record) {
  QStringList f(kFields);
  f[0] = QString::number(recordNumber(record));
  const QString code = tag(QStringLiteral("TN"), record);
  f[1] = code.isEmpty() ? QString() : myfunc::FormatTnv(code);
  f[2] = tag(QStringLiteral("NT"), record);
  f[3] = tag(QStringLiteral("ITS"), record);
  f[5] = tag(QStringLiteral("DBG"), record);
  f[20] = tag(QStringLiteral("DBE"), record);
  f[17] = tag(QStringLiteral("IZM"), record);
  f[10] = tag(QStringLiteral("IPS"), record);
  f[11] = tag(QStringLiteral("CNR"), record);
  f[12] = myfunc::FindTag2(QStringLiteral("<VAL>"), QStringLiteral("</AC>"), record);
  f[13] = tag(QStringLiteral("ID"), record);
  f[14] = tag(QStringLiteral("PRS"), record);
  f[15] = tag(QStringLiteral("MRB"), record);
  f[16] = tag(QStringLiteral("ING"), record);
  f[18] = tag(QStringLiteral("DLT"), record);
  f[19] = tag(QStringLiteral("FCT"), record);
  f[21] = tag(QStringLiteral("TMW"), record);
  f[9] = tag(QStringLiteral("NOTS"), record);
  return f;
}

QString postName(const QString& id, const QStringList& ids, const QStringList& names) {
  QString out;
  for (int j = 0; j < ids.size() && j < names.size(); ++j)
    if (ids[j] == id) out = names[j];
  return out;
}

QString countryText(const QString& id, const QStringList& cntrId, const QStringList& buk2,
                    const QStringList& nmru) {
  QString out;
  // Starts at 1, so an id found only at index 0 gives empty text.
  for (int i = 1; i < cntrId.size() && i < buk2.size() && i < nmru.size(); ++i)
    if (cntrId[i] == id) out = u'(' + buk2[i] + QStringLiteral(") ") + nmru[i];
  return out;
}

QString currencyText(const QString& id, const QStringList& valId, const QStringList& valBuk) {
  QString out;
  for (int i = 0; i < valId.size() && i < valBuk.size(); ++i)
    if (valId[i] == id) out = u'(' + valBuk[i] + u')';
  return out;
}

RowState rowState(const QString& field18, const QString& field21) {
  // Tested first, so a row that is both excluded and outdated counts as excluded.
  if (field18 == u"1") return RowState::Excluded;
  if (field21 == u"Over") return RowState::Outdated;
  return RowState::Current;
}

QStringList wrapName(const QString& name) {
  if (name.size() <= 36) return {name};
  QStringList lines;
  QString rest = name;
  // After three cut lines the rest goes into the fourth whatever its length: 150 characters
  // without a break give 36, 36, 36 and 42.
  lines << cutLine(rest);
  while (lines.size() < 3 && rest.size() > 36) lines << cutLine(rest);
  lines << rest;
  return lines;
}

// Each line after the first adds 14, and the count is held to 1..4: two lines give 34, and six
// give 62 like four.
int rowHeightFor(int lines) { return 20 + 14 * (qBound(1, lines, 4) - 1); }

Span wordSpan(const QString& line, const QString& stem) {
  Span s;
  if (stem.isEmpty()) return s;
  const qsizetype at = line.indexOf(stem);
  if (at < 0) return s;
  // Widens both ways to the nearest word end: stem "appl" in "red apples, 5" is found at 4 and
  // gives start 4, length 6, without the comma.
  qsizetype a = at;
  while (a > 0 && !isWordEnd(line.at(a - 1))) --a;
  qsizetype b = at + stem.size();
  while (b < line.size() && !isWordEnd(line.at(b))) ++b;
  s.start = static_cast<int>(a);
  s.length = static_cast<int>(b - a);
  return s;
}

QString codePrefix(const QString& cell, const QString& its_fnd) {
  if (cell.isEmpty() || its_fnd.trimmed().isEmpty()) return QString();
  for (QChar c : its_fnd)
    if (c != u' ' && (c < u'0' || c > u'9')) return QString();
  // The code is formatted as in rowFields, so that the two compare alike; the outer trim drops
  // blanks that formatting may leave at the end of a short code.
  const QString c = myfunc::FormatTnv(its_fnd.trimmed()).trimmed();
  return cell.startsWith(c) ? c : QString();
}

QString latinLower(const QString& text) {
  QString out = text;
  // Changes case in place without altering the length; upper and lower case Latin letters lie 32
  // apart.
  for (QChar& c : out)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return out;
}

}  // namespace tv::its
