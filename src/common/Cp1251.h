#pragma once
// The "ANSI" code page of the original workstations (Windows-1251). Used wherever text
// is read or written in that code page: tagged line files, "stream" service replies.
#include <QByteArray>
#include <QString>

namespace tv::cp1251 {

// Every byte decodes (0x98, unassigned in Windows-1251, becomes U+0098 so that it
// round-trips).
QString decode(const QByteArray& bytes);
// Characters without a CP1251 form become '?'.
QByteArray encode(const QString& text);

}  // namespace tv::cp1251
