#pragma once
// The tagged line file: a text file in CP1251, lines ended by CR LF, each line written
// by the program holding one element "<TAG>value</TAG>". Read line by line; written
// whole, through a temporary file renamed over the old one, so that a reader never sees
// a half-written file.
#include <QString>
#include <QStringList>

namespace tv::tagged {

// The lines of the file (CR LF or LF endings, CP1251). False when the file is missing
// or unreadable; `error` then tells why (empty for a missing file).
bool readLines(const QString& path, QStringList* lines, QString* error = nullptr);

// The text between the first "<tag>" of the line and the first "</tag>" after it; empty
// when either is missing. `tag` is the bare name ("SSL").
QString value(const QString& line, const QString& tag);

// "<tag>" + value + "</tag>".
QString element(const QString& tag, const QString& value);

// Writes the lines, each ended by CR LF, in CP1251, replacing the file whole. The folder
// is created when missing. False (and the old file untouched) on any failure.
bool writeLines(const QString& path, const QStringList& lines, QString* error = nullptr);

}  // namespace tv::tagged
