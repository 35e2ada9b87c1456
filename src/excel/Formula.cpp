// References inside formulas and range lists: moved when rows are inserted, translated
// when a formula is copied.
#include <charconv>
#include <functional>
#include <optional>
#include <sstream>

#include "excel/Internal.h"

namespace tv::excel {

namespace {

// '$' and the bytes of UTF-8 letters count as part of a word, while '(', ':' and '!' end one. So
// "$B$12" is read whole and rewrite() can look at the character right after it.
bool identChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '.' || c == '$' || c == '\\' || c >= 0x80;
}

// Accepts `w` only when the whole word is one cell ("B12", "$B$12") or a bare row number. Callers
// must ignore `p` after a false return, since it may be half filled.
bool parseCellPart(std::string_view w, CellPart& p) {
  std::size_t i = 0;
  p = CellPart();
  if (i < w.size() && w[i] == '$') { p.absCol = true; ++i; }
  int c = 0, n = 0;
  while (i < w.size() && std::isalpha(static_cast<unsigned char>(w[i])) && w[i] < 0x7f) {
    // Clearing bit 0x20 folds lower case to upper. Letters count in base 26 with A as 1, so "AB"
    // gives 1 * 26 + 2 = 28.
    c = c * 26 + ((w[i] & ~0x20) - 'A' + 1);
    if (++n > 3) return false;
    ++i;
  }
  if (i < w.size() && w[i] == '$') { p.absRow = true; ++i; }
  long r = 0;
  int d = 0;
  while (i < w.size() && std::isdigit(static_cast<unsigned char>(w[i]))) {
    r = r * 10 + (w[i] - '0');
    // Seven digits are enough for kMaxRow, and the cap keeps `r` from overflowing on a long
    // number.
    if (++d > 7) return false;
    ++i;
  }
  if (i != w.size() || d == 0 || r < 1 || r > kMaxRow) return false;
  if (n == 0) {
    // A bare row number of a row range; "$3" puts its $ before the digits.
    p.rowOnly = true;
    p.absRow = p.absCol;
    p.absCol = false;
  } else if (c > kMaxCol) {
    return false;
  }
  p.row = int(r);
  p.col = c;
  return true;
}

// Writes the part in a normal form: column letters come out in upper case, so "b2" returns as
// "B2".
void appendPart(std::string& s, const CellPart& p) {
  if (!p.rowOnly) {
    if (p.absCol) s.push_back('$');
    char letters[4];
    int n = 0;
    // Letters come out last first: column 28 gives 'B', then 'A', and the loop below reverses them
    // to "AB".
    for (int col = p.col; col > 0 && n < 4; col = (col - 1) / 26) letters[n++] = char('A' + (col - 1) % 26);
    while (n > 0) s.push_back(letters[--n]);
  }
  if (p.absRow) s.push_back('$');
  char digits[12];
  auto r = std::to_chars(digits, digits + sizeof digits, p.row);
  s.append(digits, r.ptr);
}

// Rewrites every reference of a formula. `fn` gets the sheet named in front of it (empty
// when none) and the one or two parts; it returns false when the reference is lost.
// `seen`, when given, gets each reference as read, with where it stands in `f` (without
// the sheet in front of it).
using RefFn = std::function<bool(const std::string& sheet, bool qualified, CellPart& a, CellPart* b)>;
using SeenFn = std::function<void(std::size_t from, std::size_t end, const CellPart& a, const CellPart* b)>;

// One pass from left to right: each branch copies or rewrites the token at `i` and moves `i` past
// it. What is not recognised as a reference reaches the output unchanged.
std::string rewrite(const std::string& f, const RefFn& fn, const SeenFn* seen = nullptr) {
  std::string out;
  out.reserve(f.size() + 8);
  std::size_t i = 0, n = f.size();
  auto readWord = [&](std::size_t from) {
    std::size_t j = from;
    while (j < n && identChar(static_cast<unsigned char>(f[j]))) ++j;
    return j;
  };
  // Tries a reference at `from` (after an optional sheet); returns its end, or npos.
  auto tryRef = [&](std::size_t from, const std::string& sheet, bool qualified) -> std::size_t {
    std::size_t e1 = readWord(from);
    if (e1 == from) return std::string::npos;
    // Needed for names such as LOG10, which on its own would parse as column LOG, row 10.
    if (e1 < n && f[e1] == '(') return std::string::npos;  // a function
    CellPart a, b;
    if (!parseCellPart(std::string_view(f).substr(from, e1 - from), a)) return std::string::npos;
    std::size_t end = e1;
    bool range = false;
    if (e1 < n && f[e1] == ':') {
      std::size_t e2 = readWord(e1 + 1);
      // Both ends must be of the same kind. If the second one does not fit, the first is handled
      // as a single cell and the main loop copies the colon and the rest.
      if (e2 > e1 + 1 && parseCellPart(std::string_view(f).substr(e1 + 1, e2 - e1 - 1), b) &&
          b.rowOnly == a.rowOnly && !(e2 < n && f[e2] == '(')) {
        range = true;
        end = e2;
      }
    }
    if (a.rowOnly && !range) return std::string::npos;  // a plain number
    // Has to run before `fn`, which changes the parts in place.
    if (seen) (*seen)(from, end, a, range ? &b : nullptr);
    if (!fn(sheet, qualified, a, range ? &b : nullptr)) {
      // One "#REF!" replaces both ends of a range. A sheet prefix is already in `out` and stays in
      // front of it.
      out += "#REF!";
    } else {
      appendPart(out, a);
      if (range) {
        out.push_back(':');
        appendPart(out, b);
      }
    }
    return end;
  };
  while (i < n) {
    char c = f[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < n) {
        if (f[j] == '"') {
          // A doubled quote stands for a quote inside the string and does not end it.
          if (j + 1 < n && f[j + 1] == '"') { j += 2; continue; }
          break;
        }
        ++j;
      }
      // In an unterminated string `j` is `n`, so the length is clamped to the text and the next
      // `i` ends the loop.
      out.append(f, i, std::min(n, j + 1) - i);
      i = j + 1;
      continue;
    }
    // Bracketed text, nested brackets included, is copied as it stands, so nothing inside that
    // looks like a cell is moved.
    if (c == '[') {
      int depth = 0;
      std::size_t j = i;
      for (; j < n; ++j) {
        if (f[j] == '[') ++depth;
        else if (f[j] == ']' && --depth == 0) break;
      }
      out.append(f, i, std::min(n, j + 1) - i);
      i = j + 1;
      continue;
    }
    bool boundary = i == 0 || !identChar(static_cast<unsigned char>(f[i - 1]));
    if (c == '\'' && boundary) {
      std::size_t j = i + 1;
      std::string sheet;
      while (j < n) {
        if (f[j] == '\'') {
          // `sheet` gets the name with doubled apostrophes undone, for comparing; `prefix` keeps
          // the spelling of the formula.
          if (j + 1 < n && f[j + 1] == '\'') { sheet.push_back('\''); j += 2; continue; }
          break;
        }
        sheet.push_back(f[j++]);
      }
      if (j + 1 < n && f[j + 1] == '!') {
        std::string prefix = f.substr(i, j + 2 - i);
        std::size_t mark = out.size();
        out += prefix;
        std::size_t e = tryRef(j + 2, sheet, true);
        if (e != std::string::npos) { i = e; continue; }
        // tryRef() writes nothing when it fails, so only the prefix has to be taken back before
        // the quoted text is copied plainly.
        out.resize(mark);
      }
      out.append(f, i, std::min(n, j + 1) - i);
      i = j + 1;
      continue;
    }
    if (boundary && identChar(static_cast<unsigned char>(c))) {
      std::size_t e = readWord(i);
      if (e < n && f[e] == '!') {
        std::string sheet = f.substr(i, e - i);
        std::size_t mark = out.size();
        out.append(f, i, e + 1 - i);
        std::size_t r = tryRef(e + 1, sheet, true);
        if (r != std::string::npos) { i = r; continue; }
        out.resize(mark);
        out.append(f, i, e + 1 - i);
        i = e + 1;
        continue;
      }
      std::size_t r = tryRef(i, std::string(), false);
      if (r != std::string::npos) { i = r; continue; }
      out.append(f, i, e - i);
      i = e;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

bool sameSheet(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Ignores absRow on purpose: an insertion moves the cells themselves, so "$5" has to follow them
// just as "5" does. With atRow 5 and count 2, row 5 becomes 7 and row 4 stays.
bool shiftPart(CellPart& p, int atRow, int count) {
  if (p.row >= atRow) p.row += count;
  return p.row >= 1 && p.row <= kMaxRow;
}

}  // namespace

std::string shiftFormula(const std::string& f, int atRow, int count, const std::string& sheetName,
                         bool unqualifiedIsSheet) {
  if (f.empty()) return f;
  return rewrite(f, [&](const std::string& sheet, bool qualified, CellPart& a, CellPart* b) {
    // Returning true with the parts untouched keeps a reference to another sheet where it points.
    if (qualified ? !sameSheet(sheet, sheetName) : !unqualifiedIsSheet) return true;
    bool ok = shiftPart(a, atRow, count);
    // The call comes before `&& ok` so that it is not short-circuited. The ends move separately,
    // so A1:A9 grows to A1:A11 when two rows go in at row 5.
    if (b) ok = shiftPart(*b, atRow, count) && ok;
    return ok;
  });
}

// Parts marked with '$' stay put, and a row range has no column to move. "$A1" moved by (2, 3)
// becomes "$A3".
static bool movePart(CellPart& p, int dRow, int dCol) {
  if (!p.absRow) p.row += dRow;
  if (!p.absCol && !p.rowOnly) p.col += dCol;
  return p.row >= 1 && p.row <= kMaxRow && (p.rowOnly || (p.col >= 1 && p.col <= kMaxCol));
}

std::string translateFormula(const std::string& f, int dRow, int dCol) {
  if (f.empty() || (dRow == 0 && dCol == 0)) return f;
  return rewrite(f, [&](const std::string&, bool, CellPart& a, CellPart* b) {
    bool ok = movePart(a, dRow, dCol);
    if (b) ok = movePart(*b, dRow, dCol) && ok;
    return ok;
  });
}

FormulaShape::FormulaShape(std::string text) : text_(std::move(text)) {
  if (text_.empty()) return;
  SeenFn seen = [this](std::size_t from, std::size_t end, const CellPart& a, const CellPart* b) {
    refs_.push_back({std::uint32_t(from), std::uint32_t(end), a, b ? *b : CellPart(), b != nullptr});
  };
  // The callback changes nothing and the returned text is dropped; the pass is run only for the
  // positions that `seen` collects.
  rewrite(text_, [](const std::string&, bool, CellPart&, CellPart*) { return true; }, &seen);
}

// Must stay in step with translateFormula(), hence the shared movePart() and appendPart(). `refs_`
// is in text order because rewrite() scans forward, so the text between references, sheet prefixes
// included, can be copied gap by gap.
void FormulaShape::appendMoved(std::string& out, int dRow, int dCol) const {
  if (dRow == 0 && dCol == 0) {
    out += text_;
    return;
  }
  std::size_t at = 0;
  for (const Ref& r : refs_) {
    out.append(text_, at, r.begin - at);
    // Copies are moved, so the stored shape stays as read and can serve every other offset.
    CellPart a = r.a, b = r.b;
    bool ok = movePart(a, dRow, dCol);
    if (r.range) ok = movePart(b, dRow, dCol) && ok;
    if (!ok) {
      out += "#REF!";
    } else {
      appendPart(out, a);
      if (r.range) {
        out.push_back(':');
        appendPart(out, b);
      }
    }
    at = r.end;
  }
  out.append(text_, at, std::string::npos);
}

std::string shiftSqref(const std::string& sqref, int atRow, int count) {
  std::stringstream ss(sqref);
  std::string item, out;
  while (ss >> item) {
    auto colon = item.find(':');
    std::string a = colon == std::string::npos ? item : item.substr(0, colon);
    // A single cell is treated as a range whose two ends are equal.
    std::string b = colon == std::string::npos ? item : item.substr(colon + 1);
    int r1, c1, r2, c2;
    if (!parseRef(a, r1, c1) || !parseRef(b, r2, c2)) {
      // An item that parseRef() refuses is kept as written.
      out += (out.empty() ? "" : " ") + item;
      continue;
    }
    if (r1 >= atRow) r1 += count;
    if (r2 >= atRow) r2 += count;
    if (r1 > kMaxRow) continue;
    // A range that starts on the sheet but runs off its end is cut at the last row:
    // A1048570:A1048576 pushed down by 3 becomes A1048573:A1048576.
    r2 = std::min(r2, kMaxRow);
    std::string t = refText(r1, c1);
    if (r1 != r2 || c1 != c2) t += ":" + refText(r2, c2);
    out += (out.empty() ? "" : " ") + t;
  }
  return out;
}

}  // namespace tv::excel
