#pragma once
// The one fixture of the window tests. Each test gets
//   - a private data folder (`dir`) with the database paths pointing into it and the
//     schema scripts of the source tree,
//   - every subsystem's globals at their start values (resetGlobals(), again at the end),
//   - the recording Ui (`ui`) and a fixed clock (`clock`, 15.03.2024 10:00; set
//     `clock.at` to move it, or install another clock seam for a test's length),
//   - on request the stand-in service (standIn(), already the program's service),
//   - the main window on demand (window(); built on first call, closed in tear-down
//     after the last workers have ended),
//   - showTab(), waitFor(predicate, ms) and pump(ms) (support/Wait.h).
// Folder fixtures derive from it and keep only their own set-up; a fixture that held
// `TFormMain w;` holds `TFormMain& w = window();` (the window is then built where the
// member was, before SetUp).
// Link tv_testsupport and tv_all: the header is inline so that the order of the two does
// not matter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <new>

#include "analysis/AnalysisGlobals.h"
#include "app/Db.h"
#include "app/Directories.h"
#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/Shutdown.h"
#include "app/Windows.h"
#include "app/WorkSpace.h"
#include "app/Worker.h"
#include "app/WorkstationIdentity.h"
#include "builder/BuilderGlobals.h"
#include "common/Seams.h"
#include "invoices/ArticleBook.h"
#include "invoices/ClientGridEdit.h"
#include "invoices/ExchangeRates.h"
#include "invoices/InvoiceGlobals.h"
#include "invoices/InvoiceOptions.h"
#include "invoices/InvoiceRun.h"
#include "mail/MailGlobals.h"
#include "messenger/MessengerGlobals.h"
#include "nomenclature/CodeSelection.h"
#include "nomenclature/NomenGlobals.h"
#include "nomenclature/RateTable.h"
#include "prices/PricesGlobals.h"
#include "requests/FormCompPost.h"
#include "requests/RequestBooks.h"
#include "requests/RequestsGlobals.h"
#include "service/Abort.h"
#include "service/ServiceAddress.h"
#include "service/ServiceRequest.h"
#include "support/StandIn.h"
#include "support/UiRecorder.h"
#include "support/Wait.h"
#include "sync/SyncGlobals.h"

namespace tv::test {

// Rebuilds a global in place, for the ones that cannot be assigned (atomics, mutexes).
template <class T>
inline void renew(T& global) {
  global.~T();
  new (&global) T();
}

// Every subsystem's process-wide state back to what the program starts with. A new
// subsystem adds its globals here.
inline void resetGlobals() {
  shell() = ShellGlobals{};
  dirs() = DirectoryGlobals{};
  lists() = PostClientLists{};
  listsRefills() = ListsRefills{};
  inv() = InvoiceGlobals{};
  invoiceOptions() = InvoiceOptions{};
  invoice::invoiceRunHooks() = invoice::InvoiceRunHooks{};
  invoice::setRowProbeForTests(nullptr);
  article() = ArticleGlobals{};
  clientGridEdit() = ClientGridEditState{};
  valutaRates() = ValutaRates{};
  {
    QMutexLocker lock(&rateTableMutex());
    rateTable() = RateTable{};
  }
  nomen() = NomenGlobals{};
  codeSel() = CodeSelectionGlobals{};
  requests() = RequestsGlobals{};
  requestBookRows() = RequestBookRows{};
  compPost() = CompPostGlobals{};
  renew(mailg());  // holds atomics: rebuilt in place, not assigned
  prices() = PricesGlobals{};
  analysis() = AnalysisGlobals{};
  builder() = BuilderGlobals{};
  sync() = SyncGlobals{};
  messenger() = MessengerGlobals{};
  workspace::resetForTests();
  resetShutdownForTests();
  service::resetAbortForTests();
}

struct FixedClock : ClockSource {
  QDateTime at{QDate(2024, 3, 15), QTime(10, 0)};
  QDateTime now() const override { return at; }
};

// A main window keeping every text it was sent for its status line: window<StatusRecordingMain>().
class StatusRecordingMain : public TFormMain {
 public:
  void dispatch(const WindowMessage& m) override {
    if (m.number == kMsgShowMainInfo) statuses << m.text;
    TFormMain::dispatch(m);
  }
  QStringList statuses;
};

class WindowEnv : public ::testing::Test {
 protected:
  WindowEnv() {
    EXPECT_TRUE(dir.isValid());
    savedSchemaDir_ = qgetenv("TV_SCHEMA_DIR");
    qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
    resetGlobals();
    buildDatabasePaths(shell().identity, dir.path(), "/Brelmond");
    savedAddress_ = serviceAddress();
  }
  ~WindowEnv() override {
    closeWindow();
    standIn_.reset();
    for (DbFile f : Db::all) Db::closeAll(f);
    setServiceAddress(savedAddress_);
    service::setExtraCaFile(QString());
    service::setPlainHttpPortForTests(80);
    service::setReadTimeoutCapForTests(0);
    resetGlobals();
    if (savedSchemaDir_.isEmpty())
      qunsetenv("TV_SCHEMA_DIR");
    else
      qputenv("TV_SCHEMA_DIR", savedSchemaDir_);
  }
  void TearDown() override { closeWindow(); }

  // The main window, built on the first call; a test that needs a main window of its
  // own kind (one recording what it is sent) names it on every call: window<Recording>().
  template <class W = TFormMain>
  W& window() {
    if (!window_) window_ = std::make_unique<W>();
    W* w = dynamic_cast<W*>(window_.get());
    if (!w) qFatal("the main window of this test was built as another kind");
    return *w;
  }
  bool hasWindow() const { return window_ != nullptr; }
  // Lets the last workers deliver and end, then destroys the main window.
  void closeWindow() {
    if (!window_) return;
    waitFor([] { return runningWorkerCount() == 0; }, 3000);
    pump();
    if (windows().FormMain == window_.get()) windows().FormMain = nullptr;
    window_.reset();
    pump();
  }

  // The stand-in service, started on the first call and made the program's service.
  StandIn& standIn() {
    if (!standIn_) {
      standIn_ = std::make_unique<StandIn>();
      standIn_->useAsService();
    }
    return *standIn_;
  }

  // Makes `sheet` the current tab of the main window and lets it show.
  void showTab(QWidget* sheet) {
    TFormMain& w = window();
    if (!w.isVisible()) w.show();
    w.MainPage->setCurrentWidget(sheet);
    pump();
  }

  QSqlDatabase db(DbFile which = DbFile::Sett) { return Db::connection(which); }
  static bool waitFor(const std::function<bool()>& done, int ms = 10000) { return test::waitFor(done, ms); }
  static void pump(int ms = 0) { test::pump(ms); }

  QTemporaryDir dir;
  UiRecorder ui;
  ScopedSeam<UiSource> uiSeam{&ui};
  FixedClock clock;
  ScopedSeam<ClockSource> clockSeam{&clock};

 private:
  QByteArray savedSchemaDir_;
  ServiceAddress savedAddress_;
  std::unique_ptr<StandIn> standIn_;
  std::unique_ptr<TFormMain> window_;
};

}  // namespace tv::test
