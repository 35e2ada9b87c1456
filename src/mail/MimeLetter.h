#pragma once
// Reading and building letters (GMime). Russian mail arrives in koi8-r, windows-1251
// and utf-8, with encoded words in headers and Cyrillic file names in either of the two
// forms; malformed mail gives what could be read.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace tv::mail {

// Once at program start, before any worker (safe to call again).
void initMime();

struct LetterAttachment {
  QString fileName;     // as the letter names it ("" when nameless); not yet a safe name
  QString contentType;  // "application/pdf"
  QByteArray data;      // decoded bytes
};

struct ParsedLetter {
  QString fromName;       // the sender's display name ("" when none)
  QString fromAddress;    // the sender's address
  QString subject;        // decoded
  QDateTime date;         // local time; invalid when the letter has no usable Date
  QString messageId;      // the header as written, unfolded, in "<" ">"; "" when none
  QString body;           // a single part's text, or the multipart preamble
  QStringList textParts;  // the text parts (plain and HTML) in order, not attachments
  QList<LetterAttachment> attachments;
  // The sender as display text: "Name <address>", or the address alone.
  QString senderText() const;
};

// Reads a letter from its bytes where they are (shared, not copied). Hand them over
// (std::move) where they are not needed after.
ParsedLetter parseLetter(QByteArray raw);

// Whether text/* content of this charset label (possibly empty) decodes.
QString decodeText(const QByteArray& bytes, const QString& charset);

struct OutgoingLetter {
  QString from;  // the address alone
  QString to;    // the recipient text (comma list)
  QString subject;
  QString body;            // plain text
  QString attachmentName;  // file name ("" for none)
  QByteArray attachmentData;
  QDateTime date;     // invalid: now
  QString messageId;  // "": made up
};

// A letter ready for SMTP (CR LF lines): From, To, Subject, Date, Message-ID,
// MIME-Version; an attachment first (base64, its name encoded in quotes in both `name`
// and `filename`), then text/plain in windows-1251, or UTF-8 when the text holds a
// character windows-1251 lacks. CR and LF in the subject or addresses become blanks.
QByteArray buildLetter(const OutgoingLetter& letter);

// The content type for a file name's extension.
QString mimeTypeForName(const QString& fileName);

}  // namespace tv::mail
