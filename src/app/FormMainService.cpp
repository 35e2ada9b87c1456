// The shell's service requests as window handlers: the service lamp and the connection
// test of the settings page. The requests themselves live in service/ShellRequests.
#include <QAbstractButton>
#include <QVariant>

#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/ServiceWait.h"
#include "app/ShellGlobals.h"
#include "service/ShellRequests.h"

// Runs on the poller thread as well as on the window thread (a click on the lamp, whose
// request then runs on a pool thread); the lamp takes the result through message 1048.
void TFormMain::PingMyServer() {
  if (tv::isWindowThread() && tv::waitingOnWorker()) return;  // a request of a window waits
  const QString ident = tv::shell().identity.global_ident;
  const QString text = tv::waitOnWorker([ident] { return tv::service::pingServer(ident); });
  tv::sendMessage(tv::Target::Main, tv::kMsgMyPingInfo, text);
}

namespace {

// The settings page's controls are found by name, whatever widget shows them.
QString textOf(const QObject* w) { return w ? w->property("text").toString() : QString(); }
void setTextOf(QObject* w, const QString& text) {
  if (w && !text.isNull()) w->setProperty("text", text);
}

}  // namespace

// Tests the address being edited on the settings page, not the saved one.
void TFormInst::HttpTest() {
  auto* ssl = findChild<QAbstractButton*>(QStringLiteral("RadioButton8"));
  QObject* edHttp = findChild<QObject*>(QStringLiteral("EdHttp"));
  QObject* edit18 = findChild<QObject*>(QStringLiteral("Edit18"));
  QObject* panel39 = findChild<QObject*>(QStringLiteral("Panel39"));
  QObject* button = findChild<QObject*>(QStringLiteral("SpeedButton26"));
  const bool tls = ssl && ssl->isChecked();
  const QString host = textOf(edHttp);
  tv::service::HttpTestResult r;
  {
    WaitText wait(this, QStringLiteral("Проверка соединения..."));
    r = tv::waitOnWorker(
        [host, tls] { return tv::service::httpTest(host, tls, tv::service::httpTestPort(tls)); });
  }
  setTextOf(edit18, r.edit18.isEmpty() ? QString() : r.edit18);
  setTextOf(panel39, r.panel39.isEmpty() ? QString() : r.panel39);
  setTextOf(button, r.buttonCaption);
  if (!r.panInfo.isEmpty()) ShowMainInfo2(r.panInfo);
}

// "Тест (проверка)": only with a host to test.
void TFormInst::SpeedButton26Click() {
  if (tv::waitingOnWorker()) return;  // a test or a load already waits
  if (!textOf(findChild<QObject*>(QStringLiteral("EdHttp"))).isEmpty()) HttpTest();
}
