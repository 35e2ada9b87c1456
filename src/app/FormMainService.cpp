// The shell's service requests as window handlers: the service lamp and the connection
// test of the settings page. The requests themselves live in service/ShellRequests.
#include <QAbstractButton>
#include <QVariant>

#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "service/ShellRequests.h"

// Runs on the poller thread as well as on the window thread (a click on the lamp); the
// lamp takes the result through message 1048.
void TFormMain::PingMyServer() {
  const QString text = tv::service::pingServer(tv::shell().identity.global_ident);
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
  const tv::service::HttpTestResult r =
      tv::service::httpTest(textOf(edHttp), tls, tv::service::httpTestPort(tls));
  setTextOf(edit18, r.edit18.isEmpty() ? QString() : r.edit18);
  setTextOf(panel39, r.panel39.isEmpty() ? QString() : r.panel39);
  setTextOf(button, r.buttonCaption);
  if (!r.panInfo.isEmpty()) ShowMainInfo2(r.panInfo);
}

// "Тест (проверка)": only with a host to test.
void TFormInst::SpeedButton26Click() {
  if (!textOf(findChild<QObject*>(QStringLiteral("EdHttp"))).isEmpty()) HttpTest();
}
