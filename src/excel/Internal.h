#pragma once
// Inner parts of the workbook layer: the zip package, a pull scanner for the big XML
// parts, the sheet and style models. Nothing here is for callers outside src/excel/.
#include <zip.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "excel/Workbook.h"

namespace tv::excel {

[[noreturn]] void fail(const QString& message);

// Limits that keep a hostile file from taking the machine.
constexpr std::int64_t kMaxPartBytes = 1024LL * 1024 * 1024;        // one part unpacked
constexpr std::int64_t kMaxTotalBytes = 3LL * 1024 * 1024 * 1024;   // all parts unpacked
constexpr std::int64_t kMaxRatio = 1000;                            // unpacked : packed
constexpr std::int64_t kMaxEntries = 20000;
constexpr std::int64_t kMaxBlockCells = 20'000'000;                  // one read block
constexpr int kMaxRow = 1048576;
constexpr int kMaxCol = 16384;

// ---------------------------------------------------------------------------------------
// The package: the zip file's entries, read on demand, with the changed ones held here.
class Package {
 public:
  // Takes the whole file's bytes (kept for copying untouched entries when saving).
  static std::unique_ptr<Package> fromBytes(QByteArray bytes, const QString& shownName);
  static std::unique_ptr<Package> empty();
  ~Package();

  bool has(const std::string& name) const;
  QByteArray read(const std::string& name) const;
  // Reads a part piece by piece (a big sheet is never unpacked whole).
  class Stream {
   public:
    virtual ~Stream() = default;
    // Appends up to `n` more bytes of the part to `out`; 0 at its end. Throws Error when
    // the part is damaged or longer or shorter than the package says.
    virtual std::size_t readSome(std::string& out, std::size_t n) = 0;
  };
  std::unique_ptr<Stream> stream(const std::string& name) const;
  void write(const std::string& name, QByteArray data);
  void write(const std::string& name, std::string&& data);
  // A part written piece by piece from the model that holds it whenever the package is
  // saved (or the part read), so that a big sheet is never held as one string: each call
  // of the producer `make()` returns appends its next piece to `out` and returns false
  // after the last one. `sizeHint` (the expected size in bytes) chooses the packing level.
  using Producer = std::function<bool(std::string& out)>;
  // The same part cut into `count` slices that can be made apart, each on another thread
  // while the package is saved (the model does not change meanwhile): write(i, out, sink)
  // makes slice i; the slices in order are what the producer gives.
  // Bytes of a slice handed on while it is made: take() consumes `out` and empties it.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void take(std::string& out) = 0;
  };
  struct Slices {
    std::size_t count = 0;
    // Appends slice i to `out`, handing `out` to `sink` whenever it has grown past a few
    // ten KB (so that a slice is never held whole); the caller takes what is left.
    std::function<void(std::size_t i, std::string& out, Sink& sink)> write;
  };
  void write(const std::string& name, std::function<Producer()> make, std::size_t sizeHint,
             std::function<Slices()> slices = {});
  void remove(const std::string& name);
  std::vector<std::string> names() const;
  // Writes the package as a new zip file at `path` (which must not exist yet); the
  // messages name the workbook `shown`.
  void saveTo(const QString& path, const QString& shown) const;
  // The file's bytes it was read from (empty for a new package).
  const QByteArray& sourceBytes() const { return bytes_; }
  // Whether no part was written or removed since it was read.
  bool untouched() const;

 private:
  Package() = default;
  struct Entry {
    std::string name;
    zip_int64_t srcIndex = -1;
    std::int64_t size = 0;
    std::string data;
    std::function<Producer()> make;  // set: the part is produced, `data` is unused
    std::function<Slices()> slices;  // set with `make` when the part can be made in slices
    std::size_t sizeHint = 0;
    bool changed = false;
  };
  Entry& changedEntry(const std::string& name);
  const Entry* find(const std::string& name) const;
  QByteArray bytes_;
  bool touched_ = false;  // a part written or removed
  zip_t* src_ = nullptr;
  QString shownName_;
  std::vector<Entry> entries_;
};

// Resolves a relationship target against the part that owns it; refuses paths that
// leave the package.
std::string resolvePartPath(const std::string& sourcePart, const std::string& target);
std::string relsPathFor(const std::string& part);

struct Relationship {
  std::string id, type, target;
  bool external = false;
};
std::vector<Relationship> readRelationships(const QByteArray& xml);

// Parses a small XML part into a DOM; refuses DTDs.
void parseDom(pugi::xml_document& doc, const QByteArray& xml, const std::string& partName);
// The same for a part given as pieces, which are joined straight into the buffer the
// document then owns and parses in place (no second copy).
void parseDomJoined(pugi::xml_document& doc, std::initializer_list<std::string_view> pieces,
                    const std::string& partName);
QByteArray saveDom(const pugi::xml_document& doc);
void checkNoDtd(const char* data, std::size_t size, const std::string& partName);

// Local name of a possibly prefixed XML name.
inline std::string_view localName(std::string_view n) {
  auto p = n.find(':');
  return p == std::string_view::npos ? n : n.substr(p + 1);
}
inline const char* localName(const char* n) {
  const char* c = std::strchr(n, ':');
  return c ? c + 1 : n;
}
pugi::xml_node child(pugi::xml_node parent, const char* local);

// ---------------------------------------------------------------------------------------
// A pull scanner over UTF-8 XML for the big parts (sheet data, shared strings).
class XmlScan {
 public:
  enum Token { Start, End, Text, Eof };
  XmlScan(const char* begin, const char* end, const std::string& partName)
      : p_(begin), end_(end), part_(partName) {}
  Token next();
  std::string_view name() const { return name_; }  // local name of Start/End
  bool selfClosing() const { return selfClosing_; }
  // Attribute value of the current Start tag (raw, still entity-encoded); empty view when
  // absent. found() says whether it was there.
  std::string_view attr(std::string_view local, bool* found = nullptr) const;
  const std::vector<std::pair<std::string_view, std::string_view>>& attrs() const { return attrs_; }
  std::string_view text() const { return text_; }  // raw text (CDATA is returned as is)
  bool textIsCdata() const { return cdata_; }
  // Appends the current Text decoded (entities, CDATA, line ends) to `out`.
  void appendText(std::string& out) const;
  // Skips to the end of the element whose Start was just read.
  void skipElement();
  const char* position() const { return p_; }
  // The part's damaged-workbook error (a part that ends early, a broken tag).
  [[noreturn]] void bad() const;

 private:
  const char* p_;
  const char* end_;
  const std::string& part_;
  std::string_view name_, text_;
  bool selfClosing_ = false, cdata_ = false;
  std::vector<std::pair<std::string_view, std::string_view>> attrs_;
};

// Decodes the five XML entities and character references, and applies XML's line-end
// rule to the literal text (CR LF and a lone CR read as LF).
void xmlDecode(std::string_view raw, std::string& out);
void xmlDecodeAppend(std::string_view raw, std::string& out);
QString xmlDecodeQ(std::string_view raw);
// A cell string decoded from XML with the "_xHHHH_" escapes of the workbook format undone.
QString cellString(const std::string& decoded);
// Escapes text for element content or attribute values.
void xmlEscape(std::string& out, std::string_view s, bool attribute);
void xmlEscape(std::string& out, const QString& s, bool attribute);

// ---------------------------------------------------------------------------------------
// Cell references and formulas.
bool parseRef(std::string_view s, int& row, int& col);  // "B12", "$B$12"
std::string refText(int row, int col);
// Shifts row numbers >= atRow by `count` in a range list such as "A1:B5 C7"; a range that
// ends up empty is dropped.
std::string shiftSqref(const std::string& sqref, int atRow, int count);
// Shifts the references of a formula (without "=") that point into the sheet `sheetName`:
// unqualified ones when `unqualifiedIsSheet`, and ones qualified with that sheet's name.
std::string shiftFormula(const std::string& f, int atRow, int count, const std::string& sheetName,
                         bool unqualifiedIsSheet);
// Moves the relative references of a formula by (dRow, dCol), as Excel does when it
// copies a formula or fills a shared one.
std::string translateFormula(const std::string& f, int dRow, int dCol);

// One cell reference inside a formula.
struct CellPart {
  int row = 0, col = 0;
  bool absRow = false, absCol = false;
  bool rowOnly = false;  // "3" of a row range "3:5"
};

// A formula with the places of its references found once, so that the formula moved by
// rows and columns is written without reading it again: a column of formulas that differ
// only by the row they stand in is held as one of these.
class FormulaShape {
 public:
  explicit FormulaShape(std::string text);
  const std::string& text() const { return text_; }
  // Appends what translateFormula(text(), dRow, dCol) gives.
  void appendMoved(std::string& out, int dRow, int dCol) const;

 private:
  struct Ref {
    std::uint32_t begin, end;  // the reference's place in text_
    CellPart a, b;
    bool range;
  };
  std::string text_;
  std::vector<Ref> refs_;
};

// ---------------------------------------------------------------------------------------
// Styles.
class Styles {
 public:
  void load(const QByteArray& xml, const std::string& partName);
  bool loaded() const { return loaded_; }
  QByteArray save() const { return saveDom(doc_); }
  bool modified() const { return modified_; }

  bool isDate(int xf) const { return xf >= 0 && xf < int(xfKind_.size()) && xfKind_[xf] == 1; }
  bool isCurrency(int xf) const { return xf >= 0 && xf < int(xfKind_.size()) && xfKind_[xf] == 2; }
  bool isText(int xf) const { return xf >= 0 && xf < int(xfKind_.size()) && xfKind_[xf] == 3; }
  QString numberFormat(int xf) const;
  int xfCount() const { return int(xfs_.size()); }
  // The cell format that is `xf` with the changes of format `fmt` (an index into the
  // list of formats seen so far) applied; cached.
  int derive(int xf, const Format& fmt);

 private:
  int formatIndex(const Format& fmt);
  int numFmtId(const QString& code);
  int addUnique(pugi::xml_node list, pugi::xml_node item, std::unordered_map<std::string, int>& seen);
  void classify(int xf);
  pugi::xml_document doc_;
  bool loaded_ = false, modified_ = false;
  pugi::xml_node numFmts_, fonts_, fills_, borders_, cellXfs_;
  std::vector<pugi::xml_node> xfs_, fontNodes_, fillNodes_, borderNodes_;
  std::vector<std::uint8_t> xfKind_;  // 0 plain, 1 date, 2 currency, 3 text
  std::map<int, QString> numFmtCodes_;
  std::vector<Format> formats_;
  std::unordered_map<std::uint64_t, int> derived_;
  std::unordered_map<std::string, int> fontSeen_, fillSeen_, borderSeen_, xfSeen_;
  int nextNumFmtId_ = 164;
};
// 0 plain, 1 date, 2 currency, 3 text ("@").
int classifyNumberFormat(int id, const QString& code);

// ---------------------------------------------------------------------------------------
// A worksheet's cells, held compactly.
enum CellKind : std::uint8_t { kBlank, kNum, kSst, kStr, kBool, kErr, kIsoDate, kRawStr };

struct CellRec {
  union {
    double num = 0;    // kNum, kBool
    std::int32_t str;  // kSst: shared string index; kStr/kErr/kIsoDate: index into strings;
                       // kRawStr: index into rawTexts
  };
  std::int32_t col = 0;
  std::int32_t style = 0;
  std::int32_t formula = -1;
  CellKind kind = kBlank;
};
static_assert(sizeof(CellRec) == 24);

struct RowRec {
  std::int32_t r = 0;
  // The row's attributes but r and spans, ready to write (" ht=\"20\" ..."): an index
  // into SheetData::rowAttrs (rows mostly share theirs), -1 none.
  std::int32_t attrs = -1;
  std::int32_t style = -1;  // the row's own style (customFormat), -1 none
  std::vector<CellRec> cells;  // sorted by column
};

struct FormulaRec {
  std::string text;   // without "="
  std::string attrs;  // attributes of <f> as written (" t=\"array\" ref=\"A1:A3\"")
  int sharedIndex = -1;  // for shared formulas: si
  bool sharedMaster = false;
};

// Formulas the program sets that are one formula moved down a column (the same text but
// for the rows it points to) are held once: the cells carry the pattern's number.
struct FormulaPattern {
  FormulaShape shape;
  int row = 0, col = 0;  // the cell the shape's text is written for
};

class SheetData {
 public:
  WorkbookData* wb = nullptr;
  QString name;
  std::string part;
  int xmlIndex = 0;  // the entry's place among the workbook's <sheet> entries (localSheetId)
  bool loaded = false, modified = false;

  std::vector<RowRec> rows;
  std::vector<std::string> rowAttrs;
  std::vector<QString> strings;
  std::vector<FormulaRec> formulas;
  std::vector<FormulaPattern> patterns;
  // CellRec::formula at or above this names patterns[formula - kPatternBase].
  static constexpr std::int32_t kPatternBase = 1 << 30;
  // Inline strings kept in their own XML (what is inside <is>) with their text.
  struct RawText {
    std::int32_t text;  // index into strings
    std::string raw;
  };
  std::vector<RawText> rawTexts;
  pugi::xml_document doc;  // the worksheet with an empty sheetData
  std::string nsPrefix;    // "x:" when the sheet's elements are prefixed
  std::vector<int> colStyleCache;  // per column, -1 unknown
  bool hasShared = false;

  void load();
  // The sheet part as the package writes it: produced row by row on saving.
  Package::Producer writer();
  // What writer() gives, in slices of rows made apart.
  Package::Slices slices();
  std::size_t sizeHint() const;
  // Strings of the cells are held once: equal strings share one entry of `strings`.
  int intern(QString s);

  RowRec* findRow(int r);
  RowRec& row(int r);
  CellRec* findCell(int r, int c);
  CellRec& cell(int r, int c);  // created with the row's or column's style when missing
  int columnStyle(int c);
  void invalidateColumns() { colStyleCache.clear(); }
  Value valueOf(const CellRec& c) const;
  // The text (without "=") of the formula of the cell `c` of row `row`; a pattern's is
  // made in `scratch`.
  std::string_view formulaText(const CellRec& c, int row, std::string& scratch) const;
  // Sets the formula `body` (without "=") of the cell `c` at (row, col).
  void setFormulaText(CellRec& c, int row, int col, QStringView body);
  // Gives every cell of a pattern its own formula record (before cells move).
  void expandPatterns();
  void touch();
  void expandShared();
  pugi::xml_node worksheet() const;
  pugi::xml_node colsNode(bool create);
  pugi::xml_node colFor(int c, bool split);

 private:
  void loadPart();
  // <t xml:space="preserve">text</t> as the sheet writes an inline string (without the
  // xml:space attribute when `bare`).
  void writeInlineText(std::string& out, const QString& text, bool bare) const;
  void frame(std::string& head, std::string& tail);
  void writeRow(const RowRec& r, std::string& out) const;
  std::vector<std::int32_t> stringSlots_;  // open hash over `strings`, -1 free
  // Per column, the pattern the last formula set there followed, or the last formula
  // set there on its own (which the next one may turn into a pattern).
  struct ColumnFormulas {
    std::int32_t pattern = -1;
    std::int32_t plain = -1;  // index into `formulas`
    std::int32_t plainRow = 0;
  };
  std::vector<ColumnFormulas> formulaColumns_;
  std::string formulaScratch_;
  std::size_t rowHint_ = 0;  // where row() found the last row it was asked for
};

class WorkbookData {
 public:
  std::unique_ptr<Package> pkg;
  QString path;          // what the user opened / saved to
  QString legacyFormat;  // "xls", "ods", "xlsb" when the file came through the converter
  OpenOptions options;
  std::string workbookPart;
  pugi::xml_document wbDoc, ctDoc;
  bool wbModified = false, ctModified = false;
  std::vector<Relationship> wbRels;
  bool wbRelsModified = false;
  std::string stylesPart, sstPart;
  Styles styles;
  std::vector<QString> sst;
  bool sstLoaded = false;
  bool date1904 = false;
  int activeTab = 0;
  std::vector<std::unique_ptr<SheetData>> sheets;
  std::vector<std::unique_ptr<Worksheet>> handles;
  bool needRecalc = false;     // a formula was written, moved or removed
  bool valuesChanged = false;  // a cell's value was written

  // Whether any sheet holds a formula (sheets not read yet are looked into).
  bool holdsFormulas();
  // Removes a part with its own relationships, every relationship naming it and its
  // content type.
  void dropPart(const std::string& part);

  void openPackage();
  void loadSst();
  Styles& stylesLoaded();
  Worksheet& handle(int index);
  void writeTo(const QString& path);
  void shiftDefinedNames(const QString& sheet, int sheetIndex, int atRow, int count);
  SheetData& addSheet(const QString& name);
};

// LibreOffice conversion: converts `input` into the format `toExt` ("xlsx", "xls", "ods")
// inside `workDir`, returns the produced file's path.
QString convertWithOffice(const QString& input, const QString& toExt, const QString& workDir,
                          const OpenOptions& options, bool inputIsHtml);
QString findSoffice(const OpenOptions& options);

}  // namespace tv::excel
