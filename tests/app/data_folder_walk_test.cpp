// What the program leaves in a fresh data folder is the user's alone: a real start of the
// program, a mail fetch with attachments of every kind of sender and its log, and a post
// template brought from the service with its workbook, and a message with a file received
// from another user, all under a umask that lets others read; then every folder and file
// below the data folder is walked.
#include <sys/stat.h>

#include <QDirIterator>
#include <QProcess>

#include "common/Cp1251.h"
#include "mail/MailFetch.h"
#include "mail/MailDbFixture.h"
#include "messenger/MessageStore.h"
#include "requests/PostTemplates.h"
#include "support/FakePop3.h"
#include "support/WindowEnv.h"
#include "sync/TemplateDownload.h"

using namespace tv;
using namespace tv::test;

namespace {

// Hands the temporary directory to code in this process that asks for the documents folder. A
// child process can't see this object, so the real start gets the same path through its
// environment instead.
struct Root : DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};

// Builds a two-part letter: a short text and one attachment named `file`. The sender decides how
// the fetch sorts it. The attachment is the four-byte signature that opens a zip file, carried in
// base64 as UEsDBA==, so an .xlsx name has a matching beginning.
QByteArray letter(const QString& from, const QString& id, const QString& file) {
  return "From: " + from.toUtf8() + "\r\nTo: user@test.local\r\nSubject: s\r\nMessage-ID: " + id.toUtf8() +
         "\r\nDate: Mon, 21 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\nContent-Type: text/plain; "
         "charset=utf-8\r\n\r\nтекст\r\n--BB\r\nContent-Type: application/octet-stream\r\n"
         "Content-Disposition: attachment; filename=\"" +
         file.toUtf8() + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + QByteArray("PK\x03\x04").toBase64() +
         "\r\n--BB--\r\n";
}

// Entries below `folder` that a group or others may read, write or enter.
QStringList openToOthers(const QString& folder) {
  QStringList out;
  // Hidden and System bring in dot files, sockets and pipes, which the default listing would pass
  // over.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    struct stat st;
    // lstat looks at the link itself, not its target. Links are skipped because on Linux their own
    // mode is always 0777 and says nothing about access. An entry that vanished since it was
    // listed is skipped too.
    if (::lstat(QFile::encodeName(p).constData(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    // 077 covers the group and other bits: a file of mode 0644 leaves 044 and is listed as "644
    // path", while 0600 and 0700 leave 0 and pass.
    if (st.st_mode & 077) out << QString::asprintf("%o ", unsigned(st.st_mode & 0777)) + p;
  }
  return out;
}

// Sets a permissive umask for the whole test and points the documents folder at a temporary
// directory. The mask belongs to the process, so the destructor must put the old one back for the
// tests that follow.
class DataFolderWalk : public WindowEnv {
 protected:
  // umask returns the previous mask, which is kept for the destructor. Under 022 a file created
  // with 0666 ends as 0644 and a folder created with 0777 as 0755, so anything the program doesn't
  // narrow itself shows up in the walk.
  DataFolderWalk() : oldMask(::umask(022)) { root.root = data.path(); }
  ~DataFolderWalk() override { ::umask(oldMask); }
  mode_t oldMask;
  QTemporaryDir data;
  Root root;
  // Declared after `root` so that it is destroyed first and never outlives the object it points
  // to.
  ScopedSeam<DataRootSource> rootSeam{&root};
};

}  // namespace

TEST_F(DataFolderWalk, NothingTheProgramLeavesIsReadableByOthers) {
  const QString folder = data.path() + "/Brelmond";
  {
    SCOPED_TRACE("a real start on an empty data root");
    QTemporaryDir runtime;
    QProcess start;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("TARVELIN_DATA_ROOT", data.path());
    env.insert("TARVELIN_UI_STDERR", "1");
    env.insert("TARVELIN_TEST_AUTOCLOSE_MS", "2500");
    start.setProcessEnvironment(env);
    // The child inherits this process's umask of 022, so its files are put to the same test.
    start.start(QStringLiteral(TV_BINARY_DIR "/Tarvelin"), {});
    // Nothing here closes the program: it has to end by itself within the 60 seconds, or the wait
    // returns false.
    ASSERT_TRUE(start.waitForFinished(60000)) << start.readAllStandardError().toStdString();
    // A walk over an empty folder would pass, so each stage first proves that it left something
    // behind.
    ASSERT_TRUE(QFileInfo(folder + "/ExcelShablon").isDir()) << start.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo(folder + "/Mail/Other").isDir());
  }
  {
    SCOPED_TRACE("a mail fetch with its log");
    FakePop3::Script sc;
    // One sender is on the list of posts, one on the list of clients and one on neither, so that
    // each way of sorting an attachment leaves its files.
    sc.letters = {letter("post@customs.test", "<p1@x>", "otvet.xlsx"), letter("c@firm.test", "<c1@x>", "inv.pdf"),
                  letter("any@else.test", "<o1@x>", "other.txt")};
    FakePop3 peer(sc);
    mail::AddressLists lists;
    lists.posts = {{"post@customs.test", "12", "Пост 12"}};
    lists.clients = {{"c@firm.test", "7", "Клиент 7"}};
    mail::FetchSettings s;
    s.email = sc.user;
    s.password = sc.password;
    s.pop3 = peer.host();
    s.port = QString::number(peer.port());
    s.logAuto = true;
    mail::FetchHooks h;
    h.programActive = [] { return true; };
    // The reply from the post would be passed on to the service here; the empty hook keeps this
    // stage to the mail peer.
    h.uploadReply = [](reply::MailReplyContext&, const QString&) {};
    MailDb m;
    mail::MailFetchRun run(s, lists, h, folder);
    mail::Pop3Session::Options o;
    o.idleTimeoutMs = 5000;
    const mail::FetchSummary sum = run.run(m.db(), o);
    ASSERT_TRUE(sum.ok) << sum.finalText.toStdString();
    ASSERT_TRUE(QFile::exists(sum.logFile));
    ASSERT_TRUE(QFileInfo(folder + "/Mail/idpost12").isDir());
  }
  {
    SCOPED_TRACE("a post template with its workbook");
    QTemporaryDir served;
    // The served name carries the record's id, 345, as an extra suffix. The downloaded workbook is
    // expected without it, as exlpost12.xlsx.
    QFile book(served.filePath("exlpost12.xlsx.345"));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write(QByteArray("PK\x03\x04") + QByteArray(3000, 'x'));
    book.close();
    standIn().serveFolder("/shablons/", served.path());
    standIn().on("/log.php", "ZAPSHBPOST",
                 StandInReply::text("<ID>345</ID><SN>Склад</SN><DN>14.03.2024 8:00:00</DN><IPT>7</IPT>"
                                    "<FL>exlpost12.xlsx.345</FL><br>"));
    standIn().on("/log.php", "ZAPDETPOST", StandInReply::text("<IDD>12</IDD><VLN>4</VLN><TDS>Изг</TDS><br>"));
    shell().identity.global_ident = QStringLiteral("ABCDEF0123456789");
    tpldown::Hooks hooks;
    hooks.newPauseMs = 0;
    hooks.refreshPauseMs = 0;
    tpldown::Sync2PostShablon(db(), hooks);
    ASSERT_TRUE(QFile::exists(posttpl::templateFolder() + "/exlpost12.xlsx"))
        << shell().start.LogSync.lines().join('\n').toStdString();
  }
  {
    SCOPED_TRACE("a message with a file from another user");
    const QString me = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
    const QString peer = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    auto& id = shell().identity;
    id.global_mess = me;
    id.str_mess_connect = folder + QStringLiteral("/local_mess.sqlite");
    // the peer's archive as it arrives: its message file and the file it names
    QTemporaryDir outside;
    const QString text = mess::carriedText(QStringLiteral("привет"));
    QFile message(outside.filePath(me + QStringLiteral(".txt")));
    ASSERT_TRUE(message.open(QIODevice::WriteOnly));
    // The code is computed over `text` in its carried form, the same string that goes into the
    // file. Taking it over the plain text would give a different value.
    message.write(cp1251::encode(mess::composeMessageFile(text, QStringLiteral("12.03.2024 9:05:07"), peer,
                                                          QStringLiteral("a.txt<br>"), mess::hmac(me, text))));
    message.close();
    QFile attached(outside.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(attached.open(QIODevice::WriteOnly));
    attached.write("файл");
    attached.close();
    ASSERT_TRUE(QDir().mkpath(mess::messFolder()));
    QString error;
    ASSERT_TRUE(mess::makeArchive(mess::messFolder() + QStringLiteral("/m1.zip"), message.fileName(),
                                  me + QStringLiteral(".txt"), {attached.fileName()}, &error))
        << error.toStdString();
    // Only the bare name is passed, so the archive has to be in the message folder already.
    ASSERT_EQ(mess::InsertInMessLocal(QStringLiteral("m1.zip")), mess::Receipt::Stored);
    // The search goes through subfolders, so the test fixes only the sender's folder and not the
    // layout below it.
    QDirIterator files(mess::messFolder() + u'/' + peer, {QStringLiteral("a.txt")}, QDir::Files,
                       QDirIterator::Subdirectories);
    ASSERT_TRUE(files.hasNext()) << "the received file is stored under its sender";
  }
  // The walk comes last, so one pass covers what all four stages left.
  const QStringList open = openToOthers(folder);
  EXPECT_TRUE(open.isEmpty()) << open.join('\n').toStdString();
}
