// The tools window's reply-file lists: filling "Не обработанные файлы" with 10,000 post
// attachments (query and grid), and listing a folder of 2,000 reply files with the
// status look-up of each in the mail tables.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>

#include "QtBenchMain.h"
#include "app/Db.h"
#include "app/FormInst.h"
#include "app/ShellGlobals.h"
#include "app/WorkstationIdentity.h"
#include "common/Seams.h"
#include "requests/ReplyBatch.h"

namespace {

// Measures the reply lists against one shared set of data: 10,000 letters with an attachment each
// in the settings database, and 2,000 small files in a folder. The first call to env() builds it
// all, ahead of either timed loop, and the second case reuses it. Both cases read that data and
// compare the final row count with the number seeded.
struct Root : tv::DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};

struct Env {
  QTemporaryDir dir;
  Root root;
  tv::ScopedSeam<tv::DataRootSource> seam{&root};
  Env() {
    root.root = dir.path();
    qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
    tv::buildDatabasePaths(tv::shell().identity, dir.path(), "/Brelmond");
    QSqlDatabase db = tv::Db::connection(tv::DbFile::Sett);
    // One transaction around the 20,000 inserts; without it SQLite would commit each one
    // separately.
    db.transaction();
    QSqlQuery q(db);
    for (int i = 0; i < 10000; ++i) {
      q.prepare("INSERT INTO ReadMailPost (UID, TemaMail, DateMail, IdPost) VALUES (?, ?, ?, ?)");
      q.addBindValue(QString("<%1@bench>").arg(i));
      q.addBindValue(QString("Ответ на запрос %1").arg(i));
      // Letters are 600 seconds apart, so the last one, i = 9999, is dated 2026-03-11 10:30:00.
      q.addBindValue(
          QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i * 600).toString("yyyy-MM-dd HH:mm:ss"));
      // Spreads the letters over 50 posts, 200 for each.
      q.addBindValue(QString::number(i % 50));
      q.exec();
      // Taken before q is prepared for the attachment, which needs this id as its link to the
      // letter.
      const qint64 letter = q.lastInsertId().toLongLong();
      q.prepare(
          "INSERT INTO MailPostAttach (FileName, MailDown, IdReadMailPost, ExecuteFile, Koments) "
          "VALUES (?, 1, ?, ?, ?)");
      q.addBindValue(QString("ответ_%1.xlsx").arg(i));
      q.addBindValue(letter);
      // Every fourth attachment is marked 1, 2,500 in all; the list is still expected to show all
      // 10,000 under the settings chosen below.
      q.addBindValue(i % 4 == 0 ? 1 : 0);
      q.addBindValue("[инфо: Шаблон не найден!]");
      q.exec();
    }
    db.commit();
    QDir().mkpath(dir.path() + "/replies");
    for (int i = 0; i < 2000; ++i) {
      // The day runs from 01 to 28: i = 27 gives 2026-12-28 and i = 28 starts again at 2026-12-01.
      QFile f(dir.path() +
              QString("/replies/ответ_%1#2026-12-%2#.xlsx").arg(i).arg(1 + i % 28, 2, 10, QChar('0')));
      f.open(QIODevice::WriteOnly);
      f.write("PK");
    }
  }
};

Env& env() {
  static Env e;
  return e;
}

void BM_ReadNonFile10000(benchmark::State& state) {
  env();
  TFormInst inst;
  // Called before the page's check box, combo box and grid are used.
  inst.BuildUnprocessedPage();
  inst.CheckBox11->setChecked(true);
  inst.ComboBox4->setCurrentIndex(1);
  for (auto _ : state) inst.ReadNonFile();
  // Still 10,000 after five passes, so this also shows that a refill replaces the rows instead of
  // adding to them.
  if (inst.StringGrid6->rowCount() != 10000) state.SkipWithError("the list is not whole");
}
BENCHMARK(BM_ReadNonFile10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ListFolder2000(benchmark::State& state) {
  Env& e = env();
  int rows = 0;
  for (auto _ : state)
    rows = int(tv::replybatch::listFolder(tv::Db::connection(tv::DbFile::Sett), e.dir.path() + "/replies/")
                   .rows.size());
  if (rows != 2000) state.SkipWithError("the listing is not whole");
}
BENCHMARK(BM_ListFolder2000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

TV_QT_BENCHMARK_MAIN()
