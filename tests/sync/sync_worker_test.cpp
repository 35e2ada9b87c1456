// The start-up worker's step table: what each step logs and shows, in order, and where
// the bar stands after it.
#include <QElapsedTimer>

#include "TemplateEnv.h"
#include "app/Shutdown.h"
#include "sync/FormSync.h"
#include "sync/SyncGlobals.h"
#include "sync/SyncWorker.h"

using namespace tv;
using namespace tv::test;

namespace {

class SyncWorkerRun : public TemplateEnv {
 protected:
  ~SyncWorkerRun() override {
    // the pollers the run started end with the test
    requestShutdown();
    stopAllWorkers(3000);
    pump();
    resetShutdownForTests();
  }
  // Runs one worker without the main window and records the window's and the status
  // line's messages (in arrival order) until it has closed the window.
  void runWorker() {
    TFormSync form;
    MessageSink window(Target::Sync);  // takes the window's messages over
    MessageSink status(Target::Main);
    QPointer<TMyThread2> worker = new TMyThread2(&form);
    worker->startDetached();
    ASSERT_TRUE(waitFor([&] { return worker.isNull(); }, 20000));
    windowEvents = window.events;
    statusTexts = status.texts;
  }
  QStringList windowEvents, statusTexts;
};

}  // namespace

TEST_F(SyncWorkerRun, TemplateStepsStandAtTheirPlaces) {
  standIn();
  runWorker();
  const QStringList& e = windowEvents;
  const auto at = [&](const QString& s) { return e.indexOf(s); };
  ASSERT_GE(at("Синхронизация клиентских шаблонов"), 0) << joined(e);
  EXPECT_EQ(at("#7") + 1, at("Синхронизация клиентских шаблонов")) << joined(e);
  EXPECT_LT(at("Синхронизация клиентских шаблонов"), at("#8"));
  EXPECT_EQ(at("#8") + 1, at("#9")) << "the client download shows no text of its own";
  EXPECT_EQ(at("#9") + 1, at("Синхронизация складских шаблонов сервера"));
  EXPECT_LT(at("Синхронизация складских шаблонов сервера"), at("Шаблоны складов загружены на сервер!"));
  EXPECT_LT(at("Шаблоны складов загружены на сервер!"), at("#10"));
  EXPECT_EQ(at("#10") + 1, at("Синхронизация складских шаблонов клиента"));
  EXPECT_LT(at("Синхронизация складских шаблонов клиента"), at("#11"));
  EXPECT_TRUE(statusTexts.contains("Синхронизация складских шаблонов сервера"));
  const QStringList l = log();
  EXPECT_EQ(l.count("Синхронизация клиентских шаблонов"), 1);
  EXPECT_EQ(l.count("Синхронизация складских шаблонов"), 2) << "step 9 logs its line before each half";
}
