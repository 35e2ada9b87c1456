/*
 * Checks, cleans and converts texts by simple character scans, and adds a stemmer for Russian
 * words and a similarity score for two texts. The functions work on their arguments alone; what
 * persists between calls is constant tables and the stemmer's compiled patterns. Input that does
 * not fit is answered with a value such as an empty text, 0 or -1 rather than an exception, and
 * that value differs from function to function, so callers must know which one applies.
 */
#include <QRegularExpression>

#include "common/RuFormat.h"
#include "common/myfunc.h"

namespace myfunc {

namespace {

// Accepts the ASCII digits only, unlike QChar::isDigit, which also takes the digits of other
// scripts.
inline bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Trimming as the program always did it: every character up to U+0020 counts as space.
QString trimLow(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 0x20) ++b;
  while (e > b && s[e - 1].unicode() <= 0x20) --e;
  return s.mid(b, e - b);
}

// The ten capitals that look alike, Cyrillic and Latin.
struct LookAlike {
  char16_t cyrCap, cyrSmall, latCap, latSmall;
};
constexpr LookAlike kLookAlikes[] = {
    {u'Е', u'е', u'E', u'e'}, {u'С', u'с', u'C', u'c'}, {u'О', u'о', u'O', u'o'}, {u'Н', u'н', u'H', u'h'},
    {u'В', u'в', u'B', u'b'}, {u'М', u'м', u'M', u'm'}, {u'Т', u'т', u'T', u't'}, {u'Р', u'р', u'P', u'p'},
    {u'У', u'у', u'Y', u'y'}, {u'К', u'к', u'K', u'k'},
};

}  // namespace

bool JustDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (!isDigit(c)) return false;
  return true;
}

bool JustDigitsCurr(const QString& text) {
  if (text.isEmpty()) return false;
  int seps = 0;
  for (QChar c : text) {
    if (c == u',' || c == u'.') {
      if (++seps > 1) return false;
    } else if (!isDigit(c)) {
      return false;
    }
  }
  return true;
}

bool JustDigitsSpace(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (!isDigit(c) && c != u' ') return false;
  return true;
}

QString ClearDigitals(const QString& text) {
  QString out;
  for (QChar c : text)
    if (isDigit(c)) out.append(c);
  return out;
}

QString ClearDigitalsCurr(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("0");
  QString out;
  bool collecting = false;
  for (QChar c : text) {
    // Blanks are skipped even inside the number, so grouped thousands stay together, while any
    // other character ends it once it has begun: "ab 1 234.50 руб 7" gives "1234,50".
    if (c == u' ') continue;
    if (c == u'.') c = u',';
    const bool numberChar = isDigit(c) || c == u',';
    if (numberChar) {
      collecting = true;
      out.append(c);
    } else if (collecting) {
      break;
    }
  }
  return out;
}

double PointReplaceSql(const QString& text, bool* ok) {
  QString t = trimLow(text);
  t.replace(u'.', u',');
  if (t.isEmpty()) t = QStringLiteral("0");
  return tv::ru::toDouble(t, ok);
}

int CntWords(const QString& text) {
  if (text.isEmpty()) return -1;
  int n = 1;
  // Counts separators, not words, and leaves out the last character so that a closing point adds
  // nothing: "a b." gives 2. Neighbouring separators count separately, so "a, b" gives 3.
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u' ' || c == u',' || c == u'.') ++n;
  }
  return n;
}

int CntWordsInStr(const QString& text, const QString& symbol) {
  if (text.isEmpty() || symbol.isEmpty()) return 0;
  int n = 0;
  // Counts the symbol only at the start of the text, looking past blanks, and stops at the first
  // other character: "- - x -" with "-" gives 2. A symbol of several characters matches nothing.
  for (QChar c : text) {
    if (symbol.size() == 1 && c == symbol[0]) {
      ++n;
    } else if (c != u' ') {
      break;
    }
  }
  return n;
}

int CntSlovo(const QString& word, const QString& text) {
  if (word.isEmpty() || text.isEmpty()) return -1;
  int count = 0;
  qsizetype m = 0;  // match position in the word, from 0
  for (QChar c : text) {
    // Matches do not overlap, because m restarts after a full match: "aa" occurs twice in "aaaa".
    if (c == word[m]) {
      if (m == word.size() - 1) {
        ++count;
        m = 0;
      } else {
        ++m;
      }
    } else {
      // The character is not compared again with the word's first character.
      m = 0;
    }
  }
  return count;
}

QString ChangeStr(const QString& text, const QString& newPart, const QString& marker) {
  if (trimLow(text).isEmpty() || trimLow(marker).isEmpty()) return text;
  const qsizetype at = text.indexOf(marker);
  if (at < 0) return text;
  QString out = text;
  const qsizetype from = at + marker.size();
  // Overwrites as many characters after the marker as newPart has, so the length stays the same
  // unless the text ends earlier. "No: 123 x" with "77" and the marker "No: " becomes "No: 773 x".
  out.remove(from, newPart.size());
  out.insert(from, newPart);
  return out;
}

QString TrueClearEmpty(const QString& text) {
  for (QChar c : text)
    if (c != u' ') return text;
  return QString();
}

QString ChekEnglish(const QString& text) {
  QString t = trimLow(text);
  for (const LookAlike& p : kLookAlikes) {
    // A letter is handled only when its capital occurs in the text; then its small form becomes a
    // capital as well. Cyrillic "Сс1" turns into Latin "CC1", while "с1" keeps its Cyrillic
    // letter.
    if (!t.contains(QChar(p.cyrCap))) continue;
    t.replace(QChar(p.cyrCap), QChar(p.latCap));
    t.replace(QChar(p.cyrSmall), QChar(p.latCap));
  }
  return t;
}

QString ChekRussia(const QString& text) {
  QString t = trimLow(text);
  for (const LookAlike& p : kLookAlikes) {
    // The same condition as in ChekEnglish, with the two alphabets exchanged.
    if (!t.contains(QChar(p.latCap))) continue;
    t.replace(QChar(p.latCap), QChar(p.cyrCap));
    t.replace(QChar(p.latSmall), QChar(p.cyrCap));
  }
  return t;
}

QString FormatTnv(const QString& code) {
  // mid() past the end yields an empty text, so a short code keeps the separating blanks: "1234"
  // comes back followed by three of them.
  return code.mid(0, 4) + u' ' + code.mid(4, 2) + u' ' + code.mid(6, 3) + u' ' + code.mid(9, 1);
}

QString DelTag(const QString& text) {
  if (text.size() < 2) return QString();
  QString t = text;
  for (;;) {
    // Each pass turns one tag or one unpaired bracket into a blank, so the number of brackets
    // shrinks and the loop ends. In "a>b<c>" the lone ">" goes first, then "<c>", which leaves "a
    // b" and a blank.
    const qsizetype a = t.indexOf(u'<');
    const qsizetype b = t.indexOf(u'>');
    if (a < 0 && b < 0) break;
    if (a < 0 || (b >= 0 && b < a)) {
      t.replace(b, 1, u' ');
    } else if (b > a) {
      t.replace(a, b - a + 1, u' ');
    } else {
      t.replace(a, 1, u' ');
    }
  }
  return t;
}

QStringList Explode(const QString& delimiter, const QString& text) {
  // An empty delimiter would be found at the same place forever, so the text is returned whole.
  if (delimiter.isEmpty()) return {text};
  QStringList out;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = text.indexOf(delimiter, from);
    if (at < 0) break;
    out.append(text.mid(from, at - from));
    from = at + delimiter.size();
  }
  // The rest is appended even when empty, so there is one more piece than delimiters: "a;;b" with
  // ";" gives "a", "" and "b".
  out.append(text.mid(from));
  return out;
}

// Repairs UTF-8 that was read as Latin-1: a run of characters U+00C2..U+00F4 followed
// by U+0080..U+00BF that together form one valid UTF-8 sequence becomes the character
// it encodes. Anything else (a real "×" or "é", Cyrillic, a lone lead) stays as it is.
QString UTF8ToStrSmart(const QString& text) {
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n;) {
    const char16_t c = text[i].unicode();
    // The lead byte's range tells the length of the sequence; 0 means it cannot start one. U+00D0
    // followed by U+00AF stands for the bytes D0 AF and becomes "Я".
    const int len = (c >= 0xc2 && c <= 0xdf) ? 2 : (c >= 0xe0 && c <= 0xef) ? 3 : (c >= 0xf0 && c <= 0xf4) ? 4 : 0;
    bool decoded = false;
    if (len > 0 && i + len <= n) {
      QByteArray bytes(1, char(c));
      for (int k = 1; k < len; ++k) {
        const char16_t t = text[i + k].unicode();
        if (t < 0x80 || t > 0xbf) break;
        bytes.append(char(t));
      }
      // A wrong continuation character ended the loop early and left bytes short, so such a run is
      // copied unchanged.
      if (bytes.size() == len) {
        const QString ch = QString::fromUtf8(bytes);
        // fromUtf8 replaces overlong forms and surrogates: only a faithful round trip counts
        if (!ch.isEmpty() && ch.toUtf8() == bytes) {
          out += ch;
          i += len;
          decoded = true;
        }
      }
    }
    if (!decoded) {
      out.append(text[i]);
      ++i;
    }
  }
  return out;
}

QString ConvertDateMss(const QString& date) {
  // Cuts by position without checking the separators or the digits, so the day and month must be
  // written with two digits each.
  return date.mid(6, 4) + u'-' + date.mid(3, 2) + u'-' + date.mid(0, 2);
}

QString ConvertDateMssRev(const QString& date) {
  return date.mid(8, 2) + u'.' + date.mid(5, 2) + u'.' + date.mid(0, 4);
}

QString FindDateOfText(const QString& text) {
  static const char16_t* const kForms[12][3] = {
      {u"январь", u"январе", u"января"},
      {u"февраль", u"феврале", u"февраля"},
      {u"март", u"марте", u"марта"},
      {u"апрель", u"апреле", u"апреля"},
      {u"май", u"мае", u"мая"},
      {u"июнь", u"июне", u"июня"},
      {u"июль", u"июле", u"июля"},
      {u"август", u"августе", u"августа"},
      {u"сентябрь", u"сентябре", u"сентября"},
      {u"октябрь", u"октябре", u"октября"},
      {u"ноябрь", u"ноябре", u"ноября"},
      {u"декабрь", u"декабре", u"декабря"},
  };
  int month = 0;
  qsizetype pos = -1;  // from 0
  for (int m = 0; m < 12; ++m) {
    // The search is case-sensitive and does not stop at a hit: if several months occur, the one
    // latest in the year wins, wherever it stands in the text.
    for (const char16_t* form : kForms[m]) {
      const qsizetype at = text.indexOf(QString::fromUtf16(form));
      if (at >= 0) {
        month = m + 1;
        pos = at;
      }
    }
  }
  if (month == 0) return QString();

  // The day is the last word before the month name; the whole length is searched.
  QString day = trimLow(text.left(pos));
  const qsizetype blank = day.lastIndexOf(u' ');
  if (blank >= 0) day = day.mid(blank);
  day = ClearDigitals(day);
  // Skipping four characters is enough for every month: the shortest name has three letters, and
  // letters left over from longer ones are dropped with the other non-digits. For "15 марта 2020
  // г." the remainder "а 2020 г." gives "2020".
  const QString year = ClearDigitals(trimLow(text.mid(pos + 4)));
  return day + u'.' + QStringLiteral("%1").arg(month, 2, 10, QChar(u'0')) + u'.' + year;
}

QString WordStem(const QString& word) {
  // Each thread keeps its own compiled patterns (the code-selection worker stems too).
  struct Patterns {
    QRegularExpression split{QStringLiteral("^(.*?[аеиоуыэюяь])(.*)$")};
    QRegularExpression perfective{
        QStringLiteral("((ив|ивши|ившись|ыв|ывши|ывшись)|(((?i)[ая])(в|вши|вшись)))$")};
    QRegularExpression reflexive{QStringLiteral("(с[яь])$")};
    QRegularExpression adjective{QStringLiteral(
        "(ее|ие|ые|ое|ими|ыми|ей|ий|ый|ой|ем|им|ым|ом|его|ого|ему|ому|их|ых|ую|юю|ая|яя|ою|ею)$")};
    QRegularExpression participle{QStringLiteral("((ивш|ывш|ующ)|(((?i)[ая])(ем|нн|вш|ющ|щ)))$")};
    QRegularExpression verb{QStringLiteral(
        "((ила|ыла|ена|ейте|уйте|ите|или|ыли|ей|уй|ил|ыл|им|ым|ен|ило|ыло|ено|ят|ует|уют|ит|ыт|ены|ить|"
        "ыть|ишь|ую|ю)|(((?i)[ая])(ла|на|ете|йте|ли|й|л|ем|н|ло|но|ет|ют|ны|ть|ешь|нно|)))$")};
    QRegularExpression noun{QStringLiteral(
        "(а|ев|ов|ие|ье|ь|е|иями|ями|ами|еи|ии|и|ией|ей|ой|ий|й|иям|ям|ием|ем|ам|ом|о|у|ах|иях|ях|ы|ь|ию|"
        "ью|ю|ия|ья|я)$")};
    QRegularExpression finalI{QStringLiteral("и$")};
    QRegularExpression derivational{
        QStringLiteral("[^аеиоуыэюя][аеиоуыэюя]+[^аеиоуыэюя]+[аеиоуыэюя].*((?i)о)сть?$")};
    QRegularExpression ost{QStringLiteral("ость?$")};
    QRegularExpression softSign{QStringLiteral("ь$")};
    QRegularExpression superlative{QStringLiteral("ейше?")};
    QRegularExpression doubleN{QStringLiteral("нн$")};
  };
  static thread_local const Patterns re;

  QString w = word;
  // Only Latin capitals are lowered, so Cyrillic words are expected in small letters. "ё" becomes
  // "е" because the endings below are spelled with "е".
  for (QChar& c : w) {
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + 32);
    else if (c == u'ё')
      c = u'е';
  }
  // Endings are removed only behind the first vowel. A word without a vowel, or with none after
  // the first, comes back without stemming: "стол" leaves just "л" behind its vowel.
  const QRegularExpressionMatch m = re.split.match(w);
  if (!m.hasMatch()) return w;
  const QString start = m.captured(1);
  QString rv = m.captured(2);
  if (!re.split.match(rv).hasMatch()) return w;

  // Removes every match in rv; true when rv changed.
  auto remove = [&rv](const QRegularExpression& p) {
    const QString before = rv;
    rv.remove(p);
    return rv != before;
  };

  // The order matters, since each group is tried only if the one before it did or did not match: a
  // participle suffix only after an adjective ending, a noun ending only when no verb ending was
  // found. "красивая" splits into "кра" and "сивая", loses "ая" as an adjective and gives
  // "красив".
  if (!remove(re.perfective)) remove(re.reflexive);
  if (remove(re.adjective)) {
    remove(re.participle);
  } else if (!remove(re.verb)) {
    remove(re.noun);
  }
  remove(re.finalI);
  // "ость" or "ост" is dropped only when enough alternating vowels and consonants stand before it,
  // so that short words keep it as part of their root.
  if (re.derivational.match(rv).hasMatch()) remove(re.ost);
  if (!remove(re.softSign)) {
    remove(re.superlative);
    rv.replace(re.doubleN, QStringLiteral("н"));
  }
  remove(re.softSign);
  return start + rv;
}

double EqualWords(const QString& s1, const QString& s2, int start) {
  if (s1.isEmpty() || s2.isEmpty()) return 0;
  if (start < 1) start = 1;
  const int len1 = int(s1.size());
  const int len2 = int(s2.size());
  auto at1 = [&](int i) { return s1[i - 1]; };  // positions from 1
  auto at2 = [&](int i) { return s2[i - 1]; };
  // The length is tested because mid() takes a negative one as "up to the end", while here it must
  // give an empty piece.
  auto piece = [](const QString& s, int from, int len) {
    return len > 0 && from >= 1 ? s.mid(from - 1, len) : QString();
  };

  // Starting at 1 means that two non-empty texts never score 0.
  double score = 1;
  for (int i = start; i <= len1; ++i)
    if (i < len2 && at1(i) == at2(i)) score += 1;
  for (int i = start; i <= len1; ++i) {
    if (i < len2 && isDigit(at1(i)) && isDigit(at2(i))) {
      // Digits in the same position earn points for being close: equal or 1 apart gives 2, a
      // distance of 2 to 4 gives 1, more gives nothing. This comes on top of the point for equal
      // characters.
      const int d = std::abs(at1(i).unicode() - at2(i).unicode());
      if (d < 5) score += 1;
      if (d < 2) score += 1;
    }
  }
  int a1 = start, a2 = start;
  bool flag = false;
  for (int i = start; i <= len1; ++i) {
    if (!(i < len2)) continue;
    if (!(at1(i) == u' ' || i == len1)) continue;
    flag = true;
    const QString w1 = piece(s1, a1, len1 - i - 1);
    bool ran = false;
    for (int k = a2; k <= len2; ++k) {
      ran = true;
      if ((at2(k) == u' ' || k == len2) && flag) {
        const QString w2 = piece(s2, a2, len2 - k - 1);
        flag = false;
        if (!w1.isEmpty() || !w2.isEmpty()) {
          for (int l = start; l <= std::min(i, k); ++l)
            if (l <= w1.size() && l <= w2.size() && w1[l - 1] == w2[l - 1]) score += 1;
        }
      }
    }
    a1 = i;
    if (ran) a2 = len2 + 1;
  }
  // Relative to the length of s2 alone, so swapping the texts can change the result, and it is no
  // percentage with a ceiling of 100: "77" against itself from position 1 scores 4 and gives 200.
  return score * 100.0 / len2;
}

}  // namespace myfunc
