// Main window members of the synchronisation and update check. Each of them talks to
// the service; the requests come with the synchronisation, and until then they leave
// the state as it is (VersionNew stays empty, so the update button stays disabled).
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/SettingsFile.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/WorkstationIdentity.h"
#include "common/Seams.h"
#include "messenger/MessengerGlobals.h"
#include "service/Gate.h"
#include "sync/Provisioning.h"
#include "sync/SchemaUpgrade.h"
#include "sync/SyncGlobals.h"
#include "sync/TemplateDownload.h"
#include "sync/TemplateUpload.h"

void TFormMain::SaveClientShablonGlobal() { tv::tplsync::SaveClientShablonGlobal(); }

// Whether the service took the change decides whether the saver may fetch its copy.
void TFormMain::UpdateClientShablonGlobal() {
  tv::sync().clientUpdate = tv::tplsync::UpdateClientShablonGlobal();
}

// On the start-up worker the download runs on that thread. Called from the window
// thread (the client saver), it runs on a pool thread with its own connection while the
// window keeps painting and takes no input.
void TFormMain::Sync2ClientShablon() {
  auto run = [] { tv::tpldown::Sync2ClientShablon(tv::Db::connection(tv::DbFile::Sett)); };
  if (QThread::currentThread() != thread()) {
    run();
    return;
  }
  QFuture<void> future = QtConcurrent::run(run);
  QFutureWatcher<void> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(future);
  if (!future.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  future.waitForFinished();
}

// The settings database's upgrade, on the calling thread's own connection. The failure
// box of the template repairs is shown on the window thread while the caller waits.
void TFormMain::SyncTables() {
  tv::schema::upgradeSettings(
      tv::Db::connection(tv::DbFile::Sett), tv::shell().start.LogSync,
      [](const QString& text) { tv::runOnWindowThread([text] { tv::Ui::inform(text); }); });
}

// The data folder, the download folder's changed files and the shipped databases, on the
// start-up worker. What was there before this run is what the creation step recorded.
void TFormMain::RebuildProfile() {
  auto& st = tv::sync();
  tv::provision::StartState start;
  start.documents = st.startDocuments.isEmpty() ? tv::DataRoot::documentsFolder() : st.startDocuments;
  start.pathuser = tv::shell().start.pathuser;
  start.dataExisted = st.dataFolderExisted;
  start.olderExisted = st.olderFolderExisted;
  tv::provision::Hooks hooks;
  hooks.online = [] { return myfunc::InetTrue(); };
  hooks.status = [](const QString& t) { tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo, t); };
  hooks.window = [](const QString& t) { tv::sendMessage(tv::Target::Sync, tv::kMsgShowInfoLoad, t); };
  hooks.progressMax = [](qint64 size) {
    tv::sync().loadMax = size;
    tv::sendMessage(tv::Target::Main, tv::kMsgSetProgressMax, size);
  };
  hooks.progress = [](const tv::provision::ProgressTexts& t) {
    tv::sendMessage(tv::Target::Sync, tv::kMsgShowInfoLoad, t.window);
    tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo, t.status);
  };
  hooks.styleReplaced = [this] { LoadStyleWebChat(); };
  hooks.databaseReplaced = [](const QString& name) {
    if (name == tv::Db::fileName(tv::DbFile::Sett)) tv::sync().reloadLists = true;
  };
  tv::provision::rebuildProfile(start, tv::downloadFolder(), tv::shell().start.LogSync, hooks,
                                &st.file_name_load, st.loadspeed);
  // A repeated synchronisation finds the folder as this one left it.
  st.dataFolderExisted = true;
  for (tv::DbFile w : tv::Db::all) tv::Db::ensureFile(w);
}

void TFormMain::HTTPWork(qint64 received) {
  const auto& st = tv::sync();
  const auto t = tv::provision::downloadProgressTexts(st.file_name_load, st.loadMax, received, st.loadspeed);
  tv::sendMessage(tv::Target::Sync, tv::kMsgShowInfoLoad, t.window);
  tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo, t.status);
}
