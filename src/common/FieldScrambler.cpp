/*
 * Scrambles a text with a 16-character message key that is sent along, itself scrambled, half
 * before the text and half after it. Reading runs in the opposite order: the key is recovered
 * first, because the text's own key is the MD5 of a configured word joined with it. Both
 * directions need the same configuration and return an empty string when it is not valid.
 */
#include "common/FieldScrambler.h"

#include <QRandomGenerator>

#include "common/ScramblerConfig.h"
#include "common/myfunc.h"

namespace tv {

QString WriteCodeOpenKey16(const QString& text) {
  return WriteCodeOpenKey16(text, [](quint32 bound) { return QRandomGenerator::system()->bounded(bound); });
}

QString WriteCodeOpenKey16(const QString& text, const RandomBelow& random) {
  if (text.size() <= 2) return QString();
  const QString table = scramblerConfig().messageKeyTable();
  if (table.isEmpty()) return QString();
  QString key;
  // The remainder keeps the index inside the table even if the supplied source ignores its bound.
  for (int i = 0; i < 16; ++i)
    key.append(table[qsizetype(random(quint32(table.size())) % quint32(table.size()))]);
  return writeCodeOpenKey16WithKey(text, key);
}

QString writeCodeOpenKey16WithKey(const QString& text, const QString& messageKey) {
  if (text.size() <= 2 || messageKey.size() != 16) return QString();
  const ScramblerConfig& cfg = scramblerConfig();
  if (!cfg.valid()) return QString();
  const QString keyA = myfunc::md5(cfg.wordA);
  const QString scrambledKey = myfunc::invshift(messageKey, keyA);
  const QString keyB = myfunc::md5(cfg.wordB + messageKey);
  return scrambledKey.left(8) + myfunc::invshift(text, keyB) + scrambledKey.mid(8, 8);
}

QString ReadCodeOpenKey16(const QString& text) {
  if (text.size() <= 15) return QString();
  const ScramblerConfig& cfg = scramblerConfig();
  if (!cfg.valid()) return QString();
  const QString scrambledKey = text.left(8) + text.right(8);
  const QString messageKey = myfunc::outshift(scrambledKey, myfunc::md5(cfg.wordA));
  const QString keyB = myfunc::md5(cfg.wordB + messageKey);
  // Of 20 characters, the outer 8 and 8 are the key and the middle 4 the text.
  return myfunc::outshift(text.mid(8, text.size() - 16), keyB);
}

}  // namespace tv
