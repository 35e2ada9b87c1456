/*
 * Asks the user whether to take an offered version and leaves the answer in the shared sync state.
 * Each button stores its choice in update_true, 1 to accept and 0 to refuse, before it closes the
 * dialog, so the value can be read as soon as the dialog is gone. Closing the window by other
 * means writes nothing here, and the earlier value stands.
 */
#include "sync/FormUpdate.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FitCaptions.h"
#include "app/Guard.h"
#include "sync/SyncGlobals.h"

TFormUpdate::TFormUpdate(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormUpdate"));
  setWindowTitle(QStringLiteral("Обновление"));
  setFixedSize(443, 232);
  auto* layout = new QVBoxLayout(this);
  // Starts empty: the class never fills it, so the text has to be set from outside through the
  // public pointer.
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(Memo1, 1);
  auto* buttons = new QHBoxLayout;
  SpeedButton1 = new QPushButton(QStringLiteral("Обновить"), this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton2 = new QPushButton(QStringLiteral("Отменить"), this);
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  buttons->addWidget(SpeedButton1);
  buttons->addStretch();
  buttons->addWidget(SpeedButton2);
  layout->addLayout(buttons);
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { tv::runGuarded(this, [this] { SpeedButton1Click(); }); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { tv::runGuarded(this, [this] { SpeedButton2Click(); }); });
  tv::fitCaptions(this);
}

void TFormUpdate::SpeedButton1Click() {
  tv::sync().update_true = 1;
  close();
}

void TFormUpdate::SpeedButton2Click() {
  tv::sync().update_true = 0;
  close();
}
