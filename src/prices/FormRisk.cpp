/*
 * Turns an Excel sheet of risks into SQL statements. Opening a file reads the sheet into FData2,
 * looks up the country id for each country column into strana_id and shows the cells in SG1.
 * Processing then builds the statements from FData2 and strana_id, adds them to Memo1 and writes
 * the memo to the dump file, so a file has to be opened first. InsertRsk stands apart from this
 * path: it sends one risk to the service and shows the answer in PanInfo.
 */
#include "prices/FormRisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSqlQuery>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Db.h"
#include "app/FitCaptions.h"
#include "app/Guard.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/WorkstationIdentity.h"
#include "common/Cp1251.h"
#include "common/SafeFile.h"
#include "common/myfunc.h"
#include "excel/Workbook.h"
#include "invoices/InvoiceGlobals.h"
#include "prices/ItsEdit.h"
#include "service/Gate.h"

using tv::named;

TFormRisk::TFormRisk(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormRisk"));
  setWindowTitle(QStringLiteral("Загрузка рисков"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  resize(1276, 717);
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  SpeedButton1 = named<QToolButton>(this, "SpeedButton1", QStringLiteral("Открыть"));
  SpeedButton2 = named<QToolButton>(this, "SpeedButton2", QStringLiteral("Обработать"));
  SpeedButton5 = named<QToolButton>(this, "SpeedButton5", QStringLiteral("Закрыть"));
  top->addWidget(SpeedButton1);
  top->addWidget(SpeedButton2);
  top->addStretch();
  top->addWidget(SpeedButton5);
  outer->addLayout(top);
  SG1 = named<QTableWidget>(this, "SG1");
  // Both headers are hidden because row 0 and column 0 of the grid itself carry the column and row
  // numbers.
  SG1->verticalHeader()->setVisible(false);
  SG1->horizontalHeader()->setVisible(false);
  outer->addWidget(SG1, 3);
  Memo1 = named<QPlainTextEdit>(this, "Memo1");
  outer->addWidget(Memo1, 1);
  auto* bottom = new QHBoxLayout;
  PanInfo = named<QLabel>(this, "PanInfo", QStringLiteral("Инфо"));
  PanInfo->setTextFormat(Qt::PlainText);
  ProgressBar1 = named<QProgressBar>(this, "ProgressBar1") | tv::visible(false);
  bottom->addWidget(PanInfo, 1);
  bottom->addWidget(ProgressBar1);
  outer->addLayout(bottom);
  // Guarded because opening a workbook can throw; SpeedButton1Click rethrows and the error is
  // reported from here.
  connect(SpeedButton1, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SpeedButton1Click(); }); });
  connect(SpeedButton2, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SpeedButton2Click(); }); });
  connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
  tv::fitCaptions(this);
}

QString TFormRisk::dumpPath() {
  return tv::dataFolder(tv::shell().start.pathuser) + QStringLiteral("/dump_rsk.sql");
}

void TFormRisk::SpeedButton1Click() {
  const QString path =
      tv::Ui::chooseOpenFile(QStringLiteral("Открыть"), QString(),
                             QStringLiteral("Excel (*.xls *.xlsx);;Access 2007 (*.accdb)"), this);
  if (path.isEmpty()) return;
  PanInfo->setText(QStringLiteral("Загрузка и обработка Excel: ") + path);
  // Read everything first: a file that cannot be read leaves the grid as it was.
  tv::risklist::Sheet sheet;
  try {
    tv::excel::Workbook book = tv::excel::Workbook::open(path);
    tv::excel::Worksheet& ws = book.activeSheet();
    const tv::excel::CellRef last = ws.lastCell();
    const tv::excel::Block block = ws.usedBlock();
    sheet.rows = last.row;
    sheet.cols = last.col;
    // One larger in both directions, so the 1-based row and column numbers of Excel index the
    // cells directly; row 0 and column 0 stay empty.
    sheet.cells = QVector<QStringList>(last.row + 1, QStringList(last.col + 1));
    // The used block and the last cell are measured separately and may differ, so both limits are
    // checked.
    for (int r = 1; r <= block.rows() && r <= last.row; ++r)
      for (int c = 1; c <= block.cols() && c <= last.col; ++c) {
        const tv::excel::Value& v = block.at(r, c);
        // Cells holding an Excel error are left empty.
        if (!v.isError()) sheet.cells[r][c] = v.text();
      }
  } catch (...) {
    // Puts the bar and the label back before passing the error on; the members are still those of
    // the previous file.
    ProgressBar1->setVisible(false);
    PanInfo->setText(QStringLiteral("Инфо"));
    throw;  // the standard error box says why
  }
  // Counts that include the heading row and column: 10 rows and 4 columns give rowx 11 and colx 5.
  rowx = sheet.rows + 1;
  colx = sheet.cols + 1;
  tv::inv().col_next = colx;
  tv::inv().row_next = rowx;
  ProgressBar1->setRange(0, rowx);
  ProgressBar1->setVisible(true);
  // Indexed by sheet column, so it needs colx entries at least. Columns that are not countries, or
  // whose code is not found, keep an empty id.
  strana_id = QVector<QString>(colx + 1);
  QSqlDatabase db = tv::Db::connection(tv::DbFile::Sett);
  for (int c : tv::risklist::countryColumns(sheet.cols)) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT Id FROM CountryVed WHERE Alpha2 = ?"));
    // The first sheet row holds the country's alpha-2 code as the column heading; it is bound as a
    // value and not pasted into the SQL text.
    q.addBindValue(sheet.at(1, c));
    if (q.exec())
      while (q.next()) strana_id[c] = q.value(0).toString();
  }
  FData2 = sheet;
  SG1->clear();
  SG1->setRowCount(rowx);
  SG1->setColumnCount(colx);
  for (int r = 1; r <= sheet.rows; ++r)
    for (int c = 1; c <= sheet.cols; ++c)
      if (!sheet.cells[r][c].isEmpty()) SG1->setItem(r, c, new QTableWidgetItem(sheet.cells[r][c]));
  const QColor info(0xFF, 0xFF, 0xE1);
  for (int r = 1; r < rowx; ++r) {
    auto* it = new QTableWidgetItem(QString::number(r));
    it->setBackground(info);
    SG1->setItem(r, 0, it);
  }
  for (int c = 1; c < colx; ++c) {
    // Shows the number together with the ColsExcel name, so a column can be found again in the
    // workbook.
    auto* it = new QTableWidgetItem(QString::number(c) + QStringLiteral(" [") + myfunc::ColsExcel(c) + u']');
    it->setBackground(info);
    SG1->setItem(0, c, it);
  }
  ProgressBar1->setVisible(false);
  PanInfo->setText(QStringLiteral("Файл загружен: ") + path);
}

void TFormRisk::SpeedButton2Click() {
  // At least 1, because a QProgressBar with the range 0 to 0 shows a busy animation instead of
  // progress.
  ProgressBar1->setRange(0, qMax(rowx, 1));
  ProgressBar1->setVisible(true);
  PanInfo->setText(QStringLiteral("Обработка значений"));
  QElapsedTimer timer;
  timer.start();
  for (const QString& s : tv::risklist::statements(FData2, strana_id)) Memo1->appendPlainText(s);
  ProgressBar1->setValue(qMax(rowx, 1));
  tv::Ui::inform(QStringLiteral("Длительность выполнения в секундах: ") +
                     QString::number(double(timer.nsecsElapsed()) / 1e9, 'f', 3),
                 QString(), tv::UiIcon::Information, this);
  tv::safefile::makeFolder(QFileInfo(dumpPath()).absolutePath());
  // The file gets the whole text of Memo1, not just the statements of this run, so earlier
  // contents and edits made in the memo go in too.
  const QString text = Memo1->toPlainText();
  // The memo separates lines with "\n" alone and has none at the end. One is added unless the text
  // is empty, and after encoding each becomes "\r\n": two lines "a" and "b" are written as
  // "a\r\nb\r\n".
  QByteArray bytes = tv::cp1251::encode(text.isEmpty() ? text : text + u'\n');
  bytes.replace("\n", "\r\n");
  if (!tv::safefile::writeAtomic(dumpPath(), bytes, tv::safefile::kPrivateFile)) {
    ProgressBar1->setVisible(false);
    tv::Ui::error(QStringLiteral("Не удалось записать файл: ") + dumpPath(), this);
    return;
  }
  ProgressBar1->setVisible(false);
}

void TFormRisk::SpeedButton5Click() { close(); }
void TFormRisk::ButtCloseClick() { close(); }

// Sends one risk as named fields. Success needs both a completed request and a body of exactly
// "Ok"; otherwise the label shows the server's reply, or the request error if there was no reply.
void TFormRisk::InsertRsk(const QString& rsk, const QString& pref, const QString& dataRsk,
                          const QString& tnvd, const QString& idCountry, const QString& znach,
                          const QString& brand, const QString& alpha2) {
  tv::service::Request r;
  r.readTimeoutMs = 5000;
  r.fields << QStringLiteral("RSK=") + rsk << QStringLiteral("Pref=") + pref
           << QStringLiteral("DataRsk=") + dataRsk << QStringLiteral("Tnvd=") + tnvd
           << QStringLiteral("IdCountry=") + idCountry << QStringLiteral("Znach=") + znach
           << QStringLiteral("Brand=") + brand << QStringLiteral("Alpha2=") + alpha2;
  const tv::service::Result res = tv::its::awaitRequest(r);
  const QString reply = res.ok ? res.body : res.error;
  PanInfo->setText(res.ok && reply == u"Ok" ? QStringLiteral("Ok") : QStringLiteral("Ошибка:") + reply);
}
