// Window messages from workers and the stopping of workers.
#include "app/Messages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <stdexcept>

#include "app/Shutdown.h"
#include "app/Worker.h"
#include "support/WindowEnv.h"

using namespace tv;

namespace {

// A window that records what it receives.
class RecordingWindow : public QObject, public MessageWindow {
 public:
  explicit RecordingWindow(Target target) { registerTarget(target, this); }
  void dispatch(const WindowMessage& m) override {
    QMutexLocker lock(&mutex);
    received.append(m);
    count.fetch_add(1);
  }
  QMutex mutex;
  QVector<WindowMessage> received;
  std::atomic<int> count{0};
};

template <class F>
class LambdaWorker : public TMyThreadBase {
 public:
  explicit LambdaWorker(F f) : f_(std::move(f)) {}

 protected:
  void Execute() override { f_(*this); }

 private:
  F f_;
};

template <class F>
std::unique_ptr<TMyThreadBase> worker(F f) {
  return std::make_unique<LambdaWorker<F>>(std::move(f));
}

// No window of its own: the environment's fresh globals (shutdown not begun) and waitFor.
class WorkerMessages : public test::WindowEnv {};

}  // namespace

// Each call returns only after its handler has run, the texts arrive in the order sent,
// and the sender frees its text right after the call.
TEST_F(WorkerMessages, TextsArriveInOrderAndTheSenderMayFreeThem) {
  RecordingWindow window(Target::Tools);
  constexpr int kCount = 300;
  std::atomic<int> notYetHandled{0};
  auto w = worker([&](TMyThreadBase&) {
    for (int i = 0; i < kCount; ++i) {
      auto* text = new QString(QStringLiteral("строка %1").arg(i));
      sendMessage(Target::Tools, kMsgShowMainInfo2, *text);
      delete text;
      if (window.count.load() != i + 1) notYetHandled.fetch_add(1);
    }
    sendMessage(Target::Tools, kMsgShowMainInfo2, QStringLiteral("число"), qint64(42));
  });
  w->start();
  ASSERT_TRUE(waitFor([&] { return w->isFinished(); }, 10000));
  EXPECT_EQ(notYetHandled.load(), 0);
  ASSERT_EQ(window.received.size(), kCount + 1);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(window.received[i].number, kMsgShowMainInfo2);
    EXPECT_EQ(window.received[i].text, QStringLiteral("строка %1").arg(i));
  }
  EXPECT_EQ(window.received.last().value, 42);
}

// Once shutdown has begun a worker's message is dropped at once, and a worker already
// waiting for a window thread that no longer runs its loop is let go.
TEST_F(WorkerMessages, ShutdownReleasesSendersWithoutDelivering) {
  RecordingWindow window(Target::Tools);
  std::atomic<bool> returned{false};
  auto w = worker([&](TMyThreadBase&) {
    sendMessage(Target::Tools, kMsgShowMainInfo2, QStringLiteral("ждёт"));
    returned = true;
  });
  w->start();
  QThread::msleep(200);  // the window thread does not run its loop meanwhile
  EXPECT_FALSE(returned.load());
  requestShutdown();
  EXPECT_TRUE(w->wait(1000));
  EXPECT_TRUE(returned.load());

  QElapsedTimer t;
  t.start();
  auto late = worker(
      [&](TMyThreadBase&) { sendMessage(Target::Tools, kMsgShowMainInfo2, QStringLiteral("поздно")); });
  late->start();
  EXPECT_TRUE(late->wait(1000));
  EXPECT_LT(t.elapsed(), 500);
  QCoreApplication::processEvents();
  for (const auto& m : window.received) EXPECT_NE(m.text, QStringLiteral("поздно"));
}

// A message to a window that does not exist goes nowhere and does not block.
TEST_F(WorkerMessages, MessageWithoutWindowIsIgnored) {
  auto w =
      worker([](TMyThreadBase&) { sendMessage(Target::Sync, kMsgShowInfoLoad, QStringLiteral("никому")); });
  w->start();
  EXPECT_TRUE(w->wait(1000));
}

// An error inside a worker goes to the status line instead of ending the process.
TEST_F(WorkerMessages, ErrorInWorkerGoesToTheStatusLine) {
  RecordingWindow window(Target::Main);
  auto w = worker([](TMyThreadBase&) { throw std::runtime_error("сбой загрузки"); });
  w->start();
  ASSERT_TRUE(waitFor([&] { return w->isFinished(); }, 5000));
  ASSERT_EQ(window.received.size(), 1);
  EXPECT_EQ(window.received[0].number, kMsgShowMainInfo);
  EXPECT_EQ(window.received[0].text, QStringLiteral("Ошибка: сбой загрузки"));
}

// Workers that poll their stop request end within the wait; one that does not is
// reported and left running, the wait stays bounded.
TEST_F(WorkerMessages, StopAllWorkersWaitsABoundedTime) {
  auto busy = worker([](TMyThreadBase& self) {
    volatile unsigned long n = 0;
    while (!self.Terminated()) n = n + 1;
  });
  auto sleeper = worker([](TMyThreadBase& self) { self.sleepUnlessTerminated(60000); });
  busy->start();
  sleeper->start();
  QElapsedTimer t;
  t.start();
  EXPECT_TRUE(stopAllWorkers(1000));
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_EQ(runningWorkerCount(), 0);

  std::atomic<bool> release{false};
  auto stuck = worker([&](TMyThreadBase&) {
    while (!release.load()) QThread::msleep(5);
  });
  stuck->start();
  t.restart();
  EXPECT_FALSE(stopAllWorkers(300));
  EXPECT_LT(t.elapsed(), 800);
  EXPECT_EQ(runningWorkerCount(), 1);
  release = true;
  EXPECT_TRUE(stuck->wait(2000));
}

// A handler that throws shows the standard error box; the next message is handled.
TEST_F(WorkerMessages, ErrorInHandlerIsShownAndTheWindowGoesOn) {
  class ThrowingWindow : public QObject, public MessageWindow {
   public:
    ThrowingWindow() { registerTarget(Target::Tools, this); }
    void dispatch(const WindowMessage& m) override {
      if (m.text == QStringLiteral("сбой")) throw std::runtime_error("Не удалось показать");
      last = m.text;
    }
    QString last;
  } window;
  UiRecorder ui;
  ScopedSeam<UiSource> seam(&ui);
  sendMessage(Target::Tools, kMsgShowMainInfo2, QStringLiteral("сбой"));
  sendMessage(Target::Tools, kMsgShowMainInfo2, QStringLiteral("дальше"));
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_EQ(ui.calls()[0].title, QStringLiteral("Ошибка"));
  EXPECT_EQ(ui.calls()[0].text, QStringLiteral("Не удалось показать"));
  EXPECT_EQ(window.last, QStringLiteral("дальше"));
}
