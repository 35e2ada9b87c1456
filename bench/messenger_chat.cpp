// The chat view: opening a conversation of 2,000 stored messages, from the click on the
// user to the page shown, and appending one message to it; with the peak memory.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>

#include "QtBenchMain.h"
#include "app/Db.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "app/Worker.h"
#include "messenger/ChatView.h"
#include "messenger/MessageStore.h"
#include "messenger/MessengerGlobals.h"

using namespace tv;

namespace {

// The same value goes into the stored rows, the UGM field of the user line and the appended
// message, so all three concern one correspondent.
const QString kPeer = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kOwn = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

// Reads the highest resident memory of the process so far, so the figure covers the set-up as well
// as the timed part. A line such as "VmHWM:  204800 kB" loses its six-character label, is trimmed
// and gives 204800; -1 means that no such line was found.
long peakKiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  f.open(QIODevice::ReadOnly);
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

void BM_OpenConversation(benchmark::State& state) {
  const int n = int(state.range(0));
  QTemporaryDir root;
  // The data root and the shell's paths are set before the first connection is opened and before
  // the window is built, so both start with the temporary directory in place.
  qputenv("TARVELIN_DATA_ROOT", root.path().toLocal8Bit());
  shell().start.pathuser = QStringLiteral("/Brelmond");
  shell().identity.global_mess = kOwn;
  shell().identity.str_mess_connect = root.path() + QStringLiteral("/Brelmond/local_mess.sqlite");
  {
    QSqlDatabase db = Db::connection(DbFile::Mess);
    // One transaction takes in all the inserts; without it SQLite would commit each row separately
    // and the set-up would be far slower.
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO blockmess (daten, datel, textm, outm, innm, ReadNot) VALUES (?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < n; ++i) {
      // Even numbers are sent by kOwn and odd ones by kPeer, so outm and innm swap from row to
      // row. With n = 2000 the last message, 1999, comes from the peer.
      const bool mine = i % 2 == 0;
      const QDateTime t = QDateTime(QDate(2024, 1, 1), QTime(9, 0)).addSecs(i * 3600);
      q.addBindValue(mess::formatDate(t));
      q.addBindValue(t.toString(Qt::ISODate));
      q.addBindValue(
          mess::composeMessageFile(QStringLiteral("Сообщение %1 о поставке, строка\r\nвторая строка").arg(i),
                                   mess::formatDate(t), mine ? kOwn : kPeer,
                                   mine ? QString() : QStringLiteral("счёт.xlsx<br>"), QStringLiteral("h")) +
          QStringLiteral("\r\n"));
      q.addBindValue(mine ? kOwn : kPeer);
      q.addBindValue(mine ? kPeer : kOwn);
      // With n = 2000 this sets ReadNot to 1 for i = 1996 to 1999, two messages from each side,
      // and to 0 for the others.
      q.addBindValue(i > n - 5 ? 1 : 0);
      q.exec();
    }
    db.commit();
  }
  auto* w = new TFormMain;
  windows().FormMain = w;
  w->show();
  w->WriteGridUser(
      QStringLiteral("<FNM>Иванов</FNM><STU>В сети</STU><UGM>%1</UGM><NN>1</NN><ALN>1</ALN>").arg(kPeer));
  double openMs = 0, appendMs = 0;
  for (auto _ : state) {
    {
      // The lock is held only for the clear and is released before the click. These resets fall
      // outside open_ms, though the benchmark's own iteration time includes them.
      QMutexLocker lock(&chatLock());
      messenger().outmess_innmess.clear();
    }
    messenger().MyReadMess_set = false;
    QElapsedTimer t;
    t.start();
    w->SGListUsr->setCurrentCell(0, 1);
    // Selecting a cell from code does not make Qt emit cellClicked, which follows a mouse click,
    // so the signal is emitted by hand.
    emit w->SGListUsr->cellClicked(0, 1);
    // Events must be processed here for queued work to reach the view. The wait ends when the
    // newest message is in the page; the space after the number keeps 1999 from matching a longer
    // number such as 19990.
    while (!w->WebChat->toPlainText().contains(QStringLiteral("Сообщение %1 ").arg(n - 1))) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    openMs = t.nsecsElapsed() / 1e6;
    t.restart();
    w->SendNewMess(
        QStringLiteral(
            "<IDM>99999</IDM><DATEOUT>01.01.2025 9:00:00</DATEOUT><DATEIN>01.01.2025 9:00:01</DATEIN>") +
            mess::composeMessageFile(QStringLiteral("ещё одно"), QStringLiteral("01.01.2025 9:00:00"), kPeer,
                                     QString(), QStringLiteral("h")),
        QStringLiteral("99999"));
    // Taken straight after the call, with no event processing between, so append_ms holds only the
    // work SendNewMess does before it returns.
    appendMs = t.nsecsElapsed() / 1e6;
  }
  state.counters["open_ms"] = openMs;
  state.counters["append_ms"] = appendMs;
  state.counters["peak_MiB"] = peakKiB() / 1024.0;
  // Workers are told to stop while the window still exists; then the global pointer is cleared
  // before the delete, so it never points to a destroyed window. The message database is closed
  // last.
  stopAllWorkers(3000);
  windows().FormMain = nullptr;
  delete w;
  Db::closeAll(DbFile::Mess);
}
// A single pass, because openMs and appendMs are overwritten on each iteration and the counters
// would show only the last one.
BENCHMARK(BM_OpenConversation)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

TV_QT_BENCHMARK_MAIN()
