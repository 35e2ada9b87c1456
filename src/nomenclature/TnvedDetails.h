#pragma once
// The details of a nomenclature line as the tab shows them beside the tree: the group
// title, the texts of its branch, its temporary rate, its remarks, the explanatory notes
// of its code, the section's and the group's texts; every code-like run of digits red.
#include <QColor>
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

class QTextEdit;

namespace tv {

struct TnvedRow;

// Line breaks as one "\n" each: CR LF, LF CR, a lone CR, and the "</br>" (also "<br>",
// "<br/>") that older files put between lines; breaks at the end are dropped.
QString normalizeBreaks(const QString& text);

// The explanatory notes of a code (digits only): a code of up to 4 digits gets the notes
// stored under it, a longer one those of its heading and its own. `texts` in stored
// order, then the group-level note of the last of them (`groupNote`, blanks squeezed).
struct PoysnNotes {
  QStringList texts;
  QString groupNote;
};
// False with a Russian `error` when the notes cannot be read.
bool loadPoysn(QSqlDatabase db, const QString& code, PoysnNotes& notes, QString* error);

struct DetailPiece {
  QString text;
  QColor colour;
};

// The sentence on a temporary rate, or "" when the line has none.
QString temporaryRateSentence(const TnvedRow& row, const QDate& today);

// The pieces of the details text of a row, each its own paragraph. `notes` is null when
// the row has no code (no "Пояснения" section then). A row without a full description
// (a heading, a text line) shows its own description in its place.
QVector<DetailPiece> detailPieces(const TnvedRow& row, const QDate& today, const PoysnNotes* notes);

// The runs of the text that look like codes: a digit, then digits and blanks, with more
// than 3 digits; as (start, length) in the text, trailing blanks left out.
QVector<QPair<int, int>> codeRuns(const QString& text);

// Colours every code-like run of the control's text red (the caret stays where it was).
void RichColorCode(QTextEdit* edit);

// Writes the pieces into the control (cleared first), colours the codes, scrolls to the top.
void showDetails(QTextEdit* edit, const QVector<DetailPiece>& pieces);

}  // namespace tv
