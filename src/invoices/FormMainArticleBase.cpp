// Main window members of the page "Артикул" that talk to the article base: "Заполнить"
// fills the book's rows from the base into the grid and the working copy, "Добавить в
// базу" sends the rows to the base.
#include <QCheckBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WindowThread.h"
#include "excel/Workbook.h"
#include "invoices/ArticleBase.h"
#include "invoices/ArticleBookGrid.h"

namespace {

// Marks the page busy for one exchange, so that no second one starts while the window
// waits for the service.
class ArticleBusy {
 public:
  explicit ArticleBusy(bool& flag) : flag_(flag) { flag_ = true; }
  ~ArticleBusy() { flag_ = false; }

 private:
  bool& flag_;
};

// Sends the request on a pool thread and keeps the window answering meanwhile; the
// transfer moves the progress bar.
tv::service::Result articleExchange(QProgressBar* bar, tv::service::Request request) {
  QPointer<QProgressBar> pb(bar);
  request.progress = [pb](qint64 received, qint64 total) {
    QMetaObject::invokeMethod(
        qApp,
        [pb, received, total] {
          if (!pb) return;
          if (total > 0) pb->setMaximum(int(qMin<qint64>(total, INT_MAX)));
          pb->setValue(int(qMin<qint64>(received, pb->maximum())));
        },
        Qt::QueuedConnection);
  };
  QFuture<tv::service::Result> future =
      QtConcurrent::run([request] { return tv::service::serviceRequest(request); });
  QFutureWatcher<tv::service::Result> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(future);
  if (!future.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return future.result();
}

void statusLine(const QString& text) { tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo, text); }

bool programActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

}  // namespace

namespace {

// Builds one of the two texts from the grid. An error is shown and the text is not
// sent (nullopt).
std::optional<QString> buildArticleText(TFormMain* w, bool forAdding) {
  w->ProgressBar1->setMaximum(qMax(w->SGArticleModel->rowCountGrid() - 1, 0));
  w->ProgressBar1->setValue(0);
  w->ProgressBar1->setVisible(true);
  statusLine(QStringLiteral("Предварительная обработка данных"));
  tv::ArticleSource src;
  src.cell = [w](int c, int r) { return w->articleCell(c, r); };
  src.progress = [w](int r) { w->ProgressBar1->setValue(r); };
  try {
    return forAdding ? tv::articleDataText(tv::article(), src) : tv::articleKeyText(tv::article(), src);
  } catch (const std::exception& e) {
    tv::Ui::inform(QString::fromUtf8(e.what()), QString(), tv::UiIcon::None, w);
    w->ProgressBar1->setVisible(false);
    return std::nullopt;
  }
}

}  // namespace

void TFormMain::SBFillArticleClick() {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  if (articleBusy) return;
  const std::optional<QString> text = buildArticleText(this, false);
  if (!text) return;
  LoadArticle(*text);
}

void TFormMain::LoadArticle(const QString& keyText) {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  if (articleBusy) return;
  ArticleBusy busy(articleBusy);
  tv::ArticleGlobals& g = tv::article();

  const tv::service::Result res =
      articleExchange(ProgressBar1, tv::articleFillRequest(tv::shell().identity.global_ident, keyText));
  if (res.offline) {
    statusLine(QStringLiteral("Нет соединения с интернетом"));
    ProgressBar1->setVisible(false);
    return;
  }
  if (!res.ok) {
    // The error stays on the status line; there is no reply to look at.
    statusLine(QStringLiteral("Ошибка:[") + res.error + QLatin1Char(']'));
    ProgressBar1->setVisible(false);
    return;
  }
  const QString reply = res.body;
  if (reply.isEmpty()) {
    statusLine(QStringLiteral("Данные не найдены:[") + reply + QLatin1Char(']'));
    ProgressBar1->setVisible(false);
    return;
  }

  const bool all = CBArticleAll->isChecked();
  const QVector<tv::ArticleFillRecord> records = tv::parseArticleFillReply(reply, all);
  statusLine(QStringLiteral("Заполняем таблицу данными"));
  const int base = SGArticleModel->colCount();
  if (all) SGArticleModel->setSize(base + 9, SGArticleModel->rowCountGrid());
  ProgressBar1->setMaximum(records.size());
  ProgressBar1->setValue(0);

  // The working copy: a fresh copy of the chosen file, unless the chosen file is one.
  QString work = g.file_open_article;
  if (!work.contains(QStringLiteral("_tmp"))) {
    QString why;
    if (!tv::remakeArticleWorkingCopy(g.file_open_article, &work, &why)) {
      PanelInfo->setText(QStringLiteral("Не удалось создать и открыть файл для записи данные!") + why);
      ProgressBar1->setVisible(false);
      return;
    }
  }

  std::optional<tv::excel::Workbook> book;
  auto finish = [&] {
    PanelInfo->setText(QStringLiteral("Обработка завершена! Сохраняем файл.Excel.[") + QFileInfo(work).fileName() +
                       QLatin1Char(']'));
    ProgressBar1->setVisible(false);
    std::optional<tv::excel::Workbook> done = std::move(book);
    book.reset();
    if (done) done->saveAs(work);
  };
  try {
    book.emplace(tv::excel::Workbook::open(work));
    tv::excel::Worksheet& sheet = book->activeSheet();
    const auto& labels = tv::articleFillLabels();
    const int head = g.inl_article - 1;
    // Header labels above the first data row; a book whose data start in row 1 has no
    // row for them.
    if (head >= 1) {
      for (int i = 0; i < tv::kArticleFillFields; ++i) {
        const int field = all ? i : tv::articleFillLabelOrder()[i];
        const int col = all ? base + 1 + i : tv::articleFillRoleColumn(g, field);
        if (col <= 0) continue;
        const QString label = QString::fromUtf8(labels[field]);
        SGArticleModel->setCell(col, head, label);
        sheet.setText(head, col, label);
      }
    }
    for (int n = 0; n < records.size(); ++n) {
      ProgressBar1->setValue(n + 1);
      const tv::ArticleFillRecord& rec = records[n];
      // Only rows of the book: the base answers with the row numbers it was sent.
      if (rec.row < 1 || rec.row >= SGArticleModel->rowCountGrid()) continue;
      for (int i = 0; i < tv::kArticleFillFields; ++i) {
        const int col = all ? base + 1 + i : tv::articleFillRoleColumn(g, i);
        if (col <= 0) continue;
        SGArticleModel->setCell(col, rec.row, rec.values[i]);
        // Codes and numbers of identity stay text (leading zeros); a price is entered
        // as the user would type it, so that it stays a number.
        if (i == 4)
          sheet.setEntered(rec.row, col, rec.values[i]);
        else
          sheet.setText(rec.row, col, rec.values[i]);
      }
    }
  } catch (...) {
    // What was written up to the error is kept in the working copy.
    try {
      finish();
    } catch (...) {
    }
    throw;
  }
  finish();
  SGArticleModel->repaint();
}

void TFormMain::SBAddNewArticleClick() {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  if (articleBusy) return;
  const std::optional<QString> text = buildArticleText(this, true);
  if (!text) return;
  AddUpdateArticle(*text);
}

void TFormMain::AddUpdateArticle(const QString& dataText) {
  TV_WINDOW_THREAD();
  BuildArticleTab();
  if (articleBusy) return;
  ArticleBusy busy(articleBusy);
  statusLine(QStringLiteral("Отправляем данные на сервер"));
  ProgressBar1->setValue(0);

  const tv::service::Result res =
      articleExchange(ProgressBar1, tv::articleAddRequest(tv::shell().identity.global_ident, dataText));
  const QString& app = tv::shell().start.global_name;
  if (res.offline) {
    statusLine(QStringLiteral("Нет соединения с интернетом"));
  } else if (!res.ok) {
    const QString text = QStringLiteral("Ошибка обработки:[") + res.error + QLatin1Char(']');
    if (programActive())
      tv::sendMessage(tv::Target::Main, tv::kMsgShowMess, text);
    else
      IcnTray(3, app, QStringLiteral("Обработка файла завершена с ошибкой"), text);
    statusLine(text);
  } else if (tv::articleAddSucceeded(res.body)) {
    const QString text = QStringLiteral("Успешно добавлены новые данные в Артикли");
    if (programActive())
      tv::sendMessage(tv::Target::Main, tv::kMsgShowMess, text);
    else
      IcnTray(3, app, QStringLiteral("Обработка файла завершена"), text);
    statusLine(text);
  } else {
    tv::Ui::inform(res.body, QString(), tv::UiIcon::None, this);
  }
  ProgressBar1->setVisible(false);
}
