// Main window members of the nomenclature builder: its button, and the operations that
// run as builder runs (builder/BuilderRunView.h).
#include <QDate>
#include <QPushButton>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WorkstationIdentity.h"
#include "builder/BuilderRunView.h"
#include "builder/FullText.h"
#include "common/Seams.h"

namespace {

// The folder of the builder's log files: the data folder (the program folder and the
// current folder need not be writable).
QString builderLogFolder() { return tv::dataFolder(tv::shell().start.pathuser); }

// The failure of a run, in the error box.
void showFailure(tv::build::RunState& run, QWidget* owner) {
  if (run.failed()) tv::Ui::error(run.error(), owner);
}

}  // namespace

void TFormMain::buildBuilderControls() {
  if (builderRun) return;
  builderRun = new tv::build::RunView(this);
  if (Button1) {
    builderRun->addButton(Button1);
    connect(Button1, &QPushButton::clicked, this,
            [this] { tv::runGuarded(this, [this] { Button1Click(); }); });
  }
}

void TFormMain::Button1Click() {}

void TFormMain::WriteFull() {
  const QString logPath = tv::build::fullLogPath(builderLogFolder(), tv::Clock::today());
  builderRun->start(
      [logPath](tv::build::RunState& run) {
        QSqlDatabase db = tv::Db::connection(tv::DbFile::Base);
        if (!db.isOpen()) {
          run.fail(tv::Db::lastError(tv::DbFile::Base));
          return;
        }
        tv::build::writeFullStep(db, run, logPath);
      },
      [this](tv::build::RunState& run) { showFailure(run, this); });
}

void TFormMain::WriteReadTnved() {
  builderRun->start(
      [](tv::build::RunState& run) {
        QSqlDatabase db = tv::Db::connection(tv::DbFile::Base);
        if (!db.isOpen()) {
          run.fail(tv::Db::lastError(tv::DbFile::Base));
          return;
        }
        tv::build::writeReadTnvedStep(db, run);
      },
      [this](tv::build::RunState& run) { showFailure(run, this); });
}
