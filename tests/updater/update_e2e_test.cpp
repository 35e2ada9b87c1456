// The two real programs one after the other: the updater finds a damaged download of
// the nomenclature database among the files it installs, and the main program that
// starts after it still works with its old nomenclature.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "common/DatabaseCheck.h"

namespace {

const QString kUpdater = QStringLiteral(TV_BINARY_DIR "/update");
const QString kProgram = QStringLiteral(TV_BINARY_DIR "/Tarvelin");
constexpr int kRunMs = 60000;  // a start on a loaded machine under the sanitizers is slow

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The nomenclature database as the program makes it, with an edition of 1 February 2024
// and some rows, so that a replaced file would show.
bool makeNomenclature(const QString& path) {
  QFile script(QStringLiteral(TV_SOURCE_DIR "/schema/local_base.sql"));
  if (!script.open(QIODevice::ReadOnly)) return false;
  QByteArray sql = script.readAll();
  sql +=
      "\nINSERT INTO InfoBase (DateUp, Info) VALUES ('2024-02-01', 'Редакция февраля');\n"
      "CREATE TABLE filler (v TEXT);\n"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)\n"
      "  INSERT INTO filler SELECT hex(randomblob(300)) FROM n;\n";
  sqlite3* db = nullptr;
  if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  const bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

QString run(const QString& program, const QString& workDir, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProgram(program);
  p.setWorkingDirectory(workDir);
  p.start();
  if (!p.waitForFinished(kRunMs)) {
    p.kill();
    p.waitForFinished(5000);
    return QStringLiteral("<did not end> ") + QString::fromUtf8(p.readAllStandardError());
  }
  return QString::fromUtf8(p.readAllStandardError());
}

}  // namespace

TEST(UpdateThenStart, DamagedNomenclatureDownloadLeavesTheOldOneInUse) {
  ASSERT_TRUE(QFile::exists(kUpdater) && QFile::exists(kProgram));
  QTemporaryDir nomenclature;
  const QString good = nomenclature.filePath(QStringLiteral("local_base.sqlite"));
  ASSERT_TRUE(makeNomenclature(good));
  const QByteArray old = readFile(good);
  const std::pair<const char*, QByteArray> downloads[] = {
      {"an error page saved as the database", "<html><head><title>502 Bad Gateway</title></head></html>\n"},
      {"a download cut in the middle", old.left(old.size() / 3)},
  };
  for (const auto& [what, damaged] : downloads) {
    SCOPED_TRACE(what);
    QTemporaryDir programDir, root, home, runtime;
    const QString data = root.path() + QStringLiteral("/Brelmond");
    ASSERT_TRUE(writeFile(data + QStringLiteral("/local_base.sqlite"), old));
    ASSERT_TRUE(writeFile(data + QStringLiteral("/Update/local_base.new"), damaged));
    // The updater beside an installed program and a newer one that it does not swap in
    // (it is not in the data folder): it still installs the databases, then starts the
    // installed program again, which here ends at once.
    ASSERT_TRUE(QFile::copy(kUpdater, programDir.filePath(QStringLiteral("update"))));
    QFile::setPermissions(programDir.filePath(QStringLiteral("update")), QFile::permissions(kUpdater));
    ASSERT_TRUE(writeFile(programDir.filePath(QStringLiteral("Tarvelin")),
                          "#!/bin/sh\n# TARVELIN_VERSION=2.3.1.4;\n"));
    QFile::setPermissions(programDir.filePath(QStringLiteral("Tarvelin")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(
        writeFile(programDir.filePath(QStringLiteral("Tarvelin.new")), "# TARVELIN_VERSION=2.3.1.5;\n"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TARVELIN_DATA_ROOT"), root.path());
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("TARVELIN_UPDATE_TICK_MS"), QStringLiteral("20"));
    const QString updaterOut = run(programDir.filePath(QStringLiteral("update")), programDir.path(), env);
    ASSERT_FALSE(updaterOut.startsWith(QStringLiteral("<did not end>"))) << updaterOut.toStdString();
    EXPECT_EQ(readFile(data + QStringLiteral("/local_base.sqlite")), old);
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/Update/local_base.new")));
    EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/Desktop/Tarvelin Онлайн.desktop")));

    // The main program's next start: the nomenclature opens and names its edition.
    env.insert(QStringLiteral("TARVELIN_UI_STDERR"), QStringLiteral("1"));
    env.insert(QStringLiteral("TARVELIN_TEST_AUTOCLOSE_MS"), QStringLiteral("1500"));
    const QString out = run(kProgram, QStringLiteral(TV_BINARY_DIR), env);
    EXPECT_TRUE(out.contains(QStringLiteral("state: visible=1 started=1"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("|ТН ВЭД ЕАЭС от 01.02.2024|"))) << out.toStdString();
    EXPECT_TRUE(tv::dbcheck::isWholeDatabase(data + QStringLiteral("/local_base.sqlite")));
  }
}
