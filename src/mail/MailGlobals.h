#pragma once
// State of the mail client shared with the rest of the program.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <atomic>

#include "app/Worker.h"
#include "mail/MailFetch.h"

namespace tv {

// The mail fetch worker: the sender address lists, then one run over the mailbox.
class TMyThread3 : public TMyThreadBase {
  Q_OBJECT
 public:
  using TMyThreadBase::TMyThreadBase;

 protected:
  void Execute() override;
};

struct MailGlobals {
  QPointer<QThread> MyThread3;                 // the running mail-fetch worker
  std::atomic<bool> work_auto_mail{false};     // a fetch runs (set on the window thread)
  std::atomic<bool> replyBatchRunning{false};  // the batch of reply files runs: no fetch meanwhile
  mail::AddressLists lists;                    // the sender address lists of the run (the worker's)
  mail::FetchSummary lastRun;                  // what the last run gave (tests read it)
  // POP3 time-outs of the fetch and the server tests (tests shorten them).
  int pop3ConnectTimeoutMs = 15000;
  int pop3IdleTimeoutMs = 60000;
  int serverTestRuns = 0;  // server tests in progress (a test button stays off meanwhile)
};

MailGlobals& mailg();

}  // namespace tv
