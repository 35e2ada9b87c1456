/*
 * Builds a small frameless dialog that takes a template name and leaves the saving to the `save`
 * callback. Each edit of the name switches the save button on or off, and Enter ends in the same
 * handler as a click. That handler puts the name into the shared requests state before it calls
 * `save`, since the callback takes no argument and has to find the name there. The dialog closes
 * as accepted when the callback returns true or none is set.
 */
#include "requests/FormNameShablonPost.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/ServiceWait.h"
#include "app/Widgets.h"
#include "app/Windows.h"
#include "requests/RequestsGlobals.h"

using tv::named;

TFormNameShablonPost::TFormNameShablonPost(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormNameShablonPost"));
  setWindowTitle(QStringLiteral("Имя шаблона"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(365, 95);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(2, 2, 2, 2);
  auto* title = new QHBoxLayout;
  PanelTitle = named<QLabel>(this, "PanelTitle", QStringLiteral("Имя шаблона"));
  ButtClose = named<QToolButton>(this, "ButtClose", QStringLiteral("X")) | tv::tip(QStringLiteral("Закрыть"));
  title->addWidget(PanelTitle, 1);
  title->addWidget(ButtClose);
  l->addLayout(title);
  auto* row = new QHBoxLayout;
  PanelName = named<QLabel>(this, "PanelName", QStringLiteral("Шаблон"));
  EditShablon = named<QLineEdit>(this, "EditShablon");
  ButtSave = named<QPushButton>(this, "ButtSave", QStringLiteral("Сохранить")) | tv::enabled(false);
  row->addWidget(PanelName);
  row->addWidget(EditShablon, 1);
  row->addWidget(ButtSave);
  l->addLayout(row);
  connect(EditShablon, &QLineEdit::textChanged, this, [this] { EditShablonChange(); });
  connect(ButtSave, &QPushButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { ButtSaveClick(); }); });
  connect(ButtClose, &QToolButton::clicked, this, [this] { ButtCloseClick(); });
  tv::onKey(EditShablon, this, [this](QKeyEvent* k) { return EditShablonKeyPress(k->key()); });
  tv::fitCaptions(this);
}

TFormNameShablonPost::~TFormNameShablonPost() { tv::detachHooks(this); }

void TFormNameShablonPost::EditShablonChange() {
  QString s = EditShablon->text();
  // Blanks are dropped from this copy alone: "   " leaves the button off, while "a b" turns it on
  // and is later stored with its blank.
  s.remove(u' ');
  ButtSave->setEnabled(!s.isEmpty());
}

bool TFormNameShablonPost::EditShablonKeyPress(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  if (ButtSave->isEnabled()) ButtSaveClick();
  // Enter counts as taken even while the button is off, so an empty name makes the key do nothing.
  return true;
}

void TFormNameShablonPost::ButtSaveClick() {
  if (tv::waitingOnWorker()) return;  // a save's upload waits: the window stays for another press
  auto& g = tv::requests();
  g.shablon_post_name = EditShablon->text();
  if (TFormMain* main = tv::windows().FormMain; main && main->EditShablonPost)
    main->EditShablonPost->setText(g.post_name + u'(' + g.shablon_post_name + u')');
  // posttpl::savePostShablon answers true for an empty name without storing anything, so a
  // callback built on it would close the window as if the template had been saved.
  if (g.shablon_post_name.isEmpty()) return;
  if (save && !save()) return;  // a failed save keeps the window open
  accept();
}

void TFormNameShablonPost::ButtCloseClick() { reject(); }
