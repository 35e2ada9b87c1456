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
  auto* host = new QLineEdit(&form);
  host->setObjectName("EdHttp");
  auto* port = new QLineEdit(QStringLiteral("8080"), &form);
  port->setObjectName("Edit18");
  auto* scheme = new QLabel(QStringLiteral("https://"), &form);
  scheme->setObjectName("Panel39");
  auto* plain = new QRadioButton(&form);
  plain->setObjectName("RadioButton7");
  auto* ssl = new QRadioButton(&form);
  ssl->setObjectName("RadioButton8");
  plain->setChecked(true);
  auto* button = new QToolButton(&form);
  button->setObjectName("SpeedButton26");
  button->setText(QStringLiteral("Тест (проверка)"));

  form.SpeedButton26Click();  // no host: nothing happens
  EXPECT_EQ(s.requestCount(), 0);
  EXPECT_EQ(button->text(), QStringLiteral("Тест (проверка)"));

  host->setText("127.0.0.1");
  form.SpeedButton26Click();
  EXPECT_EQ(s.requestCount(), 1);
  EXPECT_EQ(button->text(), QStringLiteral("Тест (Ок)"));
  EXPECT_EQ(form.PanInfo->text(), QStringLiteral("Тест http://127.0.0.1 [Ok]"));
  EXPECT_EQ(port->text(), "80");
  EXPECT_EQ(scheme->text(), "http://");
}

}  // namespace
}  // namespace tv::test
