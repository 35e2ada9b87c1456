// Cell values and their text as the program has always read them.
#include <QDate>
#include <QTime>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "excel/Internal.h"

namespace tv::excel {

Error::Error(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

[[noreturn]] void fail(const QString& message) { throw Error(message); }

Value Value::number(double v) {
  Value x;
  x.type_ = Type::Number;
  x.number_ = v;
  return x;
}
Value Value::currency(double v) {
  Value x = number(v);
  x.currency_ = true;
  return x;
}
Value Value::text(const QString& s) {
  Value x;
  x.type_ = Type::Text;
  x.string_ = s;
  return x;
}
Value Value::boolean(bool b) {
  Value x;
  x.type_ = Type::Boolean;
  x.number_ = b ? 1 : 0;
  return x;
}
Value Value::date(double serial) {
  Value x;
  x.type_ = Type::Date;
  x.number_ = serial;
  return x;
}
Value Value::error(const QString& code) {
  Value x;
  x.type_ = Type::Error;
  x.string_ = code;
  return x;
}

// Excel counts days from 1 January 1900 as day 1 and keeps a 29 February 1900 that never
// was (day 60); from 1 March 1900 on its serial equals the OLE date (days since
// 30 December 1899). Excel hands the days before March 1900 over shifted by one so that
// they name the same calendar day; so do we.
static double serialToOle(double serial) { return (serial >= 1 && serial < 61) ? serial + 1 : serial; }
static double oleToSerial(double ole) { return (ole >= 2 && ole < 61) ? ole - 1 : ole; }

Value Value::date(const QDateTime& dt) {
  static const QDate base(1899, 12, 30);
  double days = base.daysTo(dt.date());
  double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
  return date(oleToSerial(days + frac));
}

// Splits an OLE date into the calendar day and the milliseconds of the day, as Delphi's
// DecodeDate/DecodeTime do (milliseconds rounded).
static void splitOle(double ole, QDate& d, int& ms) {
  static const QDate base(1899, 12, 30);
  double day = std::floor(ole);
  double frac = ole - day;
  long long m = std::llround(frac * 86400000.0);
  if (m >= 86400000) {
    m -= 86400000;
    day += 1;
  }
  d = base.addDays(static_cast<qint64>(day));
  ms = int(m);
}

// The serials a date can have: 1 January 1 to 31 December 9999, the range of the
// program's dates. Others are no date and read as their number.
static bool dateInRange(double serial) {
  return std::isfinite(serial) && serial >= -693593 && serial < 2958466;
}

QDateTime Value::toDateTime() const {
  if (type_ != Type::Date && type_ != Type::Number) return {};
  if (!dateInRange(number_)) return {};
  QDate d;
  int ms;
  splitOle(serialToOle(number_), d, ms);
  return QDateTime(d, QTime::fromMSecsSinceStartOfDay(ms));
}

QString formatGeneral(double v) {
  if (std::isnan(v)) return QStringLiteral("NAN");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  if (v == 0) return QStringLiteral("0");
  if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
    // A whole number of at most 15 digits is its digits (the most common cell number).
    char whole[24];
    auto r = std::to_chars(whole, whole + sizeof whole, static_cast<long long>(v));
    return QString::fromLatin1(whole, qsizetype(r.ptr - whole));
  }
  char buf[64];
  // d.dddddddddddddde±XX: 15 significant digits, rounded as printf's "%.14e" rounds them
  *std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, 14).ptr = '\0';
  const char* p = buf;
  bool neg = false;
  if (*p == '-') {
    neg = true;
    ++p;
  }
  std::string digits;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  int e10 = std::atoi(p + 1);  // value = d.ddd × 10^e10
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Delphi's exponent counts as 0.ddd × 10^exp.
  int exp = e10 + 1;
  std::string out;
  if (neg) out.push_back('-');
  if (exp > 15 || exp < -3) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back(',');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('E');
    out += std::to_string(e10);
  } else if (exp <= 0) {
    out += "0,";
    out.append(std::size_t(-exp), '0');
    out += digits;
  } else {
    if (int(digits.size()) <= exp) {
      out += digits;
      out.append(std::size_t(exp - int(digits.size())), '0');
    } else {
      out.append(digits, 0, std::size_t(exp));
      out.push_back(',');
      out.append(digits, std::size_t(exp), std::string::npos);
    }
  }
  return QString::fromLatin1(out.data(), int(out.size()));
}

// Currency holds four decimals; the conversion from a double rounds half to even. The
// whole part and the ten-thousandths are taken apart (both exact in a double) and written
// out in decimal, so that any finite double gives its digits, a value past the old 64-bit
// currency range included.
static QString formatCurrency(double v) {
  if (!std::isfinite(v)) return formatGeneral(v);
  double a = std::fabs(v);
  double whole = std::floor(a);
  double units = std::nearbyint((a - whole) * 10000.0);  // default rounding mode: half to even
  if (units >= 10000) {
    whole += 1;
    units = 0;
  }
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", whole);  // an integral double, exactly
  std::string s(buf);
  if (units > 0) {
    char f[8];
    std::snprintf(f, sizeof f, "%04d", int(units));
    std::string fs(f);
    while (fs.back() == '0') fs.pop_back();
    s += ',' + fs;
  }
  if (v < 0 && (whole > 0 || units > 0)) s.insert(s.begin(), '-');
  return QString::fromLatin1(s.data(), int(s.size()));
}

static QString formatDateTime(double serial) {
  if (!dateInRange(serial)) return formatGeneral(serial);
  QDate d;
  int ms;
  splitOle(serialToOle(serial), d, ms);
  QString s = QStringLiteral("%1.%2.%3")
                  .arg(d.day(), 2, 10, QLatin1Char('0'))
                  .arg(d.month(), 2, 10, QLatin1Char('0'))
                  .arg(d.year(), 4, 10, QLatin1Char('0'));
  int secs = ms / 1000;
  if (secs != 0)
    s += QStringLiteral(" %1:%2:%3")
             .arg(secs / 3600)
             .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
             .arg(secs % 60, 2, 10, QLatin1Char('0'));
  return s;
}

QString Value::text() const {
  switch (type_) {
    case Type::Empty:
    case Type::Error:
      return QString();
    case Type::Text:
      return string_;
    case Type::Boolean:
      return number_ != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Date:
      return formatDateTime(number_);
    case Type::Number:
      return currency_ ? formatCurrency(number_) : formatGeneral(number_);
  }
  return QString();
}

bool Value::operator==(const Value& o) const {
  return type_ == o.type_ && currency_ == o.currency_ && number_ == o.number_ && string_ == o.string_;
}

bool Format::operator==(const Format& o) const {
  return numberFormat == o.numberFormat && bold == o.bold && fontColor == o.fontColor &&
         fontSize == o.fontSize && fillColor == o.fillColor && borders == o.borders &&
         wrapText == o.wrapText;
}

QColor fromExcelColor(long bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

QString columnLetters(int col) {
  QString s;
  while (col > 0) {
    int m = (col - 1) % 26;
    s.prepend(QChar('A' + m));
    col = (col - 1) / 26;
  }
  return s;
}

bool parseRef(std::string_view s, int& row, int& col) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '$') ++i;
  int c = 0, n = 0;
  while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) {
    c = c * 26 + ((s[i] & ~0x20) - 'A' + 1);
    if (++n > 3) return false;
    ++i;
  }
  if (n == 0) return false;
  if (i < s.size() && s[i] == '$') ++i;
  long r = 0;
  int rd = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    r = r * 10 + (s[i] - '0');
    if (++rd > 7) return false;
    ++i;
  }
  if (rd == 0 || i != s.size()) return false;
  if (c > kMaxCol || r < 1 || r > kMaxRow) return false;
  row = int(r);
  col = c;
  return true;
}

std::string refText(int row, int col) { return columnLetters(col).toStdString() + std::to_string(row); }

CellRef parseCellRef(const QString& ref) {
  int r, c;
  QByteArray b = ref.toLatin1();
  if (!parseRef(std::string_view(b.constData(), std::size_t(b.size())), r, c)) return {};
  return {r, c};
}

}  // namespace tv::excel
