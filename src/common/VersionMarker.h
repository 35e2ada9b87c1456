#pragma once
// The version a program file carries, read from its bytes without running it. Each of
// the two programs embeds a marker of its own ("<prefix><version>;"), so that a file
// can be told to be the main program or the updater before it takes either's place: an
// error page, a cut download or the other program carries no such marker.
#include <QByteArray>
#include <QString>

namespace tv::marker {

// The main program's marker begins so.
inline constexpr char kProgramPrefix[] = "TARVELIN_VERSION=";
// The updater's.
inline constexpr char kUpdaterPrefix[] = "TARVELIN_UPDATER_VERSION=";

// The version after the first `prefix` in the file that is followed by digits and
// points and a ";"; empty when the file carries none (or cannot be read).
QString versionIn(const QString& path, const QByteArray& prefix);

}  // namespace tv::marker
