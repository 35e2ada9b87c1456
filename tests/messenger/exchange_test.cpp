// The messenger's user list, the loader pass and the program end, against the stand-in.
#include <QFileInfo>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeZone>

#include "MessengerEnv.h"
#include "app/Messages.h"
#include "messenger/PingPoller.h"
#include "messenger/UserListDelegate.h"
#include "service/Tags.h"

using namespace tv;
using namespace tv::test;

namespace {

const QString kPath = QStringLiteral("/logmess.php");

// Builds one record of the user list. When STL is filled, its text is what the status column
// shows, as with "был вчера" in the list test.
QString user(const QString& name, const QString& status, const QString& id, const QString& stl = QString()) {
  return QStringLiteral("<FNM>%1</FNM><STU>%2</STU><STL>%3</STL><UGM>%4</UGM><br>")
      .arg(name, status, stl, id);
}

class Exchange : public MessengerEnv {
 protected:
  QString cell(int r, int c) {
    auto* it = window().SGListUsr->item(r, c);
    return it ? it->text() : QString();
  }
  QString caption() { return window().MainPage->tabText(9); }
  // The archive folder the stand-in serves under "/mess/".
  QString served(const QString& name, const QByteArray& bytes, const QDateTime& mtime) {
    QDir().mkpath(serveDir.path());
    QFile f(serveDir.path() + u'/' + name);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.flush();
    f.setFileTime(mtime, QFileDevice::FileModificationTime);
    return f.fileName();
  }
  // Runs one loader pass the way the poller starts it, and waits for its end.
  void pass() {
    // MyTreadUsrLoad returns to null at the end of the pass, so that is what is waited for. A
    // failed ASSERT leaves this helper alone, not the test that calls it.
    ASSERT_TRUE(mess::startLoader());
    ASSERT_TRUE(waitFor([] { return !messenger().MyTreadUsrLoad; }));
  }
  QStringList keys() {
    QStringList out;
    // A request is listed by its method and key, or by its method and path when it has no key, as
    // with the HEAD and GET of an archive.
    for (const auto& r : stand.requests()) out << r.method + u' ' + (r.key().isEmpty() ? r.path : r.key());
    return out;
  }
  QTemporaryDir serveDir;
  const QDateTime stamp{QDate(2024, 3, 13), QTime(8, 30, 0), Qt::UTC};
};

}  // namespace

TEST_F(Exchange, UserListWithRecount) {
  window();
  stand.on(
      kPath, QStringLiteral("STATELOG"),
      StandInReply::text(user(QStringLiteral("Иванов"), QStringLiteral("В сети"), kPeerA) +
                         user(QStringLiteral("Петров"), QStringLiteral("Не в сети"), QStringLiteral("C1"),
                              QStringLiteral("был вчера")) +
                         user(QStringLiteral("Сидоров"), QStringLiteral("В сети"), QStringLiteral("C2"))));
  deliver(archiveFrom(kPeerA, QStringLiteral("1")), QStringLiteral("1.zip"));
  deliver(archiveFrom(kPeerA, QStringLiteral("2")), QStringLiteral("2.zip"));
  ASSERT_EQ(rowCount(QStringLiteral("ReadNot = 1")), 2);
  // The value 1 asks the next list for a recount of unread rows, and the list sets it back to 0.
  // Here the recount finds two rows of kPeerA, so column 4 reads 2 there and 0 for C1, which has
  // none.
  messenger().read_count_mess_user = 1;

  mess::ListMessageWeb();
  const auto r = stand.lastRequest();
  EXPECT_EQ(r.field(QStringLiteral("STATELOG")), QStringLiteral("IDENT-B"));
  EXPECT_EQ(r.header("Accept-Charset"), QStringLiteral("utf-8"));
  ASSERT_EQ(window().SGListUsr->rowCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cell(i, 0), QString::number(i + 1));
  EXPECT_EQ(cell(1, 2), QStringLiteral("был вчера"));
  EXPECT_EQ(cell(0, 3), kPeerA);
  EXPECT_EQ(cell(0, 4), QStringLiteral("2"));
  EXPECT_EQ(cell(1, 4), QStringLiteral("0"));
  EXPECT_EQ(int(messenger().read_count_mess_user), 0);
  EXPECT_EQ(caption(), QStringLiteral("Мессенджер (Новые сообщения [2])"));

  mess::ListMessageWeb();  // no recount: the counts are written "0" again
  EXPECT_EQ(cell(0, 4), QStringLiteral("0"));
  EXPECT_EQ(caption(), QStringLiteral("Мессенджер (Новые сообщения [2])"));

  // A failed list says so and leaves the rows.
  stand.on(kPath, QStringLiteral("STATELOG"), StandInReply::error(500));
  mess::ListMessageWeb();
  EXPECT_TRUE(window().PanelInfo->text().startsWith(QStringLiteral("Не удалось получить данные![")));
  EXPECT_EQ(window().SGListUsr->rowCount(), 3);
  // Offline: no request at all.
  online.on = false;
  stand.clearRequests();
  mess::ListMessageWeb();
  EXPECT_EQ(stand.requestCount(), 0);
}

TEST_F(Exchange, OneLoaderAtATime) {
  window();
  stand.on(kPath, QStringLiteral("STATELOG"), StandInReply::text(QStringLiteral("<NMESS>1</NMESS>")));
  // The answer is held back for 1500 ms, so the first pass is still running when the second list
  // comes in.
  stand.on(kPath, QStringLiteral("LOADMESS"), StandInReply::text(QString()).after(1500));
  messenger().read_count_mess_user = 0;
  mess::ListMessageWeb();
  QThread* first = messenger().MyTreadUsrLoad;
  ASSERT_NE(first, nullptr);
  messenger().read_count_mess_user = 0;
  mess::ListMessageWeb();
  // The second list starts no new loader while the first runs. It leaves read_count_mess_user at
  // 1, although the test had just set it to 0, so the next list will recount.
  EXPECT_EQ(static_cast<QThread*>(messenger().MyTreadUsrLoad), first);
  EXPECT_EQ(int(messenger().read_count_mess_user), 1);
  ASSERT_TRUE(waitFor([] { return !messenger().MyTreadUsrLoad; }));
  int lists = 0;
  for (const auto& r : stand.requests()) lists += r.key() == QStringLiteral("LOADMESS");
  EXPECT_EQ(lists, 1);
}

TEST_F(Exchange, AWholePassStoresAndAnnounces) {
  window().tray_in = true;
  served(QStringLiteral("a1.zip"), archiveFrom(kPeerA, QStringLiteral("первое")), stamp);
  served(QStringLiteral("a2.zip"), archiveFrom(kPeerA, QStringLiteral("второе")), stamp.addSecs(60));
  stand.serveFolder(QStringLiteral("/mess/"), serveDir.path());
  stand.on(kPath, QStringLiteral("LOADMESS"),
           StandInReply::text(QStringLiteral("<LMS>a1.zip</LMS><br><LMS>a2.zip</LMS><br>")));
  stand.on(kPath, QStringLiteral("DELMESS"), StandInReply::text(QStringLiteral("<FD>TRUE</FD>")));
  // Starts at 1 so that the result 3 shows the two new messages being added to the total and not
  // replacing it.
  messenger().mess_count = 1;

  pass();
  // The order matters: each archive is asked for with HEAD and then fetched with GET, and the
  // acknowledgement goes out once, after the last download. Sent earlier, it would confirm
  // archives that are not yet on this disk.
  EXPECT_EQ(keys(), (QStringList{"POST LOADMESS", "HEAD /mess/a1.zip", "GET /mess/a1.zip",
                                 "HEAD /mess/a2.zip", "GET /mess/a2.zip", "POST DELMESS"}));
  const auto ack = stand.lastRequest();
  EXPECT_EQ(ack.field(QStringLiteral("DELMESS")), QStringLiteral("IDENT-B"));
  EXPECT_EQ(ack.field(QStringLiteral("ALLFILES")), QStringLiteral("zip|zip"));
  EXPECT_EQ(rowCount(), 2);
  {
    QSqlQuery q(Db::connection(DbFile::Mess));
    q.exec(QStringLiteral("SELECT daten FROM blockmess ORDER BY Id"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(),
              mess::formatDate(stamp.toLocalTime()));  // the file time was Last-Modified
  }
  // A stored archive is left neither in the message folder nor in the pending one, so a later pass
  // finds nothing there to store a second time.
  EXPECT_TRUE(QDir(mess()).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(QDir(mess::pendingFolder()).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(int(messenger().mess_count), 3);
  EXPECT_EQ(window().MainPage->tabText(9), QStringLiteral("Мессенджер (Новые сообщения [3])"));
  ASSERT_TRUE(window().FPictHintWindow);
  EXPECT_EQ(static_cast<QLabel*>(window().FPictHintWindow)->text(), QStringLiteral("Новых сообщений [2]"));
  EXPECT_EQ(ui.count(QStringLiteral("balloon")), 0);

  // The same while the program is not active: a balloon instead.
  active = false;
  served(QStringLiteral("a3.zip"), archiveFrom(kPeerA, QStringLiteral("третье")), stamp);
  stand.on(kPath, QStringLiteral("LOADMESS"), StandInReply::text(QStringLiteral("<LMS>a3.zip</LMS><br>")));
  pass();
  ASSERT_EQ(ui.count(QStringLiteral("balloon")), 1);
  EXPECT_EQ(ui.calls().last().title, QStringLiteral("Для вас новые сообщения"));
  EXPECT_EQ(ui.calls().last().text, QStringLiteral("Поступило новых сообщений [1]"));
  EXPECT_EQ(rowCount(), 3);
}

TEST_F(Exchange, FailuresLoseNothing) {
  window();
  served(QStringLiteral("a1.zip"), archiveFrom(kPeerA, QStringLiteral("1")), stamp);
  served(QStringLiteral("a2.zip"), archiveFrom(kPeerA, QStringLiteral("2")), stamp);
  stand.serveFolder(QStringLiteral("/mess/"), serveDir.path());
  const QString both = QStringLiteral("<LMS>a1.zip</LMS><br><LMS>a2.zip</LMS><br>");
  stand.on(kPath, QStringLiteral("LOADMESS"), StandInReply::text(both));
  stand.on(kPath, QStringLiteral("DELMESS"), StandInReply::text(QStringLiteral("<FD>TRUE</FD>")));

  {
    SCOPED_TRACE("a GET answered 500");
    // HEAD still succeeds, so the failure falls on the download itself. This answer takes the
    // place of the served file.
    stand.on(QStringLiteral("/mess/a1.zip"), QString(), [](const StandInRequest& r) {
      return r.method == QStringLiteral("GET") ? StandInReply::error(500)
                                               : StandInReply::text(QStringLiteral("x"));
    });
    pass();
    EXPECT_TRUE(window().PanelInfo->text().startsWith(QStringLiteral("Сбой загрузки:[")));
    EXPECT_TRUE(window().PanelInfo->text().endsWith(QStringLiteral("] файла:[a1.zip]")));
    // One entry instead of two: a2.zip was fetched and is acknowledged, while a1.zip is left out
    // so that a later pass can fetch it.
    EXPECT_EQ(stand.lastRequest().field(QStringLiteral("ALLFILES")), QStringLiteral("zip"));
    EXPECT_EQ(rowCount(), 1);
    EXPECT_FALSE(QFileInfo::exists(mess() + QStringLiteral("/a1.zip")));
  }
  {
    SCOPED_TRACE("a failed HEAD ends the pass unacknowledged");
    stand.on(QStringLiteral("/mess/a1.zip"), QString(), StandInReply::error(404));
    // The pass before sent a DELMESS, which would spoil the check below. A failed GET skips one
    // archive and goes on to the next, but a failed HEAD stops the pass before a2.zip is asked
    // for.
    stand.clearRequests();
    pass();
    EXPECT_FALSE(keys().contains(QStringLiteral("POST DELMESS")));
    EXPECT_FALSE(keys().contains(QStringLiteral("HEAD /mess/a2.zip")));
  }
  stand.on(QStringLiteral("/mess/a1.zip"), QString(), [this](const StandInRequest& r) {
    QFile f(serveDir.path() + QStringLiteral("/a1.zip"));
    f.open(QIODevice::ReadOnly);
    return r.method == QStringLiteral("GET") ? StandInReply::raw(f.readAll(), "application/zip")
                                             : StandInReply::text(QString());
  });
  {
    SCOPED_TRACE("FD FALSE, then TRUE");
    // With FALSE the service has not confirmed the acknowledgement. Nothing is stored yet, since
    // the same archives may be listed again and would then come in twice; they wait in the message
    // folder.
    stand.on(kPath, QStringLiteral("DELMESS"), StandInReply::text(QStringLiteral("<FD>FALSE</FD>")));
    pass();
    EXPECT_EQ(rowCount(), 1);
    EXPECT_TRUE(QFileInfo::exists(mess() + QStringLiteral("/a1.zip")));
    EXPECT_TRUE(QFileInfo::exists(mess() + QStringLiteral("/a2.zip")));
    // A downloaded archive is the user's alone, and keeps the service's time.
    const QFileInfo got(mess() + QStringLiteral("/a2.zip"));
    EXPECT_EQ(
        got.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
        QFile::Permissions());
    // a2.zip is the one checked because it still comes from the served folder with its file time,
    // while a1.zip is answered by the handler above.
    EXPECT_EQ(got.lastModified().toUTC(), stamp);
    stand.on(kPath, QStringLiteral("DELMESS"), StandInReply::text(QStringLiteral("<FD>TRUE</FD>")));
    pass();
    EXPECT_EQ(rowCount(), 3);  // each exactly once
  }
  {
    SCOPED_TRACE("a store that refuses rows during an acknowledged pass");
    QSqlQuery q(Db::connection(DbFile::Mess));
    // The trigger is part of the database, so it also stops inserts made over another connection.
    // The service has already confirmed the acknowledgement and may not offer the archives again,
    // so the pending folder must keep both.
    ASSERT_TRUE(
        q.exec(QStringLiteral("CREATE TRIGGER readonly BEFORE INSERT ON blockmess BEGIN SELECT RAISE(ABORT, "
                              "'только чтение'); END")));
    pass();
    EXPECT_EQ(rowCount(), 3);
    EXPECT_EQ(QDir(mess::pendingFolder()).entryList(QDir::Files).size(), 2);
    ASSERT_TRUE(q.exec(QStringLiteral("DROP TRIGGER readonly")));
    // With an empty list nothing is downloaded, so the two new rows, 3 + 2 = 5, can come from the
    // pending folder alone.
    stand.on(kPath, QStringLiteral("LOADMESS"), StandInReply::text(QString()));
    pass();
    EXPECT_EQ(rowCount(), 5);
    EXPECT_TRUE(QDir(mess::pendingFolder()).entryList(QDir::Files).isEmpty());
  }
}

TEST_F(Exchange, HostileNamesAndFailedLists) {
  window();
  // Joined to the message folder, ../x would point at x in the data folder above it, which is the
  // path checked below. The name is refused before a HEAD is sent, and with nothing fetched there
  // is no acknowledgement.
  stand.on(kPath, QStringLiteral("LOADMESS"), StandInReply::text(QStringLiteral("<LMS>../x</LMS><br>")));
  pass();
  EXPECT_EQ(keys(), QStringList{"POST LOADMESS"});
  EXPECT_FALSE(QFileInfo::exists(data() + QStringLiteral("/x")));

  stand.on(kPath, QStringLiteral("LOADMESS"), StandInReply::error(500));
  pass();
  EXPECT_TRUE(window().PanelInfo->text().startsWith(QStringLiteral("Не удалось получить данные![")));

  online.on = false;
  stand.clearRequests();
  pass();
  EXPECT_EQ(stand.requestCount(), 0);
}

TEST_F(Exchange, ProgramEndsWithALoaderHeldByAHead) {
  window();
  // These answers lead step by step to the hang: the ping is answered, the list reports a message,
  // the loader gets one name, and the HEAD for it stays open.
  stand.on(QStringLiteral("*"), QStringLiteral("RINGPING"), StandInReply::text(QStringLiteral("PING Ok")));
  stand.on(kPath, QStringLiteral("STATELOG"), StandInReply::text(QStringLiteral("<NMESS>1</NMESS>")));
  stand.on(kPath, QStringLiteral("LOADMESS"), StandInReply::text(QStringLiteral("<LMS>a.zip</LMS><br>")));
  stand.on(QStringLiteral("/mess/a.zip"), QString(), StandInReply::hang());
  startPingPoller();
  // Closing before the HEAD has arrived would not test a held loader, so the wait is for that very
  // request.
  ASSERT_TRUE(waitFor([this] {
    for (const auto& r : stand.requests())
      if (r.method == QStringLiteral("HEAD")) return true;
    return false;
  }));
  QElapsedTimer t;
  t.start();
  window().FormClose();
  // The limit shows that closing cuts the open request short instead of waiting for an answer that
  // does not come, and the count shows that no worker outlives it.
  EXPECT_LT(t.elapsed(), 1500);
  EXPECT_EQ(runningWorkerCount(), 0);
}

namespace {

// What was painted, in painting order. The order matters for the fills: a later one covers an
// earlier one, so the tests look at the last.
struct Painted {
  QList<QPair<QRectF, QColor>> fills;
  QList<QPair<QPointF, QImage>> images;
  QStringList texts;
};

// A paint device that records what is painted on it.
class Recorder : public QPaintDevice {
 public:
  struct Engine : QPaintEngine {
    // AllFeatures makes QPainter hand its operations to this engine instead of emulating some of
    // them through others, so that text arrives as text and an image as an image.
    Engine() : QPaintEngine(AllFeatures) {}
    Painted got;
    QBrush brush;
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& s) override {
      // The state's brush is to be read only when its dirty flag is set, so the last one is kept
      // for the rectangles that follow.
      if (s.state() & DirtyBrush) brush = s.brush();
    }
    void drawRects(const QRectF* rects, int n) override {
      for (int i = 0; i < n; ++i) got.fills.append({rects[i], brush.color()});
    }
    void drawRects(const QRect* rects, int n) override {
      for (int i = 0; i < n; ++i) got.fills.append({QRectF(rects[i]), brush.color()});
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF& r, const QImage& img, const QRectF&, Qt::ImageConversionFlags) override {
      got.images.append({r.topLeft(), img});
    }
    void drawTextItem(const QPointF&, const QTextItem& item) override { got.texts << item.text(); }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    Type type() const override { return User; }
  };
  QPaintEngine* paintEngine() const override { return &engine; }
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return 600;
      case PdmHeight:
        return 200;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        // Qt divides this value by the same scale, so returning it gives a ratio of 1; a plain 1
        // would give nearly 0.
        return int(QPaintDevice::devicePixelRatioFScale());
      default:
        return 1;
    }
  }
  mutable Engine engine;
};

}  // namespace

TEST_F(Exchange, UserListDrawing) {
  TFormMain& w = window();
  // ALN announces 3 rows but two records are written, which leaves row 2 without a name for the
  // last check.
  for (const QString& rec :
       {user(QStringLiteral("Иванов"), QStringLiteral("В сети"), kPeerA) + "<NN>1</NN><ALN>3</ALN>",
        user(QStringLiteral("Петров"), QStringLiteral("Не в сети"), QStringLiteral("C1"),
             QStringLiteral("нет")) +
            "<NN>2</NN><ALN>3</ALN>"})
    w.WriteGridUser(rec);
  // Column 4 holds the unread count, which the delegate adds to the name as "(3)". The second row
  // is given no count here and shows the bare name.
  w.SGListUsr->item(0, 4)->setText(QStringLiteral("3"));
  auto* delegate = w.SGListUsr->itemDelegate();
  auto paint = [&](int row, int col, bool selected) {
    Recorder dev;
    QPainter p(&dev);
    QStyleOptionViewItem opt;
    opt.initFrom(w.SGListUsr);
    opt.rect = QRect(10, 20 * row, 200, 20);
    opt.state = selected ? QStyle::State_Selected | QStyle::State_Enabled : QStyle::State_Enabled;
    delegate->paint(&p, opt, w.SGListUsr->model()->index(row, col));
    p.end();
    return dev.engine.got;
  };
  const auto online = paint(0, 1, true);
  ASSERT_FALSE(online.fills.isEmpty());
  EXPECT_EQ(online.fills.last().second, TUserListDelegate::moneyGreen());
  ASSERT_EQ(online.images.size(), 1);
  // Row 0 is painted with its corner at (10, 0), so the picture sits 3 pixels in from the cell's
  // left and top edges.
  EXPECT_EQ(online.images[0].first, QPointF(13, 3));
  EXPECT_EQ(online.images[0].second, w.OnLime);
  EXPECT_EQ(online.texts.join(QString()), QStringLiteral("Иванов(3)"));

  const auto offline = paint(1, 1, false);
  ASSERT_EQ(offline.images.size(), 1);
  EXPECT_EQ(offline.images[0].second, w.NotOnLime);
  EXPECT_NE(offline.fills.last().second, TUserListDelegate::moneyGreen());
  EXPECT_EQ(offline.texts.join(QString()), QStringLiteral("Петров"));
  EXPECT_EQ(paint(1, 2, false).texts.join(QString()), QStringLiteral("нет"));
  EXPECT_TRUE(paint(2, 1, true).texts.isEmpty());  // a row without a name stays empty
}
