/*
 * Text and file helpers for the builder's parsers. Positions are 1-based with 0 for "not found",
 * and copy() clamps its arguments, so the results of pos() can be put into arithmetic without
 * checks. The line readers load a whole file, decode it and split it, and they pass on the error
 * text when reading fails. TimeLeft turns the time spent on single lines into a status text.
 */
#include "builder/Reading.h"

#include <QFile>
#include <QStringDecoder>

#include "common/Cp1251.h"
#include "common/SystemErrors.h"
#include "common/myfunc.h"
#include "service/Tags.h"

namespace tv::build {

QString copy(const QString& text, qsizetype i, qsizetype n) {
  if (n <= 0) return {};
  // Raising the start does not shorten the count: copy("abc", 0, 2) gives "ab".
  if (i < 1) i = 1;
  if (i > text.size()) return {};
  return text.mid(i - 1, n);
}

QString copyFrom(const QString& text, qsizetype i) { return copy(text, i, text.size()); }

qsizetype pos(const QString& part, const QString& text) {
  // indexOf finds an empty part at index 0, which would come out as position 1.
  if (part.isEmpty()) return 0;
  return text.indexOf(part) + 1;
}

QString trimText(const QString& text) {
  qsizetype b = 0, e = text.size();
  while (b < e && text[b].unicode() <= 0x20) ++b;
  while (e > b && text[e - 1].unicode() <= 0x20) --e;
  return text.mid(b, e - b);
}

QString replaceAll(const QString& text, const QString& from, const QString& to) {
  // QString::replace matches an empty `from` between all characters and would insert `to` there.
  if (from.isEmpty()) return text;
  QString out = text;
  out.replace(from, to, Qt::CaseInsensitive);
  return out;
}

QString stripped(const QString& text) { return myfunc::DelTag(text); }

void findTagKeep(const QString& open, const QString& close, const QString& text, QString& value) {
  if (open.isEmpty() || !text.contains(open)) return;
  value = myfunc::FindTag(open, close, text);
}

QStringList splitLines(const QString& text) {
  QStringList lines;
  const qsizetype n = text.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines << text.mid(start, i - start);
    // Skips the LF of a CR LF pair, which would otherwise add an empty line. "a", CR LF, CR LF,
    // "b" gives "a", "" and "b".
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) lines << text.mid(start);
  return lines;
}

QString decodeAnsi(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE")) {
    QStringDecoder d(QStringDecoder::Utf16LE);
    return d.decode(bytes.mid(2));
  }
  if (bytes.startsWith("\xFE\xFF")) {
    QStringDecoder d(QStringDecoder::Utf16BE);
    return d.decode(bytes.mid(2));
  }
  return cp1251::decode(bytes);
}

bool readFileBytes(const QString& path, QByteArray* bytes, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error)
      *error = QStringLiteral("Не удалось открыть файл ") + path + QStringLiteral(": ") + fileErrorText(f);
    return false;
  }
  *bytes = f.readAll();
  // readAll() returns whatever it got before an error, so only this check tells a cut-off read
  // from a complete one.
  if (f.error() != QFileDevice::NoError) {
    if (error)
      *error = QStringLiteral("Не удалось прочитать файл ") + path + QStringLiteral(": ") + fileErrorText(f);
    return false;
  }
  return true;
}

bool readHtmlLines(const QString& path, QStringList* lines, QString* error) {
  QByteArray bytes;
  if (!readFileBytes(path, &bytes, error)) return false;
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  *lines = splitLines(QString::fromUtf8(bytes));
  for (QString& l : *lines) l.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  return true;
}

bool readAnsiLines(const QString& path, QStringList* lines, QString* error) {
  QByteArray bytes;
  if (!readFileBytes(path, &bytes, error)) return false;
  *lines = splitLines(decodeAnsi(bytes));
  return true;
}

QString timeText(qint64 ms) {
  qint64 s = ms / 1000;
  // 90061000 ms is 25 hours, 1 minute and 1 second and is written as 1:01:01.
  const qint64 h = (s / 3600) % 24;
  s %= 3600;
  return QStringLiteral("%1:%2:%3")
      .arg(h)
      .arg(s / 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString TimeLeft::next(qint64 nsecs, qint64 maximum, qint64 index) {
  const qint64 us = nsecs / 1000;
  if (us <= 0) return {};
  // Microseconds times lines left, divided by 1000, gives milliseconds: 50000 us with 100 lines
  // left is 5000 ms, shown as 0:00:05.
  const qint64 estimate = us * qMax<qint64>(0, maximum - index) / 1000;
  if (!smallest_)
    best_ = estimate;
  else if (estimate > 0 && (best_ < 0 || estimate < best_))
    best_ = estimate;
  if (best_ < 0) return {};
  return QStringLiteral("Примерно осталось времени:") + timeText(best_) +
         QStringLiteral(" строк обработано:") + QString::number(index);
}

}  // namespace tv::build
