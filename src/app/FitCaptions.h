#pragma once
// Fitting a built window to the font it is shown with. The windows were drawn for a
// narrower font than a Linux desktop's; after a window or page is built, one call
//
//   tv::fitCaptions(this);
//
// lets every label, check box, radio button and button under it take the width its
// caption needs at its own font, and every edit or spin box marked with shows() the
// width its sample needs. A control in a layout gets that width as its minimum, so the
// layout never squeezes it. A control placed by hand keeps its place, grows to the
// right and moves its right-hand neighbours of the same row along; its parent grows
// when the row no longer fits. A window of fixed size grows to what its contents now
// need.
#include <QList>
#include <QString>

#include "app/Widgets.h"

class QFont;
class QTableView;
class QWidget;

namespace tv {

// The longest text an edit, spin box or combo box must show whole, e.g. shows("9999999,999").
Setter shows(const QString& sample);

// The width a control needs to show its caption (or its shows() sample) whole at its
// font; 0 for a control without one.
int neededWidth(const QWidget* w);

void fitCaptions(QWidget* root);

// ---- grids with data ----------------------------------------------------------------
// A grid's columns and rows follow what the data puts in them, as the style draws it.

// The width a column of `view` needs to show `text` (its widest line) whole at `font`
// (the view's font when null): the text, the style's cell margins and the grid's line.
int cellWidth(const QTableView* view, const QString& text, const QFont* font = nullptr);

// The rows a fit of the columns looks at.
inline constexpr int kFitSampleRows = 50;
// Widens the columns (all, or those in `columns`) narrower than their header caption or
// than a text in the first `sampleRows` rows, each to at most `widest` pixels. A column is
// never narrowed, so widths the user set stay.
void fitColumns(QTableView* view, const QList<int>& columns = {}, int sampleRows = kFitSampleRows,
                int widest = 320);

// Makes every row at least as high as the lines of its cells (texts of several lines,
// and texts wrapped at blanks when the view wraps) need; a row is never lowered.
void fitRows(QTableView* view);

// Keeps `view`'s columns (and with `rows` its rows) fitted whenever its model's data,
// headers or size change: one fit after the changes of one pass of the event loop.
void keepFitted(QTableView* view, bool rows = false);

}  // namespace tv
