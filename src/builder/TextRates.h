#pragma once
// Temporary rates from a plain-text form of the tariff: the code lines with their duty
// column and the footnotes "<1С> Ставка ... в размере ... применяется ... по ..." that
// set temporary rates; every stored code whose duty cites a footnote gets its rate and
// period.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tv::build {

class RunState;

struct TextCode {
  QString code, duty;
};

struct TextFootnote {
  QString key, rate, start, end;
};

struct TextRatesParse {
  QVector<TextCode> codes;
  QVector<TextFootnote> footnotes;
};

// The pure pass over the lines. With a run, the bar and the time-left text follow the
// lines, and a stop ends it early (*stopped).
TextRatesParse parseTextRates(const QStringList& lines, RunState* run = nullptr, bool* stopped = nullptr);

// Logs the lists, then gives every codstnved row of a code whose duty cites a footnote
// that footnote's period and rate (the last citation wins), in one transaction. False
// when a database error rolled everything back (run.fail) or the run was stopped.
bool writeTextRates(QSqlDatabase db, const TextRatesParse& parse, RunState& run);

}  // namespace tv::build
