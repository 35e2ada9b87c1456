#include "invoices/InvoiceCalc.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "common/RuFormat.h"
#include "common/myfunc.h"

namespace tv::invoice {

namespace {

bool numberChar(QChar c) { return c.isDigit() || c == u',' || c == u'.'; }

QString withoutBlanks(QString s) { return s.remove(u' '); }

bool isRouble(const QString& code) {
  const QString c = code.trimmed().toUpper();
  return c == u"RUB" || c == u"RUR" || c == u"РУБ";
}

}  // namespace

DutyParts parseDuty(const QString& dutyText) {
  DutyParts p;
  const QString& d = dutyText;
  QString t = withoutBlanks(d);
  // a marked part "<...С>" (Cyrillic or Latin C) is left out of the numbers
  {
    int lt = int(t.indexOf(u'<'));
    if (lt >= 0) {
      const int m1 = int(t.indexOf(QStringLiteral("С>"), lt + 1));
      const int m2 = int(t.indexOf(QStringLiteral("C>"), lt + 1));
      int m = -1;
      if (m1 >= 0 && (m2 < 0 || m1 < m2)) m = m1;
      else if (m2 >= 0) m = m2;
      if (m >= 0) {
        const QString inner = t.mid(lt + 1, m - lt - 1);
        const QString marker = t.mid(m, 2);
        QString rest = d;
        rest.remove(QStringLiteral("<") + inner + marker, Qt::CaseInsensitive);
        t = rest;
      }
    }
  }

  const bool startsDigit = !t.isEmpty() && t[0].isDigit();
  int state = 0;
  bool anyNonNumber = false;
  for (QChar c : t) {
    const bool num = numberChar(c);
    if (!num) anyNonNumber = true;
    switch (state) {
      case 0:
        if (num) {
          if (startsDigit) p.first += c;
        } else {
          state = 1;
        }
        break;
      case 1:
        if (num) {
          p.second += c;
          state = 2;
        }
        break;
      case 2:
        if (num) p.second += c;
        else state = 3;
        break;
      case 3:
        if (num) {
          p.third += c;
          state = 4;
        }
        break;
      case 4:
        if (num) p.third += c;
        else state = 5;
        break;
      default: break;
    }
  }
  while (!p.first.isEmpty() && (p.first.endsWith(u',') || p.first.endsWith(u'.'))) p.first.chop(1);

  if (anyNonNumber) {
    const QString lower = d.toLower();
    if (lower.contains(QStringLiteral("евро"))) p.currency = QStringLiteral("EUR");
    if (lower.contains(QStringLiteral("доллар"))) p.currency = QStringLiteral("USD");
    if (lower.contains(QStringLiteral("не менее"))) p.kind = QStringLiteral("<");
    else if (lower.contains(QStringLiteral("плюс"))) p.kind = QStringLiteral("+");
    else p.kind = QStringLiteral("X");
    if (lower.contains(QStringLiteral("кг"))) p.unit = QStringLiteral("кг");
    if (d.contains(u'!'))
      p.comment += QStringLiteral(
          " Требует внимание при расчетах. Временная пошлина. Более подробная информация в справочнике.");
    if (d.contains(u'*')) p.comment += QStringLiteral(" * антидемпинговая пошлина");
    QString collapsed = d;
    collapsed.replace(QRegularExpression(QStringLiteral(" {2,}")), QStringLiteral(" "));
    p.comment += collapsed;
    QString cleaned = p.first;
    cleaned.replace(u',', u'.');
    cleaned.remove(u' ');
    cleaned.remove(u'*');
    p.cleanedFirst = cleaned;
  } else {
    QString cleaned = d;
    cleaned.replace(u',', u'.');
    cleaned.remove(u' ');
    p.cleanedFirst = cleaned;
  }
  return p;
}

double fixed4(double v) { return std::round(v * 10000.0) / 10000.0; }

std::optional<double> cellNumber(const QString& cell) {
  QString s = cell;
  s.replace(u'.', u',');
  const QString n = myfunc::ClearDigitalsCurr(s);
  if (n.isEmpty()) return std::nullopt;
  bool ok = false;
  QString dot = n;
  dot.replace(u',', u'.');
  const double v = dot.toDouble(&ok);
  if (!ok) return std::nullopt;
  return fixed4(v);
}

std::optional<double> dutyNumber(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  QString s = text;
  s.replace(u'.', u',');
  bool ok = false;
  const double v = tv::ru::toDouble(s, &ok);
  if (!ok) return std::nullopt;
  return fixed4(v);
}

double specificQuantity(const DutyParts& parts, double net, double quantity, bool quantityColumn) {
  return (parts.unit == u"кг" || !quantityColumn) ? net : quantity;
}

double vatOf(double cost, double duty, double ratePercent) { return (cost + duty) * ratePercent / 100.0; }

namespace {

// The specific amount in the invoice currency; notes what could not be converted.
double convertSpecific(double amount, const DutyParts& parts, const DutyInput& in, QString* note) {
  const QString& c = parts.currency;
  const QString ic = in.invoiceCurrency.trimmed().toUpper();
  if (c.isEmpty() || c == ic) return amount;
  if (isRouble(ic)) {
    const double rate = c == u"EUR" ? in.eurRub : in.usdRub;
    if (rate > 0) return amount * rate;
    *note += QStringLiteral(" Нет курса ") + c +
             QStringLiteral(" на сегодня: специфическая часть пошлины не пересчитана в рубли.");
    return amount;
  }
  if (!in.cross || *in.cross == 0) {
    *note += QStringLiteral(" Кросс-курс не число или ноль: специфическая часть пошлины не пересчитана.");
    return amount;
  }
  const double v = c == u"EUR" ? amount * *in.cross : amount / *in.cross;
  if (ic != u"USD" && ic != u"EUR")
    *note += QStringLiteral(" Специфическая часть пошлины не пересчитана в валюту инвойса [") + ic +
             QStringLiteral("]: пересчет только между EUR и USD.");
  return v;
}

const QString kSpecificFailed =
    QStringLiteral(" Специфическая часть пошлины не рассчитана: в ставке нет нужного числа или делитель равен нулю.");

}  // namespace

DutyResult computeDuty(const DutyParts& parts, const DutyInput& in) {
  DutyResult r;
  const double adval = in.cost * in.percent / 100.0;
  r.duty = adval;
  if (!parts.hasSecond()) return r;
  const double q = specificQuantity(parts, in.net, in.quantity, in.quantityColumn);
  if (parts.kind == u"<" || parts.kind == u"+") {
    const auto s = dutyNumber(parts.second);
    const auto per = dutyNumber(parts.third);
    if (!s || !per || *per == 0) {
      r.note = kSpecificFailed;
      return r;
    }
    const double specific = convertSpecific(*s * q / *per, parts, in, &r.note);
    r.duty = parts.kind == u"<" ? std::max(adval, specific) : adval + specific;
    return r;
  }
  // "X": a specific duty only
  const auto a = dutyNumber(parts.first);
  const auto per = dutyNumber(parts.second);
  if (!a || !per || *per == 0) {
    r.duty = 0;
    r.note = kSpecificFailed;
    return r;
  }
  r.duty = convertSpecific(*a * q / *per, parts, in, &r.note);
  return r;
}

QString normaliseCode(const QString& cell) {
  const QString s = myfunc::ClearDigitalsCurr(withoutBlanks(cell));
  if (s.size() > 10) {
    int digits = 0, firstDigit = -1;
    for (int i = 0; i < s.size(); ++i)
      if (s[i].isDigit()) {
        ++digits;
        if (firstDigit < 0) firstDigit = i;
      }
    if (digits >= 10) return s.mid(firstDigit, 10);
  }
  return s;
}

TInfoEqTn EqualTnved(const RateTable& table, const QString& kodtn) {
  TInfoEqTn r;
  const QString k = kodtn.trimmed();
  r.tnvedfnd = k;
  const QString head = k.left(6);
  double best = 0;
  int win = -1;
  for (int i = 0; i < table.kod_tnved.size(); ++i) {
    const QString& code = table.kod_tnved[i];
    if (code.size() <= 9 || code.left(6) != head) continue;
    const double v = myfunc::EqualWords(code, k, 7);
    if (v > 0 && v > best) {
      best = v;
      win = i;
    }
  }
  if (win < 0) return r;
  r.tnvednew = table.kod_tnved[win];
  r.tnvedeql = best;
  r.tnvedstavka = win < table.stavka_tnved.size() ? table.stavka_tnved[win] : QString();
  r.tnvedinf = win < table.info_tnved.size() ? table.info_tnved[win] : QString();
  return r;
}

QString codeCheckNote(const TInfoEqTn& info) {
  return QStringLiteral("код [") + info.tnvedfnd + QStringLiteral("] c [") + info.tnvednew + QStringLiteral("]") +
         QStringLiteral(" вероятность[") + tv::ru::floatToStr(info.tnvedeql) + QStringLiteral("%]") +
         QStringLiteral(" инфо[") + info.tnvedinf + QStringLiteral("]") + QStringLiteral("\n");
}

QString descriptionWordsNote(const QString& description) {
  for (const char* w : {"брутто", "нетто", "масса"})
    if (description.contains(QString::fromUtf8(w), Qt::CaseSensitive))
      return QStringLiteral(" * Просмотрите[") + description + QStringLiteral("]");
  return {};
}

QString mask0000(double v) { return tv::ru::formatFloat(QStringLiteral("0.000#"), v); }
QString mask00(double v) { return tv::ru::formatFloat(QStringLiteral("0.0#"), v); }

bool commentNeedsColour(const QString& comment) {
  for (const char* m : {"НЕ НАЙДЕН", "ИТС2 УСТАРЕЛ", "* ", "Укажите "})
    if (comment.contains(QString::fromUtf8(m))) return true;
  return false;
}

}  // namespace tv::invoice
