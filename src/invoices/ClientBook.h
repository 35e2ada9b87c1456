#pragma once
// The client workbook without its window: reading a client's invoice into the client
// grid, finding its data rows, the working copy beside the chosen file, the grid's
// header texts, the net and gross weight sums and the processing gate.
#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

#include "invoices/ClientGrid.h"
#include "invoices/ClientRoles.h"

namespace tv::excel {
class Workbook;
}

namespace tv::clientbook {

// The active sheet of a workbook as cell texts, read in one go. A cell holding an error
// value (#N/A, #DIV/0!) is flagged and has no text.
struct RawSheet {
  QString sheetName;       // the name of the workbook's first sheet
  int rows = 0, cols = 0;  // the last used cell (a styled empty cell counts)
  QVector<QString> text;   // row-major, rows x cols
  QVector<bool> error;
  const QString& at(int r, int c) const { return text[qsizetype(r - 1) * cols + (c - 1)]; }
  bool isError(int r, int c) const { return error[qsizetype(r - 1) * cols + (c - 1)]; }
};

// Reads a client's invoice: a file named *.txt as tab-separated text, anything else by
// its content through the workbook layer (each value's text as the layer gives it).
// Throws tv::excel::Error with a Russian message when the file cannot be read.
// `keep`, when given, receives the workbook as read (none for a text file), so that a
// calculation on a copy of the same file need not read it again.
RawSheet readClientSheet(const QString& path, std::shared_ptr<tv::excel::Workbook>* keep = nullptr);
// Tab-separated text: Windows-1251, or UTF-8 when it starts with a UTF-8 byte-order
// mark; lines end with CR LF or LF; every field is kept as text. Trailing empty lines do
// not count; an empty text gives one empty cell.
RawSheet readTabText(const QByteArray& bytes, const QString& sheetName);

// The first and the last data row.
struct DataRows {
  int inl = 0;
  int ind = 0;
};

// The grid's cells for a sheet: cols + 1 columns and rows + 1 rows, the header row and
// column empty. A cell whose text is not blank shows it trimmed; error values stay
// empty. A row with a cell of exactly ten digits, blanks disregarded, is a data row, and
// a code written as digits and blanks ("8471 30 000 0") becomes its ten digits. Without
// any data row the rows are 1 to the last one. `perRow` is called after each sheet row.
// Touches no widget and no model, so it may run on a worker.
struct GridCells {
  int colCount = 1, rowCount = 1;
  QVector<QString> cells;  // row-major, rowCount x colCount, as ClientGridModel::assign takes them
  DataRows data;
};
GridCells gridCells(const RawSheet& sheet, const std::function<void(int row)>& perRow = {});

// The same cells read straight from a client's invoice, as readClientSheet and gridCells
// give them, in one pass over the values the sheet holds: each distinct text and number
// is made into the grid's text once, and equal cells share it (GridTexts), so that the
// grid's texts are mostly the workbook's own strings. `sized` is told the sheet's rows
// before the pass, `perRow` each sheet row passed. Throws as readClientSheet does.
struct SheetGrid {
  QString sheetName;       // the name of the workbook's first sheet
  int rows = 0, cols = 0;  // the last used cell
  int colCount = 1, rowCount = 1;
  GridTexts cells;  // row-major, rowCount x colCount, as ClientGridModel::assignTexts takes them
  DataRows data;
};
SheetGrid readClientGrid(const QString& path, std::shared_ptr<tv::excel::Workbook>* keep = nullptr,
                         const std::function<void(int rows)>& sized = {},
                         const std::function<void(int row)>& perRow = {});
// The same put straight into a grid.
DataRows fillGrid(const RawSheet& sheet, ClientGridModel& grid);

// The working copy of a chosen file: "_tmp" inserted before the file name's extension
// (the text after the name's last "."; a name without one gets "_tmp" at its end), in
// the same folder. Empty when the file's base name already holds "_tmp": the tab then
// works on the chosen file itself.
QString workingCopyPath(const QString& chosen);
// Makes the working copy, replacing an older one, and tells which file the tab works on
// (the copy, or the chosen file when it is a working copy itself). The copy is written
// beside the target and renamed over it, so a failed copy leaves no half file; false
// and a Russian message when it fails (then *workFile is empty).
bool makeWorkingCopy(const QString& chosen, QString* workFile, QString* error);

// Column headers: "3 [C]" for a column without a role, "3[C] Нетто" with one.
QString plainHeader(int col);
QString roleHeader(int col, const QString& caption);
// The order in which the role headers are written: code, description, country, maker,
// brand, net, gross, invoice cost, ITS, unit, quantity.
inline constexpr int kHeaderOrder[] = {FieldTnved,  FieldTninfo,  FieldCou, FieldFact, FieldBrend, FieldNetto,
                                       FieldBrutto, FieldInvoice, FieldIts, FieldEdiz, FieldCnt};
// Row 0 and column 0 of the client grid: every row's number (the top-left cell reads
// "0"), a role header over each column with a role and the plain header elsewhere.
void writeClientHeaders(ClientGridModel& grid, const ClientRoles& roles);
// Row numbers and plain headers only.
void writePlainHeaders(ClientGridModel& grid);

struct WeightSums {
  double netto = 0;
  double bruto = 0;
};
// Sums the net and gross columns over the rows whose code cell holds exactly ten digits
// (other characters disregarded). A weight that is a number once its blanks are removed
// ("1 234.5") is written back without blanks and with a decimal comma and added, taken
// to four decimals.
WeightSums sumWeights(ClientGridModel& grid, const ClientRoles& roles);

// "Обработка" may run: a code column is assigned (or a code is to be picked) and the
// country is known, from a country column or from the file country combo.
bool processGate(const ClientRoles& roles, int fileCountryIndex, bool pickCode = false);

// A sum as the tab shows it ("0.000#") and as plain decimal text.
QString formatSum(double v);
QString plainDecimal(double v);

}  // namespace tv::clientbook
