#pragma once
// Russian words for a failed file or system call. The system's and Qt's own (English)
// words are written to the log; the user reads the Russian phrase.
#include <QString>

class QFileDevice;

namespace tv {

// A short Russian phrase for the failure that set `errnum` ("нет прав доступа"); the
// system's own words go to the log.
QString systemErrorText(int errnum);
// The same for a failed QFile, QSaveFile or the like, from its error string (which Qt
// builds from the system's error) or else its kind of error; the device's own words go
// to the log.
QString fileErrorText(const QFileDevice& file);
// Logs the words of a library under `what` (libzip, GMime, ...) and gives the Russian
// phrase for it.
QString libraryErrorText(const char* what, const QString& words, const QString& russian);

}  // namespace tv
