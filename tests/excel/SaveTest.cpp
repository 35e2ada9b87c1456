// Saving a workbook: synced before it takes the book's name, the folder after; the mode
// of the book it replaces kept; what killed saves left beside the book removed.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "ExcelTestUtil.h"
#include "common/SafeFile.h"

using namespace tv::excel;

namespace {

QStringList& steps() {
  static QStringList s;
  return s;
}
void record(const QString& s) { steps() << s; }

mode_t modeOf(const QString& path) {
  struct stat st;
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(ExcelSave, SyncedRenamedKeepsItsModeAndClearsWhatKilledSavesLeft) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Счет.xlsx");
  {
    Workbook book = Workbook::create();
    book.sheet(1).setText(1, 1, "первый");
    book.saveAs(path);
  }
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
  // Left by saves killed half-way, and a file of the user's that looks like them.
  for (const char* n : {".~Счет.xlsx.0badf00d.tmp", ".~Счет.xlsx.0badf00d.tmp.Q1w2E3", "~Счет.xlsx.tmp"}) {
    QFile f(dir.filePath(n));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  steps().clear();
  tv::safefile::setStepHook(record);
  {
    Workbook book = Workbook::open(path);
    book.sheet(1).setText(1, 1, "второй");
    book.save();
  }
  tv::safefile::setStepHook(nullptr);
  ASSERT_EQ(steps().size(), 3) << steps().join('\n').toStdString();
  EXPECT_TRUE(steps()[0].startsWith("fsync ")) << steps()[0].toStdString();
  EXPECT_EQ(steps()[1], "rename " + steps()[0].mid(6) + " " + QFileInfo(path).absoluteFilePath());
  EXPECT_EQ(steps()[2], "fsync-dir " + QFileInfo(path).absolutePath());
  EXPECT_EQ(modeOf(path), 0600u);
  QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
  left.sort();
  EXPECT_EQ(left, QStringList({"~Счет.xlsx.tmp", "Счет.xlsx"}));
  EXPECT_EQ(Workbook::open(path).sheet(1).text(1, 1), "второй");
}

// A workbook read from a file serves for a copy of that file only while it is exactly
// what the bytes hold: a change of the book or other bytes rule it out, and once pointed
// at the copy it saves there and leaves the file it came from alone.
TEST(ExcelSave, ReadBookServesForACopyOfItsBytesOnly) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Счет.xlsx"), copy = dir.filePath("Счет_tmp.xlsx");
  {
    Workbook book = Workbook::create();
    book.sheet(1).setText(1, 1, "исходный");
    book.sheet(1).setNumber(2, 1, 5);
    book.saveAs(path);
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  ASSERT_TRUE(QFile::copy(path, copy));

  Workbook book = Workbook::open(path);
  EXPECT_EQ(book.sheet(1).text(1, 1), "исходный");  // reading changes nothing
  EXPECT_TRUE(book.isUnchangedReadOf(bytes));
  EXPECT_FALSE(book.isUnchangedReadOf(bytes.left(bytes.size() - 1)));
  EXPECT_FALSE(Workbook::create().isUnchangedReadOf(bytes));
  book.moveToCopy(copy);
  book.sheet(1).setNumber(2, 1, 7);
  EXPECT_FALSE(book.isUnchangedReadOf(bytes));
  book.save();
  EXPECT_EQ(book.path(), QFileInfo(copy).absoluteFilePath());
  EXPECT_EQ(Workbook::open(copy).sheet(1).value(2, 1).toDouble(), 7.0);
  QFile again(path);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  EXPECT_EQ(again.readAll(), bytes);
}

// Two programs saving workbooks of one folder at once (two logons, or two machines on a
// shared folder): the clean-up of what killed saves left, which every open and save of
// each runs, never takes the other's file in flight.
TEST(ExcelSave, TwoProcessesSaveBooksOfOneFolderAtOnce) {
  QTemporaryDir dir;
  const QString go = dir.filePath("go");
  const int times = 50;
  QProcess children[2];
  for (int i = 0; i < 2; ++i) {
    children[i].start(QStringLiteral(SAVE_CHILD),
                      {dir.filePath(QStringLiteral("Счет%1.xlsx").arg(i + 1)), QString::number(times), go});
    ASSERT_TRUE(children[i].waitForStarted(60000)) << children[i].errorString().toStdString();
  }
  // both have their books before they start saving
  for (int waited = 0;
       !QFile::exists(dir.filePath("Счет1.xlsx")) || !QFile::exists(dir.filePath("Счет2.xlsx"));
       waited += 10) {
    ASSERT_LT(waited, 120000) << "the children made no books";
    for (QProcess& c : children)
      ASSERT_FALSE(c.waitForFinished(0)) << "a child ended early: " << c.readAllStandardError().toStdString();
    QThread::msleep(10);
  }
  {
    QFile f(go);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  for (QProcess& c : children) {
    ASSERT_TRUE(c.waitForFinished(300000));
    EXPECT_EQ(c.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(c.exitCode(), 0) << c.readAllStandardError().toStdString();
  }
  QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
  left.sort();
  EXPECT_EQ(left, QStringList({"go", "Счет1.xlsx", "Счет2.xlsx"}));
  for (int i = 1; i <= 2; ++i)
    EXPECT_EQ(Workbook::open(dir.filePath(QStringLiteral("Счет%1.xlsx").arg(i))).sheet(1).text(401, 1),
              QString::number(times));
}
