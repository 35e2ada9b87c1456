#pragma once
// The program's one number and date format, the same on every workstation whatever its
// locale: decimal comma, dates "dd.MM.yyyy", times "H:mm:ss". Everything the program
// shows, reads back from its own texts or writes into files goes through here.
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

namespace tv::ru {

inline constexpr char kDateFormat[] = "dd.MM.yyyy";
inline constexpr char kTimeFormat[] = "H:mm:ss";
inline constexpr QChar kDecimal = u',';

// Makes the Russian format the application's default locale (decimal comma, no digit
// grouping), so that widgets showing numbers agree with these routines. Called at start.
void install();
// The locale used: Russian, Russia, no group separator.
QLocale locale();

QString formatDate(const QDate& d);  // "05.03.2024"
QString formatTime(const QTime& t);  // "9:07:03"
// Date, blank, time; the date alone when the time is exactly midnight.
QString formatDateTime(const QDateTime& dt);
// Day.month.year with one or two digits for day and month and four (or two: 20yy) for
// the year; an optional time "H:mm[:ss]" after a blank for parseDateTime.
QDate parseDate(const QString& text, bool* ok = nullptr);
QDateTime parseDateTime(const QString& text, bool* ok = nullptr);

// A number written with the decimal comma: optional sign, digits, optional ",digits",
// optional exponent ("1,5E3"). No blanks, no digit grouping, no ".".
double toDouble(const QString& text, bool* ok = nullptr);
// General form with 15 significant digits and the decimal comma ("0,1", "1234,5",
// "1E20", "1E-6"): how the program has always written a floating-point value.
QString floatToStr(double v);
// A number by a mask of "0" and "#" digit places, an optional "." for the decimal comma
// and an optional "," in the integer part for grouping (with U+00A0): "0.000#" gives
// "1,500" for 1.5 and "1,2346" for 1.23456; "0.0#" gives "2,0" for 2.
QString formatFloat(const QString& mask, double v);

}  // namespace tv::ru
