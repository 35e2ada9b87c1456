#pragma once
// The text form of a workbook for the fuzz targets that read workbooks: an input that
// begins with "PK" is the file itself; any other input is the text of the package's
// parts, separated by lines "=====" (workbook, sheet, shared strings, styles, workbook
// relationships; the ones left out take a minimal default), packed into a valid zip, so
// that mutations reach the XML readers instead of stopping at the zip's checksums.
#include <zip.h>

#include <QFile>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace tv::fuzz {

inline const char* const kDefaults[] = {
    // xl/workbook.xml
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
    R"(<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)",
    // xl/worksheets/sheet1.xml
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)",
    // xl/sharedStrings.xml
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>)",
    // xl/styles.xml
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>)",
    // xl/_rels/workbook.xml.rels
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" )"
    R"(Target="worksheets/sheet1.xml"/><Relationship Id="rId2" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" )"
    R"(Target="sharedStrings.xml"/><Relationship Id="rId3" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)",
};
inline const char* const kNames[] = {"xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml",
                              "xl/styles.xml", "xl/_rels/workbook.xml.rels"};

// Packs the parts of `text` into a zip at `path`.
inline bool pack(const std::string& text, const QString& path) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (parts.size() < 5) {
    std::size_t at = text.find("\n=====\n", from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 7;
  }
  for (std::size_t i = parts.size(); i < 5; ++i) parts.push_back(kDefaults[i]);
  parts.push_back(
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" )"
      R"(ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" )"
      R"(ContentType="application/xml"/></Types>)");
  parts.push_back(
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" )"
      R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
      R"(Target="xl/workbook.xml"/></Relationships>)");
  const char* names[] = {kNames[0],    kNames[1], kNames[2], kNames[3], kNames[4], "[Content_Types].xml",
                         "_rels/.rels"};
  QFile::remove(path);
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &err);
  if (!z) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    zip_source_t* src = zip_source_buffer(z, parts[i].data(), parts[i].size(), 0);
    if (!src || zip_file_add(z, names[i], src, ZIP_FL_OVERWRITE) < 0) {
      if (src) zip_source_free(src);
      zip_discard(z);
      return false;
    }
    zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
  }
  return zip_close(z) == 0;
}


// Writes the input as a workbook at `path` by the rule above.
inline bool writeWorkbook(const std::uint8_t* data, std::size_t size, const QString& path) {
  if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
  }
  return pack(std::string(reinterpret_cast<const char*>(data), size), path);
}

}  // namespace tv::fuzz
