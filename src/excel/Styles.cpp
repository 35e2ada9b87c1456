// The workbook's cell formats (styles.xml): what a cell's number format means for its
// value, and new cell formats made from old ones with a few changes.
#include <QRegularExpression>
#include <sstream>

#include "excel/Internal.h"

namespace tv::excel {

namespace {

// Starting point for a workbook without a styles part. It holds one font, one border and one cell
// format, plus the two fills "none" and "gray125", so index 0 is valid in each list and fill 0
// means no fill.
const char* const kDefaultStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// Number formats that Excel knows by number alone.
QString builtinCode(int id) {
  // Ids without an entry, such as 5 to 8 or 41 to 44, give a null string. Callers test for an
  // empty code, and the classifier recognises some of those ids by number.
  switch (id) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?\?/??");
    case 14: return QStringLiteral("mm-dd-yy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("m/d/yy h:mm");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mmss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return QString();
  }
}

// Children of a font in the order the file format requires.
const char* const kFontOrder[] = {"b",      "i",      "strike", "condense", "extend", "outline", "shadow", "u",
                                  "vertAlign", "sz", "color",  "name",     "family", "charset", "scheme"};

// Returns the existing child or creates it in its place in kFontOrder. For "color" (position 10)
// in a font holding sz and name, sz (9) is passed over and name (11) matches, so color goes
// between them. A name absent from the table would be placed like "b".
pugi::xml_node orderedChild(pugi::xml_node parent, const std::string& prefix, const char* local) {
  if (pugi::xml_node n = child(parent, local)) return n;
  int want = 0;
  for (int i = 0; i < int(std::size(kFontOrder)); ++i)
    if (std::strcmp(kFontOrder[i], local) == 0) want = i;
  // Insert before the first child that comes later in the order.
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    const char* ln = localName(n.name());
    for (int i = want + 1; i < int(std::size(kFontOrder)); ++i)
      if (std::strcmp(kFontOrder[i], ln) == 0) return parent.insert_child_before((prefix + local).c_str(), n);
  }
  // No child belongs later in the order, so the end is the right place.
  return parent.append_child((prefix + local).c_str());
}

// Serialises a node without added whitespace to serve as a lookup key. Equality is textual: the
// same attributes in another order make a different key.
std::string nodeText(pugi::xml_node n) {
  std::ostringstream ss;
  n.print(ss, "", pugi::format_raw);
  return ss.str();
}

// Alpha is always written as FF and the colour's own alpha is dropped, so red 255, green 128, blue
// 0 gives "FFFF8000".
std::string argb(const QColor& c) {
  char b[16];
  std::snprintf(b, sizeof b, "FF%02X%02X%02X", c.red(), c.green(), c.blue());
  return b;
}

}  // namespace

// Returns 1 for dates and times, 2 for currency, 3 for text and 0 for everything else. The id is
// tried first, because some built-in formats have no code in builtinCode; after that the code
// string decides.
int classifyNumberFormat(int id, const QString& code) {
  if (id == 49) return 3;
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
    return 1;
  // Built-in currency formats. builtinCode returns nothing for them, so without this test they
  // would fall through to 0.
  if (id == 5 || id == 6 || id == 7 || id == 8 || id == 42 || id == 44) return 2;
  if (code.isEmpty()) return 0;
  if (code == QLatin1String("@")) return 3;
  // Look at the first section only, outside quotes, escapes and brackets.
  QString plain;
  bool currency = false;
  for (int i = 0; i < code.size(); ++i) {
    QChar ch = code[i];
    // Quoted text can mark a currency but never reaches plain, so the letters in 0 "days" do not
    // look like date fields. An unclosed quote runs to the end of the code.
    if (ch == '"') {
      int e = code.indexOf('"', i + 1);
      if (e < 0) e = code.size();
      QString lit = code.mid(i + 1, e - i - 1);
      if (lit.contains(QRegularExpression(QStringLiteral("[$€£¥₽]|р\\.|руб"))) ) currency = true;
      i = e;
    } else if (ch == '\\' || ch == '_' || ch == '*') {
      // Backslash, underscore and asterisk each take the following character with them, so that
      // character must not be read as a format symbol. Only after a backslash can it count as a
      // currency sign.
      if (ch == '\\' && i + 1 < code.size() && QStringLiteral("$€£¥₽").contains(code[i + 1])) currency = true;
      ++i;
    } else if (ch == '[') {
      int e = code.indexOf(']', i + 1);
      if (e < 0) e = code.size();
      QString tag = code.mid(i + 1, e - i - 1);
      // [$€-407] names a currency, while [$-419] carries only a locale because the dash follows
      // the dollar sign at once.
      if (tag.startsWith('$') && tag.size() > 1 && tag[1] != '-') currency = true;
      QString low = tag.toLower();
      // Elapsed-time tags such as [h] or [ss] count as time and leave an h in plain. Other tags
      // are dropped; otherwise the d in [Red] would turn a number into a date.
      if (low == "h" || low == "hh" || low == "m" || low == "mm" || low == "s" || low == "ss") plain += 'h';
      i = e;
    } else if (ch == ';') {
      break;
    } else {
      if (QStringLiteral("$€£¥₽").contains(ch)) currency = true;
      plain += ch;
    }
  }
  QString low = plain.toLower();
  // Dates are tested before currency, so a code with both date letters and a currency sign gives
  // 1. For example, [h]:mm:ss is reduced to h:mm:ss and matches.
  if (low.contains(QRegularExpression(QStringLiteral("[dmyhs]"))) && !low.contains(QLatin1String("general")))
    return 1;
  if (currency) return 2;
  if (plain == QLatin1String("@")) return 3;
  return 0;
}

// Builds the node lists, lookup maps and format kinds that the other methods rely on. Nothing is
// cleared first, so it expects a fresh object. The stored nodes are handles into doc_, which must
// stay alive as long as they are used.
void Styles::load(const QByteArray& xml, const std::string& partName) {
  if (xml.isEmpty()) {
    doc_.load_string(kDefaultStyles);
    modified_ = true;
  } else {
    parseDom(doc_, xml, partName);
  }
  loaded_ = true;
  pugi::xml_node root = doc_.document_element();
  std::string name = root.name();
  // The prefix keeps its colon: a root named x:styleSheet gives "x:". New elements need it to land
  // in the same namespace as the rest of the part.
  std::string prefix = name.find(':') == std::string::npos ? "" : name.substr(0, name.find(':') + 1);
  // Finds a section or creates it before the first listed section that is present, since the
  // format fixes their order. With only fonts and cellXfs in the file, fills is inserted before
  // cellXfs.
  auto ensure = [&](const char* local, const char* before[]) {
    pugi::xml_node n = child(root, local);
    if (n) return n;
    modified_ = true;
    for (int i = 0; before[i]; ++i)
      if (pugi::xml_node b = child(root, before[i])) return root.insert_child_before((prefix + local).c_str(), b);
    return root.append_child((prefix + local).c_str());
  };
  const char* afterNum[] = {"fonts", "fills", "borders", "cellStyleXfs", "cellXfs", nullptr};
  const char* afterFonts[] = {"fills", "borders", "cellStyleXfs", "cellXfs", nullptr};
  const char* afterFills[] = {"borders", "cellStyleXfs", "cellXfs", nullptr};
  const char* afterBorders[] = {"cellStyleXfs", "cellXfs", nullptr};
  const char* afterXfs[] = {"cellStyles", "dxfs", "tableStyles", "colors", "extLst", nullptr};
  // May be a null node. Iterating over it below is harmless, and numFmtId creates the section when
  // a custom code first needs it.
  numFmts_ = child(root, "numFmts");
  fonts_ = ensure("fonts", afterFonts);
  fills_ = ensure("fills", afterFills);
  borders_ = ensure("borders", afterBorders);
  cellXfs_ = ensure("cellXfs", afterXfs);
  (void)afterNum;
  for (pugi::xml_node n : numFmts_.children()) {
    int id = n.attribute("numFmtId").as_int(-1);
    if (id < 0) continue;
    numFmtCodes_[id] = QString::fromUtf8(n.attribute("formatCode").value());
    // Keeps the next free id above those in the file: an entry with id 170 raises it to at least
    // 171.
    nextNumFmtId_ = std::max(nextNumFmtId_, id + 1);
  }
  auto collect = [](pugi::xml_node list, std::vector<pugi::xml_node>& out, std::unordered_map<std::string, int>& seen) {
    for (pugi::xml_node n : list.children()) {
      if (n.type() != pugi::node_element) continue;
      // emplace keeps the first index when two entries have the same text, but the duplicate is
      // still pushed. Vector positions must match the file's own indexes, because cells and
      // formats refer to entries by position.
      seen.emplace(nodeText(n), int(out.size()));
      out.push_back(n);
    }
  };
  collect(fonts_, fontNodes_, fontSeen_);
  collect(fills_, fillNodes_, fillSeen_);
  collect(borders_, borderNodes_, borderSeen_);
  collect(cellXfs_, xfs_, xfSeen_);
  // Guarantees an entry at index 0, which derive falls back to for an index out of range.
  if (xfs_.empty()) {
    pugi::xml_node x = cellXfs_.append_child((prefix + "xf").c_str());
    x.append_attribute("numFmtId") = 0;
    x.append_attribute("fontId") = 0;
    x.append_attribute("fillId") = 0;
    x.append_attribute("borderId") = 0;
    xfs_.push_back(x);
    modified_ = true;
  }
  xfKind_.assign(xfs_.size(), 0);
  for (int i = 0; i < int(xfs_.size()); ++i) classify(i);
}

// Caches the kind of one cell format in xfKind_, growing the vector if needed. A code from the
// file wins over the built-in one, but the reserved id ranges still decide first: id 14 is a date
// whatever code the file gives it.
void Styles::classify(int xf) {
  int id = xfs_[xf].attribute("numFmtId").as_int(0);
  auto it = numFmtCodes_.find(id);
  QString code = it != numFmtCodes_.end() ? it->second : builtinCode(id);
  if (int(xfKind_.size()) <= xf) xfKind_.resize(xf + 1);
  xfKind_[xf] = std::uint8_t(classifyNumberFormat(it != numFmtCodes_.end() && id >= 164 ? 1000 : id, code));
}

// An index out of range or an id without a known code reads as "General". A format with id 5 and
// no entry in the file therefore shows "General", although classify marks it as currency.
QString Styles::numberFormat(int xf) const {
  if (xf < 0 || xf >= int(xfs_.size())) return QStringLiteral("General");
  int id = xfs_[xf].attribute("numFmtId").as_int(0);
  auto it = numFmtCodes_.find(id);
  QString code = it != numFmtCodes_.end() ? it->second : builtinCode(id);
  return code.isEmpty() ? QStringLiteral("General") : code;
}

// Gives equal formats the same number, which derive uses in its cache key. Entries are only
// appended, so a number handed out stays valid.
int Styles::formatIndex(const Format& fmt) {
  for (int i = 0; i < int(formats_.size()); ++i)
    if (formats_[i] == fmt) return i;
  formats_.push_back(fmt);
  return int(formats_.size()) - 1;
}

// Finds the id for a code, trying the file's entries, then the built-in table, and registering a
// new entry last. Apart from "General", codes must match exactly; "0.00%" gives 10 unless the file
// defines that code itself.
int Styles::numFmtId(const QString& code) {
  if (code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) return 0;
  for (const auto& [id, c] : numFmtCodes_)
    if (c == code) return id;
  for (int id = 1; id <= 49; ++id)
    if (builtinCode(id) == code) return id;
  std::string prefix;
  std::string rn = doc_.document_element().name();
  if (rn.find(':') != std::string::npos) prefix = rn.substr(0, rn.find(':') + 1);
  if (!numFmts_) {
    pugi::xml_node root = doc_.document_element();
    // numFmts has to be the first section of the style sheet, hence prepend.
    numFmts_ = root.prepend_child((prefix + "numFmts").c_str());
  }
  int id = nextNumFmtId_++;
  pugi::xml_node n = numFmts_.append_child((prefix + "numFmt").c_str());
  n.append_attribute("numFmtId") = id;
  n.append_attribute("formatCode") = code.toUtf8().constData();
  numFmtCodes_[id] = code;
  numFmts_.remove_attribute("count");
  numFmts_.prepend_attribute("count") = int(numFmtCodes_.size());
  return id;
}

// Returns the index of an identical entry, or copies the item into the list and indexes it. The
// copy lets callers build items in temporary documents. The node vector, the seen map and the
// count attribute must change together, or later indexes would point at the wrong entry.
int Styles::addUnique(pugi::xml_node list, pugi::xml_node item, std::unordered_map<std::string, int>& seen) {
  std::string key = nodeText(item);
  auto it = seen.find(key);
  if (it != seen.end()) return it->second;
  pugi::xml_node added = list.append_copy(item);
  int index = -1;
  if (list == fonts_) { index = int(fontNodes_.size()); fontNodes_.push_back(added); }
  else if (list == fills_) { index = int(fillNodes_.size()); fillNodes_.push_back(added); }
  else if (list == borders_) { index = int(borderNodes_.size()); borderNodes_.push_back(added); }
  else { index = int(xfs_.size()); xfs_.push_back(added); }
  seen.emplace(std::move(key), index);
  int count = 0;
  for (pugi::xml_node n : list.children())
    if (n.type() == pugi::node_element) ++count;
  list.remove_attribute("count");
  list.prepend_attribute("count") = count;
  return index;
}

// Returns the index of a cell format equal to xf with the changes in fmt applied. The source
// format is never edited, since other cells may use it. Each changed part is built in a scratch
// document and passed through addUnique, so repeated requests do not grow the file.
int Styles::derive(int xf, const Format& fmt) {
  if (xf < 0 || xf >= int(xfs_.size())) xf = 0;
  // The format index goes in the high 32 bits and the change set in the low 32: xf 3 with format 2
  // gives 0x0000000300000002.
  std::uint64_t key = (std::uint64_t(std::uint32_t(xf)) << 32) | std::uint32_t(formatIndex(fmt));
  if (auto it = derived_.find(key); it != derived_.end()) return it->second;
  modified_ = true;
  std::string rn = doc_.document_element().name();
  std::string prefix = rn.find(':') == std::string::npos ? "" : rn.substr(0, rn.find(':') + 1);
  pugi::xml_document scratch;
  pugi::xml_node x = scratch.append_copy(xfs_[xf]);
  auto setAttr = [](pugi::xml_node n, const char* name, const char* value) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) a = n.append_attribute(name);
    a = value;
  };
  auto setInt = [&](pugi::xml_node n, const char* name, int v) { setAttr(n, name, std::to_string(v).c_str()); };
  if (fmt.numberFormat) {
    setInt(x, "numFmtId", numFmtId(*fmt.numberFormat));
    setAttr(x, "applyNumberFormat", "1");
  }
  if (fmt.bold || fmt.fontColor || fmt.fontSize) {
    int fid = x.attribute("fontId").as_int(0);
    pugi::xml_document fd;
    // Starts from the font in use so that its name and other properties survive; a font index out
    // of range starts from an empty font.
    pugi::xml_node f = fid >= 0 && fid < int(fontNodes_.size()) ? fd.append_copy(fontNodes_[fid])
                                                                : fd.append_child((prefix + "font").c_str());
    if (fmt.bold) {
      if (*fmt.bold) {
        pugi::xml_node b = orderedChild(f, prefix, "b");
        // A bare b element means bold, whereas a leftover val="0" would switch it off.
        b.remove_attribute("val");
      } else if (pugi::xml_node b = child(f, "b")) {
        f.remove_child(b);
      }
    }
    if (fmt.fontSize) {
      pugi::xml_node sz = orderedChild(f, prefix, "sz");
      char buf[32];
      // %g drops trailing zeros, so 11.0 is written as "11" and 10.5 as "10.5".
      std::snprintf(buf, sizeof buf, "%g", *fmt.fontSize);
      setAttr(sz, "val", buf);
    }
    if (fmt.fontColor) {
      pugi::xml_node c = orderedChild(f, prefix, "color");
      while (c.first_attribute()) c.remove_attribute(c.first_attribute());
      // The old attributes are removed first, because a theme, tint or indexed value left behind
      // would compete with rgb.
      c.append_attribute("rgb") = argb(*fmt.fontColor).c_str();
    }
    setInt(x, "fontId", addUnique(fonts_, f, fontSeen_));
    setAttr(x, "applyFont", "1");
  }
  if (fmt.fillColor) {
    int id = 0;
    // An invalid colour asks for no fill and keeps id 0. In a solid pattern the visible colour is
    // fgColor, not bgColor.
    if (fmt.fillColor->isValid()) {
      pugi::xml_document fd;
      pugi::xml_node fill = fd.append_child((prefix + "fill").c_str());
      pugi::xml_node pf = fill.append_child((prefix + "patternFill").c_str());
      pf.append_attribute("patternType") = "solid";
      pf.append_child((prefix + "fgColor").c_str()).append_attribute("rgb") = argb(*fmt.fillColor).c_str();
      pf.append_child((prefix + "bgColor").c_str()).append_attribute("indexed") = "64";
      id = addUnique(fills_, fill, fillSeen_);
    }
    setInt(x, "fillId", id);
    setAttr(x, "applyFill", "1");
  }
  if (fmt.borders) {
    int bid = x.attribute("borderId").as_int(0);
    pugi::xml_document bd;
    pugi::xml_node b = bd.append_child((prefix + "border").c_str());
    pugi::xml_node old = bid >= 0 && bid < int(borderNodes_.size()) ? borderNodes_[bid] : pugi::xml_node();
    // Border attributes such as diagonalUp carry over, as do the diagonal and inner lines below;
    // the four outer sides are replaced.
    for (pugi::xml_attribute a : old.attributes()) b.append_attribute(a.name()) = a.value();
    for (const char* side : {"left", "right", "top", "bottom"}) {
      pugi::xml_node s = b.append_child((prefix + side).c_str());
      s.append_attribute("style") = "thin";
      s.append_child((prefix + "color").c_str()).append_attribute("indexed") = "64";
    }
    for (const char* rest : {"diagonal", "vertical", "horizontal"}) {
      if (pugi::xml_node o = child(old, rest)) b.append_copy(o);
      else if (std::strcmp(rest, "diagonal") == 0) b.append_child((prefix + rest).c_str());
    }
    setInt(x, "borderId", addUnique(borders_, b, borderSeen_));
    setAttr(x, "applyBorder", "1");
  }
  if (fmt.wrapText) {
    pugi::xml_node al = child(x, "alignment");
    // alignment must come before protection inside an xf, so it is put first.
    if (!al) al = x.prepend_child((prefix + "alignment").c_str());
    if (*fmt.wrapText) setAttr(al, "wrapText", "1");
    else al.remove_attribute("wrapText");
    setAttr(x, "applyAlignment", "1");
  }
  int out = addUnique(cellXfs_, x, xfSeen_);
  // Must follow addUnique, since a new entry has no slot in xfKind_ until classify adds one.
  classify(out);
  derived_[key] = out;
  return out;
}

}  // namespace tv::excel
