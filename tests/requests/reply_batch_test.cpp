// The batch of a post's reply files (the hidden "Дополнение" page), the template list
// window "Список шаблонов" and the hidden template buttons of the tools window.
#include <gtest/gtest.h>

#include <atomic>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>

#include "RequestsEnv.h"
#include "app/FormInst.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/Windows.h"
#include "common/Cp1251.h"
#include "mail/MailGlobals.h"
#include "requests/FormListShablon.h"
#include "requests/ReplyBatch.h"
#include "support/StandIn.h"

using namespace tv;
using namespace tv::test;

namespace {

QString cell(const QTableWidget* g, int r, int c) {
  const QTableWidgetItem* it = g->item(r, c);
  return it ? it->text() : QString();
}

// The upload stand-in: "ok" in a name is accepted, "boom" throws, others are refused.
void fakeUpload(reply::MailReplyContext& ctx, const QString& path) {
  if (path.contains("boom")) throw std::runtime_error("сбой чтения");
  ctx.LogAutoMail << "загрузка " + QFileInfo(path).fileName();
  if (!path.contains("ok")) {
    ctx.true_read_file3 = false;
    ctx.koments3 = "[инфо: Шаблон не найден!]";
  }
}

class Batch : public RequestsEnv {
 protected:
  void SetUp() override {
    RequestsEnv::SetUp();
    clock.at = QDateTime(QDate(2026, 12, 20), QTime(14, 31, 10));
    folderPath = dir.path() + "/replies/";
    QDir().mkpath(folderPath);
    QDir().mkpath(dir.path() + "/Brelmond");
  }
  void TearDown() override {
    replybatch::setUploadForTests({});
    RequestsEnv::TearDown();
  }
  void touch(const QString& name, const QDateTime& changed = QDateTime()) {
    writeFile(folderPath + name, "PK");
    if (changed.isValid()) {
      QFile f(folderPath + name);
      f.open(QIODevice::ReadWrite);
      f.setFileTime(changed, QFileDevice::FileModificationTime);
    }
  }
  QString knownAttachment(const QString& name, bool done) {
    exec(
        "INSERT INTO MailPostAttach (FileName, MailDown, IdReadMailPost, ExecuteFile, Koments) VALUES (?, 1, "
        "5, ?, '')",
        {name, done ? 1 : 0});
    return scalar("SELECT MAX(Id) FROM MailPostAttach").toString();
  }
  replybatch::Result run(const QVector<replybatch::FileRow>& rows, const QString& postId = "7",
                         QStringList* panInfo = nullptr, std::function<bool()> stop = {}) {
    replybatch::Input in;
    in.folder = folderPath;
    in.rows = rows;
    in.postId = postId;
    in.postName = "Склад 7";
    in.dataFolder = dir.path() + "/Brelmond";
    in.today = QDate(2026, 12, 20);
    replybatch::Hooks h;
    h.upload = fakeUpload;
    h.stopRequested = std::move(stop);
    h.panInfo = [panInfo](const QString& t) {
      if (panInfo) *panInfo << t;
    };
    return replybatch::runBatch(db(), in, h);
  }
  QString logText(bool error) {
    QFile f(replybatch::logPath(dir.path() + "/Brelmond", error, QDate(2026, 12, 20)));
    return f.open(QIODevice::ReadOnly) ? cp1251::decode(f.readAll()) : QString();
  }
  QString folderPath;
};

}  // namespace

TEST_F(Batch, ListingDatesAndStatuses) {
  touch("a#2026-12-20#.xlsx");
  touch("b#20.12.2026#.xls");
  touch("c.xlsx", QDateTime(QDate(2026, 12, 1), QTime(10, 11, 12)));
  touch("d#abc#.xlsx", QDateTime(QDate(2026, 11, 2), QTime(8, 0, 0)));
  touch("k.xlsx");
  const QString known = knownAttachment("k.xlsx", true);
  QDir().mkdir(folderPath + "sub");
  const replybatch::Listing l = replybatch::listFolder(db(), folderPath);
  EXPECT_EQ(l.found, 5);
  EXPECT_TRUE(l.error.isEmpty());
  QMap<QString, replybatch::FileRow> by;
  for (const auto& r : l.rows) by[r.name] = r;
  EXPECT_EQ(by["a#2026-12-20#.xlsx"].date, "2026-12-20 00:00:00");
  EXPECT_EQ(by["b#20.12.2026#.xls"].date, "2026-12-20 00:00:00");
  EXPECT_EQ(by["c.xlsx"].date, "2026-12-01 10:11:12");
  EXPECT_EQ(by["d#abc#.xlsx"].date, "2026-11-02 08:00:00");
  EXPECT_EQ(by["k.xlsx"].status, "Обработан");
  EXPECT_EQ(by["k.xlsx"].id, known);
  EXPECT_TRUE(by["c.xlsx"].status.isEmpty());

  // A date text that is no date stops the listing at that file.
  QDir(folderPath).removeRecursively();
  QDir().mkpath(folderPath);
  touch("e#2026-13-45#.xlsx");
  const replybatch::Listing bad = replybatch::listFolder(db(), folderPath);
  EXPECT_EQ(bad.error, "Неверная дата в имени файла: e#2026-13-45#.xlsx");
  EXPECT_TRUE(bad.rows.isEmpty());
}

TEST_F(Batch, OutcomesRecordedAndLogged) {
  const QString processed = knownAttachment("done.xlsx", true);
  const QString failedKnown = knownAttachment("bad.xlsx", false);
  touch("new-ok.xlsx");
  QStringList info;
  const replybatch::Result r = run({{"done.xlsx", "2026-12-20 00:00:00", "Обработан", processed},
                                    {"bad.xlsx", "2026-12-20 00:00:00", "Ошибка", failedKnown},
                                    {"new-ok.xlsx", "2026-12-19 00:00:00", "", ""},
                                    {"notes.txt", "2026-12-19 00:00:00", "", ""},
                                    {"boom.xlsx", "2026-12-19 00:00:00", "", ""}},
                                   "7", &info);
  EXPECT_EQ(r.processed, 1);
  EXPECT_EQ(r.failed, 1);
  EXPECT_FALSE(r.log.join("\n").contains("загрузка done.xlsx"));  // a processed file is not sent again
  EXPECT_EQ(scalar("SELECT ExecuteFile || '|' || Koments FROM MailPostAttach WHERE Id = ?", {failedKnown})
                .toString(),
            "0|[инфо: Шаблон не найден!]");
  // A file the mail tables did not know: a hidden letter of the post, dated with the file's
  // post date, holds it.
  EXPECT_EQ(scalar("SELECT a.ExecuteFile || '|' || a.Koments || '|' || l.IdPost || '|' || l.DateMail || '|' || "
                   "l.DeleteMail FROM MailPostAttach a JOIN ReadMailPost l ON l.Id = a.IdReadMailPost "
                   "WHERE a.FileName = 'new-ok.xlsx'")
                .toString(),
            "1|Ok|7|2026-12-19 00:00:00|1");
  EXPECT_TRUE(QFile::exists(dir.path() + "/Brelmond/Mail/idpost7/2026.12.19/new-ok.xlsx"));
  // The reason is emptied before each file.
  EXPECT_TRUE(info.contains("Файл обработан с ошибкой: [bad.xlsx][[инфо: Шаблон не найден!]]"));
  EXPECT_TRUE(info.contains("Файл обработан: [new-ok.xlsx] Ok"));
  // A non-workbook gets its two lines only.
  const int at = r.log.indexOf("Обработка файла: [notes.txt]");
  ASSERT_GT(at, 0);
  EXPECT_EQ(r.log[at - 1],
            "[---------------------------------------------------------[3]-----------------------------------"
            "-------------------]");
  EXPECT_TRUE(r.log[at + 1].startsWith("[----"));
  // The error on one file: its own log file, and the batch went on to the totals.
  EXPECT_TRUE(logText(true).contains("При обработки файла ошибка: [boom.xlsx][сбой чтения]"));
  EXPECT_EQ(r.log.last(), "Всего обработано:[1] С ошибками:[1]");
  EXPECT_TRUE(logText(false).endsWith("Всего обработано:[1] С ошибками:[1]\r\n"));
  EXPECT_TRUE(logText(false).contains("Запись в базу удачно обработанного файла:[new-ok.xlsx]"));

  // A second batch of the day replaces the log; without a post each file gets two lines.
  const replybatch::Result again = run({{"x-ok.xlsx", "2026-12-19 00:00:00", "", ""}}, "");
  EXPECT_EQ(again.log.size(), 3);
  EXPECT_EQ(logText(false), again.log.join("\r\n") + "\r\n");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM MailPostAttach WHERE FileName = 'x-ok.xlsx'").toInt(), 0);

  // A stop request ends the batch before the next file: no totals, no log file.
  QFile::remove(replybatch::logPath(dir.path() + "/Brelmond", false, QDate(2026, 12, 20)));
  int calls = 0;
  const replybatch::Result stopped =
      run({{"1-ok.xlsx", "", "", ""}, {"2-ok.xlsx", "", "", ""}}, "7", nullptr, [&] { return ++calls > 1; });
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(stopped.processed, 1);
  EXPECT_FALSE(stopped.log.join("\n").contains("Всего обработано"));
  EXPECT_TRUE(logText(false).isEmpty());
}

namespace {

class BatchWindow : public Batch {
 protected:
  void SetUp() override {
    Batch::SetUp();
    lists().id_post_data = {"", "7", "8"};
    lists().name_post_data = {"Без кода", "Склад 7", "Склад 8"};
    inst = std::make_unique<TFormInst>();
    windows().FormInst = inst.get();
    inst->BuildDirectoryPages();
  }
  void TearDown() override {
    closeWindow();
    windows().FormInst = nullptr;
    inst.reset();
    lists() = PostClientLists{};
    mailg().work_auto_mail = false;
    Batch::TearDown();
  }
  std::unique_ptr<TFormInst> inst;
};

}  // namespace

TEST_F(BatchWindow, FolderBatchCancelAndTheMailFetch) {
  EXPECT_FALSE(inst->PageControl1->isTabVisible(inst->PageControl1->indexOf(inst->TabSheet8)));
  EXPECT_FALSE(inst->SpeedButton22->isVisible());
  inst->ComboBox5->setCurrentIndex(0);
  inst->ComboBox5Click();
  EXPECT_EQ(ui.texts("inform").last(), "Выбран ИД поста:7 Название поста:Склад 7");

  touch("1-ok.xlsx");
  touch("2-ok.xlsx");
  ui.enqueueFolder(dir.path() + "/replies");
  inst->SpeedButton27Click();
  EXPECT_EQ(ui.texts("inform").last(), "Найдено файлов:2");
  EXPECT_EQ(inst->Panel58->text(), folderPath);
  ASSERT_EQ(inst->StringGrid10->rowCount(), 2);

  // Not while a mail fetch runs.
  mailg().work_auto_mail = true;
  std::atomic<int> uploads{0};
  std::atomic<bool> uploading{false}, release{false};
  // A slow upload: it holds the worker until the test lets it go (at most 20 s).
  replybatch::setUploadForTests([&](reply::MailReplyContext& ctx, const QString& path) {
    ++uploads;
    fakeUpload(ctx, path);
    uploading = true;
    for (int i = 0; i < 4000 && !release; ++i) QThread::msleep(5);
  });
  inst->SpeedButton22Click();
  EXPECT_EQ(uploads, 0);
  mailg().work_auto_mail = false;
  inst->SpeedButton22Click();
  // The loop runs off the window thread: the click has returned while the first file
  // is still under way, and the window takes "Отмена".
  ASSERT_TRUE(waitFor([&] { return uploading.load(); }));
  EXPECT_TRUE(mailg().replyBatchRunning.load());
  EXPECT_EQ(inst->SpeedButton22->text(), "Отмена");
  inst->SpeedButton22Click();  // "Отмена" pressed while the first file is uploaded
  // A second batch from another tools window is refused while this one runs.
  {
    TFormInst other;
    other.BuildBatchPage();
    other.SpeedButton22Click();
    EXPECT_EQ(other.PanInfo->text(), "Идет обработка папки ответов: дождитесь ее окончания");
    EXPECT_EQ(other.SpeedButton22->text(), "Загрузить");
  }
  release = true;
  ASSERT_TRUE(waitFor([&] { return inst->SpeedButton22->text() == "Загрузить"; }));
  EXPECT_EQ(uploads, 1);
  EXPECT_FALSE(mailg().replyBatchRunning.load());
  EXPECT_EQ(cell(inst->StringGrid10, 0, 3), "Обработан");
  EXPECT_TRUE(cell(inst->StringGrid10, 1, 3).isEmpty());
  EXPECT_TRUE(logText(false).isEmpty());
}

// The template list window and the tools window's hidden template buttons.
TEST_F(BatchWindow, TemplateListAndHiddenButtons) {
  StandIn& s = standIn();
  s.on("/log.php", "ShabloDelPost", StandInReply::error(500));
  TFormListShablon list;
  list.ReadList();
  EXPECT_EQ(ui.texts("inform").last(), "Не выбран пост");
  const QString a = addTemplate(db(), "7", "Первый", {}, false, "");
  addTemplate(db(), "7", "Снятый", {}, true, "exlpost2.xlsx");
  const QString c = addTemplate(db(), "7", "Третий", {}, false, "exlpost3.xlsx");
  exec("UPDATE ShablonsPost SET IdGlobal = 'g3' WHERE Id = ?", {c.toLongLong()});
  writeFile(folder() + "/exlpost3.xlsx", "PK");
  requests().idpost_global = "7";
  list.ReadList();
  ASSERT_EQ(cell(list.StringGrid3, 1, 1), "Третий");
  EXPECT_EQ(list.StringGrid3->rowCount(), 2);
  StatusSink sink;
  list.StringGrid3->setCurrentCell(0, 1);
  list.StringGrid3Click();
  list.SpeedButton5Click();
  EXPECT_EQ(sink.notices.last(), "Не верный шаблон:[Первый]");
  EXPECT_TRUE(scalar("SELECT COUNT(*) FROM ShablonsPost WHERE Id = ?", {a.toLongLong()}).toInt() == 0);
  // The Delete key acts as "Удалить": asked, sent, marked, the workbook gone.
  list.StringGrid3->setCurrentCell(0, 1);
  ui.enqueueAnswer(UiYes);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(list.StringGrid3, &del);
  EXPECT_EQ(ui.texts("ask").last(), "Удалить шаблон:Третий?");
  EXPECT_EQ(s.lastRequest().field("ShabloDelPost"), "g3");
  EXPECT_EQ(scalar("SELECT DelTrue FROM ShablonsPost WHERE Id = ?", {c.toLongLong()}).toInt(), 1);
  EXPECT_FALSE(QFile::exists(folder() + "/exlpost3.xlsx"));

  // The hidden "Удалить" of the tools window marks removed also under "Восстановить".
  s.on("/log.php", "ZAPPS",
       StandInReply::cp1251("<NP>Склад 7</NP><KP>10007</KP><PP></PP><AP></AP><EP>p7@post.test</EP><ID>7</ID>"
                            "<TW></TW><DLT>0</DLT><br>"));
  inst->ReadPost();
  inst->WriteGridPost();
  inst->SGPost->setCurrentCell(0, 1);
  inst->SGPostClick();
  exec("UPDATE ShablonsPost SET DelTrue = 0, IdGlobal = '' WHERE Id = ?", {c.toLongLong()});
  inst->ReadShablonPost("7");
  int row = -1;
  for (int r = 0; r < inst->SGShablons->rowCount(); ++r)
    if (cell(inst->SGShablons, r, 2) == "Снятый") row = r;
  ASSERT_GE(row, 0);
  inst->SGShablons->setCurrentCell(row, 1);
  inst->SGShablonsClick();
  EXPECT_EQ(inst->SpeedButton7->text(), "Восстановить");
  ui.enqueueAnswer(UiYes);
  inst->SpeedButton7Click();
  EXPECT_EQ(scalar("SELECT DelTrue FROM ShablonsPost WHERE ShablonNames = 'Снятый'").toInt(), 1);
  EXPECT_FALSE(inst->SpeedButton7->isEnabled());

  // The uncalled ListPostShablon: "Не выбран пост", else the post's last template.
  TFormMain& main = window();
  requests().idpost_global.clear();
  main.ListPostShablon();
  EXPECT_EQ(ui.texts("inform").last(), "Не выбран пост");
  requests().idpost_global = "7";
  main.ListPostShablon();
  EXPECT_EQ(requests().idshabpost_global, c);
  EXPECT_EQ(requests().shablon_post_name, "Третий");
  EXPECT_EQ(requests().fileexcel_global.value(0), "exlpost3.xlsx");

  // The hidden "Создать": a new template of the post from a workbook, with "пер.: " and "пос.: ".
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
  windows().FormMain = &main;
  const QString sample = dir.filePath("образец.xlsx");
  ASSERT_TRUE(makeXlsx(sample, {{"Код"}, {"8471300000"}, {"8471300001"}}));
  ui.enqueueOpenFile(sample);
  inst->SpeedButton9Click();
  windows().FormMain = nullptr;
  EXPECT_EQ(requests().idpost_global, "7");
  EXPECT_EQ(requests().shablon_post_name, "Снятый");
  EXPECT_TRUE(requests().post_vubor);
  EXPECT_EQ(main.MainPage->currentWidget(), main.TabSheet5);
  EXPECT_EQ(main.PanFR->text(), "пер.: 1");
  EXPECT_EQ(main.PanLS->text(), "пос.: 3");
}
