#pragma once
// Editing the client grid SGMainClient without widgets: pasting a block of text,
// copying a selection, the autosum, the colour of a cell, the rescans that find the data
// rows after typing or pasting, and the small lookups of the popup items. The handlers
// in FormMainClientGrid.cpp read the controls, call these and show the outcome.
#include <QColor>
#include <QString>
#include <QVector>

#include "invoices/ClientRoles.h"
#include "service/ServiceRequest.h"

namespace tv {

class ClientGridModel;

// State of the client grid's editing that only its handlers keep.
struct ClientGridEditState {
  int last_cur_gcol = 0, last_cur_grow = 0;                 // the last positive cell under the pointer
  bool dw_key_select = false;                               // a Shift selection is going on
  int sft_col_grid = 0, sft_row_grid = 0;                   // its anchor
  QString cell_edit_summ;                                   // the last autosum as plain decimal text
  bool frs_bol = false, last_bol = false, cou_bol = false;  // pick modes of the three panels
  bool editable = true;                                     // false while the calculation runs
};
ClientGridEditState& clientGridEdit();

namespace gridedit {

// ---- paste ----------------------------------------------------------------------------

struct PasteCell {
  int c = 0, r = 0;
  QString text;
};
struct PastePlan {
  int colCount = 0, rowCount = 0;  // the grid's size after the paste (unchanged when no growth)
  QVector<PasteCell> cells;        // what goes where
  int lastRowEditAdd = 0;          // what last_row_edit grows by
};
// Clipboard text pasted at the focused cell (gcol, grow) of a grid of the given size.
// Text without a line feed, or with exactly one, goes whole and trimmed into the focused
// cell (a single value copied from a spreadsheet ends with one line feed). Text with
// more line feeds is a block: its column count is (tabs + line feeds) / line feeds,
// rounded half to even, the grid grows to hold it, and each line's cells split at tabs
// go from the focused cell rightwards and downwards, trimmed; the last column takes the
// rest of its line.
PastePlan planPaste(const QString& text, int gcol, int grow, int colCount, int rowCount);

// ---- rescans after typing or pasting --------------------------------------------------

// The data rows and the bounds of the text in the grid: columns 1.. and rows 1.. that
// hold text after trimming.
struct TextScan {
  int inl_client = 0;
  int ind_client = 0;  // changed only when `indChanged`
  bool indChanged = false;
  int last_col_grid = 0, last_row_grid = 0;
};
// After typing: the first data row is the upper-most row seen first column by column
// (starting from 1), the last one the lowest row below last_row_grid.
TextScan scanAfterTyping(const ClientGridModel& grid, int last_col_grid, int last_row_grid, int ind_client);
// After pasting: the first data row is the upper-most row holding text (the last grid
// row when none does); the bounds grow to every cell holding text.
TextScan scanAfterPaste(const ClientGridModel& grid, int last_col_grid, int last_row_grid);

// ---- copy -----------------------------------------------------------------------------

// The selection's rows top to bottom, cells left to right joined by a tab, rows joined
// by a single line feed (none after the last one).
QString copyText(const ClientGridModel& grid, int left, int top, int right, int bottom);

// ---- autosum --------------------------------------------------------------------------

struct AutosumResult {
  bool done = false;  // false: nothing changes, the clipboard included
  double sum = 0;
  QString plain;       // the sum as plain decimal text (for cell_edit_summ and the clipboard)
  int c = -1, r = -1;  // the cell that receives the formatted sum; -1 when none
  QString cellText;    // the sum formatted "0.000#"
};
// Sums the numbers of the selection. Blanks are dropped from a cell; what is left counts
// when it is digits with at most one "," or "." (either is taken as the decimal comma).
// A selection that reaches beyond the grid, or whose numbers sum to 0, does nothing. A
// selection taller than wide writes below its bottom-right cell, any other to the right
// of it, when that cell exists.
AutosumResult autosum(const ClientGridModel& grid, int left, int top, int right, int bottom);

// ---- colours --------------------------------------------------------------------------

// The colours by their toolkit names.
QColor colourWindow();      // clWindow
QColor colourInfoBk();      // clInfoBk
QColor colourSilver();      // clSilver
QColor colourMoneyGreen();  // clMoneyGreen
QColor colourYellow();      // clYellow
// A colour number 0x00BBGGRR as a colour.
QColor fromBgr(unsigned bgr);
inline constexpr unsigned kHeaderTextColour = 0xD4FF7F;  // a cell holding a saved header text
inline constexpr unsigned kDataRoleColour = 0xEEEED1;    // a filled cell of a role column in the data rows
inline constexpr unsigned kRoleHeaderColour = 0xEEEEB4;  // a role column's header, the data-row bounds

struct CellColourState {
  ClientRoles roles;
  int inl_client = 0, ind_client = 0;
  int gcol = 0, grow = 0;
};
// The brush of cell (c, r) holding `text`; `selected` for a cell of the selection.
QColor cellColour(const CellColourState& s, int c, int r, const QString& text, bool selected);

// ---- popup items ----------------------------------------------------------------------

// The focused cell's text as a code: blanks dropped, trimmed, exactly 10 digits; "" for
// anything else.
QString tenDigitCode(const QString& cellText);

// The code the service gives for one goods description ("FNDCODMAN"): 15 s read time-out.
service::Request codeForDescriptionRequest(const QString& globalIdent, const QString& description);
// The reply read: "" offline; "Ошибка обработки:[" + error + "]" on a failed request; the
// text between "<TNV>" and "</TNV>" of a reply; "Не удалось подобрать код попробуйте
// изменить описание" for an empty reply.
QString readCodeForDescription(const service::Result& result);
// Whether the code given back is a code at all (digits and blanks): only then can it be
// outdated and replaced.
bool looksLikeCode(const QString& code);

}  // namespace gridedit
}  // namespace tv
