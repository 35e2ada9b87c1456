/*
 * Turns a name=value text into three checked alphabets, a key range and two words, and keeps them
 * for the rest of the program. The path runs from scramblerConfigPath() through
 * readScramblerConfigFile() to parseScramblerConfig(), and loaded() stores the outcome for the
 * life of the process. scramblerConfig() prefers the pointer in overrideSlot() and falls back to
 * that stored result, while loadScramblerConfig() reports on the file even when an override is in
 * place.
 */
#include "common/ScramblerConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QSet>
#include <atomic>
#include <mutex>

#include "common/SystemErrors.h"

namespace tv {

// The table holds position plus one so that 0 can mean absent, and the bound of 255 keeps that
// number within a byte. For "ABC" the cell of 'B' holds 2.
ScramblerAlphabet::ScramblerAlphabet(const QString& chars) : chars_(chars), index_(65536, 0) {
  for (int i = 0; i < chars_.size() && i < 255; ++i) index_[chars_[i].unicode()] = std::uint8_t(i + 1);
}

int ScramblerAlphabet::indexOf(QChar c) const {
  // A default-constructed alphabet has no table, so this test must come before the lookup.
  if (index_.empty()) return -1;
  const int e = index_[c.unicode()];
  return e ? e : -1;
}

QString scramblerConfigPath() {
  const QString env = qEnvironmentVariable("TARVELIN_SCRAMBLER_CONF");
  if (!env.isEmpty()) return env;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/scramblers.conf");
}

namespace {

QString checkAlphabet(const QString& name, const QString& chars, int size) {
  if (chars.size() != size)
    return QStringLiteral("алфавит %1 должен содержать %2 знаков, а содержит %3")
        .arg(name)
        .arg(size)
        .arg(chars.size());
  QSet<QChar> seen;
  for (QChar c : chars) {
    if (seen.contains(c)) return QStringLiteral("в алфавите %1 знак «%2» повторяется").arg(name, QString(c));
    seen.insert(c);
  }
  // Each alphabet must hold these 62 characters; in slv3 that leaves 97 of the 159 places for
  // others.
  const QString required = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  for (QChar c : required)
    if (!seen.contains(c)) return QStringLiteral("в алфавите %1 нет знака «%2»").arg(name, QString(c));
  return QString();
}

bool lowerLatin(const QString& w, int length) {
  if (w.size() != length) return false;
  for (QChar c : w)
    if (c < u'a' || c > u'z') return false;
  return true;
}

std::atomic<const ScramblerConfig*>& overrideSlot() {
  static std::atomic<const ScramblerConfig*> slot{nullptr};
  return slot;
}

struct Loaded {
  std::once_flag once;
  ScramblerConfig cfg;
  QString error;
};

Loaded& loaded() {
  static Loaded l;
  // A failure is kept just like a success, so a file corrected later is not seen until the program
  // restarts. Concurrent first callers wait here for the single read.
  std::call_once(l.once, [] { l.error = readScramblerConfigFile(scramblerConfigPath(), l.cfg); });
  return l;
}

}  // namespace

QString parseScramblerConfig(const QByteArray& utf8, ScramblerConfig& out) {
  QMap<QString, QString> values;
  for (QString line : QString::fromUtf8(utf8).split(u'\n')) {
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) return QStringLiteral("непонятная строка «%1»").arg(line.left(40));
    // Only the first '=' splits the line, and the value stays untrimmed because spaces and '=' can
    // be alphabet entries: "slv=a=b" gives "a=b" for slv. A repeated name keeps its last value.
    values.insert(line.left(eq).trimmed(), line.mid(eq + 1));
  }
  for (const char* key : {"slv3", "slv2", "slv", "keyfrom", "keyto", "worda", "wordb"})
    if (!values.contains(QString::fromLatin1(key)))
      return QStringLiteral("нет значения %1").arg(QString::fromLatin1(key));

  const QString s3 = values.value(QStringLiteral("slv3"));
  const QString s2 = values.value(QStringLiteral("slv2"));
  const QString s1 = values.value(QStringLiteral("slv"));
  QString why = checkAlphabet(QStringLiteral("slv3"), s3, ScramblerConfig::kSlv3Size);
  if (why.isEmpty()) why = checkAlphabet(QStringLiteral("slv2"), s2, ScramblerConfig::kSlv2Size);
  if (why.isEmpty()) why = checkAlphabet(QStringLiteral("slv"), s1, ScramblerConfig::kSlvSize);
  if (!why.isEmpty()) return why;

  bool okFrom = false, okTo = false;
  const int from = values.value(QStringLiteral("keyfrom")).trimmed().toInt(&okFrom);
  const int to = values.value(QStringLiteral("keyto")).trimmed().toInt(&okTo);
  // Both ends count from 1 and are inclusive: 10 and 12 select three entries, 10, 11 and 12.
  if (!okFrom || !okTo || from < 1 || to < from || to > ScramblerConfig::kSlv3Size)
    return QStringLiteral("неверный диапазон ключа keyfrom..keyto");
  const QString wa = values.value(QStringLiteral("worda")).trimmed();
  const QString wb = values.value(QStringLiteral("wordb")).trimmed();
  if (!lowerLatin(wa, 9)) return QStringLiteral("worda должно состоять из 9 строчных латинских букв");
  if (!lowerLatin(wb, 8)) return QStringLiteral("wordb должно состоять из 8 строчных латинских букв");

  // Assignment starts only after the last check, so a rejected text leaves the caller's object
  // untouched.
  out.slv3 = ScramblerAlphabet(s3);
  out.slv2 = ScramblerAlphabet(s2);
  out.slv = ScramblerAlphabet(s1);
  out.keyFrom = from;
  out.keyTo = to;
  out.wordA = wa;
  out.wordB = wb;
  return QString();
}

QString readScramblerConfigFile(const QString& path, ScramblerConfig& out) {
  QFile f(path);
  if (!f.exists())
    return QStringLiteral("Не найден файл настроек шифрования: %1. Переустановите программу.").arg(path);
  if (!f.open(QIODevice::ReadOnly))
    return QStringLiteral("Не удалось прочитать файл настроек шифрования: %1 (%2).")
        .arg(path, fileErrorText(f));
  const QString why = parseScramblerConfig(f.readAll(), out);
  if (!why.isEmpty()) return QStringLiteral("Ошибка в файле настроек шифрования %1: %2.").arg(path, why);
  return QString();
}

QString loadScramblerConfig() { return loaded().error; }

const ScramblerConfig& scramblerConfig() {
  if (const ScramblerConfig* o = overrideSlot().load(std::memory_order_acquire)) return *o;
  return loaded().cfg;
}

// The copy in cfg_ is built before prev_, so the published address already points at a complete
// object. Nested guards must end in reverse order, since each restores the pointer it found.
ScopedScramblerConfig::ScopedScramblerConfig(const ScramblerConfig& cfg)
    : cfg_(cfg), prev_(overrideSlot().exchange(&cfg_, std::memory_order_acq_rel)) {}

ScopedScramblerConfig::~ScopedScramblerConfig() { overrideSlot().exchange(prev_, std::memory_order_acq_rel); }

}  // namespace tv
