// The main window's message table and the frame's handlers.
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/Shape.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Windows.h"

void TFormMain::dispatch(const tv::WindowMessage& m) {
  using namespace tv;
  switch (m.number) {
    case kMsgSetProgressPos: SetProgressPos(m.value); break;
    case kMsgSetProgressMax: SetProgressMax(m.value); break;
    case kMsgShowMess: ShowMess(m.text); break;
    case kMsgShowInfo: ShowInfo(m.text); break;
    case kMsgShowMainInfo: ShowMainInfo(m.text); break;
    case kMsgIconMouse: IconMouse(m.value); break;
    case kMsgGridInfo: GridInfo(m.text); break;
    case kMsgAddWords: AddWords(m.text); break;
    case kMsgAddComboZavod: AddComboZavod(m.text); break;
    case kMsgAddComboTrend: AddComboTrend(m.text); break;
    case kMsgSetProgressPos2: SetProgressPos2(m.value); break;
    case kMsgSetProgressMax2: SetProgressMax2(m.value); break;
    case kMsgSetProgressStop2: SetProgressStop2(m.value); break;
    case kMsgMyPingInfo: MyPingInfo(m.text); break;
    case kMsgCntTech: CntTech(m.text); break;
    case kMsgItsGrid: ItsGrid(m.text); break;
    case kMsgListUserGrid: ListUserGrid(m.text); break;
    case kMsgMyLoadMessUser: MyLoadMessUser(m.text); break;
    case kMsgLoadAllMessUser: LoadAllMessUser(m.text); break;
    case kMsgNewMessUser: NewMessUser(m.text); break;
    case kMsgNewMessHead: NewMessHead(); break;
    default: break;  // a number without a handler is ignored
  }
}

void TFormMain::SetProgressPos(qint64 position) {
  ProgressBar1->setVisible(true);
  ProgressBar1->setValue(static_cast<int>(position));
}

void TFormMain::SetProgressMax(qint64 maximum) { ProgressBar1->setMaximum(static_cast<int>(maximum)); }

void TFormMain::ShowMess(const QString& text) { ShowMyMess(text); }

void TFormMain::ShowInfo(const QString& text) { PanMailInfo->setText(text); }

void TFormMain::ShowMainInfo(const QString& text) { PanelInfo->setText(text); }

// The lamp is green only for the exact text of a working service.
void TFormMain::MyPingInfo(const QString& text) {
  Shape1->setToolTip(text);
  Shape1->setBrushColor(text == QStringLiteral("Server work Ок") ? QColor(Qt::green) : QColor(Qt::red));
}

// The frame's pictures, the pop-up notice, the tray and the screenshot come with the
// frame's features; until then these do nothing.
void TFormMain::LoadImage() {}
void TFormMain::ShowMyMess(const QString&) {}
void TFormMain::IcnTray(int, const QString&, const QString&, const QString&) {}
void TFormMain::ScreenSH() {}
void TFormMain::IconMouse(qint64) {}
void TFormMain::Timer3Timer() {}

void TFormMain::SpeedButton8Click() {
  if (TFormInst* inst = tv::windows().FormInst) {
    inst->FillSettingsPage();
    inst->show();
  }
}

void TFormMain::MainPageChanging() {
  ReadWorkSpace();
  ActiveWorkSpace();
}

void TFormMain::PanelInfoDblClick() {
  const auto& log = tv::shell().start.LogSync;
  if (!log.isEmpty()) tv::Ui::inform(log.text());
}

void TFormMain::Shape1MouseDown() {
  Shape1->setVisible(true);
  PingMyServer();
}

void TFormMain::Timer2Timer() {
  if (TFormInst* inst = tv::windows().FormInst) inst->LoadMailButClick();
}

void TFormMain::TimerVersionTimer() { LookVer(); }

void TFormMain::N1Click() { close(); }
