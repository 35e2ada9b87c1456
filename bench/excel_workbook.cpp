// The workbook layer on a generated 10,000-row x 20-column workbook: (a) open and read
// the used block, (b) write 15 result columns with a number format and borders and save.
//
// Google Benchmark times our two operations in this process. After that, each operation
// is run again in fresh processes, ours (this program started with --once) and openpyxl
// (/usr/bin/python3), on the same file in the same run, and both are measured the same
// way: the wall time of the operation itself (library loading and imports left out) and
// the peak resident memory of the whole process, VmHWM of /proc/self/status read at the
// end. (getrusage's ru_maxrss is not used: Linux carries the parent's peak over fork and
// exec into it, so a child started by a big parent reports the parent's figure.) An
// "idle" run of each shows what the process takes before it does any work. This program
// links only the workbook layer and Qt Core, not the whole application.
#include <benchmark/benchmark.h>

#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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

void readBlock(const QString& src) {
  Workbook b = Workbook::open(src);
  Block blk = b.activeSheet().usedBlock();
  benchmark::DoNotOptimize(blk.at(blk.rows(), blk.cols()));
}

void writeAndSave(const QString& src, const QString& out) {
  Workbook b = Workbook::open(src);
  Worksheet& s = b.activeSheet();
  CellRef last = s.lastCell();
  for (int r = 2; r <= last.row; ++r)
    for (int c = 1; c <= 15; ++c) s.setNumber(r, last.col + c, r * 1.25 + c);
  s.format(Range(2, last.col + 1, last.row, last.col + 15), Format().setNumberFormat("0.00").thinBorders());
  b.saveAs(out);
}

void BM_OpenAndReadUsedBlock(benchmark::State& state) {
  QString src = source();
  for (auto _ : state) readBlock(src);
}
BENCHMARK(BM_OpenAndReadUsedBlock)->Unit(benchmark::kMillisecond);

void BM_Write15ColumnsAndSave(benchmark::State& state) {
  QString src = source(), out = work().filePath("result.xlsx");
  for (auto _ : state) writeAndSave(src, out);
}
BENCHMARK(BM_Write15ColumnsAndSave)->Unit(benchmark::kMillisecond);

// The peak resident memory of this process so far, in MB.
double peakMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// One operation in this process, started as a child: prints "<ms> <peak MB>".
int once(const std::string& op, const QString& src, const QString& out) {
  auto t0 = std::chrono::steady_clock::now();
  if (op == "read") readBlock(src);
  else if (op == "write") writeAndSave(src, out);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%.1f %.1f\n", ms, peakMb());
  return 0;
}

const char* const kOpenpyxl = R"PY(
import sys, time
import openpyxl
from openpyxl.styles import Border, Side
op, src, out = sys.argv[1], sys.argv[2], sys.argv[3]
t0 = time.perf_counter()
if op == "read":
    wb = openpyxl.load_workbook(src)
    ws = wb.active
    data = [list(row) for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column, values_only=True)]
elif op == "write":
    wb = openpyxl.load_workbook(src)
    ws = wb.active
    thin = Side(style="thin"); border = Border(left=thin, right=thin, top=thin, bottom=thin)
    last_col, last_row = ws.max_column, ws.max_row
    for r in range(2, last_row + 1):
        for c in range(1, 16):
            cell = ws.cell(row=r, column=last_col + c, value=r * 1.25 + c)
            cell.number_format = "0.00"; cell.border = border
    wb.save(out)
ms = (time.perf_counter() - t0) * 1000
peak = [int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmHWM:")][0] / 1024
print("%.1f %.1f" % (ms, peak))
)PY";

struct Figures {
  double ms = 0, mb = 0;
};

Figures child(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(1800000);
  Figures f;
  std::sscanf(p.readAllStandardOutput().constData(), "%lf %lf", &f.ms, &f.mb);
  return f;
}

// The median time and the highest peak of a few runs.
Figures runs(int n, const QString& program, const QStringList& args) {
  std::vector<double> ms;
  Figures out;
  for (int i = 0; i < n; ++i) {
    Figures f = child(program, args);
    ms.push_back(f.ms);
    out.mb = std::max(out.mb, f.mb);
  }
  std::sort(ms.begin(), ms.end());
  out.ms = ms[ms.size() / 2];
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--once") == 0)
    return once(argv[2], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const int n = 3;
  QString src = source();
  auto ours = [&](const char* op) {
    return runs(n, "/proc/self/exe", {"--once", op, src, work().filePath("ours-once.xlsx")});
  };
  auto theirs = [&](const char* op) {
    return runs(n, "/usr/bin/python3", {"-c", kOpenpyxl, op, src, work().filePath("openpyxl-once.xlsx")});
  };
  Figures oi = ours("idle"), pi = theirs("idle");
  Figures oa = ours("read"), pa = theirs("read");
  Figures ob = ours("write"), pb = theirs("write");
  std::printf("\nSeparate processes, %d runs each: median time of the operation, highest peak RSS (VmHWM) of "
              "the whole process\n",
              n);
  std::printf("%-30s %10s %12s %8s %9s %12s %8s\n", "", "ours ms", "openpyxl ms", "speed", "ours MB", "openpyxl MB",
              "memory");
  auto line = [](const char* what, const Figures& o, const Figures& p) {
    std::printf("%-30s %10.1f %12.1f %7.1fx %9.1f %12.1f %8.2f\n", what, o.ms, p.ms, p.ms / o.ms, o.mb, p.mb,
                o.mb / p.mb);
  };
  std::printf("%-30s %10s %12s %8s %9.1f %12.1f\n", "process start (idle)", "", "", "", oi.mb, pi.mb);
  line("(a) open + read used block", oa, pa);
  line("(b) write 15 columns + save", ob, pb);
  std::printf("goal: speed >= 10x, memory <= 0.33\n");
  benchmark::Shutdown();
  return 0;
}
