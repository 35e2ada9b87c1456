/*
 * Assembles the tools window and shows incoming status text: dispatch() picks messages by number
 * and ignores those it has no case for.
 */
#include "app/EventHooks.h"
#include "app/FormInst.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/FitCaptions.h"

TFormInst::TFormInst(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormInst"));
  setWindowTitle(QStringLiteral("Инструменты"));
  buildFrame();  // pages, status panel and close button (app/FormInstFrame.cpp)
  buildSettingsPage();
  FormCreate();
  // Registered after the controls are built, because a message can lead to ShowMainInfo2(), which
  // dereferences PanInfo.
  registerTarget(tv::Target::Tools, this);
  tv::fitCaptions(this);
}

TFormInst::~TFormInst() { tv::detachHooks(this); }

void TFormInst::dispatch(const tv::WindowMessage& m) {
  switch (m.number) {
    case tv::kMsgShowMainInfo2: ShowMainInfo2(m.text); break;
    default: break;
  }
}

void TFormInst::ShowMainInfo2(const QString& text) { PanInfo->setText(text); }
