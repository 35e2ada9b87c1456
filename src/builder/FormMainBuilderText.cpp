// Main window members of the nomenclature builder that read plain-text exports of the
// tariff: the temporary rates (TextAddStavka) and the tariff's rows (NewParsStavkaTXT).
// No control starts them.
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextEdit>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/Ui.h"
#include "app/WindowThread.h"
#include "builder/BuilderGlobals.h"
#include "builder/BuilderRunView.h"
#include "builder/Reading.h"
#include "builder/TextRates.h"
#include "builder/TextTariff.h"
#include "common/Seams.h"

namespace {

// The run's database, or a failure that ends it.
bool openBase(tv::build::RunState& run, QSqlDatabase* db) {
  *db = tv::Db::connection(tv::DbFile::Base);
  if (db->isOpen()) return true;
  // The error is stored in the run, not displayed here. The second function handed to start calls
  // showFailure, which displays it.
  run.fail(tv::Db::lastError(tv::DbFile::Base));
  return false;
}

// Reads the file; one that cannot be read shows its error and gives no lines.
QStringList readOrTell(const QString& path) {
  QStringList lines;
  QString error;
  if (!tv::build::readAnsiLines(path, &lines, &error)) {
    // The run's body calls this function, so the message box is passed to the window thread
    // instead of being opened here.
    tv::runOnWindowThread([error] { tv::Ui::error(error); });
    lines.clear();
  }
  return lines;
}

void showFailure(tv::build::RunState& run, QWidget* owner) {
  if (run.failed()) tv::Ui::error(run.error(), owner);
}

}  // namespace

// Works in two halves: the part that touches widgets and the file dialog runs first, then the body
// given to start reads, parses and writes. The body captures path by value, so it does not depend
// on this call's locals.
void TFormMain::TextAddStavka() {
  TV_WINDOW_THREAD();
  if (builderRun->refuseIfBusy()) return;
  if (RichEdit4) RichEdit4->clear();
  const QString path =
      tv::Ui::chooseOpenFile(QStringLiteral("Тариф в текстовом виде"), QStringLiteral("./"), QString(), this);
  if (path.isEmpty()) return;
  builderRun->start(
      [path](tv::build::RunState& run) {
        QSqlDatabase db;
        if (!openBase(run, &db)) return;
        run.status(QStringLiteral("Идет загрузка файла:") + path);
        run.progressVisible(true);
        bool stopped = false;
        const tv::build::TextRatesParse parse = tv::build::parseTextRates(readOrTell(path), &run, &stopped);
        // A stopped parse leaves before writeTextRates, so rates gathered up to that point are not
        // written.
        if (stopped) return;
        tv::build::writeTextRates(db, parse, run);
        run.progressVisible(false);
      },
      [this](tv::build::RunState& run) { showFailure(run, this); });
}

void TFormMain::NewParsStavkaTXT() {
  TV_WINDOW_THREAD();
  if (builderRun->refuseIfBusy()) return;
  if (RichEdit4) RichEdit4->clear();
  const QString path = tv::Ui::chooseOpenFile(QStringLiteral("Тариф в текстовом виде"), QStringLiteral("./"),
                                              QStringLiteral("Text file (*.txt);;All files (*.*)"), this);
  if (path.isEmpty()) return;
  // Set after the cancel check, so closing the dialog keeps the former path.
  tv::builder().file_slovar = path;
  // Taken once before the run, so writeTextTariff gets a single timestamp however long the parsing
  // takes.
  const QString now = tv::Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  builderRun->start(
      [path, now](tv::build::RunState& run) {
        QSqlDatabase db;
        if (!openBase(run, &db)) return;
        run.status(QStringLiteral("Идет загрузка файла:") + path);
        const QStringList lines = readOrTell(path);
        run.log(QStringLiteral("Файл загружен начало обработки"));
        run.progressVisible(true);
        // Capturing db by value is cheap: copies of a QSqlDatabase refer to the same connection.
        const tv::build::GroupLookup lookup = [db](const QString& heading) -> std::optional<QString> {
          QSqlQuery q(db);
          q.prepare(QStringLiteral(
              "SELECT Id FROM tnvedgroups WHERE lowerfold(namegroups) = lowerfold(?) ORDER BY Id"));
          q.addBindValue(heading);
          if (!q.exec()) return std::nullopt;
          // Each row overwrites id, so among duplicate headings the last in Id order wins: rows 3
          // and 8 give 8. With no row the result is an empty string, which differs from the
          // nullopt of a failed query.
          QString id;
          while (q.next()) id = q.value(0).toString();
          return id;
        };
        tv::build::TextTariffParse parse;
        QString error;
        if (!tv::build::parseTextTariff(lines, lookup, &parse, &error, &run)) {
          // The parser can return false without an error text; the run then ends quietly and is
          // not marked as failed here.
          if (!error.isEmpty()) run.fail(error);
          return;
        }
        if (!tv::build::writeTextTariff(db, parse, now, run)) return;
        run.progressVisible(false);
        run.status(QStringLiteral("Обработка завершена:[") + path + QStringLiteral("]"));
      },
      [this](tv::build::RunState& run) { showFailure(run, this); });
}
