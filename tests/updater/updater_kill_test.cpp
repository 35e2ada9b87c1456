// The real updater killed at random moments of an installation over a program and two
// databases of a few megabytes, then started again: the program and the databases are
// always whole (the old file or the new one, byte for byte, and the databases open and
// pass their check), the first backup is whole or absent, and the run after the kill
// leaves no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <cstdio>

#include "common/DatabaseCheck.h"
#include "support/Wait.h"

namespace {

const QString kUpdater = QStringLiteral(TV_BINARY_DIR "/update");

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A program of a few megabytes: a script that ends at once, carrying its version.
QByteArray program(const char* version, char filler) {
  QByteArray b = QByteArray("#!/bin/sh\nexit 0\n# TARVELIN_VERSION=") + version + ";\n#";
  b += QByteArray(3 << 20, filler);
  return b + "\n";
}

// A database of a few megabytes whose table "t" begins with `value`.
QByteArray database(const QString& value, int rows) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.sqlite"));
  const QString name = QUuid::createUuid().toString();
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE t (v TEXT)"));
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO t VALUES (?)"));
    q.addBindValue(value);
    q.exec();
    for (int i = 0; i < rows; ++i) q.exec(QStringLiteral("INSERT INTO t VALUES (hex(randomblob(500)))"));
    db.commit();
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return readFile(path);
}

struct Files {
  QByteArray oldProgram = program("2.3.1.4", 'o'), newProgram = program("2.3.1.5", 'n');
  QByteArray oldBase = database(QStringLiteral("old base"), 2500),
             newBase = database(QStringLiteral("new base"), 3500);
  QByteArray oldNotes = database(QStringLiteral("old notes"), 2000),
             newNotes = database(QStringLiteral("new notes"), 3000);
};

// One installation's folders: the program folder with a copy of the real updater, the
// data root, the home (its desktop) and the runtime folder (the program's lock).
class Scene {
 public:
  explicit Scene(const Files& f) : f_(f) {
    QFile::copy(kUpdater, P("/update"));
    QFile::setPermissions(P("/update"), QFile::permissions(kUpdater));
    writeFile(P("/Tarvelin"), f.oldProgram);
    QFile::setPermissions(P("/Tarvelin"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(B("/Update/Tarvelin.new"), f.newProgram);
    writeFile(B("/local_base.sqlite"), f.oldBase);
    writeFile(B("/Update/local_base.new"), f.newBase);
    writeFile(B("/poysn.sqlite"), f.oldNotes);
    writeFile(B("/Update/poysn.new"), f.newNotes);
  }
  QString P(const QString& rest) const { return p_.path() + rest; }
  QString B(const QString& rest) const { return docs_.path() + QStringLiteral("/Brelmond") + rest; }
  QString desktop() const { return home_.path() + QStringLiteral("/Desktop"); }

  void start(QProcess& proc) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TARVELIN_DATA_ROOT"), docs_.path());
    env.insert(QStringLiteral("HOME"), home_.path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    env.insert(QStringLiteral("TARVELIN_UPDATE_TICK_MS"), QStringLiteral("10"));
    proc.setProcessEnvironment(env);
    proc.setProgram(P("/update"));
    proc.setWorkingDirectory(p_.path());
    proc.start();
    proc.waitForStarted(10000);
  }

  // Every temporary file the installation could leave.
  QStringList leftovers() const {
    QStringList out;
    for (const QString& folder : {p_.path(), docs_.path(), desktop()}) {
      QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        it.next();
        const QString n = it.fileName();
        if (n.startsWith(QLatin1String(".~")) || n.startsWith(QLatin1String("qt_temp.")) ||
            n.endsWith(QLatin1String(".part")))
          out << it.filePath();
      }
    }
    return out;
  }

  // The invariants that hold at every moment; a text of what is wrong, empty when none.
  QString broken() const {
    QStringList wrong;
    const QByteArray prog = readFile(P("/Tarvelin"));
    if (prog != f_.oldProgram && prog != f_.newProgram)
      wrong << QStringLiteral("program of %1 bytes").arg(prog.size());
    if (QFile::exists(P("/Tarvelin.bak")) && readFile(P("/Tarvelin.bak")) != f_.oldProgram)
      wrong << QStringLiteral("backup is not the old program");
    const std::pair<QString, std::pair<const QByteArray*, const QByteArray*>> dbs[] = {
        {B("/local_base.sqlite"), {&f_.oldBase, &f_.newBase}},
        {B("/poysn.sqlite"), {&f_.oldNotes, &f_.newNotes}}};
    for (const auto& [path, versions] : dbs) {
      const QByteArray bytes = readFile(path);
      if (bytes != *versions.first && bytes != *versions.second)
        wrong << path + QStringLiteral(" is neither");
      QString why;
      if (!tv::dbcheck::isWholeDatabase(path, &why)) wrong << path + QStringLiteral(": ") + why;
    }
    return wrong.join(QStringLiteral("; "));
  }
  bool installed() const {
    return readFile(P("/Tarvelin")) == f_.newProgram && readFile(B("/local_base.sqlite")) == f_.newBase &&
           readFile(B("/poysn.sqlite")) == f_.newNotes;
  }
  bool programIsNew() const { return readFile(P("/Tarvelin")) == f_.newProgram; }

 private:
  const Files& f_;
  QTemporaryDir p_, docs_, home_, runtime_;
};

// A whole run, for the length of one: the kills fall within it.
qint64 wholeRun(const Files& files) {
  Scene s(files);
  QProcess proc;
  QElapsedTimer t;
  s.start(proc);
  t.start();
  EXPECT_TRUE(proc.waitForFinished(120000));
  const qint64 took = t.elapsed();
  EXPECT_TRUE(s.installed());
  EXPECT_EQ(s.leftovers(), QStringList());
  return took;
}

}  // namespace

TEST(UpdaterKilled, ProgramAndDatabasesStayWholeAndNothingIsLeft) {
  ASSERT_TRUE(QFile::exists(kUpdater));
  const Files files;
  // After the installation the updater waits a second before it starts the program;
  // the kills fall before that, where the files are written.
  const qint64 run = wholeRun(files);
  const qint64 span = qMax<qint64>(300, run - 900);
  const quint32 seed = QRandomGenerator::global()->generate();
  QRandomGenerator random(seed);
  constexpr int kKills = 24;
  int killedInTime = 0, afterSwap = 0;
  for (int i = 0; i < kKills; ++i) {
    const qint64 at = span * i / kKills + qint64(random.bounded(double(span) / kKills));
    SCOPED_TRACE(
        QStringLiteral("seed %1, kill %2 at %3 ms of %4").arg(seed).arg(i).arg(at).arg(run).toStdString());
    Scene s(files);
    {
      QProcess proc;
      s.start(proc);
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < at && proc.state() != QProcess::NotRunning) QThread::msleep(2);
      if (proc.state() != QProcess::NotRunning) ++killedInTime;
      proc.kill();
      proc.waitForFinished(10000);
    }
    EXPECT_EQ(s.broken(), QString());

    // Started again: an unfinished program swap is done over; with the program already
    // new the updater has nothing to install and stays on its window, once it has
    // removed what the killed run left.
    const bool wasNew = s.programIsNew();
    afterSwap += wasNew;
    QProcess again;
    s.start(again);
    if (wasNew) {
      EXPECT_TRUE(tv::test::waitFor([&] { return s.leftovers().isEmpty(); }, 30000))
          << s.leftovers().join(QLatin1Char(' ')).toStdString();
      QThread::msleep(200);
      again.kill();
      again.waitForFinished(10000);
    } else {
      EXPECT_TRUE(again.waitForFinished(120000));
      EXPECT_TRUE(s.installed());
    }
    EXPECT_EQ(s.broken(), QString());
    EXPECT_EQ(s.leftovers(), QStringList());
  }
  // most kills hit a running installation (a loaded machine may start it late)
  EXPECT_GE(killedInTime, kKills / 2);
  std::printf("whole run %lld ms, %d of %d kills while it ran, %d after the program swap\n",
              static_cast<long long>(run), killedInTime, kKills, afterSwap);
}
