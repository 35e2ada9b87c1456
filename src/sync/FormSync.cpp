#include "sync/FormSync.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "Version.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Windows.h"
#include "sync/SyncGlobals.h"
#include "sync/SyncWorker.h"

TFormSync::TFormSync(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormSync"));
  setWindowTitle(QStringLiteral("Синхронизация данных"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(617, 463);
  Label1 = new QLabel(QStringLiteral("Текущая версия: ") + QString::fromLatin1(tv::kProgramVersion), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(8, 8, 400, 20);
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("✕"));
  SpeedButton1->setAutoRaise(true);
  SpeedButton1->setGeometry(617 - 23 - 4, 4, 23, 22);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  PanelInfo = new QLabel(this);
  PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
  PanelInfo->setGeometry(16, 463 - 11 - 24, 585, 20);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setGeometry(0, 463 - 11, 617, 11);
  registerTarget(tv::Target::Sync, this);
}

void TFormSync::dispatch(const tv::WindowMessage& m) {
  switch (m.number) {
    case tv::kMsgSyncProgressPos: SetProgressPos(m.value); break;
    case tv::kMsgSyncProgressMax: SetProgressMax(m.value); break;
    case tv::kMsgShowInfoLoad: ShowInfoLoad(m.text); break;
    default: break;
  }
}

void TFormSync::SetProgressPos(qint64 position) { ProgressBar1->setValue(static_cast<int>(position)); }

void TFormSync::SetProgressMax(qint64 maximum) { ProgressBar1->setMaximum(static_cast<int>(maximum)); }

void TFormSync::ShowInfoLoad(const QString& text) { PanelInfo->setText(text); }

// Every showing starts a worker of its own.
void TFormSync::FormShow() {
  auto* worker = new TMyThread2(this);
  tv::sync().MyThread2 = worker;
  worker->startDetached();
}

// Whoever closes the window, the loaded work space is applied to the main window.
void TFormSync::FormClose() {
  if (TFormMain* main = tv::windows().FormMain) main->ActiveWorkSpace();
}

void TFormSync::SpeedButton1Click() { close(); }

void TFormSync::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) tv::runGuarded(this, [this] { FormShow(); });
}

void TFormSync::closeEvent(QCloseEvent* event) {
  tv::runGuarded(this, [this] { FormClose(); });
  QDialog::closeEvent(event);
}
