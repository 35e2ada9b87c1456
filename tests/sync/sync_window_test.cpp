// The start-up synchronisation as the user meets it: the whole step sequence with its
// texts and positions, the failure test, the end texts and the saved log, a step that
// throws, the retry question, an early close of the window, the program closed during a
// step, and dragging the window.
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

#include "TemplateEnv.h"
#include "app/FormInst.h"
#include "app/Shutdown.h"
#include "common/Cp1251.h"
#include "messenger/MessengerGlobals.h"
#include "nomenclature/RateTable.h"
#include "service/ServiceAddress.h"
#include "service/ServiceRequest.h"
#include "support/SilentPeer.h"
#include "sync/FormSync.h"
#include "sync/SyncGlobals.h"
#include "sync/SyncWorker.h"

using namespace tv;
using namespace tv::test;

namespace {

// The table's log lines and shown texts in order; step 13 (the unprocessed files) may
// or may not be in the table yet, so the checks look for these as a subsequence.
const QStringList kLogLines = {"Загрузка графики",
                               "Загрузка настроек почты",
                               "Загрузка настроек для анализ данных",
                               "Проверка профиля пользователя",
                               "Загрузка пошлин и тнвэд кодов",
                               "Проверка таблиц",
                               "Провекра шаблонов поста",
                               "Синхронизация клиентских шаблонов",
                               "Синхронизация складских шаблонов",
                               "Синхронизация складских шаблонов",
                               "Синхронизация данных клиенты",
                               "Синхронизация данных постов",
                               "Синхронизация расчетов постов",
                               "Синхронизация рабочего пространства",
                               "Синхронизация доступа к данным",
                               "Синхронизация таможенных постов"};
const QStringList kShown = {"Загрузка графики",
                            "Загрузка настроек почты",
                            "Загрузка настроек для анализ данных",
                            "Проверка профиля пользователя",
                            "Синхронизация пошлин и тнвэд кодов",
                            "Проверка таблиц",
                            "Провекра шаблонов поста",
                            "Синхронизация клиентских шаблонов",
                            "Синхронизация складских шаблонов сервера",
                            "Синхронизация складских шаблонов клиента",
                            "Синхронизация данных клиенты",
                            "Синхронизация данных постов",
                            "Синхронизация расчетов постов",
                            "Синхронизация рабочего пространства",
                            "Синхронизация доступа к данным",
                            "Синхронизация таможенных постов"};

bool subsequence(const QStringList& want, const QStringList& got) {
  qsizetype at = 0;
  for (const QString& w : want) {
    at = got.indexOf(w, at);
    if (at < 0) return false;
    ++at;
  }
  return true;
}

class SyncRun : public TemplateEnv {
 protected:
  SyncRun() {
    // a service that answers the template lists with nothing
    standIn().on("/log.php", "ZAPSHBCL", StandInReply::text(""));
    standIn().on("/log.php", "ZAPSHBPOST", StandInReply::text(""));
    QDir().mkpath(dir.path() + "/Brelmond");
  }
  ~SyncRun() override {
    tv::sync().beforeStepForTests = nullptr;
    requestShutdown();
    stopAllWorkers(3000);
    pump();
    resetShutdownForTests();
  }
  // One showing of the window without the main window: its worker runs the table (the
  // steps of absent windows do nothing) and closes it.
  void runWindow() {
    TFormSync form;
    MessageSink window(Target::Sync);
    MessageSink status(Target::Main);
    window.shared = &all;
    status.shared = &all;
    form.show();
    ASSERT_TRUE(waitFor([&] { return !form.isVisible() && tv::sync().MyThread2.isNull(); }, 20000));
    windowEvents = window.events;
    statusTexts = status.texts;
  }
  QStringList positions() const {
    QStringList p;
    for (const QString& e : windowEvents)
      if (e.startsWith('#')) p << e.mid(1);
    return p;
  }
  QStringList windowEvents, statusTexts, all;
};

}  // namespace

TEST(SyncFailedLine, TheThreeMarksCaseSensitive) {
  const QPair<QString, bool> cases[] = {
      {"Ошибка записи данных в таблицу CountryVed:[x]", true},
      {"Загрузка: Error 42", true},
      {"Запрос: Timed out after 5000 ms", true},
      {"Загрузка: error 42", false},
      {"Сбой загрузки:[x] файла:[y]", false},
      {"Синхронизация завершена:15.03.2024 10:00:00", false},
  };
  for (const auto& [line, failed] : cases) EXPECT_EQ(syncFailedLine(line), failed) << line.toStdString();
}

TEST_F(SyncRun, WholeSequenceTextsPositionsEndAndLogFile) {
  runWindow();
  const QStringList l = log();
  EXPECT_TRUE(subsequence(kLogLines, l)) << joined(l);
  EXPECT_EQ(l.count("Синхронизация складских шаблонов"), 2);
  QStringList shownInWindow, shownInStatus;
  for (const QString& e : windowEvents)
    if (!e.startsWith('#')) shownInWindow << e;
  EXPECT_TRUE(subsequence(kShown + QStringList{"Синхронизация таможенных постов: Ок"}, shownInWindow))
      << joined(shownInWindow);
  EXPECT_TRUE(subsequence(kShown, statusTexts)) << joined(statusTexts);
  EXPECT_FALSE(statusTexts.contains("Синхронизация таможенных постов: Ок")) << "the window alone gets it";

  // positions: 1 first, rising to 19, each of the table's
  const QStringList p = positions();
  ASSERT_FALSE(p.isEmpty());
  EXPECT_EQ(p.first(), "1");
  EXPECT_EQ(p.last(), "19");
  for (int i = 1; i < p.size(); ++i) EXPECT_LT(p[i - 1].toInt(), p[i].toInt()) << joined(p);
  for (int n = 1; n <= 19; ++n)
    if (n != 15) {
      EXPECT_TRUE(p.contains(QString::number(n))) << n;
    }
  // step 1 moves nothing: the text of step 2 follows position 1 directly
  EXPECT_LT(windowEvents.indexOf("Загрузка графики"), windowEvents.indexOf("Загрузка настроек почты"));
  EXPECT_EQ(windowEvents.indexOf("#2") - 1, windowEvents.indexOf("Загрузка настроек почты"));

  // the end: no failure, the fixed clock's stamp, 19 after the end text
  EXPECT_EQ(tv::sync().syncerr, 0) << joined(l);
  EXPECT_EQ(l.last(), "Синхронизация завершена:15.03.2024 10:00:00");
  const int end = all.indexOf("Синхронизация завершена: 15.03.2024 10:00:00");
  ASSERT_GE(end, 0) << joined(all);
  EXPECT_EQ(all.indexOf("#19"), end + 1);

  // sync_log.txt: CP1251, CR LF, no byte-order mark, every line
  const QString file = dir.path() + "/Brelmond/sync_log.txt";
  const QByteArray bytes = readFile(file);
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
  EXPECT_EQ(cp1251::decode(bytes), l.join("\r\n") + "\r\n");

  // a second run from an empty log replaces the file
  shell().start.LogSync.clear();
  shell().start.LogSync.append("Ошибка из прошлого");
  runWindow();
  EXPECT_EQ(tv::sync().syncerr, 1) << "a line from before the run counts";
  EXPECT_EQ(log().last(), "Синхронизация завершена c ОШИБКОЙ:15.03.2024 10:00:00");
  EXPECT_EQ(log().last().at(24), QChar(0x63)) << "the Latin c";
  EXPECT_TRUE(statusTexts.contains("Синхронизация завершена c ОШИБКОЙ: 15.03.2024 10:00:00"));
  const QString again = cp1251::decode(readFile(file));
  EXPECT_TRUE(again.startsWith("Ошибка из прошлого\r\n"));
  EXPECT_EQ(again.count("Загрузка графики"), 1);
}

TEST_F(SyncRun, AThrowingStepIsLoggedAndTheOthersRun) {
  tv::sync().beforeStepForTests = [](int step) {
    if (step == 3) throw std::runtime_error("сбой диска");
  };
  runWindow();
  const QStringList l = log();
  const int at = l.indexOf("Ошибка: Проверка профиля пользователя: сбой диска");
  ASSERT_GE(at, 0) << joined(l);
  EXPECT_GT(l.indexOf("Синхронизация таможенных постов"), at);
  EXPECT_EQ(tv::sync().syncerr, 1);
  EXPECT_EQ(positions().last(), "19");
}

TEST_F(SyncRun, DraggingThePictureMovesTheWindow) {
  TFormSync form;
  form.move(100, 100);
  const QPoint start = form.pos();
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(form.Image1->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(form.Image1, &e);
  };
  send(QEvent::MouseButtonPress, {50, 40}, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(tv::sync().frmove, 1);
  send(QEvent::MouseMove, {80, 30}, Qt::NoButton, Qt::RightButton);
  EXPECT_EQ(form.pos(), start + QPoint(30, -10));
  send(QEvent::MouseButtonRelease, {80, 30}, Qt::RightButton, Qt::NoButton);
  send(QEvent::MouseMove, {120, 60}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(form.pos(), start + QPoint(30, -10)) << "the release ends the drag";
  EXPECT_EQ(form.size(), QSize(617, 463));
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
}

// ---- with the main window -------------------------------------------------------------

namespace {

QStringList threadWarnings;
void catchThreadWarnings(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (text.contains("QThread")) threadWarnings << text;
}

class SyncStart : public TemplateEnv {
 protected:
  ~SyncStart() override {
    tv::sync().beforeStepForTests = nullptr;
    if (hasWindow() && window().isVisible()) window().close();
    closeWindow();
    windows().FormSync = nullptr;
    windows().FormInst = nullptr;
    delete form;
    delete inst;
    resetShutdownForTests();
  }
  // The program's start: the creation step, then the first show, which runs the window.
  // With a peer, the service is that peer (plain HTTP, or TLS when `tls`).
  TFormMain& start(const SilentPeer* peer = nullptr, bool tls = false,
                   const std::function<void()>& beforeShow = {}) {
    form = new TFormSync;
    windows().FormSync = form;
    inst = new TFormInst;
    windows().FormInst = inst;
    TFormMain& w = window();
    windows().FormMain = &w;
    EXPECT_TRUE(w.FormCreate());
    standIn().useAsService();  // over the address the settings file gave
    if (peer) {
      ServiceAddress a;
      a.my_connect = peer->host();
      a.ssl_true = tls;
      a.http_type = tls ? QStringLiteral("https://") : QStringLiteral("http://");
      a.http_port = tls ? QString::number(peer->port()) : QStringLiteral("80");
      setServiceAddress(a);
      service::setPlainHttpPortForTests(peer->port());
    }
    if (beforeShow) beforeShow();
    w.show();
    return w;
  }
  void earlyCloseAgainstASilentService(bool tls);
  TFormSync* form = nullptr;
  TFormInst* inst = nullptr;
};

}  // namespace

TEST_F(SyncStart, AFailedRunAsksOnceAndYesRunsEverythingAgain) {
  // the template lists fail: the run counts as failed
  standIn().on("/log.php", "ZAPSHBCL", StandInReply::error(500));
  int runs = 0;
  QPointer<QThread> ping, support;
  tv::sync().beforeStepForTests = [&](int step) {
    if (step != 0) return;
    if (++runs == 2) {
      ping = messenger().MyPingOnline;
      support = messenger().MyMessTechOnline;
    }
  };
  ui.enqueueAnswer(UiYes);
  TFormMain& w = start();
  ASSERT_TRUE(waitFor([&] { return w.startFinished(); }, 30000));
  ASSERT_EQ(ui.count("ask"), 1);
  const auto q = ui.calls().first();
  EXPECT_EQ(
      q.text,
      QString(
          "Произошел сбой загрузки.\n\r Может повлиять на работу программы.\n\rПовторить синхронизацию?"));
  EXPECT_EQ(q.title, "Предупреждение!");
  EXPECT_EQ(q.icon, UiIcon::Warning);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(log().count("Загрузка графики"), 1) << "the second run starts from an empty log";
  ASSERT_TRUE(ping && support);
  EXPECT_EQ(QPointer<QThread>(messenger().MyPingOnline), ping) << "one poller of each kind";
  EXPECT_EQ(QPointer<QThread>(messenger().MyMessTechOnline), support);
  EXPECT_TRUE(ping->isRunning() && support->isRunning());
}

// The nomenclature a start installs from the download folder is the one its rate table
// holds once the window is usable: a code looked up on the window thread right after the
// start has its current rate (the temporary one that runs today included), and the
// nomenclature tab names the installed edition.
TEST_F(SyncStart, TheInstalledNomenclatureAnswersCodeLookUpsRightAfterTheStart) {
  QTemporaryDir served;
  {
    QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "shipped_base");
    d.setDatabaseName(served.filePath("local_base.new"));
    ASSERT_TRUE(d.open());
    QFile script(QStringLiteral(TV_SOURCE_DIR "/schema/local_base.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    QSqlQuery q(d);
    for (const QString& st : Db::splitScript(QString::fromUtf8(script.readAll()))) ASSERT_TRUE(q.exec(st));
    ASSERT_TRUE(
        q.exec("INSERT INTO InfoBase (DateUp, Info) VALUES ('2024-03-01', 'Редакция от 01.03.2024')"));
    const QVariantList rows[] = {
        {1, "0101", "5", "", "", "", "20"},
        {2, "0101210000", "5", "0", "01.01.2024", "31.12.2024", "20"},
        {3, "0901", "10", "3", "01.01.2023", "31.12.2023", "10"},
    };
    for (const QVariantList& r : rows) {
      q.prepare(
          "INSERT INTO codstnved (Id, codtnved, stavka, stavka_work, date_begin, date_end, nds, infotnved) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, 'строка')");
      for (const QVariant& v : r) q.addBindValue(v);
      ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    q.finish();
    d.close();
  }
  QSqlDatabase::removeDatabase("shipped_base");
  StandIn folder(StandIn::Scheme::Https);  // the download folder is only fetched over TLS
  folder.serveFolder("/tnved/", served.path());
  standIn().on("/log.php", "", StandInReply::text(""));
  TFormMain& w = start(nullptr, false, [&] { shell().settings.upd_url = folder.baseUrl() + "/tnved/"; });
  ASSERT_TRUE(waitFor([&] { return w.startFinished(); }, 30000));
  EXPECT_TRUE(log().contains("Загрузка пошлин и кодов:Ok")) << joined(log());
  EXPECT_EQ(w.FindReadKod("0101210000"), "0");
  EXPECT_EQ(w.FindReadKod("0901"), "10");
  EXPECT_EQ(w.FindReadKod("0101"), "0") << "the last line under the heading";
  EXPECT_EQ(w.MainPage->tabText(6), "ТН ВЭД ЕАЭС от 01.03.2024");
  QMutexLocker lock(&rateTableMutex());
  EXPECT_EQ(rateTable().kod_tnved.size(), 3);
  EXPECT_EQ(rateTable().nds_tnved.value(2), "10");
}

TEST_F(SyncStart, ClosedEarlyTheStartWaitsForTheWorker) {
  threadWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(catchThreadWarnings);
  standIn().on("/log.php", "ZAPSHBCL", StandInReply::text(""));
  standIn().on("/log.php", "ZAPSHBPOST", StandInReply::text(""));
  standIn().on("/log.php", "ZAPCL", StandInReply::text("").after(2000));
  ui.enqueueAnswer(UiNo);
  // The window is modal: the close button is pressed from inside its loop.
  bool pressed = false, hidden = false, pending = false, finishedEarly = true;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (pressed || !form || form->PanelInfo->text() != "Синхронизация данных клиенты") return;
    pressed = true;
    form->SpeedButton1->click();
    hidden = !form->isVisible();
    pending = tv::sync().workSpacePending;
    finishedEarly = window().startFinished();
  });
  poll.start(5);
  TFormMain& w = start();
  ASSERT_TRUE(waitFor([&] { return w.startFinished(); }, 30000));
  poll.stop();
  ASSERT_TRUE(pressed) << joined(log());
  EXPECT_TRUE(hidden) << "the close button closes the window at once";
  EXPECT_TRUE(pending) << "the work space waits for the worker";
  EXPECT_FALSE(finishedEarly);
  EXPECT_FALSE(tv::sync().workSpacePending);
  EXPECT_TRUE(log().contains("Синхронизация таможенных постов"))
      << "the start went on after the worker's end";
  // syncerr was read after the worker set it: the run failed (the posts are not served)
  // and the question came
  EXPECT_EQ(tv::sync().syncerr, 1);
  EXPECT_EQ(ui.count("ask"), 1);
  qInstallMessageHandler(previous);
  EXPECT_TRUE(threadWarnings.isEmpty()) << joined(threadWarnings);
}

// A service that accepts connections and never answers, plain and over TLS: closed
// early, the start-up window lets the worker go on at once (every request then fails at
// once, the local steps still run); left open, every request ends at its own bound
// (shortened here) and the window thread stays free all along.
void SyncStart::earlyCloseAgainstASilentService(bool tls) {
  SyncStart& t = *this;
  SilentPeer peer;
  t.ui.enqueueAnswer(UiNo);
  bool pressed = false;
  QElapsedTimer sincePress;
  qint64 workerEnded = -1;
  QPointer<QThread> worker;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!pressed && t.form && t.form->isVisible() && peer.connectionCount() > 0) {
      pressed = true;
      worker = tv::sync().MyThread2;
      sincePress.start();
      t.form->SpeedButton1->click();
    }
    if (pressed && workerEnded < 0 && (!worker || worker->isFinished())) workerEnded = sincePress.elapsed();
  });
  poll.start(5);
  TFormMain& w = t.start(&peer, tls);
  ASSERT_TRUE(waitFor([&] { return w.startFinished(); }, 60000));
  poll.stop();
  ASSERT_TRUE(pressed);
  ASSERT_GE(workerEnded, 0);
  // Not one request's bound (5 s and more) per remaining step: the close wait.
  EXPECT_LT(workerEnded, 3000) << workerEnded << " ms";
  std::printf("[ figure ] %s: the worker ended %lld ms after the early close\n", tls ? "TLS" : "plain",
              static_cast<long long>(workerEnded));
  EXPECT_TRUE(t.log().contains("Синхронизация таможенных постов")) << "the local steps still ran";
}

TEST_F(SyncStart, ClosedEarlyAgainstASilentServiceTheStartGoesOnAtOnce) { earlyCloseAgainstASilentService(false); }
TEST_F(SyncStart, ClosedEarlyAgainstASilentTlsServiceTheStartGoesOnAtOnce) {
  earlyCloseAgainstASilentService(true);
}

TEST_F(SyncStart, AWholeStartAgainstASilentServiceEndsWithinItsBounds) {
  constexpr int kBoundMs = 300;
  service::setReadTimeoutCapForTests(kBoundMs);
  SilentPeer peer;
  ui.enqueueAnswer(UiNo);
  // The window thread's longest pause while the start runs.
  QElapsedTimer sinceTick, whole;
  qint64 longestPause = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (sinceTick.isValid()) longestPause = std::max(longestPause, sinceTick.elapsed());
    sinceTick.start();
  });
  tick.start(10);
  whole.start();
  TFormMain& w = start(&peer, true);
  const bool finished = waitFor([&] { return w.startFinished(); }, 120000);
  tick.stop();
  service::setReadTimeoutCapForTests(0);
  ASSERT_TRUE(finished);
  const int requests = peer.connectionCount();
  EXPECT_GE(requests, 10) << joined(log());
  // Every request at its bound, the fixed pause of a second after the window, and room
  // for the local steps of a loaded machine.
  EXPECT_LT(whole.elapsed(), qint64(requests) * kBoundMs + 1000 + 20000)
      << requests << " requests, " << whole.elapsed() << " ms";
  EXPECT_LT(longestPause, 3 * kBoundMs + 2000) << "the window thread waited on the service";
  std::printf("[ figure ] %d requests of %d ms each: the start took %lld ms, the window thread's longest pause "
              "%lld ms\n",
              requests, kBoundMs, static_cast<long long>(whole.elapsed()), static_cast<long long>(longestPause));
}

TEST_F(SyncStart, ClosingTheProgramDuringAHangingStepEndsTheWorker) {
  standIn().on("/log.php", "ZAPCL", StandInReply::hang());
  bool closed = false;
  QElapsedTimer t;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (closed || !form || form->PanelInfo->text() != "Синхронизация данных клиенты") return;
    closed = true;
    t.start();
    window().close();
  });
  poll.start(5);
  TFormMain& w = start();
  ASSERT_TRUE(waitFor([&] { return closed; }, 30000));
  EXPECT_TRUE(waitFor([] { return runningWorkerCount() == 0; }, 5000));
  EXPECT_LT(t.elapsed(), 4000);
  poll.stop();
  EXPECT_FALSE(w.startFinished());
}
