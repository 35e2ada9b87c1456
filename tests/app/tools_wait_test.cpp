// The tools window stays live while its directories load: with a service that never
// answers, a click on one of its tabs is handled during the wait, a second press of
// "Инструменты" starts nothing, the busy cursor shows, and every load ends at its
// time-out with its error text.
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "DirectoryTestSupport.h"
#include "app/FormMain.h"
#include "app/ServiceWait.h"

namespace tv::test {
namespace {

class ToolsWait : public DirectoryTest {
 protected:
  void TearDown() override {
    windows().FormMain = nullptr;
    DirectoryTest::TearDown();
  }
};

// A press and a release of the left button queued for the widget, as the window
// system delivers them: they are handled only by an event loop that runs.
void postClick(QWidget* w, QPoint at) {
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(
        w, new QMouseEvent(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                           type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
}

bool busyCursorShown() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c && c->shape() == Qt::WaitCursor;
}

TEST_F(ToolsWait, TabClicksAreHandledWhileTheDirectoriesWait) {
  makeWindows();
  TFormMain& main = window();
  windows().FormMain = &main;
  main.show();
  s.on("/log.php", "", StandInReply::hang());
  // The first load waits long enough for the click; once the click is in, the loads
  // still to come give up soon.
  service::setReadTimeoutCapForTests(2000);

  const int settingsPage = inst->PageControl1->indexOf(inst->Settings);
  ASSERT_GT(settingsPage, 0);
  struct {
    bool posted = false, handled = false, openerDone = false;
    bool waiting = false, openerDoneAtClick = true, busyCursor = false, secondPressRefused = false;
    bool clientsStillLoading = false;
  } seen;
  QObject::connect(inst->PageControl1, &QTabWidget::currentChanged, inst.get(), [&](int index) {
    if (index != settingsPage || seen.handled) return;
    seen.handled = true;
    seen.waiting = waitingOnWorker();
    seen.openerDoneAtClick = seen.openerDone;
    seen.busyCursor = busyCursorShown();
    // the clients' request is the one waiting: the posts' is not sent yet
    seen.clientsStillLoading = requestsWithKey("ZAPCL") == 1 && requestsWithKey("ZAPPS") == 0;
    service::setReadTimeoutCapForTests(200);
  });
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (seen.posted || requestsWithKey("ZAPCL") == 0) return;
    seen.posted = true;
    QTabBar* bar = inst->PageControl1->tabBar();
    postClick(bar, bar->tabRect(settingsPage).center());
    // "Инструменты" again while the clients load: nothing more is sent
    main.SpeedButton8->click();
    seen.secondPressRefused = requestsWithKey("ZAPCL") == 1;
  });
  poll.start();
  QTimer::singleShot(0, &main, [&] {
    main.SpeedButton8->click();
    seen.openerDone = true;
  });
  ASSERT_TRUE(waitFor([&] { return seen.openerDone; }, 30000));
  poll.stop();

  ASSERT_TRUE(seen.handled) << "the tab click never arrived";
  EXPECT_TRUE(seen.waiting) << "the click was handled after the loads, not during them";
  EXPECT_FALSE(seen.openerDoneAtClick);
  EXPECT_TRUE(seen.clientsStillLoading);
  EXPECT_TRUE(seen.busyCursor);
  EXPECT_TRUE(seen.secondPressRefused);
  EXPECT_EQ(requestsWithKey("ZAPCL"), 1);
  EXPECT_EQ(requestsWithKey("ZAPPS"), 1);
  EXPECT_EQ(requestsWithKey("CompPostReadAll"), 1);

  // every load ended at its time-out and said so; the user's page stays
  EXPECT_FALSE(waitingOnWorker());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(inst->isVisible());
  EXPECT_EQ(inst->PageControl1->currentIndex(), settingsPage);
  EXPECT_EQ(inst->PanInfo->text(), "Не удалось загрузить данные расчетов по посту");
  const QStringList log = shell().start.LogSync.lines();
  auto logged = [&](const QString& start) {
    for (const QString& line : log)
      if (line.startsWith(start + "Превышено время ожидания")) return true;
    return false;
  };
  EXPECT_TRUE(logged("Ошибка загрузки клиентов:")) << log.join('\n').toStdString();
  EXPECT_TRUE(logged("Не удалось загрузить данные по посту:")) << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains("Данные по расчету поста:Ok"));
  inst->hide();
}

// A load asked for while the tools window is hidden (the client choice loads before
// it shows the window) shows its wait in the main window's status line, which is
// empty again afterwards; a load that succeeds leaves the tools window's panel as it was.
TEST_F(ToolsWait, TheWaitIsShownWhereTheUserLooks) {
  makeWindows();
  TFormMain& main = window();
  windows().FormMain = &main;
  s.on("/log.php", "ZAPCL", StandInReply::cp1251(clientRec("А", "1", "0")).after(300));
  inst->ShowMainInfo2("Инфо");
  QString mainDuring, panelDuring;
  QTimer::singleShot(100, &main, [&] {
    mainDuring = main.PanelInfo->text();
    panelDuring = inst->PanInfo->text();
  });
  inst->ReadClients();
  EXPECT_EQ(mainDuring, "Загрузка клиентов...");
  EXPECT_EQ(panelDuring, "Загрузка клиентов...");
  EXPECT_EQ(main.PanelInfo->text(), "");
  EXPECT_EQ(inst->PanInfo->text(), "Инфо");
  EXPECT_EQ(lists().id_client_data, QStringList{"1"});
}

}  // namespace
}  // namespace tv::test
