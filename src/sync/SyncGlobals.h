#pragma once
// State of the start-up synchronisation and the update check.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

namespace tv {

struct SyncGlobals {
  int syncerr = 0;             // 1 when a start-up step failed
  int update_true = 0;         // the user agreed to an update
  QString VersionNew;          // the newest version the service offers (empty until known)
  QString VersionInfo;         // what is new in it
  QPointer<QThread> MyThread2; // the running start-up worker
};

SyncGlobals& sync();

}  // namespace tv
