// The message store: two workstations (A and B) on their own data roots exchange
// messages through the stand-in service; what each stores, links and refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <iostream>

#include "app/Db.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "common/Cp1251.h"
#include "common/SafeFile.h"
#include "common/Seams.h"
#include "messenger/ChatPage.h"
#include "messenger/MessageStore.h"
#include "messenger/MessengerExchange.h"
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

// Both ids are 32 upper-case hex digits, the form isMessengerId accepts. Case matters: the
// lower-case spelling of kA is used below as a sender that must be refused.
const QString kA = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kB = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

// Time stands still unless a test changes the field, so dates inside message files can be compared
// with literals such as 12.03.2024 9:05:07.
struct FixedClock : ClockSource {
  QDateTime at;
  QDateTime now() const override { return at; }
};
struct Online : ConnectivitySource {
  bool on = true;
  bool online() const override { return on; }
};

// One workstation's disk and identity. The temporary root is deleted with the object, and the
// folder name in data() has to equal the pathuser that SetUp gives the shell, or the program and
// the tests would look in different places.
struct Peer {
  QTemporaryDir root;
  QString id;
  QString ident;
  QString data() const { return root.path() + QStringLiteral("/Brelmond"); }
  QString mess() const { return data() + QStringLiteral("/MessFiles"); }
};

// Gives an empty string when Python cannot start or prints nothing within 30 seconds, so a caller
// has to check the result before trusting a comparison with it. Trimming removes the line end that
// print adds.
QString py(const QString& script, const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// HMAC-SHA256 as Python's hmac computes it; data is passed as UTF-8 hex so that CR LF
// and Cyrillic reach it unchanged.
QString pyHmac(const QString& key, const QString& data) {
  // The key goes in as plain text and is encoded as UTF-8 by the script. The result is 64
  // lower-case hex digits.
  return py(
      QStringLiteral(
          "import hmac,hashlib,sys;"
          "print(hmac.new(sys.argv[1].encode(),bytes.fromhex(sys.argv[2]),hashlib.sha256).hexdigest())"),
      {key, QString::fromLatin1(data.toUtf8().toHex())});
}

// An archive of given entries, names as given (also hostile ones).
QByteArray zipOf(const QList<QPair<QString, QByteArray>>& entries) {
  // zip_open works on a path, so the archive is built in a folder of its own and read back into
  // memory before that folder disappears on return.
  QTemporaryDir d;
  const QString path = d.path() + QStringLiteral("/a.zip");
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE, &err);
  // zip_source_buffer with a last argument of 0 neither copies nor frees the bytes, and libzip
  // reads them as late as zip_close. This list keeps them alive until then; growing it moves the
  // QByteArray handles but not the heap data they point to.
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

// The steps of a run, for the kill tests (the hook is a plain function).
std::function<void(const QString&)>* stepWatcher = nullptr;
// A plain function cannot capture anything, so the test's lambda is reached through the global
// pointer. With no watcher set, a step passes without effect.
void onStep(const QString& step) {
  if (stepWatcher) (*stepWatcher)(step);
}

// A copy of a folder as a kill leaves it. Files that are only ever replaced whole,
// renamed or removed are linked; a database, which is written in place, is copied, but
// not its shared-memory index, which a killed program leaves nothing valid in.
void copyTree(const QString& from, const QString& to) {
  QDir().mkpath(to);
  QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo fi = it.fileInfo();
    // The path below the source root is rebuilt below the target, so nested folders keep their
    // places.
    const QString target = to + u'/' + QDir(from).relativeFilePath(path);
    if (fi.isDir()) {
      QDir().mkpath(target);
      // mkpath creates a folder with default rights. Copying the source's rights keeps a private
      // folder private after the tree is put back.
      QFile::setPermissions(target, fi.permissions());
    } else if (!fi.fileName().contains(QStringLiteral(".sqlite"))) {
      // A hard link shares the inode, so content, rights and modification time survive when the
      // original name is renamed or removed, and a large attachment costs nothing. Both trees must
      // lie on one file system. A failed assertion leaves only copyTree, not the calling test.
      ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()), 0)
          << path.toStdString();
    } else if (!path.endsWith(QStringLiteral("-shm"))) {
      // Names containing .sqlite include the database's companion files, so a journal or
      // write-ahead log is copied along with the database it belongs to. QFile::copy does not
      // overwrite, so the target folder has to start out empty.
      ASSERT_TRUE(QFile::copy(path, target)) << path.toStdString();
    }
  }
}

// Every file below a folder, as paths relative to it.
QStringList filesBelow(const QString& folder) {
  // Hidden files count, because temporary names may start with a dot. Folders do not, so an empty
  // result can still mean empty folders remain; tests that care list Temp separately. A folder
  // that does not exist also gives an empty list.
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  // Directory order is not defined, and callers compare whole lists.
  out.sort();
  return out;
}

// Gives the permission bits including setuid, setgid and sticky. A path that cannot be read gives
// 0, which matches none of the modes the tests expect, so an absent file fails the comparison.
mode_t modeOf(const QString& path) {
  struct stat st;
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Stands in for the main window: records the messages sent to it.
struct MainRecorder : QObject, MessageWindow {
  QList<WindowMessage> got;
  MainRecorder() { registerTarget(Target::Main, this); }
  void dispatch(const WindowMessage& m) override { got << m; }
  // Keeps the order of arrival, so last() is the newest text sent under that number.
  QStringList texts(int number) const {
    QStringList out;
    for (const auto& m : got)
      if (m.number == number) out << m.text;
    return out;
  }
};

// One row of blockmess as text. The kill tests read an empty daten as a message the service has
// not confirmed. The default of -1 for readNot differs from both values the tests expect, 0 and 1.
struct StoredRow {
  qint64 id = 0;
  QString hashb, daten, textm, outm, innm, hashe, hashmess;
  int readNot = -1;
};

// Both workstations live in one process and take turns: use() points the process-wide settings at
// one of them, and the helpers that act for a peer call it first. A test that calls a store
// function directly therefore acts as the peer used last, often the one whose rows were just read.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a.id = kA;
    a.ident = QStringLiteral("IDENT-A");
    b.id = kB;
    b.ident = QStringLiteral("IDENT-B");
    // Three seconds before the time in the service's reply below. The gap lets a test tell the
    // date written into the message file (9:05:07) from the date put into the sender's row
    // (9:05:10).
    clock.at = QDateTime(QDate(2024, 3, 12), QTime(9, 5, 7));
    // These globals outlive a test, so selected peers, counters and attachment lists of an earlier
    // one would leak into this one.
    messenger() = MessengerGlobals{};
    shell().start.pathuser = QStringLiteral("/Brelmond");
    stand.useAsService();
    // Sends and deletions succeed by default. A test that needs another answer registers a new
    // reply for the same path and key.
    stand.on(QStringLiteral("/logmess.php"), QStringLiteral("SEND_MESS_FILE"),
             StandInReply::text(QStringLiteral("<DATEMESS>12.03.2024 9:05:10</DATEMESS>")));
    stand.on(QStringLiteral("/logmess.php"), QStringLiteral("DELMESSUSER"),
             StandInReply::text(QStringLiteral("<DelOk>")));
  }
  void TearDown() override {
    messenger() = MessengerGlobals{};
    // The peers' roots are deleted with the fixture, so the variable must not keep pointing at
    // them for later tests.
    qunsetenv("TARVELIN_DATA_ROOT");
  }

  // Everything that tells the program who it is changes together: data root, id, service identity
  // and database path. Switching only some of them would mix one peer's identity with the other's
  // files.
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
    // The attachments travel through a global list rather than an argument. It is cleared after
    // the call so that the next send does not pack them again.
    messenger().mess_file_mass = files;
    InsertOutMessLocal(to.id, text);
    messenger().mess_file_mass.clear();
    // Comparing counts separates a send that stopped locally from one that reached the service.
    // Without it, lastRequest() would return the archive of an earlier send. An upload the service
    // refuses still returns its archive.
    if (stand.requestCount() == before) return QByteArray();
    const auto r = stand.lastRequest();
    return r.files.isEmpty() ? QByteArray() : r.files.first().content;
  }

  // The archive's modification time becomes the date of the received row and the name of its day
  // folder. The default therefore shows up in the tests as 14.03.2024 10:00:00 and as
  // /2024.03.14/.
  Receipt receive(Peer& at, const QByteArray& archive, const QString& name = QStringLiteral("m1.zip"),
                  const QDateTime& mtime = QDateTime(QDate(2024, 3, 14), QTime(10, 0, 0))) {
    use(at);
    const QString path = at.mess() + u'/' + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(archive);
    // The bytes must be written out before the time is set; a later write from the buffer on close
    // would replace it with the current time.
    f.flush();
    f.setFileTime(mtime, QFileDevice::FileModificationTime);
    f.close();
    return InsertInMessLocal(name);
  }

  // A message from `from` to the store `to` as a peer would write it.
  QByteArray craft(const QString& sender, const QString& to, const QString& text, const QString& names,
                   const QList<QPair<QString, QByteArray>>& files = {}, const QString& hmes = QString()) {
    // The text is brought to its carried form first, so that the hash covers exactly what the file
    // contains. The hash is keyed with the recipient's id and does not cover the sender, so a
    // message with a bad sender still has a correct HMES. Passing hmes replaces the computed
    // value.
    const QString t = carriedText(text);
    const QString file = composeMessageFile(t, QStringLiteral("12.03.2024 9:05:07"), sender, names,
                                            hmes.isEmpty() ? hmac(to, t) : hmes);
    QList<QPair<QString, QByteArray>> entries{{to + QStringLiteral(".txt"), tv::cp1251::encode(file)}};
    return zipOf(entries + files);
  }

  // Ordering by Id makes the index follow the order of storing, which the tests rely on. As a side
  // effect p becomes the active peer. A NULL column reads as an empty string, and a query that
  // fails gives an empty list.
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

  // The folder belongs to neither peer and plays the part of the user's own documents. Calling it
  // again with the same name overwrites the file, which does not touch a message already packed.
  QString attachment(const QString& name, const QByteArray& bytes = "content") {
    const QString path = files.path() + u'/' + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }

  // Runs `work` as if the program were killed before its step number `at`: the data
  // folder of p is put back as it was at that moment, and *requests is how many
  // requests the service had by then. A run of fewer steps ends whole. Returns the step.
  QString killAt(Peer& p, int at, const std::function<void()>& work, int* requests) {
    QTemporaryDir snap;
    int seen = 0;
    QString step = QStringLiteral("(after the last step)");
    bool taken = false;
    std::function<void(const QString&)> watch = [&](const QString& s) {
      // Steps count from 0, so at = 0 takes the copy at the first step. Once the copy is taken,
      // later steps are ignored, but the work itself runs on to its end; only the folder is turned
      // back afterwards.
      if (taken || seen++ != at) return;
      copyTree(p.data(), snap.path() + QStringLiteral("/d"));
      *requests = stand.requestCount();
      step = s;
      taken = true;
    };
    stepWatcher = &watch;
    safefile::setStepHook(onStep);
    work();
    safefile::setStepHook(nullptr);
    stepWatcher = nullptr;
    // The run had no step with this number, so it counts as not killed: its results stay, and the
    // request count is the final one.
    if (!taken) {
      *requests = stand.requestCount();
      return step;
    }
    // The connection has to go before the files do. An open one would keep working on the deleted
    // database instead of the one put back below.
    Db::closeAll(DbFile::Mess);
    QDir(p.data()).removeRecursively();
    // The links made here keep the files alive when the copy's temporary folder is deleted on
    // return.
    copyTree(snap.path() + QStringLiteral("/d"), p.data());
    return step;
  }

  // How many steps a run makes.
  int stepsOf(const std::function<void()>& work) {
    // The work really runs, so whatever it sends or stores stays behind; the receipt test includes
    // that extra message in its final counts.
    int n = 0;
    std::function<void(const QString&)> count = [&](const QString&) { ++n; };
    stepWatcher = &count;
    safefile::setStepHook(onStep);
    work();
    safefile::setStepHook(nullptr);
    stepWatcher = nullptr;
    return n;
  }

  // The start of the program after a kill: what the start clears in the data folder.
  void restart(const Peer& p) {
    // The peer has to be chosen first, because tidyMessFolder takes no path and works on the
    // current one.
    use(p);
    safefile::removeStaleTemps(p.data(), true);
    tidyMessFolder();
  }

  // The rows of p whose text is `text`.
  QList<StoredRow> rowsWithText(const Peer& p, const QString& text) {
    QList<StoredRow> out;
    for (const StoredRow& r : rows(p)) {
      // The parsed text is compared as a whole, so "сообщение 1" does not also match "сообщение
      // 12". Rows whose file does not parse are left out.
      MessageFields f;
      if (parseMessageFile(r.textm, &f) && f.text == text) out << r;
    }
    return out;
  }

  Peer a, b;
  QTemporaryDir files;
  FixedClock clock;
  Online online;
  UiRecorder ui;
  // Members are destroyed in reverse order, so the seams are declared after the clock,
  // connectivity and recorder they point to and are released before them.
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

// Unpacks with the program's own extractArchive and returns one entry. The result is empty both
// when the extraction fails and when the archive has no such name, so an expected content must not
// be empty.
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

// The text holds a bare line feed and a check mark that CP1251 lacks, so it must travel with CR LF
// and a question mark. The hashes are recomputed in Python so that the program's own hashing is
// not checked against itself.
TEST_F(StoreTest, KnownMessageGivesTheFixtureAndPythonsHashes) {
  const QByteArray archive =
      send(a, b, QStringLiteral("Привет,\nмир ✓"), {attachment(QStringLiteral("счёт.xlsx"))});
  ASSERT_FALSE(archive.isEmpty());
  const QByteArray file = entry(archive, kB + QStringLiteral(".txt"));
  EXPECT_EQ(file, fixture("known_message.txt"));
  EXPECT_EQ(entry(archive, QStringLiteral("счёт.xlsx")), QByteArray("content"));

  // The stored form of a message ends in one more CR LF than the file in the archive, and the row
  // hashes are taken over that stored form.
  const QString f = tv::cp1251::decode(file) + QStringLiteral("\r\n");
  const QString t = QStringLiteral("Привет,\r\nмир ?");
  const QString d = QStringLiteral("12.03.2024 9:05:07");
  const QString hmes = pyHmac(kB, t);
  const QString hashmess = pyHmac(kB, kA + kB + t);
  // For the first message of a direction there is no earlier row to link to, so hashb is an HMAC
  // of the message itself. For later ones it is the hashe of the row before. Both are keyed with
  // the sender's id, which is why the two sides can agree.
  const QString hashb = pyHmac(kA, f);
  const QString hashe = pyHmac(kA, hashb + d + f + kA + kB);
  // An empty result here means Python did not run; stopping now is clearer than a row of hash
  // mismatches.
  ASSERT_EQ(hmes.size(), 64);
  EXPECT_TRUE(tv::cp1251::decode(file).contains(QStringLiteral("<HMES>") + hmes + QStringLiteral("</HMES>")));
  EXPECT_EQ(stand.lastRequest().field(QStringLiteral("HASH_TEXTM")), hashmess);

  const auto sent = rows(a);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].hashmess, hashmess);
  EXPECT_EQ(sent[0].hashb, hashb);
  EXPECT_EQ(sent[0].hashe, hashe);
  // The row takes its date from the service's reply, while hashe was computed with the sender's
  // date from the message file, 9:05:07. The recipient sees only the latter and must still reach
  // the same value.
  EXPECT_EQ(sent[0].daten, QStringLiteral("12.03.2024 9:05:10"));
  // The sender's row keeps the full local path of the attachment, while the file sent, and so the
  // hash, has only its name.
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
    // Rows 0 and 1 are the side's own sends, 2 and 3 its receipts. Each direction forms its own
    // chain, so the link is checked inside each pair and not from row 1 to row 2.
    EXPECT_EQ(side[1].hashb, side[0].hashe);
    EXPECT_EQ(side[3].hashb, side[2].hashe);
  }
  // A's sends are B's receipts, and the other way round, link for link.
  for (int i : {0, 1}) {
    EXPECT_EQ(atA[i].hashe, atB[i + 2].hashe);
    EXPECT_EQ(atB[i].hashe, atA[i + 2].hashe);
  }
  // hashmess depends only on the two ids and the text, so a repeated text repeats it. hashe also
  // takes in the previous link and tells the two messages apart.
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
  // The two OUTM cases carry a correct HMES, so their refusal comes from the sender alone. Only
  // the first has a wrong hash, and it also lists a real attachment, which must not be kept.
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
    // A refused archive is deleted, not kept for another try, and it leaves neither a row nor
    // anything in Temp. Each case can therefore reuse the name m1.zip and start from an empty
    // store.
    EXPECT_EQ(receive(b, c.archive), c.expected);
    EXPECT_TRUE(rows(b).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(b.mess() + QStringLiteral("/m1.zip")));
    EXPECT_TRUE(QDir(b.mess() + QStringLiteral("/Temp"))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
  }

  // An entry that climbs goes nowhere; list names that are no plain names are skipped;
  // the message itself is stored.
  const QByteArray hostile = craft(kA, kB, QStringLiteral("t"), QStringLiteral("../x<br>a/b<br>ok.txt<br>"),
                                   {{"../../x", x}, {"ok.txt", x}});
  ASSERT_EQ(receive(b, hostile), Receipt::Stored);
  EXPECT_TRUE(filesBelow(b.mess() + QStringLiteral("/Temp")).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(b.root.path() + QStringLiteral("/x")));
  EXPECT_FALSE(QFileInfo::exists(b.data() + QStringLiteral("/x")));
  EXPECT_TRUE(QFileInfo::exists(b.mess() + u'/' + kA + QStringLiteral("/2024.03.14/ok.txt")));
  const auto stored = rows(b);
  ASSERT_EQ(stored.size(), 1);
  // The stored list is rewritten to the files actually kept; the two names with a slash are gone
  // from it.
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
  // The typed tags come back unchanged, so they must be told apart from the layout's own tags both
  // when the message is written and when it is read.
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
  // The number goes before the extension, so the file still opens with the same program. The row
  // must list this new name, because the deletion below finds the file through it.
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
  // Starting values chosen so that both changes show: the receipt for the selected peer takes
  // mess_count from 3 to 2 and leaves read_count_mess_user at 0; the receipt for an unselected one
  // leaves 2 and raises the other from 0 to 1.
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
  // Still one: the second message is stored as unread and is not pushed into a chat that belongs
  // to another peer.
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
    // The second reply holds both a confirmation and an error. The error wins, so the row has to
    // stay in that case too.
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
  // hashmess is the same on both sides, so it can name the message to the service where a local
  // row id could not.
  EXPECT_EQ(del.field(QStringLiteral("HASHMESS")), stored[0].hashmess);
  EXPECT_EQ(del.field(QStringLiteral("HASHOUT")), kA);

  stand.on(QStringLiteral("/logmess.php"), QStringLiteral("DELMESSUSER"),
           StandInReply::text(QStringLiteral("<DelOk>")));
  const QString received = b.mess() + u'/' + kA + QStringLiteral("/2024.03.14/in.txt");
  ASSERT_TRUE(QFileInfo::exists(received));
  EXPECT_TRUE(DeleteMessageBase(QString::number(stored[0].id)));
  EXPECT_FALSE(QFileInfo::exists(received));
  EXPECT_TRUE(DeleteMessageBase(QString::number(stored[1].id)));
  // A sent row lists this file by its full path, yet deleting the message removes only files that
  // were received into the message folder.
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
  // Expected texts ending in an opening bracket are compared as a beginning only, because the
  // transport's own error text follows. An absent archive gives an empty result and no text for
  // the user.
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
    // Clearing per case lets the check at the end of the loop expect exactly 1 request for a case
    // that reaches the service and 0 for one stopped before it.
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
  // An error in the reply outranks <DelOk>, as "both" shows. A reply with neither tag gives an
  // empty string, which differs from the message for a reply that is empty itself.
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
  // This request spells the charset without the hyphen, unlike the upload's utf-8. The comparison
  // is exact, so unifying the two spellings would fail here.
  EXPECT_EQ(r.header("Accept-Charset"), QStringLiteral("utf8"));
}

TEST_F(StoreTest, NothingIsLostWhenTheStoreRefusesRows) {
  // The trigger makes each INSERT into blockmess fail while reading still works, so rows() can be
  // used afterwards. Creating it needs the table, which Db::connection must therefore have set up
  // even for b, who has stored nothing yet.
  auto lock = [this](const Peer& p) {
    use(p);
    QSqlQuery q(Db::connection(DbFile::Mess));
    ASSERT_TRUE(
        q.exec(QStringLiteral("CREATE TRIGGER readonly BEFORE INSERT ON blockmess BEGIN SELECT RAISE(ABORT, "
                              "'только чтение'); END")));
  };
  const QByteArray m1 = send(a, b, QStringLiteral("1"), {attachment(QStringLiteral("f.txt"))});
  lock(b);
  // Kept differs from Refused: the archive stays in the message folder for another try, and its
  // attachments are not moved into the sender's folder, where a second try would duplicate them.
  EXPECT_EQ(receive(b, m1), Receipt::Kept);
  EXPECT_TRUE(QFileInfo::exists(b.mess() + QStringLiteral("/m1.zip")));
  EXPECT_FALSE(QFileInfo::exists(b.mess() + u'/' + kA + QStringLiteral("/2024.03.14/f.txt")));

  EXPECT_TRUE(filesBelow(b.mess() + QStringLiteral("/Temp")).isEmpty());

  // A send that cannot be stored first does not go: the history would miss it.
  lock(a);
  ui.clear();
  const int before = stand.requestCount();
  send(a, b, QStringLiteral("2"));
  EXPECT_EQ(stand.requestCount(), before);
  // The one row is from the send before the lock; the failed send added none.
  EXPECT_EQ(rows(a).size(), 1);
  const QString last = main.texts(kMsgShowMainInfo).last();
  EXPECT_TRUE(last.startsWith(QStringLiteral("Сообщение не отправлено: не удалось сохранить его локально:[")))
      << last.toStdString();
  EXPECT_TRUE(last.contains(QStringLiteral("только чтение")));
  EXPECT_FALSE(QFileInfo::exists(a.mess() + u'/' + kB + QStringLiteral(".zip")));
}

TEST_F(StoreTest, ARefusedUploadLeavesNoRow) {
  send(a, b, QStringLiteral("1"));
  stand.on(QStringLiteral("/logmess.php"), QStringLiteral("SEND_MESS_FILE"),
           StandInReply::text(QStringLiteral("<err>полно</err>")));
  ui.clear();
  // A returned archive proves that the upload took place and was answered with an error. The row
  // written before the upload must then be taken out again, which leaves only the first message.
  ASSERT_FALSE(send(a, b, QStringLiteral("2")).isEmpty());
  EXPECT_EQ(rows(a).size(), 1);
  EXPECT_EQ(ui.texts(QStringLiteral("inform")).last(), QStringLiteral("Ошибка на сервере:[полно]"));
  // The database lies one level above this folder, so nothing at all may remain here.
  EXPECT_TRUE(filesBelow(a.mess()).isEmpty());
}

// Entries the message does not list never reach the disk, and nothing of a receipt
// stays in Temp, whether it is stored or refused.
TEST_F(StoreTest, UnlistedEntriesAreNeverExtracted) {
  struct Case {
    const char* what;
    int unlisted;
    QByteArray each;
    Receipt expected;
  };
  // craft adds the text file and each case adds listed.txt, so 1000 extras make 1002 entries and
  // are refused, while 998 make exactly 1000 and pass. The last case unpacks to 64 MiB, far above
  // the 1 MiB allowed on disk below.
  const QList<Case> cases{
      {"a thousand small ones: too many entries", 1000, QByteArray("x"), Receipt::Refused},
      {"as many as the limit lets through", 998, QByteArray("x"), Receipt::Stored},
      {"a few big ones", 4, QByteArray(16 << 20, '\0'), Receipt::Stored},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QList<QPair<QString, QByteArray>> entries{{QStringLiteral("listed.txt"), QByteArray("wanted")}};
    for (int i = 0; i < c.unlisted; ++i) entries.append({QStringLiteral("extra%1.bin").arg(i), c.each});
    const QByteArray archive =
        craft(kA, kB, QStringLiteral("t%1").arg(n), QStringLiteral("listed.txt<br>"), entries);
    // The counter moves on here, after the text was built with it, so each message has a text and
    // an archive name of its own.
    EXPECT_EQ(receive(b, archive, QStringLiteral("m%1.zip").arg(n++)), c.expected);
    EXPECT_TRUE(QDir(b.mess() + QStringLiteral("/Temp"))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    qint64 written = 0;
    for (const QString& f : filesBelow(b.mess())) written += QFileInfo(b.mess() + u'/' + f).size();
    EXPECT_LT(written, 1 << 20);
  }
  // Both were received on the same day under the same name, so the second has to get a free name
  // for the count to reach 2.
  EXPECT_EQ(filesBelow(b.mess() + u'/' + kA).size(), 2);  // listed.txt of the two stored ones
}

TEST_F(StoreTest, MessageFilesAndFoldersAreTheUsersAlone) {
  const QString file = attachment(QStringLiteral("a.txt"));
  QMap<QString, mode_t> modes;
  std::function<void(const QString&)> watch = [&](const QString& step) {
    const QString zip = a.mess() + u'/' + kB + QStringLiteral(".zip");
    const QString txt = a.mess() + u'/' + kB + QStringLiteral(".txt");
    // Both files are gone once the send is over, so their modes are read at the steps that name
    // them: the archive just before its upload, the text file just before its removal. If such a
    // step stops being reported, the map gives 0 and the check fails.
    if (step == QStringLiteral("upload ") + zip) modes[QStringLiteral("archive")] = modeOf(zip);
    if (step == QStringLiteral("remove ") + txt) modes[QStringLiteral("message file")] = modeOf(txt);
  };
  stepWatcher = &watch;
  safefile::setStepHook(onStep);
  const QByteArray archive = send(a, b, QStringLiteral("личное"), {file});
  safefile::setStepHook(nullptr);
  stepWatcher = nullptr;
  EXPECT_EQ(modes.value(QStringLiteral("archive")), mode_t(0600));
  EXPECT_EQ(modes.value(QStringLiteral("message file")), mode_t(0600));

  ASSERT_EQ(receive(b, archive), Receipt::Stored);
  EXPECT_EQ(modeOf(b.mess() + u'/' + kA), mode_t(0700));
  EXPECT_EQ(modeOf(b.mess() + u'/' + kA + QStringLiteral("/2024.03.14")), mode_t(0700));
  EXPECT_EQ(modeOf(b.mess() + u'/' + kA + QStringLiteral("/2024.03.14/a.txt")), mode_t(0600));
}

// The program killed at each step of a send in turn: every message the service took is
// in the sender's history once, none shows as sent that the service did not take, and
// the next start leaves nothing of the killed sends.
TEST_F(StoreTest, KilledSendsKeepEveryAcceptedMessageOnce) {
  // Gives the chain a confirmed first link before any send is cut short.
  send(a, b, QStringLiteral("первое"));
  const QString file = attachment(QStringLiteral("счёт.xlsx"), QByteArray(300000, 'x'));
  const int steps = stepsOf([&] { send(a, b, QStringLiteral("второе"), {file}); });
  ASSERT_GE(steps, 10);
  int missing = 0, twice = 0, sentUnaccepted = 0, litter = 0;
  QStringList left, killed;
  // The kill position cycles through 0 to steps, where the last value lies past the final step and
  // lets the run finish. Every third send has no attachment, so the shorter path is cut at varying
  // points too.
  for (int k = 0; k < 120; ++k) {
    const QString text = QStringLiteral("сообщение %1").arg(k);
    const int before = stand.requestCount();
    int requests = 0;
    killed << killAt(
        a, k % (steps + 1), [&] { send(a, b, text, k % 3 ? QStringList{file} : QStringList{}); }, &requests);
    restart(a);
    // The request had reached the service before the kill, so the recipient will get the message.
    // Its row must exist, but it may still lack the date if the kill came before the reply was
    // recorded.
    const bool accepted = requests > before;
    const auto got = rowsWithText(a, text);
    if (accepted && got.isEmpty()) ++missing;
    if (got.size() > 1) ++twice;
    // A date marks a row as sent, so a dated row without a request would show the user a message
    // that never left.
    for (const StoredRow& r : got)
      if (!r.daten.isEmpty() && !accepted) ++sentUnaccepted;
    const QStringList litterNow = filesBelow(a.mess());
    litter += int(litterNow.size());
    left += litterNow;
  }
  std::cout << "[ kills ] 120 sends: " << missing << " missing, " << twice << " twice, " << litter
            << " temporary files left\n";
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(sentUnaccepted, 0);
  EXPECT_EQ(litter, 0) << left.join(u' ').toStdString();
  // The kills fell inside the zip library's write and between the service's answer and
  // the row's mark.
  EXPECT_FALSE(killed.filter(QRegularExpression(QStringLiteral("^zip "))).isEmpty());
  // Without these two checks the counts above could be zero simply because no kill fell into the
  // risky moments.
  EXPECT_TRUE(killed.contains(QStringLiteral("update blockmess")));

  // What a killed send left shows as not sent, and links nothing.
  const auto all = rows(a);
  QList<StoredRow> open, confirmed;
  for (const StoredRow& r : all) (r.daten.isEmpty() ? open : confirmed) << r;
  // Both kinds must occur, or the rendering and linking checks below would have nothing to work
  // on.
  ASSERT_FALSE(open.isEmpty());
  ASSERT_FALSE(confirmed.isEmpty());
  EXPECT_TRUE(renderRow(QString::number(open[0].id), open[0].daten, QString(), open[0].textm, false, kA,
                        a.mess(), nullptr)
                  .contains(QStringLiteral("<div class=\"dateout\">не отправлено</div>")));
  EXPECT_TRUE(renderRow(QString::number(confirmed[0].id), confirmed[0].daten, QString(), confirmed[0].textm,
                        false, kA, a.mess(), nullptr)
                  .contains(QStringLiteral("<div class=\"dateout\">12.03.2024 9:05:10 отправлено</div>")));
  send(a, b, QStringLiteral("последнее"));
  const auto after = rows(a);
  // The new message links to the last confirmed row, skipping unconfirmed ones stored in between.
  // The recipient never got those and could not compute the same chain through them.
  EXPECT_EQ(after.last().hashb, confirmed.last().hashe);
}

// The program killed at each step of a receipt in turn, then started again and its
// loader run: each message is stored once with one set of files, and Temp, Pending and
// the folder hold nothing of the receipts.
TEST_F(StoreTest, KilledReceiptsStoreEachMessageOnce) {
  // The loader pass gets no new messages from the service, so what it stores comes from archives
  // already waiting on disk.
  stand.on(QStringLiteral("/logmess.php"), QStringLiteral("LOADMESS"), StandInReply::text(QString()));
  ASSERT_EQ(receive(b, craft(kA, kB, QStringLiteral("первое"), QString())), Receipt::Stored);
  const QString pending = b.mess() + QStringLiteral("/Pending");
  // Puts an archive straight into Pending, as if its download were finished; k = 7 becomes
  // 0007.zip. The text and f.txt differ for each k so that copies can be counted, g.txt is the
  // same in all, and junk.bin is not listed in the message.
  auto arrive = [&](int k) {
    const QByteArray archive =
        craft(kA, kB, QStringLiteral("сообщение %1").arg(k), QStringLiteral("f.txt<br>g.txt<br>"),
              {{QStringLiteral("f.txt"), QStringLiteral("вложение %1").arg(k).toUtf8()},
               {QStringLiteral("g.txt"), QByteArray("g")},
               {QStringLiteral("junk.bin"), QByteArray(4096, 'j')}});
    QDir().mkpath(pending);
    QFile f(pending + QStringLiteral("/%1.zip").arg(k, 4, 10, QLatin1Char('0')));
    f.open(QIODevice::WriteOnly);
    f.write(archive);
    f.flush();
    f.setFileTime(QDateTime(QDate(2024, 3, 14), QTime(10, 0, 0)), QFileDevice::FileModificationTime);
    return f.fileName();
  };
  // The message numbered 9999 is stored for good and counts in the totals at the end.
  const int steps = stepsOf([&] { storeArchive(arrive(9999)); });
  ASSERT_GE(steps, 8);
  // Counts by content, because repeated names are stored under numbered ones. Comparing sizes
  // first avoids reading files that cannot match.
  auto copiesOf = [&](const QByteArray& content) {
    int n = 0;
    for (const QString& f : filesBelow(b.mess() + u'/' + kA)) {
      QFile file(b.mess() + u'/' + kA + u'/' + f);
      if (file.size() == content.size() && file.open(QIODevice::ReadOnly) && file.readAll() == content) ++n;
    }
    return n;
  };
  int missing = 0, twice = 0, litter = 0, unfinished = 0;
  QStringList left;
  for (int k = 0; k < 120; ++k) {
    const QString archive = arrive(k);
    int requests = 0;
    killAt(
        b, k % (steps + 1), [&] { storeArchive(archive); }, &requests);
    restart(b);
    // The start finishes a receipt that has its row and clears Temp.
    QStringList litterNow = QDir(b.mess() + QStringLiteral("/Temp"))
                                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QString text = QStringLiteral("сообщение %1").arg(k);
    // Checked before the loader runs: once the row exists, the start alone has to move the files
    // and remove the archive. Leaving that to the loader would risk storing the message a second
    // time.
    if (!rowsWithText(b, text).isEmpty() &&
        (QFileInfo::exists(archive) || copiesOf(QStringLiteral("вложение %1").arg(k).toUtf8()) != 1))
      ++unfinished;
    LoadMessUser();  // the next loader pass
    const int stored = int(rowsWithText(b, text).size());
    const int copies = copiesOf(QStringLiteral("вложение %1").arg(k).toUtf8());
    if (stored == 0 || copies == 0) ++missing;
    if (stored > 1 || copies > 1) ++twice;
    for (const QString& f : filesBelow(b.mess()))
      if (!f.startsWith(kA + u'/')) litterNow << f;
    // Adds folders left in Temp, which a list of files does not show. A file there may be counted
    // twice, which does no harm as the expected total is zero.
    litterNow += QDir(b.mess() + QStringLiteral("/Temp"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    litter += int(litterNow.size());
    left += litterNow;
  }
  std::cout << "[ kills ] 120 receipts: " << missing << " missing, " << twice << " twice, " << litter
            << " temporary files left\n";
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(litter, 0) << left.join(u' ').toStdString();
  EXPECT_EQ(unfinished, 0);
  // One g.txt per message, under names of their own: no receipt moved its files twice.
  EXPECT_EQ(copiesOf("g"), 121);
  EXPECT_EQ(rows(b).size(), 122);
}

// What earlier runs left: sends' files and the zip library's copies beside them, and
// in Temp loose files and receipts without their row (a waiting archive among them,
// which is stored again). Waiting and downloaded archives and received files stay.
TEST_F(StoreTest, TheStartClearsWhatKilledRunsLeft) {
  use(b);
  const QString m = b.mess();
  auto put = [](const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
  };
  for (const QString& gone :
       {kA + QStringLiteral(".zip"), kA + QStringLiteral(".txt"), kA + QStringLiteral(".zip.Ab12Cd"),
        QStringLiteral(".~") + kA + QStringLiteral(".zip.0123abcd.tmp.Xy34Zw"), QStringLiteral("Temp/x.bin"),
        QStringLiteral("Temp/gone.zip/receipt"), QStringLiteral("Temp/gone.zip/files/a.txt"),
        QStringLiteral("Temp/left.zip/files/a.txt"), QStringLiteral("Temp/waiting.zip/files/a.txt"),
        QStringLiteral("Temp/waiting.zip/receipt")})
    put(m + u'/' + gone);
  // The two waiting archives have folders of the same name in Temp. Those folders must go while
  // the archives stay, since the message can only be stored again from them.
  const QStringList stays{QStringLiteral("Pending/left.zip"), QStringLiteral("Pending/waiting.zip"),
                          QStringLiteral("downloaded.zip"), kA + QStringLiteral("/2024.03.14/a.txt")};
  for (const QString& keep : stays) put(m + u'/' + keep);
  restart(b);
  QStringList expected = stays;
  // filesBelow returns its list sorted, so the expectation has to be in the same order.
  expected.sort();
  EXPECT_EQ(filesBelow(m), expected);
  EXPECT_TRUE(QDir(m + QStringLiteral("/Temp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(MessageFormats, ReadsItsOwnLayoutOnly) {
  // A lone LF, a lone CR and a CR LF each become one CR LF. So does the reversed pair LF CR
  // between d and e, which counts as one break and not two.
  EXPECT_EQ(crlfBreaks(QStringLiteral("a\nb\rc\r\nd\n\re")), QStringLiteral("a\r\nb\r\nc\r\nd\r\ne"));
  MessageFields f;
  EXPECT_FALSE(parseMessageFile(QStringLiteral("<TEXTM>x</TEXTM>"), &f));
  EXPECT_FALSE(parseMessageFile(QStringLiteral("garbage"), &f));
  // A name counts only when its <br> follows, so the unfinished tail is dropped.
  EXPECT_EQ(splitNames(QStringLiteral("a<br>b<br>tail")), (QStringList{"a", "b"}));
  // The folder does not exist, so the clash comes from the list of names already taken. Only the
  // last extension is split off: a.b.txt becomes a.b (2).txt and not a (2).b.txt.
  EXPECT_EQ(freeName(QStringLiteral("/nonexistent"), QStringLiteral("a.b.txt"), {QStringLiteral("a.b.txt")}),
            QStringLiteral("a.b (2).txt"));
  EXPECT_TRUE(isMessengerId(kA));
  EXPECT_FALSE(isMessengerId(kA.toLower()));
}
