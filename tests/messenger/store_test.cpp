// The message store: two workstations (A and B) on their own data roots exchange
// messages through the stand-in service; what each stores, links and refuses.
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "app/Db.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "common/Cp1251.h"
#include "common/Seams.h"
#include "messenger/MessageStore.h"
#include "messenger/MessengerGlobals.h"
#include "service/Tags.h"
#include "support/StandIn.h"
#include "support/UiRecorder.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace tv;
using namespace tv::mess;
using tv::test::StandIn;
using tv::test::StandInReply;

namespace {

const QString kA = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kB = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

struct FixedClock : ClockSource {
  QDateTime at;
  QDateTime now() const override { return at; }
};
struct Online : ConnectivitySource {
  bool on = true;
  bool online() const override { return on; }
};

struct Peer {
  QTemporaryDir root;
  QString id;
  QString ident;
  QString data() const { return root.path() + QStringLiteral("/Brelmond"); }
  QString mess() const { return data() + QStringLiteral("/MessFiles"); }
};

QString py(const QString& script, const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// HMAC-SHA256 as Python's hmac computes it; data is passed as UTF-8 hex so that CR LF
// and Cyrillic reach it unchanged.
QString pyHmac(const QString& key, const QString& data) {
  return py(
      QStringLiteral(
          "import hmac,hashlib,sys;"
          "print(hmac.new(sys.argv[1].encode(),bytes.fromhex(sys.argv[2]),hashlib.sha256).hexdigest())"),
      {key, QString::fromLatin1(data.toUtf8().toHex())});
}

// An archive of given entries, names as given (also hostile ones).
QByteArray zipOf(const QList<QPair<QString, QByteArray>>& entries) {
  QTemporaryDir d;
  const QString path = d.path() + QStringLiteral("/a.zip");
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE, &err);
  QList<QByteArray> keep;
  for (const auto& [name, bytes] : entries) {
    keep << bytes;
    zip_source_t* s = zip_source_buffer(z, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
    zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
  }
  zip_close(z);
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// Stands in for the main window: records the messages sent to it.
struct MainRecorder : QObject, MessageWindow {
  QList<WindowMessage> got;
  MainRecorder() { registerTarget(Target::Main, this); }
  void dispatch(const WindowMessage& m) override { got << m; }
  QStringList texts(int number) const {
    QStringList out;
    for (const auto& m : got)
      if (m.number == number) out << m.text;
    return out;
  }
};

struct StoredRow {
  qint64 id = 0;
  QString hashb, daten, textm, outm, innm, hashe, hashmess;
  int readNot = -1;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a.id = kA;
    a.ident = QStringLiteral("IDENT-A");
    b.id = kB;
    b.ident = QStringLiteral("IDENT-B");
    clock.at = QDateTime(QDate(2024, 3, 12), QTime(9, 5, 7));
    messenger() = MessengerGlobals{};
    shell().start.pathuser = QStringLiteral("/Brelmond");
    stand.useAsService();
    stand.on(QStringLiteral("/logmess.php"), QStringLiteral("SEND_MESS_FILE"),
             StandInReply::text(QStringLiteral("<DATEMESS>12.03.2024 9:05:10</DATEMESS>")));
    stand.on(QStringLiteral("/logmess.php"), QStringLiteral("DELMESSUSER"),
             StandInReply::text(QStringLiteral("<DelOk>")));
  }
  void TearDown() override {
    messenger() = MessengerGlobals{};
    qunsetenv("TARVELIN_DATA_ROOT");
  }

  void use(const Peer& p) {
    qputenv("TARVELIN_DATA_ROOT", p.root.path().toLocal8Bit());
    QDir().mkpath(p.mess());
    auto& id = shell().identity;
    id.global_mess = p.id;
    id.global_ident = p.ident;
    id.str_mess_connect = p.data() + QStringLiteral("/local_mess.sqlite");
  }

  // A sends to `to`; returns the uploaded archive ("" when nothing was uploaded).
  QByteArray send(Peer& from, const Peer& to, const QString& text, const QStringList& files = {}) {
    use(from);
    const int before = stand.requestCount();
    messenger().mess_file_mass = files;
    InsertOutMessLocal(to.id, text);
    messenger().mess_file_mass.clear();
    if (stand.requestCount() == before) return QByteArray();
    const auto r = stand.lastRequest();
    return r.files.isEmpty() ? QByteArray() : r.files.first().content;
  }

  Receipt receive(Peer& at, const QByteArray& archive, const QString& name = QStringLiteral("m1.zip"),
                  const QDateTime& mtime = QDateTime(QDate(2024, 3, 14), QTime(10, 0, 0))) {
    use(at);
    const QString path = at.mess() + u'/' + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(archive);
    f.flush();
    f.setFileTime(mtime, QFileDevice::FileModificationTime);
    f.close();
    return InsertInMessLocal(name);
  }

  // A message from `from` to the store `to` as a peer would write it.
  QByteArray craft(const QString& sender, const QString& to, const QString& text, const QString& names,
                   const QList<QPair<QString, QByteArray>>& files = {}, const QString& hmes = QString()) {
    const QString t = carriedText(text);
    const QString file = composeMessageFile(t, QStringLiteral("12.03.2024 9:05:07"), sender, names,
                                            hmes.isEmpty() ? hmac(to, t) : hmes);
    QList<QPair<QString, QByteArray>> entries{{to + QStringLiteral(".txt"), tv::cp1251::encode(file)}};
    return zipOf(entries + files);
  }

  QList<StoredRow> rows(const Peer& p) {
    use(p);
    QList<StoredRow> out;
    QSqlQuery q(Db::connection(DbFile::Mess));
    q.exec(QStringLiteral(
        "SELECT Id, hashb, daten, textm, outm, innm, hashe, hashmess, ReadNot FROM blockmess ORDER BY Id"));
    while (q.next()) {
      StoredRow r;
      r.id = q.value(0).toLongLong();
      r.hashb = q.value(1).toString();
      r.daten = q.value(2).toString();
      r.textm = q.value(3).toString();
      r.outm = q.value(4).toString();
      r.innm = q.value(5).toString();
      r.hashe = q.value(6).toString();
      r.hashmess = q.value(7).toString();
      r.readNot = q.value(8).toInt();
      out << r;
    }
    return out;
  }

  QString attachment(const QString& name, const QByteArray& bytes = "content") {
    const QString path = files.path() + u'/' + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }

  Peer a, b;
  QTemporaryDir files;
  FixedClock clock;
  Online online;
  UiRecorder ui;
  ScopedSeam<ClockSource> clockSeam{&clock};
  ScopedSeam<ConnectivitySource> onlineSeam{&online};
  ScopedSeam<UiSource> uiSeam{&ui};
  MainRecorder main;
  StandIn stand;
};

QByteArray fixture(const char* name) {
  QFile f(QStringLiteral(TV_SOURCE_DIR "/tests/messenger/fixtures/") + QString::fromLatin1(name));
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

QByteArray entry(const QByteArray& archive, const QString& name) {
  QTemporaryDir d;
  QFile z(d.path() + QStringLiteral("/x.zip"));
  z.open(QIODevice::WriteOnly);
  z.write(archive);
  z.close();
  const Extraction x = extractArchive(z.fileName(), d.path() + QStringLiteral("/out"));
  QFile f(d.path() + QStringLiteral("/out/") + name);
  f.open(QIODevice::ReadOnly);
  return x.ok ? f.readAll() : QByteArray();
}

}  // namespace

TEST_F(StoreTest, KnownMessageGivesTheFixtureAndPythonsHashes) {
  const QByteArray archive =
      send(a, b, QStringLiteral("Привет,\nмир ✓"), {attachment(QStringLiteral("счёт.xlsx"))});
  ASSERT_FALSE(archive.isEmpty());
  const QByteArray file = entry(archive, kB + QStringLiteral(".txt"));
  EXPECT_EQ(file, fixture("known_message.txt"));
  EXPECT_EQ(entry(archive, QStringLiteral("счёт.xlsx")), QByteArray("content"));

  const QString f = tv::cp1251::decode(file) + QStringLiteral("\r\n");
  const QString t = QStringLiteral("Привет,\r\nмир ?");
  const QString d = QStringLiteral("12.03.2024 9:05:07");
  const QString hmes = pyHmac(kB, t);
  const QString hashmess = pyHmac(kB, kA + kB + t);
  const QString hashb = pyHmac(kA, f);
  const QString hashe = pyHmac(kA, hashb + d + f + kA + kB);
  ASSERT_EQ(hmes.size(), 64);
  EXPECT_TRUE(tv::cp1251::decode(file).contains(QStringLiteral("<HMES>") + hmes + QStringLiteral("</HMES>")));
  EXPECT_EQ(stand.lastRequest().field(QStringLiteral("HASH_TEXTM")), hashmess);

  const auto sent = rows(a);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].hashmess, hashmess);
  EXPECT_EQ(sent[0].hashb, hashb);
  EXPECT_EQ(sent[0].hashe, hashe);
  EXPECT_EQ(sent[0].daten, QStringLiteral("12.03.2024 9:05:10"));
  EXPECT_TRUE(sent[0].textm.contains(QStringLiteral("<FILES>") + files.path() +
                                     QStringLiteral("/счёт.xlsx<br></FILES>")));

  // B computes the same values from what it received.
  ASSERT_EQ(receive(b, archive), Receipt::Stored);
  const auto got = rows(b);
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].hashmess, hashmess);
  EXPECT_EQ(got[0].hashb, hashb);
  EXPECT_EQ(got[0].hashe, hashe);
  EXPECT_EQ(got[0].textm, f);
}

TEST_F(StoreTest, RoundTripChainsBothDirectionsAlike) {
  const QByteArray m1 = send(a, b, QStringLiteral("один"));
  const auto req = stand.lastRequest();
  EXPECT_EQ(req.path, QStringLiteral("/logmess.php"));
  EXPECT_EQ(req.key(), QStringLiteral("SEND_MESS_FILE"));
  EXPECT_EQ(req.field(QStringLiteral("SEND_MESS_FILE")), a.ident);
  ASSERT_EQ(req.files.size(), 1);
  EXPECT_EQ(req.files[0].name, QStringLiteral("mnf"));
  EXPECT_EQ(req.files[0].contentType, QStringLiteral("application/zip"));
  EXPECT_EQ(req.header("Accept-Charset"), QStringLiteral("utf-8"));
  EXPECT_TRUE(
      tv::cp1251::decode(entry(m1, kB + QStringLiteral(".txt"))).contains(QStringLiteral("<FILES></FILES>")));

  const QByteArray m2 = send(a, b, QStringLiteral("один"));
  const QByteArray r1 = send(b, a, QStringLiteral("ответ"));
  const QByteArray r2 = send(b, a, QString(), {attachment(QStringLiteral("отчёт.pdf"), "pdf")});
  ASSERT_FALSE(r2.isEmpty());  // a blank text with a file is sent
  EXPECT_EQ(receive(b, m1, QStringLiteral("1.zip")), Receipt::Stored);
  EXPECT_EQ(receive(b, m2, QStringLiteral("2.zip")), Receipt::Stored);
  EXPECT_EQ(receive(a, r1, QStringLiteral("3.zip")), Receipt::Stored);
  EXPECT_EQ(receive(a, r2, QStringLiteral("4.zip")), Receipt::Stored);

  // On each side: [own sends..., received...] in the order above.
  const auto atA = rows(a);
  const auto atB = rows(b);
  ASSERT_EQ(atA.size(), 4);
  ASSERT_EQ(atB.size(), 4);
  for (const auto& side : {atA, atB}) {
    EXPECT_EQ(side[1].hashb, side[0].hashe);
    EXPECT_EQ(side[3].hashb, side[2].hashe);
  }
  // A's sends are B's receipts, and the other way round, link for link.
  for (int i : {0, 1}) {
    EXPECT_EQ(atA[i].hashe, atB[i + 2].hashe);
    EXPECT_EQ(atB[i].hashe, atA[i + 2].hashe);
  }
  EXPECT_EQ(atA[0].hashmess, atA[1].hashmess);  // the same text twice
  EXPECT_NE(atA[0].hashe, atA[1].hashe);
  EXPECT_TRUE(QFileInfo::exists(a.mess() + u'/' + kB + QStringLiteral("/2024.03.14/отчёт.pdf")));
  EXPECT_TRUE(atA[3].textm.contains(QStringLiteral("<TEXTM></TEXTM>")));
  EXPECT_EQ(atA[3].daten, QStringLiteral("14.03.2024 10:00:00"));
  // Nothing of the send is left behind.
  EXPECT_FALSE(QFileInfo::exists(a.mess() + u'/' + kB + QStringLiteral(".zip")));
  EXPECT_FALSE(QFileInfo::exists(a.mess() + u'/' + kB + QStringLiteral(".txt")));
  EXPECT_FALSE(QFileInfo::exists(a.mess() + QStringLiteral("/4.zip")));
}

TEST_F(StoreTest, RefusalsAndHostileNames) {
  struct Case {
    const char* what;
    QByteArray archive;
    Receipt expected;
  };
  const QByteArray x = "x";
  const QList<Case> cases{
      {"tampered HMES",
       craft(kA, kB, QStringLiteral("текст"), QStringLiteral("f.txt<br>"), {{"f.txt", x}}, QString(64, u'0')),
       Receipt::Refused},
      {"OUTM that climbs", craft(QStringLiteral("../../x"), kB, QStringLiteral("t"), QString()),
       Receipt::Refused},
      {"OUTM that is no id",
       craft(QStringLiteral("0123456789abcdef0123456789abcdef"), kB, QStringLiteral("t"), QString()),
       Receipt::Refused},
      {"no text file", zipOf({{"other.txt", x}}), Receipt::Refused},
      {"no archive at all", QByteArray("<html>not found</html>"), Receipt::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(receive(b, c.archive), c.expected);
    EXPECT_TRUE(rows(b).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(b.mess() + QStringLiteral("/m1.zip")));
    EXPECT_TRUE(QDir(b.mess() + QStringLiteral("/Temp")).entryList(QDir::Files).isEmpty());
  }

  // An entry that climbs lands in Temp under its base name; list names that are no
  // plain names are skipped; the message itself is stored.
  const QByteArray hostile = craft(kA, kB, QStringLiteral("t"), QStringLiteral("../x<br>a/b<br>ok.txt<br>"),
                                   {{"../../x", x}, {"ok.txt", x}});
  ASSERT_EQ(receive(b, hostile), Receipt::Stored);
  EXPECT_TRUE(QFileInfo::exists(b.mess() + QStringLiteral("/Temp/x")));
  EXPECT_FALSE(QFileInfo::exists(b.root.path() + QStringLiteral("/x")));
  EXPECT_FALSE(QFileInfo::exists(b.data() + QStringLiteral("/x")));
  EXPECT_TRUE(QFileInfo::exists(b.mess() + u'/' + kA + QStringLiteral("/2024.03.14/ok.txt")));
  const auto stored = rows(b);
  ASSERT_EQ(stored.size(), 1);
  EXPECT_TRUE(stored[0].textm.contains(QStringLiteral("<FILES>ok.txt<br></FILES>")));

  // Tags typed into a text neither change the sender nor cut the text.
  const QString typed = QStringLiteral("<OUTM>") + kB + QStringLiteral("</OUTM> и </TEXTM> <DATE>");
  const QByteArray tricky = send(a, b, typed);
  ASSERT_EQ(receive(b, tricky, QStringLiteral("m2.zip")), Receipt::Stored);
  const auto after = rows(b);
  ASSERT_EQ(after.size(), 2);
  EXPECT_EQ(after[1].outm, kA);
  MessageFields f;
  ASSERT_TRUE(parseMessageFile(after[1].textm, &f));
  EXPECT_EQ(f.text, typed);
  EXPECT_EQ(f.sender, kA);
}

TEST_F(StoreTest, SameNameOnOneDayKeepsBothFiles) {
  const QByteArray m1 = send(a, b, QStringLiteral("первый"), {attachment(QStringLiteral("a.xlsx"), "one")});
  const QByteArray m2 = send(a, b, QStringLiteral("второй"), {attachment(QStringLiteral("a.xlsx"), "two")});
  ASSERT_EQ(receive(b, m1, QStringLiteral("1.zip")), Receipt::Stored);
  ASSERT_EQ(receive(b, m2, QStringLiteral("2.zip")), Receipt::Stored);
  const QString day = b.mess() + u'/' + kA + QStringLiteral("/2024.03.14/");
  auto read = [](const QString& p) {
    QFile f(p);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  };
  EXPECT_EQ(read(day + QStringLiteral("a.xlsx")), QByteArray("one"));
  EXPECT_EQ(read(day + QStringLiteral("a (2).xlsx")), QByteArray("two"));
  auto stored = rows(b);
  ASSERT_EQ(stored.size(), 2);
  EXPECT_TRUE(stored[0].textm.contains(QStringLiteral("<FILES>a.xlsx<br></FILES>")));
  EXPECT_TRUE(stored[1].textm.contains(QStringLiteral("<FILES>a (2).xlsx<br></FILES>")));

  messenger().outmess_innmess = kA;
  EXPECT_TRUE(DeleteMessageBase(QString::number(stored[1].id)));
  EXPECT_TRUE(QFileInfo::exists(day + QStringLiteral("a.xlsx")));
  EXPECT_FALSE(QFileInfo::exists(day + QStringLiteral("a (2).xlsx")));
  EXPECT_EQ(rows(b).size(), 1);
}

TEST_F(StoreTest, UnreadStateFollowsTheSelectedPeer) {
  const QByteArray m1 = send(a, b, QStringLiteral("1"));
  const QByteArray m2 = send(a, b, QStringLiteral("2"));
  auto& m = messenger();
  m.mess_active = kA;
  m.mess_count = 3;
  m.read_count_mess_user = 0;
  ASSERT_EQ(receive(b, m1, QStringLiteral("1.zip")), Receipt::Stored);
  EXPECT_EQ(rows(b)[0].readNot, 0);
  EXPECT_EQ(int(m.mess_count), 2);
  ASSERT_EQ(main.texts(kMsgMyLoadMessUser).size(), 1);  // shown in the open chat at once
  EXPECT_TRUE(main.texts(kMsgMyLoadMessUser)[0].startsWith(
      QStringLiteral("<IDM>1</IDM><DATEOUT>14.03.2024 10:00:00</DATEOUT>")));
  EXPECT_EQ(int(m.read_count_mess_user), 0);

  m.mess_active = kB;  // somebody else is selected
  ASSERT_EQ(receive(b, m2, QStringLiteral("2.zip")), Receipt::Stored);
  EXPECT_EQ(rows(b)[1].readNot, 1);
  EXPECT_EQ(int(m.mess_count), 2);
  EXPECT_EQ(int(m.read_count_mess_user), 1);
  EXPECT_EQ(main.texts(kMsgMyLoadMessUser).size(), 1);
}

TEST_F(StoreTest, DeletionOnTheServiceThenLocally) {
  const QByteArray in = send(a, b, QStringLiteral("входящее"), {attachment(QStringLiteral("in.txt"))});
  ASSERT_EQ(receive(b, in), Receipt::Stored);
  const QString own = attachment(QStringLiteral("mine.txt"));
  send(b, a, QStringLiteral("исходящее"), {own});
  const auto stored = rows(b);
  ASSERT_EQ(stored.size(), 2);
  messenger().outmess_innmess = kA;

  // Refusals keep the row.
  for (const char* reply : {"<err>x</err>", "<DelOk><err>x</err>"}) {
    stand.on(QStringLiteral("/logmess.php"), QStringLiteral("DELMESSUSER"),
             StandInReply::text(QString::fromUtf8(reply)));
    ui.clear();
    EXPECT_FALSE(DeleteMessageBase(QString::number(stored[0].id)));
    EXPECT_EQ(ui.texts(QStringLiteral("inform")),
              QStringList{QStringLiteral("Произошла ошибка сообщение не удалено![x]")});
    EXPECT_EQ(rows(b).size(), 2);
  }
  const auto del = stand.lastRequest();
  EXPECT_EQ(del.field(QStringLiteral("DELMESSUSER")), b.ident);
  EXPECT_EQ(del.field(QStringLiteral("HASHMESS")), stored[0].hashmess);
  EXPECT_EQ(del.field(QStringLiteral("HASHOUT")), kA);

  stand.on(QStringLiteral("/logmess.php"), QStringLiteral("DELMESSUSER"),
           StandInReply::text(QStringLiteral("<DelOk>")));
  const QString received = b.mess() + u'/' + kA + QStringLiteral("/2024.03.14/in.txt");
  ASSERT_TRUE(QFileInfo::exists(received));
  EXPECT_TRUE(DeleteMessageBase(QString::number(stored[0].id)));
  EXPECT_FALSE(QFileInfo::exists(received));
  EXPECT_TRUE(DeleteMessageBase(QString::number(stored[1].id)));
  EXPECT_TRUE(QFileInfo::exists(own));  // the user's own file stays
  EXPECT_TRUE(rows(b).isEmpty());
  EXPECT_EQ(ui.texts(QStringLiteral("inform")).last(), QStringLiteral("Сообщение удалено!"));
}

TEST_F(StoreTest, SendReplies) {
  use(a);
  const QString zip = attachment(QStringLiteral("x.zip"));
  struct Case {
    const char* what;
    QString path, hash;
    StandInReply reply;
    bool offline;
    QString expected;  // "*" = the reply itself
  };
  const QList<Case> cases{
      {"no sender", QString(), QString(), StandInReply::text(""), false, QStringLiteral("Нет отправителя!")},
      {"no archive", files.path() + QStringLiteral("/none.zip"), QStringLiteral("h"), StandInReply::text(""),
       false, QString()},
      {"offline", zip, QStringLiteral("h"), StandInReply::text(""), true,
       QStringLiteral("Нет соединения с интернетом!")},
      {"transport error", zip, QStringLiteral("h"), StandInReply::error(500), false,
       QStringLiteral("Ошибка отправки сообщения:[")},
      {"empty reply", zip, QStringLiteral("h"), StandInReply::text(""), false,
       QStringLiteral("Сервер:[Не вернул ответ]")},
      {"success", zip, QStringLiteral("h"), StandInReply::text("<DATEMESS>d</DATEMESS>"), false,
       QStringLiteral("*")},
      {"service error", zip, QStringLiteral("h"), StandInReply::text("<err>полно</err>"), false,
       QStringLiteral("Ошибка на сервере:[полно]")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stand.on(QStringLiteral("/logmess.php"), QStringLiteral("SEND_MESS_FILE"), c.reply);
    online.on = !c.offline;
    stand.clearRequests();
    const QString got = SendMessFile(c.path, c.hash);
    if (c.expected == QStringLiteral("*"))
      EXPECT_EQ(got, QStringLiteral("<DATEMESS>d</DATEMESS>"));
    else if (c.expected.endsWith(u'['))
      EXPECT_TRUE(got.startsWith(c.expected)) << got.toStdString();
    else
      EXPECT_EQ(got, c.expected);
    const bool sent = !c.offline && !c.path.isEmpty() && QFileInfo::exists(c.path);
    EXPECT_EQ(stand.requestCount(), sent ? 1 : 0);
  }
  online.on = true;
}

TEST_F(StoreTest, DeleteReplies) {
  use(a);
  struct Case {
    const char* what;
    StandInReply reply;
    bool offline;
    QString expected;
  };
  const QList<Case> cases{
      {"offline", StandInReply::text(""), true, QStringLiteral("Нет соединения с интернетом!")},
      {"transport error", StandInReply::error(500), false, QStringLiteral("При удаление возникла ошибка![")},
      {"empty", StandInReply::text(""), false,
       QStringLiteral("Сервер не вернул ответ или неправильный hash!")},
      {"success", StandInReply::text("<DelOk>"), false, QStringLiteral("DelOk")},
      {"error", StandInReply::text("<err>нет</err>"), false, QStringLiteral("нет")},
      {"both", StandInReply::text("<DelOk><err>нет</err>"), false, QStringLiteral("нет")},
      {"neither", StandInReply::text("что-то"), false, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stand.on(QStringLiteral("/logmess.php"), QStringLiteral("DELMESSUSER"), c.reply);
    online.on = !c.offline;
    const QString got = DellMessUser(QStringLiteral("h"), kB);
    if (c.expected.endsWith(u'['))
      EXPECT_TRUE(got.startsWith(c.expected)) << got.toStdString();
    else
      EXPECT_EQ(got, c.expected);
  }
  online.on = true;
  const auto r = stand.lastRequest();
  EXPECT_EQ(r.fields.size(), 3);
  EXPECT_EQ(r.header("Accept-Charset"), QStringLiteral("utf8"));
}

TEST_F(StoreTest, NothingIsLostWhenTheStoreRefusesRows) {
  auto lock = [this](const Peer& p) {
    use(p);
    QSqlQuery q(Db::connection(DbFile::Mess));
    ASSERT_TRUE(
        q.exec(QStringLiteral("CREATE TRIGGER readonly BEFORE INSERT ON blockmess BEGIN SELECT RAISE(ABORT, "
                              "'только чтение'); END")));
  };
  const QByteArray m1 = send(a, b, QStringLiteral("1"), {attachment(QStringLiteral("f.txt"))});
  lock(b);
  EXPECT_EQ(receive(b, m1), Receipt::Kept);
  EXPECT_TRUE(QFileInfo::exists(b.mess() + QStringLiteral("/m1.zip")));
  EXPECT_FALSE(QFileInfo::exists(b.mess() + u'/' + kA + QStringLiteral("/2024.03.14/f.txt")));

  // A send that the service took but the store refused says so.
  lock(a);
  ui.clear();
  send(a, b, QStringLiteral("2"));
  EXPECT_EQ(rows(a).size(), 1);
  const QString last = main.texts(kMsgShowMainInfo).last();
  EXPECT_TRUE(last.startsWith(QStringLiteral("Сообщение отправлено, но не сохранено локально:[")))
      << last.toStdString();
  EXPECT_TRUE(last.contains(QStringLiteral("только чтение")));
  EXPECT_EQ(ui.count(QStringLiteral("inform")), 1);  // the raw reply box only
}

TEST(MessageFormats, ReadsItsOwnLayoutOnly) {
  EXPECT_EQ(crlfBreaks(QStringLiteral("a\nb\rc\r\nd\n\re")), QStringLiteral("a\r\nb\r\nc\r\nd\r\ne"));
  MessageFields f;
  EXPECT_FALSE(parseMessageFile(QStringLiteral("<TEXTM>x</TEXTM>"), &f));
  EXPECT_FALSE(parseMessageFile(QStringLiteral("garbage"), &f));
  EXPECT_EQ(splitNames(QStringLiteral("a<br>b<br>tail")), (QStringList{"a", "b"}));
  EXPECT_EQ(freeName(QStringLiteral("/nonexistent"), QStringLiteral("a.b.txt"), {QStringLiteral("a.b.txt")}),
            QStringLiteral("a.b (2).txt"));
  EXPECT_TRUE(isMessengerId(kA));
  EXPECT_FALSE(isMessengerId(kA.toLower()));
}
