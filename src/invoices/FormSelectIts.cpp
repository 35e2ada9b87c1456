/*
 * Lists agreed prices in a table and returns the picked one as text. choose() fills the grid,
 * presets the result from the current row and blocks in exec() until the dialog closes. Hidden
 * columns carry the price's id, notes, post index and exclusion flag, so the handlers work from
 * the current row alone and keep no copy of the records. DelButtonClick leaves the wanted
 * direction in off_update_its, and DelIts sends it, then updates the row and notifies
 * onStateChanged only after the service confirms.
 */
#include "invoices/FormSelectIts.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/FitCaptions.h"
#include "app/ServiceWait.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "common/Seams.h"
#include "excel/Workbook.h"
#include "service/ServiceRequest.h"

TFormSelectIts::TFormSelectIts(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormSelectIts"));
  setWindowTitle(QStringLiteral("Найдены совпадения выберите цену"));
  // With CustomizeWindowHint only the listed hints are asked for: a title and a close button,
  // without minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  setModal(true);

  auto* root = new QVBoxLayout(this);
  auto* fields = new QGridLayout;
  const QString captions[] = {QStringLiteral("Наименование:"), QStringLiteral("Бренд / Троговая марка:"),
                              QStringLiteral("Производитель:")};
  // Holds the addresses of the member pointers, so the loop can create each edit and assign it to
  // its member.
  QLineEdit** edits[] = {&Edit1, &Edit2, &Edit3};
  for (int i = 0; i < 3; ++i) {
    fields->addWidget(new QLabel(captions[i], this), i, 0);
    *edits[i] = new QLineEdit(this);
    (*edits[i])->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
    (*edits[i])->setReadOnly(true);
    fields->addWidget(*edits[i], i, 1);
  }
  root->addLayout(fields);

  StringGrid1 = new QTableWidget(1, kColCount, this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setToolTip(QStringLiteral("красным выделена устаревшая цена"));
  StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Код тн вэд"), QString(), QStringLiteral("Описание"),
                                          QStringLiteral("Брэнд"), QStringLiteral("ИТС"),
                                          QStringLiteral("Дата"), QStringLiteral("Коментарий")});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // The visible widths add up to 939, just under the 960 the dialog is resized to below.
  const int widths[] = {35, 129, 268, 147, 50, 126, 184};
  for (int c = 0; c < 7; ++c) StringGrid1->setColumnWidth(c, widths[c]);
  // Columns 7 to 18 exist only as per-row storage; the kCol constants in the header name the ones
  // in use.
  for (int c = 7; c < kColCount; ++c) StringGrid1->setColumnHidden(c, true);
  StringGrid1->setCurrentCell(0, 0);
  root->addWidget(StringGrid1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  SelectBut = tv::named<QPushButton>(this, "SelectBut", QStringLiteral("Выбрать"));
  DelButton = tv::named<QPushButton>(this, "DelButton", QStringLiteral("Исключить"));
  // Filling the grid does not enable the buttons; a click on a cell does, through
  // StringGrid1Click.
  SelectBut->setEnabled(false);
  DelButton->setEnabled(false);
  SelectBut->setAutoDefault(false);
  DelButton->setAutoDefault(false);
  buttons->addWidget(SelectBut);
  buttons->addWidget(DelButton);
  root->addLayout(buttons);
  resize(960, 360);

  connect(SelectBut, &QPushButton::clicked, this, [this] { SelectButClick(); });
  connect(DelButton, &QPushButton::clicked, this, [this] { DelButtonClick(); });
  connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int, int) { StringGrid1Click(); });
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int, int) { StringGrid1DblClick(); });
  tv::fitCaptions(this);
}

// A cell that was never filled reads as empty text, so callers need no null check on items.
QString TFormSelectIts::cellText(int row, int col) const {
  const QTableWidgetItem* item = StringGrid1->item(row, col);
  return item ? item->text() : QString();
}

void TFormSelectIts::setCellText(int row, int col, const QString& text) {
  QTableWidgetItem* item = StringGrid1->item(row, col);
  if (!item) {
    // clearContents() deletes the items, so they are made again on demand; setItem passes
    // ownership to the table.
    item = new QTableWidgetItem;
    StringGrid1->setItem(row, col, item);
  }
  item->setText(text);
}

void TFormSelectIts::fill(const QVector<tv::ItsRecord>& current, const QString& code, int postIndex) {
  // Read before the grid is cleared and resized, since removing rows can move the current cell.
  const int keepRow = StringGrid1->currentRow();
  StringGrid1->clearContents();
  // At least one row remains, so row 0 exists even for an empty list; its blank code column keeps
  // both buttons off when it is clicked.
  StringGrid1->setRowCount(std::max<int>(1, int(current.size())));
  for (int i = 0; i < current.size(); ++i) {
    const tv::ItsRecord& r = current[i];
    setCellText(i, 0, QString::number(i + 1));
    setCellText(i, 1, code);
    setCellText(i, 2, r.NT);
    setCellText(i, 3, r.BRN);
    setCellText(i, 4, r.ITS);
    setCellText(i, 5, r.DB);
    setCellText(i, 6, r.TW);
    setCellText(i, kColId, r.ID);
    setCellText(i, kColNots, r.NOTS);
    setCellText(i, kColPost, QString::number(postIndex));
    setCellText(i, kColDlt, r.DLT);
  }
  // With row 4 kept and only 3 new records the selection falls back to row 0; with row 2 kept it
  // stays there.
  StringGrid1->setCurrentCell(keepRow >= 0 && keepRow < StringGrid1->rowCount() ? keepRow : 0, 0);
  paintRows();
}

QString TFormSelectIts::choose(const QVector<tv::ItsRecord>& current, const QString& code,
                               const QString& postName, int postIndex, const QString& infnam,
                               const QString& infstr, const QString& infprz) {
  fill(current, code, postIndex);
  Edit1->setText(infnam);
  Edit2->setText(infstr);
  Edit3->setText(infprz);
  // Must follow fill(), which sets the current row, and precede exec(), because closing the window
  // leaves this value as the answer.
  selest_data = selectedChoice();
  setWindowTitle(QStringLiteral("Код ТНВЭД: [") + code + QStringLiteral("] Пост: [") + postName + u']');
  // move() takes the top-left corner, so half the dialog is subtracted: for a parent centred at
  // (700, 500) and a 960 by 360 dialog, whose rect centre is (479, 179), the corner lands at (221,
  // 321).
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  exec();
  return selest_data;
}

QString TFormSelectIts::selectedChoice() const {
  // currentRow() is -1 when nothing is current; the clamp makes that row 0. The click handlers do
  // the same.
  const int row = std::max(0, StringGrid1->currentRow());
  return tv::itsChoiceText(cellText(row, 4), cellText(row, 6));
}

void TFormSelectIts::paintRows() {
  const QColor excluded = tv::excel::fromExcelColor(tv::kExcludedItsColor);
  for (int r = 0; r < StringGrid1->rowCount(); ++r) {
    const bool off = cellText(r, kColDlt).contains(QLatin1Char('1'));
    for (int c = 0; c < 7; ++c) {
      QTableWidgetItem* item = StringGrid1->item(r, c);
      if (!item) continue;
      // The empty brush removes an earlier colour, which a row needs after its price has been
      // restored.
      item->setBackground(off ? QBrush(excluded) : QBrush());
      item->setForeground(QBrush(Qt::black));
    }
  }
  StringGrid1->viewport()->update();
}

void TFormSelectIts::StringGrid1Click() {
  const int row = std::max(0, StringGrid1->currentRow());
  const bool hasCode = !cellText(row, 1).isEmpty();
  // An excluded price cannot be chosen, but its second button stays enabled so that it can be
  // restored.
  SelectBut->setEnabled(hasCode && cellText(row, kColDlt) != QLatin1String("1"));
  DelButton->setEnabled(hasCode);
}

void TFormSelectIts::SelectButClick() {
  if (tv::waitingOnWorker()) return;
  const int row = std::max(0, StringGrid1->currentRow());
  // Repeats the checks of StringGrid1Click because a double click arrives here without passing
  // through the button's enabled state.
  if (cellText(row, 1).isEmpty() || cellText(row, kColDlt) == QLatin1String("1")) return;
  selest_data = tv::itsChoiceText(cellText(row, 4), cellText(row, 6));
  accept();
}

void TFormSelectIts::StringGrid1DblClick() {
  if (tv::waitingOnWorker()) return;
  const int row = std::max(0, StringGrid1->currentRow());
  if (!cellText(row, 1).isEmpty()) SelectButClick();
}

void TFormSelectIts::DelButtonClick() {
  if (tv::waitingOnWorker()) return;
  const int row = std::max(0, StringGrid1->currentRow());
  QString question;
  // The row's present flag decides the direction: "1" means excluded, so the press offers a
  // restore; anything else offers an exclusion.
  if (cellText(row, kColDlt) != QLatin1String("1")) {
    off_update_its = QStringLiteral("1");
    question = QStringLiteral("Запретить действие кода: ");
  } else {
    off_update_its = QStringLiteral("0");
    question = QStringLiteral("Восстановить действие кода: ");
  }
  // "No" is the preselected answer, so a stray Enter changes nothing.
  const int answer =
      tv::Ui::ask(question + cellText(row, 1) + QStringLiteral(" ?"), QStringLiteral("Предупреждение!"),
                  tv::UiIcon::Warning, tv::UiYes | tv::UiNo, tv::UiNo, this);
  if (answer != tv::UiYes) return;
  DelIts();
  // Runs after DelIts has finished waiting. The row's flag may have changed, so choosing stays off
  // until the next click on the grid evaluates it again.
  SelectBut->setEnabled(false);
}

void TFormSelectIts::DelIts() {
  if (!tv::Connectivity::online()) return;
  // Taken once before the wait: the selection can move while the request runs, and the reply must
  // still land on the row it was sent for.
  const int row = std::max(0, StringGrid1->currentRow());
  tv::service::Request request;
  request.fields << QStringLiteral("DELITS=") + cellText(row, kColId)
                 << QStringLiteral("IN1=") + off_update_its
                 << QStringLiteral("IN10=") + tv::shell().identity.global_ident;
  request.readTimeoutMs = 25000;
  request.acceptCharset = QStringLiteral("utf8");
  request.compressed = true;
  request.decoding = tv::service::ReplyDecoding::Text;
  // on a pool thread: the chooser stays live, its buttons do nothing meanwhile
  const tv::service::Result result =
      tv::waitOnWorker([request] { return tv::service::serviceRequest(request); });
  // Going offline during the request ends quietly; the other failures below show a message and
  // also leave the row as it was.
  if (result.offline) return;
  if (!result.ok) {
    tv::Ui::inform(QStringLiteral("Ошибка отключения ИТС.[") + result.error + QStringLiteral("]"), QString(),
                   tv::UiIcon::None, this);
    return;
  }
  // Only "Up" confirms; an empty reply is a refusal as well.
  if (result.body != QLatin1String("Up")) {
    tv::Ui::inform(QStringLiteral("Ошибка удаления ИТС"), QString(), tv::UiIcon::None, this);
    return;
  }
  // Only the flag cell changes. Column 6 keeps its text through an exclusion, which is what lets a
  // later restore report the earlier state.
  setCellText(row, kColDlt, off_update_its);
  bool ok = false;
  const int postIndex = cellText(row, kColPost).toInt(&ok);
  // An excluded price is marked "Dell"; a restored one gets back the state it showed.
  const QString state = off_update_its == QLatin1String("1") ? QStringLiteral("Dell") : cellText(row, 6);
  // The callback is optional. A post cell that does not parse as a number is reported as index 0.
  if (onStateChanged) onStateChanged(ok ? postIndex : 0, cellText(row, kColId), state);
  paintRows();
}
