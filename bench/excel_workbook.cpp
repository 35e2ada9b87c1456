// The workbook layer on a generated 10,000-row x 20-column workbook: (a) open and read
// the used block, (b) write 15 result columns with a number format and borders and save.
// openpyxl does the same on the same file in the same run; its time and peak memory are
// printed beside ours.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "excel/Workbook.h"

using namespace tv::excel;

namespace {

QTemporaryDir& work() {
  static QTemporaryDir d;
  return d;
}

QString source() {
  static QString path = [] {
    QString p = work().filePath("invoice.xlsx");
    QProcess py;
    py.start("/usr/bin/python3", {"-c", R"PY(
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "Инвойс"
ws.append(["Код", "Описание", "Страна"] + ["Поле %d" % i for i in range(4, 21)])
for r in range(2, 10001):
    row = ["84713%05d" % r, "Товар номер %d, болт стальной" % (r % 700), "КИТАЙ"]
    row += [r * 0.5 + c for c in range(4, 12)]
    row += ["текст %d" % ((r * c) % 50) for c in range(12, 21)]
    ws.append(row)
wb.save(sys.argv[1])
)PY",
                                          p});
    py.waitForFinished(600000);
    return p;
  }();
  return path;
}

void readBlock() {
  Workbook b = Workbook::open(source());
  Block blk = b.activeSheet().usedBlock();
  benchmark::DoNotOptimize(blk.at(blk.rows(), blk.cols()));
}

void writeAndSave(const QString& out) {
  Workbook b = Workbook::open(source());
  Worksheet& s = b.activeSheet();
  CellRef last = s.lastCell();
  for (int r = 2; r <= last.row; ++r)
    for (int c = 1; c <= 15; ++c) s.setNumber(r, last.col + c, r * 1.25 + c);
  s.format(Range(2, last.col + 1, last.row, last.col + 15), Format().setNumberFormat("0.00").thinBorders());
  b.saveAs(out);
}

void BM_OpenAndReadUsedBlock(benchmark::State& state) {
  source();
  for (auto _ : state) readBlock();
}
BENCHMARK(BM_OpenAndReadUsedBlock)->Unit(benchmark::kMillisecond);

void BM_Write15ColumnsAndSave(benchmark::State& state) {
  source();
  QString out = work().filePath("result.xlsx");
  for (auto _ : state) writeAndSave(out);
}
BENCHMARK(BM_Write15ColumnsAndSave)->Unit(benchmark::kMillisecond);

// One run of an operation in a fresh process of this program: its time in ms and its
// peak RSS in MB, as the process reports them.
std::pair<double, double> measured(const char* op) {
  QProcess p;
  p.start("/proc/self/exe", {op, source(), work().filePath("once.xlsx")});
  p.waitForFinished(600000);
  double ms = 0, mb = 0;
  std::sscanf(p.readAllStandardOutput().constData(), "%lf %lf", &ms, &mb);
  return {ms, mb};
}

int once(const char* op, const QString& src, const QString& out) {
  auto t0 = std::chrono::steady_clock::now();
  if (std::strcmp(op, "--once-read") == 0) {
    Workbook b = Workbook::open(src);
    Block blk = b.activeSheet().usedBlock();
    benchmark::DoNotOptimize(blk.at(blk.rows(), blk.cols()));
  } else {
    Workbook b = Workbook::open(src);
    Worksheet& s = b.activeSheet();
    CellRef last = s.lastCell();
    for (int r = 2; r <= last.row; ++r)
      for (int c = 1; c <= 15; ++c) s.setNumber(r, last.col + c, r * 1.25 + c);
    s.format(Range(2, last.col + 1, last.row, last.col + 15), Format().setNumberFormat("0.00").thinBorders());
    b.saveAs(out);
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%.1f %.1f\n", ms, ru.ru_maxrss / 1024.0);
  return 0;
}

std::pair<double, double> openpyxl(const char* op) {
  QProcess py;
  py.start("/usr/bin/python3", {"-c", R"PY(
import sys, time, resource
t0 = time.perf_counter()
import openpyxl
from openpyxl.styles import Border, Side
op, src, out = sys.argv[1], sys.argv[2], sys.argv[3]
wb = openpyxl.load_workbook(src)
ws = wb.active
if op == "read":
    data = [[c for c in row] for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column, values_only=True)]
else:
    thin = Side(style="thin"); border = Border(left=thin, right=thin, top=thin, bottom=thin)
    last_col, last_row = ws.max_column, ws.max_row
    for r in range(2, last_row + 1):
        for c in range(1, 16):
            cell = ws.cell(row=r, column=last_col + c, value=r * 1.25 + c)
            cell.number_format = "0.00"; cell.border = border
    wb.save(out)
print("%.1f %.1f" % ((time.perf_counter() - t0) * 1000, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
)PY",
                                        op, source(), work().filePath("py-result.xlsx")});
  py.waitForFinished(1800000);
  double ms = 0, mb = 0;
  std::sscanf(py.readAllStandardOutput().constData(), "%lf %lf", &ms, &mb);
  return {ms, mb};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strncmp(argv[1], "--once-", 7) == 0)
    return once(argv[1], QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  source();
  auto ra = measured("--once-read");
  auto wa = measured("--once-write");
  auto rp = openpyxl("read");
  auto wp = openpyxl("write");
  std::printf("\n%-36s %12s %12s %12s %12s\n", "one run, separate process", "ours ms", "openpyxl ms", "ours MB", "openpyxl MB");
  std::printf("%-36s %12.1f %12.1f %12.1f %12.1f   (%.1fx faster, %.2f of the memory)\n", "(a) open + read used block",
              ra.first, rp.first, ra.second, rp.second, rp.first / ra.first, ra.second / rp.second);
  std::printf("%-36s %12.1f %12.1f %12.1f %12.1f   (%.1fx faster, %.2f of the memory)\n", "(b) write 15 columns + save",
              wa.first, wp.first, wa.second, wp.second, wp.first / wa.first, wa.second / wp.second);
  benchmark::Shutdown();
  return 0;
}
