// Main window member of the reply upload by hand: the reply recognised, then its rows
// sent one reply record each from a worker while the window keeps painting; the lines go
// to the log window, the outcome to the status line.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <stdexcept>

#include "app/Db.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Windows.h"
#include "common/Seams.h"
#include "common/myfunc.h"
#include "invoices/InvoiceGlobals.h"
#include "requests/PostTemplates.h"
#include "requests/ReplyUpload.h"
#include "requests/RequestsGlobals.h"
#include "requests/WhilePainting.h"

// Reports through g.true_read_file and g.koments. The flag is only ever cleared here, so it must
// be true beforehand for rows to be sent. Once one row fails, the later rows are still parsed and
// logged but no longer sent; rows already sent are not taken back.
void TFormMain::ReadOtvetPost(const QString& file_excel_otvet) {
  auto& g = tv::requests();
  const bool silent = g.silent_mode != 0;
  TFormLog* logWindow = tv::windows().FormLog;
  // Writes in silent mode too, and does nothing without a log window; say below is the variant
  // that silent mode mutes.
  auto log = [logWindow](const QString& line) {
    if (logWindow && logWindow->Memo1) logWindow->Memo1->appendPlainText(line);
  };
  auto say = [&](const QString& line) {
    if (!silent) log(line);
  };
  const QString separator(123, u'-');

  // Has to come first: the template id it leaves in the globals decides whether the file is
  // handled at all, and the roles are taken from the same globals further down.
  NewReadShablon(file_excel_otvet);
  if (g.idshabpost_global.isEmpty()) {
    g.koments = QStringLiteral("[инфо: Шаблон не найден!]");
    g.true_read_file = false;
    return;
  }
  PanelInfo->setText(QStringLiteral("обработка Excel: ") + file_excel_otvet);
  const tv::Outcome<tv::reply::ReplySheet> read = tv::runWhilePainting<tv::reply::ReplySheet>(
      [file_excel_otvet] { return tv::reply::readReplySheet(file_excel_otvet); });
  if (!read.value) {
    if (read.error == QString::fromUtf8(tv::excel::kNoExcelMessage)) {
      tv::Ui::inform(QStringLiteral("Не установлен MicroSoft Excel"), QString(), tv::UiIcon::None, this);
      return;
    }
    // Other read errors go to the caller as an exception, before the progress bar has been shown.
    throw std::runtime_error(read.error.toStdString());
  }
  tv::reply::ReplySheet sheet = *read.value;
  // The roles the matching gave the reply are book 0's.
  const int R = sheet.rows(), C = sheet.cols(), k = 0;
  tv::inv().col_next = C;
  tv::inv().row_next = R;
  ProgressBar1->setRange(0, R + 1);
  ProgressBar1->setValue(0);
  ProgressBar1->setVisible(true);
  g.fr_zap = 2;
  say(QStringLiteral("строк:[") + QString::number(R) + QStringLiteral("] столбцов:[") + QString::number(C) +
      u']');

  // Maps each role code to a column counted from 1, with 0 for a role that is not assigned. A
  // column beyond the reply's width reads as empty: a role on column 12 of a 10-column reply gives
  // an empty string, not an error.
  const tv::posttpl::PostLayout roles = tv::posttpl::layoutOfBook(g, k, 0, 0);
  auto cellOf = [&](int code, int row) {
    const int col = roles.col[code];
    return col > 0 && col <= C ? sheet.text(col, row) : QString();
  };
  const QSqlDatabase db = tv::Db::connection(tv::DbFile::Sett);
  QString replyText;
  // Hides and resets the bar on each way out of the loop, including an exception thrown while a
  // row is handled.
  struct HideProgress {
    QProgressBar* bar;
    ~HideProgress() {
      bar->setVisible(false);
      bar->setValue(0);
    }
  } hide{ProgressBar1};
  // Only rows with cells can carry a record: the empty ones cost and log nothing.
  for (int r : sheet.filledRows()) {
    if (r < 2) continue;
    ProgressBar1->setValue(r);
    QString code = cellOf(1, r), name = cellOf(2, r), unit = cellOf(7, r), currency = cellOf(6, r),
            countryCell = cellOf(5, r), its = cellOf(9, r);
    say(separator);
    // The logged number leaves out the heading row, so sheet row 2 appears as 1. This line is
    // written in silent mode as well.
    if (roles.col[1] > 0 && !code.isEmpty())
      log(QStringLiteral("Строка:[") + QString::number(r - 1) + QStringLiteral("] TNV:") + code +
          QStringLiteral(" nam_cl:") + name + QStringLiteral(" izm:") + unit + QStringLiteral(" val:") +
          currency + QStringLiteral(" cou:") + countryCell + QStringLiteral(" its:") + its);
    if (!code.isEmpty()) {
      code = tv::reply::digitsOnly(code);
      // Follows the last row with text in the code column, even if that row is then skipped.
      g.ls_zap = r;
    }
    // A row without a code or without the value of role 9 is passed over and does not count as a
    // failure.
    if (code.isEmpty() || its.isEmpty()) continue;
    // Such a row fails the whole reply, yet the record is still built so that the log shows it.
    if (its.contains(QStringLiteral("неверный"))) {
      say(QStringLiteral("Не верный итс: ") + code + QStringLiteral(" its_cl:") + its);
      g.koments = QStringLiteral("Не верный итс: ") + code;
      g.true_read_file = false;
    }
    tv::reply::ReplyRecord rec;
    rec.code = code;
    rec.name = tv::reply::cleanName(name);
    rec.brand = cellOf(3, r);
    rec.info = cellOf(4, r);
    rec.unit = unit;
    rec.its = its;
    rec.season = cellOf(8, r);
    rec.maker = cellOf(12, r);
    rec.ident = tv::shell().identity.global_ident;
    rec.postId = g.idpost_global;
    rec.date = g.idpost_date;
    rec.country = roles.col[5] > 0 ? tv::reply::resolveCountry(db, countryCell) : countryCell;
    // The resolver is called even when no currency column is assigned, with an empty string, so it
    // decides what a missing currency becomes. A missing country simply stays empty.
    rec.currency = tv::reply::resolveCurrency(db, roles.col[6] > 0 ? currency : QString());
    // A resolved country consists of digits, so other text means it was not found. An empty
    // country passes.
    if (!rec.country.isEmpty() && !myfunc::JustDigitsCurr(rec.country)) {
      say(QStringLiteral("Не опредилилась страна: ") + rec.country + QStringLiteral(" cou_cl:") +
          countryCell);
      g.koments = QStringLiteral("[Не опредилилась страна: ") + code + QStringLiteral(" cou_cl:") +
                  countryCell + u']';
      g.true_read_file = false;
    }
    say(QStringLiteral("id_post:") + g.idpost_global);
    say(QStringLiteral("post_name:") + g.post_name);
    say(QStringLiteral("shablon_post_name:") + g.shablon_post_name);
    say(QStringLiteral("idshabpost_global:") + g.idshabpost_global);
    say(QStringLiteral("fileexcel_global:") + g.fileexcel_global.value(k));
    say(QStringLiteral("file_excel_otvet:") + file_excel_otvet);
    say(QStringLiteral("koments:") + g.koments);
    say(QStringLiteral("tnv_ins:") + rec.code + QStringLiteral(" nam_ins:") + rec.name +
        QStringLiteral(" bre_ins:") + rec.brand + QStringLiteral(" inf_ins:") + rec.info +
        QStringLiteral(" cou_ins:") + rec.country + QStringLiteral(" val_ins:") + rec.currency +
        QStringLiteral(" izm_ins:") + rec.unit + QStringLiteral(" its_ins:") + rec.its);
    if (g.true_read_file && !tv::Connectivity::online()) {
      // nothing can reach the service: the file must not count as processed
      g.true_read_file = false;
      g.koments = QStringLiteral("Нет соединения с интернетом");
    }
    if (g.true_read_file) {
      // Emptied for each row sent, so an earlier row's answer cannot be taken for this one when
      // sending fails.
      replyText.clear();
      // The record is captured by value for the worker. An error text is turned into an exception,
      // so that it comes back in sent.error with no value set.
      const tv::Outcome<QString> sent = tv::runWhilePainting<QString>([rec] {
        QString error;
        const QString body = tv::reply::sendRecord(rec, 5000, &error);
        if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
        return body;
      });
      if (sent.value)
        replyText = *sent.value;
      else
        say(QStringLiteral(" Не удалось добавить данные на сервер:[") + sent.error + u']');
      if (!tv::reply::acceptedReply(replyText)) {
        g.true_read_file = false;
        if (replyText.isEmpty()) replyText = QStringLiteral("ошибка ответа - нет соединения с сервером");
        replyText = QStringLiteral(" инфо:") + replyText;
        g.koments = QStringLiteral("Ошибка инфо:") + replyText;
      }
      say(QStringLiteral(" Обработка:[") + replyText + u']');
      say(QStringLiteral("Завершили очистку переменных HTTP"));
    }
    say(separator);
  }
  // Shows the answer to the last row sent. After a failure no later row clears it, so the failure
  // text is what remains; it is empty if nothing was sent.
  PanelInfo->setText(QStringLiteral("Файл обработан: ") + file_excel_otvet + u' ' + replyText);
}
