/*
 * Lays out the client's fields and passes saving and address deletion to the tools window. Without
 * that window both handlers return before changing anything. Clicking an address row enables the
 * delete button, and a deletion disables it again.
 */
#include "app/FormChangeClient.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Directories.h"
#include "app/DirectoriesUi.h"
#include "app/FitCaptions.h"
#include "app/FormAddEmail.h"
#include "app/FormInst.h"
#include "app/Windows.h"

TFormChangeClient::TFormChangeClient(QWidget* parent)
    : tv::DirectoryEditor(parent, "FormChangeClient", 501, 452) {
  Edit1 = addField("Edit1", QStringLiteral("Клиент"));
  Edit2 = addField("Edit2", QStringLiteral("Телефон"));
  Edit3 = addField("Edit3", QStringLiteral("Адрес"));
  Edit4 = addField("Edit4", QStringLiteral("Email"));
  Edit5 = addField("Edit5", QStringLiteral("Коментарий"));
  buildAddressBlock(35, 168, 267);
  tv::fitCaptions(this);
}

void TFormChangeClient::SpeedButton2Click() {
  TFormInst* inst = tv::windows().FormInst;
  if (!inst) return;
  inst->SaveClient();
  inst->ReloadClientsAndPost();
  addressesEditable();
}

void TFormChangeClient::SpeedButton5Click() {
  const QString id = selectedAddressId();
  if (id.isEmpty()) return;
  TFormInst* inst = tv::windows().FormInst;
  if (!inst) return;
  // DelClientEmail() takes no argument: the id travels through this shared field, so it is set
  // before the call and cleared afterwards, leaving no old id behind for a later deletion.
  tv::dirs().id_clientmail_del = id;
  inst->DelClientEmail();
  inst->ReadAddClientEmail();
  SpeedButton5->setEnabled(false);
  tv::dirs().id_clientmail_del.clear();
}

void TFormChangeClient::StringGrid2Click() { SpeedButton5->setEnabled(true); }
