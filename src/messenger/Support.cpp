/*
 * Polls the support service for waiting answers and carries information requests for the window.
 * TMyTread10 repeats TechNewMess, which compares the count in the reply with mess_count_tech,
 * raises a notice when it has grown and then stores it for the next round. infoRequest sends to
 * the address from infoEndpoint, and runOffWindow moves a request to a worker when the window
 * thread asks for it. The last count lives in the messenger globals, so a poller started later
 * goes on from it.
 */
#include "messenger/Support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "app/Messages.h"
#include "app/SettingsFile.h"
#include "app/ShellGlobals.h"
#include "common/FieldScrambler.h"
#include "common/Seams.h"
#include "messenger/MessengerExchange.h"
#include "messenger/MessengerGlobals.h"
#include "service/Tags.h"

void TMyTread10::Execute() {
  while (!Terminated()) {
    tv::mess::TechNewMess();
    // The interval is in seconds and the sleep in milliseconds, so 120 becomes 120000; a false
    // return ends the loop without another poll.
    if (!sleepUnlessTerminated(timeping_ * 1000)) break;
  }
}

namespace tv::mess {

service::Endpoint infoEndpoint() {
  // The shared setting: "https://host[:port][/path]", by default the service host.
  const QUrl url(informationEndpoint());
  service::Endpoint e;
  e.tls = true;  // "HST=H" always goes over verified HTTPS
  e.host = url.host();
  e.port = QString::number(url.port(443));
  return e;
}

service::Result infoRequest(const service::Request& request) {
  if (!Connectivity::online()) {
    service::Result r;
    r.offline = true;
    r.error = QStringLiteral("Нет соединения с интернетом");
    return r;
  }
  return service::perform(infoEndpoint(), request);
}

service::Result runOffWindow(const std::function<service::Result()>& request, bool excludeInput) {
  QCoreApplication* app = QCoreApplication::instance();
  // Off the window thread the request simply blocks its caller; without an application object
  // there is no window to keep painting either.
  if (!app || QThread::currentThread() != app->thread()) return request();
  QFuture<service::Result> future = QtConcurrent::run(request);
  QFutureWatcher<service::Result> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcher<service::Result>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(future);
  // A request that has already finished needs no loop. One that finishes after this check still
  // ends it, because the watcher delivers its signal through this thread's event queue.
  if (!future.isFinished())
    loop.exec(excludeInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
  return future.result();
}

namespace {
bool digitsOnly(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}
}  // namespace

void TechNewMess() {
  if (!Connectivity::online()) return;
  service::Request r;
  r.path = QStringLiteral("/log.php");
  r.fields = {QStringLiteral("NWCNTMESS=") + WriteCodeOpenKey16(shell().identity.global_ident)};
  r.readTimeoutMs = 1000;
  r.decoding = service::ReplyDecoding::Text;
  r.acceptCharset = QStringLiteral("utf8");
  const service::Result res = service::serviceRequest(r);
  // A failed request leaves an empty reply and so no tag: the poll ends below with the old count
  // kept.
  const QString reply = res.ok ? res.body : QString();  // transport errors are silent
  auto& m = messenger();
  QString n = myfunc::FindTag2(QStringLiteral("<TMN>"), QStringLiteral("</TMN>"), reply);
  if (n.isEmpty()) return;
  if (n == m.mess_count_tech) return;
  const QString word = n == QStringLiteral("1") ? QStringLiteral("новое сообщение[техслужба]")
                                                : QStringLiteral("новых сообщений[техслужба]");
  // Anything but plain digits, such as the empty count before the first poll, compares as 0. Going
  // from "2" to "5" gives a notice; going from "5" to "2" only sends the counter message.
  const qint64 now = digitsOnly(n) ? n.toLongLong() : 0;
  const qint64 before = digitsOnly(m.mess_count_tech) ? m.mess_count_tech.toLongLong() : 0;
  if (before < now) {
    const QString text = QStringLiteral("У вас [") + n + QStringLiteral("] ") + word;
    if (windowActive())
      sendMessage(Target::Main, kMsgShowMess, text);
    else
      trayNotice(QStringLiteral("Новые сообщения."), text);
  }
  sendMessage(Target::Main, kMsgCntTech, n);
  m.mess_count_tech = n;
}

void startSupportPoller(int timeping) {
  auto& m = messenger();
  if (m.MyMessTechOnline && m.MyMessTechOnline->isRunning()) return;
  auto* poller = new TMyTread10(timeping);
  if (QCoreApplication::instance()) poller->moveToThread(QCoreApplication::instance()->thread());
  m.MyMessTechOnline = poller;
  poller->startDetached();
}

QString helpText(const QString& telephone) {
  const char* keys[][2] = {
      {"CTRL + ALT + S", "Настройки программы"},
      {"CTRL + SHIFT + R", "Проставлять риски (Обработка клиенты)"},
      {"CTRL + SHIFT + I", "Проставлять итс2 (Обработка клиенты)"},
      {"CTRL + SHIFT + D", "Расличать по наименованию (Обработка клиенты)"},
      {"CTRL + SHIFT + E", "Скриншот ошибки"},
      {"CTRL + SHIFT + A", "Ипользовать анализ (Обработка клиенты)"},
      {"CTRL + SHIFT + P", "Сравнить Its и СТП по постам  (Обработка клиенты)"},
      {"CTRL + SHIFT + ENTER", "Запуск обработки  (Обработка клиенты)"},
  };
  QStringList lines{
      QStringLiteral("Бесплатное обучение и консультирование по работе с программой: ") + telephone,
      QString(), QString(), QStringLiteral("Горячие клавишы")};
  // Pads the key column to 24 characters: "CTRL + ALT + S" has 14 and gets 10 blanks.
  for (const auto& k : keys) lines << QString::fromUtf8(k[0]).leftJustified(24) + QString::fromUtf8(k[1]);
  return lines.join(u'\n');
}

}  // namespace tv::mess
