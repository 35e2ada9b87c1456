// The mail client's three long paths:
//   - fetch: 1,000 client letters (a 2 KB windows-1251 text and a 50 KB PDF each) from
//     Dovecot, the first run storing them all and a second run over the same, already
//     known letters with delete off; letters per second and the peak memory;
//   - listing: "Все" of the clients over 10,000 letters on the mail tab, the statuses
//     request answering 10,000 records at once, until the counts show;
//   - search: three words over 10,000 letters with 15,000 attachment rows, for posts and
//     for clients (without the statuses request).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>

#include "QtBenchMain.h"
#include "app/Db.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "app/WorkstationIdentity.h"
#include "common/Cp1251.h"
#include "common/Seams.h"
#include "mail/LetterListModel.h"
#include "mail/MailFetch.h"
#include "mail/MailList.h"
#include "service/ServiceRequest.h"
#include "support/MailServers.h"
#include "support/StandIn.h"

using namespace tv;
using namespace tv::mail;
using namespace tv::test;

namespace {

// Fills the shared mailbox, and is also the number of new letters the first run must report and
// the base of its rate, so the three agree when it changes.
constexpr int kLetters = 1000;

// Linux gives ru_maxrss in kilobytes. It is the highest figure of the whole process life and never
// falls, so an earlier benchmark in the same run can set it; resetPeak() and peakSinceResetMb()
// serve where a single fetch is to be measured.
double peakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The peak resident memory since the last resetPeak() (Linux: VmHWM), in MB.
double peakSinceResetMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  // A line such as "VmHWM:   123456 kB" loses its six-character key and the padding, and the first
  // word, 123456, divided by 1024 gives 120.6 MB. A result of -1 means that the file or the key
  // was not found.
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}
// The resident memory at this moment, read from the same file as the peak, so that the two can be
// subtracted from each other.
double residentMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}
// Writing 5 to clear_refs makes Linux set VmHWM back to the present resident size. If the file
// cannot be opened nothing is reset, and the peak still covers the whole process life.
void resetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The number goes into the subject, the Message-ID and the attachment name, so no two letters of a
// box are alike to the fetch. The sender is the same for all, the address that the fetch settings
// list as client 5.
QByteArray clientLetter(int i) {
  QString text;
  // The length is counted in characters, and windows-1251 takes one byte for each, so the encoded
  // text is 2 KB or slightly more.
  while (text.size() < 2048)
    text += QStringLiteral("Просим рассчитать таможенные платежи по счёту %1. ").arg(i);
  // The filler letter changes with the number and repeats after 26 letters. With its 9-byte header
  // the file has 51,209 bytes, which base64 turns into 68,280 characters.
  const QByteArray pdf = "%PDF-1.4\n" + QByteArray(50 * 1024, static_cast<char>('a' + i % 26));
  // The boundary BB can be this short because a delimiter line starts with two hyphens, which the
  // base64 alphabet does not contain, so the attachment cannot end its own part early.
  return "From: Клиент <client@firm.test>\r\nTo: user@test.local\r\nSubject: Счёт " + QByteArray::number(i) +
         "\r\nDate: Mon, 21 Dec 2026 10:00:00 +0000\r\nMessage-ID: <l" + QByteArray::number(i) +
         "@firm.test>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n"
         "--BB\r\nContent-Type: text/plain; charset=windows-1251\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
         cp1251::encode(text) +
         "\r\n--BB\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
         "filename=\"schet" +
         QByteArray::number(i) + ".pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + pdf.toBase64() +
         "\r\n--BB--\r\n";
}

// One Dovecot with the mailbox of 1,000 letters for both fetch benchmarks.
DovecotServer* mailbox() {
  // Started and filled on the first call, then kept until the program ends. A server that failed
  // to start is kept as well, so callers have to ask ok() before they fetch.
  static std::unique_ptr<DovecotServer> dv = [] {
    auto d = std::make_unique<DovecotServer>();
    if (d->ok()) {
      QList<QByteArray> box;
      for (int i = 0; i < kLetters; ++i) box << clientLetter(i);
      d->deliverBulk(DovecotServer::defaultUser(), box);
    }
    return d;
  }();
  return dv.get();
}

// One complete fetch through the program's own code. The folder is passed in, but the database
// comes from Db by its kind alone, so the store that owns the folder must be the one set up last
// and still be alive.
FetchSummary fetchOnce(const QString& folder) {
  DovecotServer* dv = mailbox();
  FetchSettings s;
  s.email = DovecotServer::defaultUser();
  s.password = DovecotServer::defaultPassword();
  s.pop3 = dv->host();
  s.port = QString::number(dv->port());
  s.ssl = true;
  AddressLists lists;
  // The address equals the From line of clientLetter() and plainLetter(), so their letters belong
  // to a known client.
  lists.clients = {{"client@firm.test", "5", "Клиент 5"}};
  FetchHooks h;
  h.programActive = [] { return true; };
  MailFetchRun run(s, lists, h, folder);
  return run.run(Db::connection(DbFile::Sett), Pop3Session::Options{});
}

// A fresh data folder with the program's own databases.
struct FreshStore {
  QTemporaryDir dir;
  FreshStore() {
    qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
    buildDatabasePaths(shell().identity, dir.path(), shell().start.pathuser);
  }
  // The connections are closed in the destructor body, which runs before the member dir is
  // destroyed; the folder is therefore removed when no database in it is held open by this
  // program.
  ~FreshStore() {
    for (DbFile w : Db::all) Db::closeAll(w);
  }
};

// Called before the timed loop, because the first mailbox() call starts the server and delivers
// 1,000 letters, which must not count as fetching. The CA file is set here too, since the fetch
// connects with SSL.
bool rigReady(benchmark::State& state) {
  service::setExtraCaFile(StandIn::caFile());
  if (!mailbox()->ok()) {
    state.SkipWithError(("Dovecot cannot start: " + mailbox()->failure()).toStdString().c_str());
    return false;
  }
  return true;
}

void BM_FetchFirstRun(benchmark::State& state) {
  if (!rigReady(state)) return;
  for (auto _ : state) {
    // Building and removing the store stays off the clock. Each iteration needs a new one, because
    // in a used store the letters would already be known and nothing would be stored.
    state.PauseTiming();
    auto store = std::make_unique<FreshStore>();
    state.ResumeTiming();
    const FetchSummary sum = fetchOnce(store->dir.path());
    // A fetch that stored fewer letters would look faster, so it is reported as an error with the
    // run's own final text.
    if (!sum.ok || sum.newLetters != kLetters) state.SkipWithError(sum.finalText.toStdString().c_str());
    state.PauseTiming();
    store.reset();
    // The clock runs again before the iteration ends, since the next one begins by pausing it.
    state.ResumeTiming();
  }
  // The library divides the total by the elapsed time: two iterations give 2,000 letters over the
  // seconds of both.
  state.counters["letters_per_s"] =
      benchmark::Counter(double(kLetters) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = peakMb();
}
// Real time is used because much of a fetch is waiting for Dovecot, another process whose work is
// not in this program's CPU time. The iteration count is fixed, as each one needs a whole new
// store.
BENCHMARK(BM_FetchFirstRun)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_FetchSecondRun(benchmark::State& state) {
  if (!rigReady(state)) return;
  FreshStore store;
  // This untimed fetch fills the store; the timed ones reuse it, unlike in the first-run
  // benchmark, and must find no new letter.
  fetchOnce(store.dir.path());  // every letter known from here on
  for (auto _ : state) {
    const FetchSummary sum = fetchOnce(store.dir.path());
    if (!sum.ok || sum.newLetters != 0) state.SkipWithError(sum.finalText.toStdString().c_str());
  }
  state.counters["peak_MB"] = peakMb();
}
BENCHMARK(BM_FetchSecondRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A mailbox of its own for each of the fetches below, filled once.
struct OwnBox {
  // Owned through a pointer and initialised before the constructor body, which delivers the
  // letters if the server came up. A failed start leaves the box empty, and the benchmark checks
  // dv->ok() before it fetches.
  std::unique_ptr<DovecotServer> dv = std::make_unique<DovecotServer>();
  explicit OwnBox(const QList<QByteArray>& letters) {
    if (dv->ok()) dv->deliverBulk(DovecotServer::defaultUser(), letters);
  }
  // The same settings as fetchOnce(), but against this box's server, so that a benchmark does not
  // see the 1,000 letters of the shared mailbox.
  FetchSummary fetch(const QString& folder) const {
    FetchSettings s;
    s.email = DovecotServer::defaultUser();
    s.password = DovecotServer::defaultPassword();
    s.pop3 = dv->host();
    s.port = QString::number(dv->port());
    s.ssl = true;
    AddressLists lists;
    lists.clients = {{"client@firm.test", "5", "Клиент 5"}};
    FetchHooks h;
    h.programActive = [] { return true; };
    MailFetchRun run(s, lists, h, folder);
    return run.run(Db::connection(DbFile::Sett), Pop3Session::Options{});
  }
};

// The sentence has 38 characters, so 50 of them make 1,900 bytes of windows-1251. The Message-ID
// starts with p where clientLetter() uses l, so the two kinds can share a mailbox without equal
// identifiers.
QByteArray plainLetter(int i) {
  return "From: Клиент <client@firm.test>\r\nTo: user@test.local\r\nSubject: Письмо " + QByteArray::number(i) +
         "\r\nDate: Mon, 21 Dec 2026 10:00:00 +0000\r\nMessage-ID: <p" + QByteArray::number(i) +
         "@firm.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=windows-1251\r\n"
         "Content-Transfer-Encoding: 8bit\r\n\r\n" +
         cp1251::encode(QStringLiteral("Просим рассчитать таможенные платежи. ").repeated(50)) + "\r\n";
}

// The fetch of 200 letters, every other one with a 50 KB attachment, into a fresh store;
// run it alone (--benchmark_filter) for its own peak memory.
void BM_Fetch200(benchmark::State& state) {
  // Static, so that entering the function again, as with repetitions, reuses the filled box.
  static std::unique_ptr<OwnBox> box;
  if (!box) {
    QList<QByteArray> letters;
    // Even numbers carry the attachment: 100 letters of each kind.
    for (int i = 0; i < 200; ++i) letters << (i % 2 == 0 ? clientLetter(i) : plainLetter(i));
    box = std::make_unique<OwnBox>(letters);
  }
  service::setExtraCaFile(StandIn::caFile());
  if (!box->dv->ok()) {
    state.SkipWithError(("Dovecot cannot start: " + box->dv->failure()).toStdString().c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<FreshStore>();
    state.ResumeTiming();
    const FetchSummary sum = box->fetch(store->dir.path());
    if (!sum.ok || sum.newLetters != 200) state.SkipWithError(sum.finalText.toStdString().c_str());
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["letters_per_s"] = benchmark::Counter(200.0 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = peakMb();
}
BENCHMARK(BM_Fetch200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One letter with a 50 MB attachment (about 68 MB as sent): the peak memory above what
// the program held before; run it alone (--benchmark_filter).
void BM_FetchBigAttachment(benchmark::State& state) {
  static std::unique_ptr<OwnBox> box;
  // Stays allocated through the fetch, but it is already part of the figure taken before it, so it
  // does not show as growth.
  const QByteArray file(50 * 1024 * 1024, 'b');
  QByteArray letter;
  if (!box) {
    letter = "From: Клиент <client@firm.test>\r\nTo: user@test.local\r\nSubject: big\r\n"
             "Date: Mon, 21 Dec 2026 10:00:00 +0000\r\nMessage-ID: <big@firm.test>\r\nMIME-Version: 1.0\r\n"
             "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\nContent-Type: text/plain\r\n\r\n"
             "big\r\n--BB\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
             "filename=\"big.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray b64 = file.toBase64();
    // Lines of 76 characters, the MIME limit for base64, each followed by CRLF. The 52,428,800
    // bytes become 69,905,068 characters on 919,804 lines, about 68.4 MB with the line ends.
    for (qsizetype i = 0; i < b64.size(); i += 76) letter += b64.mid(i, 76) + "\r\n";
    letter += "--BB--\r\n";
    box = std::make_unique<OwnBox>(QList<QByteArray>{letter});
  }
  // Taken before the next statement empties the letter.
  state.counters["letter_MB"] = double(letter.size()) / 1048576.0;
  // Lets go of this function's hold on the letter before the starting figure is read, so that it
  // does not raise the base.
  letter = QByteArray();
  service::setExtraCaFile(StandIn::caFile());
  if (!box->dv->ok()) {
    state.SkipWithError(("Dovecot cannot start: " + box->dv->failure()).toStdString().c_str());
    return;
  }
  // Read after the box is filled and just before the peak is reset; otherwise the memory used to
  // build and deliver the letter would be taken for the fetch's.
  const double before = residentMb();
  resetPeak();
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<FreshStore>();
    state.ResumeTiming();
    const FetchSummary sum = box->fetch(store->dir.path());
    if (!sum.ok || sum.newLetters != 1) state.SkipWithError(sum.finalText.toStdString().c_str());
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  // The highest resident size during the loop minus the size before it. The store's set-up is off
  // the clock but not out of this figure, as memory is watched through the pauses too.
  state.counters["peak_growth_MB"] = peakSinceResetMb() - before;
}
BENCHMARK(BM_FetchBigAttachment)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One letter of 10,000 small attachments.
void BM_FetchManyParts(benchmark::State& state) {
  static std::unique_ptr<OwnBox> box;
  if (!box) {
    QByteArray l =
        "From: Клиент <client@firm.test>\r\nTo: user@test.local\r\nSubject: parts\r\n"
        "Date: Mon, 21 Dec 2026 10:00:00 +0000\r\nMessage-ID: <parts@firm.test>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n";
    // The parts are tiny and sent without base64, so the time goes into splitting the letter and
    // storing 10,000 separate files and rows rather than into decoding.
    for (int i = 0; i < 10000; ++i)
      l += "--BB\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"p" +
           QByteArray::number(i) + ".pdf\"\r\n\r\n%PDF small " + QByteArray::number(i) + "\r\n";
    l += "--BB--\r\n";
    box = std::make_unique<OwnBox>(QList<QByteArray>{l});
  }
  service::setExtraCaFile(StandIn::caFile());
  if (!box->dv->ok()) {
    state.SkipWithError(("Dovecot cannot start: " + box->dv->failure()).toStdString().c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<FreshStore>();
    state.ResumeTiming();
    const FetchSummary sum = box->fetch(store->dir.path());
    // However many parts it has, this is one letter, so the expected count is 1.
    if (!sum.ok || sum.newLetters != 1) state.SkipWithError(sum.finalText.toStdString().c_str());
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FetchManyParts)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The text of a letter with 32,000 image tags (about 1.5 MB of HTML).
void BM_CleanImageTags(benchmark::State& state) {
  QString html;
  for (int i = 0; i < 32000; ++i)
    html += QStringLiteral("<p>Строка %1 <img src=\"cid:image%1@firm.test\" width=\"1\"></p>").arg(i);
  for (auto _ : state) benchmark::DoNotOptimize(cleanLetterText(html, {}));
  state.counters["html_MB"] = double(html.size()) / 1048576.0;
}
BENCHMARK(BM_CleanImageTags)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A program data folder with 10,000 client and 10,000 post letters; every client letter
// has one attachment and every other post letter three (15,000 post attachment rows).
struct ListingStore {
  QTemporaryDir dir;
  struct Docs : DataRootSource {
    QString root;
    QString documentsFolder() const override { return root; }
  } docs;
  std::unique_ptr<ScopedSeam<DataRootSource>> seam;

  ListingStore() {
    // The root must be set before the seam makes docs the source of the documents folder, or a
    // reader could get an empty path.
    docs.root = dir.path();
    seam = std::make_unique<ScopedSeam<DataRootSource>>(&docs);
    qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
    buildDatabasePaths(shell().identity, dir.path(), shell().start.pathuser);
    shell().identity.global_ident = QStringLiteral("IDENT");
    QSqlDatabase db = Db::connection(DbFile::Sett);
    // One transaction holds all 45,000 inserts; without it each would be committed on its own and
    // the set-up would take far longer.
    db.transaction();
    QSqlQuery c(db), ca(db), p(db), pa(db);
    c.prepare(
        "INSERT INTO ReadMailClient (UID, Email, TemaMail, DateMail, IdClient, TextMail, NameMail, MailDown, "
        "ReadMail) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?)");
    ca.prepare("INSERT INTO MailClientAttach (FileName, MailDown, IdReadClientPost) VALUES (?, 1, ?)");
    p.prepare(
        "INSERT INTO ReadMailPost (UID, Email, TemaMail, DateMail, IdPost, TextMail, NameMail, MailDown) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 1)");
    pa.prepare("INSERT INTO MailPostAttach (FileName, MailDown, IdReadMailPost) VALUES (?, 1, ?)");
    const QStringList words = {"Счёт", "Запрос", "Ответ", "Декларация", "Инвойс", "Накладная"};
    for (int i = 0; i < 10000; ++i) {
      // Letters are one minute apart, so every date is different and the order by date is
      // definite: letter 0 is at midnight on 1 January, letter 9999 at 22:39 on 7 January.
      const QString date =
          QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i * 60).toString("yyyy-MM-dd HH:mm:ss");
      const QString subject = words[i % words.size()] + QStringLiteral(" № %1 по поставке").arg(i);
      // Values are bound by position, so they must follow the column order of the prepared
      // statement. This identifier is also the one statusReply() sends back.
      c.addBindValue(QStringLiteral("<c%1@firm.test>").arg(i));
      c.addBindValue(QStringLiteral("client%1@firm.test").arg(i % 50));
      c.addBindValue(subject);
      c.addBindValue(date);
      c.addBindValue(QString::number(i % 50));
      c.addBindValue(QStringLiteral("Текст письма %1").arg(i));
      c.addBindValue(QStringLiteral("Клиент %1").arg(i % 50));
      // Every third letter, starting with 0, gets 0 in ReadMail.
      c.addBindValue(i % 3 == 0 ? 0 : 1);
      c.exec();
      // The attachment takes the word after the subject's: letter 5 has "Накладная" in its subject
      // and "Счёт_5.xlsx" attached, so a search can match either place on its own.
      ca.addBindValue(words[(i + 1) % words.size()] + QStringLiteral("_%1.xlsx").arg(i));
      ca.addBindValue(c.lastInsertId());
      ca.exec();
      p.addBindValue(QStringLiteral("<p%1@customs.test>").arg(i));
      p.addBindValue(QStringLiteral("post%1@customs.test").arg(i % 20));
      p.addBindValue(subject);
      p.addBindValue(date);
      p.addBindValue(QString::number(i % 20));
      p.addBindValue(QStringLiteral("Ответ поста %1").arg(i));
      p.addBindValue(QStringLiteral("Пост %1").arg(i % 20));
      p.exec();
      // Read before the attachment inserts and kept, because up to three rows refer to the same
      // letter.
      const QVariant letter = p.lastInsertId();
      for (int k = 0; k < (i % 2 == 0 ? 3 : 0); ++k) {
        pa.addBindValue(words[(i + k) % words.size()] + QStringLiteral("_%1_%2.xlsx").arg(i).arg(k));
        pa.addBindValue(letter);
        pa.exec();
      }
    }
    db.commit();
  }
  ~ListingStore() {
    for (DbFile w : Db::all) Db::closeAll(w);
  }
};

// "<ID>n</ID><UD>Message-ID</UD><ST>status</ST><IG>…</IG><br>" for every client letter.
QByteArray statusReply() {
  QString r;
  for (int i = 0; i < 10000; ++i)
    r += QStringLiteral("<ID>%1</ID><UD><c%1@firm.test></UD><ST>%2</ST><IG>IDENT</IG><br>").arg(i).arg(i % 4);
  return r.toUtf8();
}

void BM_ListingAllClients(benchmark::State& state) {
  ListingStore store;
  StandIn s;
  s.useAsService();
  const QByteArray reply = statusReply();
  s.on("/log.php", "FNDWORK", StandInReply::raw(reply, "text/html; charset=utf-8"));
  TFormMain main;
  windows().FormMain = &main;
  {
    // The inner block destroys this window before the main one, and each pointer in windows() is
    // cleared before its window goes, so no later code finds a dead one.
    TFormInst inst;
    windows().FormInst = &inst;
    inst.PageControl1->setCurrentWidget(inst.TabSheet3);
    inst.CBMail->setCurrentIndex(0);  // "Клиенты"
    inst.PostAndClientGrid->setCurrentCell(0, 1);
    for (auto _ : state) {
      // Cleared each time, so that the text of the previous iteration cannot pass the check below.
      // The check follows the call directly: the counts must show by the time ReadMailTema()
      // returns.
      inst.PanInfo->clear();
      inst.ReadMailTema(QString());
      if (!inst.PanInfo->text().startsWith("Писем показано:"))
        state.SkipWithError(inst.PanInfo->text().toStdString().c_str());
    }
    state.counters["shown"] = inst.letterModel->rowCount();
    windows().FormInst = nullptr;
  }
  windows().FormMain = nullptr;
}
BENCHMARK(BM_ListingAllClients)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Search(benchmark::State& state) {
  static std::unique_ptr<ListingStore> store;
  // Both arguments search one store, built by whichever runs first. It must exist before the
  // connection is asked for below, since it sets the database paths.
  if (!store) store = std::make_unique<ListingStore>();
  const bool posts = state.range(0) != 0;
  QSqlDatabase db = Db::connection(DbFile::Sett);
  qsizetype found = 0;
  for (auto _ : state) {
    QString error;
    // The query words are in other grammatical forms than the stored "Счёт", "Декларация" and
    // "Инвойс", so the search has to deal with word forms too.
    const QVector<LetterListRow> rows =
        findLetters(db, posts, QStringLiteral("Счета декларации инвойсы"), &error);
    if (!error.isEmpty()) state.SkipWithError(error.toStdString().c_str());
    found = rows.size();
  }
  state.counters["found"] = double(found);
  state.SetLabel(posts ? "posts" : "clients");
  // The posts run comes last, so the store is closed here, while the application object still
  // exists, and not among the statics after main.
  if (state.range(0) == 1) store.reset();
}
BENCHMARK(BM_Search)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

// The widget variant is needed because the listing benchmark creates real windows.
TV_QT_BENCHMARK_MAIN()
