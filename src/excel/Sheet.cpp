// One worksheet: its cells read from the sheet part by a streaming scan into a compact
// model, the rest of the part kept as a small DOM, and both written back on save.
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <unordered_map>

#include "excel/Internal.h"

namespace tv::excel {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Leading digits count and the rest is ignored: "12abc" gives 12. Text that doesn't start with a
// number, the empty one included, and a number too big for an int leave `out` untouched, so the
// default comes back. Callers pass -1 where a bad number must be told from a good one.
int toInt(std::string_view v, int dflt = 0) {
  int out = dflt;
  std::from_chars(v.data(), v.data() + v.size(), out);
  return out;
}

// Reads a number as the XML holds it, with a point whatever the locale. from_chars accepts no
// blanks in front, so these are cut first. Text that is no number, or one out of a double's range,
// reads as 0.
double toDouble(std::string_view v) {
  double out = 0;
  while (!v.empty() && (v.front() == ' ' || v.front() == '\n' || v.front() == '\r' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\n' || v.back() == '\r' || v.back() == '\t')) v.remove_suffix(1);
  auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  if (r.ec != std::errc()) return 0;
  return out;
}

// Called without a precision, to_chars gives the shortest text that reads back as the same double
// (0.1 stays "0.1"), so a value survives load and save unchanged. Such a text fits easily in the
// 40 bytes.
void appendDouble(std::string& out, double v) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// A sheet range "A1:B5" as numbers.
bool parseRange(const std::string& s, int& r1, int& c1, int& r2, int& c2) {
  // Without a colon the range is one cell: "B5" gives 5, 2, 5, 2. The two ends are returned in the
  // order written, not sorted, and on false some of the outputs may already be set.
  auto colon = s.find(':');
  if (colon == std::string::npos) {
    if (!parseRef(s, r1, c1)) return false;
    r2 = r1;
    c2 = c1;
    return true;
  }
  return parseRef(s.substr(0, colon), r1, c1) && parseRef(s.substr(colon + 1), r2, c2);
}

[[noreturn]] void malformed(const std::string& part) {
  fail(QStringLiteral("Файл книги повреждён: ошибка разбора %1").arg(q(part)));
}

}  // namespace

pugi::xml_node SheetData::worksheet() const { return doc.document_element(); }

// Entry point for whatever needs the cells or the sheet's DOM; once it has succeeded, further
// calls return at once. `loaded` is set by loadPart at its very end, so a failed load leaves it
// false and the next call starts over.
void SheetData::load() {
  if (loaded) return;
  try {
    loadPart();
  } catch (...) {
    // Nothing half-read stays behind: the next read fails the same way.
    rows.clear();
    rowAttrs.clear();
    strings.clear();
    formulas.clear();
    patterns.clear();
    formulaColumns_.clear();
    rawTexts.clear();
    stringSlots_.clear();
    doc.reset();
    nsPrefix.clear();
    hasShared = false;
    throw;
  }
}

void SheetData::loadPart() {
  // The string table must be there before the scan: a shared-string cell keeps its index into
  // wb->sst, and that index is checked against the table's size while the cell is read.
  wb->loadSst();
  wb->stylesLoaded();
  // The part is read in pieces: the elements before and after sheetData go into a small
  // DOM, the rows are scanned into the cell model as they arrive.
  std::unique_ptr<Package::Stream> in = wb->pkg->stream(part);
  constexpr std::size_t kPiece = 1024 * 1024;
  std::string buf;
  bool atEnd = false;
  // Appends to `buf` and doesn't replace it, so whoever calls it erases what has been used. One
  // call may bring far less than a piece: a stream running ahead on its own thread gives at most
  // 256 KB at a time. After the stream's end it keeps returning false.
  auto more = [&] {
    if (atEnd) return false;
    if (in->readSome(buf, kPiece) == 0) atEnd = true;
    return !atEnd;
  };

  // These three outlive a single scanRows call: the part is scanned window by window, and row
  // numbering, the order check and the cell limit must run on across the windows.
  int lastRow = 0;
  bool sorted = true;
  std::int64_t cellCount = 0;
  // Texts met again (most of an invoice's are) are found by their bytes, neither
  // converted nor allocated once more; and their inline XML as a save writes it is
  // made once. Both only while the part is read.
  std::unordered_map<std::string, int> textIndex;
  // Keyed by the index in `strings`. The pair holds the text's XML with xml:space="preserve" first
  // and the bare <t> form second, both compared with what the file has.
  std::unordered_map<int, std::pair<std::string, std::string>> inlineXml;
  std::unordered_map<std::string, std::int32_t> attrIndex;  // rows' attributes met so far
  std::string attrText;
  auto internText = [&](const std::string& utf8) {
    auto it = textIndex.find(utf8);
    if (it == textIndex.end()) it = textIndex.emplace(utf8, intern(cellString(utf8))).first;
    return it->second;
  };
  std::vector<CellRec> cells;  // the cells of the row being read
  std::string vtext, itext;    // a cell's value and inline text, their room kept for the next
  // Scans the rows in [begin, end); when the end tag of sheetData comes first, returns
  // where the rest of the sheet after it begins.
  auto scanRows = [&](const char* begin, const char* end) -> const char* {
    // Each window gets a scanner of its own, so a window must not end inside a row: the scan would
    // meet the end of input there and fail. The loop further down cuts the windows accordingly.
    XmlScan s(begin, end, part);
    for (XmlScan::Token t = s.next(); t != XmlScan::Eof; t = s.next()) {
      if (t == XmlScan::End && s.name() == "sheetData") return s.position();
      if (t != XmlScan::Start) continue;
      if (s.name() != "row") {
        s.skipElement();
        continue;
      }
      RowRec row;
      cells.clear();
      bool found;
      std::string_view rv = s.attr("r", &found);
      // A row without a number follows the one read before it, as the format allows. A number that
      // is there but unreadable becomes -1 and is refused by the range check.
      row.r = found ? toInt(rv, -1) : lastRow + 1;
      if (row.r < 1 || row.r > kMaxRow)
        fail(QStringLiteral("Файл книги отклонён: номер строки %1 вне пределов листа %2").arg(q(std::string(rv)), name));
      // A repeated number counts as out of order too, as such rows have to be joined once the scan
      // is over. `lastRow` follows the file and not the maximum, so an unnumbered row after it
      // continues from the row just read.
      if (row.r <= lastRow) sorted = false;
      lastRow = row.r;
      bool customFormat = false;
      int rowStyle = -1;
      attrText.clear();
      for (const auto& [an, av] : s.attrs()) {
        // These two are not kept: writeRow writes the number itself, since rows can move, and the
        // optional spans would no longer fit once cells are added.
        if (an == "r" || an == "spans") continue;
        if (an == "customFormat" && (av == "1" || av == "true")) customFormat = true;
        if (an == "s") rowStyle = toInt(av, -1);
        attrText += ' ';
        attrText.append(an);
        attrText += "=\"";
        attrText.append(av);  // still escaped as in the file
        attrText += '"';
      }
      if (!attrText.empty()) {
        // Rows with the same attributes share one text in `rowAttrs`, and a row holds just its
        // index. The index is taken before the push, so it is the place the new text will get.
        auto [it, added] = attrIndex.try_emplace(attrText, std::int32_t(rowAttrs.size()));
        if (added) rowAttrs.push_back(attrText);
        row.attrs = it->second;
      }
      // The style number counts for new cells only when customFormat is on. It is applied after
      // the loop because the two attributes may come in either order.
      if (customFormat) row.style = rowStyle;
      if (!s.selfClosing()) {
        int lastCol = 0;
        bool cellsSorted = true;
        for (;;) {
          XmlScan::Token u = s.next();
          if (u == XmlScan::Eof) s.bad();  // the row never ends
          if (u == XmlScan::End) {
            if (s.name() != "row") malformed(part);
            break;
          }
          if (u != XmlScan::Start) continue;
          if (s.name() != "c") {
            s.skipElement();
            continue;
          }
          CellRec c;
          std::string_view ref = s.attr("r", &found);
          if (found) {
            // The row half of the reference is parsed but not used: a cell belongs to the row
            // element it stands in.
            int rr, cc;
            if (!parseRef(ref, rr, cc))
              fail(QStringLiteral("Файл книги отклонён: ссылка на ячейку «%1» вне пределов листа %2")
                       .arg(q(std::string(ref)), name));
            c.col = cc;
          } else {
            // A cell without a reference stands right after the previous one: after C5 comes
            // column 4. The check is needed here because parseRef, which refuses references it
            // can't place, wasn't asked.
            c.col = lastCol + 1;
            if (c.col > kMaxCol) fail(QStringLiteral("Файл книги отклонён: столбец вне пределов листа %1").arg(name));
          }
          // An equal column also clears the flag, so that a repeated cell reaches the step below
          // that drops the earlier one.
          if (c.col <= lastCol) cellsSorted = false;
          lastCol = c.col;
          c.style = toInt(s.attr("s"), 0);
          std::string_view type = s.attr("t");
          vtext.clear();
          itext.clear();
          bool haveV = false, haveIs = false;
          const char *isBegin = nullptr, *isEnd = nullptr;  // the inline string's XML
          if (!s.selfClosing()) {
            for (;;) {
              XmlScan::Token w = s.next();
              if (w == XmlScan::Eof) s.bad();  // the cell never ends
              if (w == XmlScan::End) {
                if (s.name() != "c") malformed(part);
                break;
              }
              if (w != XmlScan::Start) continue;
              std::string_view en = s.name();
              if (en == "v") {
                haveV = true;
                if (!s.selfClosing())
                  for (XmlScan::Token x = s.next(); x != XmlScan::End; x = s.next()) {
                    if (x == XmlScan::Eof) s.bad();
                    if (x == XmlScan::Text)
                      s.appendText(vtext);
                    else if (x == XmlScan::Start) s.skipElement();
                  }
              } else if (en == "f") {
                // The attributes are kept as written, still escaped, so an array or shared formula
                // nobody touches goes back with the same <f> tag. An array formula has a `ref` as
                // well and is marked sharedMaster; expandShared therefore also asks for a shared
                // index.
                FormulaRec f;
                for (const auto& [an, av] : s.attrs()) {
                  if (an == "t" && av == "shared") hasShared = true;
                  if (an == "si") f.sharedIndex = toInt(av, -1);
                  if (an == "ref") f.sharedMaster = true;
                  f.attrs += ' ';
                  f.attrs.append(an);
                  f.attrs += "=\"";
                  f.attrs.append(av);
                  f.attrs += '"';
                }
                if (!s.selfClosing())
                  for (XmlScan::Token x = s.next(); x != XmlScan::End; x = s.next()) {
                    if (x == XmlScan::Eof) s.bad();
                    if (x == XmlScan::Text)
                      s.appendText(f.text);
                    else if (x == XmlScan::Start)
                      s.skipElement();
                  }
                c.formula = int(formulas.size());
                formulas.push_back(std::move(f));
              } else if (en == "is") {
                haveIs = true;
                // The scanner stands right behind the start tag here, so the string's own XML
                // begins at this point. `depth` counts the open elements from <is> on and reaches
                // 0 at its end tag; self-closing elements have no end tag and are not counted.
                isBegin = s.position();
                // Runs joined; phonetic runs (rPh) left out.
                int depth = s.selfClosing() ? 0 : 1;
                bool inT = false, inPh = false;
                while (depth > 0) {
                  XmlScan::Token x = s.next();
                  if (x == XmlScan::Eof) s.bad();
                  if (x == XmlScan::Start) {
                    // A phonetic run has <t> elements of its own, which set inT like any other.
                    // The separate inPh flag keeps their text out until the run's end tag.
                    if (s.name() == "rPh") {
                      if (!s.selfClosing()) { inPh = true; ++depth; }
                    } else if (!s.selfClosing()) {
                      ++depth;
                      if (s.name() == "t") inT = true;
                    }
                  } else if (x == XmlScan::End) {
                    --depth;
                    if (s.name() == "t") inT = false;
                    if (s.name() == "rPh") inPh = false;
                  } else if (inT && !inPh) {
                    s.appendText(itext);
                  }
                }
                // The scanner is now behind "</is>". Stepping back to the "<" of that tag leaves
                // [isBegin, isEnd) as just the inner XML; for "<is></is>" both meet and the XML is
                // empty.
                if (isBegin != s.position()) {
                  isEnd = s.position();
                  while (isEnd > isBegin && *(isEnd - 1) != '<') --isEnd;
                  if (isEnd > isBegin) --isEnd;
                } else {
                  isEnd = isBegin;  // <is/>: an empty text, kept as written
                }
              } else {
                s.skipElement();
              }
            }
          }
          // An empty <v/> (as some writers leave under a formula) is no value.
          if (haveV && vtext.empty() && type != "str" && type != "inlineStr") haveV = false;
          if (type == "s") {
            if (haveV) {
              c.kind = kSst;
              // An index that can't be read becomes -1 and is refused with those beyond the table.
              // The check here is what lets valueOf index wb->sst without one.
              c.str = toInt(vtext, -1);
              if (c.str < 0 || c.str >= int(wb->sst.size()))
                fail(QStringLiteral("Файл книги повреждён: ссылка на строку %1 вне таблицы строк (лист %2)")
                         .arg(c.str).arg(name));
            }
          } else if (type == "inlineStr" || (haveIs && type.empty())) {
            // An inline string, also an empty one, is text, as an empty text of the
            // shared-string table is; a cell that names the type but holds no string
            // (only a style) is empty. A formula's "" stays text.
            const std::string& t = haveIs ? itext : vtext;
            if (haveIs || !t.empty() || (c.formula >= 0 && haveV)) {
              c.kind = kStr;
              c.str = internText(t);
              // An inline string that would not be written back as it is written here
              // (runs, "_x000D_", character references) keeps its own XML, so that a save
              // leaves a cell nobody set exactly as it was.
              if (haveIs && isEnd && c.formula < 0) {
                // A view into `buf`, good only until the window is erased. That is why the text is
                // copied when it goes into `rawTexts`.
                std::string_view raw(isBegin, std::size_t(isEnd - isBegin));
                auto xml = inlineXml.find(c.str);
                if (xml == inlineXml.end()) {
                  xml = inlineXml.emplace(c.str, std::pair<std::string, std::string>()).first;
                  writeInlineText(xml->second.first, strings[std::size_t(c.str)], false);
                  writeInlineText(xml->second.second, strings[std::size_t(c.str)], true);
                }
                // XML equal to either of the two plain forms needs no copy, so ordinary strings
                // stay kStr and cost nothing in `rawTexts`. Formatted runs or unusual escapes
                // match neither and go on to be kept.
                if (raw != xml->second.first) {
                  if (raw != xml->second.second) {
                    c.kind = kRawStr;
                    rawTexts.push_back({c.str, std::string(raw)});
                    // From here on `str` is an index into `rawTexts`, whose record holds the index
                    // into `strings`. Code that reads a kRawStr cell has to take both steps, as
                    // valueOf does.
                    c.str = std::int32_t(rawTexts.size() - 1);
                  }
                }
              }
            }
          } else if (type == "str") {
            // An empty result of a formula is a real empty text and is kept; an empty value
            // without a formula leaves the cell blank.
            if (haveV && (!vtext.empty() || c.formula >= 0)) {
              c.kind = kStr;
              c.str = internText(vtext);
            }
          } else if (type == "b") {
            if (haveV) {
              c.kind = kBool;
              c.num = toDouble(vtext) != 0 ? 1 : 0;
            }
          } else if (type == "e") {
            if (haveV) {
              c.kind = kErr;
              c.str = intern(cellString(vtext));
            }
          } else if (type == "d") {
            if (haveV) {
              c.kind = kIsoDate;
              c.str = intern(cellString(vtext));
            }
          } else if (haveV) {
            c.kind = kNum;
            c.num = toDouble(vtext);
          }
          // Counted for the whole sheet, repeated cells included, before the cell is stored, so
          // that a huge part is refused while it is still being read and not after it has filled
          // memory.
          if (++cellCount > kMaxBlockCells * 2)
            fail(QStringLiteral("Файл книги отклонён: на листе %1 слишком много ячеек").arg(name));
          cells.push_back(c);
        }
        if (!cellsSorted) {
          // The sort must be stable: cells of one column stay in file order, which is how the
          // later one is known. Cells read as C, A, C become A, C, C, and the last C replaces the
          // one before it.
          std::stable_sort(cells.begin(), cells.end(),
                           [](const CellRec& a, const CellRec& b) { return a.col < b.col; });
          // A repeated cell: the later one wins.
          std::vector<CellRec> uniq;
          for (auto& c : cells) {
            if (!uniq.empty() && uniq.back().col == c.col) uniq.back() = c;
            else uniq.push_back(c);
          }
          cells.swap(uniq);
        }
      }
      row.cells.assign(cells.begin(), cells.end());  // exactly as many as there are
      rows.push_back(std::move(row));
    }
    return nullptr;
  };

  // Find the sheetData element and its namespace prefix.
  std::size_t start = std::string::npos;
  // Reads pieces until the start tag of sheetData is found. `searched` is where the next look
  // begins, so text already gone through is not searched again, apart from the last 48 bytes,
  // where a tag may have been cut.
  for (std::size_t searched = 0; start == std::string::npos;) {
    bool got = more();
    if (searched == 0) checkNoDtd(buf.data(), std::min<std::size_t>(buf.size(), 4096), part);
    std::string_view v(buf);
    std::size_t resume = v.size() > 48 ? v.size() - 48 : 0;  // a name cut by the piece's end
    // The name alone proves nothing, so each hit is checked backwards. For "<x:sheetData>" the
    // walk stops behind "<" and the prefix is "x:". An end tag stops at "/" and is passed over, as
    // is a name with other letters before it and no colon.
    for (std::size_t pos = v.find("sheetData", searched); pos != std::string_view::npos;
         pos = v.find("sheetData", pos + 1)) {
      std::size_t lt = pos;
      while (lt > 0 && v[lt - 1] != '<' && v[lt - 1] != '/' && v[lt - 1] != '>' && pos - lt < 32) --lt;
      if (lt == 0 || v[lt - 1] != '<') continue;
      std::string_view pre = v.substr(lt, pos - lt);
      if (!pre.empty() && pre.back() != ':') continue;
      if (got && v.find('>', pos) == std::string_view::npos) {
        resume = pos;  // the start tag goes on in the next piece
        break;
      }
      // `start` is the "<" itself, so the head ends right before the tag. The prefix keeps its
      // colon, which lets the writing code put it straight in front of any element name.
      start = lt - 1;
      nsPrefix = std::string(pre);
      break;
    }
    if (start != std::string::npos) break;
    // The stream is over and nothing has been erased from `buf`, so it holds the entire part. The
    // sheet then counts as loaded with no rows, and frame() adds the missing element on save.
    if (!got) {
      parseDomJoined(doc, {buf}, part);  // a sheet without sheetData
      loaded = true;
      return;
    }
    searched = std::max(searched, resume);
  }
  std::size_t gt = buf.find('>', start);
  if (gt == std::string::npos) fail(QStringLiteral("Файл книги повреждён: лист %1 обрезан").arg(name));
  std::string headText = buf.substr(0, start);
  std::string tailText;
  // The rest of the part falls into a head, the rows and a tail. Head and tail are usually small
  // and become the DOM; the rows don't go into it, which keeps memory down on big sheets.
  const std::string close = "</" + nsPrefix + "sheetData>";
  // "<sheetData/>" has no rows and no end tag to look for, so everything behind it is the tail.
  if (buf[gt - 1] == '/') {
    tailText = buf.substr(gt + 1);
    std::string().swap(buf);
    while (more()) tailText += buf, buf.clear();
  } else {
    // The rows, a window at a time: the window is scanned up to the end of its last
    // complete row, the rest waits for the next piece. The close tag is looked for only
    // in what follows the last complete row (the scan meets it when it comes earlier).
    const std::string rowEnd = "</" + nsPrefix + "row>";
    // Head and start tag go, so that `buf` begins with the rows and a window can be handed to the
    // scan from its first byte.
    buf.erase(0, gt + 1);
    std::size_t from = 0;  // where the close tag may start in buf
    auto finish = [&](std::size_t tailAt) {
      tailText = buf.substr(tailAt);
      std::string().swap(buf);
      while (more()) tailText += buf, buf.clear();
    };
    for (;;) {
      // With rows 1 and 2 complete and row 3 cut by the piece's end, the scan takes rows 1 and 2,
      // they are erased, and row 3 waits at the front of `buf` for more.
      std::size_t cut = buf.rfind(rowEnd);
      if (cut != std::string::npos) {
        cut += rowEnd.size();
        if (const char* after = scanRows(buf.data(), buf.data() + cut)) {
          finish(std::size_t(after - buf.data()));
          break;
        }
        buf.erase(0, cut);
        from = 0;
      }
      // Rows may still stand before the close tag: one written as "<row .../>" has no end tag, so
      // the search for the last complete row doesn't see it. They are scanned here.
      std::size_t closeAt = buf.find(close, from);
      if (closeAt != std::string::npos) {
        scanRows(buf.data(), buf.data() + closeAt);
        finish(closeAt + close.size());
        break;
      }
      // The close tag may be cut between two pieces, so the next search starts a tag's length
      // before the end. "</sheetData>" has 12 characters: with 1000 bytes in `buf` it starts at
      // 988.
      from = buf.size() > close.size() ? buf.size() - close.size() : 0;
      if (!more()) fail(QStringLiteral("Файл книги повреждён: лист %1 обрезан").arg(name));
    }
  }
  // An empty sheetData takes the place of the rows, so the DOM remembers where they belong among
  // the sheet's other elements. frame() later cuts the text at that spot.
  parseDomJoined(doc, {headText, "<" + nsPrefix + "sheetData/>", tailText}, part);
  // The lookups by row are binary searches, so `rows` must be in ascending order with each number
  // once. The stable sort keeps rows of one number in file order; they are joined into the first
  // of them, whose attributes and style stay.
  if (!sorted) {
    std::stable_sort(rows.begin(), rows.end(), [](const RowRec& a, const RowRec& b) { return a.r < b.r; });
    std::vector<RowRec> merged;
    for (auto& r : rows) {
      if (!merged.empty() && merged.back().r == r.r) {
        for (auto& c : r.cells) merged.back().cells.push_back(c);
        std::stable_sort(merged.back().cells.begin(), merged.back().cells.end(),
                         [](const CellRec& a, const CellRec& b) { return a.col < b.col; });
      } else {
        merged.push_back(std::move(r));
      }
    }
    rows.swap(merged);
  }
  loaded = true;
}

// Gives equal texts one index, through an open-addressing table of indexes into `strings` in which
// -1 is a free slot. A text once added is never dropped here, so an index stays good for as long
// as the sheet is loaded.
int SheetData::intern(QString s) {
  // The table is kept at most half full, so a probe soon meets a free slot and the search below
  // ends. Its size is a power of two because the mask replaces a division. It starts at 1024
  // slots; with 512 texts in it the next call needs 2 * 513 = 1026, and it is rebuilt with 4096,
  // the first doubling that reaches 2052.
  if (stringSlots_.size() < 2 * (strings.size() + 1)) {
    std::size_t n = 1024;
    while (n < 4 * (strings.size() + 1)) n *= 2;
    stringSlots_.assign(n, -1);
    for (std::size_t i = 0; i < strings.size(); ++i) {
      std::size_t h = qHash(strings[i], QHashSeed::globalSeed()) & (n - 1);
      while (stringSlots_[h] >= 0) h = (h + 1) & (n - 1);
      stringSlots_[h] = std::int32_t(i);
    }
  }
  const std::size_t mask = stringSlots_.size() - 1;
  for (std::size_t h = qHash(s, QHashSeed::globalSeed()) & mask;; h = (h + 1) & mask) {
    std::int32_t i = stringSlots_[h];
    if (i < 0) {
      stringSlots_[h] = std::int32_t(strings.size());
      strings.push_back(std::move(s));
      return int(strings.size()) - 1;
    }
    // Different texts can share a slot's hash, so the text itself decides; on a mismatch the probe
    // goes on to the next slot.
    if (strings[std::size_t(i)] == s) return i;
  }
}

// Each method that changes the sheet calls this first. The load has to come before the change, or
// the part would later be read over it.
void SheetData::touch() {
  load();
  modified = true;
}

// Null when the sheet has no such row. The pointer is into the `rows` vector and is lost as soon
// as a row is inserted.
RowRec* SheetData::findRow(int r) {
  auto it = std::lower_bound(rows.begin(), rows.end(), r, [](const RowRec& a, int b) { return a.r < b; });
  return (it != rows.end() && it->r == r) ? &*it : nullptr;
}

// Finds the row or makes it at its sorted place. The hint is an index and is checked against the
// row number each time, so a hint gone stale after an insertion just leads to the binary search. A
// reference returned earlier doesn't survive the insertion of a new row.
RowRec& SheetData::row(int r) {
  // Cells are mostly set row after row: the row of the last call or the next one.
  if (rowHint_ < rows.size() && rows[rowHint_].r == r) return rows[rowHint_];
  if (rowHint_ + 1 < rows.size() && rows[rowHint_ + 1].r == r) return rows[++rowHint_];
  auto it = std::lower_bound(rows.begin(), rows.end(), r, [](const RowRec& a, int b) { return a.r < b; });
  if (it == rows.end() || it->r != r) {
    RowRec nr;
    nr.r = r;
    it = rows.insert(it, std::move(nr));
  }
  rowHint_ = std::size_t(it - rows.begin());
  return *it;
}

CellRec* SheetData::findCell(int r, int c) {
  RowRec* row = findRow(r);
  if (!row) return nullptr;
  auto it = std::lower_bound(row->cells.begin(), row->cells.end(), c,
                             [](const CellRec& a, int b) { return a.col < b; });
  return (it != row->cells.end() && it->col == c) ? &*it : nullptr;
}

// Finds the cell or makes a blank one at its sorted place, which makes this unfit for mere
// lookups; findCell is for those. The reference holds until another cell is added to this row or
// another row to the sheet.
CellRec& SheetData::cell(int r, int c) {
  if (r < 1 || r > kMaxRow || c < 1 || c > kMaxCol)
    fail(QStringLiteral("Ячейка (%1, %2) вне пределов листа").arg(r).arg(c));
  RowRec& row = this->row(r);
  if (row.cells.size() == row.cells.capacity()) {
    // A row grows to about the width of the row before it (rows are filled alike; one
    // cell more, as rows often differ by one), in one step rather than by doubling;
    // wider than that, it doubles.
    const std::size_t at = std::size_t(&row - rows.data());
    // With 10 cells in the row before, a new row gets room for 11. Once those are full, 11 is no
    // longer more than it has and it goes to 22. The sheet's first row has none before it and
    // grows 4, 8, 16.
    std::size_t want = at > 0 ? rows[at - 1].cells.size() + 1 : 0;
    if (want <= row.cells.size()) want = std::max<std::size_t>(4, row.cells.size() * 2);
    row.cells.reserve(want);
  }
  // Cells set from left to right end here, without a search. An empty row has no last cell to
  // compare with and takes the general path below, which inserts at the same place.
  if (!row.cells.empty() && row.cells.back().col < c) {
    CellRec nc;
    nc.col = c;
    // A new cell looks as its place did before: the row's own style wins over the column's, as in
    // Excel.
    nc.style = row.style >= 0 ? row.style : columnStyle(c);
    row.cells.push_back(nc);
    return row.cells.back();
  }
  auto it = std::lower_bound(row.cells.begin(), row.cells.end(), c,
                             [](const CellRec& a, int b) { return a.col < b; });
  if (it != row.cells.end() && it->col == c) return *it;
  CellRec nc;
  nc.col = c;
  nc.style = row.style >= 0 ? row.style : columnStyle(c);
  return *row.cells.insert(it, nc);
}

pugi::xml_node SheetData::colsNode(bool create) {
  pugi::xml_node ws = worksheet();
  pugi::xml_node cols = child(ws, "cols");
  if (cols || !create) return cols;
  // The schema wants cols before sheetData, and Excel is strict about the order of a sheet's
  // elements, so the new node can't simply be appended when sheetData is there.
  pugi::xml_node sd = child(ws, "sheetData");
  return sd ? ws.insert_child_before((nsPrefix + "cols").c_str(), sd) : ws.append_child((nsPrefix + "cols").c_str());
}

// The style of each column is spread into a flat table on the first call, so that making many
// cells doesn't walk the <col> spans each time. Whoever changes a span or its style must call
// invalidateColumns, or new cells would get the old style. Columns outside the sheet give 0.
int SheetData::columnStyle(int c) {
  if (colStyleCache.empty()) {
    colStyleCache.assign(kMaxCol + 2, 0);
    for (pugi::xml_node col : colsNode(false).children()) {
      // The spans are clipped to the sheet, so a file with an oversized `max` can't write past the
      // table. A span without `max` gets 0 and covers nothing.
      int a = std::max(1, col.attribute("min").as_int(0)), b = std::min(kMaxCol, col.attribute("max").as_int(0));
      int st = col.attribute("style").as_int(0);
      for (int i = a; i <= b; ++i) colStyleCache[i] = st;
    }
  }
  return (c >= 1 && c <= kMaxCol) ? colStyleCache[c] : 0;
}

// Without `split` this is a lookup: it may return a node that covers several columns, or an empty
// one, and changes nothing. With it, the result is a node for column c alone, made if needed,
// which can be changed without touching the neighbours.
pugi::xml_node SheetData::colFor(int c, bool split) {
  pugi::xml_node cols = colsNode(split);
  pugi::xml_node before;
  for (pugi::xml_node col = cols.first_child(); col; col = col.next_sibling()) {
    int a = col.attribute("min").as_int(0), b = col.attribute("max").as_int(0);
    if (a <= c && c <= b) {
      if (!split || (a == c && b == c)) return col;
      invalidateColumns();
      // Splitting 2..6 at 4 gives 2..3, 4 and 5..6. The copies are made while the node still has
      // its old bounds and take over its width and style, so the other columns look as before.
      if (a < c) {
        pugi::xml_node left = cols.insert_copy_before(col, col);
        left.attribute("max") = c - 1;
      }
      if (b > c) {
        pugi::xml_node right = cols.insert_copy_after(col, col);
        right.attribute("min") = c + 1;
      }
      col.attribute("min") = c;
      col.attribute("max") = c;
      return col;
    }
    // Remembers the first span behind c, so that a new node lands in ascending order.
    if (!before && a > c) before = col;
  }
  if (!split) return {};
  invalidateColumns();
  pugi::xml_node col = before ? cols.insert_child_before((nsPrefix + "col").c_str(), before)
                              : cols.append_child((nsPrefix + "col").c_str());
  col.append_attribute("min") = c;
  col.append_attribute("max") = c;
  // columnWidth reads this stored width as 8.43 characters: (9.140625 * 7 - 5) / 7, rounded to two
  // places.
  col.append_attribute("width") = 9.140625;
  return col;
}

Value SheetData::valueOf(const CellRec& c) const {
  switch (c.kind) {
    case kBlank: return Value();
    case kNum: {
      Styles& st = wb->styles;
      // A date is stored as a plain number and is known only by the cell's style. Workbooks of the
      // 1904 system count from a day 1462 days later, so 1462 is added to get the usual serial;
      // putValue takes it off again.
      if (st.isDate(c.style)) return Value::date(wb->date1904 ? c.num + 1462 : c.num);
      if (st.isCurrency(c.style)) return Value::currency(c.num);
      return Value::number(c.num);
    }
    case kSst: return Value::text(wb->sst[std::size_t(c.str)]);
    case kStr: return Value::text(strings[std::size_t(c.str)]);
    case kRawStr:
      return Value::text(strings[std::size_t(rawTexts[std::size_t(c.str)].text)]);
    case kBool: return Value::boolean(c.num != 0);
    case kErr: return Value::error(strings[std::size_t(c.str)]);
    case kIsoDate: {
      QDateTime dt = QDateTime::fromString(strings[std::size_t(c.str)], Qt::ISODateWithMs);
      // A date without a time gets midnight. A text that is neither a date with time nor a plain
      // date is given back as text, so that its content isn't lost.
      if (!dt.isValid()) dt = QDateTime(QDate::fromString(strings[std::size_t(c.str)], Qt::ISODate), QTime(0, 0));
      return dt.isValid() ? Value::date(dt) : Value::text(strings[std::size_t(c.str)]);
    }
  }
  return Value();
}

// Gives each member of a shared formula a text of its own, since members other than the master may
// hold just an index. With the master "A2*2" in B2, the member in B5 gets it moved by three rows,
// "A5*2". Needed before a formula is read or replaced or rows move. A second call returns at once.
void SheetData::expandShared() {
  if (!hasShared) return;
  // The master's text is copied, not pointed to: the pass below rewrites the formula records, the
  // master's own among them.
  struct Master { int row, col; std::string text; };
  std::unordered_map<int, Master> masters;
  for (const RowRec& r : rows)
    for (const CellRec& c : r.cells)
      if (c.formula >= 0 && c.formula < kPatternBase && formulas[c.formula].sharedIndex >= 0 &&
          formulas[c.formula].sharedMaster)
        masters[formulas[c.formula].sharedIndex] = {r.r, c.col, formulas[c.formula].text};
  for (const RowRec& r : rows)
    for (const CellRec& c : r.cells) {
      if (c.formula < 0 || c.formula >= kPatternBase) continue;
      FormulaRec& f = formulas[c.formula];
      if (f.sharedIndex < 0) continue;
      auto it = masters.find(f.sharedIndex);
      if (it != masters.end()) f.text = translateFormula(it->second.text, r.r - it->second.row, c.col - it->second.col);
      // Without the attributes the formula is saved as an ordinary <f>. A member whose master
      // isn't in the sheet keeps the text it came with.
      f.attrs.clear();
      f.sharedIndex = -1;
      f.sharedMaster = false;
    }
  hasShared = false;
}

namespace {

// Whether the UTF-16 text `s` is the UTF-8 text `u`.
bool sameText(QStringView s, std::string_view u) {
  if (std::size_t(s.size()) > u.size()) return false;  // UTF-8 takes at least as many units
  // Equal lengths mean the same text only if all of it is ASCII, which is checked character by
  // character without converting. From the first other character on, the full conversion below
  // decides.
  if (std::size_t(s.size()) == u.size()) {
    std::size_t i = 0;
    for (; i < u.size(); ++i) {
      char16_t ch = s[qsizetype(i)].unicode();
      if (ch >= 0x80) break;
      if (ch != static_cast<unsigned char>(u[i])) return false;
    }
    if (i == u.size()) return true;
  }
  QByteArray b = s.toUtf8();
  return std::string_view(b.constData(), std::size_t(b.size())) == u;
}

std::string utf8(QStringView s) {
  std::string out;
  out.reserve(std::size_t(s.size()));
  for (QChar ch : s) {
    // The first character outside ASCII drops what was gathered and converts the whole text, so a
    // surrogate pair is never cut in two.
    if (ch.unicode() >= 0x80) {
      QByteArray b = s.toUtf8();
      return std::string(b.constData(), std::size_t(b.size()));
    }
    out.push_back(char(ch.unicode()));
  }
  return out;
}

// Whether two formulas differ at most in their digits (a formula moved down a column
// differs only there).
bool sameButDigits(std::string_view a, std::string_view b) {
  // A cheap test before a shape is built: "A9*2" and "A10*2" agree once their digits are passed
  // over. It may say yes to formulas that aren't moved copies, so setFormulaText still compares
  // the moved text exactly.
  std::size_t i = 0, j = 0;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (;;) {
    while (i < a.size() && digit(a[i])) ++i;
    while (j < b.size() && digit(b[j])) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i++] != b[j++]) return false;
  }
}

}  // namespace

// One number names both kinds of formula: below kPatternBase it is an index into `formulas`, from
// there on one into `patterns`. The caller must know that the cell has a formula. The view points
// into the record or into `scratch`, and is good only until that changes.
std::string_view SheetData::formulaText(const CellRec& c, int row, std::string& scratch) const {
  if (c.formula < kPatternBase) return formulas[std::size_t(c.formula)].text;
  const FormulaPattern& p = patterns[std::size_t(c.formula - kPatternBase)];
  scratch.clear();
  p.shape.appendMoved(scratch, row - p.row, c.col - p.col);
  return scratch;
}

// Keeps formulas filled down a column as one pattern. C2 = "A2+B2" is stored plain; C3 = "A3+B3"
// equals it moved one row, so both cells now point to a new pattern; C4 on matches the pattern and
// stores just its number. A formula that fits neither is stored plain and becomes the one to
// compare the next with.
void SheetData::setFormulaText(CellRec& c, int row, int col, QStringView body) {
  if (formulaColumns_.size() <= std::size_t(col)) formulaColumns_.resize(std::size_t(col) + 1);
  ColumnFormulas& fc = formulaColumns_[std::size_t(col)];
  // The column's pattern moved to this row: most often what is set.
  if (fc.pattern >= 0) {
    const FormulaPattern& p = patterns[std::size_t(fc.pattern)];
    formulaScratch_.clear();
    p.shape.appendMoved(formulaScratch_, row - p.row, col - p.col);
    if (sameText(body, formulaScratch_)) {
      c.formula = kPatternBase + fc.pattern;
      return;
    }
  }
  std::string text = utf8(body);
  // The formula set before in this column, moved to this row: the two become a pattern.
  if (fc.plain >= 0 && std::size_t(fc.plain) < formulas.size() && !text.empty()) {
    FormulaRec& prev = formulas[std::size_t(fc.plain)];
    // Formulas with attributes, such as array ones, and shared ones are left out: a pattern stores
    // only text and would lose the rest.
    if (prev.attrs.empty() && prev.sharedIndex < 0 && sameButDigits(prev.text, text)) {
      FormulaShape shape(prev.text);
      formulaScratch_.clear();
      shape.appendMoved(formulaScratch_, row - fc.plainRow, 0);
      if (formulaScratch_ == text) {
        const std::int32_t index = std::int32_t(patterns.size());
        patterns.push_back({std::move(shape), fc.plainRow, col});
        CellRec* first = findCell(fc.plainRow, col);
        // The earlier cell may have been given another formula or value since, so it is switched
        // over only if it still names the plain record.
        if (first && first->formula == fc.plain) first->formula = kPatternBase + index;
        // Only the last record can be removed. Taking one from the middle would shift the indexes
        // other cells hold, so there the text alone is freed and the empty slot stays.
        if (std::size_t(fc.plain) + 1 == formulas.size()) formulas.pop_back();
        else std::string().swap(prev.text);  // no cell names it any more
        fc.pattern = index;
        fc.plain = -1;
        c.formula = kPatternBase + index;
        return;
      }
    }
  }
  FormulaRec f;
  f.text = std::move(text);
  c.formula = std::int32_t(formulas.size());
  formulas.push_back(std::move(f));
  fc.plain = c.formula;
  fc.plainRow = row;
}

// Turns each pattern cell's formula into a record of its own, so that code rewriting the texts in
// `formulas` reaches them all. The column memory is cleared even when there are no patterns, as
// its remembered rows and indexes would be wrong once rows move.
void SheetData::expandPatterns() {
  formulaColumns_.clear();
  if (patterns.empty()) return;
  for (RowRec& r : rows)
    for (CellRec& c : r.cells)
      if (c.formula >= kPatternBase) {
        const FormulaPattern& p = patterns[std::size_t(c.formula - kPatternBase)];
        FormulaRec f;
        p.shape.appendMoved(f.text, r.r - p.row, c.col - p.col);
        c.formula = std::int32_t(formulas.size());
        formulas.push_back(std::move(f));
      }
  patterns.clear();
}

namespace {

// Column letters of a cell reference, appended without a QString on the way.
void appendColumn(std::string& out, int col) {
  char buf[8];
  int n = 0;
  // Letters have no zero, hence the col - 1 in each step. They come last letter first: 28 gives B,
  // then (28 - 1) / 26 = 1 gives A, and the loop below turns them round to "AB".
  for (; col > 0; col = (col - 1) / 26) buf[n++] = char('A' + (col - 1) % 26);
  while (n > 0) out += buf[--n];
}

void appendInt(std::string& out, long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Appends "<" prefix name ">" (or "</...>" when `close`).
template <std::size_t N>
inline void tag(std::string& out, const std::string& prefix, const char (&name)[N], bool close = false) {
  out += '<';
  if (close) out += '/';
  out += prefix;
  // N counts the literal's closing zero byte, which must not get into the XML.
  out.append(name, N - 1);
  out += '>';
}

}  // namespace

// Gives the sheet's XML up to and including the sheetData start tag, and from its end tag on; the
// rows go in between. It updates the dimension and may add sheetData to the DOM, so it runs before
// the rows are written and not on the pool threads.
void SheetData::frame(std::string& head, std::string& tail) {
  pugi::xml_node ws = worksheet();
  // The dimension: from the first to the last used cell.
  int minR = 0, minC = 0, maxR = 0, maxC = 0;
  for (const RowRec& r : rows)
    if (!r.cells.empty()) {  // sorted by column: the first and the last are the row's bounds
      if (!minR) minR = r.r;
      maxR = r.r;
      minC = minC ? std::min(minC, r.cells.front().col) : r.cells.front().col;
      maxC = std::max(maxC, r.cells.back().col);
    }
  if (pugi::xml_node dim = child(ws, "dimension")) {
    // A sheet without cells is given as "A1", and one with a single cell as just that cell,
    // without a colon.
    std::string ref = maxR ? refText(minR, minC) : "A1";
    if (maxR && (minR != maxR || minC != maxC)) ref += ":" + refText(maxR, maxC);
    dim.attribute("ref").set_value(ref.c_str());
  }
  pugi::xml_node sd = child(ws, "sheetData");
  if (!sd) {
    // Old files without sheetData: it goes after the elements that precede it.
    pugi::xml_node after;
    for (const char* n : {"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols"})
      if (pugi::xml_node x = child(ws, n)) after = x;
    sd = after ? ws.insert_child_after((nsPrefix + "sheetData").c_str(), after)
               : ws.prepend_child((nsPrefix + "sheetData").c_str());
  }
  // The element gets a name that won't occur elsewhere for the moment of saving, so that its place
  // can be found by a plain text search. Its real name is put back right after, as child() looks
  // for it by that name.
  const std::string marker = "tvSheetDataContentMarker";
  sd.set_name(marker.c_str());
  QByteArray dom = saveDom(doc);
  sd.set_name((nsPrefix + "sheetData").c_str());
  std::string_view dv(dom.constData(), std::size_t(dom.size()));
  std::size_t at = dv.find("<" + marker);
  std::size_t atEnd = dv.find('>', at) + 1;
  head.assign(dv.substr(0, at));
  tag(head, nsPrefix, "sheetData");
  tail.clear();
  tag(tail, nsPrefix, "sheetData", true);
  tail.append(dv.substr(atEnd));
}

// Saving uses the form with xml:space="preserve", without which spaces at the ends of a text may
// be lost. loadPart calls this with both forms to see whether a string in the file is a plain one.
void SheetData::writeInlineText(std::string& out, const QString& text, bool bare) const {
  out += '<';
  out += nsPrefix;
  out += bare ? "t>" : "t xml:space=\"preserve\">";
  xmlEscape(out, text, false);
  tag(out, nsPrefix, "t", true);
}

void SheetData::writeRow(const RowRec& r, std::string& out) const {
  // A row left with neither cells nor attributes carries no information and is not written. One
  // with attributes alone, such as a height, is.
  if (r.cells.empty() && r.attrs < 0) return;
  const std::string& p = nsPrefix;
  out += '<';
  out += p;
  out += "row r=\"";
  appendInt(out, r.r);
  out += '"';
  if (r.attrs >= 0) out += rowAttrs[std::size_t(r.attrs)];
  if (r.cells.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  for (const CellRec& c : r.cells) {
    out += '<';
    out += p;
    out += "c r=\"";
    appendColumn(out, c.col);
    appendInt(out, r.r);
    out += '"';
    if (c.style) {
      out += " s=\"";
      appendInt(out, c.style);
      out += '"';
    }
    const FormulaRec* f = c.formula >= 0 && c.formula < kPatternBase ? &formulas[c.formula] : nullptr;
    const FormulaPattern* pattern = c.formula >= kPatternBase ? &patterns[std::size_t(c.formula - kPatternBase)] : nullptr;
    switch (c.kind) {
      case kSst: out += " t=\"s\""; break;
      // A text that a formula gives goes into <v> under the type "str"; a text that was set goes
      // inline. The second switch below makes the same choice and must stay in step with this one.
      case kStr: out += f || pattern ? " t=\"str\"" : " t=\"inlineStr\""; break;
      case kRawStr:
        out += " t=\"inlineStr\"";
        break;
      case kBool: out += " t=\"b\""; break;
      case kErr: out += " t=\"e\""; break;
      case kIsoDate: out += " t=\"d\""; break;
      default: break;
    }
    // A cell with a style alone ends here. A blank one with a formula goes on: it is written with
    // its <f> and no value, which is what insertRowCopy relies on to drop an old result.
    if (c.kind == kBlank && !f && !pattern) {
      out += "/>";
      continue;
    }
    out += '>';
    if (pattern) {
      // Written straight into the output, escaped after when it needs that (it seldom
      // does).
      out += '<';
      out += p;
      out += "f>";
      const std::size_t at = out.size();
      pattern->shape.appendMoved(out, r.r - pattern->row, c.col - pattern->col);
      // The underscore is in the list because text that looks like "_x000D_" has a meaning of its
      // own in this format and needs escaping, just as control characters do.
      if (std::any_of(out.begin() + std::ptrdiff_t(at), out.end(), [](char ch) {
            return ch == '<' || ch == '>' || ch == '&' || ch == '_' || static_cast<unsigned char>(ch) < 0x20;
          })) {
        std::string text = out.substr(at);
        out.resize(at);
        xmlEscape(out, text, false);
      }
      tag(out, p, "f", true);
    } else if (f) {
      out += '<';
      out += p;
      out += 'f';
      // Taken over still escaped from the file, so it must not be escaped again. A shared member
      // that has not been expanded may have no text and is then written as an empty <f/> with
      // these attributes.
      out += f->attrs;
      if (f->text.empty()) {
        out += "/>";
      } else {
        out += '>';
        xmlEscape(out, f->text, false);
        tag(out, p, "f", true);
      }
    }
    switch (c.kind) {
      case kBlank: break;
      case kNum:
        tag(out, p, "v");
        appendDouble(out, c.num);
        tag(out, p, "v", true);
        break;
      case kBool:
        tag(out, p, "v");
        out += c.num != 0 ? '1' : '0';
        tag(out, p, "v", true);
        break;
      case kSst:
        tag(out, p, "v");
        // The index is written unchanged, so it holds only as long as the shared-string table
        // keeps its order.
        appendInt(out, c.str);
        tag(out, p, "v", true);
        break;
      case kStr:
        if (f || pattern) {
          tag(out, p, "v");
          xmlEscape(out, strings[std::size_t(c.str)], false);
          tag(out, p, "v", true);
        } else {
          tag(out, p, "is");
          writeInlineText(out, strings[std::size_t(c.str)], false);
          tag(out, p, "is", true);
        }
        break;
      case kRawStr:
        tag(out, p, "is");
        // Already XML from the file: escaping it would turn its tags into visible text.
        out += rawTexts[std::size_t(c.str)].raw;
        tag(out, p, "is", true);
        break;
      case kErr:
      case kIsoDate:
        tag(out, p, "v");
        xmlEscape(out, strings[std::size_t(c.str)], false);
        tag(out, p, "v", true);
        break;
    }
    tag(out, p, "c", true);
  }
  tag(out, p, "row", true);
}

Package::Producer SheetData::writer() {
  // The frame is taken now, the rows as the package asks for them; the model does not
  // change while the package is written.
  struct State {
    std::string head, tail;
    std::size_t row = 0;
    int stage = 0;
  };
  // Shared because a std::function may be copied, and the copies must go on from the same place.
  // The producer also holds `this`, so the sheet has to outlive it.
  auto st = std::make_shared<State>();
  frame(st->head, st->tail);
  return [this, st](std::string& out) {
    if (st->stage == 0) {
      out.swap(st->head);
      std::string().swap(st->head);
      st->stage = 1;
      return true;
    }
    if (st->stage == 1) {
      constexpr std::size_t kPiece = 256 * 1024;
      while (st->row < rows.size() && out.size() < kPiece) writeRow(rows[st->row++], out);
      if (st->row == rows.size()) st->stage = 2;
      return true;
    }
    out += st->tail;
    // The false comes together with the tail, so the caller must still use the bytes of this last
    // call, as Packed::refill does.
    return false;
  };
}

Package::Slices SheetData::slices() {
  // The frame first, then slices of about 128 KB of rows each: small enough that the few
  // made at a time cost little memory, big enough to pack as well as one stream.
  auto frameText = std::make_shared<std::pair<std::string, std::string>>();
  frame(frameText->first, frameText->second);
  constexpr std::size_t kSlice = 128 * 1024;
  // Rows are shared out evenly by count, going by the estimated size. 10000 rows of 10 cells are
  // 10000 * 432 = 4320000 bytes, which makes 303 rows a slice and 34 slices, the last with one
  // row. Very wide rows still get one row per slice.
  const std::size_t perSlice =
      std::max<std::size_t>(1, rows.size() * kSlice / std::max<std::size_t>(1, sizeHint()));
  const std::size_t rowSlices = (rows.size() + perSlice - 1) / perSlice;
  Package::Slices s;
  // Slice 0 is the head and the last one the tail. A sheet without rows has just these two.
  s.count = rowSlices + 2;
  // Called from several pool threads at once and in no fixed order, so it only reads the model and
  // works out its rows from `i` alone.
  s.write = [this, frameText, perSlice, rowSlices](std::size_t i, std::string& out, Package::Sink& sink) {
    if (i == 0) {
      out += frameText->first;
    } else if (i > rowSlices) {
      out += frameText->second;
    } else {
      constexpr std::size_t kChunk = 32 * 1024;
      const std::size_t to = std::min(rows.size(), i * perSlice);
      for (std::size_t r = (i - 1) * perSlice; r < to; ++r) {
        writeRow(rows[r], out);
        // The sink empties `out` as it takes it, so a slice needs little more than a chunk of
        // room. What is left in `out` on return belongs to the slice too and is packed by
        // Deflater::finish.
        if (out.size() >= kChunk) sink.take(out);
      }
    }
  };
  return s;
}

// A guess of 32 bytes per row and 40 per cell, made without writing anything. Long texts and
// formulas take more, so it can steer the slicing but not size a buffer exactly.
std::size_t SheetData::sizeHint() const {
  std::size_t n = 0;
  for (const RowRec& r : rows) n += 32 + r.cells.size() * 40;
  return n;
}

// ---------------------------------------------------------------------------------------
// The Worksheet handle.

QString Worksheet::name() const { return d_->name; }

// Blank cells that carry just a style count as well. The row and the column may come from
// different cells, and an empty sheet gives (1, 1).
CellRef Worksheet::lastCell() const {
  d_->load();
  int r = 0, c = 0;
  for (const RowRec& row : d_->rows)
    if (!row.cells.empty()) {
      r = row.r;
      c = std::max(c, row.cells.back().col);
    }
  return {std::max(r, 1), std::max(c, 1)};
}

Block Worksheet::usedBlock() const {
  CellRef last = lastCell();
  return block(Range(1, 1, last.row, last.col));
}

Block Worksheet::block(const Range& rg) const {
  d_->load();
  int rows = rg.row2 - rg.row1 + 1, cols = rg.col2 - rg.col1 + 1;
  if (rows < 1 || cols < 1 || rg.row1 < 1 || rg.col1 < 1 || rg.row2 > kMaxRow || rg.col2 > kMaxCol)
    fail(QStringLiteral("Неверный диапазон ячеек листа %1").arg(d_->name));
  // The product is taken in 64 bits: a range over most of a sheet has more cells than an int can
  // count, and a wrapped number would pass the limit.
  if (std::int64_t(rows) * cols > kMaxBlockCells)
    fail(QStringLiteral("Лист %1 слишком велик для чтения: %2 строк на %3 столбцов").arg(d_->name).arg(rows).arg(cols));
  // The block counts from 1 at the range's corner: for B2:D4 the cell C3 is at (2, 2). Cells that
  // the sheet lacks or that are blank keep the block's initial value.
  Block b(rows, cols);
  auto it = std::lower_bound(d_->rows.begin(), d_->rows.end(), rg.row1,
                             [](const RowRec& a, int v) { return a.r < v; });
  for (; it != d_->rows.end() && it->r <= rg.row2; ++it) {
    auto c = std::lower_bound(it->cells.begin(), it->cells.end(), rg.col1,
                              [](const CellRec& a, int v) { return a.col < v; });
    for (; c != it->cells.end() && c->col <= rg.col2; ++c)
      if (c->kind != kBlank) b.at(it->r - rg.row1 + 1, c->col - rg.col1 + 1) = d_->valueOf(*c);
  }
  return b;
}

// Goes through the values row by row and from left to right without building a Block, so the block
// size limit doesn't apply. `visit` must not add rows or cells to this sheet, as that would break
// the loops over them.
void Worksheet::forEachValue(const std::function<void(int row, int col, const Value& v)>& visit) const {
  d_->load();
  for (const RowRec& row : d_->rows)
    for (const CellRec& c : row.cells)
      if (c.kind != kBlank) visit(row.r, c.col, d_->valueOf(c));
}

Value Worksheet::value(int row, int col) const {
  d_->load();
  CellRec* c = d_->findCell(row, col);
  return c ? d_->valueOf(*c) : Value();
}

QString Worksheet::formula(int row, int col) const {
  d_->load();
  // Needed first, as a member of a shared formula may have no text of its own. It changes how the
  // formulas are held, but doesn't mark the sheet as modified.
  d_->expandShared();
  CellRec* c = d_->findCell(row, col);
  if (!c || c->formula < 0) return QString();
  std::string scratch;
  std::string_view t = d_->formulaText(*c, row, scratch);
  return u'=' + QString::fromUtf8(t.data(), qsizetype(t.size()));
}

QString Worksheet::numberFormat(int row, int col) const {
  d_->load();
  CellRec* c = d_->findCell(row, col);
  int style = c ? c->style : d_->columnStyle(col);
  return d_->wb->styles.numberFormat(style);
}

// Sets the kind and the value and nothing else; formula and style are the caller's business.
// setFormula uses it for the cached result, setValue after it has removed the formula.
static void putValue(SheetData* d, CellRec& c, const Value& v) {
  d->wb->valuesChanged = true;
  switch (v.type()) {
    case Value::Type::Empty: c.kind = kBlank; break;
    case Value::Type::Number:
      c.kind = kNum;
      c.num = v.toDouble();
      break;
    case Value::Type::Date:
      // A date's serial counts in the workbook's own date system, as reading does.
      c.kind = kNum;
      c.num = d->wb->date1904 ? v.toDouble() - 1462 : v.toDouble();
      break;
    case Value::Type::Boolean:
      c.kind = kBool;
      c.num = v.toBool() ? 1 : 0;
      break;
    case Value::Type::Text:
      c.kind = kStr;
      c.str = d->intern(v.string());
      break;
    case Value::Type::Error:
      c.kind = kErr;
      c.str = d->intern(v.string());
      break;
  }
}

void Worksheet::setValue(int row, int col, const Value& v) {
  d_->touch();
  CellRec& c = d_->cell(row, col);
  if (c.formula >= 0) d_->wb->needRecalc = true;  // a formula goes: what used it changes
  c.formula = -1;
  putValue(d_, c, v);
  // Without a date style the stored number would be read back as a plain number. 45000.5 has a
  // fraction and gets the format with the time, 45000 the one without; a date style already on the
  // cell is left alone.
  if (v.isDate() && !d_->wb->styles.isDate(c.style)) {
    Format f;
    f.numberFormat = std::fmod(v.toDouble(), 1.0) != 0 ? QStringLiteral("dd.mm.yyyy h:mm:ss") : QStringLiteral("dd.mm.yyyy");
    c.style = d_->wb->styles.derive(c.style, f);
  }
}

// Takes a text as if typed into the cell: "0,5" becomes 0.5 and "1 234,50" becomes 1234.5, while
// "007" and "8471 30 000 0" stay text. A comma is a decimal sign, so "1,234" is 1.234. In a cell
// with the text format everything stays text.
void Worksheet::setEntered(int row, int col, const QString& s) {
  d_->touch();
  CellRec& c = d_->cell(row, col);
  if (c.formula >= 0) d_->wb->needRecalc = true;
  c.formula = -1;
  static const QRegularExpression number(QStringLiteral("^[+-]?\\d+([.,]\\d+)?$"));
  QString t = s.trimmed();
  QString compact = t;
  compact.remove(QLatin1Char(' ')).remove(QChar(0x00A0));
  bool asNumber = !d_->wb->styles.isText(c.style) && !compact.isEmpty() && number.match(compact).hasMatch();
  if (asNumber) {
    QString digits = compact;
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    QString body = compact.startsWith('+') || compact.startsWith('-') ? compact.mid(1) : compact;
    // A leading zero before another digit marks a code, and turning it into a number would lose
    // the zero. More than 15 digits is beyond what a double holds for certain, so a long account
    // number would come back altered.
    if ((body.size() > 1 && body[0] == '0' && body[1].isDigit()) || digits.size() > 15) asNumber = false;
    // Spaces only as thousands separators ("1 234"), not inside a code ("8471 30 000 0").
    if (asNumber && compact != t &&
        !QRegularExpression(QStringLiteral("^[+-]?\\d{1,3}([ \\x{00A0}]\\d{3})*([.,]\\d+)?$")).match(t).hasMatch())
      asNumber = false;
  }
  if (asNumber) {
    compact.replace(QLatin1Char(','), QLatin1Char('.'));
    putValue(d_, c, Value::number(compact.toDouble()));
  } else {
    // The text is stored as given, with its blanks; the trimmed copy serves only to recognise a
    // number.
    putValue(d_, c, s.isEmpty() ? Value() : Value::text(s));
  }
}

void Worksheet::setEnteredBlock(int row, int col, const QVector<QStringList>& rows) {
  for (int i = 0; i < rows.size(); ++i)
    for (int j = 0; j < rows[i].size(); ++j)
      if (!rows[i][j].isEmpty() || d_->findCell(row + i, col + j)) setEntered(row + i, col + j, rows[i][j]);
}

void Worksheet::setFormula(int row, int col, const QString& formula, const Value& cached) {
  d_->touch();
  // Comes before the change because the cell may be the master of a shared formula: once
  // overwritten, the other members would have nothing to take their text from.
  d_->expandShared();
  CellRec& c = d_->cell(row, col);
  QStringView body(formula);
  if (body.startsWith(u'=')) body = body.mid(1);
  d_->setFormulaText(c, row, col, body);
  putValue(d_, c, cached);
  d_->wb->needRecalc = true;
}

void Worksheet::format(const Range& r, const Format& f) {
  d_->touch();
  if (std::int64_t(r.row2 - r.row1 + 1) * (r.col2 - r.col1 + 1) > kMaxBlockCells)
    fail(QStringLiteral("Слишком большой диапазон для оформления на листе %1").arg(d_->name));
  Styles& st = d_->wb->styles;
  for (int row = r.row1; row <= r.row2; ++row)
    for (int col = r.col1; col <= r.col2; ++col) {
      // Cells that are missing are made, since a blank cell needs a record to carry its style.
      // Each style is derived from the cell's own, so what the format doesn't set stays.
      CellRec& c = d_->cell(row, col);
      c.style = st.derive(c.style, f);
    }
}

void Worksheet::formatColumns(int col1, int col2, const Format& f) {
  d_->touch();
  Styles& st = d_->wb->styles;
  for (int c = col1; c <= col2; ++c) {
    pugi::xml_node col = d_->colFor(c, true);
    int style = st.derive(col.attribute("style").as_int(0), f);
    if (!col.attribute("style")) col.append_attribute("style");
    col.attribute("style") = style;
  }
  // colFor drops the cached column styles only when it makes or splits a node, and does so before
  // the new style is set. The cache has to go once more now.
  d_->invalidateColumns();
  // A cell's own style hides its column's, so the cells already there are changed as well. Cells
  // made later take the new style from the column.
  for (RowRec& row : d_->rows)
    for (CellRec& c : row.cells)
      if (c.col >= col1 && c.col <= col2) c.style = st.derive(c.style, f);
}

// Excel keeps widths in characters of the default font plus 5 pixels of padding; with
// the 7-pixel digits of Calibri 11 that is w + 5/7, in 1/256 steps.
void Worksheet::setColumnWidth(int col, double width) {
  d_->touch();
  pugi::xml_node c = d_->colFor(col, true);
  // Width 10 gives 75 / 7 * 256 = 2742.86, cut down to 2742 and stored as 10.7109375. columnWidth
  // turns that into 9.997 and rounds it to 10 again. Zero or less is stored as 0.
  double stored = width <= 0 ? 0 : std::floor((width * 7 + 5) / 7 * 256) / 256;
  if (!c.attribute("width")) c.append_attribute("width");
  c.attribute("width") = stored;
  if (!c.attribute("customWidth")) c.append_attribute("customWidth");
  c.attribute("customWidth") = 1;
}

// 0 stands for a column without a width of its own as well as for one stored as 0. The lookup
// doesn't split, so asking for a width leaves the DOM as it is.
double Worksheet::columnWidth(int col) const {
  d_->load();
  pugi::xml_node c = d_->colFor(col, false);
  if (!c || !c.attribute("width")) return 0;
  double w = c.attribute("width").as_double();
  return std::max(0.0, std::round((w * 7 - 5) / 7 * 100) / 100);
}

void Worksheet::setName(const QString& name) {
  d_->wb->handle(0);  // make sure the sheet list is ready
  QString old = d_->name;
  if (name.isEmpty() || name.size() > 31 || name.contains(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]"))))
    fail(QStringLiteral("Недопустимое имя листа: %1").arg(name));
  for (auto& s : d_->wb->sheets)
    if (s.get() != d_ && s->name.compare(name, Qt::CaseInsensitive) == 0)
      fail(QStringLiteral("Лист с именем %1 уже есть в книге").arg(name));
  d_->name = name;
  pugi::xml_node sheets = child(d_->wb->wbDoc.document_element(), "sheets");
  // The sheet's element is found by its old name, which is why that was saved before d_->name was
  // changed.
  for (pugi::xml_node s : sheets.children())
    if (QString::fromUtf8(s.attribute("name").value()) == old) s.attribute("name") = name.toUtf8().constData();
  d_->wb->wbModified = true;
}

QStringList Worksheet::mergedRanges() const {
  d_->load();
  QStringList out;
  for (pugi::xml_node m : child(d_->worksheet(), "mergeCells").children())
    out << QString::fromUtf8(m.attribute("ref").value());
  return out;
}

// Puts a copy of `row` below it and moves the rest down by one. The order matters: formulas become
// separate records first, then their references are shifted, old results dropped, rows renumbered
// and the copy inserted, and at last the ranges in the DOM and the defined names follow. With row
// 5, `at` is 6 and the old row 6 becomes row 7.
void Worksheet::insertRowCopy(int row) {
  d_->touch();
  d_->expandShared();
  d_->expandPatterns();  // the cells move: each takes its own formula
  if (row < 1 || row >= kMaxRow) fail(QStringLiteral("Неверный номер строки: %1").arg(row));
  const int at = row + 1;
  for (const RowRec& r : d_->rows)
    if (r.r == kMaxRow && !r.cells.empty())
      fail(QStringLiteral("Нельзя вставить строку: последняя строка листа %1 занята").arg(d_->name));
  std::string sheet = d_->name.toStdString();
  // The formulas of this sheet keep no cached result: a total over the rows around the
  // copy now takes one row more (SUM(D6:D10) becomes SUM(D6:D11), and a whole column's
  // total takes the copy too), so the old result would be wrong. Formulas elsewhere lose
  // theirs when their references change. Excel and LibreOffice compute such formulas on
  // opening (the workbook is marked for that).
  auto dropStale = [&](SheetData& sd, const std::vector<char>& rewritten) {
    // An empty `rewritten` means all formulas. Otherwise it is indexed by formula number, which
    // works because expandPatterns has left no pattern numbers in the cells.
    for (RowRec& r : sd.rows)
      for (CellRec& c : r.cells)
        if (c.formula >= 0 && (rewritten.empty() || rewritten[std::size_t(c.formula)])) c.kind = kBlank;
  };
  if (!d_->formulas.empty()) d_->wb->needRecalc = true;
  // Formulas of this sheet.
  for (FormulaRec& f : d_->formulas) {
    f.text = shiftFormula(f.text, at, 1, sheet, true);
    auto p = f.attrs.find("ref=\"");
    if (p != std::string::npos) {
      auto e = f.attrs.find('"', p + 5);
      // An array formula carries its own range in the attributes. The 5 skips over ref=" so that
      // just the range between the quotes is replaced.
      std::string ref = shiftSqref(f.attrs.substr(p + 5, e - p - 5), at, 1);
      f.attrs.replace(p + 5, e - p - 5, ref);
    }
  }
  // Formulas of the other loaded sheets that point here.
  for (auto& other : d_->wb->sheets) {
    if (other.get() == d_) continue;
    if (!other->loaded) {
      // A sheet not loaded yet is first searched as raw bytes for a formula tag, with or without a
      // prefix. Sheets without formulas can't point here, so they are spared the parsing and stay
      // unloaded.
      QByteArray raw = d_->wb->pkg->read(other->part);
      if (!raw.contains("<f") && !raw.contains(":f")) continue;
      other->load();
    }
    other->expandShared();
    other->expandPatterns();
    bool changed = false;
    // Made after the patterns are expanded, as that adds records and the marks must cover them
    // all.
    std::vector<char> otherRewritten(other->formulas.size(), 0);
    for (std::size_t i = 0; i < other->formulas.size(); ++i) {
      FormulaRec& f = other->formulas[i];
      std::string t = shiftFormula(f.text, at, 1, sheet, false);
      if (t != f.text) {
        f.text = std::move(t);
        otherRewritten[i] = 1;
        changed = true;
      }
    }
    if (changed) {
      dropStale(*other, otherRewritten);
      other->modified = true;
      d_->wb->needRecalc = true;
    }
  }
  // Done before the row is copied, so that the formulas of the copy carry no old result either.
  dropStale(*d_, {});
  // Cells move down.
  for (RowRec& r : d_->rows)
    if (r.r >= at) ++r.r;
  // The copy of the row.
  if (RowRec* src = d_->findRow(row)) {
    // A copy by value, since the insertion below moves the rows in memory and `src` would then
    // point to the wrong place. If the sheet has no such row, the rows below still move and the
    // new one stays empty.
    RowRec copy = *src;
    copy.r = at;
    for (CellRec& c : copy.cells) {
      if (c.formula >= 0) {
        // Copied out of the vector before the push, which may reallocate it. The copy gets a
        // record of its own, moved one row down: "B5*C5" becomes "B6*C6".
        FormulaRec f = d_->formulas[c.formula];
        f.text = translateFormula(f.text, 1, 0);
        if (f.attrs.find("ref=\"") != std::string::npos) f.attrs.clear();  // an array formula is not copied as one
        c.formula = int(d_->formulas.size());
        d_->formulas.push_back(std::move(f));
      }
    }
    // All later rows have already been renumbered, so none has the number `at` and the copy fits
    // right between `row` and them.
    auto it = std::lower_bound(d_->rows.begin(), d_->rows.end(), at, [](const RowRec& a, int b) { return a.r < b; });
    d_->rows.insert(it, std::move(copy));
  }
  // The rest of the sheet part.
  pugi::xml_node ws = d_->worksheet();
  auto shiftAttr = [&](pugi::xml_node n, const char* attr) {
    pugi::xml_attribute a = n.attribute(attr);
    if (!a) return std::string();
    std::string v = shiftSqref(a.value(), at, 1);
    a.set_value(v.c_str());
    return v;
  };
  // Merged cells: moved or grown, and those of the copied row repeated in the copy.
  if (pugi::xml_node mc = child(ws, "mergeCells")) {
    std::vector<std::string> add;
    for (pugi::xml_node m : mc.children()) {
      int r1, c1, r2, c2;
      // Tested before the range is shifted. Just merges lying wholly in the copied row are
      // repeated: with row 5, A5:C5 adds A6:C6. The new ones are gathered and appended after the
      // loop, so that it doesn't run over them.
      if (parseRange(m.attribute("ref").value(), r1, c1, r2, c2) && r1 == row && r2 == row)
        add.push_back(refText(at, c1) + ":" + refText(at, c2));
      shiftAttr(m, "ref");
    }
    for (const std::string& a : add) mc.append_child((d_->nsPrefix + "mergeCell").c_str()).append_attribute("ref") = a.c_str();
    if (mc.attribute("count")) mc.attribute("count") = int(std::distance(mc.children().begin(), mc.children().end()));
  }
  // Ranges of formats and validations: moved, and those ending on the copied row take in
  // the copy, as pasted formats do.
  auto growSqref = [&](pugi::xml_attribute a) {
    if (!a) return;
    std::string in = a.value();
    std::string moved = shiftSqref(in, at, 1);
    std::string out;
    std::stringstream ss(moved);
    std::string item;
    while (ss >> item) {
      int r1, c1, r2, c2;
      // With row 5, "B2:B5" lies above the new row and isn't moved, so it is extended to "B2:B6"
      // here. "B2:B9" has already grown to "B2:B10" by the shift and no longer ends on row 5.
      if (parseRange(item, r1, c1, r2, c2) && r2 == row) item = refText(r1, c1) + ":" + refText(at, c2);
      out += (out.empty() ? "" : " ") + item;
    }
    a.set_value(out.c_str());
  };
  auto shiftFormulaNode = [&](pugi::xml_node n) {
    std::string t = shiftFormula(n.text().get(), at, 1, sheet, true);
    n.text().set(t.c_str());
  };
  for (pugi::xml_node cf : ws.children()) {
    // Compared without the namespace prefix, since a file may write these elements with one.
    const char* ln = localName(cf.name());
    if (std::strcmp(ln, "conditionalFormatting") == 0) {
      growSqref(cf.attribute("sqref"));
      for (pugi::xml_node rule : cf.children())
        for (pugi::xml_node fo : rule.children())
          if (std::strcmp(localName(fo.name()), "formula") == 0) shiftFormulaNode(fo);
    } else if (std::strcmp(ln, "dataValidations") == 0) {
      for (pugi::xml_node dv : cf.children()) {
        growSqref(dv.attribute("sqref"));
        for (pugi::xml_node fo : dv.children())
          if (std::strcmp(localName(fo.name()), "formula1") == 0 || std::strcmp(localName(fo.name()), "formula2") == 0)
            shiftFormulaNode(fo);
      }
    } else if (std::strcmp(ln, "hyperlinks") == 0) {
      for (pugi::xml_node h : cf.children()) shiftAttr(h, "ref");
    } else if (std::strcmp(ln, "rowBreaks") == 0) {
      for (pugi::xml_node b : cf.children()) {
        int id = b.attribute("id").as_int(0);
        // A break is stored as the number of the row above it. With `at` 6, a break after row 5
        // stays and one after row 8 goes to 9.
        if (id >= at) b.attribute("id") = id + 1;
      }
    } else if (std::strcmp(ln, "extLst") == 0) {
      // Newer conditional formats and validations keep their ranges in <xm:sqref>.
      std::vector<pugi::xml_node> stack{cf};
      // These elements may be nested at differing depths inside the extensions, so the subtree is
      // walked with a stack. Ranges and formulas are rewritten where they are met and not gone
      // into; text nodes are passed over.
      while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        for (pugi::xml_node k : n.children()) {
          const char* kn = localName(k.name());
          if (std::strcmp(kn, "sqref") == 0) {
            std::string v = shiftSqref(k.text().get(), at, 1);
            k.text().set(v.c_str());
          } else if (std::strcmp(kn, "f") == 0) {
            shiftFormulaNode(k);
          } else if (k.type() == pugi::node_element) {
            stack.push_back(k);
          }
        }
      }
    }
  }
  d_->wb->shiftDefinedNames(d_->name, d_->xmlIndex, at, 1);
}

}  // namespace tv::excel
