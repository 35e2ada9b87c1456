#pragma once
// One page of the explanatory-notes site, read into what it yields: the notes block with
// its code table (codes, their notes and images), the description, the section text,
// and the links of its contents block. Pure: the window stores and fetches.
#include <QString>
#include <QStringList>
#include <QVector>

namespace tv::build {

// The notes site's paths.
inline const QString kNotesPath = QStringLiteral("/info/tnved/notes/");
inline const QString kNotesImages = QStringLiteral("/info/tnved/notes/images/");
// Stored texts join their lines with a line feed and a carriage return.
inline const QString kNotesBreak = QStringLiteral("\n\r");

struct NotesEntry {
  QString code, note;
};

struct NotesImage {
  QString src;       // the image tag's "src"
  QString name;      // the text after "/info/tnved/notes/images/"
  QString line;      // the line holding it
  QString lastCode;  // the code finished last before it was fetched
};

struct NotesLink {
  QString link, title;
};

struct NotesPage {
  QStringList notesBlock, contentsBlock;
  QVector<NotesEntry> entries;  // finished entries, in page order
  QVector<NotesImage> images;   // in the order they are fetched
  QString description;
  QString codesText;    // the codes and notes as Memo3 shows them
  QString sectionText;  // the notes text between the block's start and "СОДЕРЖАНИЕ"
  // The contents block's links: on the root page every linked line's, elsewhere those of
  // the group list.
  QVector<NotesLink> links;
};

// `root`: the page is the notes site's root page; `addressLength`: the length of the
// page's address (a longer address takes one more list level of links).
NotesPage readNotesPage(const QStringList& lines, bool root, int addressLength);

// Every link of a line: from `<a href="` up to a double quote followed by " class", with
// the text after `title="` up to `">` as its title.
QVector<NotesLink> linksOf(const QString& line);

}  // namespace tv::build
