#pragma once
// State of the mail client shared with the rest of the program.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

namespace tv {

struct MailGlobals {
  QPointer<QThread> MyThread3;  // the running mail-fetch worker
  // POP3 time-outs of the fetch and the server tests (tests shorten them).
  int pop3ConnectTimeoutMs = 15000;
  int pop3IdleTimeoutMs = 60000;
  int serverTestRuns = 0;  // server tests in progress (a test button stays off meanwhile)
};

MailGlobals& mailg();

}  // namespace tv
