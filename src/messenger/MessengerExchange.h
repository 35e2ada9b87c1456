#pragma once
// The messenger's traffic with the service on "/logmess.php": the user list that the
// poller fetches every round, and the loader pass that downloads, acknowledges and
// stores the archives waiting for this workstation.
//
// Archives the service has acknowledged move to MessFiles/Pending/ and are stored from
// there; every pass first stores what Pending/ still holds. Unacknowledged archives stay
// in MessFiles and come again with the next list, so no message is stored twice.
#include <QString>
#include <QStringList>
#include <functional>

#include "app/Worker.h"

// One loader pass on its own thread. Only one exists at a time: it is started only while
// none is registered in MyTreadUsrLoad, and only its own end clears the register.
class TMyTreadUsrLoad : public tv::TMyThreadBase {
  Q_OBJECT
 protected:
  void Execute() override;
};

namespace tv::mess {

// Whether the program's window is active (notices in the window, or tray balloons).
// Tests replace the predicate; an empty function restores the real one.
bool windowActive();
void setWindowActivePredicate(std::function<bool()> predicate);

// The user list (poller thread): records by message 1051, and a loader when messages wait.
void ListMessageWeb();
// Starts a loader unless one is registered; true when it started one.
bool startLoader();
// One loader pass (loader thread).
void LoadMessUser();

// "zip|zip": the part of each name after its last ".", joined by "|".
QString allFilesList(const QStringList& names);
// MessFiles/Pending.
QString pendingFolder();

}  // namespace tv::mess
