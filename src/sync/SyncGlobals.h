#pragma once
// State of the start-up synchronisation and the update check.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <functional>

#include "sync/TemplateUpload.h"

namespace tv {

struct SyncGlobals {
  int syncerr = 0;             // 1 when a start-up step failed
  int True_load[15] = {};      // start-up step flags; [0]: the mail settings were read
  int update_true = 0;         // the user agreed to an update
  QString VersionNew;          // the newest version the service offers (empty until known)
  QString VersionInfo;         // what is new in it
  QPointer<QThread> MyThread2; // the running start-up worker
  // The data folder as it was before this run wrote into it (recorded at creation).
  QString startDocuments;
  bool dataFolderExisted = false;
  bool olderFolderExisted = false;
  QString file_name_load;      // the file being downloaded, for the progress texts
  QString loadspeed;           // the last measured download speed
  qint64 loadMax = 0;          // the announced size of the file being downloaded
  bool reloadLists = false;    // a settings database was installed: read the lists again
  int updok = 0;               // 1 after a download run that has every file of the update set
  int file_load_true = 0;      // 1 while a download run fetches files
  double last_pos = 0;         // megabytes at the previous speed tick
  bool versionCheckRunning = false;  // one version check at a time
  bool versionApplied = false;       // the first result has coloured the button
  bool updateRunning = false;        // one download run at a time
  int updatePauseMs = 1000;          // the pause before each file of a download run
  int templateNewPauseMs = 500;       // before a new post template's workbook is fetched
  int templateRefreshPauseMs = 1000;  // before a refreshed one is fetched
  // Moving the synchronisation window by its picture: 1 while a button is held, and the
  // grab point in picture coordinates.
  int frmove = 0, frmx = 0, frmy = 0;
  bool workSpacePending = false;  // the window closed before its worker ended
  std::function<void(int step)> beforeStepForTests;  // runs before each step (tests only)
  tplsync::ClientUpdate clientUpdate = tplsync::ClientUpdate::NotSent;  // the last client update
};

SyncGlobals& sync();

}  // namespace tv
