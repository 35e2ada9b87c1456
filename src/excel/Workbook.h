#pragma once
// The workbook layer: Excel workbooks read and written without Excel.
//
// The calls are shaped after the few Excel objects the program drives, so that code
// that fills an invoice or a request book reads like the steps it follows:
//
//   auto book = tv::excel::Workbook::open(path);          // .xlsx/.xlsm natively,
//                                                         // .xls/.xlsb/.ods/HTML via LibreOffice
//   tv::excel::Worksheet& sheet = book.activeSheet();
//   tv::excel::CellRef last = sheet.lastCell();           // SpecialCells(xlLastCell)
//   tv::excel::Block data = sheet.usedBlock();            // Range("A1", last).Value
//   QString s = data.at(r, c).text();                     // VarToStr on a Russian workstation
//   sheet.setNumber(r, c, 12.5);
//   sheet.setText(r, c, "0102030405");                    // text stays text
//   sheet.setFormula(r, c, "=B2*C2", tv::excel::Value::number(25));
//   sheet.format(tv::excel::Range(2, 1, 6, 12), tv::excel::Format().thinBorders());
//   sheet.insertRowCopy(2);                               // Rows(2).Copy; Rows(3).Insert
//   book.save();                                          // or book.saveAs(otherPath)
//
// Conventions
// - Rows, columns and sheet numbers count from 1, as in Excel (A1 is row 1, column 1;
//   the first sheet is sheet(1)).
// - Every failure throws tv::excel::Error with a Russian text for the user (what()
//   gives it in UTF-8, message() as QString). A workbook that cannot be read never
//   crashes the program and never makes it take unbounded memory: zip bombs, DTDs and
//   entity declarations, paths that leave the package and absurd sheet sizes are
//   refused with an Error.
// - Opening reads the file by its content, not by its name. "PK" packages with an
//   xl/workbook.xml are worked on natively (macros of .xlsm are kept untouched and
//   never run). Encrypted packages go to LibreOffice, which opens those of Excel's
//   default password ("read-only recommended" files); one with a real password, or any
//   without LibreOffice, is refused as password-protected. Legacy files
//   (OLE2 .xls, .xlsb, .ods, an HTML table saved as .xls, SpreadsheetML 2003) are
//   converted to .xlsx by LibreOffice headless into a private working folder; without
//   LibreOffice the Error carries "Не установлен MicroSoft ExcelApp". Saving to a
//   .xls/.xlsb/.ods target converts back the same way.
// - Saving writes a temporary file in the target's folder and renames it over the
//   target; a failed save leaves the old file whole. Parts of the package that were
//   not changed are copied byte for byte (sheets that were only read included), and in
//   a changed sheet the cells nobody set keep their meaning. The workbook is marked to
//   be recalculated on opening only when a formula was written, moved or removed, or a
//   value was written into a book that holds formulas.
// - A package that is ambiguous (two entries of one name, a sheet bound through a
//   relationship of another kind, two sheets in one part, a repeated relationship id)
//   or that ends early anywhere is refused as damaged. A <sheet> entry without a part
//   has no cells and is passed over.
// - A Workbook holds no global state; one Workbook must be used by one thread at a
//   time, different Workbooks by different threads at once.
// - To show a finished workbook to the user, callers use Ui::openFile(path).
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tv::excel {

// The message shown when a legacy workbook cannot be converted for want of LibreOffice.
inline const char* const kNoExcelMessage = "Не установлен MicroSoft ExcelApp";

class Error : public std::runtime_error {
 public:
  explicit Error(const QString& message);
  QString message() const { return message_; }

 private:
  QString message_;
};

// One cell value as Excel's Range.Value gives it.
class Value {
 public:
  enum class Type : std::uint8_t { Empty, Number, Text, Boolean, Date, Error };

  Value() = default;
  static Value number(double v);
  // A number in a currency-formatted cell: Excel hands it over as Currency (four
  // decimals).
  static Value currency(double v);
  static Value text(const QString& s);
  static Value boolean(bool b);
  // A date as Excel's serial day number (1 = 1 January 1900, fractions are the time).
  static Value date(double serial);
  static Value date(const QDateTime& dt);
  // An error value such as "#N/A" or "#DIV/0!".
  static Value error(const QString& code);

  Type type() const { return type_; }
  bool isEmpty() const { return type_ == Type::Empty; }
  bool isNumber() const { return type_ == Type::Number; }
  bool isText() const { return type_ == Type::Text; }
  bool isBoolean() const { return type_ == Type::Boolean; }
  bool isDate() const { return type_ == Type::Date; }
  bool isError() const { return type_ == Type::Error; }
  bool isCurrency() const { return currency_; }

  // The number of a number, currency, date (its serial) or boolean (1/0); 0 otherwise.
  double toDouble() const { return number_; }
  bool toBool() const { return type_ == Type::Boolean && number_ != 0; }
  // The string of a text value, the code of an error ("#N/A"); empty otherwise.
  const QString& string() const { return string_; }
  QDateTime toDateTime() const;

  // The value as text, exactly as VarToStr gave it on a Russian workstation: numbers in
  // the general format with up to 15 significant digits and a decimal comma ("12,5",
  // "8471300000", "1,5E20"); currency rounded to four decimals; dates "dd.mm.yyyy",
  // with " h:nn:ss" when there is a time part; booleans "True"/"False"; an empty cell
  // "". An error value gives "" (it is never turned into text; test isError()).
  QString text() const;

  bool operator==(const Value& o) const;

 private:
  Type type_ = Type::Empty;
  bool currency_ = false;
  double number_ = 0;
  QString string_;
};

// The general number format of FloatToStr with 15 significant digits and a decimal
// comma; exposed for callers that format numbers as the workbooks' texts do.
QString formatGeneral(double v);

struct CellRef {
  int row = 0;
  int col = 0;
  bool operator==(const CellRef& o) const { return row == o.row && col == o.col; }
};

// A rectangle of cells; all bounds inclusive.
struct Range {
  int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
  Range() = default;
  Range(int row, int col) : row1(row), col1(col), row2(row), col2(col) {}
  Range(int r1, int c1, int r2, int c2) : row1(r1), col1(c1), row2(r2), col2(c2) {}
};

// A rectangular array of values, read in one call; at(row, col) counts from 1 within
// the block.
class Block {
 public:
  Block() = default;
  Block(int rows, int cols) : rows_(rows), cols_(cols), cells_(std::size_t(rows) * std::size_t(cols)) {}
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  const Value& at(int row, int col) const { return cells_[std::size_t(row - 1) * cols_ + (col - 1)]; }
  Value& at(int row, int col) { return cells_[std::size_t(row - 1) * cols_ + (col - 1)]; }

 private:
  int rows_ = 0, cols_ = 0;
  std::vector<Value> cells_;
};

// A set of formatting changes applied together to every cell of a range. Fields left
// unset keep what the cell has.
struct Format {
  std::optional<QString> numberFormat;  // an Excel format code: "@", "0.00", "0,0000", "dd.mm.yyyy"
  std::optional<bool> bold;
  std::optional<QColor> fontColor;
  std::optional<double> fontSize;
  std::optional<QColor> fillColor;  // a solid fill; an invalid QColor removes the fill
  bool borders = false;             // thin continuous lines on the four edges of every cell
  std::optional<bool> wrapText;

  Format& setNumberFormat(const QString& code) { numberFormat = code; return *this; }
  Format& setBold(bool on = true) { bold = on; return *this; }
  Format& setFontColor(const QColor& c) { fontColor = c; return *this; }
  Format& setFontSize(double pt) { fontSize = pt; return *this; }
  Format& setFillColor(const QColor& c) { fillColor = c; return *this; }
  Format& thinBorders() { borders = true; return *this; }
  Format& setWrapText(bool on = true) { wrapText = on; return *this; }
  bool operator==(const Format& o) const;
};

// Excel's Color property holds blue-green-red (0xBBGGRR); 4678655 is RGB FF6347.
QColor fromExcelColor(long bgr);

class WorkbookData;
class SheetData;

class Worksheet {
 public:
  QString name() const;
  void setName(const QString& name);

  // Excel's last cell: the last row and the last column that hold any cell of the sheet
  // (a cell with only a style counts). {1, 1} for an empty sheet.
  CellRef lastCell() const;
  // The block from A1 to lastCell() in one call (at least 1 x 1).
  Block usedBlock() const;
  Block block(const Range& r) const;
  // Every cell that holds a value (an error value included), row by row from the top and
  // each row from the left: costs what the filled cells cost, whatever the used range.
  void forEachValue(const std::function<void(int row, int col, const Value& v)>& visit) const;
  Value value(int row, int col) const;
  QString text(int row, int col) const { return value(row, col).text(); }
  // The formula of a cell with its "=" ("=B2*C2"); empty when the cell has none.
  QString formula(int row, int col) const;
  // The number format code of a cell ("General" when none).
  QString numberFormat(int row, int col) const;

  // Values. A text is stored as text whatever it looks like (a leading "=" included);
  // an empty Value clears the cell's content but keeps its format.
  void setValue(int row, int col, const Value& v);
  void setText(int row, int col, const QString& s) { setValue(row, col, Value::text(s)); }
  void setNumber(int row, int col, double v) { setValue(row, col, Value::number(v)); }
  // A text as if typed into the cell on a Russian workstation: in a cell formatted "@"
  // it stays text; otherwise a plain decimal number ("12,5", "-3", "1 234,5") becomes a
  // number, except a code with a leading zero ("0102"), which stays text; a text
  // beginning with "=" stays text. Everything else is text.
  void setEntered(int row, int col, const QString& s);
  // Writes a block of such texts with its top-left corner at (row, col).
  void setEnteredBlock(int row, int col, const QVector<QStringList>& rows);
  // A formula ("=B2*C2", English function names and "," separators, as Excel's Formula
  // property) with the value the caller computed for it; the workbook is marked to be
  // recalculated fully when it is next opened.
  void setFormula(int row, int col, const QString& formula, const Value& cached = Value());

  void format(const Range& r, const Format& f);
  // Formatting of whole columns: the column's own style, inherited by cells created
  // later in it, and the cells that exist in it now.
  void formatColumns(int col1, int col2, const Format& f);
  // Column width in characters, as Excel's ColumnWidth.
  void setColumnWidth(int col, double width);
  double columnWidth(int col) const;  // 0 when the sheet does not set one

  // Copies row `row` and inserts the copy above row + 1, everything below moving down
  // one row: cells, row heights, merged cells, conditional formats, data validations,
  // hyperlinks, the print area and other defined names, and the references of the
  // formulas of this sheet. As Excel's Rows(row).Copy + Rows(row + 1).Insert.
  void insertRowCopy(int row);

  // What the cells hold, for tests and diagnostics: merged ranges as "A1:B2".
  QStringList mergedRanges() const;

 private:
  friend class WorkbookData;
  explicit Worksheet(SheetData* d) : d_(d) {}
  SheetData* d_;
};

struct OpenOptions {
  // LibreOffice's soffice program; empty: found on PATH.
  QString soffice;
  // How long one conversion may run before its process is killed.
  int convertTimeoutMs = 180000;
};

class Workbook {
 public:
  // Opens a workbook by its content (see the header comment). Throws Error.
  static Workbook open(const QString& path, const OpenOptions& options = {});
  // A new workbook with one empty sheet of that name; save it with saveAs().
  static Workbook create(const QString& firstSheetName = QStringLiteral("Лист1"),
                         const OpenOptions& options = {});
  // Whether legacy formats can be opened here (LibreOffice found); .xlsx always can.
  static bool canConvertLegacy(const OpenOptions& options = {});

  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;
  ~Workbook();

  // The path the workbook was opened from or last saved to (empty for a new one).
  QString path() const;

  int sheetCount() const;
  QStringList sheetNames() const;
  Worksheet& sheet(int index);  // 1-based
  Worksheet& sheet(const QString& name);
  Worksheet& activeSheet();
  int activeSheetIndex() const;
  // Adds an empty worksheet after the last one and returns it.
  Worksheet& addSheet(const QString& name);

  // Whether the workbook is exactly what `fileBytes` hold, read as they are (not through
  // the converter) and unchanged since: then it is what open() of a copy of those bytes
  // would give.
  bool isUnchangedReadOf(const QByteArray& fileBytes) const;
  // Points an unchanged workbook at a copy of the file it was read from: the next save()
  // writes the copy.
  void moveToCopy(const QString& path);

  void save();
  // Saves under a new path; a .xls, .xlsb or .ods extension converts to that format, a
  // missing extension gets ".xlsx". The workbook then belongs to the new path.
  void saveAs(const QString& path);

 private:
  explicit Workbook(std::unique_ptr<WorkbookData> d);
  std::unique_ptr<WorkbookData> d_;
};

// Excel column letters: 1 -> "A", 27 -> "AA".
QString columnLetters(int col);
// "B12" -> {12, 2}; {0, 0} when not a cell reference.
CellRef parseCellRef(const QString& ref);

}  // namespace tv::excel
