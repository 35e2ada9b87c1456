#pragma once
// The body of an "application/x-www-form-urlencoded" request, by the HTML form rules:
// the UTF-8 bytes of each name and value, letters A-Z and a-z, digits and "*", "-",
// ".", "_" kept, a blank as "+", every other byte as "%" and two upper-case hex digits.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tv::service {

QByteArray formEncode(const QString& text);

// Field lines "name=value" (split at the first "="; a line without "=" is a name with
// an empty value), encoded and joined by "&" in list order.
QByteArray formBody(const QStringList& lines);

}  // namespace tv::service
