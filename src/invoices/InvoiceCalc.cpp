#include "invoices/InvoiceCalc.h"

#include <algorithm>
#include <charconv>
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

namespace {

// Every footnote marker "<...С>" (Cyrillic or Latin C, either case, blanks allowed
// inside) left out of the text.
QString withoutMarkers(const QString& d) {
  QString out;
  out.reserve(d.size());
  for (int i = 0; i < d.size(); ++i) {
    if (d[i] == u'<') {
      const int close = int(d.indexOf(u'>', i + 1));
      if (close > 0) {
        int k = close - 1;
        while (k > i && d[k].isSpace()) --k;
        const QChar m = d[k].toUpper();
        if (k > i && (m == QChar(0x0421) || m == u'C')) {
          i = close;
          continue;
        }
      }
    }
    out += d[i];
  }
  return out;
}

// Runs of blanks of any kind (also no-break spaces and tabs) as one blank.
QString collapsedBlanks(const QString& s) {
  QString out;
  out.reserve(s.size());
  bool blank = false;
  for (QChar c : s) {
    if (c.isSpace()) {
      if (!blank) out += u' ';
      blank = true;
    } else {
      out += c;
      blank = false;
    }
  }
  return out;
}

struct Token {
  enum Kind { Num, Pct, Cur, Per, Plus, Min, Or, Stop, Word } kind;
  QString text;  // the number, or the currency code
};

bool isSeparator(QChar c) { return c == u',' || c == u'.'; }

// The lower-cased marker-free text as numbers, "%", currencies, "за", "плюс",
// "не менее", "или", clause stops ("," ";" that belong to no number) and other words.
QVector<Token> tokenize(const QString& w) {
  QVector<Token> t;
  const int n = int(w.size());
  int i = 0;
  while (i < n) {
    const QChar c = w[i];
    if (c.isSpace() || c == u'*' || c == u'!') {
      ++i;
      continue;
    }
    if (c.isDigit() || (isSeparator(c) && i + 1 < n && w[i + 1].isDigit())) {
      QString num;
      while (i < n) {
        const QChar d = w[i];
        if (d.isDigit()) {
          num += d;
          ++i;
        } else if (isSeparator(d) && i + 1 < n && w[i + 1].isDigit()) {
          num += d;
          ++i;
        } else if (d.isSpace() && num.back().isDigit()) {
          // blanks between digits group a number ("1 000"), as the text without blanks reads
          int j = i;
          while (j < n && w[j].isSpace()) ++j;
          if (j < n && w[j].isDigit())
            i = j;
          else
            break;
        } else {
          break;
        }
      }
      t.push_back({Token::Num, num});
      continue;
    }
    if (c.isLetter()) {
      QString word;
      while (i < n && w[i].isLetter()) word += w[i++];
      if (word == u"евро" || word == u"eur")
        t.push_back({Token::Cur, QStringLiteral("EUR")});
      else if (word.startsWith(QStringLiteral("долл")) || word == u"usd" ||
               (word == u"дол" && i < n && w[i] == u'.'))
        t.push_back({Token::Cur, QStringLiteral("USD")});
      else if (word == u"за")
        t.push_back({Token::Per, {}});
      else if (word == u"плюс")
        t.push_back({Token::Plus, {}});
      else if (word == u"или" || word == u"либо")
        t.push_back({Token::Or, {}});
      else if (word == u"менее" && !t.isEmpty() && t.back().kind == Token::Word && t.back().text == u"не")
        t.back() = {Token::Min, {}};
      else
        t.push_back({Token::Word, word});
      continue;
    }
    if (c == u'%')
      t.push_back({Token::Pct, {}});
    else if (c == QChar(0x20AC))
      t.push_back({Token::Cur, QStringLiteral("EUR")});
    else if (c == u'$')
      t.push_back({Token::Cur, QStringLiteral("USD")});
    else if (c == u'/')
      t.push_back({Token::Per, {}});
    else if (c == u'+')
      t.push_back({Token::Plus, {}});
    else if (c == u',' || c == u';')
      t.push_back({Token::Stop, {}});
    else
      t.push_back({Token::Word, QString(c)});
    ++i;
  }
  return t;
}

bool isDash(const Token& k) {
  return k.kind == Token::Word &&
         (k.text == u"-" || k.text == QChar(0x2013) || k.text == QChar(0x2014) || k.text == QChar(0x2212));
}

// A specific part: amount, currency, "per" quantity (1 when the text names none) and
// its place among the tokens.
struct Specific {
  QString amount, currency, per;
  int at = 0;  // index of the amount
};

// The known forms, read from the tokens. False when the text is none of them.
bool readForm(const QVector<Token>& t, DutyParts* p) {
  QVector<bool> used(t.size(), false);
  // "-": the code has no duty
  if (!t.isEmpty() && std::all_of(t.begin(), t.end(), [](const Token& k) { return isDash(k); })) return true;
  QString percent;
  int from = 0;
  if (t.size() >= 2 && t[0].kind == Token::Num && t[1].kind == Token::Pct) {
    percent = t[0].text;
    used[0] = used[1] = true;
    from = 2;
  } else if (!t.isEmpty() && t[0].kind == Token::Num && (t.size() == 1 || t[1].kind != Token::Cur)) {
    // a leading number that is no amount of money is the ad-valorem rate, also without
    // its "%" ("10, но не менее 0,5 евро за 1 кг", as the tariff mostly writes it)
    percent = t[0].text;
    used[0] = true;
    from = 1;
  }
  QVector<Specific> specs;
  int plusAt = -1, minAt = -1;
  for (int i = from; i < t.size(); ++i) {
    switch (t[i].kind) {
      case Token::Or:
        return false;
      case Token::Plus:
        if (plusAt < 0) plusAt = i;
        used[i] = true;
        break;
      case Token::Min:
        if (minAt < 0) minAt = i;
        used[i] = true;
        break;
      case Token::Cur: {
        if (i == 0 || t[i - 1].kind != Token::Num || used[i - 1]) return false;
        Specific s{t[i - 1].text, t[i].text, QStringLiteral("1"), i - 1};
        used[i - 1] = used[i] = true;
        int j = i + 1;
        while (j < t.size() && t[j].kind == Token::Word && (t[j].text == u"сша" || t[j].text == u"."))
          used[j++] = true;
        if (j < t.size() && t[j].kind == Token::Per) {
          used[j++] = true;
          if (j < t.size() && t[j].kind == Token::Num) {
            s.per = t[j].text;
            used[j++] = true;
          }
          // the unit and its words up to the next clause belong to this part
          while (j < t.size() && t[j].kind != Token::Plus && t[j].kind != Token::Min &&
                 t[j].kind != Token::Or && t[j].kind != Token::Stop && t[j].kind != Token::Cur)
            used[j++] = true;
        }
        specs.push_back(s);
        i = j - 1;
        break;
      }
      default:
        break;
    }
  }
  if (percent.isEmpty() && !t.isEmpty() && t[0].kind == Token::Num && !used[0])
    used[0] = true;  // a bare number
  for (int i = 0; i < t.size(); ++i)
    if (!used[i] && (t[i].kind == Token::Num || t[i].kind == Token::Pct || t[i].kind == Token::Per))
      return false;
  for (const Specific& s : specs)
    if (s.currency != specs.first().currency) return false;
  if (specs.isEmpty()) {
    if (plusAt >= 0 || minAt >= 0) return false;
    if (percent.isEmpty()) {
      if (t.isEmpty() || t[0].kind != Token::Num) return false;
      p->first = t[0].text;
    } else {
      p->first = percent;
    }
    return true;
  }
  if (percent.isEmpty()) {
    if (specs.size() != 1 || specs[0].at != 0 || plusAt >= 0 || minAt >= 0) return false;
    p->first = specs[0].amount;
    p->second = specs[0].per;
    p->kind = QStringLiteral("X");
    return true;
  }
  const Specific& s = specs[0];
  p->first = percent;
  p->second = s.amount;
  p->third = s.per;
  if (specs.size() == 1) {
    if (minAt >= 0 && minAt < s.at)
      p->kind = QStringLiteral("<");
    else if (plusAt >= 0 && plusAt < s.at && minAt < 0)
      p->kind = QStringLiteral("+");
    else
      return false;
    return true;
  }
  if (specs.size() == 2 && plusAt >= 0 && plusAt < s.at && minAt > s.at && minAt < specs[1].at) {
    p->kind = QStringLiteral("<");
    p->minimum = specs[1].amount;
    p->minimumPer = specs[1].per;
    return true;
  }
  return false;
}

}  // namespace

DutyParts parseDuty(const QString& dutyText) {
  DutyParts p;
  const QString& d = dutyText;
  const QString text = withoutMarkers(d);
  QString bare = text;  // without markers and blanks
  bare.removeIf([](QChar c) { return c.isSpace(); });
  // A text is more than a number when anything but digits and separators is left of it
  // once its blanks are gone, or, for a footnoted text, once its markers are gone: the
  // blanks around a marker stay then ("7,5 <2С>" is noted, "5<1С>" is a number).
  const QString& probe = text.size() != d.size() ? text : bare;
  const bool anyNonNumber = std::any_of(probe.begin(), probe.end(), [](QChar c) { return !numberChar(c); });

  const QVector<Token> tokens = tokenize(text.toLower());
  // the numbers by position: the first only when the text starts with a digit (a
  // leading "*" or "!" marks it and is passed over)
  {
    QStringList nums;
    for (const Token& k : tokens)
      if (k.kind == Token::Num) nums << k.text;
    int lead = 0;
    while (lead < bare.size() && (bare[lead] == u'*' || bare[lead] == u'!')) ++lead;
    const bool startsDigit = lead < bare.size() && bare[lead].isDigit();
    int k = 0;
    if (startsDigit && k < nums.size()) p.first = nums[k++];
    if (k < nums.size()) p.second = nums[k++];
    if (k < nums.size()) p.third = nums[k++];
  }

  if (anyNonNumber) {
    const QString lower = collapsedBlanks(text.toLower());
    for (const Token& k : tokens)
      if (k.kind == Token::Cur && (p.currency.isEmpty() || k.text == u"USD")) p.currency = k.text;
    if (lower.contains(QStringLiteral("не менее")))
      p.kind = QStringLiteral("<");
    else if (lower.contains(QStringLiteral("плюс")))
      p.kind = QStringLiteral("+");
    else
      p.kind = QStringLiteral("X");
    if (lower.contains(QStringLiteral("кг")) || lower.contains(QStringLiteral("килограмм")))
      p.unit = QStringLiteral("кг");
    DutyParts form;
    p.recognised = readForm(tokens, &form);
    if (p.recognised) {
      p.first = form.first;
      p.second = form.second;
      p.third = form.third;
      p.minimum = form.minimum;
      p.minimumPer = form.minimumPer;
      if (!form.kind.isEmpty()) p.kind = form.kind;
    }
    if (d.contains(u'!'))
      p.comment += QStringLiteral(
          " Требует внимание при расчетах. Временная пошлина. Более подробная информация в справочнике.");
    if (d.contains(u'*')) p.comment += QStringLiteral(" * антидемпинговая пошлина");
    if (!p.recognised) p.comment += kDutyNeedsAttention;
    p.comment += collapsedBlanks(d);
    QString cleaned = p.first;
    cleaned.replace(u',', u'.');
    cleaned.remove(u' ');
    cleaned.remove(u'*');
    p.cleanedFirst = cleaned;
  } else {
    // a bare number stands as it is; one with footnote markers gives its cleaned number
    QString whole = d;
    whole.removeIf([](QChar c) { return c.isSpace(); });
    if (whole == bare) {
      p.cleanedFirst = bare;
    } else {
      p.cleanedFirst = p.first;
      p.cleanedFirst.replace(u',', u'.');
    }
  }
  return p;
}

double fixed4(double v) { return std::round(v * 10000.0) / 10000.0; }

std::optional<double> cellNumber(const QString& cell) {
  // "." -> ",", then myfunc::ClearDigitalsCurr's first number (blanks skipped; an empty
  // cell reads "0"), read with "." as the separator -- in one pass without copies
  if (cell.isEmpty()) return 0.0;
  char buf[64];
  int n = 0;
  bool collecting = false;
  for (QChar c : cell) {
    if (c == u' ') continue;
    const bool digit = c >= u'0' && c <= u'9';
    if (digit || c == u',' || c == u'.') {
      if (n == int(sizeof buf) - 1) return std::nullopt;  // no number of the program is that long
      collecting = true;
      buf[n++] = digit ? char(c.unicode()) : '.';
    } else if (collecting) {
      break;
    }
  }
  if (n == 0) return std::nullopt;
  double v = 0;
  const auto res = std::from_chars(buf, buf + n, v);
  if (res.ec != std::errc() || res.ptr != buf + n) return std::nullopt;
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

const QString kSpecificFailed = QStringLiteral(
    " Специфическая часть пошлины не рассчитана: в ставке нет нужного числа или делитель равен нулю.");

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
    if (parts.hasMinimum()) {
      // ad valorem plus specific, but not less than the minimum
      const auto m = dutyNumber(parts.minimum);
      const auto mPer = dutyNumber(parts.minimumPer);
      if (!m || !mPer || *mPer == 0) {
        r.duty = adval + specific;
        r.note += kSpecificFailed;
        return r;
      }
      QString unused;
      const double minimum = convertSpecific(*m * q / *mPer, parts, in, &unused);
      r.duty = std::max(adval + specific, minimum);
      return r;
    }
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
  // the codes that share the first six characters, in table order
  const std::vector<int> rows = head.size() == 6 ? table.rowsWithPrefix(head) : std::vector<int>();
  for (const int i : rows) {
    const QString& code = table.kod_tnved[i];
    if (code.size() <= 9) continue;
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
  return QStringLiteral("код [") + info.tnvedfnd + QStringLiteral("] c [") + info.tnvednew +
         QStringLiteral("]") + QStringLiteral(" вероятность[") + tv::ru::floatToStr(info.tnvedeql) +
         QStringLiteral("%]") + QStringLiteral(" инфо[") + info.tnvedinf + QStringLiteral("]") +
         QStringLiteral("\n");
}

QString descriptionWordsNote(const QString& description) {
  for (QStringView w : {QStringView(u"брутто"), QStringView(u"нетто"), QStringView(u"масса")})
    if (description.contains(w, Qt::CaseSensitive))
      return QStringLiteral(" * Просмотрите[") + description + QStringLiteral("]");
  return {};
}

QString mask0000(double v) { return tv::ru::formatFloat(QStringLiteral("0.000#"), v); }
QString mask00(double v) { return tv::ru::formatFloat(QStringLiteral("0.0#"), v); }

bool commentNeedsColour(const QString& comment) {
  // one pass over a row's long comment for the four marks, by their first letters
  static constexpr QStringView marks[] = {u"НЕ НАЙДЕН", u"ИТС2 УСТАРЕЛ", u"* ", u"Укажите "};
  const QStringView text(comment);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c != u'Н' && c != u'И' && c != u'*' && c != u'У') continue;
    for (QStringView m : marks)
      if (m.front() == c && text.sliced(i).startsWith(m)) return true;
  }
  return false;
}

}  // namespace tv::invoice
