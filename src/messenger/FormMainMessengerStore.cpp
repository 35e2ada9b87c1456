// Main window members of the message store: thin calls into messenger/MessageStore.
#include <QProgressBar>

#include "app/FormMain.h"
#include "app/WindowThread.h"
#include "messenger/MessageStore.h"

void TFormMain::InsertOutMessLocal(const QString& innmess, const QString& textrich) {
  TV_WINDOW_THREAD();
  if (PBSendMess) PBSendMess->setVisible(true);
  const tv::mess::ChatRow row = tv::mess::InsertOutMessLocal(innmess, textrich);
  if (PBSendMess) PBSendMess->setVisible(false);
  if (!row.text.isEmpty()) SendNewMess(row.text, row.id);
}

void TFormMain::InsertInMessLocal(const QString& filemess) { tv::mess::InsertInMessLocal(filemess); }

void TFormMain::DeleteMessageBase(const QString& idmess) {
  TV_WINDOW_THREAD();
  tv::mess::DeleteMessageBase(idmess);
}

QString TFormMain::SendMessFile(const QString& archive, const QString& hashmess) {
  TV_WINDOW_THREAD();
  return tv::mess::SendMessFile(archive, hashmess);
}

QString TFormMain::DellMessUser(const QString& hashmess, const QString& outm) {
  TV_WINDOW_THREAD();
  return tv::mess::DellMessUser(hashmess, outm);
}
