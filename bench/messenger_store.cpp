// The message store: 10,000 received messages of one direction stored one by one
// (archive extracted, text checked, chain linked, row inserted), then the whole chain
// verified by recomputing every hashb and hashe from the stored rows; and the raw
// HMAC throughput.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "QtBenchMain.h"
#include "app/Db.h"
#include "app/ShellGlobals.h"
#include "messenger/MessageStore.h"

using namespace tv;
using namespace tv::mess;

namespace {

// kS is the sender and kR the receiver: the run takes kR as its own identity, so every archive is
// an incoming message.
const QString kS = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kR = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

void BM_StoreAndVerifyChain(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    // Each iteration gets a new directory, so the chain starts from an empty database and the
    // stored count can be compared with n.
    QTemporaryDir root;
    qputenv("TARVELIN_DATA_ROOT", root.path().toLocal8Bit());
    auto& id = shell().identity;
    shell().start.pathuser = QStringLiteral("/Brelmond");
    id.global_mess = kR;
    id.str_mess_connect = root.path() + QStringLiteral("/Brelmond/local_mess.sqlite");
    const QString dir = messFolder();
    QDir().mkpath(dir);
    const QString work = root.path() + QStringLiteral("/work");
    QDir().mkpath(work);

    // The sender's archives, made beforehand.
    state.PauseTiming();
    // Building the archives is kept out of the benchmark's time. The file m.txt is rewritten for
    // each message and packed at once, so one work file serves all of them.
    for (int i = 0; i < n; ++i) {
      const QString t = carriedText(QStringLiteral("Сообщение номер %1\nвторая строка").arg(i));
      const QString txt = work + QStringLiteral("/m.txt");
      // The HMAC is computed over the same string t that goes into the message, with the
      // receiver's id as the key; the two must agree for the text check on receipt.
      writeMessageFile(
          txt, composeMessageFile(t, QStringLiteral("12.03.2024 9:05:07"), kS, QString(), hmac(kR, t)),
          nullptr);
      // The archive is named by its number and its entry by the receiver's id. It is placed in
      // messFolder() because InsertInMessLocal is later given only the file name.
      makeArchive(dir + QStringLiteral("/%1.zip").arg(i), txt, kR + QStringLiteral(".txt"), {}, nullptr);
    }
    state.ResumeTiming();

    QElapsedTimer storeTimer;
    storeTimer.start();
    int stored = 0;
    // Storing goes in ascending order, one message at a time, since each row is linked to the one
    // before it. The comparison adds 1 for Stored and 0 for any other receipt.
    for (int i = 0; i < n; ++i)
      stored += InsertInMessLocal(QStringLiteral("%1.zip").arg(i)) == Receipt::Stored;
    const double storeSec = storeTimer.nsecsElapsed() / 1e9;

    QElapsedTimer verifyTimer;
    verifyTimer.start();
    QSqlQuery q(Db::connection(DbFile::Mess));
    // Rows are read once from first to last, so Qt need not cache them; this has to be set before
    // exec.
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT hashb, textm, outm, innm, hashe FROM blockmess ORDER BY Id"));
    QString previous;
    int good = 0;
    while (q.next()) {
      const QString f = q.value(1).toString();
      MessageFields m;
      parseMessageFile(f, &m);
      // The first row is checked against an empty previous link, and each later one against the
      // hashe read from the row before. As the stored value is carried on and not the recomputed
      // one, a row with a wrong hashe is counted as bad itself.
      const Links l = chainLinks(previous, q.value(2).toString(), q.value(3).toString(), f, m.date, m.text);
      good += l.hashb == q.value(0).toString() && l.hashe == q.value(4).toString();
      previous = q.value(4).toString();
    }
    // The query object is still in scope when the connections are closed, so its result set is
    // released first.
    q.finish();
    const double verifySec = verifyTimer.nsecsElapsed() / 1e9;
    Db::closeAll(DbFile::Mess);
    // Both counts must reach n: a single message refused or a single link that differs, 9,999 of
    // 10,000, marks the run as failed.
    if (stored != n || good != n) state.SkipWithError("chain broken");
    state.counters["stored_per_s"] = n / storeSec;
    state.counters["verified_per_s"] = n / verifySec;
  }
}
BENCHMARK(BM_StoreAndVerifyChain)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Hmac(benchmark::State& state) {
  const QString data(int(state.range(0)), QChar(u'ж'));
  for (auto _ : state) benchmark::DoNotOptimize(hmac(kS, data));
  // The argument counts characters, while throughput counts UTF-8 bytes. The Cyrillic letter takes
  // two, so Arg(64) is 128 bytes per call.
  state.SetBytesProcessed(state.iterations() * data.toUtf8().size());
}
BENCHMARK(BM_Hmac)->Arg(64)->Arg(1024)->Arg(65536);

}  // namespace

TV_QT_CORE_BENCHMARK_MAIN()
