#include "sync/SyncWorker.h"

#include <QMetaObject>

#include "app/Messages.h"
#include "sync/FormSync.h"
#include "sync/SyncGlobals.h"

// The loading steps join here as their parts arrive; for now the worker sets the bar
// and closes the window.
void TMyThread2::Execute() {
  if (Terminated()) return;
  tv::sync().syncerr = 0;
  tv::sendMessage(tv::Target::Sync, tv::kMsgSyncProgressMax, qint64(19));
  tv::sendMessage(tv::Target::Sync, tv::kMsgSyncProgressPos, qint64(1));
  tv::sendMessage(tv::Target::Sync, tv::kMsgSyncProgressPos, qint64(19));
  if (Terminated()) return;
  QMetaObject::invokeMethod(window_, [w = window_] { w->close(); }, Qt::QueuedConnection);
}
