// XML helpers of the workbook layer: a pull scanner for big parts, entity decoding and
// escaping, DOM parsing of small parts, relationships and part paths.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <unordered_set>

#include "excel/Internal.h"

namespace tv::excel {

static QString partQ(const std::string& part) { return QString::fromStdString(part); }

// The search runs over the raw bytes of the whole part, so the two markers are refused even inside
// a comment or a CDATA section. Ordinary text cannot trip it, because there the "<" is written
// "&lt;". It must run before the parser sees the data.
void checkNoDtd(const char* data, std::size_t size, const std::string& partName) {
  std::string_view v(data, size);
  if (v.find("<!DOCTYPE") != std::string_view::npos || v.find("<!ENTITY") != std::string_view::npos)
    fail(QStringLiteral("Файл книги отклонён: часть %1 содержит описание типа документа (DTD)")
             .arg(partQ(partName)));
}

// Whitespace-only text is kept just where it is the sole content of an element: "<t> </t>" keeps
// its space, while the indentation between elements is dropped. parse_default also drops comments
// and processing instructions, so a part that goes through here and back through saveDom() loses
// them. The tree holds its own copy of the bytes, so `xml` need not outlive it.
void parseDom(pugi::xml_document& doc, const QByteArray& xml, const std::string& partName) {
  checkNoDtd(xml.constData(), std::size_t(xml.size()), partName);
  pugi::xml_parse_result r =
      doc.load_buffer(xml.constData(), std::size_t(xml.size()), pugi::parse_default | pugi::parse_ws_pcdata_single,
                      pugi::encoding_auto);
  if (!r)
    fail(QStringLiteral("Файл книги повреждён: ошибка разбора %1 (%2)")
             .arg(partQ(partName), QString::fromUtf8(r.description())));
}

// Parses several pieces as one document, for a caller that has the text of a part in separate
// stretches. The pieces need not be well-formed alone; their concatenation in the given order must
// be.
void parseDomJoined(pugi::xml_document& doc, std::initializer_list<std::string_view> pieces,
                    const std::string& partName) {
  std::size_t size = 0;
  for (std::string_view p : pieces) {
    checkNoDtd(p.data(), p.size(), partName);
    size += p.size();
  }
  // The buffer has to come from pugixml's own allocator, since load_buffer_inplace_own() takes it
  // over and frees it with the matching function, after a failed parse too. At least one byte is
  // requested, so that a null result can mean nothing but lack of memory.
  char* buf = static_cast<char*>(pugi::get_memory_allocation_function()(size ? size : 1));
  if (!buf) throw std::bad_alloc();
  std::size_t at = 0;
  for (std::string_view p : pieces) {
    std::memcpy(buf + at, p.data(), p.size());
    at += p.size();
  }
  pugi::xml_parse_result r =
      doc.load_buffer_inplace_own(buf, size, pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
  if (!r)
    fail(QStringLiteral("Файл книги повреждён: ошибка разбора %1 (%2)")
             .arg(partQ(partName), QString::fromUtf8(r.description())));
}

namespace {
struct StringWriter : pugi::xml_writer {
  QByteArray out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), qsizetype(size)); }
};
}  // namespace

QByteArray saveDom(const pugi::xml_document& doc) {
  StringWriter w;
  // The declaration is written by hand and pugixml's default one is switched off below, so the
  // part gets exactly one. format_raw adds no line breaks or indentation, which could otherwise
  // end up as content.
  w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return w.out;
}

// Looks at direct children only and returns the first match. Without a match the result is a null
// node, on which further pugixml calls are harmless: a loop over its children simply does not run.
pugi::xml_node child(pugi::xml_node parent, const char* local) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && std::strcmp(localName(n.name()), local) == 0) return n;
  return {};
}

// ---------------------------------------------------------------------------------------

[[noreturn]] void XmlScan::bad() const {
  fail(QStringLiteral("Файл книги повреждён: ошибка разбора %1").arg(partQ(part_)));
}

static inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first `c` in [p, end), or `end`: looked for by hand in the first bytes, as the
// values and texts of sheet XML are mostly a few characters long.
static inline const char* findChar(const char* p, const char* end, char c) {
  for (const char* stop = std::min(end, p + 16); p < stop; ++p)
    if (*p == c) return p;
  // Up to 16 bytes have been looked at by now; a shorter range is finished, a longer one goes on
  // with memchr.
  if (p >= end) return end;
  const void* q = std::memchr(p, c, std::size_t(end - p));
  return q ? static_cast<const char*>(q) : end;
}

static inline bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Moves to the next token and leaves its details in the members: text_ and cdata_ for Text, name_
// for End, name_, attrs_ and selfClosing_ for Start. A self-closing tag gives a Start and no End.
// The views point into the scanned buffer, which must stay alive and unchanged while they are
// used. Nesting is not checked here: an End is reported without comparing it with the open Start.
XmlScan::Token XmlScan::next() {
  for (;;) {
    // The end of the data is reported even inside an open element; a caller that expects a closing
    // tag has to treat Eof there as damage, as skipElement() does.
    if (p_ >= end_) return Eof;
    if (*p_ != '<') {
      const char* s = p_;
      p_ = findChar(p_, end_, '<');
      // The text is handed over raw, references undecoded; appendText() decodes it. Whitespace
      // between tags arrives as Text too.
      text_ = std::string_view(s, std::size_t(p_ - s));
      cdata_ = false;
      return Text;
    }
    std::size_t left = std::size_t(end_ - p_);
    // Comments are passed over without a token, so "ab<!--x-->cd" comes as two Text tokens, "ab"
    // and "cd". Callers must append the pieces rather than keep the last one.
    if (left >= 4 && std::memcmp(p_, "<!--", 4) == 0) {
      std::string_view rest(p_ + 4, left - 4);
      auto e = rest.find("-->");
      if (e == std::string_view::npos) bad();
      p_ += 4 + e + 3;
      continue;
    }
    if (left >= 9 && std::memcmp(p_, "<![CDATA[", 9) == 0) {
      std::string_view rest(p_ + 9, left - 9);
      auto e = rest.find("]]>");
      if (e == std::string_view::npos) bad();
      text_ = rest.substr(0, e);
      cdata_ = true;
      p_ += 9 + e + 3;
      return Text;
    }
    // This test must follow those for comments and CDATA, which begin with "<!" as well; whatever
    // else begins so is refused.
    if (left >= 2 && p_[1] == '!')
      fail(QStringLiteral("Файл книги отклонён: часть %1 содержит описание типа документа (DTD)")
               .arg(partQ(part_)));
    if (left >= 2 && p_[1] == '?') {
      std::string_view rest(p_ + 2, left - 2);
      auto e = rest.find("?>");
      if (e == std::string_view::npos) bad();
      p_ += 2 + e + 2;
      continue;
    }
    if (left >= 2 && p_[1] == '/') {
      const char* s = p_ + 2;
      const char* q = s;
      const char* colon = nullptr;  // the local name follows the first one
      for (; q < end_ && *q != '>' && !isSpace(*q); ++q)
        if (*q == ':' && !colon) colon = q;
      // The prefix is cut off: "</x:row>" gives "row", the same name its start tag gives.
      if (colon) s = colon + 1;
      name_ = std::string_view(s, std::size_t(q - s));
      while (q < end_ && *q != '>') ++q;
      if (q >= end_) bad();
      p_ = q + 1;
      return End;
    }
    // A start tag.
    const char* q = p_ + 1;
    const char* s = q;
    const char* colon = nullptr;
    for (; q < end_ && *q != '>' && *q != '/' && !isSpace(*q); ++q)
      if (*q == ':' && !colon) colon = q;
    if (q == s || q >= end_) bad();
    name_ = colon ? std::string_view(colon + 1, std::size_t(q - colon - 1)) : std::string_view(s, std::size_t(q - s));
    attrs_.clear();
    selfClosing_ = false;
    for (;;) {
      while (q < end_ && isSpace(*q)) ++q;
      if (q >= end_) bad();
      if (*q == '>') {
        ++q;
        break;
      }
      // A slash between attributes is accepted only as part of "/>".
      if (*q == '/') {
        if (q + 1 >= end_ || q[1] != '>') bad();
        selfClosing_ = true;
        q += 2;
        break;
      }
      const char* an = q;
      while (q < end_ && *q != '=' && !isSpace(*q) && *q != '>' && *q != '/') ++q;
      std::string_view aname(an, std::size_t(q - an));
      while (q < end_ && isSpace(*q)) ++q;
      if (q >= end_ || *q != '=') bad();
      ++q;
      while (q < end_ && isSpace(*q)) ++q;
      if (q >= end_ || (*q != '"' && *q != '\'')) bad();
      char quote = *q++;
      const char* vs = q;
      // The value runs to the same kind of quote that opened it, so a ">" or the other quote
      // inside it does not end the tag.
      const char* ve = findChar(q, end_, quote);
      if (ve == end_) bad();
      attrs_.emplace_back(aname, std::string_view(vs, std::size_t(ve - vs)));
      q = ve + 1;
    }
    p_ = q;
    return Start;
  }
}

// Finds an attribute by its full name or by its name after a prefix: attr("id") matches
// r:id="rId3" but not sheetId="1", as no colon stands before the ending. The first match in
// written order wins. Namespace declarations such as xmlns:r are not taken for an attribute "r".
// The value is still raw and needs decoding; `found` tells a missing attribute from an empty one.
std::string_view XmlScan::attr(std::string_view local, bool* found) const {
  for (const auto& [n, v] : attrs_) {
    if (sameName(n, local) || (n.size() > local.size() && n[n.size() - local.size() - 1] == ':' &&
                       n.substr(n.size() - local.size()) == local && n.substr(0, 5) != "xmlns")) {
      if (found) *found = true;
      return v;
    }
  }
  if (found) *found = false;
  return {};
}

// To be called right after a Start, before another next(); it consumes everything through the
// matching End and overwrites name_ and attrs_. For "<a><b/><c></c></a>" after the Start of a, the
// depth goes 1, 1 at b, 2 at c, 1, then 0 at the last tag.
void XmlScan::skipElement() {
  if (selfClosing_) return;
  int depth = 1;
  while (depth > 0) {
    Token t = next();
    if (t == Eof) bad();
    if (t == Start && !selfClosing_) ++depth;
    if (t == End) --depth;
  }
}

// ---------------------------------------------------------------------------------------

static void appendUtf8(std::string& out, unsigned cp) {
  // Each continuation byte takes six bits: U+0416 becomes D0 96. A value of 0x110000 or more
  // appends nothing.
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x110000) {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// Literal text as XML reads it: a CR LF pair or a lone CR is one line feed. Character
// references ("&#13;") are not literal and stay what they say.
static void appendLiteral(std::string& out, std::string_view raw) {
  for (;;) {
    std::size_t cr = raw.find('\r');
    if (cr == std::string_view::npos) {
      out.append(raw);
      return;
    }
    out.append(raw.substr(0, cr));
    out.push_back('\n');
    raw.remove_prefix(cr + 1);
    // The line feed of a CR LF pair is already written, so its own LF is dropped: "a\r\nb\rc"
    // becomes "a\nb\nc".
    if (!raw.empty() && raw.front() == '\n') raw.remove_prefix(1);
  }
}

void xmlDecode(std::string_view raw, std::string& out) {
  out.clear();
  xmlDecodeAppend(raw, out);
}

void xmlDecodeAppend(std::string_view raw, std::string& out) {
  std::size_t i = 0, n = raw.size();
  // This is room enough, as no reference decodes to more bytes than it takes up.
  out.reserve(out.size() + n);
  while (i < n) {
    char ch = raw[i];
    if (ch != '&') {
      std::size_t j = raw.find('&', i);
      if (j == std::string_view::npos) j = n;
      appendLiteral(out, raw.substr(i, j - i));
      i = j;
      continue;
    }
    std::size_t semi = raw.find(';', i);
    // An "&" with no ";" within 12 bytes is taken as a plain character. The longest reference
    // needed, "&#x10FFFF;", has its ";" 9 bytes on.
    if (semi == std::string_view::npos || semi - i > 12) {
      out.push_back('&');
      ++i;
      continue;
    }
    std::string_view ent = raw.substr(i + 1, semi - i - 1);
    if (ent == "lt") out.push_back('<');
    else if (ent == "gt") out.push_back('>');
    else if (ent == "amp") out.push_back('&');
    else if (ent == "quot") out.push_back('"');
    else if (ent == "apos") out.push_back('\'');
    else if (!ent.empty() && ent[0] == '#') {
      // "&#x41;" gives 4 * 16 + 1 = 65, "A". A wrong digit yields U+FFFD. The range is checked
      // after each digit, so a long row of digits cannot overflow cp.
      unsigned cp = 0;
      bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
      for (std::size_t k = hex ? 2 : 1; k < ent.size(); ++k) {
        char c = ent[k];
        unsigned d;
        if (c >= '0' && c <= '9') d = unsigned(c - '0');
        else if (hex && c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
        else { cp = 0xFFFD; break; }
        cp = cp * (hex ? 16 : 10) + d;
        if (cp > 0x10FFFF) { cp = 0xFFFD; break; }
      }
      appendUtf8(out, cp);
    } else {
      out.append(raw.substr(i, semi - i + 1));  // not an XML entity: kept as written
    }
    i = semi + 1;
  }
}

static bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Cell strings carry characters that XML cannot hold as "_xHHHH_".
static QString decodeEscapes(const std::string& s) {
  if (s.find("_x") == std::string::npos) return QString::fromUtf8(s.data(), qsizetype(s.size()));
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && isHex(s[i + 2]) && isHex(s[i + 3]) &&
        isHex(s[i + 4]) && isHex(s[i + 5]) && s[i + 6] == '_') {
      appendUtf8(out, unsigned(std::stoul(s.substr(i + 2, 4), nullptr, 16)));
      // Scanning resumes behind the escape, so its result is not decoded again: "_x005F_x000D_"
      // gives the literal text "_x000D_", the reverse of what xmlEscape() writes.
      i += 7;
    } else {
      out.push_back(s[i++]);
    }
  }
  return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QString xmlDecodeQ(std::string_view raw) {
  // The buffer is reused by each call on the thread to save allocations; the returned QString has
  // its own copy.
  thread_local std::string buf;
  xmlDecode(raw, buf);
  return decodeEscapes(buf);
}

// For text already collected through appendText(). The escapes are decoded on the joined string,
// so one that was split between two Text tokens is still recognised.
QString cellString(const std::string& decoded) { return decodeEscapes(decoded); }

void XmlScan::appendText(std::string& out) const {
  // References have no meaning in CDATA, so "&amp;" stays five characters there; line ends are
  // unified in both cases.
  if (cdata_)
    appendLiteral(out, text_);
  else
    xmlDecodeAppend(text_, out);
}

// Appends to `out` the form that xmlDecode() and decodeEscapes() turn back into `s`. In attributes
// tabs and line feeds go out as references, because a parser reads literal ones as spaces. A
// carriage return is a reference everywhere, as a literal one would come back as a line feed.
void xmlEscape(std::string& out, std::string_view s, bool attribute) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"':
        if (attribute) out += "&quot;";
        else out.push_back('"');
        break;
      case '\n':
        if (attribute) out += "&#10;";
        else out.push_back('\n');
        break;
      case '\r': out += "&#13;"; break;
      case '\t':
        if (attribute) out += "&#9;";
        else out.push_back('\t');
        break;
      default:
        // XML 1.0 cannot hold these characters even as references: byte 1 becomes "_x0001_", seven
        // characters and the terminator in b. Bytes from 0x80 up pass through as UTF-8.
        if (c < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "_x%04X_", c);
          out += b;
        } else if (c == '_' && i + 6 < s.size() && s[i + 1] == 'x' && isHex(s[i + 2]) && isHex(s[i + 3]) &&
                   isHex(s[i + 4]) && isHex(s[i + 5]) && s[i + 6] == '_') {
          // Only the underscore is replaced; the following turns of the loop copy the rest, so
          // "_x000D_" goes out as "_x005F_x000D_".
          out += "_x005F_";  // a literal "_xHHHH_" stays literal
        } else {
          out.push_back(char(c));
        }
    }
  }
}

void xmlEscape(std::string& out, const QString& s, bool attribute) {
  // Encoded into a buffer kept by the thread (a save writes many texts); a surrogate
  // goes the way of Qt's own encoder.
  thread_local std::string u;
  u.clear();
  for (QChar qc : s) {
    const char16_t c = qc.unicode();
    if (c < 0x80) {
      u.push_back(char(c));
    } else if (c < 0x800) {
      u.push_back(char(0xC0 | (c >> 6)));
      u.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0xD800 || c > 0xDFFF) {
      u.push_back(char(0xE0 | (c >> 12)));
      u.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      u.push_back(char(0x80 | (c & 0x3F)));
    } else {
      // A surrogate pair is two units but one four-byte sequence, so it cannot be encoded unit by
      // unit. The whole string is encoded anew and replaces what u holds so far.
      QByteArray b = s.toUtf8();
      u.assign(b.constData(), std::size_t(b.size()));
      break;
    }
  }
  xmlEscape(out, std::string_view(u), attribute);
}

// ---------------------------------------------------------------------------------------

static std::string percentDecode(const std::string& s) {
  if (s.find('%') == std::string::npos) return s;
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A "%" without two hex digits after it stays as written. Decoding is done once: "%2541" gives
    // "%41".
    if (s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
      out.push_back(char(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Turns a relationship target into a part path without a leading slash. From
// "xl/worksheets/sheet1.xml", the target "../media/image1.png" starts with the parts xl,
// worksheets; ".." removes the second, giving "xl/media/image1.png".
std::string resolvePartPath(const std::string& sourcePart, const std::string& target) {
  // Decoding and the change of backslashes come before the split, so that "%2E%2E" or "..\" is
  // also seen as a step up and meets the check below.
  std::string t = percentDecode(target);
  for (char& c : t)
    if (c == '\\') c = '/';
  std::vector<std::string> parts;
  auto push = [&](const std::string& path) {
    std::stringstream ss(path);
    std::string seg;
    while (std::getline(ss, seg, '/')) {
      if (seg.empty() || seg == ".") continue;
      if (seg == "..") {
        // A step above the package root is an error, not ignored.
        if (parts.empty())
          fail(QStringLiteral("Файл книги отклонён: ссылка «%1» выходит за пределы пакета")
                   .arg(QString::fromStdString(target)));
        parts.pop_back();
      } else {
        parts.push_back(seg);
      }
    }
  };
  // A target with a leading slash counts from the package root; any other counts from the folder
  // of the source part.
  if (t.empty() || t[0] != '/') {
    auto slash = sourcePart.rfind('/');
    if (slash != std::string::npos) push(sourcePart.substr(0, slash));
  }
  push(t);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back('/');
    out += parts[i];
  }
  return out;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; an empty part name gives "_rels/.rels",
// the relationships of the package itself.
std::string relsPathFor(const std::string& part) {
  auto slash = part.rfind('/');
  if (slash == std::string::npos) return "_rels/" + part + ".rels";
  return part.substr(0, slash) + "/_rels/" + part.substr(slash + 1) + ".rels";
}

// Returns the relationships in file order, with targets as written; resolving them against the
// source part is left to the caller. A document without a Relationships element gives an empty
// list.
std::vector<Relationship> readRelationships(const QByteArray& xml) {
  std::vector<Relationship> out;
  std::unordered_set<std::string> ids;
  pugi::xml_document doc;
  parseDom(doc, xml, "relationships");
  for (pugi::xml_node r : child(doc, "Relationships").children()) {
    if (std::strcmp(localName(r.name()), "Relationship") != 0) continue;
    Relationship rel;
    rel.id = r.attribute("Id").value();
    rel.type = r.attribute("Type").value();
    rel.target = r.attribute("Target").value();
    // Any other TargetMode, a missing one included, counts as internal. An external target is no
    // part path and should not go to resolvePartPath().
    rel.external = std::strcmp(r.attribute("TargetMode").value(), "External") == 0;
    // A missing Id reads as an empty string, so two entries without one are refused as duplicates
    // too.
    if (!ids.insert(rel.id).second)
      fail(QStringLiteral("Файл книги повреждён: связь %1 описана дважды")
               .arg(QString::fromStdString(rel.id)));
    out.push_back(std::move(rel));
  }
  return out;
}

}  // namespace tv::excel
