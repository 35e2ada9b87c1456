// Failed file calls read in Russian; the system's own words stay in the log.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/SafeFile.h"
#include "common/SystemErrors.h"
#include "support/CaughtLog.h"
#include "support/Unwritable.h"

namespace {

// Read after the CaughtLog object is gone, so the lines have to outlive it.
const QStringList& logged() { return tv::test::CaughtLog::lines(); }

}  // namespace

TEST(SystemErrors, FileFailuresReadInRussianAndTheLogKeepsTheSystemsWords) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString plainFile = dir.filePath(QStringLiteral("файл"));
  ASSERT_TRUE(tv::safefile::writeAtomic(plainFile, "x", tv::safefile::kPrivateFile));
  tv::test::UnwritableFolder locked(dir.filePath(QStringLiteral("закрыта")));
  struct Case {
    const char* kind;
    std::function<QString()> fail;  // the error text a failed call gives
    QString text;
  } cases[] = {
      {"missing source",
       [&] {
         QString e;
         tv::safefile::copyAtomic(dir.filePath(QStringLiteral("нет")), dir.filePath(QStringLiteral("копия")),
                                  tv::safefile::kPrivateFile, &e);
         return e;
       },
       QStringLiteral("файл или папка не найдены")},
      {"a file where a folder is",
       [&] {
         QString e;
         // The path treats a regular file as a folder.
         tv::safefile::writeAtomic(plainFile + QStringLiteral("/внутри"), "x", tv::safefile::kPrivateFile,
                                   &e);
         return e;
       },
       QStringLiteral("часть пути не папка")},
      {"full disk",
       [&] {
         // On Linux /dev/full can be opened, but writing to it fails for lack of space. QFile
         // buffers the byte, so the failure shows only at the flush.
         QFile f(QStringLiteral("/dev/full"));
         // The empty text then fails the comparison below, so a device that cannot be opened does
         // not pass unnoticed.
         if (!f.open(QIODevice::WriteOnly)) return QString();
         f.write("x");
         f.flush();
         return tv::fileErrorText(f);
       },
       QStringLiteral("на диске нет места")},
  };
  // Three Latin letters in a row stand for the system's own wording, which must reach the log but
  // not the returned text.
  static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{3,}"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The lambda limits the catching of log lines to the failing call, so the checks below run
    // outside it.
    const QString text = [&] {
      const tv::test::CaughtLog caught;
      return c.fail();
    }();
    EXPECT_EQ(text, c.text);
    ASSERT_FALSE(logged().isEmpty());
    EXPECT_TRUE(latinWord.match(logged().join(u'\n')).hasMatch()) << logged().join(u'\n').toStdString();
  }
  // This part runs only where the folder really refuses writing; root, for one, is not stopped by
  // permission bits.
  if (locked.ok()) {
    QString e;
    EXPECT_FALSE(tv::safefile::writeAtomic(dir.filePath(QStringLiteral("закрыта/новый")), "x",
                                           tv::safefile::kPrivateFile, &e));
    EXPECT_EQ(e, QStringLiteral("нет прав доступа"));
  }
}
