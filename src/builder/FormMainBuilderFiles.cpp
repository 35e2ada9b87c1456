// Main window members of the builder's imports from exported files: the explanatory notes
// from an HTML or a plain-text export, the rewrite of the stored section texts and the
// word dictionary. No control starts them. Each asks for its file on the window thread,
// then runs as a builder run (builder/BuilderRunView.h): the reading, parsing and
// writing on the run's worker with its own connection, the log in RichEdit4.
#include <QTextEdit>
#include <memory>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WindowThread.h"
#include "app/WorkstationIdentity.h"
#include "builder/BuilderGlobals.h"
#include "builder/BuilderRunView.h"
#include "builder/FullText.h"
#include "builder/NotesFiles.h"
#include "builder/Reading.h"
#include "builder/WordDict.h"

namespace {

QString dataFolderPath() { return tv::dataFolder(tv::shell().start.pathuser); }

void showError(QWidget* owner, const QString& text) {
  tv::Ui::inform(text, QStringLiteral("Ошибка"), tv::UiIcon::Error, owner);
}

// A file that cannot be read: its error in the box; the import goes on with no lines.
void unreadable(const QString& error) {
  // The job runs on the worker, while a message box belongs to the window thread. The text is
  // captured by value, so it does not depend on the caller's string.
  tv::runOnWindowThread([error] { showError(nullptr, error); });
}

tv::build::RunOptions clearedDetails() {
  tv::build::RunOptions o;
  o.clearLog = true;
  return o;
}

}  // namespace

// Reads the shared builder values on the window thread, lets the job work on copies in outcome,
// and writes the result back in the done step. The busy check comes first, so a refused import
// neither clears the log nor opens the dialog.
void TFormMain::NewParsPoysnHTM() {
  TV_WINDOW_THREAD();
  if (builderRun->refuseIfBusy()) return;
  if (RichEdit4) RichEdit4->clear();
  const QString file = tv::Ui::chooseOpenFile(QString(), QStringLiteral("./"), tv::build::kHtmlExportFilter,
                                              this, tv::build::kHyperTextFilter);
  if (file.isEmpty()) return;
  tv::builder().file_slovar = file;
  struct Outcome {
    QString groupId, logError;
  };
  // Held by both the job and the done step, so it lives until the later of them is finished. The
  // job fills it, and the done step reads it after the run has ended.
  auto outcome = std::make_shared<Outcome>();
  outcome->groupId = tv::builder().poysn_group_id;
  const QString logPath = tv::build::notesLogPath(dataFolderPath());
  auto job = [file, outcome, logPath](tv::build::RunState& run) {
    run.status(QStringLiteral("Идет загрузка файла:") + file);
    QStringList lines;
    QString error;
    if (!tv::build::readHtmlLines(file, &lines, &error)) unreadable(error);
    run.log(QStringLiteral("Файл загружен начало обработки"));
    run.progressVisible(true);
    // Asked for inside the job, so that the connection belongs to the worker thread that uses it.
    QSqlDatabase db = tv::Db::connection(tv::DbFile::Poysn);
    // A working copy for the parser; it goes back to outcome only after the entries are stored, so
    // a failed or stopped import leaves the remembered group as it was.
    QString groupId = outcome->groupId;
    bool stopped = false;
    const tv::build::HtmlNotesResult parsed = tv::build::parseNotesHtml(
        lines,
        [&db, &run](const QString& name) {
          QString why;
          // An empty optional means the lookup failed; the reason is logged here and the parser
          // gets the empty result to act on.
          const std::optional<QString> id = tv::build::findNotesGroup(db, name, &why);
          if (!id) run.log(QStringLiteral("Ошибка базы данных:[") + why + u']');
          return id;
        },
        groupId, &run, &stopped);
    // A stopped run leaves before anything is stored and without saving the log.
    if (stopped) return;
    run.log(parsed.log);
    // After a parse error storing is not tried, but the steps below still save the log and set the
    // closing status.
    bool stored = parsed.error.isEmpty();
    if (!stored) {
      run.fail(parsed.error);
    } else {
      QStringList log;
      stored = tv::build::storeNotesHtml(db, parsed.entries, log, &error);
      run.log(log);
      if (stored)
        outcome->groupId = groupId;
      else
        run.fail(error);
    }
    QString why;
    if (!tv::build::saveLog(logPath, run.lines(), &why)) outcome->logError = why;
    run.progressVisible(false);
    run.status(stored ? QStringLiteral("Обработка завершена:[") + file + u']'
                      : QStringLiteral("Пояснения не сохранены:[") + file + u']');
  };
  builderRun->start(
      job,
      [this, outcome](tv::build::RunState& run) {
        // Safe to assign after a failure as well, since outcome then still holds the id it was
        // given at the start.
        tv::builder().poysn_group_id = outcome->groupId;
        if (run.failed()) showError(this, run.error());
        if (!outcome->logError.isEmpty()) showError(this, outcome->logError);
      },
      clearedDetails());
}

void TFormMain::NewParsPoysnTXT() {
  TV_WINDOW_THREAD();
  if (builderRun->refuseIfBusy()) return;
  auto& g = tv::builder();
  // Reset before the dialog, so the counters are zero even when no file is chosen.
  g.chk1 = g.chk2 = g.all_chk2 = 0;
  if (RichEdit4) RichEdit4->clear();
  const QString file = tv::Ui::chooseOpenFile(QString(), QStringLiteral("./"),
                                              QStringLiteral("Text file (*.txt);;All files (*.*)"), this);
  if (file.isEmpty()) return;
  g.file_slovar = file;
  struct Outcome {
    tv::build::NotesHandOver h;
    tv::build::TextCounters counters;
    QStringList failures;
  };
  auto outcome = std::make_shared<Outcome>();
  // The import continues from the hand-over values of the previous one; the done step puts them
  // back together with the counters, also when failures were collected.
  outcome->h = g.notes;
  auto job = [file, outcome](tv::build::RunState& run) {
    run.status(QStringLiteral("Идет загрузка файла:") + file);
    QStringList lines;
    QString error;
    if (!tv::build::readAnsiLines(file, &lines, &error)) unreadable(error);
    run.progressVisible(true);
    // The writers' errors are collected on the worker and shown after the run, one box for each.
    tv::build::NotesWriters writers([outcome](const QString& s) { outcome->failures << s; });
    run.log(tv::build::importNotesText(lines, file, writers, outcome->h, outcome->counters, &run));
  };
  builderRun->start(
      job,
      [this, outcome](tv::build::RunState& run) {
        auto& b = tv::builder();
        b.notes = outcome->h;
        b.chk1 = outcome->counters.chk1;
        b.chk2 = outcome->counters.chk2;
        b.all_chk2 = outcome->counters.all_chk2;
        for (const QString& f : outcome->failures) showError(this, f);
        if (run.failed()) showError(this, run.error());
      },
      clearedDetails());
}

void TFormMain::ReditPoysn() {
  TV_WINDOW_THREAD();
  if (builderRun->refuseIfBusy()) return;
  // Shared by the job, which adds to it, and the done step, which shows the entries once the run
  // is over.
  auto failures = std::make_shared<QStringList>();
  auto job = [failures](tv::build::RunState& run) {
    run.progressVisible(true);
    tv::build::reditPoysn(
        tv::Db::connection(tv::DbFile::Poysn), [failures](const QString& s) { *failures << s; },
        [&run](int i, int n) {
          run.progressMax(n);
          // The index counts from zero, so the position is one higher: i = 9 of n = 10 fills the
          // bar.
          run.progressPos(i + 1);
        });
    run.progressVisible(false);
  };
  builderRun->start(job, [this, failures](tv::build::RunState& run) {
    for (const QString& f : *failures) showError(this, f);
    if (run.failed()) showError(this, run.error());
  });
}

// Replaces nothing until the file has been read and parsed as a whole. Unlike the notes imports, a
// file that cannot be read ends the run here.
void TFormMain::ParsSlovar() {
  TV_WINDOW_THREAD();
  if (builderRun->refuseIfBusy()) return;
  const QString file = tv::Ui::chooseOpenFile(QString(), QStringLiteral("./"),
                                              QStringLiteral("Text file (*.txt);;All files (*.*)"), this);
  if (file.isEmpty()) return;
  tv::builder().file_slovar = file;
  struct Outcome {
    QString readError, error;
    int rows = 0;
  };
  auto outcome = std::make_shared<Outcome>();
  auto job = [file, outcome](tv::build::RunState& run) {
    run.status(QStringLiteral("Идет загрузка файла:") + file);
    QStringList lines;
    if (!tv::build::readAnsiLines(file, &lines, &outcome->readError)) return;
    // Index of the last line, used as the bar's maximum here and by storeDictionary: 100 lines
    // give 99, and an empty file gives 0 instead of -1.
    const qint64 lastLine = qMax<qsizetype>(0, lines.size() - 1);
    run.progressMax(lastLine);
    run.progressVisible(true);
    const tv::build::DictParse parsed = tv::build::parseDictionary(lines);
    // The early returns leave the progress bar as it is; the run view hides it when the run ends.
    if (!parsed.error.isEmpty()) {
      outcome->error = parsed.error;
      return;
    }
    QString error;
    if (!tv::build::storeDictionary(tv::Db::connection(tv::DbFile::Word), parsed.rows, &error, &run,
                                    lastLine)) {
      outcome->error = error;
      return;
    }
    // Set only after the rows are stored; the closing status takes its number from here.
    outcome->rows = int(parsed.rows.size());
    run.progressVisible(false);
    run.status(QStringLiteral("Словарь загружен:[") + file + QStringLiteral("] строк:[") +
               QString::number(outcome->rows) + u']');
  };
  // A read error is shown as it is, while a parse or store error gets the added line that the
  // dictionary was not loaded.
  builderRun->start(job, [this, outcome](tv::build::RunState& run) {
    if (run.failed()) showError(this, run.error());
    if (!outcome->readError.isEmpty()) showError(this, outcome->readError);
    if (!outcome->error.isEmpty())
      showError(this, outcome->error + QStringLiteral("\nСловарь не загружен: база не изменена."));
  });
}
