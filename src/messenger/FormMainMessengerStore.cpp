// Main window members of the message store: thin calls into messenger/MessageStore.
#include <QProgressBar>

#include "app/FormMain.h"
#include "messenger/MessageStore.h"

void TFormMain::InsertOutMessLocal(const QString& innmess, const QString& textrich) {
  if (PBSendMess) PBSendMess->setVisible(true);
  tv::mess::InsertOutMessLocal(innmess, textrich);
  if (PBSendMess) PBSendMess->setVisible(false);
}

void TFormMain::InsertInMessLocal(const QString& filemess) { tv::mess::InsertInMessLocal(filemess); }

void TFormMain::DeleteMessageBase(const QString& idmess) { tv::mess::DeleteMessageBase(idmess); }

QString TFormMain::SendMessFile(const QString& archive, const QString& hashmess) {
  return tv::mess::SendMessFile(archive, hashmess);
}

QString TFormMain::DellMessUser(const QString& hashmess, const QString& outm) {
  return tv::mess::DellMessUser(hashmess, outm);
}
