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
}  // namespace

QVector<ItsRecord> parseItsRecords(const QString& reply) {
  QVector<ItsRecord> out;
  for (const QString& rec : myfunc::SplitRecords(reply, kBr)) {
    ItsRecord r;
    r.ITS = tag(QStringLiteral("<ITS>"), QStringLiteral("</ITS>"), rec);
    r.TW = tag(QStringLiteral("<TW>"), QStringLiteral("</TW>"), rec);
    r.ID = tag(QStringLiteral("<ID>"), QStringLiteral("</ID>"), rec);
    r.DLT = tag(QStringLiteral("<DLT>"), QStringLiteral("</DLT>"), rec);
    r.NT = tag(QStringLiteral("<NT>"), QStringLiteral("</NT>"), rec);
    r.BRN = tag(QStringLiteral("<BRN>"), QStringLiteral("</BRN>"), rec);
    r.DB = tag(QStringLiteral("<DB>"), QStringLiteral("</DB>"), rec);
    r.NOTS = tag(QStringLiteral("<NOTS>"), QStringLiteral("</NOTS>"), rec);
    r.raw = rec;
    out.append(r);
  }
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
  QString result;
  if (reply.isEmpty()) return result;
  const QVector<ItsRecord> records = parseItsRecords(reply);
  if (records.isEmpty()) return result;
  if (records.size() == 1) return itsChoiceText(records.first());
  QString selected;  // selest_data
  QVector<ItsRecord> current;
  for (const ItsRecord& r : records) {
    if (r.TW != QLatin1String("Work")) continue;
    current.append(r);
    result = itsChoiceText(r);
  }
  if (current.isEmpty()) selected = itsChoiceText(records.first());
  if (current.size() > 1 && chooser) selected = chooser(current);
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
  QString bare = c.price;
  bare.remove(QLatin1Char(' '));
  if (!bare.isEmpty()) {
    j.gridCell = myfunc::ClearDigitalsCurr(bare);
    bool ok = false;
    const double v = myfunc::PointReplaceSql(*j.gridCell, &ok);
    if (ok && !j.gridCell->isEmpty()) j.number = v;
  } else {
    j.usable = false;
  }
  if (!j.usable) j.comment += QStringLiteral(" НЕ НАЙДЕН ИТС2 [") + postName + QStringLiteral("]") + kLfCr;
  if (c.state == QLatin1String("Over")) {
    j.comment += QStringLiteral("ИТС2 УСТАРЕЛ [") + postName + QStringLiteral("]") + kLfCr;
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
      if (open >= 0 && close >= 0) rec.replace(open + 4, close - open - 4, state);
    }
    // a record starts after the previous one's line break
    while (rec.startsWith(QLatin1Char('\n')) || rec.startsWith(QLatin1Char('\r'))) rec.remove(0, 1);
    lines.append(rec);
  }
  return lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

}  // namespace tv
