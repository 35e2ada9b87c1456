#pragma once
// How the builder reads its input: 1-based positions with clamps, trimming that keeps
// other Unicode spaces, replacements that ignore letter case, the tag reader that keeps
// the previous value, and the input files (HTML exports in UTF-8, plain-text exports in
// the ANSI code page unless a byte-order mark says otherwise).
#include <QString>
#include <QStringList>

namespace tv::build {

// The n characters from 1-based position i: a start below 1 counts as 1, a count of
// zero or less gives "", a count past the end stops at the end.
QString copy(const QString& text, qsizetype i, qsizetype n);
// The rest of the text from 1-based position i (clamped as copy()).
QString copyFrom(const QString& text, qsizetype i);
// The 1-based position of the first occurrence of `part`, 0 when it does not occur.
qsizetype pos(const QString& part, const QString& text);

// Blanks and control characters (U+0000..U+0020) removed at both ends; a no-break space
// and the other Unicode spaces stay.
QString trimText(const QString& text);

// Every occurrence of `from` replaced by `to`, letter case ignored (Cyrillic included).
QString replaceAll(const QString& text, const QString& from, const QString& to);

// Tags and lone angle brackets turned into blanks (myfunc::DelTag).
QString stripped(const QString& text);

// The tag reader as the builder relies on it: when `open` occurs in the text, `value`
// becomes what myfunc::FindTag gives; otherwise `value` keeps what it held.
void findTagKeep(const QString& open, const QString& close, const QString& text, QString& value);

// A file's lines: split at CR LF, CR or LF; a final line break adds no empty line.
QStringList splitLines(const QString& text);

// Decodes a plain-text export: UTF-8 or UTF-16 (LE/BE) when a byte-order mark says so,
// else CP1251.
QString decodeAnsi(const QByteArray& bytes);

// The file chooser of the HTML exports: its filter, and the entry it opens on.
inline const QString kHtmlExportFilter =
    QStringLiteral("Text file (*.txt);;Hyper text (*.htm*);;All files (*.*)");
inline const QString kHyperTextFilter = QStringLiteral("Hyper text (*.htm*)");

// Reads a file whole. False with a Russian `error` when it cannot be read.
bool readFileBytes(const QString& path, QByteArray* bytes, QString* error);
// The lines of an HTML export (UTF-8; a byte-order mark is skipped), each with "&quot;"
// turned into a double quote.
bool readHtmlLines(const QString& path, QStringList* lines, QString* error);
// The lines of a plain-text export (decodeAnsi).
bool readAnsiLines(const QString& path, QStringList* lines, QString* error);

// A duration as the status line writes a time: H:mm:ss (hours past 24 wrap, as a time
// of day does).
QString timeText(qint64 ms);

// The time-left text of a long run: after each line whose handling took measurable
// time, that line's duration times the lines left. `smallest` keeps the smallest
// estimate so far (zero estimates ignored); otherwise the latest is shown.
class TimeLeft {
 public:
  explicit TimeLeft(bool smallest) : smallest_(smallest) {}
  // The status text after line `index` took `nsecs`, with `maximum` the progress
  // maximum; "" when the line took no measurable time.
  QString next(qint64 nsecs, qint64 maximum, qint64 index);

 private:
  bool smallest_;
  qint64 best_ = -1;
};

}  // namespace tv::build
