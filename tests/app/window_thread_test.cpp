// The window-thread check: a worker calling a member of the main window that touches
// widgets is caught before the member's body runs; the members meant for workers run
// there unnoticed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/WindowThread.h"
#include "support/WindowEnv.h"

using namespace tv;

namespace {

struct OffWindowThread : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void throwViolation(const char* where) { throw OffWindowThread(where); }

class WindowThread : public test::WindowEnv {
 protected:
  void SetUp() override { previous_ = setWindowThreadViolationHandler(&throwViolation); }
  void TearDown() override {
    setWindowThreadViolationHandler(previous_);
    WindowEnv::TearDown();
  }
  // Runs `call` on a thread of its own; the member the check named, "" when none.
  static std::string onWorker(const std::function<void()>& call) {
    std::string caught;
    std::unique_ptr<QThread> t(QThread::create([&] {
      try {
        call();
      } catch (const OffWindowThread& e) {
        caught = e.what();
      }
    }));
    t->start();
    t->wait();
    return caught;
  }
  TFormMain& w = window();

 private:
  WindowThreadViolationHandler previous_ = nullptr;
};

}  // namespace

TEST_F(WindowThread, WorkerCallingAWidgetHandlerIsCaughtBeforeItsBody) {
#ifndef TV_THREAD_CHECKS
  GTEST_SKIP() << "the check is compiled into test and debug builds only";
#endif
  w.PanelInfo->setText(QStringLiteral("до"));
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"ShowMainInfo", [&] { w.ShowMainInfo(QStringLiteral("с рабочего потока")); }},
      {"SetProgressMax", [&] { w.SetProgressMax(40); }},
      {"BuildTnvedTab", [&] { w.BuildTnvedTab(); }},
      {"dispatch",
       [&] {
         w.dispatch(WindowMessage{kMsgShowMainInfo, QStringLiteral("x")});
       }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_NE(onWorker(call).find(name), std::string::npos);
  }
  EXPECT_EQ(w.PanelInfo->text(), QStringLiteral("до"));
  EXPECT_TRUE(w.ProgressBar1->isHidden());
  // the same calls on the window thread pass
  w.ShowMainInfo(QStringLiteral("с окна"));
  EXPECT_EQ(w.PanelInfo->text(), QStringLiteral("с окна"));
}

TEST_F(WindowThread, MembersMeantForWorkersRunThereUnnoticed) {
  EXPECT_EQ(onWorker([&] { w.ReadWorkSpace(); }), "");
  EXPECT_EQ(onWorker([&] { w.LoadStavka(); }), "");
  EXPECT_EQ(onWorker([&] { w.FindReadKod(QStringLiteral("0101")); }), "");
}
