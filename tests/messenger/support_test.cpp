// Help and support: what's new, tickets, the support counter, the toolbar buttons and
// the about window, offscreen against HTTPS stand-ins.
#include "messenger/Support.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include "MessengerEnv.h"
#include "common/FieldScrambler.h"
#include "common/ScramblerConfig.h"
#include "messenger/FormHelp.h"
#include "messenger/FprmOwner.h"

using namespace tv;
using namespace tv::test;

namespace {

const QString kLog = QStringLiteral("/log.php");

QString ticket(const QString& id, const QString& subject, const QString& state,
               const QString& company = QString()) {
  return QStringLiteral(
             "<IDM>%1</IDM><DTO>01.03.2024</DTO><DTC></DTC><FNU>Ольга</FNU><TMT>%2</TMT><STM>%3</STM>"
             "<NOTS>n</NOTS><CMP>%4</CMP><OUS>Иван</OUS><br>")
      .arg(id, subject, state, company);
}

class Support : public MessengerEnv {
 protected:
  void SetUp() override {
    MessengerEnv::SetUp();
    secure.useAsService();
    shell().settings.inf_url = info.baseUrl();
    shell().settings.site = QStringLiteral("https://maker.example/");
    // The current ticket id is static and outlives the form, so an id left by an earlier test has
    // to be emptied before the new form is built.
    TFormHelp::global_ticket_id().clear();
    help = std::make_unique<TFormHelp>();
    windows().FormHelp = help.get();
  }
  void TearDown() override {
    // The global window pointers do not own their targets. They are cleared before help is
    // destroyed, so nothing can reach a dead form through them; FprmOwner may already point at a
    // local of the finished test.
    windows().FormHelp = nullptr;
    windows().FprmOwner = nullptr;
    help.reset();
    shell().settings = SettingsGlobals{};
    MessengerEnv::TearDown();
  }
  // Lists the request keys in the order of arrival, so one comparison checks what was sent, how
  // often and in which order.
  QStringList keys(const StandIn& s) {
    QStringList out;
    for (const auto& r : s.requests()) out << r.key();
    return out;
  }
  // Moving the current cell does not raise a click in Qt, so the handler is called by hand once
  // the row is in place.
  void clickRow(int row) {
    help->SGListTicket->setCurrentCell(row, 1);
    help->SGListTicketClick();
  }
  StandIn info{StandIn::Scheme::Https};
  StandIn secure{StandIn::Scheme::Https};
  std::unique_ptr<TFormHelp> help;
};

}  // namespace

TEST_F(Support, WhatsNew) {
  // Only text closed by a <br> counts as a line: "a<br>b<br>c" shows a and b, and the unfinished c
  // is dropped. By the same rule the next reply, which has no break at all, leaves the page empty.
  info.on(kLog, QStringLiteral("HST=H"), StandInReply::text(QStringLiteral("a<br>b<br>c")));
  help->LoadHistory();
  ASSERT_EQ(info.requestCount(), 1);
  EXPECT_EQ(info.lastRequest().header("Accept-Charset"), QStringLiteral("utf8"));
  EXPECT_EQ(help->RichEdit1->toPlainText(), QStringLiteral("a\nb"));

  info.on(kLog, QStringLiteral("HST=H"), StandInReply::text(QStringLiteral("<b>без разрывов</b>")));
  help->LoadHistory();
  EXPECT_TRUE(help->RichEdit1->toPlainText().isEmpty());

  // A failed load is reported twice, in the main window's panel and on the page itself, where it
  // takes the place of the list.
  info.on(kLog, QStringLiteral("HST=H"), StandInReply::error(500));
  window();
  help->LoadHistory();
  EXPECT_TRUE(window().PanelInfo->text().startsWith(QStringLiteral("Не удалось загрузить истории:[")));
  EXPECT_TRUE(help->RichEdit1->toPlainText().startsWith(QStringLiteral("Список изменений не загружен: ")));

  info.on(kLog, QStringLiteral("HST=H"), StandInReply::text(QStringLiteral("x<br>")));
  help->LoadHistory();
  // A good load comes first so that the page holds "x". Going offline must then send nothing and
  // leave that text alone; the log is cleared so the count covers the offline call only.
  online.on = false;
  info.clearRequests();
  help->LoadHistory();
  EXPECT_EQ(info.requestCount(), 0);
  EXPECT_EQ(help->RichEdit1->toPlainText(), QStringLiteral("x"));
  EXPECT_EQ(secure.requestCount(), 0);  // "HST=H" never goes to the service address
  EXPECT_TRUE(help->RichEdit2->toPlainText().contains(QStringLiteral("Горячие клавишы")));

  // offline with nothing loaded yet: the page says the service is out of reach
  help->RichEdit1->clear();
  help->LoadHistory();
  EXPECT_EQ(info.requestCount(), 0);
  EXPECT_TRUE(help->RichEdit1->toPlainText().startsWith(QStringLiteral("Не удалось связаться с сервисом")))
      << help->RichEdit1->toPlainText().toStdString();
}

TEST_F(Support, TicketsSelectionAndConversation) {
  // The four rows cover the cases of a click: 7 is open and has a company, 8 is closed, 9 has no
  // subject, and 10 carries a state that is neither "0" nor "1".
  secure.on(kLog, QStringLiteral("READTICK"),
            StandInReply::text(ticket("7", QStringLiteral("Тема"), "0", QStringLiteral("ООО Ромашка")) +
                               ticket("8", QStringLiteral("Закрытая"), "1") + ticket("9", QString(), "0") +
                               ticket("10", QStringLiteral("Странная"), "2")));
  secure.on(kLog, QStringLiteral("READMESS"),
            StandInReply::text(QStringLiteral("<MTM>0</MTM><DTM>d0</DTM><TXT>вопрос</TXT><br>"
                                              "<MTM>1</MTM><DTM>d1</DTM><TXT>ответ</TXT><br>"
                                              "<MTM>2</MTM><DTM>d2</DTM><TXT>скрыто</TXT><br>")));
  // Switching to the page is what loads the list; no load is called here. With no row chosen yet,
  // sending stays disabled.
  help->PageControl1->setCurrentWidget(help->TabSheet2);  // TabSheet2Show
  ASSERT_EQ(help->SGListTicket->rowCount(), 4);
  EXPECT_FALSE(help->SBSendTicket->isEnabled());

  clickRow(0);
  // The company part appears only when the record names one. Row 3 has an empty CMP, and its
  // caption further down ends after the sender.
  EXPECT_EQ(help->PTema->text(), QStringLiteral("Тема заявки: Тема от [Иван]  Компания:[ООО Ромашка]"));
  EXPECT_EQ(help->PWorker->text(), QStringLiteral("Сотрудник службы: Ольга"));
  EXPECT_EQ(help->Pdate->text(), QStringLiteral("Дата открытия заявки: 01.03.2024 Закрыта: "));
  EXPECT_EQ(TFormHelp::global_ticket_id(), QStringLiteral("7"));
  EXPECT_TRUE(help->SBSendTicket->isEnabled());
  EXPECT_TRUE(help->SBCLoseTicket->isEnabled());
  EXPECT_FALSE(help->EditTicket->isEnabled());
  EXPECT_EQ(secure.lastRequest().field(QStringLiteral("IDMESS")), QStringLiteral("7"));
  // The conversation: kind 0 blue, 1 black, other kinds absent.
  QMap<QString, QColor> colours;
  // Walks every text fragment and notes its colour by its text. A missing text later yields an
  // invalid QColor, so the comparisons fail for absent text as well as for a wrong colour.
  for (QTextBlock b = help->RichText->document()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      colours[it.fragment().text()] = it.fragment().charFormat().foreground().color();
  EXPECT_EQ(colours.value(QStringLiteral("вопрос")), QColor(Qt::blue));
  EXPECT_EQ(colours.value(QStringLiteral("d1")), QColor(Qt::black));
  EXPECT_FALSE(help->RichText->toPlainText().contains(QStringLiteral("скрыто")));

  // This click has to follow the open ticket: the button was enabled by row 0, so finding it still
  // enabled shows that state "2" did not touch it. After the closed row the same check would
  // expect the opposite.
  clickRow(3);  // state "2": the controls stay as they were
  EXPECT_TRUE(help->SBSendTicket->isEnabled());
  EXPECT_EQ(help->PTema->text(), QStringLiteral("Тема заявки: Странная от [Иван] "));
  clickRow(1);
  EXPECT_FALSE(help->SBSendTicket->isEnabled());
  // The id stays "8" from the click before, which shows that a row without a subject is not
  // selected at all.
  clickRow(2);  // no subject: nothing changes
  EXPECT_EQ(TFormHelp::global_ticket_id(), QStringLiteral("8"));

  // A reply without records keeps the list; one record leaves one row.
  secure.on(kLog, QStringLiteral("READTICK"), StandInReply::text(QString()));
  // An empty reply is not taken as an empty list, so the four rows survive. The single record
  // after it does replace them, which shows that old rows are removed and not merely overwritten.
  help->LoadTickets();
  EXPECT_EQ(help->SGListTicket->rowCount(), 4);
  secure.on(kLog, QStringLiteral("READTICK"), StandInReply::text(ticket("7", QStringLiteral("Тема"), "0")));
  help->LoadTickets();
  EXPECT_EQ(help->SGListTicket->rowCount(), 1);
}

TEST_F(Support, SendingAndClosing) {
  secure.on(kLog, QStringLiteral("READTICK"), StandInReply::text(ticket("7", QStringLiteral("Тема"), "0")));
  secure.on(kLog, QStringLiteral("READMESS"), StandInReply::text(QString()));
  secure.on(kLog, QStringLiteral("SENDMESS"), StandInReply::text(QStringLiteral("<result>Ok</result>")));
  secure.on(kLog, QStringLiteral("CLOSETICK"), StandInReply::text(QStringLiteral("<result>Ok</result>")));
  // Enters new-ticket mode, the state in which the subject field can be edited and a send carries
  // a subject.
  help->SBOpenTicketClick();
  EXPECT_TRUE(help->EditTicket->isEnabled());
  // Blanks count as empty for both fields when the button is used. The subject is filled before
  // the second attempt so that the message body is the one refused, and neither attempt reaches
  // the service.
  help->EditTicket->setText(QStringLiteral("   "));
  help->SBSendTicketClick();
  help->EditTicket->setText(QStringLiteral("Новая"));
  help->RichMess->setPlainText(QStringLiteral("  "));
  help->SBSendTicketClick();
  EXPECT_EQ(ui.texts(QStringLiteral("inform")),
            (QStringList{QStringLiteral("Не указана тема заявки!"), QStringLiteral("Пустое сообщение!")}));
  EXPECT_EQ(secure.requestCount(), 0);

  help->RichMess->setPlainText(QStringLiteral("строка 1\nстрока 2"));
  help->SBSendTicketClick();
  // The first request is taken because a successful send is followed by a reload of the list, so
  // the last one would be READTICK.
  const auto sent = secure.requests().first();
  ASSERT_EQ(sent.fields.size(), 3);
  EXPECT_EQ(sent.fields[0].first, QStringLiteral("SENDMESS"));
  EXPECT_EQ(sent.fields[1], qMakePair(QStringLiteral("TEMAMESS"), QStringLiteral("Новая")));
  EXPECT_EQ(sent.fields[2], qMakePair(QStringLiteral("TXTMESS"), QStringLiteral("строка 1\nстрока 2")));
  EXPECT_FALSE(sent.hasHeader("Accept-Charset"));
  EXPECT_EQ(keys(secure), (QStringList{"SENDMESS", "READTICK"}));
  EXPECT_EQ(ui.texts(QStringLiteral("inform")).last(), QStringLiteral("Сообщение отправлено!"));
  EXPECT_TRUE(help->EditTicket->isEnabled());  // still in new-ticket mode

  // Ctrl+Enter sends even blanks; Ctrl+Shift+Enter and Ctrl+Alt+Enter send nothing.
  secure.clearRequests();
  help->RichMess->setPlainText(QStringLiteral(" "));
  // The braces need one common type for deduction: the combined values are already
  // KeyboardModifiers, so the lone Ctrl is converted explicitly. Ctrl alone comes last, and the
  // log must then hold exactly one request. It has no READTICK after it, unlike a send by the
  // button.
  for (Qt::KeyboardModifiers mods :
       {Qt::ControlModifier | Qt::ShiftModifier, Qt::ControlModifier | Qt::AltModifier,
        Qt::KeyboardModifiers(Qt::ControlModifier)}) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, mods);
    QCoreApplication::sendEvent(help->RichMess, &key);
  }
  EXPECT_EQ(keys(secure), QStringList{"SENDMESS"});

  secure.on(kLog, QStringLiteral("SENDMESS"), StandInReply::text(QStringLiteral("<err>x</err>")));
  help->SendTicket();
  EXPECT_EQ(ui.texts(QStringLiteral("inform")).last(), QStringLiteral("Сообщение не отправлено![x]"));
  // An empty reply is neither success nor a stated error, so no message box appears. The count is
  // taken beforehand because earlier boxes stay in the record.
  secure.on(kLog, QStringLiteral("SENDMESS"), StandInReply::text(QString()));
  const int boxes = ui.count(QStringLiteral("inform"));
  help->SendTicket();
  EXPECT_EQ(ui.count(QStringLiteral("inform")), boxes);

  // Closing: on an open ticket "Спасибо!", then the list and the conversation again.
  help->LoadTickets();
  clickRow(0);
  secure.clearRequests();
  help->SBCLoseTicketClick();
  EXPECT_EQ(keys(secure), (QStringList{"CLOSETICK", "READTICK", "READMESS"}));
  EXPECT_EQ(ui.texts(QStringLiteral("inform")).last(), QStringLiteral("Спасибо!"));
  secure.on(kLog, QStringLiteral("CLOSETICK"), StandInReply::text(QStringLiteral("<err>x</err>")));
  help->SBCLoseTicketClick();
  EXPECT_EQ(ui.texts(QStringLiteral("inform")).last(), QStringLiteral("Заявка не закрыта![x]"));
  // The list is reloaded with the ticket closed and no row is clicked again; the reload alone is
  // enough to make the close button send nothing.
  secure.on(kLog, QStringLiteral("READTICK"), StandInReply::text(ticket("7", QStringLiteral("Тема"), "1")));
  help->LoadTickets();
  secure.clearRequests();
  help->SBCLoseTicketClick();  // a closed ticket: nothing
  EXPECT_EQ(secure.requestCount(), 0);
}

TEST_F(Support, TimerRefreshesAndNeverStacks) {
  secure.on(kLog, QStringLiteral("READTICK"), StandInReply::text(ticket("7", QStringLiteral("Тема"), "0")));
  help->show();
  help->TimerTickets->setInterval(50);
  help->TimerTickets->start();
  // Two requests prove that the timer repeats, as a single one could come from showing the window.
  // Closing must stop it, or a hidden form would go on polling.
  ASSERT_TRUE(waitFor([&] { return secure.requestCount() >= 2; }));
  help->close();
  EXPECT_FALSE(help->TimerTickets->isActive());

  // A held reply: the window keeps running its events and starts no second refresh.
  secure.clearRequests();
  secure.on(kLog, QStringLiteral("READTICK"),
            StandInReply::text(ticket("7", QStringLiteral("Тема"), "0")).after(3000));
  help->TimerTickets->start();
  bool handled = false;
  // The shot falls at 600 ms, well inside the 3000 ms hold, so handled can become true only if
  // LoadTickets runs events while it waits. By then the 50 ms timer has been due many times, yet
  // the count must still be one.
  QTimer::singleShot(600, help.get(), [&] {
    help->SBOpenTicketClick();
    handled = true;
  });
  help->LoadTickets();
  EXPECT_TRUE(handled);
  EXPECT_EQ(secure.requestCount(), 1);
  help->TimerTickets->stop();
}

TEST_F(Support, CounterAnnouncesRises) {
  // The ident travels scrambled, so the handler needs a loaded configuration to decode it with
  // ReadCodeOpenKey16. An empty string from the reader means success, and the scoped object has to
  // live for the whole test.
  ScramblerConfig cfg;
  ASSERT_EQ(readScramblerConfigFile(TV_SOURCE_DIR "/config/scramblers.conf", cfg), QString());
  ScopedScramblerConfig scrambler(cfg);
  TFormMain& w = window();
  w.tray_in = true;
  QStringList answers{"0", "2", "2", "1"};
  QString seenIdent;
  // Each poll takes the next answer from the list; once it runs out the counter tag is empty. The
  // lambda works on the local list by reference, so later steps can refill it without registering
  // a new handler.
  secure.on(kLog, QStringLiteral("NWCNTMESS"), [&](const StandInRequest& r) {
    seenIdent = ReadCodeOpenKey16(r.field(QStringLiteral("NWCNTMESS")));
    return StandInReply::text(QStringLiteral("<TMN>") +
                              (answers.isEmpty() ? QString() : answers.takeFirst()) +
                              QStringLiteral("</TMN>"));
  });
  auto notice = [&] {
    return w.FPictHintWindow ? static_cast<QLabel*>(w.FPictHintWindow)->text() : QString();
  };
  // The caption follows every count, while the notice changes only on a rise. From 0 to 2 it
  // announces 2, a repeated 2 adds nothing, and a fall to 1 updates the caption but leaves the old
  // notice standing.
  const QStringList captions{"Помощь", "Помощь (2)", "Помощь (2)", "Помощь (1)"};
  const QStringList notices{"", "У вас [2] новых сообщений[техслужба]",
                            "У вас [2] новых сообщений[техслужба]", "У вас [2] новых сообщений[техслужба]"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    mess::TechNewMess();
    EXPECT_EQ(w.SBHelpNet->text(), captions[i]);
    EXPECT_EQ(notice(), notices[i]);
  }
  EXPECT_EQ(seenIdent, QStringLiteral("IDENT-B"));

  // The last count seen was 1, so another 1 would be no rise. Clearing the stored value makes it
  // news again and brings out the singular wording.
  messenger().mess_count_tech.clear();
  answers = {"1"};
  mess::TechNewMess();
  EXPECT_EQ(notice(), QStringLiteral("У вас [1] новое сообщение[техслужба]"));
  // While the application is not active, a rise goes to a tray balloon. A reply that is not a
  // number is still shown in the caption as it came but raises no second balloon.
  active = false;
  answers = {"5"};
  mess::TechNewMess();
  ASSERT_EQ(ui.count(QStringLiteral("balloon")), 1);
  EXPECT_EQ(ui.calls().last().title, QStringLiteral("Новые сообщения."));
  answers = {"abc"};
  mess::TechNewMess();
  EXPECT_EQ(w.SBHelpNet->text(), QStringLiteral("Помощь (abc)"));
  EXPECT_EQ(ui.count(QStringLiteral("balloon")), 1);

  // One poller, however often it is started; it ends soon at close.
  answers.clear();
  // The second start must keep the thread of the first, otherwise two pollers would run side by
  // side. FormClose has to end it in under 1.5 seconds and leave no worker behind.
  mess::startSupportPoller(120);
  QThread* first = messenger().MyMessTechOnline;
  mess::startSupportPoller(120);
  EXPECT_EQ(static_cast<QThread*>(messenger().MyMessTechOnline), first);
  QElapsedTimer t;
  t.start();
  w.FormClose();
  EXPECT_LT(t.elapsed(), 1500);
  EXPECT_EQ(runningWorkerCount(), 0);
}

TEST_F(Support, ToolbarButtonsAndAboutWindow) {
  info.on(kLog, QStringLiteral("HST=H"), StandInReply::text(QStringLiteral("новое<br>")));
  TFprmOwner owner;
  windows().FprmOwner = &owner;
  TFormMain& w = window();
  // Another page is put in front first, so that finding TabSheet1 afterwards proves the button
  // switched to it.
  help->PageControl1->setCurrentWidget(help->TabSheet3);
  w.SBHelpNet->click();
  EXPECT_TRUE(help->isVisible());
  EXPECT_FALSE(help->isModal());
  EXPECT_EQ(help->PageControl1->currentWidget(), help->TabSheet1);
  EXPECT_TRUE(help->TimerTickets->isActive());
  EXPECT_EQ(help->RichEdit1->toPlainText(), QStringLiteral("новое"));
  help->close();

  EXPECT_EQ(owner.PanelInfo->text(), QStringLiteral("Перейти на сайт компании: https://maker.example/"));
  EXPECT_EQ(owner.size(), QSize(639, 478));
  for (QLabel* target : {owner.PanelInfo, owner.Image1}) {
    // The click below blocks in a modal loop, so the mouse events are queued beforehand and
    // delivered from inside that loop. Without them the window would stay open and the test would
    // hang.
    QTimer::singleShot(0, &owner, [&owner, target] {
      EXPECT_TRUE(owner.isModal());
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &press);
      QCoreApplication::sendEvent(target, &release);
    });
    w.SpeedButton3->click();  // modal: returns once the click closed it
    EXPECT_FALSE(owner.isVisible());
  }
  // Both targets close the window, but two rounds leave a single openUrl, so just one of the two
  // labels opens the site.
  EXPECT_EQ(ui.texts(QStringLiteral("openUrl")), QStringList{QStringLiteral("https://maker.example/")});
}
