#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "ServiceTestSupport.h"
#include "app/FormInst.h"
#include "support/StandIn.h"

namespace tv::test {
namespace {

class ServiceSettingsPage : public ServiceTest {};

// The connection test reads the page's controls by name and writes its outcome back.
TEST_F(ServiceSettingsPage, ConnectionTestButtonShowsTheOutcome) {
  StandIn s;
  s.useAsService();
  s.on("/log.php", "TESTH=2", StandInReply::text("TESTOK", "text/html"));
  TFormInst form;
  // The settings page's own controls, found by name.
  auto* host = form.findChild<QLineEdit*>("EdHttp");
  auto* port = form.findChild<QLineEdit*>("Edit18");
  auto* scheme = form.findChild<QLabel*>("Panel39");
  auto* plain = form.findChild<QRadioButton*>("RadioButton7");
  auto* button = form.findChild<QToolButton*>("SpeedButton26");
  ASSERT_TRUE(host && port && scheme && plain && button);
  host->clear();
  port->setText(QStringLiteral("8080"));
  scheme->setText(QStringLiteral("https://"));
  plain->setChecked(true);
  EXPECT_EQ(button->text(), QStringLiteral("Тест (проверка)"));

  button->click();  // no host: nothing happens
  EXPECT_EQ(s.requestCount(), 0);
  EXPECT_EQ(button->text(), QStringLiteral("Тест (проверка)"));

  host->setText("127.0.0.1");
  button->click();
  EXPECT_EQ(s.requestCount(), 1);
  EXPECT_EQ(button->text(), QStringLiteral("Тест (Ок)"));
  EXPECT_EQ(form.PanInfo->text(), QStringLiteral("Тест http://127.0.0.1 [Ok]"));
  EXPECT_EQ(port->text(), "80");
  EXPECT_EQ(scheme->text(), "http://");
}

}  // namespace
}  // namespace tv::test
