/*
 * Builds a small modal form and, on its button, has the open tools window send the new address.
 * The request methods take no arguments, so the flag add_emal_who in tv::dirs() picks between the
 * client pair and the post pair.
 */
#include "app/FormAddEmail.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QToolButton>

#include "app/Directories.h"
#include "app/DirectoriesUi.h"
#include "app/FitCaptions.h"
#include "app/FormInst.h"
#include "app/ServiceWait.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/Windows.h"

TFormAddEmail::TFormAddEmail(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormAddEmail"));
  setWindowTitle(QStringLiteral("Добавить"));
  setModal(true);
  resize(509, 108);
  auto* form = new QFormLayout(this);
  Edit4 = tv::named<QLineEdit>(this, "Edit4");
  Edit5 = tv::named<QLineEdit>(this, "Edit5");
  form->addRow(QStringLiteral("Имя"), Edit4);
  form->addRow(QStringLiteral("Email"), Edit5);
  SpeedButton2 = tv::directory::makeButton(this, "SpeedButton2", QStringLiteral("ОК"));
  form->addRow(QString(), SpeedButton2);
  connect(SpeedButton2, &QToolButton::clicked, this, [this] {
    // Clicks are dropped while tv::waitingOnWorker() holds; a direct call of SpeedButton2Click()
    // skips this check.
    if (!tv::waitingOnWorker()) SpeedButton2Click();
  });
  tv::fitCaptions(this);
}

void TFormAddEmail::SpeedButton2Click() {
  if (!tv::directory::acceptableEmail(Edit5->text())) {
    tv::Ui::inform(QStringLiteral("Не верный емайл адрес"), QString(), tv::UiIcon::None, this);
    return;
  }
  if (TFormInst* inst = tv::windows().FormInst) {
    // Add first, then read, so that the addresses read back can include the new one.
    if (tv::dirs().add_emal_who) {
      inst->AddClientEmail();
      inst->ReadAddClientEmail();
    } else {
      inst->AddPostEmail();
      inst->ReadAddPostEmail();
    }
  }
  accept();
}
