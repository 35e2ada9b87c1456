#pragma once
// The chat page: the HTML that the chat view shows for one conversation. Every text
// that comes from a message (its text, quote, file names, times) is HTML-escaped, and
// file paths are percent-encoded inside their links, so no message can add markup or
// links of its own.
#include <QString>

namespace tv::mess {

// "<style>" + style + "</style><body><div class=\"chat\">".
QString pageHead(const QString& style);
// The day heading of a row's daten ("12 марта 2024"); "" when daten is no time.
QString dayOf(const QString& daten);
QString dayHeading(const QString& day);
QString newDivider();
// & < > " as character references, then CR LF and LF CR pairs as "<br>".
QString escapeText(const QString& text);

// One message in the chat-text form ("<DATEOUT>…</DATEOUT><DATEIN>…</DATEIN>" + textm,
// optionally led by "<IDM>…</IDM>"), without day heading or divider.
// ownId decides "me" or "friend"; messFolder is the data folder's MessFiles.
QString renderMessage(const QString& chatText, const QString& id, const QString& ownId,
                      const QString& messFolder);

// The chat text of a stored row.
QString chatText(const QString& daten, const QString& datel, const QString& textm);
// A full load's fragments of one row: the heading when its day differs from *lastDate
// (which then becomes that day), the divider when unread, then the message.
QString renderRow(const QString& id, const QString& daten, const QString& datel, const QString& textm,
                  bool unread, const QString& ownId, const QString& messFolder, QString* lastDate);

// The path of a clicked "filelink:" address (the whole address percent-decoded).
QString fileLinkPath(const QString& address);

}  // namespace tv::mess
