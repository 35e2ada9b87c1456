// libFuzzer target: the builder's text files: the tariff as a plain-text table, the
// temporary rates of its text form, the notes' HTML export, the tariff notes of the
// legal text and the morphological dictionary. The input's first byte chooses the
// reader; the rest is the file, decoded and split as the builder reads it. What must
// hold: the parse is the same twice; no reader gives more entries than the file has lines;
// a dictionary that fails gives no rows; every code the notes name is digits alone,
// longer than asked, and points at a note box that exists.
#include "FuzzSupport.h"
#include "builder/NotesFiles.h"
#include "builder/Reading.h"
#include "builder/TariffNotes.h"
#include "builder/TextRates.h"
#include "builder/TextTariff.h"
#include "builder/WordDict.h"

using namespace tv::build;

namespace {

void digitsLongerThan(const QString& code, int longer) {
  bool digits = !code.isEmpty();
  for (QChar c : code) digits = digits && c.isDigit();
  tv::fuzz::check(digits && code.size() > longer, "a code that is not one", code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  tv::fuzz::ensureApp();
  const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
  const QStringList lines = splitLines(decodeAnsi(bytes));
  const qsizetype n = lines.size();
  switch (data[0] % 5) {
    case 0: {
      int groups = 0;
      const GroupLookup lookup = [&groups](const QString& heading) -> std::optional<QString> {
        ++groups;
        if (heading.size() % 7 == 3) return std::nullopt;  // a database that cannot be read
        return heading.size() % 2 ? QString::number(heading.size()) : QString();
      };
      TextTariffParse p;
      QString error;
      const bool ok = parseTextTariff(lines, lookup, &p, &error);
      tv::fuzz::check(ok || !error.isEmpty(), "a failed tariff parse without its error");
      tv::fuzz::check(p.rows.size() <= n && p.footnotes.size() <= n && p.rates.size() <= n &&
                          p.comments.size() <= n,
                      "more tariff entries than lines");
      break;
    }
    case 1: {
      const TextRatesParse p = parseTextRates(lines);
      tv::fuzz::check(p.codes.size() <= n && p.footnotes.size() <= n, "more rates than lines");
      const TextRatesParse again = parseTextRates(lines);
      tv::fuzz::check(again.codes.size() == p.codes.size() && again.footnotes.size() == p.footnotes.size(),
                      "the rates differ on a second parse");
      break;
    }
    case 2: {
      QString group = QStringLiteral("1");
      const auto find = [](const QString& name) { return name.size() % 3 ? QString::number(name.size()) : QString(); };
      const HtmlNotesResult r = parseNotesHtml(lines, find, group);
      tv::fuzz::check(r.entries.size() <= n, "more notes than lines");
      break;
    }
    case 3: {
      const NotesResult r = parseTariffNotes(lines, 2026);
      tv::fuzz::check(r.rates.size() <= n, "more temporary rates than lines");
      tv::fuzz::check(!r.notes.isEmpty() && r.notes.first().isEmpty(), "note box 0 is not the empty one");
      for (const AntiDumpingCode& c : r.codes) {
        bool digits = !c.code.isEmpty();
        for (QChar ch : c.code) digits = digits && ch.isDigit();
        tv::fuzz::check(digits && c.note >= 0 && c.note < r.notes.size(), "a code of a note box that is not there",
                        c.code);
      }
      for (const QString& l : lines.mid(0, 50))
        for (const QString& code : codeRuns(l, 5)) digitsLongerThan(code, 5);
      break;
    }
    default: {
      const DictParse d = parseDictionary(lines);
      tv::fuzz::check(d.error.isEmpty() || d.rows.isEmpty(), "a failed dictionary with rows");
      tv::fuzz::check(d.rows.size() <= n, "more words than lines");
      tv::fuzz::check(parseDictionary(lines).rows.size() == d.rows.size(), "the dictionary differs on a second parse");
      break;
    }
  }
  return 0;
}
