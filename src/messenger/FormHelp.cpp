/*
 * Runs the help dialog: a change list, a help text and a support-ticket tab. All requests go
 * through post, which lets one run at a time and returns a Reply that callers check in the order
 * sent, ok, body. LoadTickets stores each ticket's fields on its grid row; a click copies the
 * ticket's id into global_ticket_id and sets which controls are usable. From then on that id
 * decides whether a message continues a ticket or opens a new one, so it must be set or emptied
 * before SendTicket, CloseTicket or ReadTicket is reached.
 */
#include "messenger/FormHelp.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"
#include "messenger/Support.h"
#include "service/Tags.h"

using tv::named;

namespace {

// Data roles on the column 0 item of a ticket row, which carry the fields the grid does not show.
// LoadTickets fills them and the click handlers read them, so a new role also needs its pair in
// the table there.
enum TicketRole {
  IdmRole = Qt::UserRole + 1,
  DtoRole,
  DtcRole,
  FnuRole,
  StmRole,
  NotsRole,
  CmpRole,
  OusRole
};

QString tagValue(const char* name, const QString& record) {
  const QString n = QString::fromLatin1(name);
  return myfunc::FindTag2(u'<' + n + u'>', QStringLiteral("</") + n + u'>', record);
}

// Request failures are reported through the main window, not in this dialog.
void status(const QString& text) { tv::sendMessage(tv::Target::Main, tv::kMsgShowMainInfo, text); }

// Plain text is forced because QLabel otherwise guesses the format, and a ticket subject that
// contains tags would be rendered instead of shown as typed.
QLabel* panel(QWidget* parent, const char* name, const QString& text) {
  auto* l = named<QLabel>(parent, name, text);
  l->setFrameShape(QFrame::Panel);
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

// Callers test sent first and leave quietly or show their own notice, then ok, where error goes
// into the message. Only after both is body read.
struct TFormHelp::Reply {
  bool sent = false;  // false: no connection, nothing was sent
  bool ok = false;
  QString body, error;
};

// One value for the whole program, which outlives any single dialog. Empty means that no existing
// ticket is chosen, and the next message then opens a new one.
QString& TFormHelp::global_ticket_id() {
  static QString id;
  return id;
}

// Builds the three tabs and connects the signals. It loads no history or tickets, and the timer
// only gets its interval here; it is not started.
TFormHelp::TFormHelp(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormHelp"));
  setWindowTitle(QStringLiteral("Помощь и Что нового"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(1005, 554);
  auto* outer = new QVBoxLayout(this);
  PageControl1 = named<QTabWidget>(this, "PageControl1");
  outer->addWidget(PageControl1);
  TabSheet1 = named<QWidget>(PageControl1, "TabSheet1");
  TabSheet3 = named<QWidget>(PageControl1, "TabSheet3");
  TabSheet2 = named<QWidget>(PageControl1, "TabSheet2");
  PageControl1->addTab(TabSheet1, QStringLiteral("Что нового"));
  PageControl1->addTab(TabSheet3, QStringLiteral("Помощь"));
  PageControl1->addTab(TabSheet2, QStringLiteral("Помощь Net (Заявки в техподержку)"));

  RichEdit1 = named<QTextEdit>(TabSheet1, "RichEdit1");
  RichEdit1->setReadOnly(true);
  RichEdit1->setAcceptRichText(false);
  (new QVBoxLayout(TabSheet1))->addWidget(RichEdit1);
  RichEdit2 = named<QTextEdit>(TabSheet3, "RichEdit2");
  RichEdit2->setReadOnly(true);
  RichEdit2->setPlainText(tv::mess::helpText(tv::shell().settings.support_tel));
  (new QVBoxLayout(TabSheet3))->addWidget(RichEdit2);

  auto* row = new QHBoxLayout(TabSheet2);
  auto* left = new QVBoxLayout;
  Panel1 = panel(TabSheet2, "Panel1", QStringLiteral("Заявки в тех. поддержку"));
  SGListTicket = named<QTableWidget>(TabSheet2, "SGListTicket");
  SGListTicket->setColumnCount(2);
  // Blank rows hold no items, and SGListTicketClick relies on that to ignore clicks on them.
  SGListTicket->setRowCount(2);
  SGListTicket->setColumnWidth(0, 35);
  SGListTicket->setColumnWidth(1, 255);
  SGListTicket->horizontalHeader()->hide();
  SGListTicket->verticalHeader()->hide();
  SGListTicket->verticalHeader()->setDefaultSectionSize(20);
  SGListTicket->setSelectionBehavior(QAbstractItemView::SelectRows);
  SGListTicket->setSelectionMode(QAbstractItemView::SingleSelection);
  SGListTicket->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The widths repeat the two column widths set above, so change them together. With a frame of 1
  // the sum is 35 + 255 + 2 + 18 = 310.
  SGListTicket->setFixedWidth(35 + 255 + 2 * SGListTicket->frameWidth() + 18);
  left->addWidget(Panel1);
  left->addWidget(SGListTicket);
  row->addLayout(left);
  auto* right = new QVBoxLayout;
  Panel2 = panel(TabSheet2, "Panel2", QStringLiteral("Чат со службой тех. поддержки"));
  PTema = panel(TabSheet2, "PTema", QStringLiteral("Тема заявки:"));
  PWorker = panel(TabSheet2, "PWorker", QStringLiteral("Сотрудник:"));
  Pdate = panel(TabSheet2, "Pdate", QStringLiteral("Дата создания заявки:"));
  RichText = named<QTextEdit>(TabSheet2, "RichText");
  RichText->setReadOnly(true);
  auto* subject = new QHBoxLayout;
  Panel35 = panel(TabSheet2, "Panel35", QStringLiteral("Тема заявки:"));
  EditTicket = named<QLineEdit>(TabSheet2, "EditTicket");
  subject->addWidget(Panel35);
  subject->addWidget(EditTicket, 1);
  RichMess = named<QTextEdit>(TabSheet2, "RichMess");
  RichMess->setAcceptRichText(false);
  RichMess->setMaximumHeight(110);
  tv::onKey(RichMess, this, [this](QKeyEvent* k) {
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    // Enter on the number pad carries KeypadModifier; without this mask Ctrl with that key would
    // fail the exact comparison below. Ctrl+Shift+Enter sends nothing and is left to the editor.
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    if (!(mods & Qt::ControlModifier)) return false;
    RichMessKeyDown(k->key(), mods);
    return mods == Qt::ControlModifier;  // the sent text keeps no extra line break
  });
  auto* buttons = new QHBoxLayout;
  SBOpenTicket = named<QToolButton>(TabSheet2, "SBOpenTicket", QStringLiteral("Создать"));
  SBCLoseTicket = named<QToolButton>(TabSheet2, "SBCLoseTicket", QStringLiteral("Закрыть заявку"));
  SBAttachTicket = named<QToolButton>(TabSheet2, "SBAttachTicket", QStringLiteral("Добавить файл"));
  SBSendTicket = named<QToolButton>(TabSheet2, "SBSendTicket", QStringLiteral("Отправить")) |
                 tv::tip(QStringLiteral("CTRL + Enter"));
  for (QToolButton* b : {SBOpenTicket, SBCLoseTicket, SBAttachTicket}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(SBSendTicket);
  for (QWidget* wdg : std::initializer_list<QWidget*>{Panel2, PTema, PWorker, Pdate}) right->addWidget(wdg);
  right->addWidget(RichText, 1);
  right->addLayout(subject);
  right->addWidget(RichMess);
  right->addLayout(buttons);
  row->addLayout(right, 1);

  auto* bottom = new QHBoxLayout;
  SpeedButton1 = named<QToolButton>(this, "SpeedButton1", QStringLiteral("Закрыть"));
  bottom->addStretch();
  bottom->addWidget(SpeedButton1);
  outer->addLayout(bottom);

  TimerTickets = new QTimer(this);
  TimerTickets->setObjectName(QStringLiteral("TimerTickets"));
  TimerTickets->setInterval(20000);

  connect(SpeedButton1, &QToolButton::clicked, this, &QDialog::close);
  connect(TimerTickets, &QTimer::timeout, this,
          [this] { tv::runGuarded(this, [this] { TimerTicketsTimer(); }); });
  // Compared by widget, not by index: TabSheet2 is added last and stands at index 2.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
    if (PageControl1->widget(i) == TabSheet2) tv::runGuarded(this, [this] { TabSheet2Show(); });
  });
  // cellClicked comes from the mouse only, so when LoadTickets restores the current row from code,
  // no conversation is read again.
  connect(SGListTicket, &QTableWidget::cellClicked, this,
          [this] { tv::runGuarded(this, [this] { SGListTicketClick(); }); });
  connect(SBOpenTicket, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SBOpenTicketClick(); }); });
  connect(SBSendTicket, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SBSendTicketClick(); }); });
  connect(SBCLoseTicket, &QToolButton::clicked, this,
          [this] { tv::runGuarded(this, [this] { SBCLoseTicketClick(); }); });
  connect(RichEdit1, &QTextEdit::textChanged, this, [this] { RichEdit1->verticalScrollBar()->setValue(0); });
  tv::fitCaptions(this);
}

// Sends one request to the service and waits for its result. The info flag chooses between
// infoRequest and serviceRequest; the path, the 5 second read timeout and the text decoding are
// the same for both.
TFormHelp::Reply TFormHelp::post(const QStringList& fields, const QString& acceptCharset, bool info) {
  Reply out;
  if (!tv::Connectivity::online()) return out;
  out.sent = true;
  tv::service::Request r;
  r.path = QStringLiteral("/log.php");
  r.fields = fields;
  r.readTimeoutMs = 5000;
  r.acceptCharset = acceptCharset;
  r.decoding = tv::service::ReplyDecoding::Text;
  // The window keeps painting; clicks wait until the request is done, so the window's
  // requests run one after another. Nothing may start a second one meanwhile.
  if (busy_ > 0) {
    // A refused second request looks to the caller just like a missing connection: sent is false
    // and error stays empty.
    out.sent = false;
    return out;
  }
  // The count is raised on the window's side before the wait begins, so a timer tick during the
  // wait sees busy() and a further post is refused.
  ++busy_;
  // The request is captured by value, so the work does not depend on this function's local copy.
  const tv::service::Result res = tv::mess::runOffWindow(
      [r, info] { return info ? tv::mess::infoRequest(r) : tv::service::serviceRequest(r); });
  --busy_;
  // The connection can also be lost after the check at the top; this folds that case into the same
  // "not sent" answer.
  if (res.offline) out.sent = false;
  out.ok = res.ok;
  out.body = res.body;
  out.error = res.error;
  return out;
}

// SBOpenTicket is left out on purpose of the list's use: starting a new ticket stays possible
// while the controls for the current one are off.
void TFormHelp::setMessageControls(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{SBCLoseTicket, SBSendTicket, SBAttachTicket, RichMess,
                                                    Panel35, EditTicket})
    w->setEnabled(enabled);
}

// Offline, a list that was loaded earlier is kept. Online, the page is emptied before the request,
// so each failure path has to write its own notice.
void TFormHelp::LoadHistory() {
  // an empty page would read as "nothing new": the page says why it is empty
  const QString unreachable =
      QStringLiteral("Не удалось связаться с сервисом: список изменений не загружен. Проверьте соединение с интернетом.");
  if (!tv::Connectivity::online()) {
    if (RichEdit1->toPlainText().isEmpty()) RichEdit1->setPlainText(unreachable);  // a loaded list stays
    return;
  }
  RichEdit1->clear();
  const Reply r = post({QStringLiteral("HST=H")}, QStringLiteral("utf8"), true);
  if (!r.sent) {
    RichEdit1->setPlainText(unreachable);
    return;
  }
  if (!r.ok) {
    status(QStringLiteral("Не удалось загрузить истории:[") + r.error + u']');
    RichEdit1->setPlainText(QStringLiteral("Список изменений не загружен: ") + r.error);
    return;
  }
  QStringList lines;
  qsizetype from = 0;
  // Only text closed by a break tag becomes a line. If "a" and "b" are each followed by a tag and
  // "c" is not, the result is "a" and "b"; the four added to e skip the tag itself.
  for (;;) {
    const qsizetype e = r.body.indexOf(QStringLiteral("<br>"), from);
    if (e < 0) break;
    lines << r.body.mid(from, e - from);
    from = e + 4;
  }
  RichEdit1->setPlainText(lines.join(u'\n'));
  RichEdit1->verticalScrollBar()->setValue(0);
}

// Refreshes the grid from the service. When the request fails or returns no records, the rows
// already shown stay untouched, because the grid is cleared only after those checks.
void TFormHelp::LoadTickets() {
  const Reply r =
      post({QStringLiteral("READTICK=") + tv::shell().identity.global_ident}, QStringLiteral("utf8"), false);
  if (!r.sent) return;
  if (!r.ok) {
    status(QStringLiteral("Не удалось загрузить tickets:[") + r.error + u']');
    return;
  }
  const QStringList records = myfunc::SplitRecords(r.body);
  if (records.isEmpty()) return;
  const int current = SGListTicket->currentRow();  // the grid keeps its row across a refresh
  SGListTicket->clearContents();
  SGListTicket->setRowCount(int(records.size()));
  for (int i = 0; i < records.size(); ++i) {
    const QString& rec = records[i];
    auto* number = new QTableWidgetItem(QString::number(i + 1));
    const std::pair<int, const char*> kept[] = {{IdmRole, "IDM"}, {DtoRole, "DTO"}, {DtcRole, "DTC"},
                                                {FnuRole, "FNU"}, {StmRole, "STM"}, {NotsRole, "NOTS"},
                                                {CmpRole, "CMP"}, {OusRole, "OUS"}};
    // Everything a later click needs is kept on the row, so SGListTicketClick fills the panels
    // without another request for the ticket's details.
    for (auto [role, name] : kept) number->setData(role, tagValue(name, rec));
    SGListTicket->setItem(i, 0, number);
    SGListTicket->setItem(i, 1, new QTableWidgetItem(tagValue("TMT", rec)));
  }
  // The row is restored by position, and only if the new list is long enough to have it.
  if (current >= 0 && current < SGListTicket->rowCount()) SGListTicket->setCurrentCell(current, 1);
}

// Shows the conversation of ticket txt. The offline check comes before the clearing, so what is on
// screen survives a lost connection; after a failed request the view stays empty.
void TFormHelp::ReadTicket(const QString& txt) {
  if (!tv::Connectivity::online()) return;
  RichText->clear();
  const Reply r =
      post({QStringLiteral("READMESS=") + tv::shell().identity.global_ident, QStringLiteral("IDMESS=") + txt},
           QStringLiteral("utf8"), false);
  if (!r.sent) return;
  if (!r.ok) {
    status(QStringLiteral("Не удалось загрузить tickets:[") + r.error + u']');
    return;
  }
  QTextCursor c(RichText->document());
  c.movePosition(QTextCursor::End);
  // insertText takes its argument as plain text, so tags inside a message appear as typed. The
  // line break gets a default format to keep the colour from running on.
  auto write = [&c](const QString& text, const QColor& colour) {
    QTextCharFormat f;
    f.setForeground(colour);
    c.insertText(text, f);
    c.insertText(QStringLiteral("\n"), QTextCharFormat());
  };
  for (const QString& rec : myfunc::SplitRecords(r.body)) {
    const QString kind = tagValue("MTM", rec);
    // Only kinds 0 and 1 are shown, 0 in blue and 1 in black; a record of another kind is skipped
    // whole.
    if (kind != QStringLiteral("0") && kind != QStringLiteral("1")) continue;
    const QColor colour = kind == QStringLiteral("0") ? QColor(Qt::blue) : QColor(Qt::black);
    write(tagValue("DTM", rec), colour);
    write(tagValue("TXT", rec), colour);
    c.insertText(QStringLiteral("\n"), QTextCharFormat());
  }
}

// Sends the text of RichMess. With a ticket chosen it passes that ticket's id and the subject is
// not sent; with none it passes the subject instead.
void TFormHelp::SendTicket() {
  const QString id = global_ticket_id();
  QStringList fields{QStringLiteral("SENDMESS=") + tv::shell().identity.global_ident};
  fields << (!id.isEmpty() ? QStringLiteral("IDMESS=") + id
                           : QStringLiteral("TEMAMESS=") + EditTicket->text());
  fields << QStringLiteral("TXTMESS=") + RichMess->toPlainText();
  const Reply r = post(fields, QString(), false);
  if (!r.sent) return;
  if (!r.ok) {
    status(QStringLiteral("Не удалось загрузить tickets:[") + r.error + u']');
    return;
  }
  // An empty reply tells neither success nor failure, so no message box appears.
  if (r.body.isEmpty()) return;
  // The comparison is exact, including case: any other result counts as a refusal and shows the
  // text of the err tag, which may be empty.
  if (myfunc::FindTag2(QStringLiteral("<result>"), QStringLiteral("</result>"), r.body) ==
      QStringLiteral("Ok"))
    tv::Ui::inform(QStringLiteral("Сообщение отправлено!"), QString(), tv::UiIcon::None, this);
  else
    tv::Ui::inform(QStringLiteral("Сообщение не отправлено![") +
                       myfunc::FindTag2(QStringLiteral("<err>"), QStringLiteral("</err>"), r.body) + u']',
                   QString(), tv::UiIcon::None, this);
}

// Closes the ticket named by global_ticket_id and does not check that id itself, so a ticket must
// have been chosen before the call. The reply is judged as in SendTicket.
void TFormHelp::CloseTicket() {
  const Reply r = post({QStringLiteral("CLOSETICK=") + tv::shell().identity.global_ident,
                        QStringLiteral("IDMESS=") + global_ticket_id()},
                       QString(), false);
  if (!r.sent) return;
  if (!r.ok) {
    status(QStringLiteral("Не удалось закрыть tickets:[") + r.error + u']');
    return;
  }
  if (r.body.isEmpty()) return;
  if (myfunc::FindTag2(QStringLiteral("<result>"), QStringLiteral("</result>"), r.body) ==
      QStringLiteral("Ok"))
    tv::Ui::inform(QStringLiteral("Спасибо!"), QString(), tv::UiIcon::None, this);
  else
    tv::Ui::inform(QStringLiteral("Заявка не закрыта![") +
                       myfunc::FindTag2(QStringLiteral("<err>"), QStringLiteral("</err>"), r.body) + u']',
                   QString(), tv::UiIcon::None, this);
}

// Returns the tab to its first state with two blank rows. It changes neither global_ticket_id nor
// which controls are enabled; callers see to those.
void TFormHelp::ClearList() {
  SGListTicket->clearContents();
  SGListTicket->setRowCount(2);
  PTema->clear();
  PWorker->clear();
  Pdate->clear();
  RichText->clear();
  RichMess->clear();
  EditTicket->clear();
}

void TFormHelp::TabSheet2Show() {
  ClearList();
  // The controls stay off until a ticket with state "0" is clicked or a new one is started.
  setMessageControls(false);
  LoadTickets();
}

// Refreshes only the list; the conversation on screen is not read again.
void TFormHelp::TimerTicketsTimer() {
  if (busy()) return;  // a refresh while a request is under way would only queue behind it
  LoadTickets();
}

// Makes the clicked ticket the current one: fills the panels from the data on its row, stores its
// id, sets the controls by its state and then reads its conversation.
void TFormHelp::SGListTicketClick() {
  const int row = SGListTicket->currentRow();
  QTableWidgetItem* number = row >= 0 ? SGListTicket->item(row, 0) : nullptr;
  QTableWidgetItem* subject = row >= 0 ? SGListTicket->item(row, 1) : nullptr;
  if (!number || !subject || subject->text().isEmpty()) return;
  const QString company = number->data(CmpRole).toString();
  QString tema = QStringLiteral("Тема заявки: ") + subject->text() + QStringLiteral(" от [") +
                 number->data(OusRole).toString() + QStringLiteral("] ");
  if (!company.isEmpty()) tema += QStringLiteral(" Компания:[") + company + u']';
  PTema->setText(tema);
  EditTicket->setText(subject->text());
  PWorker->setText(QStringLiteral("Сотрудник службы: ") + number->data(FnuRole).toString());
  Pdate->setText(QStringLiteral("Дата открытия заявки: ") + number->data(DtoRole).toString() +
                 QStringLiteral(" Закрыта: ") + number->data(DtcRole).toString());
  global_ticket_id() = number->data(IdmRole).toString();
  const QString state = number->data(StmRole).toString();
  // State "1" turns the message controls off and "0" turns them on. Any other value leaves them as
  // the previous ticket had them.
  if (state == QStringLiteral("1"))
    setMessageControls(false);
  else if (state == QStringLiteral("0"))
    setMessageControls(true);
  if (!global_ticket_id().isEmpty()) {
    ReadTicket(global_ticket_id());
    // Has to follow setMessageControls, which may just have enabled this field. The subject of an
    // existing ticket is not sent, so editing it would have no effect.
    EditTicket->setEnabled(false);
  }
}

void TFormHelp::SBOpenTicketClick() {
  ClearList();
  // This is what makes the next send open a new ticket, since ClearList keeps the old id.
  global_ticket_id().clear();
  EditTicket->clear();
  // There is no ticket to close yet, so this button is handled apart from the others.
  SBCLoseTicket->setEnabled(false);
  for (QWidget* w :
       std::initializer_list<QWidget*>{SBSendTicket, SBAttachTicket, RichMess, Panel35, EditTicket})
    w->setEnabled(true);
}

void TFormHelp::SBSendTicketClick() {
  // The subject is required for replies too; there SGListTicketClick has already filled it in.
  if (EditTicket->text().trimmed().isEmpty()) {
    tv::Ui::inform(QStringLiteral("Не указана тема заявки!"), QString(), tv::UiIcon::None, this);
    return;
  }
  if (RichMess->toPlainText().trimmed().isEmpty()) {
    tv::Ui::inform(QStringLiteral("Пустое сообщение!"), QString(), tv::UiIcon::None, this);
    return;
  }
  // The window stays alive during the request, so the button is off until the send and the reload
  // are both over.
  SBSendTicket->setEnabled(false);
  SendTicket();
  RichMess->clear();
  // An existing ticket shows the new message in its conversation; a new one has no id here yet, so
  // the list is reloaded to bring it in.
  if (!global_ticket_id().isEmpty())
    ReadTicket(global_ticket_id());
  else
    LoadTickets();
  SBSendTicket->setEnabled(true);
}

void TFormHelp::SBCLoseTicketClick() {
  const int row = SGListTicket->currentRow();
  QTableWidgetItem* number = row >= 0 ? SGListTicket->item(row, 0) : nullptr;
  // Only a row whose stored state is "0" can be closed. The item must not be used after
  // LoadTickets below, because clearContents deletes it.
  if (!number || number->data(StmRole).toString() != QStringLiteral("0")) return;
  RichMess->clear();
  CloseTicket();
  // Reloading updates the state kept on the row, so a second press is checked against what the
  // service now reports.
  LoadTickets();
  if (!global_ticket_id().isEmpty()) ReadTicket(global_ticket_id());
}

// This body runs before the base class deletes the child widgets, so the hooks are detached while
// RichMess, whose key handler captures this dialog, still exists.
TFormHelp::~TFormHelp() { tv::detachHooks(this); }

// The modifiers must equal Ctrl exactly; the caller has already removed the number pad flag.
void TFormHelp::RichMessKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::ControlModifier) SendTicket();
}

// Closing a dialog normally just hides it, so a running timer would go on asking the service every
// 20 seconds.
void TFormHelp::closeEvent(QCloseEvent* event) {
  TimerTickets->stop();
  QDialog::closeEvent(event);
}
