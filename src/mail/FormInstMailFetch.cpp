// The mail fetch from the tools window: "Загрузить почту" (also the tray's "Проверить
// почту" and the mail timer) starts the worker, which reads the sender address lists
// and runs over server 1's mailbox.
#include <QApplication>
#include <QPlainTextEdit>

#include "app/Db.h"
#include "app/FormInst.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Windows.h"
#include "common/Seams.h"
#include "mail/MailFetch.h"
#include "mail/MailGlobals.h"
#include "mail/MailStore.h"
#include "requests/ReplyUpload.h"
#include "service/ServiceRequest.h"

namespace {

// Whether one of the program's windows has the focus (asked on the window thread).
bool programActive() {
  // The flag is captured by reference and read straight after the call, so this depends on
  // runOnWindowThread returning only once the lambda has run.
  bool active = false;
  tv::runOnWindowThread([&active] { active = QApplication::activeWindow() != nullptr; });
  return active;
}

void balloon(const QString& title, const QString& text) {
  tv::runOnWindowThread([title, text] { tv::Ui::balloon(title, text); });
}

// Reads one address list from the service, posts or clients. Each failure puts a notice in the
// main window and gives an empty list, so the caller can't tell a failed read from a list without
// addresses.
QVector<tv::mail::AddressEntry> readAddresses(bool posts) {
  if (!tv::Connectivity::online()) {
    tv::sendMessage(tv::Target::Main, tv::kMsgShowMess, QStringLiteral("Отсутствует интернет!"));
    return {};
  }
  tv::service::Request r;
  // The key picks the list and the program's ident follows it: for ident 17 the post list is asked
  // for with "EPOSTALL=17".
  r.fields = {(posts ? QStringLiteral("EPOSTALL=") : QStringLiteral("ECLIENTALL=")) +
              tv::shell().identity.global_ident};
  r.readTimeoutMs = 5000;
  r.acceptCharset = QStringLiteral("utf8");
  const tv::service::Result res = tv::service::serviceRequest(r);
  // Offline is tested before ok, so a lost connection gets its own message instead of the read
  // error with the service's text in brackets.
  if (res.offline) {
    tv::sendMessage(tv::Target::Main, tv::kMsgShowMess, QStringLiteral("Отсутствует интернет!"));
    return {};
  }
  if (!res.ok) {
    tv::sendMessage(tv::Target::Main, tv::kMsgShowMess,
                    (posts ? QStringLiteral("Ошибка чтения адресов почты постов!:[")
                           : QStringLiteral("Ошибка чтения адресов почты клиента!:[")) +
                        res.error + QLatin1Char(']'));
    return {};
  }
  return tv::mail::parseAddressReply(res.body, posts);
}

}  // namespace

void tv::TMyThread3::Execute() {
  // The destructor drops the busy flag on every way out, the early returns included. Left set, it
  // would make LoadMailButClick refuse each later fetch.
  struct Clear {
    ~Clear() { mailg().work_auto_mail = false; }
  } clear;
  if (Terminated()) return;
  TFormInst::FindEmail();
  if (Terminated()) return;
  TFormInst::AutoReadAndSaveMail();
}

// Starts one fetch at a time: a running fetch or a reply batch turns the call into a notice, shown
// in the main window if the program has the focus and as a balloon otherwise.
void TFormInst::LoadMailButClick() {
  auto& m = tv::mailg();
  if (m.work_auto_mail || m.replyBatchRunning) {
    if (QApplication::activeWindow())
      tv::sendMessage(tv::Target::Main, tv::kMsgShowMess, QStringLiteral("Проверка новых писем запущена!"));
    else
      tv::Ui::balloon(QStringLiteral("Проверка новых писем!"), QStringLiteral(" Идет загрузка новых писем!"));
    return;
  }
  // Set before the worker starts, so a second click or a timer tick arriving meanwhile already
  // finds the fetch running.
  m.work_auto_mail = true;
  auto* worker = new tv::TMyThread3;
  m.MyThread3 = worker;
  worker->startDetached();
}

// Must run before AutoReadAndSaveMail, which hands these lists to the run. They are emptied first,
// so nothing from the previous fetch remains while the new ones are read.
void TFormInst::FindEmail() {
  tv::mailg().lists = {};
  ReadEmailPostAll();
  ReadEmailClientAll();
}

void TFormInst::ReadEmailPostAll() { tv::mailg().lists.posts = readAddresses(true); }
void TFormInst::ReadEmailClientAll() { tv::mailg().lists.clients = readAddresses(false); }

void TFormInst::AutoReadAndSaveMail() {
  const auto& g = tv::shell().settings;
  tv::mail::FetchSettings s;
  s.email = g.mail1.email;
  s.password = g.mail1.pass;
  s.pop3 = g.mail1.pop3s;
  s.port = g.mail1.portout;
  // Only the exact text "y" turns SSL on; an empty or any other value leaves it off.
  s.ssl = g.mail1.ssl == QLatin1String("y");
  s.allRead = g.all_read_mail != 0;
  s.delRead = g.del_read_mail != 0;
  s.logAuto = g.log_auto_mail != 0;
  tv::mail::FetchHooks h;
  h.notice = [](const QString& t) { tv::sendMessage(tv::Target::Main, tv::kMsgShowMess, t); };
  h.panel = [](const QString& t) { tv::sendMessage(tv::Target::Main, tv::kMsgShowInfo, t); };
  h.balloon = balloon;
  h.programActive = programActive;
  // The line is copied into the lambda and the log window is looked up on the window thread, so a
  // line that comes while there is no log window is dropped.
  h.logWindow = [](const QString& line) {
    tv::runOnWindowThread([line] {
      if (TFormLog* log = tv::windows().FormLog) log->Memo1->appendPlainText(line);
    });
  };
  h.uploadReply = [](tv::reply::MailReplyContext& ctx, const QString& path) {
    tv::reply::ReadOtvetPostAuto(ctx, path);
  };
  // Taken here, so the hook asks about the thread that runs the fetch, whichever thread calls it.
  QThread* self = QThread::currentThread();
  h.stopRequested = [self] { return self->isInterruptionRequested(); };
  tv::mail::Pop3Session::Options o;
  o.connectTimeoutMs = tv::mailg().pop3ConnectTimeoutMs;
  o.idleTimeoutMs = tv::mailg().pop3IdleTimeoutMs;
  tv::mail::MailFetchRun run(s, tv::mailg().lists, h, tv::mail::mailDataFolder());
  tv::mailg().lastRun = run.run(tv::Db::connection(tv::DbFile::Sett), o);
  // Letters stored: the mail tab's list of the directory shown takes them in at once.
  if (tv::mailg().lastRun.newLetters > 0)
    tv::runOnWindowThread([] {
      // The grid is null until buildMailTab has run, and a directory row without a name has no
      // letters to list; in both cases nothing is refilled.
      TFormInst* inst = tv::windows().FormInst;
      if (inst && inst->StringGrid4 && inst->currentDirectoryHasName())
        inst->ReadMailTema(inst->currentDirectoryId());
    });
  tv::mailg().work_auto_mail = false;
}
