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
#include "builder/Reading.h"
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

// The rebuild from the exported tariff: asks for its two files here, on the window
// thread; the work it gives reads them and rebuilds the tables on the builder's worker.
tv::build::RebuildJob TFormMain::NewParsStavkaHTM() {
  TV_WINDOW_THREAD();
  using tv::build::kHtmlExportFilter;
  using tv::build::kHyperTextFilter;
  const QString first = tv::Ui::chooseOpenFile(
      QStringLiteral("Примечания к тарифу (временные ставки, антидемпинговые пошлины)"), QStringLiteral("./"),
      kHtmlExportFilter, this, kHyperTextFilter);
  const QString second =
      tv::Ui::chooseOpenFile(QStringLiteral("Единый таможенный тариф"), QStringLiteral("./"),
                             kHtmlExportFilter, this, kHyperTextFilter);
  const QDateTime now = tv::Clock::now();
  const QString rebuildLog = tv::build::rebuildLogPath(builderLogFolder(), now.date());
  tv::build::RebuildJob rebuild;
  rebuild.outcome = std::make_shared<tv::build::RebuildOutcome>();
  rebuild.run = [first, second, now, rebuildLog, outcome = rebuild.outcome](tv::build::RunState& run) {
    using namespace tv::build;
    // the second dialog cancelled: no table is touched
    if (second.isEmpty()) return true;
    QSqlDatabase db = tv::Db::connection(tv::DbFile::Base);
    if (!db.isOpen()) {
      run.fail(tv::Db::lastError(tv::DbFile::Base));
      return false;
    }
    bool stopped = false;
    NotesResult notes;
    if (!first.isEmpty()) {
      run.status(QStringLiteral("Идет загрузка файла:") + first);
      run.progressVisible(true);
      QStringList lines;
      QString error;
      if (!readHtmlLines(first, &lines, &error)) tv::runOnWindowThread([error] { tv::Ui::error(error); });
      notes = parseTariffNotes(lines, now.date().year(), &run, &stopped);
      if (stopped) return false;
      run.log(notes.log);
    }
    run.status(QStringLiteral("Идет загрузка файла:") + second);
    run.progressVisible(true);
    QStringList lines;
    QString error;
    if (!readHtmlLines(second, &lines, &error)) {
      run.fail(error);
      return false;
    }
    run.log(QStringLiteral("Файл загружен начало обработки"));
    TariffParse parse = parseTariff(lines, &run, &stopped);
    if (stopped) return false;
    if (!parse.hasCodes()) {
      outcome->noRows = true;
      return false;
    }
    if (!writeTariff(db, parse, notes, now, run)) return false;
    if (!saveLog(rebuildLog, run.lines(), &error))
      outcome->logError =
          QStringLiteral("Не удалось сохранить журнал ") + rebuildLog + QStringLiteral(": ") + error;
    run.progressVisible(false);
    run.status(QStringLiteral("Обработка завершена:[") + second + QStringLiteral("]"));
    return true;
  };
  return rebuild;
}

// "test": the rebuild from the exported tariff, the derivation, "Парсинг завершен".
void TFormMain::Button1Click() {
  TV_WINDOW_THREAD();
  if (builderRun->refuseIfBusy()) return;
  if (RichEdit4) RichEdit4->clear();
  const tv::build::RebuildJob rebuild = NewParsStavkaHTM();
  const QString fullLog = tv::build::fullLogPath(builderLogFolder(), tv::Clock::today());
  auto job = [rebuild, fullLog](tv::build::RunState& run) {
    if (!rebuild.run(run)) return;
    QSqlDatabase db = tv::Db::connection(tv::DbFile::Base);
    if (!db.isOpen()) {
      run.fail(tv::Db::lastError(tv::DbFile::Base));
      return;
    }
    tv::build::writeFullStep(db, run, fullLog);
  };
  auto outcome = rebuild.outcome;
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
