// The windows destroyed after use: every tab of the main window shown, the focus moved in
// and out of each control that has an event hook, the pointer over it and away, then the
// window destroyed. None of the window's handlers may run while it goes (the sanitizer
// build reports any use of a half-destroyed window).
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <memory>

#include "app/EventHooks.h"
#include "app/FormLog.h"
#include "support/WindowEnv.h"

using namespace tv;

namespace {

// Focus in and out, the pointer in, moved and out: what a user's passing leaves behind.
int touchHookedControls(QWidget* window) {
  int touched = 0;
  for (EventHook* hook : window->findChildren<EventHook*>()) {
    auto* c = qobject_cast<QWidget*>(hook->parent());
    if (!c) continue;
    ++touched;
    c->setFocus(Qt::OtherFocusReason);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(c, &in);
    const QPointF centre(c->width() / 2.0, c->height() / 2.0);
    QEnterEvent enter(centre, c->mapToGlobal(centre), c->mapToGlobal(centre));
    QCoreApplication::sendEvent(c, &enter);
    QMouseEvent move(QEvent::MouseMove, centre, c->mapToGlobal(centre), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(c, &move);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(c, &leave);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(c, &out);
    test::pump();
  }
  return touched;
}

class WindowTeardown : public test::WindowEnv {};

}  // namespace

TEST_F(WindowTeardown, MainWindowGoesAfterEveryTabAndHookedControlWasUsed) {
  TFormMain& w = window();
  windows().FormMain = &w;
  w.BuildTnvedTab();
  w.BuildCodeSelectionTab();
  w.BuildArticleTab();
  w.BuildClientTab();
  w.show();
  w.activateWindow();
  pump(50);
  for (int i = 0; i < w.MainPage->count(); ++i) {
    w.MainPage->setCurrentIndex(i);
    pump();
  }
  EXPECT_GE(touchHookedControls(&w), 10);
  // the focus left inside a hooked control when the window goes
  w.SGMainClient->setFocus();
  pump();
  closeWindow();
  EXPECT_FALSE(hasWindow());
}

TEST_F(WindowTeardown, LogWindowGoesAfterItsHookedMemoWasUsed) {
  auto log = std::make_unique<TFormLog>();
  log->ShowLines({QStringLiteral("строка")});
  pump();
  EXPECT_GE(touchHookedControls(log.get()), 1);
  log->Memo1->viewport()->setFocus();
  log.reset();
  pump();
}
