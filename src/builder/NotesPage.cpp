/*
 * Cuts a page's lines into a notes block and a contents block in one pass, then reads each block
 * for what it yields. The notes block is walked separately for the code table and for the
 * description, and is joined into one string for the section text; the contents block gives the
 * links. Matching relies on fixed markup strings and on how the page breaks its lines, not on an
 * HTML parser, so a change in the site's markup or line breaks can change the result. Nothing is
 * kept between calls.
 */
#include "builder/NotesPage.h"

#include <QRegularExpression>

#include "builder/Reading.h"
#include "service/Tags.h"

namespace tv::build {

namespace {

const QString kBlockStart = QStringLiteral("<div class=\"tnvnotes\">");
const QString kContents = QStringLiteral("<p class=\"text-center\">СОДЕРЖАНИЕ</p>");
const QString kCodeZone = QStringLiteral("Пояснения к подсубпозициям");
const QString kContentsWord = QStringLiteral("СОДЕРЖАНИЕ");

// Latin capitals to small letters; every other character as it is.
QString latinLower(QString s) {
  // Only A to Z are shifted, so tags match in either case while Cyrillic text keeps its capitals.
  // Latin letters in the prose are lowered too.
  for (QChar& c : s)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return s;
}

QString withoutTags(QString s) {
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  return s.remove(tag);
}

// Tabs, "&quot;" and "&#61616;" as every stored text has them cleaned.
QString cleaned(QString s) {
  s.remove(u'\t');
  s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  s.remove(QStringLiteral("&#61616;"));
  return s;
}

bool hasDigit(const QString& s) {
  for (const QChar c : s)
    if (c.isDigit()) return true;
  return false;
}

QString imageSrc(const QString& line) {
  // Spaces around the equals sign and capitals in the attribute name are accepted. An image
  // without a quoted src gives an empty string.
  static const QRegularExpression src(QStringLiteral("src\\s*=\\s*\"([^\"]*)\""),
                                      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = src.match(line);
  return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

QVector<NotesLink> linksOf(const QString& line) {
  QVector<NotesLink> out;
  const QString open = QStringLiteral("<a href=\"");
  qsizetype at = line.indexOf(open);
  while (at >= 0) {
    const qsizetype from = at + open.size();
    const qsizetype end = line.indexOf(QStringLiteral("\" class"), from);
    if (end < 0) break;
    NotesLink l;
    l.link = line.mid(from, end - from);
    const qsizetype next = line.indexOf(open, end);
    // The search for the title stops at the next link, so a link without a title cannot take its
    // neighbour's. The title must stand after the class attribute, since the text searched starts
    // there.
    const QString rest = line.mid(end, next < 0 ? -1 : next - end);
    l.title = myfunc::FindTag2(QStringLiteral("title=\""), QStringLiteral("\">"), rest);
    out << l;
    at = next;
  }
  return out;
}

NotesPage readNotesPage(const QStringList& lines, bool root, int addressLength) {
  NotesPage page;
  // the notes block and the contents block
  bool inNotes = false, inContents = false;
  for (const QString& line : lines) {
    if (inContents) {
      if (line.contains(QLatin1String("</div>")))
        inContents = false;
      else
        page.contentsBlock << line;
    }
    // A block is opened only while it is still empty, so a second start marker does not reopen it.
    if (!inNotes && line.contains(kBlockStart) && page.notesBlock.isEmpty()) inNotes = true;
    if (inNotes) page.notesBlock << line;
    // This test comes after the line has gone into the notes block, so the contents heading ends
    // up in both blocks. The later steps need it there as the end marker of the notes.
    if (line.contains(kContents) && page.contentsBlock.isEmpty() && !inContents) {
      inNotes = false;
      inContents = true;
      page.contentsBlock << line;
    }
  }
  const QString notesText = page.notesBlock.join(u' ');

  if (!page.notesBlock.isEmpty()) {
    // the code table zone
    NotesEntry current;
    QString pendingImage;
    // Closes the open entry. Without note text nothing is stored or reset, so the codes gathered
    // so far wait for the next note.
    auto finish = [&]() {
      if (current.note.isEmpty()) return false;
      QString note = latinLower(current.note);
      note.replace(QStringLiteral("<br>"), kNotesBreak);
      current.note = cleaned(note);
      current.code = cleaned(current.code);
      page.entries << current;
      current = NotesEntry{};
      return true;
    };
    auto fetchPending = [&]() {
      if (pendingImage.isEmpty()) return;
      NotesImage img;
      img.line = pendingImage;
      img.src = imageSrc(pendingImage);
      // The name is what follows the images path: "/info/tnved/notes/images/a.gif" gives "a.gif".
      // A source outside that path keeps an empty name, but the image is still listed.
      const qsizetype at = img.src.indexOf(kNotesImages);
      img.name = at < 0 ? QString() : img.src.mid(at + kNotesImages.size());
      img.lastCode = page.entries.isEmpty() ? QString() : page.entries.last().code;
      page.images << img;
      pendingImage.clear();
    };
    bool inZone = false, inRow = false;
    int cell = 0;
    for (const QString& line : page.notesBlock) {
      if (!inZone) {
        if (line.contains(kCodeZone)) inZone = true;
        if (!inZone) continue;
      }
      if (line.contains(kContentsWord)) break;
      const QString lower = latinLower(line);
      if (lower.contains(QLatin1String("<tr"))) {
        inRow = true;
        cell = 0;
      }
      if (inRow) {
        // The counter holds the cell opened last in the row, so a line without a new cell still
        // belongs to the cell above it. That is how a note spread over several lines is collected.
        cell += lower.count(QLatin1String("<td"));
        if (cell > 0) {
          const bool image = lower.contains(QLatin1String("<img"));
          if (image) pendingImage = line;
          QString text = latinLower(line);
          // Paragraph ends must become breaks before the tags are stripped, or the paragraphs
          // would run together.
          text.replace(QStringLiteral("</p>"), kNotesBreak);
          text = withoutTags(text);
          // A first cell without a digit, such as a column heading, starts no entry.
          if (cell == 1 && !image && hasDigit(text)) {
            const QString code = trimText(text);
            // The entry has to be finished before the pending image is taken, because the image
            // reads its lastCode from the last stored entry. In the other order it would get the
            // code before that one.
            if (!current.note.isEmpty()) finish();
            fetchPending();
            // Codes with no note between them share one entry: "0101", then "0102" with a note,
            // give " 0101 0102", leading space included.
            current.code += u' ' + code;
            page.codesText += kNotesBreak + u'[' + code + u']';
          } else if (cell == 2 && !trimText(text).isEmpty()) {
            QString piece = text;
            while (!piece.isEmpty() && piece.front().unicode() <= 0x20) piece.remove(0, 1);
            current.note += (current.note.isEmpty() ? QString() : QStringLiteral(" ")) + piece;
            page.codesText += u' ' + piece;
          }
        }
      }
      // Tested last, so a row that opens and closes on one line is still read.
      if (lower.contains(QLatin1String("/tr>"))) inRow = false;
    }
    finish();  // an open entry without note text is dropped
    fetchPending();

    // the description
    QStringList parts;
    for (const QString& line : page.notesBlock) {
      if (line.contains(kCodeZone) || line.contains(kContentsWord)) break;
      const qsizetype heading = line.indexOf(QStringLiteral("\"title\">"));
      if (heading >= 0) {
        // Eight is the length of the marker just found, so the rest starts with the heading text.
        // For "A<br/>B</h1>" the two parts are "A" and "B", joined by a break. Unlike the other
        // lines, a heading keeps its Latin capitals.
        const QString rest = line.mid(heading + 8);
        const qsizetype br = rest.indexOf(QStringLiteral("<br/>"));
        const QString first = br < 0 ? rest : rest.left(br);
        const QString second =
            br < 0 ? QString() : myfunc::FindTag2(QStringLiteral("<br/>"), QStringLiteral("</h1>"), rest);
        parts << cleaned(first) + kNotesBreak + cleaned(second);
      } else {
        QString s = latinLower(line);
        s.replace(QStringLiteral("</p>"), kNotesBreak);
        s.replace(QStringLiteral("<br>"), kNotesBreak);
        parts << cleaned(withoutTags(s));
      }
    }
    page.description = parts.join(u' ');
  }

  // the section text
  {
    // Works on the joined block, so a tag split over two lines can still be matched and removed.
    QString s = myfunc::FindTag2(kBlockStart, kContentsWord, notesText);
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    s.remove(u'\t');
    for (const char* br : {"</p>", "</P>", "</h3>"}) s.replace(QLatin1String(br), kNotesBreak);
    // A single pass: three spaces become two, not one. The tags replaced by spaces below come
    // later and can form new pairs.
    s.replace(QStringLiteral("  "), QStringLiteral(" "));
    for (const char* sp : {"<BR>", "<br>", "</span>", "<span>"})
      s.replace(QLatin1String(sp), QStringLiteral(" "));
    // Lowering comes last because the replacements above match certain tags in a given letter
    // case.
    page.sectionText = latinLower(withoutTags(s));
  }

  // the links of the contents block
  if (root) {
    for (const QString& line : page.contentsBlock) page.links += linksOf(line);
  } else {
    // An address of 41 characters stops at the second line containing "ul", one of 42 at the
    // third. Lines are counted, not tags, so a list opened and closed on one line counts once.
    const int limit = addressLength > 41 ? 3 : 2;
    bool taking = false;
    int ulLines = 0;
    for (const QString& line : page.contentsBlock) {
      if (line.contains(QStringLiteral("<var title=\""))) {
        taking = true;
        ulLines = 0;
      }
      if (!taking) continue;
      if (line.contains(QLatin1String("ul"))) {
        // The line that reaches the limit gives no links; the ones counted before it still do. A
        // later "var title" line starts the taking and the count again.
        if (++ulLines >= limit) {
          taking = false;
          continue;
        }
      }
      page.links += linksOf(line);
    }
  }
  return page;
}

}  // namespace tv::build
