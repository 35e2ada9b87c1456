/*
 * Turns a goods description into rows of candidate codes. codeSelectionRequest builds the request,
 * checkCodeSelectionReply sorts its result into offline, failed or good, and buildSelectionBlock
 * makes grid rows from a good reply, with texts and rates supplied by the caller's lookups.
 * handOverReply publishes a query beside its reply while the caller's send function runs, and
 * queryOf reads it back during that time. The remaining functions format, measure or copy the
 * cells of those rows.
 */
#include "nomenclature/CodeSelection.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <cmath>

#include "common/myfunc.h"
#include "nomenclature/RateTable.h"
#include "service/Tags.h"

namespace tv {

CodeSelectionGlobals& codeSel() {
  static CodeSelectionGlobals g;
  return g;
}

// "Wood,Steel." becomes "wood steel ": separators turn into blanks one for one and nothing is
// trimmed. Text made only of separators and blanks is sent as an empty string.
QString exclusionWords(const QString& exclusion) {
  QString out = exclusion.toLower();
  out.replace(u',', u' ');
  out.replace(u'.', u' ');
  if (out.trimmed().isEmpty()) return QString();
  return out;
}

namespace {
std::atomic<int> g_timeoutMs{50000};
}  // namespace

void setCodeSelectionTimeoutForTests(int ms) { g_timeoutMs.store(ms > 0 ? ms : 50000); }

service::Request codeSelectionRequest(const CodeSelectionQuery& query) {
  service::Request r;
  const QString words = exclusionWords(query.exclusion);
  if (query.oldAlgorithm)
    r.fields << QStringLiteral("find3=") + query.description << QStringLiteral("find3out=") + words;
  else
    r.fields << QStringLiteral("find_newcod=") + query.description << QStringLiteral("find3_newcod=") + words;
  r.readTimeoutMs = g_timeoutMs.load();
  r.decoding = service::ReplyDecoding::Stream;
  return r;
}

// The order of the checks matters: each failure returns at once, so the status names the first
// problem met. An offline result leaves the status empty, and the reply is filled only when every
// check has passed.
CodeSelectionOutcome checkCodeSelectionReply(const service::Result& result) {
  CodeSelectionOutcome out;
  if (result.offline) {
    out.offline = true;
    return out;
  }
  if (!result.ok) {
    out.status = QStringLiteral("Ошибка запроса кода:") + result.error;
    return out;
  }
  const QString& reply = result.body;
  if (!reply.contains(QStringLiteral("<RESP>"))) {
    out.status = QStringLiteral("Ошибка нет ответа:") + reply;
    return out;
  }
  const QString err = myfunc::FindTag2(QStringLiteral("<err>"), QStringLiteral("</err>"), reply);
  if (!err.isEmpty()) {
    out.status = QStringLiteral("Ошибка:") + err;
    return out;
  }
  const QString head = QStringLiteral("HEADERS:") +
                       myfunc::FindTag2(QStringLiteral("<HED2>"), QStringLiteral("</HED2>"), reply);
  // Without a HED2 tag the head is just "HEADERS:", so a reply lacking it fails here too.
  if (!head.contains(QStringLiteral("200 OK"))) {
    out.status = QStringLiteral("Сервер2 недоступен!:") + reply;
    return out;
  }
  out.ok = true;
  out.reply = reply;
  return out;
}

namespace {

QString tag(const char* name, const QString& record) {
  const QString n = QString::fromLatin1(name);
  return myfunc::FindTag2(u'<' + n + u'>', QStringLiteral("</") + n + u'>', record);
}

}  // namespace

QVector<CodeCandidate> parseCandidates(const QString& reply) {
  QVector<CodeCandidate> out;
  for (const QString& record : myfunc::SplitRecords(reply)) {
    CodeCandidate c;
    c.tnv = tag("TNV", record);
    c.rnk = tag("RNK", record);
    c.addPre = tag("ADD_PRE", record);
    c.addOut = tag("ADD_OUT", record);
    c.whr = tag("WHR", record);
    out.append(c);
  }
  return out;
}

CodeTexts codeTexts(QSqlDatabase db, const QString& code) {
  CodeTexts out;
  if (code.isEmpty() || !db.isOpen()) return out;
  QSqlQuery q(db);
  // A prefix comparison on the value itself: the code is never part of a pattern.
  q.prepare(
      QStringLiteral("SELECT infotnved, infotextall FROM codstnved "
                     "WHERE substr(codtnved, 1, length(?)) = ? ORDER BY Id LIMIT 1"));
  // Both placeholders take the same code: the first gives the prefix length, the second the value
  // to compare with. For "8471" the first four characters of codtnved must be "8471".
  q.addBindValue(code);
  q.addBindValue(code);
  if (q.exec() && q.next()) {
    out.infotnved = q.value(0).toString();
    out.infotextall = q.value(1).toString();
  }
  return out;
}

QString firstRateByDisplayCode(const RateTable& table, const QString& displayCode) {
  // The code and rate lists are parallel; stopping at the shorter one keeps the index valid in
  // both.
  const qsizetype n = qMin(table.kod_tnved.size(), table.stavka_tnved.size());
  for (qsizetype i = 0; i < n; ++i)
    if (myfunc::FormatTnv(table.kod_tnved[i]) == displayCode) return table.stavka_tnved[i];
  return QString();
}

QVector<QStringList> buildSelectionBlock(const CodeSelectionQuery& query, const QString& reply,
                                         const QString& mark,
                                         const std::function<CodeTexts(const QString& code)>& texts,
                                         const std::function<QString(const QString& displayCode)>& rate) {
  QVector<QStringList> rows;
  QStringList head(kSelCells);
  head[SelCode] = QStringLiteral("Запрос:");
  head[SelInfo] = query.description + QStringLiteral(" искл.:") + query.exclusion;
  // Mark "3" is neither block colour, so selectionCellBackground gives the query row the plain
  // window colour.
  head[SelMark] = QStringLiteral("3");
  rows.append(head);
  const QVector<CodeCandidate> candidates = parseCandidates(reply);
  for (int i = 0; i < candidates.size(); ++i) {
    const CodeCandidate& c = candidates[i];
    QStringList row(kSelCells);
    row[SelNumber] = QString::number(i + 1);
    // Either lookup may be an empty function; its cells then stay empty.
    const CodeTexts t = texts ? texts(c.tnv) : CodeTexts{};
    row[SelInfo] = t.infotnved;
    row[SelTextAll] = t.infotextall;
    row[SelCode] = myfunc::FormatTnv(c.tnv);
    // The rate is looked up by the display form, so SelCode has to be filled before this line.
    row[SelRate] = rate ? rate(row[SelCode]) : QString();
    row[SelAddPre] = c.addPre;
    row[SelAddOut] = c.addOut;
    row[SelRank] = c.rnk;
    row[SelMark] = mark;
    row[SelDescription] = query.description;
    row[SelExclusion] = query.exclusion;
    row[SelWhr] = c.whr;
    rows.append(row);
  }
  return rows;
}

namespace {

bool isBreak(QChar c) { return c == u' ' || c == u'-' || c == u',' || c == u'.'; }

}  // namespace

// The break character stays at the end of the line it closes, so joining the lines gives the text
// back unchanged. For example, 130 characters without a break give lines of 60, 60 and 10.
QStringList wrapSelectionText(const QString& text) {
  constexpr int width = 60;
  if (text.size() <= width) return {text};
  QStringList lines;
  QString rest = text;
  while (rest.size() >= width && lines.size() < 6) {
    int cut = 0;
    for (int i = width - 2; i >= 0; --i)  // positions 1..59
      if (isBreak(rest[i])) {
        cut = i + 1;
        break;
      }
    if (cut == 0) cut = width;  // the 60th, break or not
    lines.append(rest.left(cut));
    rest = rest.mid(cut);
  }
  // The rest can be empty: 120 characters without a break are used up by two cuts of 60, and no
  // blank third line is added.
  if (!rest.isEmpty()) lines.append(rest);
  return lines;
}

bool relevanceValue(const QString& text, double* value) {
  const QString t = text.trimmed();
  if (!myfunc::JustDigitsCurr(t)) return false;
  QString n = t;
  n.replace(u',', u'.');
  if (n.endsWith(u'.')) n.chop(1);
  if (n.startsWith(u'.')) n.prepend(u'0');
  bool ok = false;
  const double v = n.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  if (value) *value = v;
  return true;
}

QString selectionRowCopy(const QStringList& cells) {
  QString out;
  // cells.value gives an empty string past the end of a short row, so the copy has four tabs
  // whatever the row's length.
  for (int c = SelCode; c <= SelRate; ++c) out += u'\t' + cells.value(c);
  return out;
}

namespace {

// Two locks with different spans: serial is held for a whole hand-over, slot only while the fields
// below it are read or written.
struct HandOver {
  QMutex serial;  // one reply at a time
  QMutex slot;
  bool active = false;
  CodeSelectionQuery query;
  QString reply;
};

HandOver& handOver() {
  static HandOver h;
  return h;
}

}  // namespace

void handOverReply(const CodeSelectionQuery& query, const QString& reply, const std::function<void()>& send) {
  HandOver& h = handOver();
  QMutexLocker serial(&h.serial);
  {
    QMutexLocker lock(&h.slot);
    h.active = true;
    h.query = query;
    h.reply = reply;
  }
  // slot must be free here: the window's handler takes it in queryOf while send is still waiting
  // for that handler, and holding it would deadlock. serial stays held, so another worker cannot
  // replace the query meanwhile.
  send();
  QMutexLocker lock(&h.slot);
  h.active = false;
  h.reply.clear();
}

bool queryOf(const QString& reply, CodeSelectionQuery* query) {
  HandOver& h = handOver();
  QMutexLocker lock(&h.slot);
  // The reply text is the key: outside a hand-over, or for a different text, the answer is false
  // and *query is not changed.
  if (!h.active || h.reply != reply) return false;
  if (query) *query = h.query;
  return true;
}

}  // namespace tv
