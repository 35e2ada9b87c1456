// "Выбрать" on the tools window's clients page: the focused client's template list.
#include <QTableWidget>

#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/Windows.h"

namespace {

QString cellAt(const QTableWidget* grid, int row, int col) {
  const QTableWidgetItem* it = grid ? grid->item(row, col) : nullptr;
  return it ? it->text() : QString();
}

}  // namespace

void TFormInst::SpeedButton4Click() {
  BuildDirectoryPages();
  TFormMain* main = tv::windows().FormMain;
  if (!main || !SGClient) return;
  const int row = SGClient->currentRow();
  const QString id = cellAt(SGClient, row, 5);
  if (id.isEmpty()) return;  // a row without a client
  main->ChooseClientShablon(id, cellAt(SGClient, row, 4), cellAt(SGClient, row, 1));
}
