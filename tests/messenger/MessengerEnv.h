#pragma once
// Shared set-up of the messenger's window tests: the window-test environment with this
// workstation (id kB) on a data root in its private folder, the clock at 12.03.2024
// 9:05:07, the connectivity and window-active states, and the main window with its images.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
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
#include "support/WindowEnv.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tv::test {

inline const QString kPeerA = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
inline const QString kOwnB = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

struct MessOnline : ConnectivitySource {
  std::atomic<bool> on{true};
  bool online() const override { return on; }
};

class MessengerEnv : public WindowEnv {
 protected:
  void SetUp() override {
    clock.at = QDateTime(QDate(2024, 3, 12), QTime(9, 5, 7));
    qputenv("TARVELIN_DATA_ROOT", dir.path().toLocal8Bit());
    shell().start.pathuser = QStringLiteral("/Brelmond");
    shell().start.global_name = QStringLiteral("Tarvelin Онлайн");
    auto& id = shell().identity;
    id.global_mess = kOwnB;
    id.global_ident = QStringLiteral("IDENT-B");
    id.str_mess_connect = data() + QStringLiteral("/local_mess.sqlite");
    QDir().mkpath(mess());
    mess::setWindowActivePredicate([this] { return active.load(); });
  }
  void TearDown() override {
    // Workers end before the window and the stand-in go.
    requestShutdown();
    stopAllWorkers(3000);
    WindowEnv::TearDown();
    mess::setWindowActivePredicate({});
    Db::closeAll(DbFile::Mess);
    qunsetenv("TARVELIN_DATA_ROOT");
  }

  // The main window as the program's, its images loaded.
  TFormMain& window() {
    if (!hasWindow()) {
      TFormMain& w = WindowEnv::window();
      w.LoadImage();
      windows().FormMain = &w;
    }
    return WindowEnv::window();
  }

  QString data() const { return dir.path() + QStringLiteral("/Brelmond"); }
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

  MessOnline online;
  std::atomic<bool> active{true};
  ScopedSeam<ConnectivitySource> onlineSeam{&online};
  StandIn& stand = standIn();
};

}  // namespace tv::test
