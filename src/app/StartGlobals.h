#pragma once
// State of program start and of the main window's frame.
#include <QString>
#include <QStringList>
#include <QVector>

#include "app/LogLines.h"

namespace tv {

class InstanceGuard;

struct StartGlobals {
  // The single-instance guard taken before any window exists (common/InstanceGuard.h);
  // null when the program was started without one (tests of single windows).
  InstanceGuard* hMutex = nullptr;
  QString VersionCur;                                   // version of the running program
  QString pathexe;                                      // folder of the program file, with a trailing "/"
  QString pathuser = QStringLiteral("/Brelmond");       // the data folder's name below Documents
  LogLines LogSync;                                     // log of the start-up and background steps
  QString global_name;                                  // the main window's caption, tip of the tray icon
  int cnl = 0;                                          // ticks of the pop-up notice timer
  // The posts and clients directories (fields by rows, one column per entry); 9 rows
  // by 1 column at start.
  QVector<QStringList> load_post = QVector<QStringList>(9, QStringList(QString()));
  QVector<QStringList> load_client;
};

}  // namespace tv
