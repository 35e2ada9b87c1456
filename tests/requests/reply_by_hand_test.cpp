// The reply upload by hand: the records of a recognised reply, the log window's lines
// (all of them, or the row lines only when silent), offline and no template.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>

#include "RequestsEnv.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/Windows.h"
#include "support/StandIn.h"

using namespace tv;
using namespace tv::test;

namespace {

class ReplyByHand : public RequestsEnv {
 protected:
  void SetUp() override {
    RequestsEnv::SetUp();
    // GTEST_SKIP returns from here at once and the test body is not run, but TearDown still is,
    // with `w` and the log pointer not yet set.
    if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
    s.on("/log.php", "INS=I1", StandInReply::text("Ok", "text/plain"));
    addTemplate(db(), "7", "Склад 7", {{1, 2, "Код"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}, {5, 5, "Страна"}});
    w = &window();
    windows().FormLog = &log;
    auto& g = requests();
    g.idpost_global = "7";
    g.idpost_date = "2025-04-01 10:00:00";
    // The failure test puts this flag back to true by hand before each further upload, since a
    // failed one leaves it false.
    g.true_read_file = true;
    path = dir.filePath("ответ.xlsx");
    ASSERT_TRUE(makeXlsx(path, {{"№", "Код ТН ВЭД", "Наименование", "ИТС", "Страна"},
                                {"1", "8471 30 000 0", "Стол, \"дуб\"", "12,5", "DE"},
                                {"2", "8471300001", "Мышь", "", "DE"},
                                {"3", "8471300002", "Кабель", "3", "KZ"}}));
  }
  void TearDown() override {
    windows().FormLog = nullptr;
    closeWindow();
    RequestsEnv::TearDown();
  }
  QStringList records() const {
    QStringList codes;
    for (const StandInRequest& r : s.requests())
      if (r.key() == "INS") codes << r.field("IN1") + "|" + r.field("IN2") + "|" + r.field("IN5");
    return codes;
  }
  StandIn& s = standIn();
  TFormLog log;
  TFormMain* w = nullptr;
  QString path;
};

}  // namespace

TEST_F(ReplyByHand, SendsEveryRowWithCodeAndPriceAndLogsThem) {
  w->ReadOtvetPost(path);
  EXPECT_TRUE(requests().true_read_file) << requests().koments.toStdString();
  // The blanks inside "8471 30 000 0" are dropped, and the comma and double quotes of the name are
  // not sent. The row of 8471300001 is missing because its ITS cell is empty.
  EXPECT_EQ(records(), (QStringList{"8471300000|Стол  дуб|8", "8471300002|Кабель|3"}));
  EXPECT_EQ(w->PanelInfo->text(), "Файл обработан: " + path + " Ok");
  const QStringList lines = log.lines();
  EXPECT_TRUE(lines.contains("строк:[4] столбцов:[5]"));
  EXPECT_TRUE(lines.contains(" Обработка:[Ok]"));
  // The count takes in the heading row: one heading and three data rows give 4.
  EXPECT_EQ(requests().ls_zap, 4);
}

TEST_F(ReplyByHand, SilentModeLogsOnlyTheRowLines) {
  requests().silent_mode = 1;
  w->ReadOtvetPost(path);
  const QStringList lines = log.lines();
  // One line comes for each data row, also for the one without a price that is not sent.
  ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
  for (const QString& l : lines) EXPECT_TRUE(l.startsWith("Строка:[")) << l.toStdString();
  // The log line shows the cells as read, before blanks and quotes are taken out. `izm` and `val`
  // are empty because the template names no columns for them.
  EXPECT_EQ(lines[0], "Строка:[1] TNV:8471 30 000 0 nam_cl:Стол, \"дуб\" izm: val: cou:DE its:12,5");
}

TEST_F(ReplyByHand, FailuresCountAsNotProcessed) {
  {
    SCOPED_TRACE("offline");
    OfflineNet off;
    ScopedSeam<ConnectivitySource> net(&off);
    w->ReadOtvetPost(path);
    EXPECT_FALSE(requests().true_read_file);
    EXPECT_EQ(requests().koments, "Нет соединения с интернетом");
    EXPECT_EQ(s.requestCount(), 0);
  }
  {
    SCOPED_TRACE("a reply other than Ok");
    requests().true_read_file = true;
    s.on("/log.php", "INS=I1", StandInReply::text("", "text/plain"));
    w->ReadOtvetPost(path);
    EXPECT_FALSE(requests().true_read_file);
    EXPECT_EQ(requests().koments, "Ошибка инфо: инфо:ошибка ответа - нет соединения с сервером");
    // The offline block sent nothing, so this one record is the row of 8471300001. The row of
    // 8471300002 would have been the second.
    EXPECT_EQ(records().size(), 1);  // nothing after the first failure
  }
  {
    SCOPED_TRACE("no template");
    requests().true_read_file = true;
    // This block comes last because it removes the template that the uploads above need.
    exec("DELETE FROM ShablonsPost");
    w->ReadOtvetPost(path);
    EXPECT_FALSE(requests().true_read_file);
    EXPECT_EQ(requests().koments, "[инфо: Шаблон не найден!]");
  }
}
