// "Сохранить запрос": a 2,000-row request book written into a copy of its post's
// template (a formatted row 2, a footer, merged ranges and a print area below), as
// .xlsx, and the same into an Excel 97-2003 template saved as .xls (through LibreOffice).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "QtBenchMain.h"
#include "excel/Workbook.h"
#include "requests/RequestBookSave.h"
#include "support/WorkbookOracle.h"

namespace {

// Holds the templates and rows shared by both benchmarks. If the Python script fails, ok stays
// false; if only the conversion is unavailable, xls stays empty and the .xlsx run still works.
struct Fixture {
  QTemporaryDir dir;
  QString xlsx, xls;
  QVector<QStringList> rows;
  bool ok = false;
  Fixture() {
    xlsx = dir.filePath("exlpost1.xlsx");
    // The script receives the target path as its first argument. It makes twelve headings, a bold
    // yellow row 2, a footer in A3, and ten merged ranges over columns A to C on the odd rows 5 to
    // 23, inside the print area A1:L25.
    const tv::test::OracleRun r = tv::test::runPython(QStringLiteral(R"PY(
import sys, openpyxl
from openpyxl.styles import Font, PatternFill
wb = openpyxl.Workbook(); ws = wb.active
ws.append(["Код", "Наименование", "Страна", "Цена"] + ["Поле %d" % i for i in range(5, 13)])
ws.append([""] * 12)
for c in range(1, 13):
    ws.cell(2, c).font = Font(bold=True); ws.cell(2, c).fill = PatternFill("solid", fgColor="FFFF00")
ws["A3"] = "Итого"
for r in range(5, 25, 2):
    ws.merge_cells(start_row=r, start_column=1, end_row=r, end_column=3); ws.cell(r, 1).value = "Подпись %d" % r
ws.print_area = "A1:L25"
wb.save(sys.argv[1])
)PY"),
                                                      {xlsx});
    if (!r.ok()) return;
    // The .xls template is converted from the .xlsx one, so both runs start from the same layout.
    if (tv::excel::Workbook::canConvertLegacy())
      xls = tv::test::sofficeConvert(xlsx, "xls:MS Excel 97", dir.filePath("conv"));
    for (int i = 0; i < 2000; ++i) {
      QStringList row;
      // Each row has twelve values, one per template column: four here and eight from the loop
      // below. For i = 7 they start with 8471300007, and the price is the text 7,5. The code
      // exceeds 32 bits, hence the LL.
      row << QStringLiteral("%1").arg(8471300000LL + i, 10, 10, QLatin1Char('0'))
          << QStringLiteral("Товар номер %1 для запроса").arg(i) << QStringLiteral("КИТАЙ")
          << QStringLiteral("%1,5").arg(i);
      for (int c = 5; c <= 12; ++c) row << QStringLiteral("текст %1-%2").arg(i).arg(c);
      rows << row;
    }
    ok = true;
  }
};

// Built on the first call, which run makes before its timed loop, so neither Python nor the
// conversion is measured. The temporary directory lives until the program ends.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void run(benchmark::State& state, bool legacy) {
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("openpyxl is needed to make the template");
    return;
  }
  if (legacy && f.xls.isEmpty()) {
    state.SkipWithError("LibreOffice is needed for the .xls template");
    return;
  }
  tv::requestsave::SaveInput in;
  in.templatePath = legacy ? f.xls : f.xlsx;
  // The target's extension follows the template's. The path is the same in each iteration, so from
  // the second one on the saved file already exists.
  in.targetPath = f.dir.filePath(legacy ? "zapros.xls" : "zapros.xlsx");
  in.rows = f.rows;
  in.codeColumn = 1;
  for (auto _ : state) {
    const QString error = tv::requestsave::saveRequestBook(in);
    // An empty string means success; any other text is the reason shown for the skipped run, and
    // no counters are set.
    if (!error.isEmpty()) {
      state.SkipWithError(error.toStdString().c_str());
      return;
    }
  }
  state.counters["rows"] = double(f.rows.size());
  // The size is read from disk after the loop, so it is that of the book saved by the last
  // iteration.
  state.counters["bytes"] = double(QFile(in.targetPath).size());
}

void BM_SaveBookXlsx(benchmark::State& state) { run(state, false); }
void BM_SaveBookXls(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_SaveBookXlsx)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveBookXls)->Unit(benchmark::kMillisecond)->Iterations(3);

TV_QT_CORE_BENCHMARK_MAIN()
