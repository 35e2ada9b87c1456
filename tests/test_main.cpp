// Shared main of every test program: one QApplication (offscreen) for the whole run,
// so that forms, timers and queued calls work in any test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

namespace {

// Closing a main window ends the application's loops, as it ends the program; outside
// the application's own loop that end stays pending, and every later loop (a dialog's,
// a wait's) would return at once. Each test leaves the application as it found it: one
// short run of the application's loop clears it.
class ApplicationReset : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ApplicationReset);
  return RUN_ALL_TESTS();
}
