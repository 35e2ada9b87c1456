/*
 * Scrambles and unscrambles texts by adding or subtracting the alphabet positions of a repeated
 * key, and offers an XOR variant beside it. The substitution functions differ only in the
 * configured alphabet they pass and in the direction; the work is done in one shared routine.
 */
#include "common/ScramblerConfig.h"
#include "common/myfunc.h"

namespace myfunc {

namespace {

// Additive substitution over one alphabet: forward s = t + k, inverse s = t - k, wrapped
// into 1..N. The key repeats when it is shorter than the text.
QString shift(const tv::ScramblerAlphabet& abc, const QString& text, const QString& key, bool forward) {
  const int n = abc.size();
  // Leaving here on an empty key also keeps the modulo by key.size() below from dividing by zero.
  if (n == 0 || key.isEmpty()) return QString();
  QString out = text;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const int t = abc.indexOf(text[i]);
    if (t < 0) continue;  // not a member: stays as it is
    const int kRaw = abc.indexOf(key[i % key.size()]);
    const int k = kRaw < 0 ? 0 : kRaw;
    int s = forward ? t + k : t - k;
    // One correction is enough, since t is within 1..n and k within 0..n. With n = 10, t = 8 and k
    // = 5 the sum 13 wraps to 3; backwards 3 - 5 = -2 wraps to 8 again.
    if (s > n) s -= n;
    if (s < 1) s += n;
    out[i] = abc.at(s);
  }
  return out;
}

// An empty text or one longer than a single UTF-16 unit has no entry.
int entryOf(const tv::ScramblerAlphabet& abc, const QString& ch) {
  return ch.size() == 1 ? abc.indexOf(ch[0]) : -1;
}

}  // namespace

QString invshift(const QString& text, const QString& key) {
  return shift(tv::scramblerConfig().slv3, text, key, true);
}
QString outshift(const QString& text, const QString& key) {
  return shift(tv::scramblerConfig().slv3, text, key, false);
}
QString involt(const QString& text, const QString& key) {
  return shift(tv::scramblerConfig().slv2, text, key, true);
}
QString outvolt(const QString& text, const QString& key) {
  return shift(tv::scramblerConfig().slv2, text, key, false);
}
QString deshifvolt(const QString& text, const QString& key) {
  return shift(tv::scramblerConfig().slv, text, key, false);
}

int IndexOfChrShift(const QString& ch) { return entryOf(tv::scramblerConfig().slv3, ch); }
int IndexOfChrVolt(const QString& ch) { return entryOf(tv::scramblerConfig().slv2, ch); }
int IndexOfChr(const QString& ch) { return entryOf(tv::scramblerConfig().slv, ch); }

// XOR is its own inverse, so a second call with the same key restores the text: 0x41 with 0x42
// gives 0x03, and 0x03 with 0x42 gives 0x41.
QString XOREncrypt(const QString& text, const QString& key, bool* ok) {
  if (ok) *ok = !key.isEmpty();
  if (key.isEmpty()) return QString();
  QString out = text;
  for (qsizetype i = 0; i < text.size(); ++i)
    out[i] = QChar(char16_t(text[i].unicode() ^ key[i % key.size()].unicode()));
  return out;
}

}  // namespace myfunc
