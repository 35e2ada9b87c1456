// The workbook: opening by content, the workbook part, shared strings, sheets, saving.
#include "excel/Workbook.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "common/SafeFile.h"
#include "excel/Internal.h"

namespace tv::excel {

namespace {

// openPackage accepts this namespace on the workbook's root element, and new sheets and books are
// written in it.
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kStrictNs = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kRelWorksheet = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* kCtWorksheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
// The limit is 1 GiB. open() checks it before reading, because the whole file is then held in
// memory.
constexpr std::int64_t kMaxFileBytes = 1024LL * 1024 * 1024;

// Relationship types are compared by their tail because the transitional and strict forms of the
// format begin with different addresses but end alike, as in "/worksheet".
bool endsWith(const std::string& s, const char* tail) {
  std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The colon stays in the result, so a caller can put it straight before a local name: "x:workbook"
// gives "x:", and a name without a prefix gives an empty string, which adds nothing.
std::string prefixOf(pugi::xml_node n) {
  std::string name = n.name();
  auto p = name.find(':');
  return p == std::string::npos ? std::string() : name.substr(0, p + 1);
}

// The namespace of an element's name, as declared on the element itself.
std::string namespaceOf(pugi::xml_node n) {
  // A prefix "x:" is looked up as "xmlns:x", an empty one as plain "xmlns". Parents are not
  // searched, which is enough for a root element. A missing declaration reads as an empty string.
  std::string pre = prefixOf(n);
  std::string decl = pre.empty() ? "xmlns" : "xmlns:" + pre.substr(0, pre.size() - 1);
  return n.attribute(decl.c_str()).value();
}

// The relationship types a <sheet> entry may be bound through.
bool isSheetRelationship(const std::string& type) {
  // Sheets without cells are let through here so that books holding them still open. writeTo
  // refuses such a sheet if it was modified.
  for (const char* t : {"/worksheet", "/chartsheet", "/dialogsheet", "/xlMacrosheet", "/xlIntlMacrosheet"})
    if (endsWith(type, t)) return true;
  return false;
}

// Part names in a package are equal regardless of letter case, so "xl/Sheet1.xml" and
// "xl/sheet1.xml" are one part.
bool samePartName(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// An empty result means the package can be written as it is. The other extensions send writeTo
// through the converter; "Report.XLS" gives "xls".
QString legacyExtension(const QString& path) {
  QString ext = QFileInfo(path).suffix().toLower();
  if (ext == "xls" || ext == "ods" || ext == "xlsb") return ext;
  return QString();
}

// The part is built anew from the list, so it carries just the id, type, target and external mark
// of each entry. Values are escaped for use inside quotes.
QByteArray relsXml(const std::vector<Relationship>& rels) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const Relationship& r : rels) {
    out += "<Relationship Id=\"";
    xmlEscape(out, r.id, true);
    out += "\" Type=\"";
    xmlEscape(out, r.type, true);
    out += "\" Target=\"";
    xmlEscape(out, r.target, true);
    out += '"';
    if (r.external) out += " TargetMode=\"External\"";
    out += "/>";
  }
  out += "</Relationships>";
  return QByteArray(out.data(), qsizetype(out.size()));
}

}  // namespace

// ---------------------------------------------------------------------------------------

void WorkbookData::openPackage() {
  // The content types stay in memory as a tree, since stylesLoaded, addSheet and dropPart edit it
  // and writeTo saves it when ctModified is set.
  parseDom(ctDoc, pkg->read("[Content_Types].xml"), "[Content_Types].xml");
  if (!pkg->has("_rels/.rels")) fail(QStringLiteral("Файл книги повреждён: нет описания связей пакета"));
  for (const Relationship& r : readRelationships(pkg->read("_rels/.rels")))
    if (endsWith(r.type, "/officeDocument") && !r.external) workbookPart = resolvePartPath("", r.target);
  // An empty name means no internal relationship led to a workbook; a name the package does not
  // hold is refused in the same way.
  if (workbookPart.empty() || !pkg->has(workbookPart))
    fail(QStringLiteral("Файл не является книгой Excel: %1").arg(path));
  parseDom(wbDoc, pkg->read(workbookPart), workbookPart);
  pugi::xml_node root = wbDoc.document_element();
  if (std::strcmp(localName(root.name()), "workbook") != 0)
    fail(QStringLiteral("Файл не является книгой Excel: %1").arg(path));
  pugi::xml_node pr = child(root, "workbookPr");
  // XML booleans may be written as a digit or a word, so both spellings count as true. A missing
  // element or attribute leaves the flag false.
  date1904 = pr && (std::strcmp(pr.attribute("date1904").value(), "1") == 0 ||
                    std::strcmp(pr.attribute("date1904").value(), "true") == 0);
  // For now this is a position among the <sheet> entries of the XML. The end of this method turns
  // it into an index in sheets.
  if (pugi::xml_node view = child(child(root, "bookViews"), "workbookView"))
    activeTab = view.attribute("activeTab").as_int(0);
  std::string rels = relsPathFor(workbookPart);
  if (pkg->has(rels)) wbRels = readRelationships(pkg->read(rels));
  // A root without a declared namespace is let through; one with a namespace other than the two
  // known ones is refused.
  if (std::string ns = namespaceOf(root); !ns.empty() && ns != kMainNs && ns != kStrictNs)
    fail(QStringLiteral("Книга записана в формате, который программа не читает (предварительная версия "
                        "Office Open XML или "
                        "иное пространство имён): %1")
             .arg(path));
  for (const Relationship& r : wbRels) {
    if (r.external) continue;
    if (endsWith(r.type, "/styles")) stylesPart = resolvePartPath(workbookPart, r.target);
    if (endsWith(r.type, "/sharedStrings")) sstPart = resolvePartPath(workbookPart, r.target);
  }
  // xmlIndex counts each <sheet> element, the passed-over ones too, so it can run ahead of the
  // index in sheets. With entries A, one without an id, and C, C has xmlIndex 2 but becomes
  // sheets[1]; an activeTab of 2 therefore ends as 1.
  int xmlIndex = -1;
  int active = 0;
  for (pugi::xml_node s : child(root, "sheets").children()) {
    if (s.type() != pugi::node_element) continue;
    ++xmlIndex;
    std::string rid;
    for (pugi::xml_attribute a : s.attributes()) {
      std::string an = a.name();
      // The relationship prefix is free to vary, so the attribute is known by its ":id" ending.
      // "sheetId" has no colon and does not match.
      if (an.size() > 3 && endsWith(an, ":id")) rid = a.value();
    }
    QString name = QString::fromUtf8(s.attribute("name").value());
    // An entry without a part (some programs leave one for a removed sheet) has no
    // cells: it is passed over, as other spreadsheet programs do.
    if (rid.empty()) continue;
    auto sd = std::make_unique<SheetData>();
    sd->wb = this;
    sd->name = name;
    sd->xmlIndex = xmlIndex;
    // This points into wbRels, so the list must not change while bound is in use. If an id occurs
    // twice, the later entry is taken.
    const Relationship* bound = nullptr;
    for (const Relationship& r : wbRels)
      if (r.id == rid) bound = &r;
    if (!bound || bound->external) fail(QStringLiteral("Файл книги повреждён: нет листа %1").arg(sd->name));
    if (!isSheetRelationship(bound->type))
      fail(QStringLiteral("Файл книги повреждён: лист %1 связан с частью другого рода").arg(sd->name));
    sd->part = resolvePartPath(workbookPart, bound->target);
    if (sd->part.empty() || !pkg->has(sd->part))
      fail(QStringLiteral("Файл книги повреждён: нет листа %1").arg(sd->name));
    // Two sheets held apart in memory but stored in one part would overwrite each other on saving,
    // so such a book is refused at once.
    for (const auto& other : sheets)
      if (samePartName(other->part, sd->part))
        fail(QStringLiteral("Файл книги повреждён: листы %1 и %2 записаны в одну часть")
                 .arg(other->name, sd->name));
    if (xmlIndex == activeTab) active = int(sheets.size());
    sheets.push_back(std::move(sd));
  }
  if (sheets.empty()) fail(QStringLiteral("В книге нет листов: %1").arg(path));
  // If the entry named as active was passed over or does not exist, active is still 0 and the
  // first sheet is used.
  activeTab = active;
}

// The table is read on first need and kept. A string's position in it is the index that cells
// refer to, so each <si> must add exactly one entry.
void WorkbookData::loadSst() {
  if (sstLoaded) return;
  // A book may have no shared strings at all. The empty table counts as loaded, so the package is
  // not asked again.
  if (sstPart.empty() || !pkg->has(sstPart)) {
    sstLoaded = true;
    return;
  }
  QByteArray raw = pkg->read(sstPart);
  XmlScan s(raw.constData(), raw.constData() + raw.size(), sstPart);
  // The strings gather in a local table and are swapped in at the end, so an error midway leaves
  // the member table and sstLoaded as they were.
  std::vector<QString> sst;
  std::string text;
  bool inSst = false, sstClosed = false;
  for (XmlScan::Token t = s.next(); t != XmlScan::Eof; t = s.next()) {
    // A self-closing element is treated as having no End token of its own, which is why the Start
    // branch sets sstClosed too.
    if (t == XmlScan::End && s.name() == "sst") sstClosed = true;
    if (t != XmlScan::Start) continue;
    if (s.name() == "sst" && !inSst) {
      inSst = true;
      sstClosed = s.selfClosing();
      continue;
    }
    if (!inSst || sstClosed) s.bad();  // what the part holds is no string table
    // Other children, such as extension lists, are skipped whole, so that an <si> inside them
    // cannot shift the indexes.
    if (s.name() != "si") {
      s.skipElement();
      continue;
    }
    text.clear();
    // A self-closing <si/> holds no text but still adds its empty string below, which keeps later
    // indexes in place.
    if (!s.selfClosing()) {
      // Runs joined; phonetic runs (rPh) and their properties left out.
      int depth = 1;
      bool inT = false;
      int phDepth = 0;
      // depth starts at 1 for the <si> itself and reaches 0 at its end tag. Two runs with the
      // texts "ab" and "cd" leave "abcd" in text.
      while (depth > 0) {
        XmlScan::Token x = s.next();
        if (x == XmlScan::Eof) s.bad();
        if (x == XmlScan::Start) {
          if (s.selfClosing()) continue;
          ++depth;
          if (s.name() == "rPh" || s.name() == "phoneticPr") ++phDepth;
          else if (s.name() == "t") inT = true;
        } else if (x == XmlScan::End) {
          --depth;
          if (s.name() == "t") inT = false;
          else if (s.name() == "rPh" || s.name() == "phoneticPr") --phDepth;
        } else if (inT && phDepth == 0) {
          // A <t> inside a phonetic run sets inT as well, so phDepth must also be 0 before text is
          // taken.
          s.appendText(text);
        }
      }
    }
    sst.push_back(cellString(text));
  }
  if (!sstClosed) s.bad();  // the part ends early
  this->sst.swap(sst);
  sstLoaded = true;
}

// Styles are loaded on first need, so a book whose formats are not asked for keeps its style part
// unread. A book without that part gets a default one, registered in the package lists here.
Styles& WorkbookData::stylesLoaded() {
  if (!styles.loaded()) {
    if (!stylesPart.empty() && pkg->has(stylesPart)) {
      styles.load(pkg->read(stylesPart), stylesPart);
    } else {
      styles.load(QByteArray(), "xl/styles.xml");
      stylesPart = "xl/styles.xml";
      // The part is new: it needs its relationship and content type.
      Relationship r;
      // The search starts one past the number of relationships and goes up until an id is free.
      // With rId1, rId3 and rId4 present, n starts at 4, finds it taken and stops at 5. The break
      // leaves before ++n, so n still holds the free number.
      int n = int(wbRels.size()) + 1;
      for (bool taken = true; taken; ++n) {
        taken = false;
        for (auto& x : wbRels)
          if (x.id == "rId" + std::to_string(n)) taken = true;
        if (!taken) break;
      }
      r.id = "rId" + std::to_string(n);
      r.type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
      r.target = "styles.xml";
      if (workbookPart.find('/') != std::string::npos) {
        std::string dir = workbookPart.substr(0, workbookPart.rfind('/'));
        // A relative target is resolved from the workbook's folder. It fits when that folder is
        // "xl"; from another folder the part is named from the package root.
        r.target = dir == "xl" ? "styles.xml" : "/xl/styles.xml";
      }
      wbRels.push_back(r);
      wbRelsModified = true;
      pugi::xml_node o = ctDoc.document_element().append_child("Override");
      o.append_attribute("PartName") = "/xl/styles.xml";
      o.append_attribute("ContentType") = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
      ctModified = true;
    }
  }
  return styles;
}

// Handles are made up to the number of sheets, in the same order, so an index means the same in
// both lists. Each keeps a plain pointer to a SheetData that sheets owns. The index counts from 0
// and is not checked here; callers must do that.
Worksheet& WorkbookData::handle(int index) {
  while (handles.size() < sheets.size()) handles.emplace_back(new Worksheet(sheets[handles.size()].get()));
  return *handles[std::size_t(index)];
}

// sheetIndex is compared with localSheetId, which counts the workbook's sheet entries from 0. A
// name bound to that sheet is shifted as local to it, while one without the attribute is passed as
// not local.
void WorkbookData::shiftDefinedNames(const QString& sheet, int sheetIndex, int atRow, int count) {
  pugi::xml_node names = child(wbDoc.document_element(), "definedNames");
  std::string sn = sheet.toStdString();
  for (pugi::xml_node n : names.children()) {
    std::string f = n.text().get();
    pugi::xml_attribute local = n.attribute("localSheetId");
    std::string t = shiftFormula(f, atRow, count, sn, local && local.as_int(-1) == sheetIndex);
    // Text that comes back the same is not written, so wbModified stays unset and the workbook
    // part need not be saved again.
    if (t != f) {
      n.text().set(t.c_str());
      wbModified = true;
    }
  }
}

// A loaded sheet answers from its own formula tables, which include edits not yet saved. The
// others are searched as raw bytes for an <f> tag, plain, with attributes or prefixed, which
// spares parsing them. A chance match merely asks for a recalculation on opening.
bool WorkbookData::holdsFormulas() {
  for (auto& sh : sheets) {
    if (sh->loaded) {
      if (!sh->formulas.empty() || !sh->patterns.empty()) return true;
      continue;
    }
    QByteArray raw = pkg->read(sh->part);
    if (raw.contains("<f>") || raw.contains("<f ") || raw.contains(":f>") || raw.contains(":f ")) return true;
  }
  return false;
}

// Removes a part together with what refers to it: its own relationships, the entries that target
// it, and its content type. A leftover reference would point at a part the package no longer has.
void WorkbookData::dropPart(const std::string& part) {
  pkg->remove(part);
  if (pkg->has(relsPathFor(part))) pkg->remove(relsPathFor(part));
  // Relationships naming it: the workbook's own (held here) and those of other parts.
  for (auto it = wbRels.begin(); it != wbRels.end();)
    if (!it->external && samePartName(resolvePartPath(workbookPart, it->target), part)) {
      // erase returns the entry after the removed one, so the iterator is advanced in the other
      // branch alone.
      it = wbRels.erase(it);
      wbRelsModified = true;
    } else {
      ++it;
    }
  const std::string wbRelsPart = relsPathFor(workbookPart);
  for (const std::string& name : pkg->names()) {
    // The workbook's list is skipped here because wbRels is its current state and writeTo writes
    // it out; the stored copy may be behind.
    if (!endsWith(name, ".rels") || samePartName(name, wbRelsPart)) continue;
    // "dir/_rels/x.xml.rels" belongs to "dir/x.xml"; "_rels/.rels" to the package.
    std::string dir = name.substr(0, name.rfind('/') + 1);
    if (!endsWith(dir, "_rels/")) continue;
    std::string file = name.substr(name.rfind('/') + 1);
    // The cuts are the lengths of "_rels/" and ".rels". "xl/worksheets/_rels/sheet1.xml.rels"
    // gives "xl/worksheets/" plus "sheet1.xml". "_rels/.rels" gives an empty owner, so its targets
    // are resolved from the package root.
    std::string owner =
        (dir.size() >= 6 ? dir.substr(0, dir.size() - 6) : std::string()) + file.substr(0, file.size() - 5);
    std::vector<Relationship> rels;
    try {
      rels = readRelationships(pkg->read(name));
    } catch (const Error&) {
      continue;  // a part nothing here reads is left as it is
    }
    std::size_t before = rels.size();
    rels.erase(std::remove_if(rels.begin(), rels.end(),
                              [&](const Relationship& r) {
                                return !r.external && samePartName(resolvePartPath(owner, r.target), part);
                              }),
               rels.end());
    // A list that lost nothing is left alone, since relsXml would rewrite it in this program's
    // form.
    if (rels.size() != before) pkg->write(name, relsXml(rels));
  }
  pugi::xml_node types = ctDoc.document_element();
  for (pugi::xml_node o = types.first_child(); o;) {
    // The next sibling is taken first, because a removed node can no longer lead to it.
    pugi::xml_node next = o.next_sibling();
    // Content types name parts with a leading slash, while the package uses names without one.
    // Default entries have no PartName and so do not match.
    if (samePartName("/" + part, o.attribute("PartName").value())) {
      types.remove_child(o);
      ctModified = true;
    }
    o = next;
  }
}

// Adds an empty sheet at the end: a free part name and relationship id are found, then the
// workbook entry, content type and part are made, and last the SheetData. The name is checked
// first, so a refused one changes nothing.
SheetData& WorkbookData::addSheet(const QString& name) {
  for (auto& s : sheets)
    if (s->name.compare(name, Qt::CaseInsensitive) == 0)
      fail(QStringLiteral("Лист с именем %1 уже есть в книге").arg(name));
  // Excel allows at most 31 characters in a sheet name.
  if (name.isEmpty() || name.size() > 31)
    fail(QStringLiteral("Недопустимое имя листа: %1").arg(name));
  // The folder keeps its slash: "xl/workbook.xml" gives "xl/". Without a slash, rfind's npos plus
  // 1 wraps to 0 and the folder is empty.
  std::string dir = workbookPart.substr(0, workbookPart.rfind('/') + 1);
  std::string part;
  int xmlIndex = 0;
  // Part numbers need not follow the sheet count, as a package may hold parts that no entry names.
  // With two sheets and a "sheet3.xml" already there, n goes from 3 to 4.
  for (int n = int(sheets.size()) + 1;; ++n) {
    part = dir + "worksheets/sheet" + std::to_string(n) + ".xml";
    if (!pkg->has(part)) {
      std::string target = "worksheets/sheet" + std::to_string(n) + ".xml";
      Relationship r;
      // Relationship ids are numbered apart from parts, so the id may end higher than the sheet's
      // number.
      for (int k = n;; ++k) {
        bool taken = false;
        for (auto& x : wbRels)
          if (x.id == "rId" + std::to_string(k)) taken = true;
        if (!taken) {
          r.id = "rId" + std::to_string(k);
          break;
        }
      }
      r.type = kRelWorksheet;
      r.target = target;
      wbRels.push_back(r);
      wbRelsModified = true;
      pugi::xml_node root = wbDoc.document_element();
      std::string pre = prefixOf(root);
      pugi::xml_node sh = child(root, "sheets");
      int maxId = 0;
      // sheetId must be unique but need not follow the order of the sheets, so the new one is one
      // above the highest. Ids 1 and 7 lead to 8.
      for (pugi::xml_node s : sh.children()) maxId = std::max(maxId, s.attribute("sheetId").as_int(0));
      // The relationship namespace's prefix on the workbook element.
      std::string rp;
      // The prefix is found by the namespace it stands for, as a book need not call it "r". Adding
      // 6 skips "xmlns:".
      for (pugi::xml_attribute a : root.attributes())
        if (std::strcmp(a.value(), kRelNs) == 0 && std::strncmp(a.name(), "xmlns:", 6) == 0) rp = a.name() + 6;
      if (rp.empty()) {
        rp = "tvr";
        root.append_attribute("xmlns:tvr") = kRelNs;
      }
      // Counted before the new entry is added, so the count is that entry's position from 0.
      // Entries that openPackage passed over are included, as they are in its own numbering.
      xmlIndex = int(std::count_if(sh.children().begin(), sh.children().end(),
                                   [](pugi::xml_node x) { return x.type() == pugi::node_element; }));
      // The entry takes the root's prefix so that it falls in the same namespace as its
      // neighbours.
      pugi::xml_node s = sh.append_child((pre + "sheet").c_str());
      s.append_attribute("name") = name.toUtf8().constData();
      s.append_attribute("sheetId") = maxId + 1;
      s.append_attribute((rp + ":id").c_str()) = r.id.c_str();
      wbModified = true;
      pugi::xml_node o = ctDoc.document_element().append_child("Override");
      o.append_attribute("PartName") = ("/" + part).c_str();
      o.append_attribute("ContentType") = kCtWorksheet;
      ctModified = true;
      std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet xmlns=\"") +
                        kMainNs + "\" xmlns:r=\"" + kRelNs +
                        "\"><dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
                        "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
                        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
                        "</worksheet>";
      pkg->write(part, QByteArray(xml.data(), qsizetype(xml.size())));
      break;
    }
  }
  auto sd = std::make_unique<SheetData>();
  sd->wb = this;
  sd->name = name;
  sd->part = part;
  sd->xmlIndex = xmlIndex;
  sheets.push_back(std::move(sd));
  // The reference stays good when the vector grows, because the vector moves its pointers and not
  // the sheets they own.
  return *sheets.back();
}

// First brings the package up to date, then writes it to disk. Sheets and styles come before the
// three shared parts, since the recalculation mark and the removal of the calculation chain still
// change the workbook, its relationships and the content types.
void WorkbookData::writeTo(const QString& target) {
  bool anySheet = false;
  for (auto& s : sheets)
    if (s->modified) {
      if (std::strcmp(localName(s->worksheet().name()), "worksheet") != 0)
        fail(QStringLiteral("Лист %1 не является листом с ячейками").arg(s->name));
      // The callbacks keep this plain pointer and not the loop's reference, which ends with each
      // turn. The sheet must live as long as the package may call them.
      SheetData* sheet = s.get();
      pkg->write(
          s->part, [sheet] { return sheet->writer(); }, sheet->sizeHint(),
          [sheet] { return sheet->slices(); });
      anySheet = true;
    }
  if (styles.loaded() && styles.modified()) pkg->write(stylesPart, styles.save());
  // Values written into a book with formulas make the formulas' cached results stale.
  if (!needRecalc && valuesChanged && holdsFormulas()) needRecalc = true;
  if (needRecalc) {
    // Excel and LibreOffice compute every formula anew on opening.
    pugi::xml_node root = wbDoc.document_element();
    pugi::xml_node calc = child(root, "calcPr");
    if (!calc) {
      // The format fixes the order of the workbook's children, and calcPr belongs after these
      // four. The loop keeps the last one present: with sheets and definedNames, it goes after
      // definedNames.
      pugi::xml_node after;
      for (const char* n : {"sheets", "functionGroups", "externalReferences", "definedNames"})
        if (pugi::xml_node x = child(root, n)) after = x;
      calc = after ? root.insert_child_after((prefixOf(root) + "calcPr").c_str(), after)
                   : root.append_child((prefixOf(root) + "calcPr").c_str());
    }
    // The attribute is added just when missing, as a second one of the same name would make the
    // XML malformed.
    if (!calc.attribute("fullCalcOnLoad")) calc.append_attribute("fullCalcOnLoad");
    calc.attribute("fullCalcOnLoad") = "1";
    wbModified = true;
  }
  if (anySheet || needRecalc) {
    // The calculation chain lists the formula cells; it may no longer match them, and
    // Excel rebuilds it, so it goes, with every relationship and content type naming it.
    std::vector<std::string> chains;
    // The names are collected first because dropPart erases from wbRels, which would break a loop
    // running over it.
    for (const Relationship& r : wbRels)
      if (endsWith(r.type, "/calcChain") && !r.external)
        chains.push_back(resolvePartPath(workbookPart, r.target));
    for (const std::string& part : chains) dropPart(part);
  }
  needRecalc = valuesChanged = false;
  // These three come after the steps above, which may still have set their flags. A part whose
  // flag is unset keeps the bytes the package already holds.
  if (wbModified) pkg->write(workbookPart, saveDom(wbDoc));
  if (wbRelsModified) pkg->write(relsPathFor(workbookPart), relsXml(wbRels));
  if (ctModified) pkg->write("[Content_Types].xml", saveDom(ctDoc));
  for (auto& s : sheets) s->modified = false;
  wbModified = wbRelsModified = ctModified = false;
  // Parts written stay in memory and are compared no more: a later save rewrites them
  // only when they change again.

  QFileInfo fi(target);
  QDir dir = fi.absoluteDir();
  if (!dir.exists()) fail(QStringLiteral("Папка для сохранения не существует: %1").arg(dir.path()));
  // What earlier saves left when they were killed goes first.
  safefile::removeStaleTemps(dir.path());
  // Written beside the target, synced, and renamed over it (see SafeFile.h). The held
  // temporary file keeps every clean-up away from the package while it is written.
  const QString held = safefile::tempFor(target);
  const QString tmp = safefile::packageFor(held);
  // The clean-up runs on every way out, a thrown error included. It holds references, so it is
  // declared after both strings and destroyed before them.
  struct Release {
    const QString& held;
    const QString& tmp;
    ~Release() {
      QFile::remove(tmp);  // nothing when the save went through
      QFile::remove(held);
      safefile::release(held);
    }
  } release{held, tmp};
  QString legacy = legacyExtension(target);
  if (legacy.isEmpty()) {
    pkg->saveTo(tmp, target);
  } else {
    // The converter needs a real .xlsx to read, so the package goes to a private folder first and
    // the result is copied to tmp. The folder and its files go when work leaves this block.
    QTemporaryDir work(QDir::tempPath() + "/tv-excel-XXXXXX");
    if (!work.isValid()) fail(QStringLiteral("Не удалось создать рабочую папку для преобразования книги"));
    QString base = QFileInfo(target).completeBaseName();
    // A target named just ".xls" has no base name, and the file in the working folder still needs
    // one.
    if (base.isEmpty()) base = "book";
    QString xlsx = work.filePath(base + ".xlsx");
    pkg->saveTo(xlsx, target);
    QString produced = convertWithOffice(xlsx, legacy, work.path(), options, false);
    // QFile::copy does not overwrite, so anything already at tmp has to go first.
    QFile::remove(tmp);
    if (!QFile::copy(produced, tmp)) fail(QStringLiteral("Не удалось записать файл %1").arg(target));
  }
  // The saved book keeps the mode of the one it replaces.
  QString why;
  if (!safefile::commit(tmp, fi.absoluteFilePath(), safefile::kSharedFile, &why)) {
    // The exact reason goes to the log, while the caller gets a message meant for the user.
    qWarning("excel: renaming the saved package over %s failed: %s", qPrintable(target), qPrintable(why));
    fail(QStringLiteral("Не удалось сохранить книгу %1: файл занят или нет прав на запись").arg(target));
  }
}

// ---------------------------------------------------------------------------------------

Workbook::Workbook(std::unique_ptr<WorkbookData> d) : d_(std::move(d)) {}
// These are defined here, where WorkbookData is complete, as the unique_ptr must be able to
// destroy it. A moved-from Workbook holds no data and can be assigned to or destroyed, but its
// other methods must not be called.
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

static QString passwordProtected(const QString& path) {
  return QStringLiteral("Книга защищена паролем и не может быть открыта: %1").arg(path);
}

// The length is tested first because memcmp reads eight bytes. The literal's closing zero is not
// compared.
static bool isOle2(const QByteArray& b) {
  static const char magic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  return b.size() >= 8 && std::memcmp(b.constData(), magic, 8) == 0;
}

// Names inside such a file are stored as UTF-16 with the low byte first, so each ASCII letter is
// followed by a zero byte: "AB" is sought as A, 0, B, 0.
static bool containsUtf16(const QByteArray& b, const char* ascii) {
  QByteArray needle;
  for (const char* p = ascii; *p; ++p) {
    needle.append(*p);
    needle.append('\0');
  }
  return b.contains(needle);
}

// The format is judged by content and not by the extension. An .xlsx package is used directly; a
// known other format sets convertFrom and goes through the converter first. Both ways end in
// openPackage.
Workbook Workbook::open(const QString& path, const OpenOptions& options) {
  QFileInfo fi(path);
  if (!fi.exists()) fail(QStringLiteral("Файл не найден: %1").arg(path));
  if (fi.isDir()) fail(QStringLiteral("Это папка, а не файл книги: %1").arg(path));
  if (fi.size() > kMaxFileBytes) fail(QStringLiteral("Файл книги слишком велик: %1").arg(path));
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("Нет доступа к файлу: %1").arg(path));
  QByteArray bytes = f.readAll();
  f.close();
  if (bytes.isEmpty()) fail(QStringLiteral("Файл пуст: %1").arg(path));

  safefile::removeStaleTemps(fi.absolutePath());  // what killed saves left beside it
  auto d = std::make_unique<WorkbookData>();
  d->path = fi.absoluteFilePath();
  d->options = options;
  QString convertFrom;  // the extension the converter is to read
  bool html = false, encrypted = false;
  if (bytes.startsWith("PK")) {
    auto pkg = Package::fromBytes(bytes, path);
    if (pkg->has("mimetype") && pkg->read("mimetype").startsWith("application/vnd.oasis.opendocument")) {
      convertFrom = "ods";
    } else {
      std::string wbPart;
      // This look at the relationships just tells a binary workbook from an XML one; openPackage
      // finds the part again for its own use.
      if (pkg->has("_rels/.rels"))
        for (const Relationship& r : readRelationships(pkg->read("_rels/.rels")))
          if (endsWith(r.type, "/officeDocument")) wbPart = resolvePartPath("", r.target);
      if (endsWith(wbPart, ".bin")) convertFrom = "xlsb";
      else if (wbPart.empty()) fail(QStringLiteral("Файл не является книгой Excel: %1").arg(path));
      else d->pkg = std::move(pkg);
    }
  } else if (isOle2(bytes)) {
    if (containsUtf16(bytes, "EncryptedPackage")) {
      // An encrypted package. Excel's default password (of "read-only recommended"
      // files) opens in Excel and LibreOffice without asking: LibreOffice tries it, and
      // a file with a real password fails its conversion.
      if (findSoffice(options).isEmpty()) fail(passwordProtected(path));
      encrypted = true;
      convertFrom = "xlsx";
    } else {
      convertFrom = "xls";
    }
  } else {
    // The marks are sought in the first 8192 bytes, lower-cased, so the needles must be lower case
    // as well.
    QByteArray head = bytes.left(8192).toLower();
    if (head.contains("<html") || head.contains("<table") || head.contains("<!doctype html")) {
      convertFrom = "html";
      html = true;
    } else if (head.contains("urn:schemas-microsoft-com:office:spreadsheet")) {
      convertFrom = "xml";
    } else {
      fail(QStringLiteral("Неизвестный формат файла, это не книга Excel: %1").arg(path));
    }
  }
  if (!convertFrom.isEmpty()) {
    // Through the converter into a private folder, then worked on as .xlsx.
    if (findSoffice(options).isEmpty()) fail(QString::fromUtf8(kNoExcelMessage));
    QTemporaryDir work(QDir::tempPath() + "/tv-excel-XXXXXX");
    if (!work.isValid()) fail(QStringLiteral("Не удалось создать рабочую папку для преобразования книги"));
    // The copy gets the extension that fits its content, whatever the file was called: an HTML
    // table named "report.xls" becomes "source.html".
    QString input = work.filePath("source." + convertFrom);
    if (!QFile::copy(path, input)) fail(QStringLiteral("Не удалось скопировать книгу для преобразования: %1").arg(path));
    QString produced;
    try {
      produced = convertWithOffice(input, "xlsx", work.path(), options, html);
    } catch (const Error&) {
      // For an encrypted book a failed conversion is reported as a password problem; for others
      // the converter's own error goes on.
      if (encrypted) fail(passwordProtected(path));
      throw;
    }
    QFile out(produced);
    if (!out.open(QIODevice::ReadOnly)) fail(QStringLiteral("Не удалось преобразовать книгу: %1").arg(path));
    // The result is read into memory here because the working folder is deleted at the end of this
    // block.
    QByteArray converted = out.readAll();
    d->pkg = Package::fromBytes(converted, path);
    // path still names the original file, so save() goes back there and writeTo picks the format
    // by its extension. legacyFormat marks that the package bytes are the converter's and not the
    // file's.
    d->legacyFormat = convertFrom;
  }
  d->openPackage();
  return Workbook(std::move(d));
}

// Builds a minimal book part by part and then opens it like one read from disk, so both kinds
// start in the same state. path stays empty, and save() refuses until saveAs has given it a name.
Workbook Workbook::create(const QString& firstSheetName, const OpenOptions& options) {
  auto d = std::make_unique<WorkbookData>();
  d->options = options;
  d->pkg = Package::empty();
  auto put = [&](const char* name, const std::string& xml) {
    d->pkg->write(name, QByteArray(xml.data(), qsizetype(xml.size())));
  };
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  // The parts named here must match those written below, and a part added to one has to be added
  // to the other.
  put("[Content_Types].xml",
      decl +
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
          "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + std::string(kCtWorksheet) + "\"/>"
          "<Override PartName=\"/xl/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
          "<Override PartName=\"/docProps/app.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
          "</Types>");
  put("_rels/.rels",
      decl +
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"xl/workbook.xml\"/>"
          "<Relationship Id=\"rId2\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
          "Target=\"docProps/app.xml\"/></Relationships>");
  put("docProps/app.xml",
      decl + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
             "<Application>Tarvelin</Application></Properties>");
  // The name goes into a quoted attribute, so its special characters have to be escaped first.
  std::string sheetName;
  xmlEscape(sheetName, firstSheetName, true);
  put("xl/workbook.xml", decl + "<workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs +
                             "\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets><sheet name=\"" +
                             sheetName + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  // rId1 must be the id that the <sheet> entry above carries, as openPackage joins the two by it.
  put("xl/_rels/workbook.xml.rels",
      decl +
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + std::string(kRelWorksheet) + "\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"styles.xml\"/></Relationships>");
  put("xl/worksheets/sheet1.xml",
      decl + "<worksheet xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs +
          "\"><dimension ref=\"A1\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
          "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
          "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
          "</worksheet>");
  // Loading empty bytes gives the default styles, the same way stylesLoaded fills in a missing
  // part. The object serves just to produce the bytes; the book's own styles are read from them
  // later.
  Styles probe;
  probe.load(QByteArray(), "xl/styles.xml");
  d->pkg->write("xl/styles.xml", probe.save());
  d->openPackage();
  return Workbook(std::move(d));
}

bool Workbook::canConvertLegacy(const OpenOptions& options) { return !findSoffice(options).isEmpty(); }

QString Workbook::path() const { return d_->path; }
int Workbook::sheetCount() const { return int(d_->sheets.size()); }
QStringList Workbook::sheetNames() const {
  QStringList out;
  for (auto& s : d_->sheets) out << s->name;
  return out;
}
// Callers count sheets from 1, the lists inside from 0. Numbers out of range end in an error, so
// handle gets a valid index.
Worksheet& Workbook::sheet(int index) {
  if (index < 1 || index > int(d_->sheets.size()))
    fail(QStringLiteral("В книге нет листа номер %1").arg(index));
  return d_->handle(index - 1);
}
// Letter case is ignored, in step with addSheet, which refuses names that differ in case alone.
Worksheet& Workbook::sheet(const QString& name) {
  for (int i = 0; i < int(d_->sheets.size()); ++i)
    if (d_->sheets[std::size_t(i)]->name.compare(name, Qt::CaseInsensitive) == 0) return d_->handle(i);
  fail(QStringLiteral("В книге нет листа %1").arg(name));
}
// openPackage has already turned activeTab into an index in sheets, and addSheet appends at the
// end, so the index still fits after a sheet is added.
Worksheet& Workbook::activeSheet() { return d_->handle(d_->activeTab); }
int Workbook::activeSheetIndex() const { return d_->activeTab + 1; }
Worksheet& Workbook::addSheet(const QString& name) {
  d_->addSheet(name);
  return d_->handle(int(d_->sheets.size()) - 1);
}

// True when the book still stands for exactly these bytes: not converted, package untouched, same
// source, and no change waiting in memory. The comparison with the source bytes is needed because
// the file may have changed since it was opened.
bool Workbook::isUnchangedReadOf(const QByteArray& fileBytes) const {
  const WorkbookData& d = *d_;
  if (!d.pkg || !d.legacyFormat.isEmpty() || !d.pkg->untouched() || d.pkg->sourceBytes() != fileBytes)
    return false;
  // These edits are held outside the package until writeTo, so untouched() alone would not show
  // them.
  if (d.wbModified || d.ctModified || d.wbRelsModified || d.needRecalc || d.valuesChanged ||
      d.styles.modified())
    return false;
  for (const auto& s : d.sheets)
    if (s->modified) return false;
  return true;
}

// Nothing is written or read; the next save() simply goes to the new path.
void Workbook::moveToCopy(const QString& path) { d_->path = QFileInfo(path).absoluteFilePath(); }

void Workbook::save() {
  if (d_->path.isEmpty()) fail(QStringLiteral("Книга ещё не сохранялась: укажите имя файла"));
  d_->writeTo(d_->path);
}

// A name without an extension gets one: "book" becomes "book.xlsx". The path changes after the
// write has succeeded, so a failed save leaves the book tied to its old file. It is stored as
// absolute, so a later change of the working folder does not matter.
void Workbook::saveAs(const QString& path) {
  QString p = path;
  if (QFileInfo(p).suffix().isEmpty()) p += ".xlsx";
  d_->writeTo(p);
  d_->path = QFileInfo(p).absoluteFilePath();
}

}  // namespace tv::excel
