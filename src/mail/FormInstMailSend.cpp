// The tools window's one sender of letters, the compose window's openers ("Написать",
// "Ответить") and the mail search.
#include <QComboBox>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QtConcurrent>

#include "app/Db.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "mail/FormEmail.h"
#include "mail/LetterListModel.h"
#include "mail/MailList.h"
#include "mail/MailSend.h"

using namespace tv::mail;

// Blocks the caller until the letter is sent or has failed, while the sending itself runs on a
// pool thread. False means a failed sending or one already under way; only the former leaves a
// text in the panels.
bool TFormInst::SendEmail(const QString& to, const QString& subject, const QString& body,
                          const QString& attachment) {
  // The local event loop below still delivers timers and queued calls, so a second sending could
  // be asked for before the first returns; this flag turns it away.
  if (mailSending) return false;
  mailSending = true;
  TFormEmail* compose = tv::windows().FormEmail;
  // A guarded pointer, because queued progress steps may arrive after the bar has been destroyed;
  // it then reads as null.
  QPointer<QProgressBar> bar = compose ? compose->ProgressBar1 : nullptr;
  if (compose) {
    compose->Label1->setVisible(true);
    compose->ProgressBar1->setValue(0);
    compose->ProgressBar1->setVisible(true);
    compose->SpeedButton1->setEnabled(false);
  }
  const SenderChoice sender = chooseSender(tv::shell().settings);
  SmtpOptions options;
  // The transfer's progress goes to the bar on the window thread.
  options.progress = [bar](qint64 done, qint64 total) {
    if (!bar) return;
    QMetaObject::invokeMethod(
        bar,
        [bar, done, total] {
          if (!bar) return;
          // The bar counts in int, so larger sizes are capped: a total of 3000000000 becomes
          // 2147483647.
          bar->setMaximum(static_cast<int>(std::min<qint64>(total, INT_MAX)));
          bar->setValue(static_cast<int>(std::min<qint64>(done, INT_MAX)));
        },
        Qt::QueuedConnection);
  };
  QFuture<SendOutcome> f =
      QtConcurrent::run([=] { return sendLetter(sender, to, subject, body, attachment, options); });
  QFutureWatcher<SendOutcome> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  // The future is set after finished is connected, so the signal can't be missed. The loop is
  // skipped if the work is already done, and otherwise runs without user input, so the window
  // paints but takes no clicks.
  watcher.setFuture(f);
  if (!f.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  const SendOutcome out = f.result();
  PanInfo->setText(out.text);
  if (TFormMain* main = tv::windows().FormMain)
    if (main->PanelInfo) main->PanelInfo->setText(out.text);
  if (compose) {
    compose->Label1->setVisible(false);
    compose->ProgressBar1->setVisible(false);
    compose->SpeedButton1->setEnabled(true);
  }
  mailSending = false;
  return out.ok;
}

// Opens the compose window for a new letter. The fields and the attachment list are emptied first,
// since the same window serves every letter and would still hold the last one.
void TFormInst::SpeedButton24Click() {
  TFormEmail* e = tv::windows().FormEmail;
  if (!e) return;
  e->ComboMail->setEditText(QString());
  e->EditSub->clear();
  e->MemoBody->clear();
  e->flattach.clear();
  e->LoadAddresMail();
  e->exec();
}

void TFormInst::SbReplyClick() {
  TFormEmail* e = tv::windows().FormEmail;
  if (!e || !StringGrid4) return;
  const int row = StringGrid4->currentIndex().row();
  const QString address = letterModel->cell(row, kColEmail);
  if (address.isEmpty()) return;
  // The reply goes to the address of the current row. The body starts with two line breaks for the
  // answer, then a line of 43 dashes and the text of the letter being answered.
  e->emailsend = address;
  e->ComboMail->setEditText(address);
  e->EditSub->setText(QStringLiteral("RE: "));
  e->flattach.clear();
  e->MemoBody->setPlainText(QStringLiteral("\n\n") + QString(43, QLatin1Char('-')) + QLatin1Char('\n') +
                            letterModel->cell(row, kColText));
  e->exec();
}

void TFormInst::SpeedButtonFindClick() {
  // Blanks are removed only for this test, so a query of nothing but blanks is ignored while any
  // other is searched exactly as typed.
  if (QString(EditFind->text()).remove(QLatin1Char(' ')).isEmpty()) return;
  find_mail_text = EditFind->text();
  FindMailClient();
}

void TFormInst::FindMailClient() {
  if (find_mail_text.isEmpty() || !StringGrid4) return;
  letterModel->setRows({});
  StringGrid5->clearContents();
  StringGrid5->setRowCount(1);
  Panel18->setText(QStringLiteral("Тема"));
  Panel20->setText(QStringLiteral("Дата"));
  const bool posts = mailPosts();
  QSqlDatabase db = tv::Db::connection(tv::DbFile::Sett);
  QVector<LetterListRow> rows = findLetters(db, posts, find_mail_text);
  if (posts) {
    letterModel->setRows(std::move(rows));
  } else {
    // Assigned even when nothing was found, so ReadMailWork can't later work on the letters of an
    // earlier list.
    clientLetters = rows;
    if (!rows.isEmpty()) {
      // ReadMailWork asks the service for statuses between these two dates. If either end has no
      // date, the range already held is kept.
      if (!rows.first().dateMail.isEmpty() && !rows.last().dateMail.isEmpty()) {
        date_begin = rows.first().dateMail;
        date_end = rows.last().dateMail;
      }
      // The found letters are listed before the statuses are asked for, so they stay visible if
      // the service can't be reached.
      letterModel->setRows(std::move(rows));
      ReadMailWork();
    }
  }
  for (QToolButton* b : {SbWait, SbAnswer, SbHide, SbCancel}) b->setEnabled(false);
}
