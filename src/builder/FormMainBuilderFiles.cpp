// Main window members of the builder's imports from exported files: the explanatory notes
// from an HTML or a plain-text export, the rewrite of the stored section texts and the
// word dictionary. No control starts them. Each asks for its file on the window thread,
// then reads, parses and writes on a worker of its own (with its own connection) while
// the window paints and takes no input; the log goes into RichEdit4 at the end.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTextEdit>
#include <QThread>
#include <atomic>
#include <functional>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WindowThread.h"
#include "app/WorkstationIdentity.h"
#include "builder/BuilderGlobals.h"
#include "builder/FullText.h"
#include "builder/NotesFiles.h"
#include "builder/WordDict.h"

namespace {

// Runs `work` on a thread of its own and waits for it while the window paints.
void runOnWorker(const std::function<void()>& work) {
  QThread* thread = QThread::create(work);
  QEventLoop loop;
  QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
  thread->start();
  if (!thread->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  thread->wait();
  delete thread;
}

// The progress bar moved from the worker, at most every 100 ms.
class Progress {
 public:
  Progress(TFormMain& w, int maximum) : w_(&w) {
    w.ProgressBar1->setRange(0, qMax(0, maximum));
    w.ProgressBar1->setValue(0);
    w.ProgressBar1->setVisible(true);
    clock_.start();
  }
  void at(int value, int maximum) {
    if (clock_.elapsed() < 100) return;
    clock_.restart();
    QPointer<TFormMain> w = w_;
    QMetaObject::invokeMethod(
        w_.data(),
        [w, value, maximum] {
          if (!w) return;
          w->ProgressBar1->setMaximum(qMax(0, maximum));
          w->ProgressBar1->setValue(value);
        },
        Qt::QueuedConnection);
  }

 private:
  QPointer<TFormMain> w_;
  QElapsedTimer clock_;
};

QString dataFolderPath() { return tv::dataFolder(tv::shell().start.pathuser); }

void showLog(TFormMain& w, const QStringList& log) {
  if (w.RichEdit4) w.RichEdit4->setPlainText(log.join(u'\n'));
}

void showError(TFormMain& w, const QString& text) {
  tv::Ui::inform(text, QStringLiteral("Ошибка"), tv::UiIcon::Error, &w);
}

}  // namespace

void TFormMain::NewParsPoysnHTM() {
  TV_WINDOW_THREAD();
  if (RichEdit4) RichEdit4->clear();
  const QString file =
      tv::Ui::chooseOpenFile(QString(), QStringLiteral("./"),
                             QStringLiteral("Hyper text (*.htm*);;Text file (*.txt);;All files (*.*)"), this);
  if (file.isEmpty()) return;
  auto& g = tv::builder();
  g.file_slovar = file;
  PanelInfo->setText(QStringLiteral("Идет загрузка файла:") + file);
  QStringList lines;
  QString readError;
  if (!tv::build::readInputLines(file, true, lines, &readError)) showError(*this, readError);
  QStringList log{QStringLiteral("Файл загружен начало обработки")};
  QString groupId = g.poysn_group_id;
  tv::build::HtmlNotesResult parsed;
  QString logError;
  const QString logPath = tv::build::notesLogPath(dataFolderPath());
  runOnWorker([&] {
    QSqlDatabase db = tv::Db::connection(tv::DbFile::Poysn);
    parsed = tv::build::parseNotesHtml(
        lines, [&db](const QString& name) { return tv::build::findNotesGroup(db, name); }, groupId);
    log += parsed.log;
    tv::build::storeNotesHtml(db, parsed.entries, log);
    tv::build::saveLog(logPath, log, &logError);
  });
  g.poysn_group_id = groupId;
  showLog(*this, log);
  ProgressBar1->setVisible(false);
  PanelInfo->setText(QStringLiteral("Обработка завершена:[") + file + u']');
  if (!logError.isEmpty()) showError(*this, logError);
}

void TFormMain::NewParsPoysnTXT() {
  TV_WINDOW_THREAD();
  auto& g = tv::builder();
  g.chk1 = g.chk2 = g.all_chk2 = 0;
  if (RichEdit4) RichEdit4->clear();
  const QString file = tv::Ui::chooseOpenFile(QString(), QStringLiteral("./"),
                                              QStringLiteral("Text file (*.txt);;All files (*.*)"), this);
  if (file.isEmpty()) return;
  g.file_slovar = file;
  PanelInfo->setText(QStringLiteral("Идет загрузка файла:") + file);
  QStringList lines;
  QString readError;
  if (!tv::build::readInputLines(file, false, lines, &readError)) showError(*this, readError);
  QStringList failures, log;
  tv::build::NotesHandOver h = g.notes;
  tv::build::TextCounters counters;
  runOnWorker([&] {
    tv::build::NotesWriters writers([&failures](const QString& s) { failures << s; });
    log = tv::build::importNotesText(lines, file, writers, h, counters);
  });
  g.notes = h;
  g.chk1 = counters.chk1;
  g.chk2 = counters.chk2;
  g.all_chk2 = counters.all_chk2;
  showLog(*this, log);
  for (const QString& f : failures) showError(*this, f);
}

void TFormMain::ReditPoysn() {
  TV_WINDOW_THREAD();
  QStringList failures;
  Progress progress(*this, 0);
  runOnWorker([&] {
    tv::build::reditPoysn(
        tv::Db::connection(tv::DbFile::Poysn), [&failures](const QString& s) { failures << s; },
        [&progress](int i, int n) { progress.at(i + 1, n); });
  });
  ProgressBar1->setVisible(false);
  for (const QString& f : failures) showError(*this, f);
}

void TFormMain::ParsSlovar() {
  TV_WINDOW_THREAD();
  const QString file = tv::Ui::chooseOpenFile(QString(), QStringLiteral("./"),
                                              QStringLiteral("Text file (*.txt);;All files (*.*)"), this);
  if (file.isEmpty()) return;
  tv::builder().file_slovar = file;
  PanelInfo->setText(QStringLiteral("Идет загрузка файла:") + file);
  QStringList lines;
  QString readError, error;
  bool stored = false;
  int rows = 0;
  Progress progress(*this, 0);
  runOnWorker([&] {
    if (!tv::build::readInputLines(file, false, lines, &readError)) return;
    const tv::build::DictParse parsed = tv::build::parseDictionary(lines);
    if (!parsed.error.isEmpty()) {
      error = parsed.error;
      return;
    }
    rows = int(parsed.rows.size());
    stored = tv::build::storeDictionary(tv::Db::connection(tv::DbFile::Word), parsed.rows, &error);
  });
  ProgressBar1->setVisible(false);
  if (!readError.isEmpty()) {
    showError(*this, readError);
    return;
  }
  if (!stored) {
    showError(*this, error + QStringLiteral("\nСловарь не загружен: база не изменена."));
    return;
  }
  PanelInfo->setText(QStringLiteral("Словарь загружен:[") + file + QStringLiteral("] строк:[") +
                     QString::number(rows) + u']');
}
