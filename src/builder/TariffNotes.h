#pragma once
// The first file of the tariff rebuild: the HTML export of the legal text that carries
// the tariff's notes. Its temporary-rate footnotes ("&lt;1С&gt;" and so on) give the
// temporary-rate list, and the reference system's note boxes on anti-dumping duties give
// the anti-dumping notes and the codes they name. Nothing is written here.
#include <QString>
#include <QStringList>
#include <QVector>

namespace tv::build {

class RunState;

struct TempRate {
  QString key, rate, start, end, comment;
};

struct AntiDumpingCode {
  QString code;  // digits
  int note = 0;  // index into the note list
};

struct NotesResult {
  QVector<TempRate> rates;         // the accepted footnotes, in file order
  QStringList notes{QString()};    // one text per note box; entry 0 stays empty
  QVector<AntiDumpingCode> codes;  // codes found in the notes
  QStringList log;
};

// Parses the lines (already read with "&quot;" replaced). `year` is the current year
// (a footnote without a period ends on 31 December of it). With a run, the bar and the
// time-left text follow the lines, and a stop ends the parse early (*stopped).
NotesResult parseTariffNotes(const QStringList& lines, int year, RunState* run = nullptr,
                             bool* stopped = nullptr);

// The digit runs of a text that are codes: a run starts at a digit and goes on over
// digits and blanks; without its blanks it is a code when it is longer than `longer`
// digits.
QStringList codeRuns(const QString& text, int longer);

}  // namespace tv::build
