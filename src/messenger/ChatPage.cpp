/*
 * Builds the chat page as plain strings, with no widget, database or lock of its own. For each row
 * renderRow puts together the day heading, the divider and the message: chatText packs the row's
 * fields into tagged text and renderMessage takes them apart again. Escaping happens at the moment
 * a value enters the markup, so fields stay raw until then. The only state carried from row to row
 * is the caller's lastDate. fileLinkPath undoes the link encoding that renderMessage applies.
 */
#include "messenger/ChatPage.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QUrl>

#include "common/PlainName.h"
#include "messenger/MessageStore.h"
#include "service/Tags.h"

namespace tv::mess {

namespace {

QString tag(const char* name, const QString& text) {
  const QString n = QString::fromLatin1(name);
  return myfunc::FindTag2(u'<' + n + u'>', QStringLiteral("</") + n + u'>', text);
}

// A single pass over the source, so an ampersand written here is never escaped a second time: a<b
// becomes a&lt;b.
QString escapeOnly(const QString& text) {
  QString out;
  out.reserve(text.size() + 16);
  for (QChar c : text) {
    switch (c.unicode()) {
      case u'&':
        out += QStringLiteral("&amp;");
        break;
      case u'<':
        out += QStringLiteral("&lt;");
        break;
      case u'>':
        out += QStringLiteral("&gt;");
        break;
      case u'"':
        out += QStringLiteral("&quot;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

QString pageHead(const QString& style) {
  return QStringLiteral("<style>") + style + QStringLiteral("</style><body><div class=\"chat\">");
}

// The locale is fixed, so the month name does not depend on the system language. renderRow
// compares the returned string to decide whether a new day has begun.
QString dayOf(const QString& daten) {
  const QDateTime t = parseDate(daten);
  if (!t.isValid()) return QString();
  return QLocale(QLocale::Russian, QLocale::Russia).toString(t.date(), QStringLiteral("dd MMMM yyyy"));
}

QString dayHeading(const QString& day) {
  return QStringLiteral("<div class=\"contentdata\"><span>") + escapeOnly(day) +
         QStringLiteral("</span></div>");
}

QString newDivider() { return QStringLiteral("<div class=\"contentdata\"><p>НОВЫЕ СООБЩЕНИЯ</p></div>"); }

// Escaping runs first, because the breaks added here must stay markup. A pair counts once in
// either order and a lone CR or LF is copied unchanged: CR LF CR gives one break and a bare CR.
QString escapeText(const QString& text) {
  const QString e = escapeOnly(text);
  QString out;
  out.reserve(e.size());
  for (qsizetype i = 0; i < e.size(); ++i) {
    const QChar c = e[i];
    if ((c == u'\r' || c == u'\n') && i + 1 < e.size() && e[i + 1] == (c == u'\r' ? u'\n' : u'\r')) {
      out += QStringLiteral("<br>");
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

QString chatText(const QString& daten, const QString& datel, const QString& textm) {
  return QStringLiteral("<DATEOUT>") + daten + QStringLiteral("</DATEOUT><DATEIN>") + datel +
         QStringLiteral("</DATEIN>") + textm;
}

QString renderMessage(const QString& chat, const QString& id, const QString& ownId,
                      const QString& messFolder) {
  // The leading tags are ours; the message itself is read from its end.
  QString rest = chat;
  // Without a closing tag indexOf gives -1, and -1 + 6 = 5 drops just the five characters of the
  // opening tag.
  if (rest.startsWith(QStringLiteral("<IDM>"))) rest = rest.mid(rest.indexOf(QStringLiteral("</IDM>")) + 6);
  const QString dateout = tag("DATEOUT", rest);
  const QString datein = tag("DATEIN", rest);
  // Nine is the length of the closing tag. Text without it is taken whole as the message.
  const qsizetype body = rest.indexOf(QStringLiteral("</DATEIN>"));
  const QString textm = body >= 0 ? rest.mid(body + 9) : rest;
  MessageFields f;
  if (!parseMessageFile(textm, &f)) {
    f.text = tag("TEXTM", textm);
    f.sender = tag("OUTM", textm);
    f.files = tag("FILES", textm);
  }
  QString quote;
  const qsizetype qs = f.text.indexOf(QStringLiteral("<REMESS>"));
  const qsizetype qe = qs >= 0 ? f.text.indexOf(QStringLiteral("</REMESS>"), qs) : -1;
  if (qe >= 0) {
    // The markers are looked for before escaping, which would hide them. With "hi" quoted at the
    // start, qs is 0 and qe is 10: two characters are taken from position 8 and 19 are removed. A
    // quote that is never closed stays in the text.
    quote = f.text.mid(qs + 8, qe - qs - 8);
    f.text.remove(qs, qe + 9 - qs);
  }
  const bool mine = f.sender == ownId;
  const QString eid = escapeOnly(id);
  QString html = mine ? QStringLiteral("<div class=\"me\">") : QStringLiteral("<div class=\"friend\">");
  // A message of ours without the service's time is one the service never confirmed.
  const QString sent = mine && dateout.trimmed().isEmpty()
                           ? QStringLiteral("не отправлено")
                           : escapeOnly(dateout) + QStringLiteral(" отправлено");
  html += QStringLiteral("<div class=\"message\"><div class=\"dateout\">") + sent + QStringLiteral("</div>");
  html += QStringLiteral("<div class=\"delmess\"><span><a href=\"delmess://") + eid +
          QStringLiteral("\" title=\"Удалить сообщение\">X</a></span></div>");
  html += QStringLiteral("<div class=\"remm\"><span><a href=\"remm://") + eid +
          QStringLiteral("\" title=\"Цитировать\">>></a></span></div><br>");
  // Tests the closing marker, not the quote, so an empty quote still gets its block.
  if (qe >= 0)
    html += QStringLiteral("<div class=\"remess\">") + escapeText(quote) + QStringLiteral("</div>");
  html += QStringLiteral("<p>") + escapeText(f.text) + QStringLiteral("</p>");
  QStringList items = splitNames(f.files);
  if (!items.isEmpty()) {
    const QString day = dayName(parseDate(dateout));
    QString links;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
      QString path;
      QString name;
      // An own message lists paths, used as they stand and labelled with their last part.
      if (mine) {
        path = items[i];
        name = QFileInfo(path).fileName();
      } else {
        // Here the name and the sender become parts of a path under messFolder, so an item that
        // fails either check gets no link.
        if (!isPlainFileName(items[i]) || !isMessengerId(f.sender)) continue;
        name = items[i];
        path = messFolder + u'/' + f.sender + u'/' + day + u'/' + name;
      }
      // The slash stays readable but a colon is encoded, so "C:/a b" becomes "C%3A/a%20b".
      links += QStringLiteral("<a href=\"filelink:") +
               escapeOnly(QString::fromLatin1(QUrl::toPercentEncoding(path, "/"))) +
               QStringLiteral("\" target=\"_self\">") + escapeOnly(name) + QStringLiteral("</a><br>");
    }
    if (!links.isEmpty())
      html += QStringLiteral("<div class=\"fileatt\">") + links + QStringLiteral("</div>");
  }
  html += QStringLiteral("<div class=\"datein\">") + escapeOnly(datein) +
          QStringLiteral(" получено</div></div></div>");
  return html;
}

QString renderRow(const QString& id, const QString& daten, const QString& datel, const QString& textm,
                  bool unread, const QString& ownId, const QString& messFolder, QString* lastDate) {
  QString html;
  const QString day = dayOf(daten);
  // An unreadable date adds no heading and leaves lastDate alone, so the next readable row is
  // still compared with the last day shown.
  if (!day.isEmpty() && lastDate && day != *lastDate) {
    html += dayHeading(day);
    *lastDate = day;
  }
  if (unread) html += newDivider();
  return html + renderMessage(chatText(daten, datel, textm), id, ownId, messFolder);
}

QString fileLinkPath(const QString& address) {
  QString a = address;
  // The prefix goes before decoding; an encoded colon inside the path cannot match it.
  a.replace(QStringLiteral("filelink:"), QString(), Qt::CaseInsensitive);
  return QUrl::fromPercentEncoding(a.toUtf8());
}

}  // namespace tv::mess
