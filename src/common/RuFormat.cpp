#include "common/RuFormat.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

namespace {
// [+-]? (digits (, digits?)? | , digits) ([eE] [+-]? digits)? -- as Latin-1 with "."
bool numberShape(const QString& text, QByteArray* latin) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  latin->reserve(n);
  auto digits = [&] {
    const qsizetype from = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') latin->append(char(text[i++].unicode()));
    return i - from;
  };
  if (i < n && (text[i] == u'+' || text[i] == u'-')) latin->append(char(text[i++].unicode()));
  const qsizetype whole = digits();
  qsizetype frac = 0;
  if (i < n && text[i] == u',') {
    latin->append('.');
    ++i;
    frac = digits();
  }
  if (whole == 0 && frac == 0) return false;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    latin->append('e');
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) latin->append(char(text[i++].unicode()));
    if (digits() == 0) return false;
  }
  return i == n;
}
}  // namespace

double toDouble(const QString& text, bool* ok) {
  QByteArray latin;
  bool good = numberShape(text, &latin);
  double v = 0;
  if (good) {
    v = latin.toDouble(&good);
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

namespace {
// A mask's digit places: integer zeros, fraction zeros and places, grouping.
struct MaskShape {
  int minInt = 0, minFrac = 0, maxFrac = 0;
  bool group = false;
};

MaskShape shapeOf(const QString& mask) {
  MaskShape m;
  const qsizetype point = mask.indexOf(u'.');
  for (qsizetype i = 0; i < mask.size(); ++i) {
    const QChar c = mask[i];
    const bool frac = point >= 0 && i > point;
    if (c == u'0') {
      if (frac) {
        ++m.minFrac;
        ++m.maxFrac;
      } else {
        ++m.minInt;
      }
    } else if (c == u'#') {
      if (frac) ++m.maxFrac;
    } else if (c == u',' && !frac) {
      m.group = true;
    }
  }
  return m;
}
constexpr int kPlaces = 60;
constexpr int kDigitRoom = 420;

// The digits of a value (value = digits x 10^(exp - 14)) in a mask's places, for any
// number of places.
QString widePlaces(const char* digits, int nd, int exp, int minInt, int minFrac, int maxFrac, bool group,
                   bool neg) {
  // the integer and fraction digits, value = digits x 10^(exp - 14)
  std::string ip, fp;
  if (exp >= 0) {
    for (int i = 0; i <= exp; ++i) ip += i < nd ? digits[i] : '0';
    for (int i = exp + 1; i < nd; ++i) fp += digits[i];
  } else {
    ip = "0";
    fp.assign(std::size_t(-exp - 1), '0');
    fp.append(digits, std::size_t(nd));
  }
  if (int(fp.size()) > maxFrac) {
    const bool up = fp[std::size_t(maxFrac)] >= '5';
    fp.resize(std::size_t(maxFrac));
    if (up) {
      std::string all = ip + fp;
      qsizetype i = qsizetype(all.size()) - 1;
      while (i >= 0 && all[std::size_t(i)] == '9') all[std::size_t(i--)] = '0';
      if (i < 0) {
        all.insert(all.begin(), '1');
        ip = all.substr(0, ip.size() + 1);
      } else {
        ++all[std::size_t(i)];
        ip = all.substr(0, ip.size());
      }
      fp = all.substr(all.size() - std::size_t(maxFrac));
    }
  }
  while (int(fp.size()) > minFrac && !fp.empty() && fp.back() == '0') fp.pop_back();
  if (int(fp.size()) < minFrac) fp.append(std::size_t(minFrac) - fp.size(), '0');  // a big number has few digits left
  std::size_t zeros = 0;
  while (zeros < ip.size() && ip[zeros] == '0') ++zeros;
  ip.erase(0, zeros);
  if (int(ip.size()) < minInt) ip.insert(0, std::size_t(minInt) - ip.size(), '0');
  bool allZero = true;
  for (char c : ip)
    if (c != '0') allZero = false;
  for (char c : fp)
    if (c != '0') allZero = false;
  if (ip.empty() && fp.empty()) return QStringLiteral("0");
  // Latin-1 throughout (the group blank U+00A0 included), turned into a QString at once.
  std::string out;
  out.reserve(ip.size() + ip.size() / 3 + fp.size() + 2);
  if (neg && !allZero) out += '-';
  if (group) {
    for (std::size_t i = 0; i < ip.size(); ++i) {
      if (i > 0 && (ip.size() - i) % 3 == 0) out += '\xa0';
      out += ip[i];
    }
  } else {
    out += ip;
  }
  if (!fp.empty()) {
    out += char(kDecimal.unicode());
    out += fp;
  }
  return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// The same for masks of at most kPlaces digit places, in fixed buffers (no allocation
// but the result's).
QString placeDigits(const char* digits, int nd, int exp, const MaskShape& shape, bool neg) {
  const int minInt = shape.minInt, minFrac = shape.minFrac, maxFrac = std::min(shape.maxFrac, kPlaces);
  // a double's exponent lies within +-330: the digits of either part fit
  char ip[kDigitRoom], fp[kDigitRoom];
  int ni = 0, nf = 0;
  if (exp >= 0) {
    for (int i = 0; i <= exp; ++i) ip[ni++] = i < nd ? digits[i] : '0';
    for (int i = exp + 1; i < nd; ++i) fp[nf++] = digits[i];
  } else {
    ip[ni++] = '0';
    for (int i = 0; i < -exp - 1; ++i) fp[nf++] = '0';
    for (int i = 0; i < nd; ++i) fp[nf++] = digits[i];
  }
  if (nf > maxFrac) {
    const bool up = fp[maxFrac] >= '5';
    nf = maxFrac;
    if (up) {
      // one up in the last kept place, carried through the fraction into the integer
      bool carry = true;
      const auto addOne = [&carry](char* digits, int count) {
        for (int i = count - 1; i >= 0 && carry; --i) {
          if (digits[i] == '9') {
            digits[i] = '0';
          } else {
            ++digits[i];
            carry = false;
          }
        }
      };
      addOne(fp, nf);
      addOne(ip, ni);
      if (carry) {
        std::memmove(ip + 1, ip, std::size_t(ni));
        ip[0] = '1';
        ++ni;
      }
    }
  }
  while (nf > minFrac && nf > 0 && fp[nf - 1] == '0') --nf;
  while (nf < minFrac) fp[nf++] = '0';
  int from = 0;
  while (from < ni && ip[from] == '0') ++from;
  const int intDigits = std::max(ni - from, minInt);
  const int intZeros = intDigits - (ni - from);
  bool allZero = true;
  for (int i = from; i < ni; ++i)
    if (ip[i] != '0') allZero = false;
  for (int i = 0; i < nf; ++i)
    if (fp[i] != '0') allZero = false;
  if (intDigits == 0 && nf == 0) return QStringLiteral("0");
  const bool minus = neg && !allZero;
  const int groups = shape.group && intDigits > 0 ? (intDigits - 1) / 3 : 0;
  QString out(qsizetype((minus ? 1 : 0) + intDigits + groups + (nf > 0 ? 1 + nf : 0)), Qt::Uninitialized);
  char16_t* at = reinterpret_cast<char16_t*>(out.data());
  if (minus) *at++ = u'-';
  for (int i = 0; i < intDigits; ++i) {
    if (shape.group && i > 0 && (intDigits - i) % 3 == 0) *at++ = u'\u00a0';
    *at++ = char16_t(i < intZeros ? '0' : ip[from + i - intZeros]);
  }
  if (nf > 0) {
    *at++ = kDecimal.unicode();
    for (int i = 0; i < nf; ++i) *at++ = char16_t(fp[i]);
  }
  return out;
}

}  // namespace

QString formatFloat(const QString& mask, double v) {
  // The masks of the program are few and a run alternates between some of them: the
  // shapes of the last few are kept per thread.
  constexpr int kKept = 4;
  thread_local QString keptMask[kKept];
  thread_local MaskShape keptShape[kKept];
  thread_local int kept = 0, nextKept = 0;
  const MaskShape* found = nullptr;
  for (int i = 0; i < kept && !found; ++i)
    if (keptMask[i].constData() == mask.constData() ? keptMask[i].size() == mask.size() : keptMask[i] == mask)
      found = &keptShape[i];
  if (!found) {
    keptShape[nextKept] = shapeOf(mask);
    keptMask[nextKept] = mask;
    kept = std::max(kept, nextKept + 1);
    found = &keptShape[nextKept];
    nextKept = (nextKept + 1) % kKept;
  }
  const MaskShape shape = *found;
  const int minInt = shape.minInt, minFrac = shape.minFrac, maxFrac = std::min(shape.maxFrac, 60);

  // Round half away from zero on the value's 15 significant decimal digits, so that
  // 2.675 gives "2,68" as a person expects, not the binary neighbour's "2,67".
  const bool neg = v < 0;
  if (!std::isfinite(v))
    return std::isnan(v) ? QStringLiteral("NAN") : (neg ? QStringLiteral("-INF") : QStringLiteral("INF"));
  char buf[40];
  // the same digits as printf's "%.14e", several times faster
  const auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, 14);
  *res.ptr = '\0';
  const char* e = std::strchr(buf, 'e');
  if (!e) return QString::fromLatin1(buf);
  const int exp = std::atoi(e + 1);
  char digits[16];  // d.dddddddddddddd -> 15 digits
  int nd = 0;
  for (const char* p = buf; p < e && nd < 15; ++p)
    if (*p >= '0' && *p <= '9') digits[nd++] = *p;
  // the integer and fraction digits, value = digits x 10^(exp - 14); a mask of the
  // program's few digit places is written in place, any other the general way
  if (minInt <= kPlaces && shape.minFrac <= kPlaces) return placeDigits(digits, nd, exp, shape, neg);
  return widePlaces(digits, nd, exp, minInt, minFrac, maxFrac, shape.group, neg);
}

}  // namespace tv::ru
