// "Сохранить запрос" and "Отправить запрос": the book written into a copy of the post's
// template (read back by openpyxl), the refusals, and the letter with the book's own file.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "MailWindowEnv.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "common/Cp1251.h"
#include "invoices/ClientGrid.h"
#include "mail/FormEmail.h"
#include "requests/RequestBookGrid.h"
#include "requests/RequestsGlobals.h"
#include "support/MailServers.h"
#include "support/UiRecorder.h"
#include "support/WorkbookOracle.h"

using namespace tv;
using namespace tv::test;

namespace {

// Clicks the main window's save and send buttons and checks the results with outside readers:
// Python's openpyxl and email packages and, for .xls, LibreOffice. A test puts a template in the
// shelf folder, fills the request globals and the grid, queues an answer for the save dialog and
// then clicks; the click works from that state, so it has to be ready first. The outcome is read
// from PanelInfo, the recorded inform messages, the Send button and the bytes written. The
// BookSave fixture registers the windows in windows() and takes them out again.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

class BookSave : public MailWindowEnv {
 protected:
  // The base set-up comes first because window() and dir are used right after it. shelf is built
  // from the pathuser setting, so the templates lie in the folder where Save looks for them.
  void SetUp() override {
    MailWindowEnv::SetUp();
    main = &window();
    windows().FormMain = main;
    inst = new TFormInst;
    windows().FormInst = inst;
    compose = new TFormEmail;
    windows().FormEmail = compose;
    shelf = dir.path() + shell().start.pathuser + "/ExcelShablon";
    QDir().mkpath(shelf);
  }
  // Each registry pointer is cleared before its window is deleted, so windows() never offers a
  // destroyed object. main is not deleted here: window() handed it out by reference, and
  // closeWindow() deals with it.
  void TearDown() override {
    windows().FormEmail = nullptr;
    delete compose;
    windows().FormInst = nullptr;
    delete inst;
    inst = nullptr;
    closeWindow();
  }
  // A template: header in row 1, a formatted row 2, a footer in row 3, a merged range and
  // the print area below.
  bool makeTemplate(const QString& path) {
    // The script receives the path as sys.argv[1]. Row 2 alone is bold on yellow, so a request row
    // showing both has taken its format from there. No cell has a border, so borders found later
    // come from the save.
    const OracleRun r = tv::test::runPython(QStringLiteral(R"PY(
import sys, openpyxl
from openpyxl.styles import Font, PatternFill
wb = openpyxl.Workbook(); ws = wb.active
ws.append(["Код", "Наименование", "Цена"])
ws.append(["", "", ""])
for c in range(1, 4):
    ws.cell(2, c).font = Font(bold=True); ws.cell(2, c).fill = PatternFill("solid", fgColor="FFFF00")
ws["A3"] = "Итого"
ws.merge_cells("A5:B5"); ws["A5"] = "Подпись"
ws.print_area = "A1:C5"
wb.save(sys.argv[1])
)PY"),
                                            {path});
    return r.ok();
  }
  void fillGrid(const QVector<QStringList>& rows) {
    const BookGrid g = requestbooks::bookGrid(main, 0);
    // ASSERT_TRUE returns from the enclosing function, which is why fillGrid is void. A failure
    // here ends the helper but not the calling test.
    ASSERT_TRUE(g);
    // Request data starts at grid column 1 and row 2, hence the two extra rows and the fourth
    // column: five requests of three values need 4 columns and 7 rows.
    g.model->setSize(4, 2 + rows.size());
    for (int r = 0; r < rows.size(); ++r)
      for (int c = 0; c < rows[r].size(); ++c) g.model->setCell(c + 1, r + 2, rows[r][c]);
  }
  // Returns the first three columns keyed by coordinate. "t" is openpyxl's cell type, which tells
  // the text "=1+1" ("s") from a formula ("f"). Output that is not JSON gives an empty object, so
  // the value checks that follow fail instead of crashing.
  QJsonObject readBack(const QString& path) {
    const OracleRun r = tv::test::runPython(QStringLiteral(R"PY(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1]); ws = wb.active
cells = {}
for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=3):
    for c in row:
        b = c.border
        cells[c.coordinate] = {"v": c.value, "t": c.data_type, "bold": bool(c.font.bold),
            "fill": c.fill.fgColor.rgb if c.fill and c.fill.fill_type else None,
            "borders": [b.left.style, b.right.style, b.top.style, b.bottom.style], "fmt": c.number_format}
print(json.dumps({"cells": cells, "merged": [str(m) for m in ws.merged_cells.ranges],
                  "print": str(ws.print_area)}))
)PY"),
                                            {path});
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
  }

  QString shelf;
  TFormMain* main = nullptr;
  TFormInst* inst = nullptr;
  TFormEmail* compose = nullptr;
};

}  // namespace

// The template has one request row, so five requests insert four rows. What lies below moves down
// by four: the footer from row 3 to 7, the merge from A5:B5 to A9:B9, the print area's corner from
// C5 to C9.
TEST_F(BookSave, RowsFormatsAndCells) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl missing";
  ASSERT_TRUE(makeTemplate(shelf + "/exlpost7.xlsx"));
  // Read before the save, to show afterwards that the work was done on a copy and the template
  // kept its bytes.
  const QByteArray tplBytes = bytesOf(shelf + "/exlpost7.xlsx");
  requests().fileexcel_global = {"EXLPOST7.xlsx"};  // found ignoring case
  requests().tnv_cl = {1};
  // The values are chosen for what a conversion could spoil: a code with a leading zero, a text
  // that looks like a formula, and a price with a decimal comma.
  fillGrid({{"0123456789", "Болты", "12,5"},
            {"8471300000", "=1+1", "3"},
            {"1", "a", "b"},
            {"2", "c", "d"},
            {"3", "e", "f"}});
  const QString target = dir.filePath("zapros.xlsx");
  // The answer must be queued before the click, since the dialog is answered while the click is
  // being handled.
  ui.enqueueSaveFile(target);
  main->ButtSaveZaprosClick();
  ASSERT_EQ(main->PanelInfo->text(), "Запрос сохранен:[" + target + "]")
      << ui.texts("inform").join("|").toStdString();
  EXPECT_TRUE(main->ButtSendZapros->isEnabled());
  EXPECT_FALSE(main->ProgressBar1->isVisible());
  EXPECT_EQ(bytesOf(shelf + "/exlpost7.xlsx"), tplBytes);
  const QJsonObject wb = readBack(target);
  const QJsonObject cells = wb["cells"].toObject();
  // Row 2 is the template's own row and rows 3 to 6 are the inserted ones; both kinds must carry
  // the format and the thin borders.
  for (int r = 2; r <= 6; ++r) {
    SCOPED_TRACE(r);
    const QJsonObject b = cells[QString("B%1").arg(r)].toObject();
    EXPECT_TRUE(b["bold"].toBool());
    EXPECT_TRUE(b["fill"].toString().endsWith("FFFF00"));
    EXPECT_EQ(b["borders"].toArray(), (QJsonArray{"thin", "thin", "thin", "thin"}));
  }
  EXPECT_EQ(cells["A2"].toObject()["v"].toString(), "0123456789");
  // Stored as a number, the code would lose its leading zero.
  EXPECT_EQ(cells["A2"].toObject()["t"].toString(), "s");
  EXPECT_EQ(cells["B3"].toObject()["v"].toString(), "=1+1");
  EXPECT_EQ(cells["B3"].toObject()["t"].toString(), "s");
  // "12,5" has to arrive as the number 12.5, unlike the code column, which stays text.
  EXPECT_DOUBLE_EQ(cells["C2"].toObject()["v"].toDouble(), 12.5);
  EXPECT_EQ(cells["A7"].toObject()["v"].toString(), "Итого");
  EXPECT_TRUE(wb["merged"].toArray().contains(QJsonValue("A9:B9")));
  EXPECT_TRUE(wb["print"].toString().contains("$C$9")) << wb["print"].toString().toStdString();
}

// One sequence on one window: the refusals come first, so Send can be seen to stay disabled until
// a save succeeds, and the dialog count below depends on the clicks made before it.
TEST_F(BookSave, OneRowAndBadInput) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl missing";
  ASSERT_TRUE(makeTemplate(shelf + "/exlpost7.xlsx"));
  // No template.
  main->ButtSaveZaprosClick();
  EXPECT_EQ(ui.texts("inform"), QStringList{"Не выбран шаблон для сохранения"});
  requests().fileexcel_global = {"exlpost7.xlsx"};
  requests().tnv_cl = {1};
  fillGrid({{"1", "один", "2"}});
  // Cancelled: nothing changes.
  main->ButtSaveZaprosClick();
  // value(0) gives an empty string for a missing entry too, so the check holds whether or not the
  // list has grown.
  EXPECT_TRUE(requests().save_dialog_zapros.value(0).isEmpty());
  // The template itself as target is refused and stays byte for byte.
  const QByteArray tplBytes = bytesOf(shelf + "/exlpost7.xlsx");
  ui.enqueueSaveFile(shelf + "/exlpost7.xlsx");
  main->ButtSaveZaprosClick();
  EXPECT_TRUE(ui.texts("inform").last().contains("Нельзя сохранить запрос поверх шаблона поста"));
  EXPECT_EQ(bytesOf(shelf + "/exlpost7.xlsx"), tplBytes);
  EXPECT_FALSE(main->ButtSendZapros->isEnabled());
  // A name with a folder is never copied.
  requests().fileexcel_global = {"../x.xlsx"};
  main->ButtSaveZaprosClick();
  EXPECT_TRUE(ui.texts("inform").last().startsWith("Недопустимое имя шаблона поста"));
  // The two dialogs are the cancelled one and the one answered with the template's own path. The
  // click without a template asked for nothing either.
  EXPECT_EQ(ui.count("chooseSaveFile"), 2);  // refused before the dialog
  // A template that cannot be read: its error, Send stays off.
  QFile bad(shelf + "/bad.xlsx");
  // The name passes the checks and a target is chosen, so the failure comes from the content.
  bad.open(QIODevice::WriteOnly);
  bad.write("not a workbook");
  bad.close();
  requests().fileexcel_global = {"bad.xlsx"};
  ui.enqueueSaveFile(dir.filePath("z.xlsx"));
  main->ButtSaveZaprosClick();
  EXPECT_FALSE(main->ButtSendZapros->isEnabled());
  EXPECT_TRUE(main->PanelInfo->text().isEmpty() || !main->PanelInfo->text().startsWith("Запрос сохранен"));
  // One data row (RowCount 3) inserts no row; an existing target is replaced.
  requests().fileexcel_global = {"exlpost7.xlsx"};
  const QString target = dir.filePath("one");  // no extension: the template's
  // The old file lies under the completed name, so the replacement is tested on "one.xlsx" and not
  // on the typed "one".
  QFile old(target + ".xlsx");
  old.open(QIODevice::WriteOnly);
  old.write("old");
  old.close();
  ui.enqueueSaveFile(target);
  main->ButtSaveZaprosClick();
  ASSERT_EQ(main->PanelInfo->text().toStdString(), ("Запрос сохранен:[" + target + ".xlsx]").toStdString());
  const QJsonObject cells = readBack(target + ".xlsx")["cells"].toObject();
  EXPECT_EQ(cells["B2"].toObject()["v"].toString(), "один");
  // One request fits the template's single row, so the footer is still in row 3.
  EXPECT_EQ(cells["A3"].toObject()["v"].toString(), "Итого");
}

TEST_F(BookSave, SendingTheBooksOwnFile) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl missing";
  SmtpServer smtp;
  TV_REQUIRE_RIG(smtp);
  shell().settings.send_2mail = 0;
  shell().settings.mail1 =
      TData{"user@test.local", "secret", "", smtp.host(), "", QString::number(smtp.port()), "y"};
  // The subject carries the time to the second, so the clock is fixed.
  clock.at = QDateTime(QDate(2026, 12, 20), QTime(14, 31, 10));
  ASSERT_TRUE(makeTemplate(shelf + "/exlpost7.xlsx"));
  auto& g = requests();
  // The lists run in parallel, indexed by book. Book 0 has no address and book 1 has one.
  g.fileexcel_global = {"exlpost7.xlsx", "exlpost7.xlsx"};
  g.postmail_global = {"", "post@customs.test"};
  g.tnv_cl = {1, 1};
  fillGrid({{"1", "a", "2"}});
  // An unsaved book, or one without an address, opens no connection.
  g.Tab_index = 1;
  // Book 1 has an address but has not been saved yet, so this click must be refused.
  main->ButtSendZaprosClick();
  ui.enqueueSaveFile(dir.filePath("a.xlsx"));
  g.Tab_index = 0;
  main->ButtSaveZaprosClick();
  main->ButtSendZaprosClick();
  ui.enqueueSaveFile(dir.filePath("b.xlsx"));
  g.Tab_index = 1;
  main->ButtSaveZaprosClick();
  // No save follows to use this answer. Were Send to open a save dialog, it would get zapros.xlsx,
  // and the file name checks below would fail.
  ui.enqueueSaveFile(dir.filePath("zapros.xlsx"));
  EXPECT_EQ(smtp.connectionCount(), 0);
  // Book 1 sends its own b.xlsx, though a.xlsx was saved before it.
  main->ButtSendZaprosClick();
  // The letter goes out in the background, so the test waits up to 10 seconds and prints the
  // window's status on failure.
  ASSERT_TRUE(smtp.waitForMessages(1, 10000)) << inst->PanInfo->text().toStdString();
  const SmtpMessage m = smtp.messages().first();
  EXPECT_EQ(m.rcpt, QStringList{"post@customs.test"});
  const QJsonObject p = QJsonDocument::fromJson(readWithPythonEmail(m.data)).object();
  EXPECT_EQ(p["subject"].toString(), "Запрос от [20.12.2026 14:31:10][b.xlsx]");
  const QJsonArray parts = p["parts"].toArray();
  ASSERT_EQ(parts.size(), 2);
  EXPECT_EQ(parts[0]["filename"].toString(), "b.xlsx");
  // Comparing the decoded bytes with the file on disk shows that the attachment is whole, not just
  // rightly named.
  EXPECT_EQ(QByteArray::fromBase64(parts[0]["data_b64"].toString().toLatin1()),
            bytesOf(dir.filePath("b.xlsx")));
  EXPECT_EQ(parts[1]["text"].toString().trimmed(), "Запрос");
}

// A text sample as template: the request rows in place of its row 2 (the columns beyond
// the grid's taken from row 2), its later rows after them, CP1251 with CR LF; or, named
// .xlsx, a workbook of the same rows.
TEST_F(BookSave, TextTemplateWrittenBack) {
  QFile tpl(shelf + "/exlpost9.txt");
  ASSERT_TRUE(tpl.open(QIODevice::WriteOnly));
  // The fourth column lies beyond the grid's three. Row 2 fills that column alone, so its "шт"
  // must appear on both request rows.
  tpl.write(cp1251::encode("Код\tНаименование\tЦена\tЕд.\r\n\t\t\tшт\r\nИтого\r\n"));
  tpl.close();
  requests().fileexcel_global = {"exlpost9.txt"};
  requests().tnv_cl = {1};
  fillGrid({{"0123456789", "Болты", "12,5"}, {"8471300000", "Гайки", "3"}});
  ui.enqueueSaveFile(dir.filePath("zapros.txt"));
  main->ButtSaveZaprosClick();
  ASSERT_TRUE(main->PanelInfo->text().startsWith("Запрос сохранен:["))
      << ui.texts("inform").join("|").toStdString();
  // In a text file the price keeps its comma; the workbook saved below turns the same value into a
  // number.
  EXPECT_EQ(bytesOf(dir.filePath("zapros.txt")),
            cp1251::encode("Код\tНаименование\tЦена\tЕд.\r\n0123456789\tБолты\t12,5\tшт\r\n"
                           "8471300000\tГайки\t3\tшт\r\nИтого\r\n"));
  // The check stands here so that the text half runs without openpyxl too.
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl missing";
  // The template is unchanged, so the target's extension decides the format written.
  ui.enqueueSaveFile(dir.filePath("zapros.xlsx"));
  main->ButtSaveZaprosClick();
  const QJsonObject cells = readBack(dir.filePath("zapros.xlsx"))["cells"].toObject();
  EXPECT_EQ(cells["A1"].toObject()["v"].toString(), "Код");
  EXPECT_EQ(cells["A2"].toObject()["v"].toString(), "0123456789");
  EXPECT_EQ(cells["A2"].toObject()["t"].toString(), "s");
  EXPECT_DOUBLE_EQ(cells["C2"].toObject()["v"].toDouble(), 12.5);
  EXPECT_EQ(cells["B3"].toObject()["borders"].toArray(), (QJsonArray{"thin", "thin", "thin", "thin"}));
  EXPECT_EQ(cells["A4"].toObject()["v"].toString(), "Итого");
  // Borders belong to the request rows; the footer has none, which readBack gives as JSON nulls.
  EXPECT_EQ(cells["A4"].toObject()["borders"].toArray(),
            (QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()}));
}

// An Excel 97-2003 template saved as .xls keeps values and formats through the converter.
TEST_F(BookSave, LegacyRoundTrip) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl missing";
  if (!haveSoffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed: the .xls round trip needs it";
  const QString made = dir.filePath("made.xlsx");
  ASSERT_TRUE(makeTemplate(made));
  const QString xls = sofficeConvert(made, "xls:MS Excel 97", dir.filePath("conv"));
  ASSERT_FALSE(xls.isEmpty());
  // The converted file is copied to the shelf under the name that the book's template entry gives.
  ASSERT_TRUE(QFile::copy(xls, shelf + "/exlpost8.xls"));
  requests().fileexcel_global = {"exlpost8.xls"};
  requests().tnv_cl = {1};
  fillGrid({{"0123456789", "Болты", "12,5"}, {"2", "b", "3"}, {"3", "c", "4"}});
  ui.enqueueSaveFile(dir.filePath("zapros"));  // no extension: "xls" from the template
  main->ButtSaveZaprosClick();
  ASSERT_EQ(main->PanelInfo->text(), "Запрос сохранен:[" + dir.filePath("zapros.xls") + "]")
      << ui.texts("inform").join("|").toStdString();
  QFile saved(dir.filePath("zapros.xls"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The first four bytes of the OLE2 signature. An .xlsx merely renamed to .xls would start with
  // "PK".
  EXPECT_TRUE(saved.read(4) == QByteArray("\xD0\xCF\x11\xE0", 4)) << "not an OLE2 workbook";
  saved.close();
  // openpyxl does not read .xls, so the result is converted back before it is checked.
  const QString back = sofficeConvert(dir.filePath("zapros.xls"), "xlsx", dir.filePath("back"));
  ASSERT_FALSE(back.isEmpty());
  const QJsonObject cells = readBack(back)["cells"].toObject();
  // Three requests fill rows 2 to 4 and insert two rows, which moves the footer from row 3 to 5.
  for (int r = 2; r <= 4; ++r) {
    SCOPED_TRACE(r);
    const QJsonObject b = cells[QString("B%1").arg(r)].toObject();
    EXPECT_TRUE(b["bold"].toBool());
    EXPECT_TRUE(b["fill"].toString().endsWith("FFFF00"));
    EXPECT_EQ(b["borders"].toArray(), (QJsonArray{"thin", "thin", "thin", "thin"}));
  }
  EXPECT_EQ(cells["A2"].toObject()["v"].toString(), "0123456789");
  EXPECT_DOUBLE_EQ(cells["C2"].toObject()["v"].toDouble(), 12.5);
  EXPECT_EQ(cells["A5"].toObject()["v"].toString(), "Итого");
}
