/*
 * Brings waiting messages from the messenger service to this machine and fills the window's user
 * list. ListMessageWeb asks for the list and starts the loader thread when the reply reports new
 * messages; the loader's one pass is LoadMessUser. A pass first stores what earlier passes left in
 * Pending/, then downloads the listed archives into the message folder, acknowledges them in one
 * request and only then moves them to Pending/ and stores them. That order lets a pass end at any
 * step: an archive is either still listed by the service or already on disk here.
 */
#include "messenger/MessengerExchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QUrl>
#include <cerrno>

#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "common/PlainName.h"
#include "common/SafeFile.h"
#include "common/Seams.h"
#include "messenger/MessRequest.h"
#include "messenger/MessageStore.h"
#include "messenger/MessengerGlobals.h"
#include "messenger/Support.h"
#include "service/Tags.h"

void TMyTreadUsrLoad::Execute() {
  // Every pass asks the thread to stop, so one start makes one pass.
  while (!Terminated()) {
    tv::mess::LoadMessUser();
    Terminate();
  }
  // Empties the shared slot only while it still holds this thread. Until then startLoader returns
  // false, so two passes cannot run side by side.
  tv::messenger().MyTreadUsrLoad.replaceIf(this, nullptr);
}

namespace tv::mess {

namespace {

void status(const QString& text) { sendMessage(Target::Main, kMsgShowMainInfo, text); }

QMutex& predicateMutex() {
  static QMutex m;
  return m;
}
std::function<bool()>& predicate() {
  static std::function<bool()> p;
  return p;
}

QString failed(const service::Result& r) {
  return QStringLiteral("Не удалось получить данные![") + r.error + u']';
}

// Stores every archive in Pending/, in name order, then clears what receipts cut short
// by a kill left in Temp/.
void storePending() {
  const QDir dir(pendingFolder());
  // The names are read before the loop starts, so archives that storeArchive deletes do not
  // disturb it. One it keeps stays here for the next pass.
  if (dir.exists())
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) storeArchive(dir.filePath(name));
  tidyTempFolder();
}

// Saves a downloaded archive whole, the user's alone, with the service's time.
bool saveArchive(const QString& path, const QByteArray& bytes, const QDateTime& stamp) {
  const QString temp = safefile::tempFor(path);  // made empty and held for this write
  const QByteArray name = QFile::encodeName(temp);
  // There is no O_CREAT, so the open relies on the file tempFor has made, and O_NOFOLLOW makes it
  // fail on a symbolic link.
  const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    safefile::release(temp);
    return false;
  }
  qint64 done = 0;
  // One write may take fewer bytes than offered, so the loop goes on from done. An error other
  // than EINTR leaves done short, which the size check below turns into a failure.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  const qint64 ms = stamp.toMSecsSinceEpoch();
  // Access and modification time alike, split into seconds and nanoseconds: 5250 ms gives 5 s and
  // 250000000 ns.
  const struct timespec times[2] = {{time_t(ms / 1000), long(ms % 1000) * 1000000L},
                                    {time_t(ms / 1000), long(ms % 1000) * 1000000L}};
  // The times are set after the last write, since a later write would renew the modification time.
  const bool written = done == bytes.size() && ::futimens(fd, times) == 0;
  // close stands first in the condition so that the descriptor is closed on both paths; its own
  // error also counts as a failed save.
  if (::close(fd) != 0 || !written) {
    ::unlink(name.constData());
    safefile::release(temp);
    return false;
  }
  return safefile::commit(temp, path, safefile::kPrivateFile);
}

}  // namespace

bool windowActive() {
  {
    QMutexLocker lock(&predicateMutex());
    // The predicate runs with the mutex held. It must not call windowActive or
    // setWindowActivePredicate, because a QMutex is not recursive and the thread would wait for
    // itself.
    if (predicate()) return predicate()();
  }
  return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// An empty function brings back Qt's own application state as the answer.
void setWindowActivePredicate(std::function<bool()> p) {
  QMutexLocker lock(&predicateMutex());
  predicate() = std::move(p);
}

// Joins what follows the last dot of each name: "a.7", "b" and "c.x.9" give "7||9". A name without
// a dot keeps an empty place, so places still match names.
QString allFilesList(const QStringList& names) {
  QStringList parts;
  for (const QString& n : names) {
    const qsizetype dot = n.lastIndexOf(u'.');
    parts << (dot >= 0 ? n.mid(dot + 1) : QString());
  }
  return parts.join(u'|');
}

QString pendingFolder() { return messFolder() + QStringLiteral("/Pending"); }

void ListMessageWeb() {
  if (!Connectivity::online()) return;
  const service::Result res = service::serviceRequest(messRequest(
      {QStringLiteral("STATELOG=") + shell().identity.global_ident}, 10000, QStringLiteral("utf-8")));
  if (res.offline) return;
  QString reply;
  if (res.ok)
    reply = res.body;
  else
    status(failed(res));
  const QStringList records = myfunc::SplitRecords(reply);
  const QString count = QString::number(records.size());
  // Each record carries its number from 1 and the total: the second of three ends in
  // <NN>2</NN><ALN>3</ALN>.
  for (int i = 0; i < records.size(); ++i)
    sendMessage(Target::Main, kMsgListUserGrid,
                records[i] + QStringLiteral("<NN>") + QString::number(i + 1) + QStringLiteral("</NN><ALN>") +
                    count + QStringLiteral("</ALN>"));
  if (myfunc::FindTag2(QStringLiteral("<NMESS>"), QStringLiteral("</NMESS>"), reply) == QStringLiteral("1")) {
    messenger().read_count_mess_user = 1;
    startLoader();
  }
}

bool startLoader() {
  auto& m = messenger();
  if (m.MyTreadUsrLoad) return false;
  auto* loader = new TMyTreadUsrLoad;
  // Two callers may both pass the check above; this exchange lets only one of them fill the slot.
  if (!m.MyTreadUsrLoad.replaceIf(nullptr, loader)) {
    delete loader;  // another start came first
    return false;
  }
  // The poller that starts it may end first: the object belongs to the window thread,
  // whose event loop serves its deletion.
  if (QCoreApplication::instance()) loader->moveToThread(QCoreApplication::instance()->thread());
  // Started only once the slot is filled. A pass that ended before that would find nothing to
  // clear, and the slot would then hold a finished loader for good.
  loader->startDetached();
  return true;
}

void LoadMessUser() {
  if (!Connectivity::online()) return;
  // These archives are already acknowledged and will not be listed again, so they are stored even
  // when the list request below fails.
  storePending();
  const QString ident = shell().identity.global_ident;
  const service::Result list = service::serviceRequest(
      messRequest({QStringLiteral("LOADMESS=") + ident}, 10000, QStringLiteral("utf8")));
  if (list.offline) return;
  if (!list.ok) status(failed(list));
  const QStringList records = myfunc::SplitRecords(list.ok ? list.body : QString());
  if (records.isEmpty()) return;

  const int n = int(records.size());
  const QString count = QString::number(n);
  if (windowActive()) {
    sendMessage(Target::Main, kMsgShowMess, QStringLiteral("Новых сообщений [") + count + u']');
  } else {
    trayNotice(QStringLiteral("Для вас новые сообщения"),
               QStringLiteral("Поступило новых сообщений [") + count + u']');
  }
  auto& m = messenger();
  const int total = m.mess_count.add(n);
  if (total < 0) m.mess_count = 0;
  sendMessage(Target::Main, kMsgNewMessHead, qint64(int(m.mess_count)));

  const QString dir = messFolder();
  safefile::makeFolder(dir);
  QStringList names;
  bool firstHead = true;
  for (const QString& rec : records) {
    const QString name = myfunc::FindTag2(QStringLiteral("<LMS>"), QStringLiteral("</LMS>"), rec);
    if (name.isEmpty()) continue;
    // The name becomes part of a local path. A skipped one never enters names, so it is not
    // acknowledged either.
    if (!isPlainFileName(name)) {
      qWarning("messenger: the service listed an archive name that is no plain file name; skipped");
      continue;
    }
    service::Request r = messRequest({}, firstHead ? 10000 : 15000, QStringLiteral("utf8"));
    // Percent-encoded for the URL alone: "a b.zip" is requested as "a%20b.zip" but saved under its
    // own name.
    r.path = QStringLiteral("/mess/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    r.method = service::Request::Method::Head;
    r.decoding = service::ReplyDecoding::Stream;
    firstHead = false;
    const service::Result head = service::serviceRequest(r);
    if (!head.ok) {
      // A failed HEAD ends the pass: nothing is acknowledged, what came stays for the next.
      status(failed(head));
      return;
    }
    r.method = service::Request::Method::Get;
    const service::Result get = service::serviceRequest(r);
    // Unlike a failed HEAD, a failed GET costs only this archive; it stays out of names and so
    // unacknowledged.
    if (!get.ok) {
      status(QStringLiteral("Сбой загрузки:[") + get.error + QStringLiteral("] файла:[") + name + u']');
      continue;
    }
    const QString path = dir + u'/' + name;
    // A file already here comes from a pass that ended before its acknowledgement. saveArchive
    // puts files in place whole, so it is kept as it is and still acknowledged below.
    if (!QFileInfo::exists(path)) {
      const QDateTime stamp = head.lastModified.isValid()  ? head.lastModified
                              : get.lastModified.isValid() ? get.lastModified
                                                           : Clock::now();
      if (!saveArchive(path, get.bytes, stamp)) {
        status(QStringLiteral("Не удалось сохранить файл:[") + name + u']');
        continue;
      }
    }
    names << name;
  }
  if (names.isEmpty()) return;

  const service::Result ack = service::serviceRequest(
      messRequest({QStringLiteral("DELMESS=") + ident, QStringLiteral("ALLFILES=") + allFilesList(names)},
                  10000, QStringLiteral("utf8")));
  if (!ack.ok) {
    if (!ack.offline) status(failed(ack));
    return;
  }
  // Without TRUE the archives stay in the message folder, where the next pass finds them by the
  // existence check above.
  if (myfunc::FindTag2(QStringLiteral("<FD>"), QStringLiteral("</FD>"), ack.body) != QStringLiteral("TRUE"))
    return;
  // Acknowledged: the service forgets them now, so they wait in Pending/ until stored.
  const QString pending = pendingFolder();
  safefile::makeFolder(pending);
  for (const QString& name : names) {
    if (name.trimmed().isEmpty()) continue;
    const QString to = pending + u'/' + name;
    // QFile::rename does not overwrite, so an older file of that name has to go first.
    QFile::remove(to);
    if (QFile::rename(dir + u'/' + name, to)) storeArchive(to);
  }
}

}  // namespace tv::mess
