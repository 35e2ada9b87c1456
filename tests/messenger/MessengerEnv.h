#pragma once
// Shared set-up of the messenger's window tests: this workstation (id kB) on a private
// data root, the stand-in as the service, recorded dialogs, a fixed clock, the
// connectivity and window-active states, and the main window on demand.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Shutdown.h"
#include "app/Windows.h"
#include "app/Worker.h"
#include "common/Cp1251.h"
#include "common/Seams.h"
#include "messenger/MessageStore.h"
#include "messenger/MessengerExchange.h"
#include "messenger/MessengerGlobals.h"
#include "support/StandIn.h"
#include "support/UiRecorder.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tv::test {

inline const QString kPeerA = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
inline const QString kOwnB = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

struct MessClock : ClockSource {
  QDateTime at{QDate(2024, 3, 12), QTime(9, 5, 7)};
  QDateTime now() const override { return at; }
};
struct MessOnline : ConnectivitySource {
  std::atomic<bool> on{true};
  bool online() const override { return on; }
};

inline bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return done();
}

class MessengerEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    resetShutdownForTests();
    messenger() = MessengerGlobals{};
    qputenv("TARVELIN_DATA_ROOT", root.path().toLocal8Bit());
    shell().start.pathuser = QStringLiteral("/Brelmond");
    shell().start.global_name = QStringLiteral("Tarvelin Онлайн");
    auto& id = shell().identity;
    id.global_mess = kOwnB;
    id.global_ident = QStringLiteral("IDENT-B");
    id.str_mess_connect = data() + QStringLiteral("/local_mess.sqlite");
    QDir().mkpath(mess());
    mess::setWindowActivePredicate([this] { return active.load(); });
    stand.useAsService();
  }
  void TearDown() override {
    // Workers end before the window and the stand-in go.
    requestShutdown();
    stopAllWorkers(3000);
    waitUntil([] { return runningWorkerCount() == 0; }, 3000);
    QCoreApplication::processEvents();
    windows().FormMain = nullptr;
    main.reset();
    mess::setWindowActivePredicate({});
    messenger() = MessengerGlobals{};
    Db::closeAll(DbFile::Mess);
    qunsetenv("TARVELIN_DATA_ROOT");
    resetShutdownForTests();
  }

  TFormMain& window() {
    if (!main) {
      main = std::make_unique<TFormMain>();
      main->LoadImage();
      windows().FormMain = main.get();
    }
    return *main;
  }

  QString data() const { return root.path() + QStringLiteral("/Brelmond"); }
  QString mess() const { return data() + QStringLiteral("/MessFiles"); }

  // An archive for this workstation from `sender`, as the sender writes it.
  QByteArray archiveFrom(const QString& sender, const QString& text, const QStringList& files = {}) {
    QTemporaryDir d;
    const QString t = mess::carriedText(text);
    QString names;
    for (const QString& f : files) names += QFileInfo(f).fileName() + QStringLiteral("<br>");
    const QString txt = d.path() + QStringLiteral("/m.txt");
    mess::writeMessageFile(txt,
                           mess::composeMessageFile(t, QStringLiteral("12.03.2024 9:05:07"), sender, names,
                                                    mess::hmac(kOwnB, t)),
                           nullptr);
    const QString zip = d.path() + QStringLiteral("/m.zip");
    mess::makeArchive(zip, txt, kOwnB + QStringLiteral(".txt"), files, nullptr);
    QFile f(zip);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }

  // Stores a received message straight away (as the loader would).
  qint64 deliver(const QByteArray& archive, const QString& name = QStringLiteral("in.zip"),
                 const QDateTime& mtime = QDateTime(QDate(2024, 3, 14), QTime(10, 0, 0))) {
    QFile f(mess() + u'/' + name);
    f.open(QIODevice::WriteOnly);
    f.write(archive);
    f.flush();
    f.setFileTime(mtime, QFileDevice::FileModificationTime);
    f.close();
    qint64 id = -1;
    mess::InsertInMessLocal(name, &id);
    return id;
  }

  int rowCount(const QString& where = QString()) {
    QSqlQuery q(Db::connection(DbFile::Mess));
    q.exec(QStringLiteral("SELECT COUNT(*) FROM blockmess") +
           (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    return q.next() ? q.value(0).toInt() : -1;
  }

  QTemporaryDir root;
  MessClock clock;
  MessOnline online;
  std::atomic<bool> active{true};
  UiRecorder ui;
  ScopedSeam<ClockSource> clockSeam{&clock};
  ScopedSeam<ConnectivitySource> onlineSeam{&online};
  ScopedSeam<UiSource> uiSeam{&ui};
  StandIn stand;
  std::unique_ptr<TFormMain> main;
};

}  // namespace tv::test
