#pragma once
// Shared set-up of the requests tests: a private data folder (databases from the
// schema, the ExcelShablon folder below it), fresh request globals and LogSync, a
// recording Ui and a fixed clock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "app/Db.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/WorkstationIdentity.h"
#include "common/Seams.h"
#include "requests/PostTemplates.h"
#include "requests/RequestsGlobals.h"
#include "support/UiRecorder.h"

namespace tv::test {

struct FixedRoot : DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};
struct FixedClock : ClockSource {
  QDateTime at{QDate(2025, 4, 2), QTime(9, 30, 0)};
  QDateTime now() const override { return at; }
};
struct OfflineNet : ConnectivitySource {
  bool online() const override { return false; }
};

class RequestsEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
    root.root = dir.path();
    tv::buildDatabasePaths(tv::shell().identity, dir.path(), "/Brelmond");
    tv::shell().identity.global_ident = QStringLiteral("ABCDEF0123456789ABCDEF0123456789");
    tv::requests() = tv::RequestsGlobals{};
    tv::shell().start.LogSync.clear();
    QDir().mkpath(folder());
  }
  void TearDown() override {
    for (tv::DbFile w : tv::Db::all) tv::Db::closeAll(w);
    qunsetenv("TV_SCHEMA_DIR");
    tv::requests() = tv::RequestsGlobals{};
    tv::shell().start.LogSync.clear();
  }
  QSqlDatabase db() { return tv::Db::connection(tv::DbFile::Sett); }
  QString folder() const { return tv::posttpl::templateFolder(); }
  // Runs a statement, failing the test on an error.
  void exec(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db());
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const QVariant& v : values) q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
  QVariant scalar(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db());
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec() || !q.next()) return {};
    return q.value(0);
  }
  void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QTemporaryDir dir;
  FixedRoot root;
  ScopedSeam<DataRootSource> rootSeam{&root};
  FixedClock clock;
  ScopedSeam<ClockSource> clockSeam{&clock};
  tv::UiRecorder ui;
  tv::ScopedSeam<tv::UiSource> uiSeam{&ui};
};

}  // namespace tv::test

namespace tv::test {

// Records what reaches the main window's status line and notice, standing in for the
// main window as a message target.
class StatusSink : public QObject, public tv::MessageWindow {
 public:
  StatusSink() { registerTarget(tv::Target::Main, this); }
  void dispatch(const tv::WindowMessage& m) override {
    if (m.number == tv::kMsgShowMainInfo) status.append(m.text);
    if (m.number == tv::kMsgShowMess) notices.append(m.text);
  }
  QStringList status, notices;
};

}  // namespace tv::test
