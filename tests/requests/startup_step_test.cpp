// The start-up worker runs the post template check at its place: its step line, the
// pass's own lines, and the saved sync_log.txt.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "RequestsEnv.h"
#include "app/FormMain.h"
#include "app/Shutdown.h"
#include "app/Windows.h"
#include "common/Cp1251.h"
#include "sync/FormSync.h"

using namespace tv;
using namespace tv::test;

namespace {

// Runs the main window's whole start-up offline against a database that holds one deleted post
// template, then reads the log it leaves. The test seeds the template row and its workbook,
// registers both forms in windows(), waits for startFinished() and closes the window before it
// checks anything. The order of the steps is judged by their line positions in LogSync, and the
// file on disk must end with the same result line.
class StartUpStep : public RequestsEnv {};

}  // namespace

TEST_F(StartUpStep, TemplateCheckRunsAfterTheRateTableAndIsSaved) {
  resetShutdownForTests();
  shell().start.hMutex = nullptr;
  exec(
      "INSERT INTO ShablonsPost(IdPost,ShablonNames,FileExcel,DelTrue) VALUES "
      "('1','Старый','exlpost1.xlsx',1)");
  writeFile(folder() + "/exlpost1.xlsx", "x");
  OfflineNet off;
  ScopedSeam<ConnectivitySource> net(&off);
  auto* sync = new TFormSync;
  windows().FormSync = sync;
  {
    TFormMain& w = window();
    windows().FormMain = &w;
    ASSERT_TRUE(w.FormCreate());
    w.show();
    EXPECT_TRUE(waitFor([&] { return w.startFinished(); }, 20000));
    w.close();
    closeWindow();
  }
  // Unregister before the delete, so windows() does not keep a pointer to a freed form.
  windows().FormSync = nullptr;
  delete sync;
  resetShutdownForTests();

  const QStringList log = shell().start.LogSync.lines();
  const int step = log.indexOf("Провекра шаблонов поста");
  ASSERT_GE(step, 0) << log.join('\n').toStdString();
  EXPECT_LT(log.indexOf("Загрузка пошлин и тнвэд кодов"), step);
  EXPECT_GT(log.indexOf("Синхронизация данных клиенты"), step);
  EXPECT_EQ(log.value(step + 1), "Не правильный шаблон:[Старый][Шаблон был удален!] Статус: Исправлено!");
  EXPECT_EQ(log.value(step + 2), "Провекра шаблонов поста: Ok");
  EXPECT_FALSE(QFile::exists(folder() + "/exlpost1.xlsx"));
  QFile saved(dir.filePath("Brelmond/sync_log.txt"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(cp1251::decode(saved.readAll()).contains("Провекра шаблонов поста: Ok"));
}
