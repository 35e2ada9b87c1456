// The risk list window on sheets made by openpyxl: the grid it reads, the statements it
// writes into the data folder, hostile cells kept inside their literals; and the older
// lookups that no control reaches, against the stand-in.
#include "prices/RiskList.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "app/Db.h"
#include "common/Cp1251.h"
#include "invoices/FormSelectIts.h"
#include "invoices/InvoiceGlobals.h"
#include "prices/FormRisk.h"
#include "prices_fixture.h"
#include "support/WorkbookOracle.h"

using namespace tv;
using namespace tv::test;

namespace {

// A position without an item reads as empty text, so a missing cell fails a comparison instead of
// crashing the test.
QString cell(QTableWidget* g, int r, int c) {
  const QTableWidgetItem* it = g->item(r, c);
  return it ? it->text() : QString();
}

// Each test has Python write a real workbook, lets the risk window load it, and reads the
// statements back from the file the window writes.
class RiskListWindow : public PricesWindow {
 protected:
  void SetUp() override {
    PricesWindow::SetUp();
    // Skipping here leaves out the test body, but TearDown still runs, so the base SetUp has to
    // come first.
    if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is not installed";
    QSqlQuery q(Db::connection(DbFile::Sett));
    ASSERT_TRUE(q.exec("DELETE FROM CountryVed"));  // a directory of the two countries alone
    // The ids are what the country headings of a sheet must turn into: "KZ" gives 398 in the
    // statements below.
    ASSERT_TRUE(
        q.exec("INSERT INTO CountryVed (Id, NameCountry, EnglCountry, Alpha2, Alpha3) VALUES "
               "(398, 'Казахстан', 'KAZAKHSTAN', 'KZ', 'KAZ'), (156, 'Китай', 'CHINA', 'CN', 'CHN')"));
  }
  // A sheet from rows of cells (Python literals).
  QString sheet(const QString& name, const QString& rows) {
    const QString path = dir.filePath(name);
    // The rows are pasted into the script as Python source, so strings, numbers, None and formulas
    // keep their cell types. The path goes in as an argument and needs no quoting.
    const OracleRun run =
        runPython(QStringLiteral("import openpyxl, sys\nwb = openpyxl.Workbook()\nws = wb.active\n"
                                 "for row in %1:\n    ws.append(row)\nwb.save(sys.argv[1])\n")
                      .arg(rows),
                  {path});
    // An ASSERT macro cannot be used in a function that returns a value, so a failed script is
    // recorded and the test goes on.
    EXPECT_TRUE(run.ok()) << run.err.toStdString();
    return path;
  }
  QStringList dump() {
    QFile f(TFormRisk::dumpPath());
    // A file that cannot be opened gives an empty list, which the tests read as "nothing was
    // written".
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = cp1251::decode(f.readAll()).split(QStringLiteral("\r\n"));
    // Each statement ends with CR LF, so splitting leaves an empty piece at the end. Without
    // removing it, the size would be one more than the number of statements.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }
  void openAndRun(TFormRisk& r, const QString& path) {
    // The path must be queued before the first button asks for a file. That button loads the
    // sheet, the second one writes the statements from the loaded grid.
    ui.enqueueOpenFile(path);
    r.SpeedButton1->click();
    r.SpeedButton2->click();
  }
};

}  // namespace

TEST(RiskListLogic, ReferenceColumnsAndLiterals) {
  // The three parts are number, date as ddmmyy, and prefix: "150324" becomes "15.03.2024".
  const risklist::Reference ref = risklist::splitReference(QStringLiteral("12/150324/ПР"));
  EXPECT_EQ(ref.number, "12");
  EXPECT_EQ(ref.date, "15.03.2024");
  EXPECT_EQ(ref.prefix, "ПР");
  // Country columns run from the third to the third from last. Seven columns give 3, 4 and 5, five
  // give only 3, and four leave none.
  EXPECT_EQ(risklist::countryColumns(5), QVector<int>{3});
  EXPECT_TRUE(risklist::countryColumns(4).isEmpty());
  EXPECT_EQ(risklist::countryColumns(7), (QVector<int>{3, 4, 5}));
  // Inner quotes and backslashes are doubled and a line break becomes a space, which keeps each
  // statement on one line of the file.
  EXPECT_EQ(risklist::quoted("a\"b\nc\\"), "\"a\"\"b c\\\\\"");
  // Only a plain number goes in bare. Empty text becomes a pair of quotes, so the value keeps its
  // place in the VALUES list.
  EXPECT_EQ(risklist::bareOrQuoted("8471"), "8471");
  EXPECT_EQ(risklist::bareOrQuoted("1; DROP"), "\"1; DROP\"");
  EXPECT_EQ(risklist::bareOrQuoted(""), "\"\"");
}

TEST_F(RiskListWindow, FiveColumnsGiveOneStatementPerFilledCountryCell) {
  const QString path = sheet("risks.xlsx",
                             "[['Ref', 'Code', 'KZ', 'Naim_SPR', 'x'],"
                             " ['12/150324/ПР', '8471300000', '1,5', 'Acme', 'y'],"
                             " ['13/010124/АБ', '9403600000', None, 'Other', 'z'],"
                             " ['14/020224/ВГ', 8501100000, 2, 'Third', 'w']]");
  TFormRisk r;
  ui.enqueueOpenFile(path);
  r.SpeedButton1->click();
  EXPECT_EQ(r.PanInfo->text(), "Файл загружен: " + path);
  // Four sheet rows plus a heading row make 5, and five sheet columns plus a row number column
  // make 6.
  EXPECT_EQ(r.SG1->rowCount(), 5);
  EXPECT_EQ(r.SG1->columnCount(), 6);
  EXPECT_EQ(cell(r.SG1, 0, 3), "3 [C]");
  EXPECT_EQ(cell(r.SG1, 2, 0), "2");
  // Row 1 of the grid is the sheet's own heading, so the first data row is row 2.
  EXPECT_EQ(cell(r.SG1, 2, 1), "12/150324/ПР");
  // The id is kept under the column number, looked up from the heading "KZ" of column 3.
  EXPECT_EQ(r.strana_id.value(3), "398");
  EXPECT_EQ(inv().col_next, 6);
  EXPECT_EQ(inv().row_next, 5);
  r.SpeedButton2->click();
  EXPECT_TRUE(ui.texts("inform").last().startsWith("Длительность выполнения в секундах: "));
  const QStringList lines = dump();
  // Three data rows give two statements, because the second has no value in its country cell.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0],
            "INSERT INTO Rsk (Rsk, Pref, DataRsk, Tnvd, IdCountry, Znach, Brand, Alpha2) VALUES "
            "(12, \"ПР\", \"15.03.2024\", 8471300000, 398, \"1,5\", \"Acme\", \"KZ\");");
  // The code and the level are numeric cells here. The code is written bare, but the level is
  // quoted even when it is a plain number.
  EXPECT_TRUE(lines[1].contains("(14, \"ВГ\", \"02.02.2024\", 8501100000, 398, \"2\", \"Third\", \"KZ\")"));

  // a second run writes everything twice
  r.SpeedButton2->click();
  // Statements are added to the end of the file rather than replacing it, so 2 and 2 make 4.
  EXPECT_EQ(dump().size(), 4);
}

TEST_F(RiskListWindow, FourColumnsWriteNothingAndBadInputIsClear) {
  TFormRisk r;
  openAndRun(r, sheet("four.xlsx", "[['Ref', 'Code', 'KZ', 'Naim_SPR'], ['12/150324/ПР', '1', '5', 'A']]"));
  // The "KZ" cell is filled, but with four columns no column counts as a country column.
  EXPECT_TRUE(dump().isEmpty());

  // an unknown alpha-2 gives an empty country id; an error cell is skipped
  TFormRisk r2;
  openAndRun(r2, sheet("odd.xlsx",
                       "[['Ref', 'Code', 'ZZ', 'KZ', 'Naim_SPR', 'x'],"
                       " ['1/010124/A', '1', '7', '=1/0', 'B', 'y']]"));
  const QStringList lines = dump();
  // Six columns make 3 and 4 the country columns. Column 3 gives the one statement, and column 4
  // holds the failed formula.
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains("(1, \"A\", \"01.01.2024\", 1, \"\", \"7\", \"B\", \"ZZ\")"))
      << lines[0].toStdString();

  // a text file named .xlsx: the layer's error, the grid as it was
  const QString bogus = dir.filePath("bogus.xlsx");
  QFile f(bogus);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a workbook");
  f.close();
  // The count is taken before the failed load, so the comparison shows that the grid of the
  // previous sheet is kept.
  const int rows = r2.SG1->rowCount();
  ui.clear();
  ui.enqueueOpenFile(bogus);
  r2.SpeedButton1->click();
  EXPECT_EQ(ui.count("inform"), 1);
  EXPECT_EQ(r2.SG1->rowCount(), rows);
}

TEST_F(RiskListWindow, HostileBrandStaysInsideItsLiteral) {
  TFormRisk r;
  // The brand tries to close the literal, end the statement and comment out the rest. Python turns
  // the escaped n into a real line break inside the cell.
  openAndRun(r, sheet("hostile.xlsx",
                      "[['Ref', 'Code', 'KZ', 'Naim_SPR', 'x'],"
                      " ['12/150324/ПР', '8471300000', '1', 'a\"); DROP TABLE Rsk; --\\nnext', 'y']]"));
  const QStringList lines = dump();
  ASSERT_EQ(lines.size(), 1);
  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "scratch_rsk");
  {
    db.setDatabaseName(":memory:");
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("CREATE TABLE Rsk (Rsk, Pref, DataRsk, Tnvd, IdCountry, Znach, Brand, Alpha2)"));
    // Running the statement in a scratch database tests the quoting by how SQL is parsed, not by
    // how the text looks.
    ASSERT_TRUE(q.exec(lines[0]));
    ASSERT_TRUE(q.exec("SELECT Brand, count(*) FROM Rsk"));
    ASSERT_TRUE(q.next());
    // The brand comes back whole as one value, changed only where the line break became a space.
    EXPECT_EQ(q.value(0).toString(), "a\"); DROP TABLE Rsk; -- next");
    EXPECT_EQ(q.value(1).toInt(), 1);
    db.close();
  }
  // Qt expects no query or handle to use a connection when it is removed. The query ended with the
  // inner block, and this assignment lets go of the last handle.
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase("scratch_rsk");
}

// Built on the plain window fixture, so it also runs where openpyxl is not installed.
TEST_F(PricesWindow, OlderLookupsAgainstTheStandIn) {
  TFormRisk r;
  s.on("/log.php", "RSK", StandInReply::text("Ok"));
  r.InsertRsk("12", "ПР", "15.03.2024", "8471300000", "398", "1,5", "Acme", "KZ");
  EXPECT_EQ(r.PanInfo->text(), "Ok");
  QStringList names;
  for (const auto& f : s.lastRequest().fields) names << f.first;
  EXPECT_EQ(names, (QStringList{"RSK", "Pref", "DataRsk", "Tnvd", "IdCountry", "Znach", "Brand", "Alpha2"}));
  s.on("/log.php", "RSK", StandInReply::text("dup"));
  r.InsertRsk("12", "", "", "", "", "", "", "");
  EXPECT_EQ(r.PanInfo->text(), "Ошибка:dup");

  // Builds one record in which only the price and the TW mark vary, since the lookups are expected
  // to differ by these.
  const auto rec = [](const char* its, const char* tw) {
    return QStringLiteral(
               "<ID>1</ID><NT>n</NT><ITS>%1</ITS><DLT>0</DLT><NOTS></NOTS><BRN>b</BRN><DB>d</DB><TW>%2</"
               "TW><br>")
        .arg(its, tw);
  };
  s.on("/log.php", "FNSD", StandInReply::text(rec("1250", "Work")));
  // A single usable record is returned at once. No chooser is registered at this point.
  EXPECT_EQ(w->Find_its("8471300000", "c", "p", "info"), "[1250]{Work}");
  EXPECT_EQ(s.lastRequest().field("GLIN"), shell().identity.global_ident);

  TFormSelectIts chooser;
  windows().FormSelectIts = &chooser;
  s.on("/log.php", "FNSD", StandInReply::text(rec("100", "Work") + rec("200", "Over") + rec("300", "Work")));
  // Must be set up before Find_its, which does not return while the chooser is open.
  whenShown(&chooser, [&] {
    EXPECT_EQ(chooser.windowTitle(), "8471300000 [info]");
    // The "Over" record is left out of the list, so row 1 is the third record and choosing it
    // gives 300.
    EXPECT_EQ(chooser.StringGrid1->rowCount(), 2);
    chooser.StringGrid1->setCurrentCell(1, 0);
    chooser.StringGrid1Click();
    chooser.SelectBut->click();
  });
  EXPECT_EQ(w->Find_its("8471300000", "c", "p", "info"), "[300]{Work}");
  // The chooser is a local object, so its pointer is taken out of the registry before it goes out
  // of scope.
  windows().FormSelectIts = nullptr;
  s.on("/log.php", "FNSD", StandInReply::text(""));
  EXPECT_EQ(w->Find_its("8471300000", "c", "p", "info"), "");

  inv().text_row_tnved.clear();
  s.on("/log.php", "FNSD2", StandInReply::text("<RI>1</RI><ITS>5</ITS><RIEND><RI>3</RI><ITS>7</ITS><RIEND>"));
  w->NewFind_its("<RI>1</RI>...<RIEND>");
  // Records are stored at the index given by "<RI>": 1 and 3 need indexes 0 to 3, so the size is
  // 4. The closing "<RIEND>" is not kept.
  ASSERT_EQ(inv().text_row_tnved.size(), 4);
  EXPECT_EQ(inv().text_row_tnved[1], "<RI>1</RI><ITS>5</ITS>");
  EXPECT_EQ(inv().text_row_tnved[3], "<RI>3</RI><ITS>7</ITS>");
  s.on("/log.php", "FNSD2", StandInReply::error(500));
  w->NewFind_its("x");
  EXPECT_TRUE(prices().text_resp_its.startsWith("Ошибка запроса данных итс:["));
  EXPECT_TRUE(prices().text_resp_its.endsWith("]\n\r"));
  s.on("/log.php", "FNSD2", StandInReply::text(""));
  w->NewFind_its("x");
  EXPECT_EQ(prices().text_resp_its, "[Сервер не ответил [ITS]\n\r");
  // This list is shared by the whole program, so it is emptied to keep the rows out of later
  // tests.
  inv().text_row_tnved.clear();
}
