#pragma once
// The main window over the test nomenclature with the stand-in service, for the
// code-selection tab and the declaration-examples windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "nomenclature/FormDesc.h"
#include "nomenclature/nomen_fixture.h"
#include "support/WindowEnv.h"

namespace tv::test {

// The declaration-examples windows open at the moment.
inline QList<TFormDesc*> descWindows(bool visibleOnly = true) {
  QList<TFormDesc*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TFormDesc*>(w))
      if (!visibleOnly || d->isVisible()) out << d;
  return out;
}

class SelectWindow : public WindowEnv {
 protected:
  void SetUp() override {
    files.fill();
    ASSERT_TRUE(w.LoadStavka());
  }
  void TearDown() override {
    // Let the last workers deliver and end before the windows go.
    waitFor([] { return runningWorkerCount() == 0; }, 3000);
    pump();
    for (TFormDesc* d : descWindows(false)) delete d;
    WindowEnv::TearDown();
  }
  QString status() const { return w.PanelInfo->text(); }

  NomenFiles files;
  StandIn& s = standIn();
  TFormMain& w = window();
};

}  // namespace tv::test
