/*
 * Copies the open peer's id, walks that peer's rows in Id order and appends each one to the shared
 * page text, then marks rows read and notifies the main window. The chat lock is held for short
 * steps only, so the peer is compared again before every append.
 */
#include "messenger/ChatReader.h"

#include <QMutexLocker>
#include <QSqlQuery>

#include "app/Db.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "messenger/ChatPage.h"
#include "messenger/MessageStore.h"
#include "messenger/MessengerGlobals.h"

void TMyReadMess::Execute() {
  if (!Terminated()) tv::mess::LoadUserMess(this);
}

namespace tv::mess {

void LoadUserMess(const TMyThreadBase* reader) {
  auto& m = messenger();
  QString peer;
  {
    QMutexLocker lock(&chatLock());
    peer = m.outmess_innmess;
  }
  if (peer.isEmpty()) return;
  const QString own = shell().identity.global_mess;
  const QString folder = messFolder();
  QSqlDatabase db = Db::connection(DbFile::Mess);
  if (!db.isOpen()) return;
  {
    // The inner block ends this SELECT before the UPDATE runs on the same connection.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT Id, daten, datel, textm, ReadNot FROM blockmess WHERE outm = ? OR innm = ? ORDER BY Id"));
    q.addBindValue(peer);
    q.addBindValue(peer);
    if (!q.exec()) return;
    while (q.next()) {
      if (reader && reader->Terminated()) return;
      const bool unread = q.value(4).toInt() != 0;
      // Any non-zero value gets the divider, but only 1 lowers the counter, and only 1 is reset
      // below.
      if (q.value(4).toInt() == 1)
        sendMessage(Target::Main, kMsgNewMessHead, qint64(m.mess_count.lowerToZero()));
      const QString rawDatel = q.value(2).toString();
      const QDateTime parsed = parseDate(rawDatel);
      const QString datel = parsed.isValid() ? formatDate(parsed) : rawDatel;
      // Comparison and append share one lock, so no other holder can change the peer between them.
      QMutexLocker lock(&chatLock());
      if (m.outmess_innmess != peer) return;  // another conversation was opened meanwhile
      m.comp_mess_html += renderRow(q.value(0).toString(), q.value(1).toString(), datel,
                                    q.value(3).toString(), unread, own, folder, &m.last_date);
    }
  }
  if (reader && reader->Terminated()) return;
  QSqlQuery u(db);
  u.prepare(QStringLiteral("UPDATE blockmess SET ReadNot = 0 WHERE outm = ? AND ReadNot = 1"));
  u.addBindValue(peer);
  u.exec();
  sendMessage(Target::Main, kMsgLoadAllMessUser, QStringLiteral("LoadОк"));
}

}  // namespace tv::mess
