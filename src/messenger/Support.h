#pragma once
// Support: the information endpoint, the help window's requests and the poller that
// counts the support service's waiting answers.
#include <QString>

#include "app/Worker.h"
#include "service/ServiceRequest.h"

// Asks every timeping seconds how many support answers wait; one runs at a time.
class TMyTread10 : public tv::TMyThreadBase {
  Q_OBJECT
 public:
  explicit TMyTread10(int timeping) : timeping_(timeping) {}

 protected:
  void Execute() override;

 private:
  int timeping_;
};

namespace tv::mess {

// The information endpoint of the shared "INF" setting (informationEndpoint()), its
// port 443 unless the address names one. Always TLS.
service::Endpoint infoEndpoint();
// A request to "/log.php" of the information endpoint, behind the connectivity gate.
service::Result infoRequest(const service::Request& request);
// Runs a request on a worker while the window keeps painting and, unless excludeInput,
// taking clicks (window thread); right there on any other thread.
service::Result runOffWindow(const std::function<service::Result()>& request, bool excludeInput = true);

// One poll of the support counter (poller thread).
void TechNewMess();
// A tray message of the main window, if there is one (any thread; the tray shows it on
// the window thread). Window-side: messenger/FormMainSupport.cpp.
void trayNotice(const QString& title, const QString& text);
// Starts the support poller unless one runs. The interval can be shortened for tests.
void startSupportPoller(int timeping = 120);

// The help text of the page "Помощь".
QString helpText(const QString& telephone);

}  // namespace tv::mess
