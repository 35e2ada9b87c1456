#include "common/RuFormat.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdio>

namespace tv::ru {

QLocale locale() {
  QLocale l(QLocale::Russian, QLocale::Russia);
  l.setNumberOptions(QLocale::OmitGroupSeparator);
  return l;
}

void install() { QLocale::setDefault(locale()); }

QString formatDate(const QDate& d) { return d.toString(QString::fromLatin1(kDateFormat)); }
QString formatTime(const QTime& t) { return t.toString(QString::fromLatin1(kTimeFormat)); }

QString formatDateTime(const QDateTime& dt) {
  const QTime t = dt.time();
  if (t == QTime(0, 0)) return formatDate(dt.date());
  return formatDate(dt.date()) + u' ' + formatTime(t);
}

namespace {
const QRegularExpression& dateTimePattern() {
  static const QRegularExpression re(QStringLiteral(
      "^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4}|\\d{2})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
  return re;
}
}  // namespace

QDateTime parseDateTime(const QString& text, bool* ok) {
  const QRegularExpressionMatch m = dateTimePattern().match(text);
  QDateTime out;
  if (m.hasMatch()) {
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2) year += 2000;
    const QDate d(year, m.captured(2).toInt(), m.captured(1).toInt());
    QTime t(0, 0);
    if (m.hasCaptured(4)) t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (d.isValid() && t.isValid()) out = QDateTime(d, t);
  }
  if (ok) *ok = out.isValid();
  return out;
}

QDate parseDate(const QString& text, bool* ok) {
  bool good = false;
  const QDateTime dt = parseDateTime(text, &good);
  const bool dateOnly = good && !text.trimmed().contains(u' ');
  if (ok) *ok = dateOnly;
  return dateOnly ? dt.date() : QDate();
}

double toDouble(const QString& text, bool* ok) {
  static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(,\\d*)?|,\\d+)([eE][+-]?\\d+)?$"));
  bool good = re.match(text).hasMatch();
  double v = 0;
  if (good) {
    QString c = text;
    c.replace(u',', u'.');
    v = c.toDouble(&good);
    if (!good || !std::isfinite(v)) {
      good = false;
      v = 0;
    }
  }
  if (ok) *ok = good;
  return v;
}

QString floatToStr(double v) {
  if (std::isnan(v)) return QStringLiteral("NAN");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  if (v == 0) return QStringLiteral("0");
  // Digits and exponent of the value rounded to 15 significant digits.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", v);
  QString s = QString::fromLatin1(buf);
  const bool neg = s.startsWith(u'-');
  if (neg) s.remove(0, 1);
  const qsizetype e = s.indexOf(u'e');
  const int exp = s.mid(e + 1).toInt();
  QString digits = s.left(e).remove(u'.');
  while (digits.size() > 1 && digits.endsWith(u'0')) digits.chop(1);

  QString out;
  if (exp >= 15 || exp < -5) {
    out = digits.left(1);
    if (digits.size() > 1) out += kDecimal + digits.mid(1);
    out += u'E' + QString::number(exp);
  } else if (exp < 0) {
    out = QStringLiteral("0") + kDecimal + QString(-exp - 1, u'0') + digits;
  } else if (digits.size() <= exp + 1) {
    out = digits + QString(exp + 1 - digits.size(), u'0');
  } else {
    out = digits.left(exp + 1) + kDecimal + digits.mid(exp + 1);
  }
  return neg ? u'-' + out : out;
}

QString formatFloat(const QString& mask, double v) {
  const qsizetype point = mask.indexOf(u'.');
  const QString intMask = point < 0 ? mask : mask.left(point);
  const QString fracMask = point < 0 ? QString() : mask.mid(point + 1);
  const bool group = intMask.contains(u',');
  const int minInt = int(intMask.count(u'0'));
  const int minFrac = int(fracMask.count(u'0'));
  const int maxFrac = int(fracMask.count(u'0') + fracMask.count(u'#'));

  if (std::isnan(v)) return QStringLiteral("NAN");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  // Round half away from zero on the value's 15 significant decimal digits, so that
  // 2.675 gives "2,68" as a person expects, not the binary neighbour's "2,67".
  bool neg = v < 0;
  QString ip, fp;
  {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    const QString s = QString::fromLatin1(buf);
    const qsizetype e = s.indexOf(u'e');
    const int exp = s.mid(e + 1).toInt();
    const QString digits = s.left(e).remove(u'.');  // 15 digits, value = d.ddd x 10^exp
    if (exp >= 0) {
      const QString padded = digits + QString(qMax(0, exp + 1 - int(digits.size())), u'0');
      ip = padded.left(exp + 1);
      fp = padded.mid(exp + 1);
    } else {
      ip = QStringLiteral("0");
      fp = QString(-exp - 1, u'0') + digits;
    }
    if (fp.size() > maxFrac) {
      const bool up = fp[maxFrac] >= u'5';
      fp.truncate(maxFrac);
      if (up) {
        QString all = ip + fp;
        qsizetype i = all.size() - 1;
        while (i >= 0 && all[i] == u'9') all[i--] = u'0';
        if (i < 0) {
          all.prepend(u'1');
          ip = all.left(ip.size() + 1);
        } else {
          all[i] = QChar(all[i].unicode() + 1);
          ip = all.left(ip.size());
        }
        fp = all.right(maxFrac);
      }
    }
  }
  while (fp.size() > minFrac && fp.endsWith(u'0')) fp.chop(1);
  if (fp.size() < minFrac) fp += QString(minFrac - fp.size(), u'0');  // a big number has few digits left
  ip.remove(QRegularExpression(QStringLiteral("^0+")));
  while (ip.size() < minInt) ip.prepend(u'0');
  if (group) {
    for (qsizetype at = ip.size() - 3; at > 0; at -= 3) ip.insert(at, QChar(0x00a0));
  }
  QString out = ip;
  if (!fp.isEmpty()) out += kDecimal + fp;
  if (out.isEmpty()) out = QStringLiteral("0");
  bool allZero = true;
  for (QChar c : out)
    if (c >= u'1' && c <= u'9') allZero = false;
  if (neg && !allZero) out.prepend(u'-');
  return out;
}

}  // namespace tv::ru
