// The client book without its window: tab-separated text, data rows and code cells,
// working-copy names and the copy itself, header texts, weight sums, the processing gate.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/Cp1251.h"
#include "invoices/ClientBook.h"
#include "invoices/ClientGrid.h"

using namespace tv;
using namespace tv::clientbook;

namespace {

// A sheet of texts; rows given as tab-separated lines.
RawSheet sheetOf(const QStringList& lines) {
  return readTabText(lines.join(u'\n').toUtf8().prepend("\xEF\xBB\xBF"), "S");
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ClientBookText, ReadsCp1251AndUtf8WithBomKeepingEveryFieldAsText) {
  const QString line1 = QStringLiteral("Код\tОписание\tВес");
  const QString line2 = QStringLiteral("0102030405\tБолт «М8»\t1.5");
  for (const QByteArray& bytes : {cp1251::encode(line1 + "\r\n" + line2 + "\r\n\r\n"),
                                  QByteArray("\xEF\xBB\xBF") + (line1 + "\n" + line2 + "\n").toUtf8()}) {
    const RawSheet s = readTabText(bytes, "Счет");
    EXPECT_EQ(s.sheetName, "Счет");
    ASSERT_EQ(s.rows, 2);  // trailing empty lines do not count
    ASSERT_EQ(s.cols, 3);
    EXPECT_EQ(s.at(1, 2), "Описание");
    EXPECT_EQ(s.at(2, 1), "0102030405");  // a leading zero stays
    EXPECT_EQ(s.at(2, 2), QStringLiteral("Болт «М8»"));
    EXPECT_EQ(s.at(2, 3), "1.5");  // no number conversion
  }
  // ragged lines: the widest one sets the columns, the rest are empty
  const RawSheet r = readTabText("a\nb\tc\td\n", "x");
  EXPECT_EQ(r.cols, 3);
  EXPECT_EQ(r.at(1, 3), "");
  // an empty file is one empty cell
  const RawSheet e = readTabText("", "x");
  EXPECT_EQ(e.rows, 1);
  EXPECT_EQ(e.cols, 1);
}

TEST(ClientBookRows, CellsAreTrimmedAndCodesWithBlanksBecomeTenDigits) {
  RawSheet s = sheetOf(
      {QStringLiteral("  Болт   М8  \t   \t8471 30 000 0"), QStringLiteral("x\t84713000001\t8471 3O 000 0")});
  s.error[1] = true;  // (1, 2) holds an error value
  s.text[1] = QStringLiteral("#N/A");
  const GridCells g = gridCells(s);
  auto cell = [&](int c, int r) { return g.cells[r * g.colCount + c]; };
  EXPECT_EQ(g.colCount, 4);
  EXPECT_EQ(g.rowCount, 3);
  EXPECT_EQ(cell(1, 1), QStringLiteral("Болт   М8"));  // inner blanks kept
  EXPECT_EQ(cell(2, 1), "");                           // the error value stays empty
  EXPECT_EQ(cell(3, 1), "8471300000");                 // four, two, three and one digits
  EXPECT_EQ(cell(2, 2), "84713000001");                // eleven digits: no code
  EXPECT_EQ(cell(3, 2), "8471 3O 000 0");              // a letter O: no code, kept as typed
  EXPECT_EQ(g.data.inl, 1);
  EXPECT_EQ(g.data.ind, 1);
  // a cell of blanks only stays empty
  const GridCells b = gridCells(sheetOf({QStringLiteral("   \tx")}));
  EXPECT_EQ(b.cells[1 * b.colCount + 1], "");
}

TEST(ClientBookRows, FirstAndLastDataRowFollowTheCodes) {
  struct Case {
    const char* name;
    int firstCode, lastCode;  // 0: no code at all
    int inl, ind;
  };
  const Case cases[] = {
      {"codes in rows 12 to 40", 12, 40, 12, 40}, {"no code", 0, 0, 1, 55}, {"one code", 7, 7, 7, 7}};
  for (const Case& k : cases) {
    QStringList lines;
    for (int r = 1; r <= 55; ++r)
      lines << ((k.firstCode && r >= k.firstCode && r <= k.lastCode) ? QStringLiteral("Товар\t0102030405")
                                                                     : QStringLiteral("Товар\t12345"));
    const GridCells g = gridCells(sheetOf(lines));
    EXPECT_EQ(g.data.inl, k.inl) << k.name;
    EXPECT_EQ(g.data.ind, k.ind) << k.name;
  }
}

TEST(ClientBookCopy, WorkingCopyNames) {
  struct Case {
    const char* chosen;
    const char* copy;  // "" = the tab works on the chosen file itself
  };
  const Case cases[] = {
      {"/d/Счет.xlsx", "/d/Счет_tmp.xlsx"},
      {"/d/Счет_tmp.xlsx", ""},
      {"/d/a.b.xls", "/d/a.b_tmp.xls"},
      {"/d/in_tmp_folder/Счет.xls", "/d/in_tmp_folder/Счет_tmp.xls"},
      {"/d/x_tmp/inv.txt", "/d/x_tmp/inv_tmp.txt"},
      {"/d/noext", "/d/noext_tmp"},
      {"/d/my_tmpfile.xlsx", ""},
  };
  for (const Case& k : cases)
    EXPECT_EQ(workingCopyPath(QString::fromUtf8(k.chosen)), QString::fromUtf8(k.copy)) << k.chosen;
}

TEST(ClientBookCopy, CopyReplacesAnOlderOneAndAWorkingCopyIsUsedAsItIs) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/с_tmp_внутри";  // a folder named like a copy
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString chosen = folder + "/Счет.xlsx";
  writeFile(chosen, "new content");
  writeFile(folder + "/Счет_tmp.xlsx", "an older copy, longer than the new one");
  QString work, error;
  ASSERT_TRUE(makeWorkingCopy(chosen, &work, &error)) << error.toStdString();
  EXPECT_EQ(work, folder + "/Счет_tmp.xlsx");
  EXPECT_EQ(readAll(work), "new content");
  EXPECT_EQ(readAll(chosen), "new content");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no part file left

  ASSERT_TRUE(makeWorkingCopy(work, &work, &error));
  EXPECT_EQ(work, folder + "/Счет_tmp.xlsx");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(ClientBookCopy, FailedCopyIsReportedAndNamesNoFile) {
  QTemporaryDir dir;
  const QString chosen = dir.path() + "/Счет.xlsx";
  writeFile(chosen, "data");
  // a folder where the copy should go: nothing can replace it
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/Счет_tmp.xlsx"));
  QString work = "x", error;
  EXPECT_FALSE(makeWorkingCopy(chosen, &work, &error));
  EXPECT_TRUE(work.isEmpty());
  EXPECT_EQ(error, "Не удалось создать рабочую копию файла: " + dir.path() + "/Счет_tmp.xlsx");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no part file left
}

TEST(ClientBookHeaders, PlainAndRoleHeaders) {
  EXPECT_EQ(plainHeader(3), "3 [C]");
  EXPECT_EQ(plainHeader(27), "27 [AA]");
  EXPECT_EQ(roleHeader(3, "Нетто"), "3[C] Нетто");

  ClientGridModel grid;
  grid.setSize(5, 4);
  ClientRoles roles;
  roles.col_netto = 3;
  roles.col_tnved = 1;
  roles.col_brutto = 4;
  roles.col_invoice = 4;  // two roles on one column: the later in header order (cost) wins
  writeClientHeaders(grid, roles);
  EXPECT_EQ(grid.cell(0, 0), "0");
  EXPECT_EQ(grid.cell(0, 3), "3");
  EXPECT_EQ(grid.cell(1, 0), "1[A] Код ТНВЭД");
  EXPECT_EQ(grid.cell(2, 0), "2 [B]");
  EXPECT_EQ(grid.cell(3, 0), "3[C] Нетто");
  EXPECT_EQ(grid.cell(4, 0), "4[D] Стоимость");
  roles.clearRoles();
  writeClientHeaders(grid, roles);
  EXPECT_EQ(grid.cell(3, 0), "3 [C]");
}

TEST(ClientBookSums, WeightsOfCodeRowsAreCleanedAndSummed) {
  ClientGridModel grid;
  const QStringList lines = {
      QStringLiteral("Код\tНетто\tБрутто"),         // header row: no code
      QStringLiteral("0102030405\t1 234.5\t2,25"),  // blanks and a point
      QStringLiteral("010203040\t100\t100"),        // nine digits: not summed
      QStringLiteral("0102030405\tвес\t0.0001"),    // a text weight is left alone
      QStringLiteral("0102030405\t\t,5"),
  };
  fillGrid(sheetOf(lines), grid);
  ClientRoles roles;
  roles.col_tnved = 1;
  roles.col_netto = 2;
  roles.col_brutto = 3;
  const WeightSums s = sumWeights(grid, roles);
  EXPECT_DOUBLE_EQ(s.netto, 1234.5);
  EXPECT_DOUBLE_EQ(s.bruto, 2.7501);
  EXPECT_EQ(grid.cell(2, 2), "1234,5");
  EXPECT_EQ(grid.cell(3, 4), "0,0001");
  EXPECT_EQ(grid.cell(2, 3), "100");
  EXPECT_EQ(grid.cell(2, 4), "вес");
  EXPECT_EQ(formatSum(s.netto), "1234,500");
  EXPECT_EQ(formatSum(s.bruto), "2,7501");
  EXPECT_EQ(formatSum(0), "0,000");
  EXPECT_EQ(plainDecimal(s.netto), "1234,5");

  roles.col_brutto = 0;  // an unassigned column is not summed
  EXPECT_DOUBLE_EQ(sumWeights(grid, roles).bruto, 0);
}

TEST(ClientBookGate, ProcessingGate) {
  struct Case {
    int tnved, cou, combo;
    bool pick;
    bool open;
  };
  const Case cases[] = {
      {0, 0, 0, false, false}, {3, 0, 0, false, false}, {3, 5, 0, false, true},   {3, 0, 2, false, true},
      {0, 5, 2, false, false}, {0, 5, 0, true, true},   {3, 0, -1, false, false}, {0, 0, 1, true, true},
  };
  for (const Case& k : cases) {
    ClientRoles r;
    r.col_tnved = k.tnved;
    r.col_cou = k.cou;
    EXPECT_EQ(processGate(r, k.combo, k.pick), k.open)
        << "code " << k.tnved << " country " << k.cou << " combo " << k.combo << " pick " << k.pick;
  }
}
