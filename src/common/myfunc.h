#pragma once
// The program's shared utility routines: digests, the stored string record, text,
// number and date helpers, files and folders, Excel column letters, scramblers, and a
// few widget helpers. Texts are QString (UTF-16); positions in arguments are counted
// from 1 as the routines' callers count them.
#include <QIODevice>
#include <QString>

namespace myfunc {

// ---- digests --------------------------------------------------------------------------

// 32 lower-case hexadecimal digits of the MD5 digest of the text taken as 7-bit ASCII:
// one byte per UTF-16 unit, the unit itself when at most 0x7F, otherwise '?' (0x3F).
QString md5(const QString& text);

// ---- dyn string record ------------------------------------------------------------------
// A 32-bit little-endian signed count n of UTF-16 units, then the n units (UTF-16LE, no
// terminator). n = 0 is the empty text.

// Writes the record at the stream's position; false when the stream did not take it all.
bool WriteBufferDyn(QIODevice& stream, const QString& text);
// Reads one record. A count of 0 or less gives the empty text and reads no units. False
// (and the empty text) when the stream ends before the count or the units it announces.
bool ReadBufferDyn(QIODevice& stream, QString& text);

}  // namespace myfunc
