// The shell's part of the tools window's settings page: the service address with its
// plain/TLS switch, the tray option, the mail options that settings.dat carries, and the
// save button; and the settings file's reader and writer over the page.
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/SettingsFile.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "app/Widgets.h"

namespace {

// The main window's mail timer takes what a read or a save asks of it.
void applyTimer(const tv::TimerChange& t) {
  // Without a main window or its timer the request is dropped; the callers have stored the service
  // address by then, so only the timer change is lost.
  TFormMain* main = tv::windows().FormMain;
  if (!main || !main->Timer2) return;
  // The interval goes in before the start, so a stopped timer begins with the new period. An
  // interval of zero or less keeps the old one, and an enabled value other than 0 or 1 leaves the
  // timer running or stopped as it was.
  if (t.intervalMs > 0) main->Timer2->setInterval(t.intervalMs);
  if (t.enabled == 1) main->Timer2->start();
  if (t.enabled == 0) main->Timer2->stop();
}

// Starts from the stored settings and lays the controls' states over them, so a field with no
// control read here keeps its stored value. EdHttp tells whether the page has been built: without
// a window or a page the stored values go back as they are, and a save can still run.
tv::SettingsPage pageOf(TFormInst* w) {
  tv::SettingsPage p = tv::settingsPageFrom(tv::shell().settings, tv::serviceAddress());
  if (!w || !w->EdHttp) return p;
  p.RadioButton6 = w->RadioButton6->isChecked();
  p.CheckBox5 = w->CheckBox5->isChecked();
  p.CheckBox6 = w->CheckBox6->isChecked();
  p.CheckBox1 = w->CheckBox1->isChecked();
  p.CheckBox2 = w->CheckBox2->isChecked();
  p.CheckBox3 = w->CheckBox3->isChecked();
  p.CheckBox4 = w->CheckBox4->isChecked();
  p.CheckBox9 = w->CheckBox9->isChecked();
  p.CheckBox10 = w->CheckBox10->isChecked();
  p.CheckBox12 = w->CheckBox12->isChecked();
  p.CheckBox14 = w->CheckBox14->isChecked();
  p.RadioButton8 = w->RadioButton8->isChecked();
  p.Panel39 = w->Panel39->text();
  p.EdHttp = w->EdHttp->text();
  p.Edit18 = w->Edit18->text();
  // EditTime is made by the frame and not with this page, so the test of EdHttp does not cover it.
  p.EditTime = w->EditTime ? w->EditTime->text() : QString();
  return p;
}

using tv::named;

}  // namespace

void TFormInst::buildSettingsPage() {
  // EdHttp doubles as the mark that the page exists. Filling and saving both call this method
  // first, and a second build would make every control and connection twice.
  if (EdHttp) return;
  // On the settings page's "Общие" tab when the frame has one, else on a tab of its own.
  // The tab scrolls: at a desktop's font, with the second mail server shown, the
  // settings are taller than the window.
  QWidget* host = TabSheet7;
  auto* page = named<QWidget>(host ? host : this, "PanelShellSett");
  auto* layout = new QVBoxLayout(page);
  if (host) {
    if (!host->layout()) new QVBoxLayout(host);
    auto* scroll = named<QScrollArea>(host, "ScrollShellSett");
    // Lets the page follow the width of the scroll area instead of staying at its own preferred
    // size. The scroll area then takes ownership of the page.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    host->layout()->addWidget(scroll);
  }

  auto* server = named<QGroupBox>(page, "GroupBoxServer", QStringLiteral("Настройки сервера"));
  auto* sl = new QHBoxLayout(server);
  Panel39 = named<QLabel>(server, "Panel39", QStringLiteral("http://"));
  EdHttp = named<QLineEdit>(server, "EdHttp");
  // Radio buttons with the same parent exclude one another. This pair and the mail pair below need
  // no button group as long as each pair stays in a box of its own.
  RadioButton7 = named<QRadioButton>(server, "RadioButton7", QStringLiteral("Обычные"));
  RadioButton8 = named<QRadioButton>(server, "RadioButton8", QStringLiteral("SSL"));
  Edit18 = named<QLineEdit>(server, "Edit18") | tv::tip(QStringLiteral("по умолчанию 80"));
  // Limits typing to digits and accepts an empty field. Text set from code does not pass through
  // the validator.
  Edit18->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit18));
  // The connection test of the address being edited.
  auto* testButton = named<QToolButton>(server, "SpeedButton26", QStringLiteral("Тест (проверка)"));
  for (QWidget* w : std::initializer_list<QWidget*>{Panel39, EdHttp, RadioButton7, RadioButton8, Edit18, testButton})
    sl->addWidget(w);
  layout->addWidget(server);

  auto* work = named<QGroupBox>(page, "GroupBoxWork", QStringLiteral("Настройки работы"));
  auto* wl = new QVBoxLayout(work);
  CheckBox14 = named<QCheckBox>(work, "CheckBox14", QStringLiteral("Сворачивать только в трэй"));
  SpeedButton31 = named<QToolButton>(work, "SpeedButton31", QStringLiteral("Сохранить"));
  wl->addWidget(CheckBox14);
  wl->addWidget(SpeedButton31);
  layout->addWidget(work);

  auto* mail = named<QGroupBox>(page, "GroupBoxMail", QStringLiteral("Почта"));
  auto* ml = new QVBoxLayout(mail);
  RadioButton5 = named<QRadioButton>(mail, "RadioButton5", QStringLiteral("Одна почта для ответа"));
  RadioButton6 = named<QRadioButton>(mail, "RadioButton6", QStringLiteral("Сервер 2 для ответа почты"));
  GroupBox6 = named<QGroupBox>(mail, "GroupBox6", QStringLiteral("Настройки почтового сервера 2")) |
              tv::visible(false);
  CheckBox5 = named<QCheckBox>(mail, "CheckBox5", QStringLiteral("Загружать все письма"));
  CheckBox6 = named<QCheckBox>(mail, "CheckBox6", QStringLiteral("Удалять письма с сервера"));
  CheckBox1 = named<QCheckBox>(mail, "CheckBox1", QStringLiteral("Ожидающие"));
  CheckBox2 = named<QCheckBox>(mail, "CheckBox2", QStringLiteral("Обработанные"));
  CheckBox3 = named<QCheckBox>(mail, "CheckBox3", QStringLiteral("Скрытые"));
  CheckBox4 = named<QCheckBox>(mail, "CheckBox4", QStringLiteral("Отметить"));
  CheckBox9 = named<QCheckBox>(mail, "CheckBox9", QStringLiteral("Использовать для отправки 2-ой почтовый сервер"));
  CheckBox10 = named<QCheckBox>(mail, "CheckBox10", QStringLiteral("Автопроверка почты"));
  CheckBox12 = named<QCheckBox>(mail, "CheckBox12",
                                QStringLiteral("Логировать загрузку почты (Файл лога в Документа\\Brelmond)"));
  for (QWidget* w : std::initializer_list<QWidget*>{RadioButton5, RadioButton6, GroupBox6, CheckBox5, CheckBox6,
                                                   CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox9, CheckBox10,
                                                   CheckBox12})
    ml->addWidget(w);
  layout->addWidget(mail);
  layout->addStretch();
  // With a host the scroll area already shows the page, so a tab is added only when there is none.
  if (!host && PageControl1) PageControl1->addTab(page, QStringLiteral("Настройки"));

  connect(SpeedButton31, &QToolButton::clicked, this, [this] { SpeedButton31Click(); });
  connect(testButton, &QToolButton::clicked, this, [this] { SpeedButton26Click(); });
  connect(CheckBox14, &QCheckBox::toggled, this, [this](bool) { CheckBox14Click(); });
  // A switch makes both buttons of the pair emit toggled. Going from plain to SSL gives false from
  // RadioButton7 and true from RadioButton8, and the test of "on" lets just RadioButton8Click run.
  connect(RadioButton7, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RadioButton7Click();
  });
  connect(RadioButton8, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RadioButton8Click();
  });
  // The second server's box follows its button through this signal alone, so code that blocks the
  // signal has to set the visibility itself.
  connect(RadioButton6, &QRadioButton::toggled, GroupBox6, &QWidget::setVisible);
  buildMailAccounts();
  buildMailTab();
}

void TFormInst::FillSettingsPage() {
  buildSettingsPage();
  const tv::SettingsPage p = tv::settingsPageFrom(tv::shell().settings, tv::serviceAddress());
  // Filling shows the stored values: the buttons' own handlers must not run.
  const QList<QWidget*> all{RadioButton5, RadioButton6, CheckBox5, CheckBox6, CheckBox1, CheckBox2,
                            CheckBox3, CheckBox4, CheckBox9, CheckBox10, CheckBox12, CheckBox14,
                            RadioButton7, RadioButton8};
  // Unblocked, checking RadioButton8 would run its click handler and put port 443 into the shared
  // address. With a stored port of 8443 the page would then show 8443 while the program used 443.
  QList<QSignalBlocker*> blockers;
  for (QWidget* w : all) blockers << new QSignalBlocker(w);
  (p.RadioButton6 ? RadioButton6 : RadioButton5)->setChecked(true);
  // The blocked toggled signal cannot do this here.
  GroupBox6->setVisible(p.RadioButton6);
  CheckBox5->setChecked(p.CheckBox5);
  CheckBox6->setChecked(p.CheckBox6);
  CheckBox1->setChecked(p.CheckBox1);
  CheckBox2->setChecked(p.CheckBox2);
  CheckBox3->setChecked(p.CheckBox3);
  CheckBox4->setChecked(p.CheckBox4);
  CheckBox9->setChecked(p.CheckBox9);
  CheckBox10->setChecked(p.CheckBox10);
  CheckBox12->setChecked(p.CheckBox12);
  CheckBox14->setChecked(p.CheckBox14);
  (p.RadioButton8 ? RadioButton8 : RadioButton7)->setChecked(true);
  // Deleting the blockers lets the signals through again, so it has to come after the last
  // setChecked.
  qDeleteAll(blockers);
  Panel39->setText(p.Panel39);
  EdHttp->setText(p.EdHttp);
  Edit18->setText(p.Edit18);
  if (EditTime) EditTime->setText(p.EditTime);
}

// Needs no page: the main window calls it during its creation. The settings are updated in place,
// while the address is a copy that takes effect when it is set back. Controls already on screen
// keep their old values until FillSettingsPage runs.
void TFormInst::ReadFileSett() {
  tv::ServiceAddress address = tv::serviceAddress();
  const tv::TimerChange t = tv::readSettingsFile(tv::settingsFilePath(), tv::shell().settings, address);
  tv::setServiceAddress(address);
  applyTimer(t);
}

// Looks the tools window up instead of using its own object, so it also works when there is none:
// pageOf then supplies the stored values and the status text is not shown.
void TFormInst::SaveFileSett() {
  TFormInst* w = tv::windows().FormInst;
  tv::ServiceAddress address = tv::serviceAddress();
  const tv::SaveResult r = tv::saveSettingsFile(tv::settingsFilePath(), pageOf(w), tv::shell().settings, address);
  tv::setServiceAddress(address);
  applyTimer(r.timer);
  if (w && w->PanInfo) w->PanInfo->setText(r.status);
}

// Reads the controls of this very window, so the page is built first if it is not there yet. The
// address is set before the timer changes, as in the other two paths.
void TFormInst::SpeedButton31Click() {
  buildSettingsPage();
  tv::ServiceAddress address = tv::serviceAddress();
  const tv::SaveResult r = tv::saveAndReread(tv::settingsFilePath(), pageOf(this), tv::shell().settings, address);
  tv::setServiceAddress(address);
  applyTimer(r.timer);
  PanInfo->setText(r.status);
}

// Takes effect in the shared settings at once, without waiting for the save button.
void TFormInst::CheckBox14Click() { tv::shell().settings.tray_only_true = CheckBox14->isChecked() ? 1 : 0; }

// Replaces whatever port was typed: 8080 becomes 80. The shared address changes at once too,
// before any save. Working on a copy of it keeps its other fields, and an edited EdHttp is not
// taken over here.
void TFormInst::RadioButton7Click() {
  Edit18->setText(QStringLiteral("80"));
  Panel39->setText(QStringLiteral("http://"));
  tv::ServiceAddress a = tv::serviceAddress();
  a.ssl_true = false;
  a.http_port = QStringLiteral("80");
  a.http_type = QStringLiteral("http://");
  tv::setServiceAddress(a);
}

// The counterpart for TLS. Port, prefix and flag belong together, so they are changed in the copy
// and handed over in one call.
void TFormInst::RadioButton8Click() {
  Edit18->setText(QStringLiteral("443"));
  tv::ServiceAddress a = tv::serviceAddress();
  a.http_port = QStringLiteral("443");
  a.http_type = QStringLiteral("https://");
  a.ssl_true = true;
  tv::setServiceAddress(a);
  Panel39->setText(QStringLiteral("https://"));
}
