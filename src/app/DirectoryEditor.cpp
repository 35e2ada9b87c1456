/*
 * Builds the dialog that the client and post editors derive from and runs its further-address
 * block. The constructor lays down the main layout and the field form, addField fills the form,
 * and buildAddressBlock creates the grid and the buttons. resetAddresses and addressesEditable use
 * those widgets without a null check, so the block must be built before either is called. Saving,
 * removing an address and reacting to a grid click are left to the subclasses through virtual
 * methods.
 */
#include "app/DirectoryEditor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Directories.h"
#include "app/DirectoriesUi.h"
#include "app/FormAddEmail.h"
#include "app/ServiceWait.h"
#include "app/Windows.h"

namespace tv {

DirectoryEditor::DirectoryEditor(QWidget* parent, const char* name, int width, int height) : QDialog(parent) {
  setObjectName(QString::fromLatin1(name));
  setWindowTitle(QStringLiteral("Добавить"));
  setModal(true);
  resize(width, height);
  auto* layout = new QVBoxLayout(this);
  fields_ = new QFormLayout;
  layout->addLayout(fields_);
}

QLineEdit* DirectoryEditor::addField(const char* name, const QString& label) {
  auto* e = new QLineEdit(this);
  e->setObjectName(QString::fromLatin1(name));
  fields_->addRow(label, e);
  return e;
}

void DirectoryEditor::buildAddressBlock(int w0, int w1, int w2) {
  // The cast relies on the constructor having installed a QVBoxLayout as the dialog's layout.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  StringGrid2 = directory::makeAddressGrid(this, w0, w1, w2);
  layout->addWidget(StringGrid2, 1);
  auto* buttons = new QHBoxLayout;
  SpeedButton3 = directory::makeButton(this, "SpeedButton3", QStringLiteral("Добавить"));
  SpeedButton4 = directory::makeButton(this, "SpeedButton4", QStringLiteral("Изменить"));
  SpeedButton5 = directory::makeButton(this, "SpeedButton5", QStringLiteral("Удалить"));
  SpeedButton2 = directory::makeButton(this, "SpeedButton2", QStringLiteral("Сохранить"));
  SpeedButton1 = directory::makeButton(this, "SpeedButton1", QStringLiteral("Закрыть"));
  for (QToolButton* b : {SpeedButton3, SpeedButton4, SpeedButton5}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(SpeedButton2);
  buttons->addWidget(SpeedButton1);
  layout->addLayout(buttons);
  // While a request of the directories waits, the buttons that send one do nothing.
  connect(SpeedButton2, &QToolButton::clicked, this, [this] {
    if (!waitingOnWorker()) SpeedButton2Click();
  });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] {
    if (!waitingOnWorker()) SpeedButton3Click();
  });
  connect(SpeedButton5, &QToolButton::clicked, this, [this] {
    if (!waitingOnWorker()) SpeedButton5Click();
  });
  connect(StringGrid2, &QTableWidget::cellClicked, this, [this] { StringGrid2Click(); });
  // Comes last because it touches the grid and three of the buttons; the block starts out empty
  // and disabled.
  resetAddresses(false);
}

void DirectoryEditor::resetAddresses(bool enabled) {
  StringGrid2->clearContents();
  StringGrid2->setRowCount(0);
  StringGrid2->setEnabled(enabled);
  SpeedButton3->setEnabled(enabled);
  SpeedButton4->setEnabled(false);
  SpeedButton5->setEnabled(false);
}

// Unlike resetAddresses, this leaves the rows in the grid.
void DirectoryEditor::addressesEditable() {
  StringGrid2->setEnabled(true);
  SpeedButton3->setEnabled(true);
  SpeedButton4->setEnabled(false);
  SpeedButton5->setEnabled(false);
}

void DirectoryEditor::SpeedButton3Click() {
  // Set before exec, which returns only when the address window closes: the flag tells that window
  // which kind of owner it works for.
  dirs().add_emal_who = addsClientAddress();
  TFormAddEmail* add = windows().FormAddEmail;
  if (!add) return;
  add->Edit4->clear();
  add->Edit5->clear();
  add->exec();
}

QString DirectoryEditor::selectedAddressId() const {
  const int row = StringGrid2->currentRow();
  // currentRow is -1 when there is no current cell, and item gives null for a cell never filled.
  // Both end as an empty id, for which removeAddress sends nothing.
  const QTableWidgetItem* cell = row >= 0 ? StringGrid2->item(row, 3) : nullptr;
  return cell ? cell->text() : QString();
}

}  // namespace tv
