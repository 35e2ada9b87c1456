// Tools window members of the mail client: the two mail accounts on the settings page
// (reading, showing, testing and saving them) and the mail work settings that act at
// once. The letters list and the fetch come with their own parts.
#include <QCheckBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/MailSettingsFile.h"
#include "app/SettingsFile.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "app/Windows.h"
#include "mail/MailAccounts.h"
#include "mail/MailGlobals.h"
#include "sync/SyncGlobals.h"

using tv::named;

namespace {

// The controls of one server's group, so both groups share one set of handlers.
struct ServerControls {
  // controlsOf fills this struct by position, so the order of the members here and of its two
  // lists must change together.
  QLineEdit *email, *pass, *pop, *smtp, *popPort, *smtpPort;
  QRadioButton *plain, *ssl;
  QToolButton *test, *save;
};

// Any number other than 2 means server 1. The window's pointers are copied as they are now, so
// buildMailAccounts has to run first.
ServerControls controlsOf(TFormInst* w, int server) {
  // The radio buttons are numbered the other way round in this group: RadioButton4 is the plain
  // one and RadioButton3 is SSL, while server 1 has plain as 1 and SSL as 2.
  if (server == 2)
    return {w->Edit8,  w->Edit9,        w->Edit10,       w->Edit11,        w->Edit12,
            w->Edit13, w->RadioButton4, w->RadioButton3, w->SpeedButton30, w->SpeedButton29};
  return {w->EditMail1,     w->EditPass1,    w->EditPop1,     w->EditSmtp1,     w->EditPortPop1,
          w->EditPortSmtp1, w->RadioButton1, w->RadioButton2, w->SpeedButton11, w->SpeedButton12};
}

// Returns the live settings, not a copy: assigning to the result changes what the rest of the
// program sees.
tv::TData& memoryOf(int server) {
  return server == 2 ? tv::shell().settings.mail2 : tv::shell().settings.mail1;
}

// One server's group: the six fields, the two radio buttons, test and save.
void buildServerGroup(TFormInst* w, QGroupBox* box, int server) {
  auto* form = new QFormLayout;
  const bool two = server == 2;
  const auto edit = [&](const char* name, const QString& label) {
    auto* e = named<QLineEdit>(box, name);
    form->addRow(label, e);
    return e;
  };
  QLineEdit* email = edit(two ? "Edit8" : "EditMail1", QStringLiteral("email:"));
  QLineEdit* pass = edit(two ? "Edit9" : "EditPass1", QStringLiteral("пароль:"));
  pass->setEchoMode(QLineEdit::Password);
  QLineEdit* pop = edit(two ? "Edit10" : "EditPop1", QStringLiteral("POP3 сервер:"));
  QLineEdit* smtp = edit(two ? "Edit11" : "EditSmtp1", QStringLiteral("SMTP сервер:"));
  QLineEdit* popPort = edit(two ? "Edit12" : "EditPortPop1", QStringLiteral("PORT pop3:"));
  QLineEdit* smtpPort = edit(two ? "Edit13" : "EditPortSmtp1", QStringLiteral("PORT smtp:"));
  for (QLineEdit* p : {popPort, smtpPort})
    p->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), p));
  popPort->setToolTip(QStringLiteral("по умолчанию 110"));
  smtpPort->setToolTip(QStringLiteral("по умолчанию 25"));
  // These ports match the SSL button checked below. They are set by hand because the toggle
  // handlers are connected only later and do not run for that first check.
  popPort->setText(QStringLiteral("995"));
  smtpPort->setText(QStringLiteral("465"));
  auto* radios = new QHBoxLayout;
  auto* plain = named<QRadioButton>(box, two ? "RadioButton4" : "RadioButton1", QStringLiteral("Обычные"));
  auto* ssl = named<QRadioButton>(box, two ? "RadioButton3" : "RadioButton2", QStringLiteral("SSL"));
  ssl->setChecked(true);
  auto* test =
      named<QToolButton>(box, two ? "SpeedButton30" : "SpeedButton11", QStringLiteral("Тест (проверка)"));
  // Starts disabled; a passed test in runServerTest is what enables it.
  auto* save = named<QToolButton>(box, two ? "SpeedButton29" : "SpeedButton12", QStringLiteral("Сохранить")) |
               tv::enabled(false);
  for (QWidget* x : std::initializer_list<QWidget*>{plain, ssl, test, save}) radios->addWidget(x);
  auto* v = new QVBoxLayout(box);
  v->addLayout(form);
  v->addLayout(radios);

  if (two) {
    // From here on controlsOf and the click handlers reach the controls through these members, so
    // each must be set before the window can be used.
    w->Edit8 = email, w->Edit9 = pass, w->Edit10 = pop, w->Edit11 = smtp, w->Edit12 = popPort,
    w->Edit13 = smtpPort;
    w->RadioButton4 = plain, w->RadioButton3 = ssl, w->SpeedButton30 = test, w->SpeedButton29 = save;
  } else {
    w->EditMail1 = email, w->EditPass1 = pass, w->EditPop1 = pop, w->EditSmtp1 = smtp,
    w->EditPortPop1 = popPort, w->EditPortSmtp1 = smtpPort;
    w->RadioButton1 = plain, w->RadioButton2 = ssl, w->SpeedButton11 = test, w->SpeedButton12 = save;
  }
  // Saved only in the form that has just passed its test: any edit after it turns
  // "Сохранить" off again.
  for (QLineEdit* e : {email, pass, pop, smtp, popPort, smtpPort})
    QObject::connect(e, &QLineEdit::textEdited, save, [save] { save->setEnabled(false); });
  // textEdited above fires for typing only, not for setText. The port presets therefore do not
  // disable saving by themselves, and these handlers do it explicitly.
  QObject::connect(plain, &QRadioButton::toggled, w, [w, two, save](bool on) {
    // Switching makes both buttons emit toggled, one with false and one with true; only the button
    // now on may write its ports.
    if (!on) return;
    save->setEnabled(false);
    two ? w->RadioButton4Click() : w->RadioButton1Click();
  });
  QObject::connect(ssl, &QRadioButton::toggled, w, [w, two, save](bool on) {
    if (!on) return;
    save->setEnabled(false);
    two ? w->RadioButton3Click() : w->RadioButton2Click();
  });
  QObject::connect(test, &QToolButton::clicked, w, [w, two] { two ? w->TestEmail2() : w->TestEmail(); });
  QObject::connect(save, &QToolButton::clicked, w,
                   [w, two] { two ? w->SpeedButton29Click() : w->SpeedButton12Click(); });
}

// The saved form of what the group shows.
tv::TData dataOf(const ServerControls& c) {
  tv::TData d;
  d.email = c.email->text();
  d.pass = c.pass->text();
  d.pop3s = c.pop->text();
  d.smtps = c.smtp->text();
  // The names run against the mail direction: portout holds the POP3 port and portin the SMTP
  // port. ChekEmailSetting reads them back the same way, so swapping one side alone would exchange
  // the ports.
  d.portout = c.popPort->text();
  d.portin = c.smtpPort->text();
  d.ssl = c.ssl->isChecked() ? QStringLiteral("y") : QStringLiteral("n");
  return d;
}

// The file is written first and the settings in memory follow only on success. After a failure the
// memory keeps the old account and the save button stays enabled for another try.
void saveServer(TFormInst* w, int server) {
  w->buildMailAccounts();
  const ServerControls c = controlsOf(w, server);
  const tv::TData plain = dataOf(c);
  QString error;
  if (!tv::writeMailSettings(tv::mailSettingsPath(server), plain, tv::shell().identity,
                             tv::SecretStore::system(), &error)) {
    tv::Ui::error(error, w);
    return;
  }
  memoryOf(server) = plain;
  // The shown form is now the saved one; another test has to pass before it can be saved again.
  c.save->setEnabled(false);
  tv::Ui::inform(server == 2 ? QStringLiteral("Настройки сервера2 сохранены!")
                             : QStringLiteral("Настройки сохранены!"));
}

// Tests what the fields show now, saved or not. The input is copied into plain values first, so
// the worker thread never touches a widget. The call returns only when the test is over, though a
// local event loop keeps the window painting.
void runServerTest(TFormInst* w, int server) {
  w->buildMailAccounts();
  const ServerControls c = controlsOf(w, server);
  tv::mail::ServerTestInput in;
  in.email = c.email->text();
  in.password = c.pass->text();
  in.pop3 = c.pop->text();
  in.pop3Port = c.popPort->text();
  in.smtp = c.smtp->text();
  in.smtpPort = c.smtpPort->text();
  in.ssl = c.ssl->isChecked();
  tv::mail::Pop3Session::Options o;
  o.connectTimeoutMs = tv::mailg().pop3ConnectTimeoutMs;
  o.idleTimeoutMs = tv::mailg().pop3IdleTimeoutMs;
  // Stays off until the result is in, so the same test cannot be started a second time from its
  // button.
  c.test->setEnabled(false);
  // Counts the tests in progress; the matching decrement follows as soon as the result is taken.
  ++tv::mailg().serverTestRuns;
  // The connections wait on a worker; the window keeps painting meanwhile.
  QFuture<tv::mail::ServerTestResult> f =
      QtConcurrent::run([in, o] { return tv::mail::testMailServer(in, o); });
  QFutureWatcher<tv::mail::ServerTestResult> watcher;
  QEventLoop loop;
  // Connected before setFuture, so that a test finishing at once cannot signal before anybody
  // listens.
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(f);
  // A finished test needs no waiting. If it ends between this check and exec, the watcher's signal
  // still arrives through the event queue and ends the loop. User input is held back meanwhile, so
  // the fields cannot be edited away from the values under test.
  if (!f.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  const tv::mail::ServerTestResult r = f.result();
  --tv::mailg().serverTestRuns;
  // The panel's current text goes in as well, and the returned text replaces it.
  const tv::mail::ServerTestTexts t = tv::mail::serverTestTexts(server, r, w->PanInfo->text());
  c.test->setText(t.caption);
  w->PanInfo->setText(t.panel);
  c.test->setEnabled(true);
  // Both directions must work: a server that passes POP3 but fails SMTP does not enable saving.
  if (r.pop3Ok && r.smtpOk) c.save->setEnabled(true);
}

}  // namespace

void TFormInst::buildMailAccounts() {
  // EditMail1 doubles as the "already built" mark, which lets saving, testing and showing each
  // call this first without building the groups twice.
  if (EditMail1) return;
  // Has to come before the lookups below, which need the page's group boxes.
  buildSettingsPage();
  auto* mail = findChild<QGroupBox*>(QStringLiteral("GroupBoxMail"));
  if (!mail || !GroupBox6) return;
  GroupBox5 = named<QGroupBox>(mail, "GroupBox5", QStringLiteral("Настройки почтового сервера 1"));
  buildServerGroup(this, GroupBox5, 1);
  buildServerGroup(this, GroupBox6, 2);
  // Index 0 puts server 1 at the top of the mail group.
  if (auto* l = qobject_cast<QVBoxLayout*>(mail->layout())) l->insertWidget(0, GroupBox5);

  // The interval edit: digits only, beside its label.
  if (EditTime) {
    EditTime->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditTime));
    EditTime->setToolTip(QStringLiteral("интервал в минутах"));
    connect(EditTime, &QLineEdit::editingFinished, this, [this] { EditTimeExit(); });
  }
  // The handlers below keep a reference to this settings object, so it has to outlive the window.
  // They change the memory at once and write no file.
  auto& g = tv::shell().settings;
  connect(CheckBox5, &QCheckBox::toggled, this, [&g](bool on) { g.all_read_mail = on ? 1 : 0; });
  connect(CheckBox6, &QCheckBox::toggled, this, [&g](bool on) { g.del_read_mail = on ? 1 : 0; });
  connect(CheckBox9, &QCheckBox::toggled, this, [&g](bool on) { g.send_2mail = on ? 1 : 0; });
  connect(CheckBox12, &QCheckBox::toggled, this, [&g](bool on) { g.log_auto_mail = on ? 1 : 0; });
  // Has its own method because it must also start or stop the timer, not just store a flag.
  connect(CheckBox10, &QCheckBox::toggled, this, [this](bool) { CheckBox10Click(); });
}

// The usual ports for unencrypted POP3 and SMTP. Any port typed before is overwritten, which is
// why ChekEmailSetting puts the saved ports in after choosing the button.
void TFormInst::RadioButton1Click() {
  EditPortPop1->setText(QStringLiteral("110"));
  EditPortSmtp1->setText(QStringLiteral("25"));
}
// The usual ports for POP3 and SMTP over SSL.
void TFormInst::RadioButton2Click() {
  EditPortPop1->setText(QStringLiteral("995"));
  EditPortSmtp1->setText(QStringLiteral("465"));
}
void TFormInst::RadioButton4Click() {
  Edit12->setText(QStringLiteral("110"));
  Edit13->setText(QStringLiteral("25"));
}
void TFormInst::RadioButton3Click() {
  Edit12->setText(QStringLiteral("995"));
  Edit13->setText(QStringLiteral("465"));
}

// Reads email.dat and email2.dat into the servers' settings; runs on the start-up
// worker and touches no control. A damaged file leaves its server empty and the start
// goes on.
void TFormInst::ReadMailSett() {
  auto& log = tv::shell().start.LogSync;
  for (int server = 1; server <= 2; ++server) {
    // Fresh for each server, so nothing read for the first can leak into the second.
    tv::TData plain;
    QString error;
    const QString what = server == 2 ? QStringLiteral("Загрузка настроек2 почты:")
                                     : QStringLiteral("Загрузка настроек почты:");
    // There are three outcomes: read, failed with a message, and failed without one. The last
    // leaves the server's settings as they are and adds no line to the log.
    if (tv::readMailSettings(tv::mailSettingsPath(server), &plain, tv::shell().identity,
                             tv::SecretStore::system(), &error)) {
      memoryOf(server) = plain;
      log.append(what + QStringLiteral("Ok"));
      // One readable account is enough to set this mark; a failure of the other does not take it
      // back.
      tv::sync().True_load[0] = 1;
    } else if (!error.isEmpty()) {
      memoryOf(server) = tv::TData{};
      log.append(what + QStringLiteral("Ошибка:[") + error + QLatin1Char(']'));
    }
  }
}

// Shows the settings held in memory and reads no file, so ReadMailSett must have run for saved
// accounts to appear.
void TFormInst::ChekEmailSetting() {
  buildMailAccounts();
  for (int server = 1; server <= 2; ++server) {
    const ServerControls c = controlsOf(this, server);
    const tv::TData& d = memoryOf(server);
    c.email->setText(d.email);
    c.pass->setText(d.pass);
    c.pop->setText(d.pop3s);
    c.smtp->setText(d.smtps);
    // The radio button writes its default ports; the saved ports then take their place,
    // so a saved 2525 is shown as 2525 and kept by the next test and save.
    (d.ssl == QLatin1String("y") ? c.ssl : c.plain)->setChecked(true);
    // An empty saved port leaves the field as it stands. Any ssl value other than "y" has selected
    // the plain button above.
    if (!d.portout.isEmpty()) c.popPort->setText(d.portout);
    if (!d.portin.isEmpty()) c.smtpPort->setText(d.portin);
    // Filling the fields is no test, so saving stays off until one passes.
    c.save->setEnabled(false);
  }
}

void TFormInst::SpeedButton12Click() { saveServer(this, 1); }
void TFormInst::SpeedButton29Click() { saveServer(this, 2); }
void TFormInst::TestEmail() { runServerTest(this, 1); }
void TFormInst::TestEmail2() { runServerTest(this, 2); }

// Switches the automatic mail check. Turning it off stops the timer but keeps time_auto, so the
// interval is still known when it is turned on again.
void TFormInst::CheckBox10Click() {
  auto& g = tv::shell().settings;
  TFormMain* main = tv::windows().FormMain;
  if (!CheckBox10->isChecked()) {
    g.auto_mail = 0;
    if (main && main->Timer2) main->Timer2->stop();
    return;
  }
  g.auto_mail = 1;
  if (EditTime && !EditTime->text().isEmpty()) {
    bool ok = false;
    const int minutes = EditTime->text().toInt(&ok);
    // An unreadable or negative number is passed over without a message here, and the previous
    // interval remains in force.
    if (ok && minutes >= 0) g.time_auto = tv::cappedMailMinutes(minutes);
    // Shows the capped value, so the field agrees with the interval in use.
    if (ok && minutes > tv::kMaxMailMinutes) EditTime->setText(QString::number(g.time_auto));
  }
  if (main && main->Timer2) {
    // A QTimer with interval 0 fires on every pass of the event loop, so 0 minutes is not handed
    // on and the timer keeps the interval it had.
    if (g.time_auto > 0) main->Timer2->setInterval(tv::mailTimerMs(g.time_auto));
    main->Timer2->start();
  }
}

void TFormInst::EditTimeExit() {
  // An emptied field changes nothing: the interval in force stays.
  if (!EditTime || EditTime->text().isEmpty()) return;
  auto& g = tv::shell().settings;
  bool ok = false;
  const int minutes = EditTime->text().toInt(&ok);
  // The validator lets only digits be typed, but a number too large for int, such as 99999999999,
  // still fails to convert and ends here with time_auto untouched.
  if (!ok || minutes < 0) {
    tv::Ui::error(QStringLiteral("Интервал автопроверки почты «%1» не является целым числом минут")
                      .arg(EditTime->text()),
                  this);
    return;
  }
  g.time_auto = tv::cappedMailMinutes(minutes);
  if (minutes > tv::kMaxMailMinutes) EditTime->setText(QString::number(g.time_auto));
  TFormMain* main = tv::windows().FormMain;
  // Gives a running timer its new interval at once and does not start a stopped one; starting is
  // left to CheckBox10Click.
  if (g.time_auto > 0 && main && main->Timer2) main->Timer2->setInterval(tv::mailTimerMs(g.time_auto));
}
