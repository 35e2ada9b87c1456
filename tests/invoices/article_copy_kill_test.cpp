// The article book's working copy remade in a child process that is killed at random
// moments: after each kill the copy is there, whole, either the old book or the new one,
// and the next remake clears what the killed one left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>

#include "excel/Workbook.h"
#include "invoices/ArticleBook.h"
#include "support/WorkbookOracle.h"

namespace {

QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A book big enough that a copy takes a while (a kill often lands inside one).
void makeBook(const QString& path, const QString& mark, int rows) {
  tv::excel::Workbook b = tv::excel::Workbook::create();
  tv::excel::Worksheet& s = b.sheet(1);
  s.setText(1, 1, mark);
  for (int r = 2; r <= rows; ++r) {
    s.setText(r, 1, QStringLiteral("Артикул %1 %2").arg(r).arg(mark));
    s.setNumber(r, 2, r * 1.5);
  }
  b.saveAs(path);
}

}  // namespace

TEST(ArticleWorkingCopy, KilledRemakeLeavesTheOldOrTheNewCopyAndNoLitter) {
  QTemporaryDir dir;
  // The two states of the chosen book the copy is remade from, one after the other.
  const QString oldBook = dir.filePath("old.xlsx"), newBook = dir.filePath("new.xlsx");
  makeBook(oldBook, "старая", 20000);
  makeBook(newBook, "новая", 30000);
  const QString chosen = dir.filePath("Артикулы.xlsx");
  QString copy;
  ASSERT_TRUE(QFile::copy(oldBook, chosen));
  ASSERT_TRUE(tv::remakeArticleWorkingCopy(chosen, &copy));
  const QByteArray oldBytes = contents(oldBook), newBytes = contents(newBook);

  for (int kill = 0; kill < 120; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child remakes the copy again and again, the chosen book being the old and the
      // new one in turn (replaced whole, as a spreadsheet program saves it).
      const QByteArray link = QFile::encodeName(dir.filePath("link.xlsx")), to = QFile::encodeName(chosen);
      for (int i = 0;; ++i) {
        ::unlink(link.constData());
        ::link(QFile::encodeName(i % 2 ? oldBook : newBook).constData(), link.constData());
        ::rename(link.constData(), to.constData());
        QString c;
        tv::remakeArticleWorkingCopy(chosen, &c);
      }
    }
    ::usleep(useconds_t(QRandomGenerator::global()->bounded(1000, 30000)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const QByteArray now = contents(copy);
    ASSERT_TRUE(now == oldBytes || now == newBytes)
        << "after kill " << kill << ": " << now.size() << " bytes";
  }
  // The last remake of this process clears whatever the killed ones left.
  QFile::remove(dir.filePath("link.xlsx"));
  ASSERT_TRUE(QFile::remove(chosen) && QFile::copy(oldBook, chosen));
  ASSERT_TRUE(tv::remakeArticleWorkingCopy(chosen, &copy));
  QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
  left.sort();
  EXPECT_EQ(left, QStringList({"new.xlsx", "old.xlsx", "Артикулы.xlsx", "Артикулы_tmp.xlsx"}));
  if (tv::test::haveOpenpyxl()) {
    tv::test::OracleRun r = tv::test::runPython(
        "import sys, openpyxl\nprint(openpyxl.load_workbook(sys.argv[1]).active['A1'].value)", {copy});
    EXPECT_TRUE(r.ok()) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), "старая");
  }
}
