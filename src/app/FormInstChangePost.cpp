#include "app/FormInstChangePost.h"

#include <QFormLayout>
#include <QHBoxLayout>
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

using tv::directory::makeButton;

TFormInstChangePost::TFormInstChangePost(QWidget* parent) : QDialog(parent) {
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
  StringGrid2 = tv::directory::makeAddressGrid(this, 17, 130, 223);
  StringGrid2->verticalHeader()->setDefaultSectionSize(18);
  layout->addWidget(StringGrid2, 1);
  auto* buttons = new QHBoxLayout;
  SpeedButton3 = makeButton(this, "SpeedButton3", QStringLiteral("Добавить"));
  SpeedButton4 = makeButton(this, "SpeedButton4", QStringLiteral("Изменить"));
  SpeedButton5 = makeButton(this, "SpeedButton5", QStringLiteral("Удалить"));
  SpeedButton2 = makeButton(this, "SpeedButton2", QStringLiteral("Сохранить"));
  SpeedButton1 = makeButton(this, "SpeedButton1", QStringLiteral("Закрыть"));
  for (QToolButton* b : {SpeedButton3, SpeedButton4, SpeedButton5}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(SpeedButton2);
  buttons->addWidget(SpeedButton1);
  layout->addLayout(buttons);
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
  connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
  connect(StringGrid2, &QTableWidget::cellClicked, this, [this] { StringGrid2Click(); });
  resetAddresses(false);
}

void TFormInstChangePost::resetAddresses(bool enabled) {
  StringGrid2->clearContents();
  StringGrid2->setRowCount(0);
  StringGrid2->setEnabled(enabled);
  SpeedButton3->setEnabled(enabled);
  SpeedButton4->setEnabled(false);
  SpeedButton5->setEnabled(false);
}

void TFormInstChangePost::SpeedButton2Click() {
  TFormInst* inst = tv::windows().FormInst;
  if (!inst) return;
  Edit6->setText(tv::directory::normalizeWeeks(Edit6->text()));
  inst->SavePost();
  StringGrid2->setEnabled(true);
  SpeedButton3->setEnabled(true);
  SpeedButton4->setEnabled(false);
  SpeedButton5->setEnabled(false);
}

void TFormInstChangePost::SpeedButton1Click() { close(); }

void TFormInstChangePost::SpeedButton3Click() {
  tv::dirs().add_emal_who = false;
  TFormAddEmail* add = tv::windows().FormAddEmail;
  if (!add) return;
  add->Edit4->clear();
  add->Edit5->clear();
  add->exec();
}

void TFormInstChangePost::SpeedButton5Click() {
  const int row = StringGrid2->currentRow();
  const QTableWidgetItem* cell = row >= 0 ? StringGrid2->item(row, 3) : nullptr;
  const QString id = cell ? cell->text() : QString();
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
