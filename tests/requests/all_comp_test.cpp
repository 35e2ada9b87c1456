// The read of all posts' settlements when the service cannot be had: stopped, refusing,
// silent, or no connection at all. The list stays as it was and the tools window's
// status panel says why; the synchronisation log gets its lines only when a request
// went out.
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>

#include "app/FormInst.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "requests/RequestBooks.h"
#include "requests/RequestsGlobals.h"
#include "support/WindowEnv.h"

using namespace tv;
using namespace tv::test;

namespace {

struct Connection : ConnectivitySource {
  bool on = true;
  bool online() const override { return on; }
};

class AllComp : public WindowEnv {
 protected:
  void SetUp() override {
    shell().identity.global_ident = "0123456789ABCDEF0123456789ABCDEF";
    inst = std::make_unique<TFormInst>();
    windows().FormInst = inst.get();
  }
  void TearDown() override {
    // The shared pointer is cleared before the window is destroyed, so nothing can reach the
    // window through it afterwards.
    windows().FormInst = nullptr;
    inst.reset();
    WindowEnv::TearDown();
  }
  std::unique_ptr<TFormInst> inst;
};

TEST_F(AllComp, AnUnreachableServiceKeepsTheListAndSaysSo) {
  enum class Peer { Stopped, Refusing, Silent, NoConnection };
  const struct {
    const char* name;
    Peer peer;
  } cases[] = {{"stopped", Peer::Stopped},
               {"refusing", Peer::Refusing},
               {"never answering", Peer::Silent},
               {"no connection", Peer::NoConnection}};
  // Caps the wait for a reply at 300 ms, so the case that never answers ends quickly with a
  // timeout.
  service::setReadTimeoutCapForTests(300);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, so its replies and its request count start from nothing.
    StandIn peer;
    peer.useAsService();
    if (c.peer == Peer::Stopped) peer.stop();
    if (c.peer == Peer::Refusing)
      peer.on("/log.php", "CompPostReadAll", StandInReply::error(503, "Service Unavailable"));
    if (c.peer == Peer::Silent) peer.on("/log.php", "CompPostReadAll", StandInReply::hang());
    Connection net;
    net.on = c.peer != Peer::NoConnection;
    // The seam holds a pointer to net; net is declared first and therefore outlives it.
    ScopedSeam<ConnectivitySource> seam(&net);
    TCompAdd kept;
    kept.IPT = "15";
    kept.IDC = "41";
    // Two entries, so that a cleared or rebuilt list would show in its size.
    requests().all_post_comp = {kept, kept};
    shell().start.LogSync.clear();
    inst->ShowMainInfo2("Инфо");

    inst->ReadAllComp();

    ASSERT_EQ(requests().all_post_comp.size(), 2);
    EXPECT_EQ(requests().all_post_comp[1].IDC, "41");
    const QStringList log = shell().start.LogSync.lines();
    // Without a connection the call stops before sending: the panel names the cause, the log stays
    // empty and the server sees no request.
    if (c.peer == Peer::NoConnection) {
      EXPECT_EQ(inst->PanInfo->text(), "Нет соединения с интернетом");
      EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
      EXPECT_EQ(peer.requestCount(), 0);
      continue;
    }
    EXPECT_EQ(inst->PanInfo->text(), "Не удалось загрузить данные расчетов по посту");
    // Once a request has been tried, the log gets exactly two lines, the failure with its cause
    // and then the closing line.
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    const QString failed = "Не удалось загрузить данные по посту:";
    EXPECT_TRUE(log[0].startsWith(failed)) << log[0].toStdString();
    EXPECT_GT(log[0].size(), failed.size()) << "the error's own text follows";
    if (c.peer == Peer::Silent) {
      EXPECT_TRUE(log[0].contains("Превышено время ожидания")) << log[0].toStdString();
    }
    EXPECT_EQ(log[1], "Данные по расчету поста:Ok");
  }
}

}  // namespace
