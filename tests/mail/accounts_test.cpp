// The mail accounts on the settings page: reading and saving both servers, the page's
// ports and buttons, the timer settings, and the server tests against Dovecot and
// aiosmtpd.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "MailWindowEnv.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/MailSettingsFile.h"
#include "app/SettingsFile.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "mail/MailGlobals.h"
#include "support/FakePop3.h"
#include "support/MailServers.h"
#include "support/UiRecorder.h"
#include "sync/SyncGlobals.h"

using namespace tv;
using namespace tv::test;

namespace {

// Keeps only the permission bits, so the result compares directly with 0600; -1 means the file
// could not be examined and equals no mode.
int modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

// Sends real key events because setText does not emit textEdited, the signal that tells a user's
// typing from a change made by code. Delivery is synchronous, so the handlers have run when this
// returns.
void type(QLineEdit* e, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(e, &press);
  }
}

// Puts the settings page over a main window, with both registered in the global window list.
// Teardown goes the other way round: the global pointer is cleared before the page is deleted, and
// the main window closes last.
class Accounts : public MailWindowEnv {
 protected:
  void SetUp() override {
    MailWindowEnv::SetUp();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");  // no keyring: the password goes into the file
    // The identity is fixed before any test saves, since the saved file is later read back with
    // it.
    shell().identity.serlcur_1 = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    shell().identity.serlcur_2 = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
    main = &window();
    windows().FormMain = main;
    inst = new TFormInst;
    windows().FormInst = inst;
    inst->ChekEmailSetting();
  }
  void TearDown() override {
    windows().FormInst = nullptr;
    delete inst;
    inst = nullptr;
    closeWindow();
  }
  // The radio button has to be set first: switching it writes the default ports, 110 and 25 or 995
  // and 465, over whatever the port fields hold. One host serves for both POP3 and SMTP.
  void fillServer1(const QString& host, int pop3, int smtp, bool ssl = true,
                   const QString& password = DovecotServer::defaultPassword()) {
    (ssl ? inst->RadioButton2 : inst->RadioButton1)->setChecked(true);
    inst->EditMail1->setText(DovecotServer::defaultUser());
    inst->EditPass1->setText(password);
    inst->EditPop1->setText(host);
    inst->EditSmtp1->setText(host);
    inst->EditPortPop1->setText(QString::number(pop3));
    inst->EditPortSmtp1->setText(QString::number(smtp));
  }

  TFormMain* main = nullptr;
  TFormInst* inst = nullptr;
};

}  // namespace

TEST_F(Accounts, BothServersSurviveASaveAndARestart) {
  fillServer1("pop.firm.test", 2525, 2626, false, "пароль-1");
  inst->RadioButton3->setChecked(true);
  inst->Edit8->setText("two@firm.test");
  inst->Edit9->setText("p2");
  inst->Edit10->setText("pop2.test");
  inst->Edit11->setText("smtp2.test");
  inst->Edit12->setText("110");
  inst->Edit13->setText("587");
  // The handlers are called directly because the save buttons stay disabled until a server test
  // has passed, and none is run here.
  inst->SpeedButton12Click();
  inst->SpeedButton29Click();
  EXPECT_EQ(ui.texts("inform"), (QStringList{"Настройки сохранены!", "Настройки сервера2 сохранены!"}));
  EXPECT_EQ(shell().settings.mail1.pass, "пароль-1");

  const QString path = mailSettingsPath(1);
  EXPECT_EQ(modeOf(path), 0600);
  TData fromFile;
  // Reads the file into a separate record, so the check does not lean on the settings still held
  // in memory.
  ASSERT_TRUE(readMailSettings(path, &fromFile, shell().identity, nullptr));
  EXPECT_EQ(fromFile.pass, "пароль-1");  // no keyring: in the file, scrambled
  // The password has eight UTF-16 units, hence the 16 bytes searched for: its plain in-memory form
  // must not appear in the file.
  QFile raw(path);
  raw.open(QIODevice::ReadOnly);
  EXPECT_FALSE(
      raw.readAll().contains(QByteArray(reinterpret_cast<const char*>(QString("пароль-1").utf16()), 16)));

  // A restart: memory empty, then the start-up step reads both files.
  shell().settings.mail1 = TData{};
  shell().settings.mail2 = TData{};
  inst->ReadMailSett();
  EXPECT_EQ(shell().settings.mail1.email, DovecotServer::defaultUser());
  // portout holds the POP3 port and portin the SMTP port: 2525 was typed into EditPortPop1, and
  // the 587 checked below into Edit13.
  EXPECT_EQ(shell().settings.mail1.portout, "2525");
  EXPECT_EQ(shell().settings.mail1.ssl, "n");
  EXPECT_EQ(shell().settings.mail2.email, "two@firm.test");
  EXPECT_EQ(shell().settings.mail2.portin, "587");
  EXPECT_EQ(shell().settings.mail2.ssl, "y");
  EXPECT_EQ(tv::sync().True_load[0], 1);
  EXPECT_TRUE(shell().start.LogSync.lines().contains("Загрузка настроек почты:Ok"));
  EXPECT_TRUE(shell().start.LogSync.lines().contains("Загрузка настроек2 почты:Ok"));

  // Shown again: the saved ports, not the radio button's defaults.
  inst->EditPortPop1->setText("1");
  // Has to replace the 1 just typed with the stored 2525. Selecting the unencrypted button alone
  // would leave 110 and 25.
  inst->ChekEmailSetting();
  EXPECT_TRUE(inst->RadioButton1->isChecked());
  EXPECT_EQ(inst->EditPortPop1->text(), "2525");
  EXPECT_EQ(inst->EditPortSmtp1->text(), "2626");
  EXPECT_EQ(inst->Edit13->text(), "587");
}

TEST_F(Accounts, ADamagedFileLogsItsLineAndTheStartGoesOn) {
  // Nothing has been saved yet, and opening a file for writing does not create its folder.
  QDir().mkpath(QFileInfo(mailSettingsPath(1)).path());
  QFile f(mailSettingsPath(1));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\xff\xff\xff\x7f junk");
  f.close();
  // A value from before the read; a failed load must clear it rather than leave an old account in
  // use.
  shell().settings.mail1.email = "old@x.test";
  inst->ReadMailSett();
  EXPECT_TRUE(shell().settings.mail1.email.isEmpty());
  // Just one line: server 2 has no file in this test and adds nothing to the log.
  ASSERT_EQ(shell().start.LogSync.lines().size(), 1);
  EXPECT_TRUE(shell().start.LogSync.lines().first().startsWith("Загрузка настроек почты:Ошибка:["));
  EXPECT_EQ(tv::sync().True_load[0], 0);
}

TEST_F(Accounts, PortsAndTheSaveButtonOnThePage) {
  inst->RadioButton1->setChecked(true);
  EXPECT_EQ(inst->EditPortPop1->text(), "110");
  EXPECT_EQ(inst->EditPortSmtp1->text(), "25");
  inst->RadioButton2->setChecked(true);
  EXPECT_EQ(inst->EditPortPop1->text(), "995");
  EXPECT_EQ(inst->EditPortSmtp1->text(), "465");
  inst->RadioButton4->setChecked(true);
  EXPECT_EQ(inst->Edit12->text(), "110");
  EXPECT_EQ(inst->Edit13->text(), "25");
  // No server test has passed yet, so neither account can be saved from the page.
  EXPECT_FALSE(inst->SpeedButton12->isEnabled());
  EXPECT_FALSE(inst->SpeedButton29->isEnabled());
  EXPECT_EQ(inst->findChild<QLineEdit*>("EditPass1")->echoMode(), QLineEdit::Password);
}

TEST_F(Accounts, TimerSettingsActAtOnce) {
  main->Timer2->setInterval(7 * 60000);
  // Setting the text does not apply it; the period changes in EditTimeExit. Ticking the box
  // therefore starts the timer with its 7 minutes and not with 0.
  inst->EditTime->setText("0");
  inst->CheckBox10->setChecked(true);
  EXPECT_TRUE(main->Timer2->isActive());
  EXPECT_EQ(main->Timer2->interval(), 7 * 60000);  // the period it already had
  EXPECT_EQ(shell().settings.auto_mail, 1);

  // The period is in minutes and capped at one day, 1440. Uncapped, 100000 × 60000 milliseconds
  // would not fit the timer's int.
  inst->EditTime->setText("100000");
  inst->EditTimeExit();
  EXPECT_EQ(shell().settings.time_auto, 1440);
  EXPECT_EQ(inst->EditTime->text(), "1440");
  EXPECT_EQ(main->Timer2->interval(), 1440 * 60000);
  inst->CheckBox10->setChecked(false);
  EXPECT_FALSE(main->Timer2->isActive());

  // Each box is flipped from whatever state it starts in and compared with its new state, so the
  // test does not depend on the defaults.
  inst->CheckBox5->setChecked(!inst->CheckBox5->isChecked());
  EXPECT_EQ(shell().settings.all_read_mail, inst->CheckBox5->isChecked() ? 1 : 0);
  inst->CheckBox6->setChecked(!inst->CheckBox6->isChecked());
  EXPECT_EQ(shell().settings.del_read_mail, inst->CheckBox6->isChecked() ? 1 : 0);
  inst->CheckBox9->setChecked(!inst->CheckBox9->isChecked());
  EXPECT_EQ(shell().settings.send_2mail, inst->CheckBox9->isChecked() ? 1 : 0);

  // The same cap when the settings file is read.
  QDir().mkpath(dir.path() + "/t");
  QFile f(dir.path() + "/t/settings.dat");
  f.open(QIODevice::WriteOnly);
  f.write("<TAEM>100000</TAEM>\r\n");
  f.close();
  // Separate objects receive the file's values, which leaves the window's own settings alone; the
  // timer period comes back in the return value, in milliseconds.
  SettingsGlobals g;
  ServiceAddress a;
  const TimerChange t = readSettingsFile(dir.path() + "/t/settings.dat", g, a);
  EXPECT_EQ(g.time_auto, 1440);
  EXPECT_EQ(t.intervalMs, 1440 * 60000);
}

TEST_F(Accounts, ServerTestAgainstDovecotAndSmtp) {
  DovecotServer dv;
  TV_REQUIRE_RIG(dv);
  SmtpServer smtp;
  TV_REQUIRE_RIG(smtp);
  fillServer1(dv.host(), dv.port(), smtp.port());
  inst->TestEmail();
  EXPECT_EQ(inst->SpeedButton11->text(), "Тест(All[ok])");
  EXPECT_EQ(inst->PanInfo->text(), "Тест(All[ok])");
  EXPECT_TRUE(inst->SpeedButton12->isEnabled());
  // The SMTP half of the test checks the server without sending a letter.
  EXPECT_TRUE(smtp.messages().isEmpty());
  // One typed character: saved only in the form that passed.
  type(inst->EditPop1, "x");
  EXPECT_FALSE(inst->SpeedButton12->isEnabled());

  // Server 2 with its own texts.
  inst->RadioButton3->setChecked(true);
  inst->Edit8->setText(DovecotServer::defaultUser());
  inst->Edit9->setText(DovecotServer::defaultPassword());
  inst->Edit10->setText(dv.host());
  inst->Edit11->setText(smtp.host());
  inst->Edit12->setText(QString::number(dv.port()));
  inst->Edit13->setText(QString::number(smtp.port()));
  inst->TestEmail2();
  EXPECT_EQ(inst->SpeedButton30->text(), "Тест(All[ok])");
  EXPECT_EQ(inst->PanInfo->text(), "Тест2(All[ok])");
  EXPECT_TRUE(inst->SpeedButton29->isEnabled());
}

TEST_F(Accounts, ServerTestFailures) {
  DovecotServer dv;
  TV_REQUIRE_RIG(dv);
  {
    SCOPED_TRACE("wrong password: SMTP is not contacted");
    SmtpServer smtp;
    TV_REQUIRE_RIG(smtp);
    // POP3 is tried first and its failure ends the test, so the running SMTP server must see no
    // connection at all.
    fillServer1(dv.host(), dv.port(), smtp.port(), true, "wrong");
    inst->TestEmail();
    EXPECT_EQ(inst->SpeedButton11->text(), "Тест(pop3-fail)");
    EXPECT_TRUE(inst->PanInfo->text().startsWith("Тест(pop3-fail)"));
    // the server's own words stay out of what the user reads
    EXPECT_EQ(inst->PanInfo->text(),
              "Тест(pop3-fail)Сервер почты не принял вход: проверьте адрес почты и пароль");
    EXPECT_EQ(smtp.connectionCount(), 0);
    EXPECT_FALSE(inst->SpeedButton12->isEnabled());
  }
  {
    SCOPED_TRACE("SMTP stopped");
    fillServer1(dv.host(), dv.port(), freeLoopbackPort());
    // A known start text shows that an SMTP failure appends to the line, after the note that POP3
    // passed. A POP3 failure replaces the whole line, as the next block shows.
    inst->PanInfo->setText("Инфо");
    inst->TestEmail();
    EXPECT_EQ(inst->SpeedButton11->text(), "Тест(smtp-fail)");
    EXPECT_EQ(inst->PanInfo->text(), "Инфо Тест(Pop3[ок]) Тест(smtp-fail)");
    EXPECT_FALSE(inst->SpeedButton12->isEnabled());
  }
  {
    SCOPED_TRACE("empty port");
    fillServer1(dv.host(), dv.port(), 25);
    // Cleared after the fill, which would write a port again. The message ends with the port as
    // typed, here nothing, and the time limit below shows that no server time-out was waited for.
    inst->EditPortPop1->clear();
    QElapsedTimer t;
    t.start();
    inst->TestEmail();
    EXPECT_EQ(inst->PanInfo->text(), "Тест(pop3-fail)Неверный порт сервера: ");
    EXPECT_LT(t.elapsed(), 5000);
  }
  {
    SCOPED_TRACE("certificate for another name");
    // The run trusts the CA that signs the rigs' certificates, so the refusal has to come from the
    // host name.
    DovecotServer other(DovecotServer::Tls::WrongName);
    TV_REQUIRE_RIG(other);
    fillServer1(other.host(), other.port(), 25);
    inst->TestEmail();
    EXPECT_EQ(inst->SpeedButton11->text(), "Тест(pop3-fail)");
  }
}

TEST_F(Accounts, ASilentServerFailsAfterTheTimeOutWhileTheWindowAnswers) {
  FakePop3::Script script;
  // The peer accepts the connection but never greets, so only the idle time-out of 600 ms can end
  // the test. Encryption is off in the fill below.
  script.silentGreeting = true;
  FakePop3 peer(script);
  mailg().pop3IdleTimeoutMs = 600;
  fillServer1(peer.host(), peer.port(), 25, false);
  bool ticked = false;
  // Fires at 100 ms, well inside the 600 ms wait, and only if TestEmail keeps handling events. The
  // flag proves that the check inside really ran.
  QTimer::singleShot(100, inst, [&] {
    ticked = true;
    EXPECT_FALSE(inst->SpeedButton11->isEnabled());  // no second test meanwhile
  });
  inst->TestEmail();
  EXPECT_TRUE(ticked);
  EXPECT_EQ(inst->SpeedButton11->text(), "Тест(pop3-fail)");
  EXPECT_TRUE(inst->SpeedButton11->isEnabled());
}
