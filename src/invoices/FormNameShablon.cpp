/*
 * Asks for a template name and hands it to the main window. Typing drives Edit1Change, which opens
 * or closes the save button, and both Enter paths press that same button, so a save runs through
 * ButtSaveClick whichever way it starts. The name travels in the shared invoice globals rather
 * than as an argument, so it has to be stored there before the main window is called.
 */
#include "invoices/FormNameShablon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FitCaptions.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/ServiceWait.h"
#include "app/Widgets.h"
#include "app/Windows.h"
#include "invoices/InvoiceGlobals.h"

TFormNameShablon::TFormNameShablon(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormNameShablon"));
  setWindowTitle(QStringLiteral("Имя шаблона"));
  setModal(true);
  auto* l = new QVBoxLayout(this);
  Label1 = tv::named<QLabel>(this, "Label1", QStringLiteral("Шаблон"));
  Edit1 = tv::named<QLineEdit>(this, "Edit1") | tv::minWidth(260);
  l->addWidget(Label1);
  l->addWidget(Edit1);
  auto* row = new QHBoxLayout;
  ButtSave = tv::named<QPushButton>(this, "ButtSave", QStringLiteral("Сохранить"));
  // An auto-default button in a QDialog may be pressed by Enter on its own; with this off, Enter
  // goes only through the handlers below.
  ButtSave->setAutoDefault(false);
  ButtClose = tv::named<QPushButton>(this, "ButtClose", QStringLiteral("Закрыть"));
  ButtClose->setAutoDefault(false);
  row->addStretch();
  row->addWidget(ButtSave);
  row->addWidget(ButtClose);
  l->addLayout(row);
  ButtSave->setEnabled(false);

  connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
  connect(Edit1, &QLineEdit::returnPressed, this, [this] {
    if (ButtSave->isEnabled()) ButtSave->click();
  });
  connect(ButtSave, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { ButtSaveClick(); }); });
  connect(ButtClose, &QPushButton::clicked, this, [this] { ButtCloseClick(); });
  tv::fitCaptions(this);
}

void TFormNameShablon::prepare() {
  Edit1->clear();
  // clear() emits no textChanged when the field was already empty, so the button state is
  // refreshed explicitly.
  Edit1Change();
}

void TFormNameShablon::Edit1Change() { ButtSave->setEnabled(!QString(Edit1->text()).remove(u' ').isEmpty()); }

void TFormNameShablon::ButtSaveClick() {
  if (tv::waitingOnWorker()) return;  // a request waits: the dialog stays for another press
  auto& g = tv::inv();
  const QString name = Edit1->text().trimmed();
  // Stored first, because neither call on the main window receives the name.
  g.shablon_name = name;
  TFormMain* form = owner_ ? owner_ : tv::windows().FormMain;
  if (form) {
    form->ShowEditShablon();
    // Edit1Change strips plain spaces only, while trimmed() strips all whitespace, so a lone
    // no-break space arrives here as an empty name and is not saved.
    if (!name.isEmpty()) form->SaveClientShablon();
  }
  accept();
}

void TFormNameShablon::ButtCloseClick() { reject(); }

void TFormNameShablon::keyPressEvent(QKeyEvent* event) {
  // Enter outside the name field does not close the window by itself.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (ButtSave->isEnabled()) ButtSave->click();
    return;
  }
  // Other keys keep the QDialog behaviour, so Escape still rejects.
  QDialog::keyPressEvent(event);
}
