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
  b += QByteArray(6 << 20, filler);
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

// When, in a whole run, the installation writes its files: from the first temporary
// file in the program folder to the desktop entry, which comes right after them.
struct Window {
  qint64 from = -1, to = -1, run = 0;
};
Window wholeRun(const Files& files) {
  Scene s(files);
  QProcess proc;
  Window w;
  s.start(proc);
  QElapsedTimer t;
  t.start();
  const QString entry = s.desktop() + QStringLiteral("/Tarvelin Онлайн.desktop");
  while (proc.state() != QProcess::NotRunning && t.elapsed() < 120000) {
    if (w.from < 0 &&
        !QDir(s.P(QString())).entryList({QStringLiteral(".~*")}, QDir::Files | QDir::Hidden).isEmpty())
      w.from = t.elapsed();
    if (w.to < 0 && QFile::exists(entry)) w.to = t.elapsed();
    proc.waitForFinished(1);
  }
  w.run = t.elapsed();
  EXPECT_TRUE(s.installed());
  EXPECT_TRUE(s.leftovers().isEmpty()) << s.leftovers().join(QLatin1Char(' ')).toStdString();
  if (w.to < 0) w.to = qMax<qint64>(0, w.run - 900);
  if (w.from < 0 || w.from > w.to) w.from = qMax<qint64>(0, w.to - 100);
  return w;
}

}  // namespace

TEST(UpdaterKilled, ProgramAndDatabasesStayWholeAndNothingIsLeft) {
  ASSERT_TRUE(QFile::exists(kUpdater));
  const Files files;
  // Most kills fall where the files are written; a few before, in the countdown.
  const Window window = wholeRun(files);
  const quint32 seed = QRandomGenerator::global()->generate();
  QRandomGenerator random(seed);
  constexpr int kKills = 24, kEarly = 4;
  const qint64 from = qMax<qint64>(0, window.from - 5), span = window.to + 5 - from;
  int killedInTime = 0, afterSwap = 0;
  for (int i = 0; i < kKills; ++i) {
    const qint64 at = i < kEarly ? qint64(random.bounded(double(qMax<qint64>(1, from))))
                                 : from + span * (i - kEarly) / (kKills - kEarly) +
                                       qint64(random.bounded(double(span) / (kKills - kEarly)));
    SCOPED_TRACE(QStringLiteral("seed %1, kill %2 at %3 ms, files written from %4 to %5 ms")
                     .arg(seed)
                     .arg(i)
                     .arg(at)
                     .arg(window.from)
                     .arg(window.to)
                     .toStdString());
    Scene s(files);
    {
      QProcess proc;
      s.start(proc);
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < at && proc.state() != QProcess::NotRunning) QThread::msleep(1);
      if (proc.state() != QProcess::NotRunning) ++killedInTime;
      proc.kill();
      proc.waitForFinished(10000);
    }
    EXPECT_TRUE(s.broken().isEmpty()) << s.broken().toStdString();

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
    EXPECT_TRUE(s.broken().isEmpty()) << s.broken().toStdString();
    EXPECT_TRUE(s.leftovers().isEmpty()) << s.leftovers().join(QLatin1Char(' ')).toStdString();
  }
  // most kills hit a running installation (a loaded machine may start it late)
  EXPECT_GE(killedInTime, kKills / 2);
  std::printf(
      "whole run %lld ms, files written from %lld to %lld ms; %d of %d kills while it ran, %d after the "
      "program swap\n",
      static_cast<long long>(window.run), static_cast<long long>(window.from),
      static_cast<long long>(window.to), killedInTime, kKills, afterSwap);
}
