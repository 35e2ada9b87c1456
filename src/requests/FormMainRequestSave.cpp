// "Сохранить запрос" and "Отправить запрос" of the requests tab: the current book into a
// copy of its post's template workbook, and that book's own file mailed to its post.
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QtConcurrent>

#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Windows.h"
#include "common/Seams.h"
#include "excel/Workbook.h"
#include "invoices/ClientGrid.h"
#include "requests/RequestBookGrid.h"
#include "requests/RequestBookSave.h"
#include "requests/RequestBooks.h"
#include "requests/RequestsGlobals.h"

namespace {

// An index outside the list, negative ones included, reads as an empty string, so a book with no
// entry yet looks the same as one whose entry is empty.
QString at(const QStringList& list, int i) { return i >= 0 && i < list.size() ? list.at(i) : QString(); }

// The template workbook of the store by its bare name, found ignoring letter case.
QString templatePathOf(const QString& name) {
  const QString folder =
      tv::DataRoot::documentsFolder() + tv::shell().start.pathuser + QStringLiteral("/ExcelShablon");
  // The scan returns the spelling found on disk, which matters where the file system is case
  // sensitive.
  for (const QString& f : QDir(folder).entryList(QDir::Files))
    if (f.compare(name, Qt::CaseInsensitive) == 0) return folder + QLatin1Char('/') + f;
  // With no match the path is still built from the name as given, so the result may point at a
  // file that does not exist.
  return folder + QLatin1Char('/') + name;
}

}  // namespace

void TFormMain::ButtSaveZaprosClick() {
  auto& g = tv::requests();
  const int book = g.Tab_index;
  // CBShablonsClick and NewReadShablon fill this list; an empty entry means the book has no
  // template chosen.
  const QString name = at(g.fileexcel_global, book);
  if (name.isEmpty()) {
    tv::Ui::inform(QStringLiteral("Не выбран шаблон для сохранения"));
    return;
  }
  // A bare file name of the template store; anything with a folder in it is refused.
  if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name.contains(QLatin1String(".."))) {
    tv::Ui::error(QStringLiteral("Недопустимое имя шаблона поста: ") + name, this);
    return;
  }
  const QString tpl = templatePathOf(name);
  const QString ext = QFileInfo(tpl).suffix().toLower();
  const QString xls = QStringLiteral("Файл Excel 97-2003 (*.xls)"),
                xlsx = QStringLiteral("Файл Excel new (*.xlsx)"), other = QStringLiteral("Other файл (*.*)");
  // The filter preset from the template's extension comes first.
  const QStringList filters = ext == QLatin1String("xls")    ? QStringList{xls, xlsx, other}
                              : ext == QLatin1String("xlsx") ? QStringList{xlsx, xls, other}
                                                             : QStringList{other, xls, xlsx};
  QString target = tv::Ui::chooseSaveFile(QStringLiteral("Сохранить запрос"), tv::DataRoot::documentsFolder(),
                                          filters.join(QStringLiteral(";;")), this);
  if (target.isEmpty()) return;
  // The suffix is added before targetExt is taken, so the conversion test below sees the final
  // name.
  if (QFileInfo(target).suffix().isEmpty())
    target += QLatin1Char('.') + tv::requestsave::defaultExtension(tpl);
  const QString targetExt = QFileInfo(target).suffix().toLower();
  // Either end can call for the conversion: an xls template saved as xlsx counts as legacy, and so
  // does an xlsx template saved as xls. For ods and xlsb only the template's side is tested.
  const bool legacy = ext == QLatin1String("xls") || targetExt == QLatin1String("xls") ||
                      ext == QLatin1String("ods") || ext == QLatin1String("xlsb");
  if (legacy && !tv::excel::Workbook::canConvertLegacy()) {
    tv::Ui::inform(QStringLiteral("Не установлен MicroSoft ExcelApp"));
    return;
  }
  tv::requestsave::SaveInput in;
  in.templatePath = tpl;
  in.targetPath = target;
  in.codeColumn = book < g.tnv_cl.size() ? g.tnv_cl.at(book) : 0;
  // The cells are copied here on the window's thread, so the worker gets plain strings and never
  // touches the grid. Column 0 holds row labels and is skipped, as are rows 0 and 1: a grid with
  // RowCount 5 gives rows 2, 3 and 4. Without a grid the rows stay empty and the save still runs.
  if (const tv::BookGrid grid = tv::requestbooks::bookGrid(this, book)) {
    for (int r = 2; r < grid.model->RowCount(); ++r) {
      QStringList cells;
      for (int c = 1; c < grid.model->ColCount(); ++c) cells << grid.model->cell(c, r);
      in.rows << cells;
    }
  }
  if (ProgressBar1) {
    // A range of 0 to 0 turns the bar into a busy indicator, as the worker reports no progress.
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setVisible(true);
  }
  ButtSaveZapros->setEnabled(false);
  // A legacy conversion takes seconds: the save runs on a worker while the window paints.
  QFuture<QString> f = QtConcurrent::run([in] { return tv::requestsave::saveRequestBook(in); });
  QFutureWatcher<QString> watcher;
  QEventLoop loop;
  // Connected before setFuture, so the finished signal cannot be missed.
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(f);
  // The loop is skipped if the worker is already done. If it finishes between the test and exec,
  // the signal still arrives through the event queue and ends the loop. User input is held back
  // meanwhile, so no click can change the book being saved.
  if (!f.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // An empty result means success; otherwise it is the message to show.
  const QString error = f.result();
  ButtSaveZapros->setEnabled(true);
  if (ProgressBar1) {
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setVisible(false);
  }
  if (!error.isEmpty()) {
    tv::Ui::error(error, this);
    if (ButtSendZapros) ButtSendZapros->setEnabled(false);
    return;
  }
  while (g.save_dialog_zapros.size() <= book) g.save_dialog_zapros << QString();
  while (g.zapros_saved_path.size() <= book) g.zapros_saved_path << QString();
  // The two lists run in parallel by book: the bare name goes into the mail's subject, the full
  // path is the attachment.
  g.save_dialog_zapros[book] = QFileInfo(target).fileName();
  g.zapros_saved_path[book] = target;
  if (PanelInfo) PanelInfo->setText(QStringLiteral("Запрос сохранен:[") + target + QLatin1Char(']'));
  if (ButtSendZapros) ButtSendZapros->setEnabled(true);
}

void TFormMain::ButtSendZaprosClick() {
  const auto& g = tv::requests();
  const int book = g.Tab_index;
  const QString saved = at(g.save_dialog_zapros, book), path = at(g.zapros_saved_path, book),
                to = at(g.postmail_global, book);
  // Nothing happens until the book has been saved in this list and its post has an address; one
  // made of blanks counts as none.
  if (saved.isEmpty() || path.isEmpty() || to.trimmed().isEmpty()) return;
  const QDateTime now = tv::Clock::now();
  const QString subject = QStringLiteral("Запрос от [") + now.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")) +
                          QStringLiteral("][") + saved + QLatin1Char(']');
  if (TFormInst* inst = tv::windows().FormInst) inst->SendEmail(to, subject, QStringLiteral("Запрос"), path);
}
