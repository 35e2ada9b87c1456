// The request book written over an earlier one: a template that cannot be read leaves
// the earlier file as it was, the file keeps its mode (a new one is the user's alone),
// and a save killed at any moment leaves the old book or the new one, whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>

#include "excel/Workbook.h"
#include "requests/RequestBookSave.h"

using namespace tv;

namespace {

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

unsigned modeOf(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

void makeTemplate(const QString& path) {
  excel::Workbook b = excel::Workbook::create();
  b.sheet(1).setText(1, 1, "Код");
  b.sheet(1).setText(1, 2, "Наименование");
  b.sheet(1).setText(3, 1, "Итого");
  b.saveAs(path);
}

requestsave::SaveInput input(const QString& tpl, const QString& target, const QString& mark, int rows) {
  requestsave::SaveInput in;
  in.templatePath = tpl;
  in.targetPath = target;
  in.codeColumn = 1;
  for (int r = 0; r < rows; ++r) in.rows << QStringList{QStringLiteral("%1").arg(r, 10, 10, QChar('0')), mark};
  return in;
}

// The mark of a saved book (cell B2), or what is wrong with it.
QString markOf(const QString& path) {
  try {
    return excel::Workbook::open(path).activeSheet().text(2, 2);
  } catch (const std::exception& e) {
    return QStringLiteral("unreadable: ") + QString::fromUtf8(e.what());
  }
}

class RequestBookSave : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("shelf"));
    tpl = dir.filePath("shelf/exlpost3.xlsx");
    makeTemplate(tpl);
  }
  QTemporaryDir dir;
  QString tpl;
};

}  // namespace

TEST_F(RequestBookSave, FailedSaveLeavesTheEarlierBook) {
  const QString target = dir.filePath("zapros.xlsx");
  ASSERT_EQ(requestsave::saveRequestBook(input(tpl, target, "первый", 3)), QString());
  const QByteArray before = bytesOf(target);
  // A template that is no workbook, and one that went missing meanwhile.
  QFile bad(dir.filePath("shelf/bad.xlsx"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a workbook");
  bad.close();
  EXPECT_NE(requestsave::saveRequestBook(input(bad.fileName(), target, "второй", 3)), QString());
  EXPECT_EQ(bytesOf(target), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"zapros.xlsx"});
  EXPECT_EQ(markOf(target), "первый");
}

TEST_F(RequestBookSave, ReplacedBookKeepsItsModeNewOneIsPrivate) {
  const mode_t old = ::umask(022);
  struct Case {
    const char* name;
    QString templatePath;
  };
  QFile txt(dir.filePath("shelf/exlpost4.txt"));
  ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
  txt.write("Code\tName\r\n\t\r\n");
  txt.close();
  for (const Case& c : {Case{"zapros.xlsx", tpl}, Case{"text.txt", txt.fileName()},
                        Case{"text.xlsx", txt.fileName()}}) {
    SCOPED_TRACE(c.name);
    const QString target = dir.filePath(c.name);
    ASSERT_EQ(requestsave::saveRequestBook(input(c.templatePath, target, "a", 2)), QString());
    EXPECT_EQ(modeOf(target), 0600u);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_EQ(requestsave::saveRequestBook(input(c.templatePath, target, "b", 2)), QString());
    EXPECT_EQ(modeOf(target), 0640u);
  }
  ::umask(old);
}

TEST_F(RequestBookSave, KilledSaveLeavesTheOldOrTheNewBook) {
  const QString target = dir.filePath("zapros.xlsx");
  ASSERT_EQ(requestsave::saveRequestBook(input(tpl, target, "старый", 1500)), QString());
  int seen = 0;
  for (int kill = 0; kill < 120; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child saves the new and the old book in turn until it is killed.
      for (int i = 0;; ++i)
        requestsave::saveRequestBook(input(tpl, target, i % 2 ? "старый" : "новый", 1500));
    }
    // Mostly inside a save; now and then after whole ones, however slow the machine.
    ::usleep(useconds_t(kill % 8 == 7 ? 400000 : QRandomGenerator::global()->bounded(1000, 40000)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const QString mark = markOf(target);
    ASSERT_TRUE(mark == "старый" || mark == "новый") << "after kill " << kill << ": " << mark.toStdString();
    seen += mark == "новый";
  }
  EXPECT_GT(seen, 0);  // the kills did land after whole saves too
  // The next save clears what the killed ones left beside the book.
  ASSERT_EQ(requestsave::saveRequestBook(input(tpl, target, "последний", 5)), QString());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"zapros.xlsx"});
  EXPECT_EQ(markOf(target), "последний");
}
