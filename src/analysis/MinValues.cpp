/*
 * Builds the form fields of the batch minimum-value requests, posts them and spreads the reply
 * over the caller's row texts. The three FindMin functions differ only in their fields and their
 * note; run does the connection check, the post and the error handling, then hands a non-empty
 * body to readReply. Results leave only through the pointers in Targets, and the row list must
 * already have its full size, because nothing here makes it longer.
 */
#include "analysis/MinValues.h"

#include "service/Gate.h"

namespace tv::minvalues {

namespace {

QStringList minFields(const QString& key, const QString& ident, const QString& batch, const QString& weight,
                      const QString& price, const QString& topn, bool withoutKts) {
  QStringList f{key + ident, QStringLiteral("mas_tnved=") + batch};
  // An empty weight or price leaves its field out altogether, while topn is sent even when it is
  // empty.
  if (!weight.isEmpty()) f << QStringLiteral("netn=") + weight;
  if (!price.isEmpty()) f << QStringLiteral("itsn=") + price;
  f << QStringLiteral("topn=") + topn;
  if (withoutKts) f << QStringLiteral("krn=1");
  return f;
}

// Posts, then spreads the reply; an empty reply (or none) sets the note when there is one.
void run(const invoice::LookupContext& c, const QStringList& fields, const QString& emptyNote,
         const Targets& t) {
  if (!myfunc::InetTrue()) return;
  service::Request request;
  request.fields = fields;
  request.readTimeoutMs = 50000;
  const service::Result r = c.post(request);
  // Leaving here keeps the error text, the note and the rows as they were before the call.
  if (r.offline) return;
  if (!r.ok && t.showError) t.showError(QStringLiteral("Ошибка:") + r.error);
  // A failed post counts as an empty reply, so it can show the error and set the note as well; the
  // rows keep their earlier texts.
  const QString reply = r.ok ? r.body : QString();
  if (reply.isEmpty()) {
    if (t.note && !emptyNote.isEmpty()) *t.note = emptyNote;
    return;
  }
  if (t.rows) readReply(reply, *t.rows);
}

}  // namespace

QStringList fieldsRF(const QString& ident, const QString& batch, const AnalysisSettings& s) {
  return minFields(QStringLiteral("ANMINRF="), ident, batch, s.ves_avg_rf_inp, s.its_avg_rf_inp,
                   s.topn_min_dek, s.analiz_rf_kts != 0);
}

QStringList fieldsRB(const QString& ident, const QString& batch, const AnalysisSettings& s) {
  return minFields(QStringLiteral("ANMINRB="), ident, batch, s.ves_avg_rb_inp, s.its_avg_rb_inp,
                   s.topn_min_dek, s.analiz_rb_kts != 0);
}

QStringList fieldsRBRF(const QString& ident, const QString& batch) {
  return {QStringLiteral("ANALIZ3=") + ident, QStringLiteral("mas_tnved=") + batch};
}

void readReply(const QString& reply, QStringList& rows) {
  // The highest index a piece may name, -1 for an empty list; a negative result from recordRow
  // means the piece is skipped.
  const int last = int(rows.size()) - 1;
  for (const QString& piece : invoice::splitRecords(reply, QStringLiteral("<RIEND>"))) {
    const int row = invoice::recordRow(piece, last);
    if (row >= 0) rows[row] = piece;
  }
}

void FindMinRF(const invoice::LookupContext& c, const QString& batch, const AnalysisSettings& s,
               const Targets& t) {
  run(c, fieldsRF(c.ident, batch, s), QStringLiteral("[Сервер не вернул ответ[RF]\n\r"), t);
}

void FindMinRB(const invoice::LookupContext& c, const QString& batch, const AnalysisSettings& s,
               const Targets& t) {
  run(c, fieldsRB(c.ident, batch, s), QStringLiteral("[Сервер не вернул ответ[RB]\n\r"), t);
}

void FindMinRBRF(const invoice::LookupContext& c, const QString& batch, const Targets& t) {
  // The empty note keeps run from writing one, even if the targets carry a note pointer.
  run(c, fieldsRBRF(c.ident, batch), QString(), t);
}

}  // namespace tv::minvalues
