// The chat view: the page renderer, opening conversations, the page's links, arrivals
// and the composer, offscreen against the stand-in.
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

#include "MessengerEnv.h"
#include "app/Messages.h"
#include "messenger/ChatPage.h"
#include "messenger/ChatView.h"

using namespace tv;
using namespace tv::test;
using namespace tv::mess;

namespace {

const QString kC = QStringLiteral("AAAABBBBCCCCDDDDEEEEFFFF00001111");

// Builds a stored message as the renderer receives it. `files` is a run of names that each end in
// a line-break tag, and the hash is a plain "h" because the rendered page shows nothing of it.
QString textm(const QString& sender, const QString& text, const QString& files = QString()) {
  return composeMessageFile(text, QStringLiteral("12.03.2024 9:05:07"), sender, files, QStringLiteral("h")) +
         QStringLiteral("\r\n");
}

}  // namespace

TEST(ChatPage, RendersRowsAsGoldenHtml) {
  const QString folder = QStringLiteral("/d/MessFiles");
  QString last;
  // The text mixes what the renderer has to escape or take apart: tags, quotes, an ampersand, line
  // breaks written as \r\n and as \n\r, and a quoted part that stands after the message but is
  // drawn above it.
  const QString html = renderRow(
      QStringLiteral("7"), QStringLiteral("12.03.2024 9:05:10"), QStringLiteral("12.03.2024 9:06:00"),
      textm(kPeerA, QStringLiteral("<b>x</b> \"q\"\r\nстрока\n\rещё<REMESS>цитата & <i></REMESS>"),
            QStringLiteral("a\"b.txt<br>c d.txt<br>")),
      true, kOwnB, folder, &last);
  // The two file names come out in reverse order. In the link the blank and the quote are
  // percent-encoded, %20 and %22, while the visible name is HTML-escaped, so one character looks
  // different in the two places. The path of a received file is the folder, the sender's id and
  // the day as 2024.03.12.
  EXPECT_EQ(html,
            QStringLiteral(
                "<div class=\"contentdata\"><span>12 марта 2024</span></div>"
                "<div class=\"contentdata\"><p>НОВЫЕ СООБЩЕНИЯ</p></div>"
                "<div class=\"friend\"><div class=\"message\"><div class=\"dateout\">12.03.2024 9:05:10 "
                "отправлено</div>"
                "<div class=\"delmess\"><span><a href=\"delmess://7\" title=\"Удалить "
                "сообщение\">X</a></span></div>"
                "<div class=\"remm\"><span><a href=\"remm://7\" title=\"Цитировать\">>></a></span></div><br>"
                "<div class=\"remess\">цитата &amp; &lt;i&gt;</div>"
                "<p>&lt;b&gt;x&lt;/b&gt; &quot;q&quot;<br>строка<br>ещё</p>"
                "<div class=\"fileatt\">"
                "<a href=\"filelink:/d/MessFiles/0123456789ABCDEF0123456789ABCDEF/2024.03.12/c%20d.txt\" "
                "target=\"_self\">c d.txt</a><br>"
                "<a href=\"filelink:/d/MessFiles/0123456789ABCDEF0123456789ABCDEF/2024.03.12/a%22b.txt\" "
                "target=\"_self\">a&quot;b.txt</a><br></div>"
                "<div class=\"datein\">12.03.2024 9:06:00 получено</div></div></div>"));
  EXPECT_EQ(last, QStringLiteral("12 марта 2024"));

  // Own files link to their stored paths, the last first; a read row has no divider;
  // the same day gives no second heading; a service time of no known form none at all.
  const QString mine =
      renderRow(QStringLiteral("8"), QStringLiteral("2024-03-12T18:00:00"), QString(),
                textm(kOwnB, QStringLiteral("t"), QStringLiteral("/home/u/1.pdf<br>/home/u/2.pdf<br>")),
                false, kOwnB, folder, &last);
  EXPECT_TRUE(mine.startsWith(QStringLiteral("<div class=\"me\">")));
  EXPECT_LT(mine.indexOf(QStringLiteral("/home/u/2.pdf")), mine.indexOf(QStringLiteral("/home/u/1.pdf")));
  EXPECT_FALSE(mine.contains(QStringLiteral("НОВЫЕ")));
  // Counts the rows that open a new day. `contains` adds 0 or 1, and `last` still holds the 12th:
  // 13.03 at 1:00 adds 1, 13.03 at 2:00 adds 0, 14.03 without a time adds 1 and the word adds 0,
  // which makes 2.
  int headings = 0;
  for (const char* daten : {"13.03.2024 1:00:00", "13.03.2024 2:00:00", "14.03.2024", "вчера"})
    headings += renderRow(QStringLiteral("9"), QString::fromUtf8(daten), QString(),
                          textm(kPeerA, QStringLiteral("t")), false, kOwnB, folder, &last)
                    .contains(QStringLiteral("contentdata\"><span>"));
  EXPECT_EQ(headings, 2);  // with the first day: three days, three headings
  EXPECT_EQ(pageHead(QString()), QStringLiteral("<style></style><body><div class=\"chat\">"));
  // The scheme is matched in spite of its capitals, and the percent codes are decoded as UTF-8, so
  // the two bytes D0 B6 become the single letter ж.
  EXPECT_EQ(fileLinkPath(QStringLiteral("FileLink:/d/a%20b%22c%D0%B6")), QStringLiteral("/d/a b\"cж"));
}

namespace {

// Fixture with two listed peers. Its helpers judge the page as shown, by its text and its link
// targets, and not by the HTML behind it.
class Chat : public MessengerEnv {
 protected:
  void SetUp() override {
    MessengerEnv::SetUp();
    stand.on(QStringLiteral("/logmess.php"), QStringLiteral("DELMESSUSER"),
             StandInReply::text(QStringLiteral("<DelOk>")));
    stand.on(QStringLiteral("/logmess.php"), QStringLiteral("SEND_MESS_FILE"),
             StandInReply::text(QStringLiteral("<DATEMESS>12.03.2024 9:05:10</DATEMESS>")));
    TFormMain& w = window();
    // NN counts rows from 1 while the table counts from 0, and ALN is the length of the whole
    // list. NN 1 of 2 therefore lands in row 0, the row that choose(0) picks.
    w.WriteGridUser(
        QStringLiteral("<FNM>Иванов</FNM><STU>В сети</STU><UGM>%1</UGM><NN>1</NN><ALN>2</ALN>").arg(kPeerA));
    w.WriteGridUser(
        QStringLiteral("<FNM>Петров</FNM><STU>В сети</STU><UGM>%1</UGM><NN>2</NN><ALN>2</ALN>").arg(kC));
    messenger().read_count_mess_user = 0;
  }
  TFormMain& w() { return window(); }
  QString page() { return w().WebChat->toPlainText(); }
  // setCurrentCell moves the current cell but sends no cellClicked, so the click signal is emitted
  // by hand.
  void choose(int row) {
    w().SGListUsr->setCurrentCell(row, 1);
    emit w().SGListUsr->cellClicked(row, 1);
  }
  // A worker loads the conversation, so the page is polled for the text. A failed ASSERT leaves
  // this helper alone, and the calling test goes on.
  void openAndWait(int row, const QString& expect) {
    choose(row);
    ASSERT_TRUE(waitFor([&] { return page().contains(expect); })) << page().toStdString();
  }
  // Gathers link targets in page order. One link can be split over several fragments when its
  // format changes, hence the removal of duplicates.
  QStringList hrefs() {
    QStringList out;
    for (QTextBlock b = w().WebChat->document()->begin(); b.isValid(); b = b.next())
      for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isAnchor()) out << it.fragment().charFormat().anchorHref();
    out.removeDuplicates();
    return out;
  }
  QString href(const QString& prefix) {
    for (const QString& h : hrefs())
      if (h.startsWith(prefix)) return h;
    return QString();
  }
};

}  // namespace

TEST_F(Chat, OpeningAConversation) {
  deliver(archiveFrom(kPeerA, QStringLiteral("от Иванова 1")), QStringLiteral("1.zip"));
  deliver(archiveFrom(kPeerA, QStringLiteral("от Иванова 2")), QStringLiteral("2.zip"));
  deliver(archiveFrom(kC, QStringLiteral("от Петрова")), QStringLiteral("3.zip"));
  messenger().mess_count = 3;
  w().NewMessHead();

  choose(0);
  EXPECT_TRUE(page().contains(QStringLiteral("Загрузка чата...")));
  ASSERT_TRUE(waitFor([&] { return page().contains(QStringLiteral("от Иванова 2")); }));
  EXPECT_FALSE(page().contains(QStringLiteral("Загрузка чата...")));
  // Each unread row carries its own divider, so two unread messages give two. Reading them takes 2
  // from the 3 unread rows and from mess_count, and the caption follows with 1.
  EXPECT_EQ(page().count(QStringLiteral("НОВЫЕ СООБЩЕНИЯ")), 2);
  EXPECT_EQ(rowCount(QStringLiteral("ReadNot = 1")), 1);
  EXPECT_EQ(int(messenger().mess_count), 1);
  EXPECT_EQ(w().MainPage->tabText(9), QStringLiteral("Мессенджер (Новые сообщения [1])"));
  EXPECT_EQ(w().WebChat->verticalScrollBar()->value(), w().WebChat->verticalScrollBar()->maximum());

  // The reader has to be gone first; otherwise the count of workers after the second click could
  // not tell an old worker from a new one.
  ASSERT_TRUE(waitFor([] { return runningWorkerCount() == 0; }));
  choose(0);  // the same peer: nothing is loaded again, even after the reader has ended
  EXPECT_EQ(runningWorkerCount(), 0);
  EXPECT_TRUE(messenger().MyReadMess_set);
  EXPECT_TRUE(page().contains(QStringLiteral("от Иванова 2")));

  openAndWait(1, QStringLiteral("от Петрова"));
  EXPECT_FALSE(page().contains(QStringLiteral("от Иванова")));
  EXPECT_EQ(rowCount(QStringLiteral("ReadNot = 1")), 0);

  // Showing the tab with the first row current opens that row.
  w().SGListUsr->setCurrentCell(0, 1);
  // The tab widget reports a change only when the index really changes, so tab 0 is selected first
  // to make the switch to 9, the messenger tab, count as one.
  w().MainPage->setCurrentIndex(0);
  w().MainPage->setCurrentIndex(9);
  ASSERT_TRUE(waitFor([&] { return page().contains(QStringLiteral("от Иванова 1")); }));
}

TEST_F(Chat, LinksOfThePage) {
  QTemporaryDir files;
  QFile odd(files.path() + QStringLiteral("/a b\"c.txt"));
  odd.open(QIODevice::WriteOnly);
  odd.write("x");
  odd.close();
  deliver(archiveFrom(
      kPeerA,
      QStringLiteral("смотри http://example.org/ и <img src=\"http://127.0.0.1:%1/x\">").arg(stand.port()),
      {odd.fileName()}));
  openAndWait(0, QStringLiteral("смотри"));
  EXPECT_TRUE(page().contains(QStringLiteral("<img src=")));  // shown as typed

  const QString file = href(QStringLiteral("filelink:"));
  ASSERT_FALSE(file.isEmpty()) << hrefs().join(u' ').toStdString();
  const QString del = href(QStringLiteral("delmess://"));
  ASSERT_FALSE(del.isEmpty());

  // `answer` 0 queues no reply, and an empty `kind` means that the click must make no user
  // interface call at all. Otherwise `kind` and `recorded` give the single expected call and its
  // text.
  struct Case {
    const char* what;
    QString address;
    int answer;
    QString kind, recorded;
  };
  // The day folder comes from the file time that deliver() gives the archive, 14.03.2024, and not
  // from the 12.03.2024 written inside the message.
  const QString received = mess() + u'/' + kPeerA + QStringLiteral("/2024.03.14/a b\"c.txt");
  const QList<Case> cases{
      {"filelink with a blank and a quote", file, 0, QStringLiteral("openFile"), received},
      {"http", QStringLiteral("http://example.org/"), 0, QStringLiteral("openUrl"),
       QStringLiteral("http://example.org/")},
      {"remm", QStringLiteral("remm://1"), 0, QString(), QString()},
      {"delmess answered No", del, UiNo, QStringLiteral("ask"), QStringLiteral("Хотите удалить сообщение?")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.clear();
    stand.clearRequests();
    if (c.answer) ui.enqueueAnswer(c.answer);
    emit w().WebChat->linkClicked(c.address);
    QCoreApplication::processEvents();
    const auto calls = ui.calls();
    if (c.kind.isEmpty()) {
      EXPECT_TRUE(calls.isEmpty());
    } else {
      ASSERT_EQ(calls.size(), 1);
      EXPECT_EQ(calls[0].kind, c.kind);
      EXPECT_EQ(calls[0].text, c.recorded);
    }
    EXPECT_EQ(stand.requestCount(), 0);
    EXPECT_EQ(rowCount(), 1);
  }
  // The last one with the mouse on the real link, as the user clicks it.
  ui.enqueueAnswer(UiYes);
  w().MainPage->setCurrentIndex(9);
  // cursorRect depends on the layout, so the tab must be current and the window shown, with its
  // events processed, before the link's position is looked up.
  w().show();
  QCoreApplication::processEvents();
  QPoint at;
  for (QTextBlock blk = w().WebChat->document()->begin(); blk.isValid() && at.isNull(); blk = blk.next())
    for (auto it = blk.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().anchorHref() == del) {
        QTextCursor cur(w().WebChat->document());
        cur.setPosition(it.fragment().position());
        // The cursor rectangle is a thin strip at the left edge of the first character; 3 pixels
        // to the right puts the point on the link itself.
        at = w().WebChat->cursorRect(cur).center() + QPoint(3, 0);
        break;
      }
  ASSERT_FALSE(at.isNull());
  // A click is a press and a release at the same point. Both go to the viewport, the widget that
  // receives the mouse in a scroll area, and the release reports no button as still held.
  QMouseEvent press(QEvent::MouseButtonPress, at, w().WebChat->viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w().WebChat->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w().WebChat->viewport(), &press);
  QCoreApplication::sendEvent(w().WebChat->viewport(), &release);
  // The request and the removal of the row are finished when sendEvent returns, so they are
  // checked without a wait. The page may still be loading and is waited for.
  ASSERT_EQ(stand.requestCount(), 1);
  EXPECT_EQ(stand.lastRequest().key(), QStringLiteral("DELMESSUSER"));
  EXPECT_EQ(rowCount(), 0);
  ASSERT_TRUE(waitFor([&] { return !page().contains(QStringLiteral("Загрузка")); }));
  EXPECT_FALSE(page().contains(QStringLiteral("смотри")));
}

TEST_F(Chat, ArrivalAppendsAtTheEnd) {
  deliver(archiveFrom(kPeerA, QStringLiteral("старое")), QStringLiteral("1.zip"));
  openAndWait(0, QStringLiteral("старое"));
  messenger().new_read_mess = 1;
  deliver(archiveFrom(kPeerA, QStringLiteral("новое")),
          QStringLiteral("2.zip"));  // from the shown peer: 1052
  // The page's HTML is shared state under chatLock. The lambda returns a copy, so the lock is
  // released before the checks run.
  const QString html = [] {
    QMutexLocker lock(&chatLock());
    return messenger().comp_mess_html;
  }();
  // The old message was unread too and has a divider of its own, so the last divider is the one
  // that counts: it must stand after the old text and before the new one.
  EXPECT_GT(html.lastIndexOf(QStringLiteral("новое")), html.lastIndexOf(QStringLiteral("НОВЫЕ СООБЩЕНИЯ")));
  EXPECT_GT(html.lastIndexOf(QStringLiteral("НОВЫЕ СООБЩЕНИЯ")), html.indexOf(QStringLiteral("старое")));
  EXPECT_TRUE(page().trimmed().endsWith(QStringLiteral("получено")));
  EXPECT_EQ(int(messenger().new_read_mess), 0);
  EXPECT_EQ(rowCount(QStringLiteral("ReadNot = 1")), 0);
}

TEST_F(Chat, SendButtonStates) {
  // `before` is the button's state ahead of the event and `after` the expected one. They differ in
  // the eight cases where the handler has to decide, so a handler that did nothing would fail
  // there; they are equal in the two cases where the state must be left alone.
  struct Case {
    const char* what;
    bool text, files, peer, before;
    std::function<void(TFormMain&)> event;
    bool after;
  };
  auto typed = [](TFormMain& m) { emit m.REWorkEdit->textChanged(); };
  // The files of the case are what the chooser answers.
  auto attach = [this](TFormMain& m) {
    // The case's list is moved to the chooser's queue and emptied, because a file whose name is
    // already attached would be refused. With an empty list nothing is queued.
    const QStringList chosen = messenger().mess_file_mass;
    messenger().mess_file_mass.clear();
    if (!chosen.isEmpty()) ui.enqueueOpenFiles(chosen);
    m.SBAttachFileMessClick();
  };
  auto dots = [](TFormMain& m) { m.SBMessFileClick(); };
  auto remove = [](TFormMain& m) {
    m.LBMessFile->setCurrentRow(0);
    m.LBMessFileKeyDown(Qt::Key_Delete);
  };
  const QList<Case> cases{
      {"typed with a peer", true, false, true, false, typed, true},
      {"typed without a peer", true, false, false, true, typed, false},
      {"attached with a peer", false, true, true, false, attach, true},
      {"attached without a peer keeps the state", false, true, false, true, attach, true},
      {"nothing attached, nothing typed", false, false, true, true, attach, false},
      {"dots with files and a peer", false, true, true, false, dots, true},
      {"dots with files, no peer: unchanged", false, true, false, false, dots, false},
      {"dots without files", true, false, true, true, dots, false},
      {"removed, text left", true, true, false, false, remove, true},
      {"removed the last, nothing typed", false, true, true, true, remove, false},
  };
  QTemporaryDir files;
  const QString f1 = files.path() + QStringLiteral("/1.txt");
  QFile(f1).open(QIODevice::WriteOnly);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFormMain& m = w();
    {
      QMutexLocker lock(&chatLock());
      messenger().outmess_innmess = c.peer ? kPeerA : QString();
    }
    // Unblocked, setPlainText would fire textChanged, and its handler could set the button before
    // the case's own event.
    m.REWorkEdit->blockSignals(true);
    m.REWorkEdit->setPlainText(c.text ? QStringLiteral("текст") : QString());
    m.REWorkEdit->blockSignals(false);
    messenger().mess_file_mass = c.files ? QStringList{f1} : QStringList{};
    m.LBMessFile->clear();
    if (c.files) m.LBMessFile->addItem(QStringLiteral("1.txt"));
    m.SBSendMess->setEnabled(c.before);
    c.event(m);
    EXPECT_EQ(m.SBSendMess->isEnabled(), c.after);
  }
}

TEST_F(Chat, Composer) {
  TFormMain& m = w();
  QTemporaryDir a, b;
  auto make = [](const QString& p) {
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return p;
  };
  const QString one = make(a.path() + QStringLiteral("/one.txt"));
  const QString two = make(a.path() + QStringLiteral("/two.txt"));
  const QString clash = make(b.path() + QStringLiteral("/one.txt"));
  // The path `one` is chosen twice and attached once, without a message, as the exact list of
  // messages below shows. `clash` has another path but the same file name, and that is refused
  // with a message: names must be unique among the attached files.
  ui.enqueueOpenFiles({one, one, two});
  m.SBAttachFileMessClick();
  EXPECT_EQ(messenger().mess_file_mass, (QStringList{one, two}));
  EXPECT_EQ(m.SBMessFile->text(), QStringLiteral("..[2]"));
  ui.enqueueOpenFiles({clash});
  m.SBAttachFileMessClick();
  EXPECT_EQ(messenger().mess_file_mass.size(), 2);
  EXPECT_EQ(ui.texts(QStringLiteral("inform")),
            QStringList{QStringLiteral("Файл с таким именем уже прикреплен:[one.txt]")});

  m.LBMessFile->setCurrentRow(0);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(m.LBMessFile, &del);
  EXPECT_EQ(messenger().mess_file_mass, QStringList{two});
  EXPECT_EQ(m.LBMessFile->count(), 1);
  EXPECT_EQ(m.SBMessFile->text(), QStringLiteral("..[1]"));
  m.LBMessFile->setCurrentRow(0);
  QCoreApplication::sendEvent(m.LBMessFile, &del);
  EXPECT_EQ(m.SBMessFile->text(), QStringLiteral("..."));

  // Ctrl+Enter: with nothing to send, or without a peer, nothing is sent or emptied.
  QKeyEvent ctrlEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
  QCoreApplication::sendEvent(m.REWorkEdit, &ctrlEnter);
  m.REWorkEdit->setPlainText(QStringLiteral("привет"));
  QCoreApplication::sendEvent(m.REWorkEdit, &ctrlEnter);
  EXPECT_EQ(stand.requestCount(), 0);
  EXPECT_EQ(m.REWorkEdit->toPlainText(), QStringLiteral("привет"));

  // While a loader pass runs the send waits and the text stays.
  choose(0);
  ASSERT_TRUE(waitFor([&] { return !page().contains(QStringLiteral("Загрузка чата")); }));
  // The thread is never started: a non-null MyTreadUsrLoad is enough for the send to take a pass
  // as running. The pointer is reset right away, before the real send and before `busy` goes out
  // of scope.
  QThread busy;
  messenger().MyTreadUsrLoad = &busy;
  QCoreApplication::sendEvent(m.REWorkEdit, &ctrlEnter);
  messenger().MyTreadUsrLoad = nullptr;
  EXPECT_EQ(ui.texts(QStringLiteral("inform")).last(),
            QStringLiteral("Подождите пожалуйста идет загрузка сообщений!\n\rПопробуйте чуть позднее!"));
  EXPECT_EQ(stand.requestCount(), 0);

  // A real send: sent, emptied, disabled and appended.
  ui.enqueueOpenFiles({two});
  m.SBAttachFileMessClick();
  ASSERT_TRUE(m.SBSendMess->isEnabled());
  m.SBSendMess->click();
  ASSERT_EQ(stand.requestCount(), 1);
  EXPECT_EQ(stand.lastRequest().key(), QStringLiteral("SEND_MESS_FILE"));
  EXPECT_TRUE(m.REWorkEdit->toPlainText().isEmpty());
  EXPECT_TRUE(messenger().mess_file_mass.isEmpty());
  EXPECT_EQ(m.LBMessFile->count(), 0);
  EXPECT_EQ(m.SBMessFile->text(), QStringLiteral("..."));
  EXPECT_FALSE(m.SBSendMess->isEnabled());
  EXPECT_TRUE(page().contains(QStringLiteral("привет")));
  // A sent file is linked at its own path on this machine, not at a copy in the messenger's
  // folder.
  EXPECT_EQ(href(QStringLiteral("filelink:")), QStringLiteral("filelink:") + two);
}

// Offline, with no one listed, the messenger tab says the service is out of reach
// instead of loading for ever.
TEST_F(MessengerEnv, WithoutTheServiceTheChatSaysSoInsteadOfLoading) {
  struct Offline : ConnectivitySource {
    bool online() const override { return false; }
  } off;
  TFormMain& w = window();
  w.TabSheet13Show();
  EXPECT_FALSE(w.WebChat->toPlainText().contains(QStringLiteral("Не удалось связаться")));
  // From here the offline source answers in place of the fixture's online one. `off` is declared
  // earlier and so outlives the seam that points to it.
  ScopedSeam<ConnectivitySource> seam(&off);
  w.TabSheet13Show();
  EXPECT_TRUE(w.WebChat->toPlainText().startsWith(QStringLiteral("Не удалось связаться с сервисом")))
      << w.WebChat->toPlainText().toStdString();
}
