#pragma once
// The main window over the test nomenclature with the stand-in service, for the
// code-selection tab and the declaration-examples windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QThread>
#include <functional>

#include "app/FormMain.h"
#include "app/Worker.h"
#include "nomenclature/FormDesc.h"
#include "nomenclature/nomen_fixture.h"
#include "support/StandIn.h"
#include "support/UiRecorder.h"

namespace tv::test {

// Runs the event loop until `done` holds or `ms` pass; the result is `done()`.
inline bool waitFor(const std::function<bool()>& done, int ms = 5000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// The declaration-examples windows open at the moment.
inline QList<TFormDesc*> descWindows(bool visibleOnly = true) {
  QList<TFormDesc*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TFormDesc*>(w))
      if (!visibleOnly || d->isVisible()) out << d;
  return out;
}

class SelectWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    files.fill();
    s.useAsService();
    ASSERT_TRUE(w.LoadStavka());
  }
  void TearDown() override {
    // Let the last workers deliver and end before the window goes.
    waitFor([] { return runningWorkerCount() == 0; }, 3000);
    QCoreApplication::processEvents();
    for (TFormDesc* d : descWindows(false)) delete d;
  }
  QString status() const { return w.PanelInfo->text(); }

  UiRecorder ui;
  ScopedSeam<UiSource> uiSeam{&ui};
  NomenFiles files;
  StandIn s;
  TFormMain w;
};

}  // namespace tv::test
