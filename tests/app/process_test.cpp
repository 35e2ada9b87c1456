// The real program as a child process, offscreen: start on an empty data root, the
// second instance, a copy under another name, and closing with busy workers.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#include "support/Wait.h"

namespace {

const QString kProgram = QStringLiteral(TV_BINARY_DIR "/Tarvelin");
// The longest a run may take: the program closes itself at most half a minute after
// the auto-close time when its start has not finished by then, and a sanitizer build
// on a loaded machine is slow to start. What a test measures (how soon the process
// ends after the close, which copy ran) does not depend on this budget.
constexpr int kRunMs = 60000;
const QString kTabs = QStringLiteral(
    "tabs=Подбор кода|Анализ данных ВЭД|Согласованные цены|Артикул|Обработка Excel (Клиенты)|"
    "Обработка запросов (Склады)|ТН ВЭД ЕАЭС от |Мессенджер");

// One run of a program with its own runtime folder (the lock lives there), data root
// and message boxes written to standard error.
class Child {
 public:
  Child(const QString& program, const QString& runtime, const QString& dataRoot, int autocloseMs,
        const QStringList& extraEnv = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("TARVELIN_DATA_ROOT", dataRoot);
    env.insert("TARVELIN_UI_STDERR", "1");
    env.insert("TARVELIN_TEST_AUTOCLOSE_MS", QString::number(autocloseMs));
    for (const QString& kv : extraEnv) env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    process.setProcessEnvironment(env);
    process.setProgram(program);
    process.start();
    process.waitForStarted(5000);
  }
  bool finish() {
    const bool done = process.waitForFinished(kRunMs);
    if (!done) {
      process.kill();
      process.waitForFinished(2000);
    }
    err += QString::fromUtf8(process.readAllStandardError());
    return done;
  }
  int exitCode() const { return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1; }
  QStringList uiLines() const {
    QStringList out;
    for (const QString& l : err.split('\n'))
      if (l.startsWith("ui: ")) out << l;
    return out;
  }
  QProcess process;
  QString err;
};

class ProgramProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::exists(kProgram)) << kProgram.toStdString();
    ASSERT_TRUE(runtime.isValid() && root.isValid());
  }
  QTemporaryDir runtime;  // 0700, as a runtime folder must be
  QTemporaryDir root;
};

}  // namespace

TEST_F(ProgramProcess, StartsOnAnEmptyDataRootShowsItsTabsAndClosesCleanly) {
  ASSERT_TRUE(QDir(root.path()).isEmpty());
  Child run(kProgram, runtime.path(), root.path(), 2500);
  ASSERT_TRUE(run.finish()) << run.err.toStdString();
  EXPECT_EQ(run.exitCode(), 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("state: visible=1 started=1 title=Tarvelin Онлайн " + kTabs)) << run.err.toStdString();
  EXPECT_FALSE(run.err.contains("QThread: Destroyed"));
  // at most one message besides the retry question of a start-up that could not reach
  // the service, and each speaks Russian
  QStringList ui = run.uiLines();
  ui.removeIf([](const QString& l) { return l.startsWith("ui: ask: Предупреждение!: Произошел сбой загрузки."); });
  EXPECT_LE(ui.size(), 1) << run.err.toStdString();
  for (const QString& l : ui) EXPECT_TRUE(l.contains(QRegularExpression("[А-Яа-я]"))) << l.toStdString();
}

TEST_F(ProgramProcess, SecondInstanceReportsAndEndsWithoutTouchingData) {
  Child first(kProgram, runtime.path(), root.path(), 6000);
  ASSERT_TRUE(tv::test::waitFor([&] { return QFile::exists(runtime.path() + "/Tarvelin.lock"); }, 10000));

  QTemporaryDir otherRoot;
  Child second(kProgram, runtime.path(), otherRoot.path(), 6000);
  ASSERT_TRUE(second.finish()) << "the second copy did not end";
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(second.uiLines(), QStringList{"ui: inform: Информация: Приложение уже запущено! "})
      << second.err.toStdString();
  EXPECT_FALSE(second.err.contains("state:"));
  EXPECT_TRUE(QDir(otherRoot.path()).isEmpty());

  EXPECT_EQ(first.process.state(), QProcess::Running);  // the first copy goes on
  ASSERT_TRUE(first.finish());
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_TRUE(first.err.contains("state: visible=1 started=1")) << first.err.toStdString();
  EXPECT_FALSE(first.err.contains("уже запущено"));

  // the lock went with the first copy: a new start runs
  Child third(kProgram, runtime.path(), root.path(), 1500);
  ASSERT_TRUE(third.finish());
  EXPECT_EQ(third.exitCode(), 0);
  EXPECT_TRUE(third.err.contains("state: visible=1")) << third.err.toStdString();
}

TEST_F(ProgramProcess, CopyUnderAnotherFileNameRunsBesideIt) {
  QTemporaryDir bin;
  const QString copy = bin.path() + "/TarvelinCopy";
  ASSERT_TRUE(QFile::copy(kProgram, copy));
  QFile::setPermissions(copy, QFile::permissions(kProgram));

  Child first(kProgram, runtime.path(), root.path(), 5000);
  ASSERT_TRUE(tv::test::waitFor([&] { return QFile::exists(runtime.path() + "/Tarvelin.lock"); }, 10000));
  Child second(copy, runtime.path(), root.path(), 2500);
  ASSERT_TRUE(second.finish());
  ASSERT_TRUE(first.finish());
  for (Child* c : {&first, &second}) {
    EXPECT_EQ(c->exitCode(), 0);
    EXPECT_FALSE(c->err.contains("уже запущено")) << c->err.toStdString();
    EXPECT_TRUE(c->err.contains("state: visible=1 started=1")) << c->err.toStdString();
  }
}

// Busy workers (one polling its stop request, one flooding the status line with
// messages, and optionally one that never looks) do not hold the close up.
class BusyClose : public ProgramProcess, public ::testing::WithParamInterface<bool> {};

TEST_P(BusyClose, ProcessEndsSoonAfterTheWindowCloses) {
  const bool stuck = GetParam();
  Child run(QStringLiteral(BUSY_CHILD), runtime.path(), root.path(), 2500,
            {QStringLiteral("BUSY_CHILD_STUCK=%1").arg(stuck ? 1 : 0),
             // the busy copy lives in the tests' folder, away from the program's files
             QStringLiteral("TARVELIN_SCRAMBLER_CONF=" TV_BINARY_DIR "/scramblers.conf")});
  ASSERT_TRUE(run.finish()) << run.err.toStdString();
  const qint64 ended = QDateTime::currentMSecsSinceEpoch();
  EXPECT_EQ(run.exitCode(), 0) << run.err.toStdString();
  EXPECT_FALSE(run.err.contains("QThread: Destroyed")) << run.err.toStdString();
  const auto m = QRegularExpression("closing (\\d+)").match(run.err);
  ASSERT_TRUE(m.hasMatch()) << run.err.toStdString();
  EXPECT_LT(ended - m.captured(1).toLongLong(), 1500) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Workers, BusyClose, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("WithStuckWorker") : std::string("Polling"); });
