// The client grid's model: its cells against a plain matrix through random edits and
// size changes, shared texts, the batched signals a view repaints from, and the grid
// read straight from a workbook against the cell-by-cell read.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <random>

#include "excel/Workbook.h"
#include "invoices/ClientBook.h"
#include "invoices/ClientGrid.h"
#include "support/WorkbookOracle.h"

using namespace tv;
using namespace tv::clientbook;

namespace {

// What the model must hold: a plain row-major matrix of QStrings.
struct Plain {
  int cols = 1, rows = 1;
  QVector<QString> cells{QString()};
  void setSize(int c, int r) {
    c = qMax(1, c);
    r = qMax(1, r);
    QVector<QString> next(qsizetype(c) * r);
    for (int y = 0; y < qMin(r, rows); ++y)
      for (int x = 0; x < qMin(c, cols); ++x) next[qsizetype(y) * c + x] = cells[qsizetype(y) * cols + x];
    cells = next;
    cols = c;
    rows = r;
  }
};

void expectSame(const ClientGridModel& grid, const Plain& plain, int step) {
  ASSERT_EQ(grid.ColCount(), plain.cols) << "step " << step;
  ASSERT_EQ(grid.RowCount(), plain.rows) << "step " << step;
  for (int r = 0; r < plain.rows; ++r)
    for (int c = 0; c < plain.cols; ++c)
      ASSERT_EQ(grid.at(c, r), plain.cells[qsizetype(r) * plain.cols + c])
          << "step " << step << " cell " << c << "," << r;
  QSet<QString> distinct(plain.cells.begin(), plain.cells.end());
  distinct.remove(QString());
  ASSERT_EQ(grid.distinctTexts(), distinct.size()) << "step " << step;  // each held once, the gone ones given up
}

// The signals a model sent, as a view receives them.
struct Heard {
  struct Data {
    QModelIndex tl, br;
  };
  struct Head {
    Qt::Orientation o;
    int first, last;
  };
  QVector<Data> data;
  QVector<Head> heads;
  explicit Heard(QAbstractItemModel* m) {
    QObject::connect(m, &QAbstractItemModel::dataChanged,
                     [this](const QModelIndex& a, const QModelIndex& b) { data.push_back({a, b}); });
    QObject::connect(m, &QAbstractItemModel::headerDataChanged,
                     [this](Qt::Orientation o, int f, int l) { heads.push_back({o, f, l}); });
  }
};

}  // namespace

// Thousands of random writes, overwrites with the same and other texts, emptied cells and
// size changes in every direction: the grid always reads as the plain matrix, and the
// texts no cell shows any more are given up.
TEST(ClientGridModel, RandomEditsAndSizesReadAsAPlainMatrix) {
  std::mt19937 rnd(82);
  ClientGridModel grid;
  Plain plain;
  auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
  for (int step = 0; step < 6000; ++step) {
    const int what = pick(100);
    if (what < 4) {
      const int c = 1 + pick(12), r = 1 + pick(12);
      grid.setSize(c, r);
      plain.setSize(c, r);
    } else if (what == 4) {
      grid.clearCells();
      plain.cells.fill(QString());
    } else {
      const int c = pick(plain.cols + 1) - (what % 7 == 0 ? 1 : 0), r = pick(plain.rows + 1);
      // few distinct texts, so that slots are shared, given up and used again
      const QString text = pick(5) == 0 ? QString() : QStringLiteral("t%1").arg(pick(40));
      grid.setCell(c, r, text);
      if (c >= 0 && r >= 0 && c < plain.cols && r < plain.rows) plain.cells[qsizetype(r) * plain.cols + c] = text;
    }
    if (step % 50 == 0 || what < 5) expectSame(grid, plain, step);
    if (HasFatalFailure()) return;
  }
  expectSame(grid, plain, -1);
  EXPECT_EQ(grid.cell(-1, 0), "");
  EXPECT_EQ(grid.cell(plain.cols, 0), "");
}

TEST(ClientGridModel, EqualTextsShareOneStringAndGoneTextsAreGivenUp) {
  GridTexts t(6);
  const QString a = QStringLiteral("Болт стальной");
  for (int i = 0; i < 4; ++i) t.set(i, QString(a.constData(), a.size()));  // four separate copies
  EXPECT_EQ(t[0].constData(), t[3].constData());
  EXPECT_EQ(t.distinct(), 1);
  EXPECT_FALSE(t.set(2, a));  // no change
  std::uint32_t slot = 0;
  t.set(4, QStringLiteral("Гайка"), &slot);
  t.setSlot(5, slot);
  EXPECT_EQ(t[5], QStringLiteral("Гайка"));
  EXPECT_EQ(t.distinct(), 2);
  for (int i = 0; i < 4; ++i) t.set(i, QString());
  EXPECT_EQ(t.distinct(), 1);
  t.set(4, QStringLiteral("x"));
  t.set(5, QStringLiteral("x"));
  EXPECT_EQ(t.distinct(), 1);
  EXPECT_EQ(t[4].constData(), t[5].constData());

  // the result columns added to an invoice keep every cell where it was
  ClientGridModel grid;
  grid.setSize(4, 3000);
  for (int r = 0; r < 3000; ++r)
    for (int c = 0; c < 4; ++c) grid.setCell(c, r, QString::number(r * 4 + c));
  grid.setSize(9, 3000);
  for (int r = 0; r < 3000; r += 7)
    for (int c = 0; c < 9; ++c) ASSERT_EQ(grid.cell(c, r), c < 4 ? QString::number(r * 4 + c) : QString());
}

// A batch tells the view once, over the rectangle of what changed, and again whenever the
// event loop runs in between; without a batch every cell is told on its own.
TEST(ClientGridModel, BatchTellsTheViewOnceOverWhatChanged) {
  ClientGridModel grid;
  grid.setSize(6, 200);
  QTableView view;
  view.setModel(&grid);
  view.resize(600, 400);
  view.show();
  QCoreApplication::processEvents();
  Heard heard(&grid);
  const auto& data = heard.data;
  const auto& heads = heard.heads;
  {
    const ClientGridModel::Batch batch(&grid);
    const ClientGridModel::Batch inner(&grid);  // nested: only the outermost one tells
    for (int r = 3; r <= 150; ++r) grid.setCell(2 + r % 3, r, QStringLiteral("v%1").arg(r));
    for (int r = 1; r < 200; ++r) grid.setCell(0, r, QString::number(r));
    grid.setCell(3, 0, QStringLiteral("3 [C]"));
    grid.setCell(5, 0, QStringLiteral("5 [E]"));
    EXPECT_EQ(data.size(), 0);
    EXPECT_EQ(heads.size(), 0);
    // what the view reads meanwhile is already the new text
    EXPECT_EQ(view.model()->data(view.model()->index(9, 2)).toString(), "v10");
  }
  ASSERT_EQ(data.size(), 1);
  EXPECT_EQ(data[0].tl, grid.index(2, 1));  // grid row 3, column 2
  EXPECT_EQ(data[0].br, grid.index(149, 3));
  ASSERT_EQ(heads.size(), 2);
  for (const Heard::Head& h : heads) {
    if (h.o == Qt::Horizontal) {
      EXPECT_EQ(h.first, 2);
      EXPECT_EQ(h.last, 4);
    } else {
      EXPECT_EQ(h.first, 0);
      EXPECT_EQ(h.last, 198);
    }
  }
  EXPECT_EQ(view.model()->headerData(4, Qt::Horizontal).toString(), "5 [E]");
  EXPECT_EQ(view.model()->headerData(41, Qt::Vertical).toString(), "42");

  // a long batch: the views hear of it each time the event loop runs
  heard.data.clear();
  {
    const ClientGridModel::Batch batch(&grid);
    grid.setCell(1, 1, QStringLiteral("a"));
    QCoreApplication::processEvents();
    EXPECT_EQ(data.size(), 1);
    grid.setCell(1, 2, QStringLiteral("b"));
    grid.setCell(1, 2, QStringLiteral("b"));  // no change, nothing to tell
  }
  ASSERT_EQ(data.size(), 2);
  EXPECT_EQ(data[1].tl, grid.index(1, 0));
  EXPECT_EQ(data[1].br, grid.index(1, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(data.size(), 2);  // the posted telling found nothing left

  heard.data.clear();
  grid.setCell(1, 5, QStringLiteral("x"));
  grid.setCell(2, 6, QStringLiteral("y"));
  EXPECT_EQ(data.size(), 2);
}

// The grid read in one pass shows cell for cell what the cell-by-cell read showed:
// numbers, currency, dates with and without a time, booleans, blanks, trimmed texts,
// codes with blanks, errors, texts with characters the sheet writes as references; as
// openpyxl writes them (shared strings) and as our own writer does (inline strings).
TEST(ClientGridRead, ShowsWhatTheCellByCellReadShows) {
  if (!test::haveOpenpyxl()) GTEST_SKIP() << "openpyxl is not installed under /usr/bin/python3";
  QTemporaryDir dir;
  const QString shared = dir.path() + "/shared.xlsx";
  const char* script = R"(
import sys, datetime
from openpyxl import Workbook
wb = Workbook()
cover = wb.active
cover.title = 'Титул'
ws = wb.create_sheet('Товары')
ws.append(['№', 'Код', 'Описание', 'Нетто', 'Цена', 'Дата'])
for i in range(1, 41):
    ws.append([i, '8471 30 000 %d' % (i % 10) if i % 3 else 8471300000 + i, '  Болт <M8> & "гайка"  ' if i % 2 else 'a\nb\tc',
               0.1 * i, 1e20 if i == 5 else -2.5 / i, datetime.datetime(2024, 3, 5, 10, 30) if i % 4 == 0 else datetime.date(1900, 2, 28)])
ws['G3'] = True
ws['G4'] = False
ws['H2'] = '   '
ws['H3'] = '#DIV/0!'
ws['H4'] = 12.5
ws['H4'].number_format = '#,##0.00 [$р.-419]'
ws['H5'] = 1234.56789
ws['H5'].number_format = '#,##0.00\u20bd'
ws['I9'] = 0
ws['J12'].number_format = '0.00'
wb.active = 1
wb.save(sys.argv[1])
)";
  ASSERT_TRUE(test::runPython(QString::fromUtf8(script), {shared}).ok());
  const QString inl = dir.path() + "/inline.xlsx";
  {
    excel::Workbook b = excel::Workbook::create(QStringLiteral("Лист"));
    excel::Worksheet& s = b.activeSheet();
    const QStringList texts{"x\ny", "a&b<c>", "_x000D_", "  8471 30 000 0 ", "\t", "Ё\u0001"};
    for (int r = 1; r <= 30; ++r) {
      s.setText(r, 1, texts[r % texts.size()]);
      s.setNumber(r, 2, r * 0.3);
      s.setValue(r, 3, excel::Value::date(45000.25 + r));
      s.setValue(r, 4, excel::Value::currency(r / 7.0));
    }
    b.saveAs(inl);
  }
  for (const QString& path : {shared, inl}) {
    SCOPED_TRACE(path.toStdString());
    const GridCells want = gridCells(readClientSheet(path));
    std::shared_ptr<excel::Workbook> kept;
    int told = 0, lastRow = 0;
    const SheetGrid got = readClientGrid(path, &kept, [&](int rows) { told = rows; }, [&](int r) { lastRow = r; });
    ASSERT_TRUE(kept);
    ASSERT_EQ(got.colCount, want.colCount);
    ASSERT_EQ(got.rowCount, want.rowCount);
    EXPECT_EQ(told, got.rows);
    EXPECT_EQ(lastRow, got.rows);
    EXPECT_EQ(got.data.inl, want.data.inl);
    EXPECT_EQ(got.data.ind, want.data.ind);
    for (qsizetype i = 0; i < want.cells.size(); ++i)
      ASSERT_EQ(got.cells[i], want.cells[i]) << "cell " << i % want.colCount << "," << i / want.colCount;
    QSet<QString> distinct(want.cells.begin(), want.cells.end());
    distinct.remove(QString());
    EXPECT_EQ(got.cells.distinct(), distinct.size());  // equal texts and numbers share one string
  }
  const SheetGrid g = readClientGrid(shared);
  EXPECT_EQ(g.sheetName, QStringLiteral("Титул"));
  EXPECT_EQ(g.cells[2 * g.colCount + 3].constData(), g.cells[4 * g.colCount + 3].constData());
}

TEST(ClientGridRead, RefusesASheetTooLargeToReadAsTheBlockReadDoes) {
  if (!test::haveOpenpyxl()) GTEST_SKIP() << "openpyxl is not installed under /usr/bin/python3";
  QTemporaryDir dir;
  const QString path = dir.path() + "/far.xlsx";
  ASSERT_TRUE(test::runPython(QStringLiteral("import sys\nfrom openpyxl import Workbook\nwb = Workbook()\n"
                                             "wb.active['A1'] = 1\nwb.active['XFD40000'] = 2\nwb.save(sys.argv[1])\n"),
                              {path})
                  .ok());
  QString blockError, gridError;
  try {
    readClientSheet(path);
  } catch (const excel::Error& e) {
    blockError = e.message();
  }
  try {
    readClientGrid(path);
  } catch (const excel::Error& e) {
    gridError = e.message();
  }
  EXPECT_FALSE(gridError.isEmpty());
  EXPECT_EQ(gridError, blockError);
}
