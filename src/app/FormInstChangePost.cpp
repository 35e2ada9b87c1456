/*
 * Lays out the editor for one post record and reacts to saving, removing an address and clicks in
 * the address grid. Requests go through TFormInst, which reads the Edit fields back from this
 * window and takes the ids to work on from tv::dirs(). Clicking a filled row of StringGrid2
 * enables the two address buttons, and removing an address reads the grid again.
 */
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
#include "app/FitCaptions.h"
#include "app/FormAddEmail.h"
#include "app/FormInst.h"
#include "app/Windows.h"

TFormInstChangePost::TFormInstChangePost(QWidget* parent)
    : tv::DirectoryEditor(parent, "FormInstChangePost", 405, 453) {
  Edit1 = addField("Edit1", QStringLiteral("Пост"));
  Edit2 = addField("Edit2", QStringLiteral("Код поста"));
  Edit3 = addField("Edit3", QStringLiteral("Телефон"));
  Edit4 = addField("Edit4", QStringLiteral("Адрес"));
  Edit5 = addField("Edit5", QStringLiteral("Email"));
  Edit6 = addField("Edit6", QStringLiteral("Действие цен"));
  Edit6->setPlaceholderText(QStringLiteral("недель"));
  Edit6->setToolTip(QStringLiteral("недель"));
  // Empty text and spaces match this pattern too, so SpeedButton2Click passes the text through
  // normalizeWeeks before saving.
  Edit6->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), Edit6));
  fields_->addRow(QString(), new QLabel(QStringLiteral("количество недель"), this));
  buildAddressBlock(17, 130, 223);
  StringGrid2->verticalHeader()->setDefaultSectionSize(18);
  tv::fitCaptions(this);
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
  // DelPostEmail takes no argument and reads the id from here, so it must be set before the call;
  // it is cleared at the end so that no old id stays behind.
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
