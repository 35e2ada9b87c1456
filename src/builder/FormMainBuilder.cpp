// Main window members of the nomenclature builder: its button, and the operations that
// run as builder runs (builder/BuilderRunView.h).
#include <QDate>
#include <QPushButton>
#include <QTextEdit>
#include <memory>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WindowThread.h"
#include "app/WorkstationIdentity.h"
#include "builder/BuilderRunView.h"
#include "builder/FullText.h"
#include "builder/TariffNotes.h"
#include "builder/TariffRebuild.h"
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
  // the TN VED tab connects Button1 to Button1Click; a run keeps it disabled
  builderRun->addButton(Button1);
}

namespace {

// What the rebuild leaves for its closing step on the window thread.
struct RebuildOutcome {
  bool noRows = false;
  QString logError;
};

const QString kHtmlFilter = QStringLiteral("Text file (*.txt);;Hyper text (*.htm*);;All files (*.*)");

}  // namespace

// "test": the rebuild from the exported tariff, the derivation, "Парсинг завершен".
void TFormMain::Button1Click() {
  TV_WINDOW_THREAD();
  if (builderRun->refuseIfBusy()) return;
  if (RichEdit4) RichEdit4->clear();
  const QString first = tv::Ui::chooseOpenFile(
      QStringLiteral("Примечания к тарифу (временные ставки, антидемпинговые пошлины)"), QStringLiteral("./"),
      kHtmlFilter, this);
  const QString second = tv::Ui::chooseOpenFile(QStringLiteral("Единый таможенный тариф"),
                                                QStringLiteral("./"), kHtmlFilter, this);
  const QString folder = builderLogFolder();
  const QDateTime now = tv::Clock::now();
  const QString fullLog = tv::build::fullLogPath(folder, now.date());
  const QString rebuildLog = tv::build::rebuildLogPath(folder, now.date());
  auto outcome = std::make_shared<RebuildOutcome>();
  auto job = [=](tv::build::RunState& run) {
    using namespace tv::build;
    QSqlDatabase db = tv::Db::connection(tv::DbFile::Base);
    if (!db.isOpen()) {
      run.fail(tv::Db::lastError(tv::DbFile::Base));
      return;
    }
    if (!second.isEmpty()) {
      bool stopped = false;
      NotesResult notes;
      if (!first.isEmpty()) {
        run.status(QStringLiteral("Идет загрузка файла:") + first);
        run.progressVisible(true);
        QStringList lines;
        QString error;
        if (!readHtmlLines(first, &lines, &error)) tv::runOnWindowThread([error] { tv::Ui::error(error); });
        notes = parseTariffNotes(lines, now.date().year(), &run, &stopped);
        if (stopped) return;
        run.log(notes.log);
      }
      run.status(QStringLiteral("Идет загрузка файла:") + second);
      run.progressVisible(true);
      QStringList lines;
      QString error;
      if (!readHtmlLines(second, &lines, &error)) {
        run.fail(error);
        return;
      }
      run.log(QStringLiteral("Файл загружен начало обработки"));
      TariffParse parse = parseTariff(lines, &run, &stopped);
      if (stopped) return;
      if (!parse.hasCodes()) {
        outcome->noRows = true;
        return;
      }
      if (!writeTariff(db, parse, notes, now, run)) return;
      if (!saveLog(rebuildLog, run.lines(), &error))
        outcome->logError =
            QStringLiteral("Не удалось сохранить журнал ") + rebuildLog + QStringLiteral(": ") + error;
      run.progressVisible(false);
      run.status(QStringLiteral("Обработка завершена:[") + second + QStringLiteral("]"));
    }
    writeFullStep(db, run, fullLog);
  };
  builderRun->start(job, [this, outcome](tv::build::RunState& run) {
    if (run.failed()) {
      tv::Ui::error(run.error(), this);
    } else if (outcome->noRows) {
      tv::Ui::inform(QStringLiteral("В файле тарифа не найдено ни одной строки кодов. База не изменена."),
                     QStringLiteral("Предупреждение!"), tv::UiIcon::Warning, this);
    } else {
      if (!outcome->logError.isEmpty()) tv::Ui::error(outcome->logError, this);
      tv::Ui::inform(QStringLiteral("Парсинг завершен"), QString(), tv::UiIcon::Information, this);
    }
  });
}

void TFormMain::WriteFull() {
  TV_WINDOW_THREAD();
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
  TV_WINDOW_THREAD();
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
