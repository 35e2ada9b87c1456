#include "app/FormChangeClient.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Directories.h"
#include "app/DirectoriesUi.h"
#include "app/FormAddEmail.h"
#include "app/FormInst.h"
#include "app/Windows.h"

TFormChangeClient::TFormChangeClient(QWidget* parent) : tv::DirectoryEditor(parent) {
  setObjectName(QStringLiteral("FormChangeClient"));
  setWindowTitle(QStringLiteral("Добавить"));
  setModal(true);
  resize(501, 452);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto edit = [this, form](const char* name, const QString& label) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    form->addRow(label, e);
    return e;
  };
  Edit1 = edit("Edit1", QStringLiteral("Клиент"));
  Edit2 = edit("Edit2", QStringLiteral("Телефон"));
  Edit3 = edit("Edit3", QStringLiteral("Адрес"));
  Edit4 = edit("Edit4", QStringLiteral("Email"));
  Edit5 = edit("Edit5", QStringLiteral("Коментарий"));
  layout->addLayout(form);
  buildAddressBlock(layout, 35, 168, 267);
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
  tv::dirs().id_clientmail_del = id;
  inst->DelClientEmail();
  inst->ReadAddClientEmail();
  SpeedButton5->setEnabled(false);
  tv::dirs().id_clientmail_del.clear();
}

void TFormChangeClient::StringGrid2Click() { SpeedButton5->setEnabled(true); }
