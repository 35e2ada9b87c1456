#include "app/FormInstChangePost.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Directories.h"
#include "app/DirectoriesUi.h"
#include "app/FormAddEmail.h"
#include "app/FormInst.h"
#include "app/Windows.h"

TFormInstChangePost::TFormInstChangePost(QWidget* parent) : tv::DirectoryEditor(parent) {
  setObjectName(QStringLiteral("FormInstChangePost"));
  setWindowTitle(QStringLiteral("Добавить"));
  setModal(true);
  resize(405, 453);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto edit = [this, form](const char* name, const QString& label) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    form->addRow(label, e);
    return e;
  };
  Edit1 = edit("Edit1", QStringLiteral("Пост"));
  Edit2 = edit("Edit2", QStringLiteral("Код поста"));
  Edit3 = edit("Edit3", QStringLiteral("Телефон"));
  Edit4 = edit("Edit4", QStringLiteral("Адрес"));
  Edit5 = edit("Edit5", QStringLiteral("Email"));
  Edit6 = edit("Edit6", QStringLiteral("Действие цен"));
  Edit6->setPlaceholderText(QStringLiteral("недель"));
  Edit6->setToolTip(QStringLiteral("недель"));
  Edit6->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), Edit6));
  form->addRow(QString(), new QLabel(QStringLiteral("количество недель"), this));
  layout->addLayout(form);
  buildAddressBlock(layout, 17, 130, 223);
  StringGrid2->verticalHeader()->setDefaultSectionSize(18);
}

void TFormInstChangePost::SpeedButton2Click() {
  TFormInst* inst = tv::windows().FormInst;
  if (!inst) return;
  Edit6->setText(tv::directory::normalizeWeeks(Edit6->text()));
  inst->SavePost();
  addressesEditable();
}

void TFormInstChangePost::SpeedButton5Click() {
  const QString id = selectedAddressId();
  if (id.isEmpty()) return;
  TFormInst* inst = tv::windows().FormInst;
  if (!inst) return;
  tv::dirs().id_postmail_del = id;
  inst->DelPostEmail();
  inst->ReadAddPostEmail();
  SpeedButton4->setEnabled(false);
  SpeedButton5->setEnabled(false);
  tv::dirs().id_postmail_del.clear();
}

void TFormInstChangePost::StringGrid2Click() {
  const int row = StringGrid2->currentRow();
  const QTableWidgetItem* email = row >= 0 ? StringGrid2->item(row, 2) : nullptr;
  if (email && !email->text().isEmpty()) {
    SpeedButton4->setEnabled(true);
    SpeedButton5->setEnabled(true);
  }
}
