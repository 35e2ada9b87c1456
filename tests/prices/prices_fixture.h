#pragma once
// The main window's agreed-price tab against the stand-in service: the window-test
// environment with the data root in its private folder, a small country, currency and
// post list and a fixture rate table.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "common/Seams.h"
#include "nomenclature/RateTable.h"
#include "prices/ItsGrid.h"
#include "prices/PricesGlobals.h"
#include "support/StandIn.h"
#include "support/UiRecorder.h"
#include "support/WindowEnv.h"

namespace tv::test {

// Runs `act` once `window` is shown (a modal loop has started), then closes it. The
// modal loops here start after a request of their own, so a plain zero timer would fire
// too early, inside the request's wait.
inline void whenShown(QWidget* window, std::function<void()> act) {
  auto* t = new QTimer(window);
  QObject::connect(t, &QTimer::timeout, window, [window, t, act] {
    if (!window->isVisible()) return;
    t->stop();
    t->deleteLater();
    act();
    window->close();
  });
  t->start(5);
}

struct Offline : ConnectivitySource {
  bool online() const override { return false; }
};

// Records what reaches the main window's target (a window without widgets).
class MessageLog : public QObject, public MessageWindow {
 public:
  MessageLog() { registerTarget(Target::Main, this); }
  void dispatch(const WindowMessage& m) override { log << m; }
  QList<WindowMessage> log;
};

// One agreed-price record as the service sends it.
inline QString itsRecord(const QString& tn, const QString& name, const QString& extra = QString()) {
  return QStringLiteral(
             "<TN>%1</TN><NT>%2</NT><ITS>1250</ITS><DBG>15-03-2024</DBG><DBE>заметка</DBE>"
             "<IZM>кг</IZM><IPS>p2</IPS><CNR>2</CNR><VAL>7</AC><ID>41</ID><PRS>0</PRS>"
             "<MRB>Acme</MRB><ING>группа</ING><FCT>Завод</FCT><NOTS>ком</NOTS>%3<br>")
      .arg(tn, name, extra);
}

// The shared lists a search reads.
inline void fillLists() {
  auto& id = shell().identity;
  id.global_ident = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
  id.cntr_id = {"0", "1", "2"};
  id.cntr_nmru = {"", "Казахстан", "Китай"};
  id.cntr_buk2 = {"", "KZ", "CN"};
  id.cntr_nmen = {"", "Kazakhstan", "China"};
  id.cntr_buk3 = {"", "KAZ", "CHN"};
  id.val_id = {"5", "7"};
  id.val_buk = {"RUB", "USD"};
  id.val_nm = {"Рубль", "Доллар"};
  auto& l = lists();
  l.id_post_combo = {"p1", "p2", "p3"};
  l.name_post_combo = {"Брест", "Минск", "Брест"};
  l.id_post_data = {"p1", "p2", "p3", "p9"};
  l.name_post_data = {"Брест", "Минск", "Брест", "Старый"};
  l.del_post_data = {"0", "0", "0", "1"};
  RateTable& t = rateTable();
  t.kod_tnved = {"8471300000", "9403600000"};
  t.stavka_tnved = {"0%", "10%"};
  t.info_tnved = {"", ""};
  t.nds_tnved = {"20", "20"};
  t.loaded = true;
}

inline void clearLists() {
  shell().identity = IdentityGlobals{};
  lists() = PostClientLists{};
  rateTable() = RateTable{};
}

class PricesWindow : public WindowEnv {
 protected:
  void SetUp() override {
    qputenv("TARVELIN_DATA_ROOT", dir.path().toLocal8Bit());
    fillLists();
    w = &window();
    windows().FormMain = w;
    w->ActiveWorkSpace();
  }
  void TearDown() override {
    WindowEnv::TearDown();
    qunsetenv("TARVELIN_DATA_ROOT");
  }
  QString field(int r, int f) const { return w->SgItsModel->field(r, f); }
  QString status() const { return w->PanelInfo->text(); }
  // Presses "Найти" and waits until the search has ended.
  void search(const QString& text) {
    w->EditFnIts->setText(text);
    const int before = s.requestCount();
    w->SPFindIts->click();
    ASSERT_TRUE(waitFor([&] { return s.requestCount() > before && !prices().sync_its; }));
    QCoreApplication::processEvents();
  }

  StandIn& s = standIn();
  TFormMain* w = nullptr;
};

}  // namespace tv::test
