#pragma once
// State of the messenger and support shared with the rest of the program.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

namespace tv {

struct MessengerGlobals {
  int new_read_mess = 1;
  int read_count_mess_user = 1;
  int mess_count = 0;           // new messages, shown on the messenger tab
  QString last_date;            // today as "dd MMMM yyyy" at start
  QString mess_count_tech = QStringLiteral("0");  // new support answers
  QString styleweb;             // chat page style
  QPointer<QThread> MyPingOnline;      // service ping and user-list poller
  QPointer<QThread> MyTreadUsrLoad;    // messenger user loader
  QPointer<QThread> MyMessTechOnline;  // support-answer poller
  QPointer<QThread> MyReadMess;        // chat reader
};

MessengerGlobals& messenger();

}  // namespace tv
