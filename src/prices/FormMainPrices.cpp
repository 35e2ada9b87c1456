// Main window members of the agreed prices and risk profiles.
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableWidget>

#include "app/FormMain.h"
#include "prices/PricesGlobals.h"

namespace {
void writeItsHeader(QTableWidget* grid) {
  const QStringList header{QStringLiteral("№"),     QStringLiteral("КОД ТНВЭД"), QStringLiteral("ОПИСАНИЕ"),
                           QStringLiteral("ИТС"),   QStringLiteral("ПОСТ"),      QStringLiteral("ДАТА"),
                           QStringLiteral("СТРАНА"), QStringLiteral("ВАЛЮТА"),   QStringLiteral("СТАВКА"),
                           QStringLiteral("Коментарий")};
  if (grid->rowCount() < 1) grid->setRowCount(1);
  for (int c = 0; c < header.size(); ++c) grid->setItem(0, c, new QTableWidgetItem(header[c]));
}
}  // namespace

void TFormMain::SetProgressPos2(qint64 position) { ProgressBar1->setValue(static_cast<int>(position)); }

void TFormMain::SetProgressMax2(qint64 count) {
  ProgressBar1->setMaximum(static_cast<int>(count));
  ProgressBar1->setVisible(true);
  SgIts->setRowCount(static_cast<int>(count) + 1);
  writeItsHeader(SgIts);
}

void TFormMain::SetProgressStop2(qint64 position) {
  if (position == ProgressBar1->maximum()) ProgressBar1->setVisible(false);
}

// A record's row comes from its "<NN>" tag; row 0 empties the grid to its header row.
// Writing the record's cells comes with the agreed-price tab.
void TFormMain::ItsGrid(const QString& record) {
  static const QRegularExpression nn(QStringLiteral("<NN>(.*?)</NN>"));
  const auto match = nn.match(record);
  bool ok = false;
  const int row = match.hasMatch() ? match.captured(1).trimmed().toInt(&ok) : -1;
  if (ok && row == 0) {
    SgIts->clearContents();
    SgIts->setRowCount(1);
    writeItsHeader(SgIts);
  }
}

// Every call starts with no profile stored; the service request comes with the risk
// profiles.
void TFormMain::Find_rsk(const QString&, const QString&) {
  auto& p = tv::prices();
  p.my_rsk = 0;
  for (QStringList* l : {&p.rsk_nm, &p.rsk_tnm, &p.rsk_bd, &p.rsk_ut, &p.rsk_zn, &p.rsk_ediz}) l->clear();
}

// A code without digits does nothing; the risk grid comes with the TN VED tab.
void TFormMain::ShowMeRisk(const QString& code) {
  static const QRegularExpression digit(QStringLiteral("\\d"));
  if (!code.contains(digit)) return;
}

// The period and the search come with the agreed-price tab.
void TFormMain::DateTimePicker6Change() {}
void TFormMain::DateTimePicker7Change() {}
void TFormMain::SPFindItsClick() {}
