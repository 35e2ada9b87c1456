#pragma once
// The field scrambler: hides one field of a service request, or a whole reply, by the
// scheme the web service applies on its side. A fresh 16-character message key is drawn
// for every scrambling, scrambled with the first key word's digest, and split around
// the text, which is scrambled with the digest of the second key word and the message key.
#include <QString>
#include <functional>

namespace tv {

// A uniform draw in [0, bound). The program uses the system's random source.
using RandomBelow = std::function<quint32(quint32 bound)>;

// Scrambled text, 16 characters longer; "" for a text of 2 characters or fewer.
QString WriteCodeOpenKey16(const QString& text);
QString WriteCodeOpenKey16(const QString& text, const RandomBelow& random);
// The scheme with a given message key of 16 characters from the message-key table.
QString writeCodeOpenKey16WithKey(const QString& text, const QString& messageKey);
// Plain text; "" for a text of 15 characters or fewer (and 16 gives "" too).
QString ReadCodeOpenKey16(const QString& text);

}  // namespace tv
