/*
 * Turns invoice rows into batch requests and spreads the answers back over per-row arrays. The
 * record builders put the row number first, the lookups post the batch through
 * LookupContext::post, and the readers use the number echoed in each reply record to find the
 * array slot. Array sizes therefore have to be set by the caller beforehand, as the readers never
 * grow them. Service lookups leave a message in their note when a request fails or comes back
 * empty, but return silently when offline. NewLoadStavka follows the same row scheme against the
 * local database instead of the service.
 */
#include "invoices/InvoiceBatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>
#include <charconv>
#include <vector>

#include "common/Cp1251.h"
#include "common/FieldScrambler.h"
#include "common/Seams.h"
#include "nomenclature/RateTable.h"
#include "service/Tags.h"

namespace tv::invoice {

namespace {
const QString kEnd = QStringLiteral("<RIEND>");
const QString kLf = QStringLiteral("\n\r");
QString num(int v) { return QString::number(v); }

using myfunc::forEachRecord;
using myfunc::tagIn;

// rowNext is the last valid index, not the count. With four rows it is 3, so "<RI> 3 </RI>" gives
// 3 and "<RI>4</RI>" gives -1; for an empty array it is -1 and every record is refused.
int rowOf(QStringView record, int rowNext) {
  bool ok = false;
  const int row = tagIn(record, u"<RI>", u"</RI>").trimmed().toInt(&ok);
  if (!ok || row < 0 || row > rowNext) return -1;
  return row;
}
}  // namespace

// A separator inside free text would shift the fields after it or end the record early. "A#1|B"
// becomes "A 1 B".
QString batchField(const QString& text) {
  QString s = text;
  s.replace(u'#', u' ');
  s.replace(u'|', u' ');
  return s;
}

// For row 2, "Bolt (M8)#1" gives "2#Bolt M8 1|".
QString descriptionRecord(int row, const QString& description) {
  QString d = batchField(description);
  d.remove(u'(');
  d.remove(u')');
  return num(row) + u'#' + d + u'|';
}

QString statisticsRecord(int row, int area, const QString& code, const QString& country, const QString& brand,
                         const QString& areaCode) {
  // The three "#" after the brand enclose two empty date fields, so the area code keeps the
  // position it has in the dated overload: row 3, area 0 gives "3#0#8471#CN#X###77#|".
  return num(row) + u'#' + num(area) + u'#' + code + u'#' + country + u'#' + batchField(brand) +
         QStringLiteral("###") + areaCode + QStringLiteral("#|");
}

QString statisticsRecord(int row, int area, const QString& code, const QString& country, const QString& brand,
                         const QString& dateFrom, const QString& dateTo, const QString& areaCode) {
  // Only the brand is cleaned here; codes, country and dates go in as given and must not contain
  // "#" or "|".
  return num(row) + u'#' + num(area) + u'#' + code + u'#' + country + u'#' + batchField(brand) + u'#' + dateFrom +
         u'#' + dateTo + u'#' + areaCode + QStringLiteral("#|");
}

namespace {
void appendNumber(QString& out, int v) {
  // A 32-bit int needs at most 11 characters with its sign. to_chars writes no terminating zero,
  // so the length comes from the returned end pointer.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out += QLatin1StringView(digits, end - digits);
}
}  // namespace

void appendRiskRecord(QString& batch, int row, const QString& code, const QString& alpha2) {
  appendNumber(batch, row);
  batch += u'#';
  batch += code;
  batch += u'#';
  batch += alpha2;
  batch += QLatin1StringView("#|");
}

void appendItsRecord(QString& batch, int row, const QString& code, const QString& countryId,
                     const QString& postId) {
  appendNumber(batch, row);
  batch += u'#';
  batch += code;
  batch += u'#';
  batch += countryId;
  batch += u'#';
  batch += postId;
  batch += QLatin1StringView("#|");
}

// Uses tags instead of "#" fields because NewLoadStavka parses it, one record per "<br>": row 5
// gives "<row>5</row><kd>8471</kd><br>".
void appendRateRecord(QString& batch, int row, const QString& code) {
  batch += QLatin1StringView("<row>");
  appendNumber(batch, row);
  batch += QLatin1StringView("</row><kd>");
  batch += code;
  batch += QLatin1StringView("</kd><br>");
}

// This and the two functions below wrap the append versions, so each record format is written in
// one place only.
QString riskRecord(int row, const QString& code, const QString& alpha2) {
  QString out;
  appendRiskRecord(out, row, code, alpha2);
  return out;
}

QString itsRecord(int row, const QString& code, const QString& countryId, const QString& postId) {
  QString out;
  appendItsRecord(out, row, code, countryId, postId);
  return out;
}

QString rateRecord(int row, const QString& code) {
  QString out;
  appendRateRecord(out, row, code);
  return out;
}

QStringList splitRecords(const QString& text, const QString& terminator) {
  QStringList out;
  if (terminator.isEmpty()) return out;  // no record could ever end
  qsizetype from = 0;
  while (true) {
    // "a|b|c" with "|" yields "a|" and "b|"; the search resumes just past each terminator, and the
    // unfinished "c" is dropped.
    const qsizetype at = text.indexOf(terminator, from);
    if (at < 0) break;
    out << text.mid(from, at + terminator.size() - from);
    from = at + terminator.size();
  }
  return out;
}

int recordRow(const QString& record, int rowNext) { return rowOf(record, rowNext); }

void readInfoReply(const QString& reply, QStringList& arr) {
  const int rowNext = int(arr.size()) - 1;
  forEachRecord(reply, kEnd, [&](QStringView rec) {
    const int row = rowOf(rec, rowNext);
    // Rows that no record names keep what they held before.
    if (row >= 0) arr[row] = tagIn(rec, u"<TNV>", u"</TNV>").toString();
  });
}

void readMinReply(const QString& reply, QVector<QStringList>& minima) {
  const int rowNext = int(minima.size()) - 1;
  forEachRecord(reply, kEnd, [&](QStringView rec) {
    const int row = rowOf(rec, rowNext);
    if (row < 0) return;
    const QStringView ci = tagIn(rec, u"<CI>", u"</CI>").trimmed();
    // Starts true so that a missing or blank area counts as area 0, while text that is not a
    // number is still refused.
    bool ok = true;
    const int area = ci.isEmpty() ? 0 : ci.toInt(&ok);
    if (!ok || area < 0 || area >= minima[row].size()) return;
    minima[row][area] = tagIn(rec, u"<MN>", u"</MN>").toString();
  });
}

void readRiskReply(const QString& reply, QStringList& arr) {
  const int rowNext = int(arr.size()) - 1;
  forEachRecord(reply, kEnd, [&](QStringView rec) {
    const int row = rowOf(rec, rowNext);
    if (row < 0) return;
    const qsizetype close = rec.indexOf(u"</RI>");
    // The scrambled text has no tags of its own: it is everything between "</RI>", 5 characters
    // long, and the end mark. In "<RI>2</RI>abc<RIEND>" close is 5 and start is 10, and 20 - 7 -
    // 10 leaves the 3 characters "abc".
    const qsizetype start = close + 5;
    arr[row] = ReadCodeOpenKey16(rec.mid(start, rec.size() - kEnd.size() - start).toString());
  });
}

void readItsReplyBytes(QByteArray reply, QVector<QStringList>& all, int postIndex) {
  // Windows-1251 is one byte per character and its upper half decodes to no ASCII
  // character, so the ends found in the bytes cut the same records as in the decoded text.
  constexpr QByteArrayView kEndBytes("<RIEND>");
  // 256 << 10 is 262144 bytes. Releasing in such steps avoids a reallocation after every record.
  constexpr qsizetype kReleaseStep = qsizetype(256) << 10;
  if (postIndex < 0) return;
  std::vector<qsizetype> ends;  // where each record ends, in order
  for (qsizetype at = reply.indexOf(kEndBytes); at >= 0; at = reply.indexOf(kEndBytes, at + kEndBytes.size()))
    ends.push_back(at + kEndBytes.size());
  const int rowNext = int(all.size()) - 1;
  // Reading runs from the back, so the first record met for a row is the last one in the reply;
  // the mark stops earlier ones from replacing it.
  std::vector<bool> taken(all.size());  // the rows a later record has filled
  qsizetype kept = reply.size();
  // The index is unsigned, so it is tested before being decremented; the body sees the last index
  // down to 0.
  for (auto i = ends.size(); i-- > 0;) {
    const qsizetype from = i == 0 ? 0 : ends[i - 1];
    // fromRawData only points into the reply. The decoded string has its own storage, so the bytes
    // may be cut off afterwards.
    QString rec = cp1251::decode(QByteArray::fromRawData(reply.constData() + from, ends[i] - from));
    const int row = rowOf(rec, rowNext);
    if (row >= 0 && !taken[row] && postIndex < all[row].size()) {
      taken[row] = true;
      // The whole record is stored, tags included, not a single field of it.
      all[row][postIndex] = std::move(rec);
    }
    // the bytes read are given back now and then (in place: the tail of the block)
    if (kept - from >= kReleaseStep && reply.isDetached()) {
      // Records still to be read end at or before from, so cutting there loses none of them. The
      // isDetached() test matters because truncating a shared array would first copy it and save
      // no memory.
      reply.truncate(from);
      reply.squeeze();
      kept = from;
    }
  }
}

service::Result postWhilePainting(const service::Request& request) {
  // Without an application object there is no event loop to keep alive, so the request runs
  // directly on the calling thread.
  if (!QCoreApplication::instance()) return service::serviceRequest(request);
  QFuture<service::Result> future = QtConcurrent::run([request] { return service::serviceRequest(request); });
  QFutureWatcher<service::Result> watcher;
  QEventLoop loop;
  // Connected before setFuture, so the finished signal cannot be missed even when the worker ends
  // at once.
  QObject::connect(&watcher, &QFutureWatcher<service::Result>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(future);
  // User input is held back while the loop runs, so painting continues but no click or key can
  // start another action in the middle of a lookup.
  if (!future.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return future.takeResult();  // moved out: the reply is not held by the future too
}

namespace {

service::Request makeRequest(QStringList fields, int timeoutMs) {
  service::Request r;
  r.fields = std::move(fields);
  r.readTimeoutMs = timeoutMs;
  return r;
}

}  // namespace

void FindInfoTnved(const LookupContext& c, const QString& batch, QStringList& arr, QString& note) {
  if (!Connectivity::online()) return;
  QCoreApplication::processEvents();
  const service::Result r =
      c.post(makeRequest({QStringLiteral("FNDAUTO2=") + c.ident, QStringLiteral("mas_tnved=") + batch}, 50000));
  if (r.offline) return;
  if (!r.ok) note = QStringLiteral("Ошибка:") + r.error;
  // A failed request is read as empty text, so nothing from an error reply reaches the rows. The
  // other lookups do the same.
  readInfoReply(r.ok ? r.body : QString(), arr);
  if (!r.ok || r.body.isEmpty()) note = QStringLiteral("[Сервер не вернул ответ[Подбор кода2]") + kLf;
}

void FindMinAll(const LookupContext& c, const QString& batch, const QString& base, QVector<QStringList>& minima,
                QString& note) {
  if (!Connectivity::online()) return;
  const service::Result r = c.post(makeRequest({QStringLiteral("ANMINRF2=") + c.ident,
                                                QStringLiteral("ANMINCNTR=") + base,
                                                QStringLiteral("mas_tnved=") + batch},
                                               50000));
  if (r.offline) return;
  if (!r.ok) note = QStringLiteral("Ошибка:") + r.error;
  readMinReply(r.ok ? r.body : QString(), minima);
  if (!r.ok || r.body.isEmpty()) note = QStringLiteral("[Сервер не вернул ответ[") + base + u']' + kLf;
}

void NewFind_rsk(const LookupContext& c, const QString& batch, QStringList& arr, QString& note) {
  if (!Connectivity::online()) return;
  QCoreApplication::processEvents();
  service::Request req = makeRequest({QStringLiteral("RIMK2=") + batch, QStringLiteral("GLB=") + c.ident}, 25000);
  req.compressed = true;
  req.acceptCharset = QStringLiteral("utf8");
  const service::Result r = c.post(req);
  if (r.offline) return;
  if (!r.ok) note = QStringLiteral("[При запросе RSK ошибка:[") + r.error + QStringLiteral("]]");
  readRiskReply(r.ok ? r.body : QString(), arr);
  // Appends rather than assigns: FindRisksWithRetry searches the note for the connection error
  // written above.
  if (!r.ok || r.body.isEmpty()) note += QStringLiteral("[Сервер не ответил[RSK]") + kLf;
}

void FindRisksWithRetry(const LookupContext& c, const QString& batch, QStringList& arr, QString& note) {
  NewFind_rsk(c, batch, arr, note);
  // the server closed the connection without an answer: one more attempt
  if (note.contains(QStringLiteral("Gracefully")) || note.contains(QStringLiteral("закрыл соединение"))) {
    // NewFind_rsk writes the note only on trouble, so without this a successful second attempt
    // would still show the first one's error.
    note.clear();
    NewFind_rsk(c, batch, arr, note);
  }
}

void NewFind_its_all(const LookupContext& c, const QString& batch, const QString& postName, int postIndex,
                     QVector<QStringList>& all, QString& note) {
  if (!Connectivity::online()) return;
  QCoreApplication::processEvents();
  service::Result r;
  {
    // The reply stays in its Windows-1251 bytes (the "stream" decoding, done record by
    // record); the request and its copy of the batch are gone before the reply is read.
    service::Request req =
        makeRequest({QStringLiteral("FNSD2=") + batch, QStringLiteral("GLIN=") + c.ident}, 15000);
    req.compressed = true;
    req.decoding = service::ReplyDecoding::Bytes;
    r = c.post(req);
  }
  if (r.offline) return;
  // Has to be read before the bytes are moved out on the next line.
  const bool empty = r.bytes.isEmpty();
  // Moving the bytes avoids keeping a second reference here, which would stop the reader from
  // releasing them piece by piece.
  readItsReplyBytes(r.ok ? std::move(r.bytes) : QByteArray(), all, postIndex);
  if (!r.ok || empty)
    note = QStringLiteral("[Сервер не ответил [") + postName + QStringLiteral("][ITS]") + kLf;
}

bool NewLoadStavka(QSqlDatabase db, const QString& list, const QDate& today, QStringList& names,
                   QStringList& posh, QStringList& nds, QString* error) {
  QSqlQuery q(db);
  // The values are read by position below, so the column order matters: 2 is infotnved, 3 stavka,
  // 4 and 5 the dates, 6 stavka_work and 7 nds.
  if (!q.prepare(QStringLiteral(
      "SELECT codstnved.Id,codstnved.codtnved,codstnved.infotnved,codstnved.stavka,date_begin,date_end,"
          "stavka_work,nds FROM codstnved WHERE codstnved.codtnved=?"))) {
    if (error) *error = q.lastError().text();
    return false;
  }
  // Only names is measured, so nds and posh must be at least as long.
  const int rowNext = int(names.size()) - 1;
  // Each distinct code is looked up once; its last record gives the texts.
  struct Found {
    bool any = false;
    QString name, nds, posh;
  };
  QHash<QString, Found> byCode;
  bool failed = false;
  forEachRecord(list, u"<br>", [&](QStringView rec) {
    // The walk over the records is not stopped by an error; the flag turns the remaining ones into
    // no-ops and keeps the first error text.
    if (failed) return;
    bool ok = false;
    const int row = tagIn(rec, u"<row>", u"</row>").toInt(&ok);
    if (!ok || row < 0 || row > rowNext) return;
    const QString code = tagIn(rec, u"<kd>", u"</kd>").toString();
    auto it = byCode.find(code);
    if (it == byCode.end()) {
      Found f;
      q.bindValue(0, code);
      if (!q.exec()) {
        if (error) *error = q.lastError().text();
        failed = true;
        return;
      }
      while (q.next()) {
        f.any = true;
        f.name = q.value(2).toString();
        f.nds = q.value(7).toString();
        const QString stavka = q.value(3).toString(), work = q.value(6).toString();
        // The one current-rate rule of the whole program (the period's end days included).
        f.posh = currentRate(stavka, work, q.value(4).toString(), q.value(5).toString(), today);
      }
      // Codes with no database record are cached too, with any left false, so they are not queried
      // again for other rows.
      it = byCode.insert(code, f);
    }
    // An unknown code leaves its row's three texts untouched instead of blanking them.
    if (!it->any) return;
    names[row] = it->name;
    nds[row] = it->nds;
    posh[row] = it->posh;
  });
  return !failed;
}

}  // namespace tv::invoice
