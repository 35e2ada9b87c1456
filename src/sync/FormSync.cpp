#include "sync/FormSync.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include "Version.h"
#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/WindowThread.h"
#include "app/Windows.h"
#include "sync/SyncGlobals.h"
#include "sync/SyncWorker.h"

namespace {

// The window's own background: a dark blue gradient with a lighter band at the bottom.
QPixmap background(int w, int h) {
  QPixmap pm(w, h);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(18, 52, 94));
  g.setColorAt(0.75, QColor(32, 86, 140));
  g.setColorAt(1, QColor(60, 120, 170));
  p.fillRect(pm.rect(), g);
  QFont f = p.font();
  f.setPixelSize(40);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(255, 255, 255, 200));
  p.drawText(QRect(0, 0, w, h - 60), Qt::AlignCenter, QStringLiteral("Tarvelin"));
  return pm;
}

}  // namespace

TFormSync::TFormSync(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormSync"));
  setWindowTitle(QStringLiteral("Синхронизация данных"));
  // A window of its own (so that it has a task-bar entry), without border or title bar.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setFixedSize(617, 463);
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, 617, 463);
  Image1->setPixmap(background(617, 463));
  Image1->setAlignment(Qt::AlignCenter);
  tv::onEvent(Image1, this, [this](QEvent* e) { return Image1Mouse(e); });
  Label1 = new QLabel(QStringLiteral("Текущая версия: ") + QString::fromLatin1(tv::kProgramVersion), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(8, 8, 400, 20);
  Label1->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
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
  tv::fitCaptions(this);
}

TFormSync::~TFormSync() { tv::detachHooks(this); }

void TFormSync::dispatch(const tv::WindowMessage& m) {
  switch (m.number) {
    case tv::kMsgSyncProgressPos:
      SetProgressPos(m.value);
      break;
    case tv::kMsgSyncProgressMax:
      SetProgressMax(m.value);
      break;
    case tv::kMsgShowInfoLoad:
      ShowInfoLoad(m.text);
      break;
    default:
      break;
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

// Whoever closes the window, the loaded work space is applied to the main window, but
// only once the worker has ended: a window closed early must not apply half-loaded data.
// A window closed early also tells the worker to give up waiting on the service: its
// request under way and every later one end at once as failed steps, while the local
// steps still run, so the start goes on promptly whatever the service does.
void TFormSync::FormClose() {
  TV_WINDOW_THREAD();
  auto& st = tv::sync();
  QPointer<QThread> worker = st.MyThread2;
  if (worker && !worker->isFinished()) {
    if (auto* w = qobject_cast<tv::TMyThreadBase*>(worker.data())) w->AbandonRequests();
    if (st.workSpacePending) return;
    st.workSpacePending = true;
    connect(worker, &QThread::finished, this, [] {
      tv::sync().workSpacePending = false;
      if (TFormMain* main = tv::windows().FormMain) main->ActiveWorkSpace();
    });
    return;
  }
  if (TFormMain* main = tv::windows().FormMain) main->ActiveWorkSpace();
}

// A press of any button on the picture grabs the window, a move drags it, the release
// lets it go.
bool TFormSync::Image1Mouse(QEvent* e) {
  auto& st = tv::sync();
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
      st.frmove = 1;
      st.frmx = p.x();
      st.frmy = p.y();
      return true;
    }
    case QEvent::MouseMove:
      if (st.frmove == 1) {
        const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
        move(x() + p.x() - st.frmx, y() + p.y() - st.frmy);
        return true;
      }
      return false;
    case QEvent::MouseButtonRelease:
      st.frmove = 0;
      return true;
    default:
      return false;
  }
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
