// libFuzzer target: a post's reply workbook matched against the post's templates. The
// reply is read as the mail fetch and the reply opened by hand read it, then scored
// against templates made from its own header row and against fixed ones. What must hold:
// the read either gives a sheet of at least one cell or fails with the layer's error; the
// match names a template of the list or none, the same on a second run, and the matched
// template alone matches too; the data rows lie inside the sheet. The input is a workbook
// file or its parts as text (WorkbookParts.h).
#include "FuzzSupport.h"
#include "WorkbookParts.h"
#include "requests/ReplyMatch.h"

using namespace tv::reply;

namespace {

// A template whose field texts are the sheet's own header cells (column c for code c),
// one that asks for header texts no reply has, and one without rows.
QVector<PostTemplate> templatesFor(const ReplySheet& sheet) {
  PostTemplate own{QStringLiteral("1"), {}};
  for (int code = 1; code <= 12; ++code)
    own.rows.append({code, code <= sheet.cols() ? code : 1, sheet.text(code <= sheet.cols() ? code : 1, 1)});
  PostTemplate fixed{QStringLiteral("2"), {}};
  const char* texts[] = {"код", "наименование", "марка", "описание", "страна", "валюта",
                         "единица", "сезон", "цена", "", "", "фактура"};
  for (int code = 1; code <= 12; ++code) fixed.rows.append({code, code, QString::fromUtf8(texts[code - 1])});
  return {fixed, own, PostTemplate{QStringLiteral("3"), {}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tv::fuzz::Sandbox box(QStringLiteral("reply"));
  tv::fuzz::ensureApp();
  box.reset();
  const QString path = box.folder() + QStringLiteral("/otvet.xlsx");
  if (!tv::fuzz::writeWorkbook(data, size, path)) return 0;
  ReplySheet sheet;
  try {
    sheet = readReplySheet(path);
  } catch (const tv::excel::Error&) {
    return 0;
  }
  tv::fuzz::check(sheet.rows() >= 1 && sheet.cols() >= 1, "a reply sheet without a cell");
  tv::fuzz::check(sheet.text(sheet.cols() + 1, 1).isEmpty() && sheet.text(1, sheet.rows() + 1).isEmpty(),
                  "text outside the sheet");
  const QVector<PostTemplate> templates = templatesFor(sheet);
  const MatchOutcome m = matchTemplates(sheet, templates);
  tv::fuzz::check(m.matched >= -1 && m.matched < templates.size(), "a match outside the list");
  tv::fuzz::check(matchTemplates(sheet, templates).matched == m.matched, "the match differs on a second run");
  if (m.matched >= 0)
    tv::fuzz::check(matchTemplates(sheet, {templates[m.matched]}).matched == 0,
                    "the matched template does not match alone");
  tv::fuzz::check(matchTemplates(sheet, {templates[2]}).matched == -1, "a template without rows matched");
  const DataRows rows = dataRows(sheet);
  tv::fuzz::check(rows.first >= 1 && rows.first <= qMax(sheet.rows(), 2) && rows.last >= 0 &&
                      rows.last <= qMax(sheet.rows(), 2),
                  "data rows outside the sheet");
  return 0;
}
