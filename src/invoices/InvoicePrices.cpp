/*
 * Turns a service reply of "<br>"-ended records into one price choice and judges it.
 * chooseItsPrice reduces the reply to a text such as "[12,5]{Work}"; judgeItsPrice takes that text
 * apart again into notes, a grid cell, a number and a usable flag; lowestPriceIndex then compares
 * such numbers. setItsState rewrites a state inside the reply text, so a later choice made from
 * the returned text sees the change. Nothing is kept between calls.
 */
#include "invoices/InvoicePrices.h"

#include "common/myfunc.h"
#include "service/Tags.h"

namespace tv {

namespace {
const QString kBr = QStringLiteral("<br>");
const QString kLfCr = QStringLiteral("\n\r");

// One tag's text; the tag names come as "<X>" and "</X>" (no string building per call).
QString tag(const QString& open, const QString& close, const QString& record) {
  return myfunc::FindTag2(open, close, record);
}

using myfunc::tagIn;

// Each record of a reply as SplitRecords cuts it ("<br>" included), in order.
template <typename Visit>
void forEachRecord(QStringView reply, Visit visit) {
  myfunc::forEachRecord(reply, u"<br>", visit);
}

// The views point into the reply's own characters and hold only while that string lives unchanged;
// recordOf copies them with toString() so that its records can outlive it.
QStringView priceOf(QStringView record) { return tagIn(record, u"<ITS>", u"</ITS>"); }
QStringView stateOf(QStringView record) { return tagIn(record, u"<TW>", u"</TW>"); }
bool isCurrent(QStringView record) { return stateOf(record) == QStringView(u"Work"); }

QString choiceOf(QStringView record) {
  const QStringView price = priceOf(record), state = stateOf(record);
  QString out;
  // The 4 is the brackets: "[", "]{" and "}".
  out.reserve(price.size() + state.size() + 4);
  out += u'[';
  out += price;
  out += QStringView(u"]{");
  out += state;
  out += u'}';
  return out;
}

ItsRecord recordOf(QStringView rec) {
  ItsRecord r;
  r.ITS = priceOf(rec).toString();
  r.TW = stateOf(rec).toString();
  r.ID = tagIn(rec, u"<ID>", u"</ID>").toString();
  r.DLT = tagIn(rec, u"<DLT>", u"</DLT>").toString();
  r.NT = tagIn(rec, u"<NT>", u"</NT>").toString();
  r.BRN = tagIn(rec, u"<BRN>", u"</BRN>").toString();
  r.DB = tagIn(rec, u"<DB>", u"</DB>").toString();
  r.NOTS = tagIn(rec, u"<NOTS>", u"</NOTS>").toString();
  r.raw = rec.toString();
  return r;
}
}  // namespace

QVector<ItsRecord> parseItsRecords(const QString& reply) {
  QVector<ItsRecord> out;
  forEachRecord(reply, [&out](QStringView rec) { out.append(recordOf(rec)); });
  return out;
}

QString itsChoiceText(const QString& price, const QString& state) {
  return QLatin1Char('[') + price + QStringLiteral("]{") + state + QLatin1Char('}');
}

ItsChoice parseItsChoice(const QString& choice) {
  ItsChoice c;
  c.price = myfunc::FindTag2(QStringLiteral("["), QStringLiteral("]"), choice);
  c.state = myfunc::FindTag2(QStringLiteral("{"), QStringLiteral("}"), choice);
  return c;
}

QString chooseItsPrice(const QString& reply, const ItsChooser& chooser) {
  // One pass over the records reads only their states; whole records are made only for
  // the chooser.
  int count = 0, current = 0;
  // Views into reply, which stays alive for the whole call.
  QStringView first, lastCurrent;
  forEachRecord(reply, [&](QStringView rec) {
    if (count++ == 0) first = rec;
    if (isCurrent(rec)) {
      ++current;
      lastCurrent = rec;
    }
  });
  // An empty result has no price, so judgeItsPrice notes it as not found and clears usable.
  if (count == 0) return QString();
  if (count == 1) return choiceOf(first);
  // The last current record is the preset: with states Work, Over, Work the third record stands
  // unless the chooser returns a non-empty text. With Over, Over there is no preset and the first
  // record is taken below.
  QString result = current > 0 ? choiceOf(lastCurrent) : QString();
  QString selected;  // selest_data
  if (current == 0) selected = choiceOf(first);
  if (current > 1 && chooser) {
    QVector<ItsRecord> offered;
    forEachRecord(reply, [&offered](QStringView rec) {
      if (isCurrent(rec)) offered.append(recordOf(rec));
    });
    selected = chooser(offered);
  }
  if (!selected.isEmpty()) result = selected;
  return result;
}

ItsJudgement judgeItsPrice(const QString& choice, const QString& postName, const QString& komCell,
                           bool allCodes) {
  ItsJudgement j;
  j.usable = true;
  const ItsChoice c = parseItsChoice(choice);
  if (!komCell.isEmpty()) j.comment += komCell + kLfCr;
  if (!c.price.isEmpty() && !myfunc::JustDigitsCurr(c.price))
    j.comment += QStringLiteral(" ТРЕБУЕТ ВНИМАНИЕ [") + postName + QStringLiteral("]:") + c.price + kLfCr;
  // Spaces go before the empty test, so a price of blanks alone counts as not found.
  QString bare = c.price;
  bare.remove(QLatin1Char(' '));
  if (!bare.isEmpty()) {
    j.gridCell = myfunc::ClearDigitalsCurr(bare);
    bool ok = false;
    const double v = myfunc::PointReplaceSql(*j.gridCell, &ok);
    // A text that does not convert still fills gridCell but leaves number empty, which keeps it
    // out of the lowest-price search.
    if (ok && !j.gridCell->isEmpty()) j.number = v;
  } else {
    j.usable = false;
  }
  // Must stay ahead of the two tests below, which also clear usable; after them, an outdated price
  // would get the "not found" note too.
  if (!j.usable) j.comment += QStringLiteral(" НЕ НАЙДЕН ИТС2 [") + postName + QStringLiteral("]") + kLfCr;
  if (c.state == QLatin1String("Over")) {
    j.comment += QStringLiteral("ИТС2 УСТАРЕЛ [") + postName + QStringLiteral("]") + kLfCr;
    // Only usable is cleared; gridCell and number keep the outdated price.
    j.usable = false;
  }
  if (allCodes || !myfunc::JustDigitsCurr(bare)) j.usable = false;
  return j;
}

int lowestPriceIndex(const QVector<std::optional<double>>& prices) {
  int best = -1;
  double min = 0;
  for (int i = 0; i < prices.size(); ++i) {
    if (!prices[i]) continue;
    // Posts without a price are skipped but keep their index: 7, none, 5, 5 gives 3.
    if (best < 0 || *prices[i] <= min) {
      best = i;
      min = *prices[i];
    }
  }
  return best;
}

QString setItsState(const QString& reply, const QString& id, const QString& state) {
  QStringList lines;
  for (QString rec : myfunc::SplitRecords(reply, kBr)) {
    if (tag(QStringLiteral("<ID>"), QStringLiteral("</ID>"), rec) == id) {
      const qsizetype open = rec.indexOf(QStringLiteral("<TW>"));
      const qsizetype close = open < 0 ? -1 : rec.indexOf(QStringLiteral("</TW>"), open);
      // The 4 is the length of "<TW>". In "<TW>Work</TW>" open is 0 and close is 8, so the 4
      // characters from position 4 are replaced. A record lacking either tag stays as it was.
      if (open >= 0 && close >= 0) rec.replace(open + 4, close - open - 4, state);
    }
    // a record starts after the previous one's line break
    while (rec.startsWith(QLatin1Char('\n')) || rec.startsWith(QLatin1Char('\r'))) rec.remove(0, 1);
    lines.append(rec);
  }
  // The breaks added here are stripped again by the loop above on the next call, so repeated
  // changes do not pile up blank lines.
  return lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

}  // namespace tv
