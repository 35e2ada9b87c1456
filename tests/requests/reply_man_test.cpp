// A post's reply opened by hand on the requests tab and uploaded from the book grid: the
// loading, the rows a run sends and how, the attachment mark, the end step, a run
// without a post, the copy a run works from, a dropped reply, program end and hostile
// files.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "RequestsEnv.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/Shutdown.h"
#include "app/TaggedFile.h"
#include "app/Windows.h"
#include "app/Worker.h"
#include "invoices/ClientGrid.h"
#include "invoices/InvoiceRun.h"
#include "requests/ReplyByHand.h"
#include "requests/RequestBookGrid.h"
#include "requests/RequestBooks.h"
#include "service/Abort.h"
#include "support/StandIn.h"

using namespace tv;
using namespace tv::test;
using namespace tv::replyhand;

namespace {

// Makes a sheet without a workbook on disk. Cells lie row after row in one flat array, and rows
// shorter than the widest one end in empty cells. `errors` holds pairs of row and column counted
// from 1, so {1, 5} marks the fifth cell of the first row.
clientbook::RawSheet sheetOf(const QVector<QStringList>& rows, const QSet<QPair<int, int>>& errors = {}) {
  clientbook::RawSheet s;
  s.sheetName = "Лист1";
  s.rows = int(rows.size());
  for (const QStringList& r : rows) s.cols = std::max(s.cols, int(r.size()));
  s.text.resize(qsizetype(s.rows) * s.cols);
  s.error.fill(false, s.text.size());
  for (int r = 0; r < s.rows; ++r)
    for (int c = 0; c < rows[r].size(); ++c) {
      s.text[qsizetype(r) * s.cols + c] = rows[r][c];
      s.error[qsizetype(r) * s.cols + c] = errors.contains({r + 1, c + 1});
    }
  return s;
}

// Takes the column first, then the row. The grid has a heading column 0 and a heading row 0, so a
// sheet of five columns has `colCount` 6, and column 2 of row 1 is found at 1 * 6 + 2 = 8.
QString cellOf(const LoadedReply& l, int c, int r) {
  return l.grid.cells[qsizetype(r) * l.grid.colCount + c];
}

}  // namespace

// `inl` and `ind` are the first and last rows that the loader finds for the data, counted from 1
// as in the sheet.
TEST(ReplyLoading, CellsCodesAndDataRows) {
  struct Case {
    const char* name;
    QVector<QStringList> rows;
    int inl, ind;
  };
  // With codes in rows 3 and 4 the range begins one row above the first code and ends at the last:
  // 2 to 4, which leaves out row 5. Without a code, or with one in row 1 only, it runs from 1 to
  // the last row of the sheet.
  const Case cases[] = {
      {"no code", {{"Код", "Имя"}, {"x", "y"}, {"z", ""}}, 1, 3},
      {"a code only in row 1", {{"8471300000", "Имя"}, {"x", "y"}, {"z", ""}}, 1, 3},
      {"codes in rows 3 and 4", {{"a"}, {"b"}, {"8471300000"}, {"8471 30 000 1"}, {"c"}}, 2, 4},
      {"one cell", {{"A1"}}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadedReply l = replyCells(sheetOf(c.rows));
    EXPECT_EQ(l.inl, c.inl);
    EXPECT_EQ(l.ind, c.ind);
    EXPECT_EQ(l.grid.rowCount, c.rows.size() + 1);
  }
  const LoadedReply l = replyCells(sheetOf(
      {{"№", "84 713 000 00", "8471.30.00.00", "   ", "#DIV/0!"}, {"1", "  Стол  ", "", "", ""}}, {{1, 5}}));
  EXPECT_EQ(cellOf(l, 2, 1), "8471300000");  // blanks dropped: a code
  EXPECT_EQ(cellOf(l, 3, 1), "8471.30.00.00");
  EXPECT_EQ(cellOf(l, 4, 1), "");  // only blanks
  EXPECT_EQ(cellOf(l, 5, 1), "");  // an error value
  EXPECT_EQ(cellOf(l, 2, 2), "Стол");
  EXPECT_EQ(l.inl, 1);  // the code row is 1: the row above it is 0, at least 1
  EXPECT_EQ(l.ind, 2);  // the last code row 1 is below 2: the last row
  EXPECT_EQ(cellOf(l, 1, 0), "1 [A]");
  EXPECT_EQ(cellOf(l, 5, 0), "5 [E]");
  EXPECT_EQ(cellOf(l, 0, 2), "2");
  const LoadedReply one = replyCells(sheetOf({{"A1"}}));
  // Even a single cell gets its heading row and heading column, which makes a grid of 2 by 2.
  EXPECT_EQ(one.grid.colCount * one.grid.rowCount, 4);
  EXPECT_EQ(cellOf(one, 1, 1), "A1");
}

// The percentage has a decimal comma and is rounded to two places: 2 of 3 gives 66,67. A closing
// zero is dropped, but one decimal stays, so 1 of 8 gives 12,5 and 2 of 4 gives 50,0.
TEST(ReplyLoading, ProgressText) {
  EXPECT_EQ(progressText(2, 4), "Обработка документа [50,0%] записей [2] из [4]");
  EXPECT_EQ(progressText(1, 3), "Обработка документа [33,33%] записей [1] из [3]");
  EXPECT_EQ(progressText(1, 8), "Обработка документа [12,5%] записей [1] из [8]");
  EXPECT_EQ(progressText(2, 3), "Обработка документа [66,67%] записей [2] из [3]");
  // Single quotes turn into backticks and stay in the name, while double quotes, the comma and the
  // colon do not survive.
  EXPECT_EQ(cleanManualName("Стол 'дуб', \"лофт\": 2"), "Стол `дуб`  лофт  2");
}

namespace {

// The waits for a manual run over a workbook: generous, a loaded machine is slow at it.
constexpr int kRunMs = 20000;

class ReplyMan : public RequestsEnv {
 protected:
  void SetUp() override {
    RequestsEnv::SetUp();
    if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
    // One test requests program end, so the shutdown and abort states are reset both here and in
    // TearDown. Otherwise the next test would begin in a program that is already stopping.
    resetShutdownForTests();
    service::resetAbortForTests();
    s.on("/log.php", "INS=I1", StandInReply::text("Ok", "text/plain"));
    auto& l = lists();
    l.id_post_combo = QStringList{"7"};
    l.name_post_combo = QStringList{"Пост 7"};
    w = &window();
    w->ShablonComboPost();
    windows().FormLog = &logWindow;
    requests().Tab_index = 0;
  }
  void TearDown() override {
    // The wait comes first because a run that is still going may use the log window and the main
    // window, which are taken away below.
    waitFor([] { return !manualRunActive(); }, kRunMs);
    // Undoes the 300 ms limit of the time-out test, which would otherwise hold for the tests after
    // it.
    setManualRecordTimeoutMs(15000);
    windows().FormLog = nullptr;
    closeWindow();
    lists() = PostClientLists{};
    resetShutdownForTests();
    service::resetAbortForTests();
    RequestsEnv::TearDown();
  }
  QString book(const QVector<QStringList>& rows, const QString& name = "ответ.xlsx") {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(makeXlsx(path, rows));
    return path;
  }
  void open(const QString& path) {
    // The answer to the file dialog has to be queued before the click that asks for it.
    ui.enqueueOpenFile(path);
    w->SpeedButton11Click();
  }
  // Roles by hand: code 1, name 2, country 5, currency 6, ITS 9.
  void roles(const QVector<QPair<int, int>>& codeColumn) {
    for (const auto& [code, col] : codeColumn) posttpl::setRole(requests(), 0, code, col, "");
  }
  // Tests that also set roles by hand call roles() after this, since choosing a post can bring in
  // the roles of its template.
  void choosePost() {
    w->SBComboPost->setCurrentIndex(1);
    w->SBComboPostChange();
  }
  void process() {
    // An open file is enough here, even with the button disabled, because one test starts a run
    // without a post. The handler is called directly, so the button's state does not block it.
    ASSERT_TRUE(w->ButtWork->isEnabled() || !requests().file_open_for_post.isEmpty());
    w->ButtWorkClick();
    // A failed ASSERT leaves only this helper, and the calling test goes on with its own checks.
    ASSERT_TRUE(waitFor([] { return !manualRunActive(); }, kRunMs));
    // Lets the window thread handle events still in its queue, so that the checks see the window
    // after the end step.
    QCoreApplication::processEvents();
  }
  QList<StandInRequest> records() const {
    QList<StandInRequest> out;
    for (const StandInRequest& r : s.requests())
      if (r.key() == "INS") out << r;
    return out;
  }
  // Gives one string for each record, in the order the server got them, with the chosen fields
  // joined by "|". A test can so compare order, number and content in one step.
  QStringList sent(const QStringList& fields) const {
    QStringList out;
    for (const StandInRequest& r : records()) {
      QStringList v;
      for (const QString& f : fields) v << r.field(f);
      out << v.join('|');
    }
    return out;
  }
  StandIn& s = standIn();
  TFormLog logWindow;
  TFormMain* w = nullptr;
};

// The roles in the tests refer to these columns, counted from 1: code 2, name 3, ITS 4, country 5,
// currency 6, date 7.
const QStringList kHeader = {"№", "Код ТН ВЭД", "Наименование", "ИТС", "Страна", "Валюта", "Дата"};

}  // namespace

TEST_F(ReplyMan, OpeningShowsTheSheetInTheBookGrid) {
  const QString path = book({kHeader, {"1", "84 713 000 00", "Стол", "12,5", "Китай", "USD"}});
  open(path);
  EXPECT_TRUE(requests().work_file_post);
  EXPECT_EQ(requests().file_open_for_post, path);
  EXPECT_EQ(w->PageControl4->tabText(0), "Лист1 (" + path + ")");
  // The model is asked for column, then row. The blanks of "84 713 000 00" are already gone when
  // the book is shown, not only when it is sent.
  EXPECT_EQ(w->SGMainSvhModel->cell(2, 2), "8471300000");
  EXPECT_EQ(w->SGMainSvhModel->cell(2, 0), "2 [B]");
  // The first code is in sheet row 2, so the range starts one row above it, at 1, and ends at 2.
  EXPECT_EQ(w->PanFR->text(), "first: 1");
  EXPECT_EQ(w->PanLS->text(), "last: 2");
  EXPECT_FALSE(w->ButtWork->isEnabled());
  EXPECT_TRUE(w->ButtCloseSh->isEnabled());
  EXPECT_FALSE(requests().idpost_date.isEmpty());

  // A failed opening must also clear the sheet shown before, or the rows of the old reply would
  // stand under the message about the new file.
  ui.enqueueOpenFile(dir.filePath("нет такого.xlsx"));
  w->SpeedButton11Click();
  EXPECT_TRUE(w->PanelInfo->text().startsWith("Ошибка открытия файла:[нет такого.xlsx]["))
      << w->PanelInfo->text().toStdString();
  EXPECT_EQ(w->SGMainSvhModel->cell(2, 2), "");
}

TEST_F(ReplyMan, ProcessingSendsEachRowWithACodeByTheRolesSetByHand) {
  exec("INSERT INTO MailPostAttach (FileName, IdReadMailPost, ExecuteFile) VALUES ('ответ.xlsx', 1, 0)");
  const QString attachId = scalar("SELECT MAX(Id) FROM MailPostAttach").toString();
  // The reply answers "OK" to the record of 8471300001 and "Ok" to the others.
  s.on("/log.php", "INS=I1", [](const StandInRequest& r) {
    // The comparison is case-sensitive: "OK" counts as a rejection and is logged as one, and only
    // "Ok" is an acceptance.
    return StandInReply::text(r.field("IN1") == "8471300001" ? "OK" : "Ok", "text/plain");
  });
  const QString path = book({{"1", "8471300009", "sheet row 1", "1", "", ""},
                             {"2", "8471300001", "Стол 'дуб', \"лофт\": 2", "12,5", "Китай", "Евро"},
                             {"3", "арт. 8471300002", "Мышь", "3", "", ""},
                             {"4", "", "без кода", "4", "", ""},
                             {"5", "8471300003", "без ИТС", "", "", ""},
                             {"6", "8471300004", "страна", "5", "Земля", ""}});
  open(path);
  // Ties the open reply to its attachment row, which is the row the run marks as processed.
  requests().open_mail_file = attachId;
  choosePost();
  roles({{1, 2}, {2, 3}, {9, 4}, {5, 5}, {6, 6}});
  EXPECT_TRUE(w->ButtWork->isEnabled());
  // Six sheet rows give two records. Row 2 goes out with its country and currency turned into
  // numbers. In row 3 the code is picked out of "арт. 8471300002". Row 6 has a code and a price,
  // but its unknown country keeps it from being sent.
  process();
  // Grid row r is sheet row r: rows 0 and 1 (headings, sheet row 1) are never sent, even
  // with a code; rows without code or ITS are passed over; an unknown country is only
  // logged; a rejected row does not stop the next.
  EXPECT_EQ(sent({"IN1", "IN2", "IN5", "IN6", "IN8", "IN11"}),
            (QStringList{"8471300001|Стол `дуб`  лофт  2|6|3|12,5|7", "8471300002|Мышь||161|3|7"}));
  EXPECT_EQ(w->PanelInfo->text(), "Файл обработан: " + path + " Ok");
  // The mark is set although one of the two records was rejected. The case "every row rejected" in
  // the next test shows that with no accepted record it stays 0.
  EXPECT_EQ(scalar("SELECT ExecuteFile FROM MailPostAttach WHERE Id = ?", {attachId}).toInt(), 1);
  const QStringList lines = logWindow.lines();
  EXPECT_TRUE(lines.contains(" инфо: инфо:OK"));
  EXPECT_TRUE(lines.contains(" инфо:Ok"));
  EXPECT_TRUE(lines.contains("Не опредилилась страна: Земля cou_cl:Земля"));
  // The end step.
  EXPECT_EQ(w->SGMainSvhModel->cell(2, 2), "");
  EXPECT_FALSE(w->ButtWork->isEnabled());
  EXPECT_TRUE(w->ButtCloseSh->isEnabled());
  // The post is dropped together with the sheet, so the next reply needs its post chosen again.
  EXPECT_TRUE(requests().idpost_global.isEmpty());
  EXPECT_FALSE(requests().work_file_post);
  EXPECT_EQ(w->SBComboPost->currentIndex(), 0);
  QStringList saved;
  // The end step also writes the log window to a file in the user's folder, line for line.
  ASSERT_TRUE(tagged::readLines(dir.path() + shell().start.pathuser + "/work_man_log.txt", &saved));
  EXPECT_EQ(saved, lines);
}

// All cases use the same book, in which the second row has no ITS. Whether that row is sent
// depends on the ITS role: with the role set it is passed over, without it the row goes out with
// an empty IN8.
TEST_F(ReplyMan, TheRolesDecideWhatIsSent) {
  const QString path = book({kHeader,
                             {"1", "8471300001", "Стол", "12,5", "", "", "2025-01-05 00:00:00"},
                             {"2", "8471300002", "Мышь", "", "", "", "2025-02-06 00:00:00"}});
  exec("INSERT INTO MailPostAttach (FileName, IdReadMailPost, ExecuteFile) VALUES ('ответ.xlsx', 1, 0)");
  const QString attachId = scalar("SELECT MAX(Id) FROM MailPostAttach").toString();
  struct Case {
    const char* name;
    QVector<QPair<int, int>> roles;
    // 0 means no date column, and then IN12 carries the date picked for the post. With column 7
    // each row brings its own date.
    int dateCol;
    StandInReply reply;
    QStringList sent;  // IN1|IN8|IN12
    bool marked;
  };
  const QString picked = "2025-04-01 10:00:00";
  const Case cases[] = {
      {"no code column", {{2, 3}, {9, 4}}, 0, StandInReply::text("Ok", "text/plain"), {}, false},
      {"no ITS column",
       {{1, 2}, {2, 3}},
       0,
       StandInReply::text("Ok", "text/plain"),
       {"8471300001||" + picked, "8471300002||" + picked},
       true},
      {"a date column",
       {{1, 2}, {2, 3}},
       7,
       StandInReply::text("Ok", "text/plain"),
       {"8471300001||2025-01-05 00:00:00", "8471300002||2025-02-06 00:00:00"},
       true},
      {"every row rejected",
       {{1, 2}, {9, 4}},
       0,
       StandInReply::text("Err", "text/plain"),
       {"8471300001|12,5|" + picked},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mark and the recorded requests are cleared for each case, or a case could pass on what
    // the one before it left.
    exec("UPDATE MailPostAttach SET ExecuteFile = 0");
    s.clearRequests();
    s.on("/log.php", "INS=I1", c.reply);
    // Each case needs a fresh opening because the end step has emptied the grid and dropped the
    // post. Roles must not carry over either: the ITS role of the first case would make the second
    // one skip a row.
    open(path);
    requests().open_mail_file = attachId;
    choosePost();
    roles(c.roles);
    requests().date_cl = c.dateCol;
    // Set after open(), which fills in a post date of its own and would overwrite this one.
    requests().idpost_date = picked;
    process();
    EXPECT_EQ(sent({"IN1", "IN8", "IN12"}), c.sent);
    EXPECT_EQ(scalar("SELECT ExecuteFile FROM MailPostAttach WHERE Id = ?", {attachId}).toBool(), c.marked);
  }
}

TEST_F(ReplyMan, WithoutAPostNothingIsSentAndTheEndStepRuns) {
  const QString path = book({kHeader, {"1", "8471300001", "Стол", "12,5"}});
  open(path);
  roles({{1, 2}, {9, 4}});
  // The code and ITS roles are set and the row is complete, so the lack of a post is the only
  // reason that nothing is sent.
  process();
  EXPECT_EQ(records().size(), 0);
  EXPECT_EQ(w->PanelInfo->text(), "Инфо: не выбран пост!");
  EXPECT_EQ(w->SGMainSvhModel->cell(2, 2), "");
  EXPECT_FALSE(w->ButtWork->isEnabled());
  EXPECT_TRUE(w->ButtCloseSh->isEnabled());
  EXPECT_TRUE(QFile::exists(dir.path() + shell().start.pathuser + "/work_man_log.txt"));
  // "Обработать ответ" without a reply does nothing.
  requests().file_open_for_post.clear();
  w->ButtWorkClick();
  EXPECT_FALSE(manualRunActive());
}

TEST_F(ReplyMan, ATimeOutIsLoggedAndTheNextRowIsSent) {
  setManualRecordTimeoutMs(300);
  s.on("/log.php", "INS=I1", [](const StandInRequest& r) {
    StandInReply reply = StandInReply::text("Ok", "text/plain");
    return r.field("IN1") == "8471300001" ? reply.after(3000) : reply;
  });
  const QString path = book({kHeader, {"1", "8471300001", "Стол", "12,5"}, {"2", "8471300002", "Мышь", "3"}});
  open(path);
  choosePost();
  roles({{1, 2}, {9, 4}});
  process();
  // The server did receive the first record, so both are listed. The time-out concerns the answer
  // only.
  EXPECT_EQ(sent({"IN1"}), (QStringList{"8471300001", "8471300002"}));
  bool logged = false;
  for (const QString& l : logWindow.lines())
    logged = logged || l.startsWith("Ошибка отправки данных на сервер:");
  EXPECT_TRUE(logged);
  EXPECT_EQ(w->PanelInfo->text(), "Файл обработан: " + path + " Ok");
}

TEST_F(ReplyMan, ARunSendsWhatItCopiedWhenItStarted) {
  // The delay of 300 ms for each answer keeps the run going long enough for the changes made
  // below.
  s.on("/log.php", "INS=I1", StandInReply::text("Ok", "text/plain").after(300));
  const QString path = book({kHeader,
                             {"1", "8471300001", "Стол", "12,5"},
                             {"2", "8471300002", "Мышь", "3"},
                             {"3", "8471300003", "Кабель", "4"}});
  open(path);
  choosePost();
  roles({{1, 2}, {2, 3}, {9, 4}});
  w->ButtWorkClick();
  // The first request proves that the run has started and has its copy. A change made earlier
  // could still get into what is sent.
  ASSERT_TRUE(waitFor([&] { return s.requestCount() >= 1; }, kRunMs));
  // The user edits a cell, moves the code role and closes the reply meanwhile.
  w->SGMainSvhModel->setCell(2, 4, "9999999999");
  // Moves the code role to the name column. If the run looked at the live roles, the later rows
  // would have no code to send.
  posttpl::setRole(requests(), 0, 1, 3, "");
  w->ButtCloseShClick();
  ASSERT_TRUE(waitFor([] { return !manualRunActive(); }, kRunMs));
  QCoreApplication::processEvents();
  EXPECT_EQ(sent({"IN1", "IN2"}), (QStringList{"8471300001|Стол", "8471300002|Мышь", "8471300003|Кабель"}));
  // The closed page stays as "Закрыть" left it.
  EXPECT_FALSE(w->ButtCloseSh->isEnabled());
  // Closing has emptied the grid, so the typed 9999999999 is gone too, and the end of the run does
  // not bring it back.
  EXPECT_EQ(w->SGMainSvhModel->cell(2, 4), "");
}

TEST_F(ReplyMan, ADroppedReplyOpensAndIsMatchedWhenItsPostIsChosen) {
  const QString tpl = addTemplate(db(), "7", "Склад 7", {{1, 2, "Код"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}});
  // Remembers the template for post 7, which lets choosePost() below find it. The test never sets
  // roles by hand.
  requests().SaveWorkPost = {{"7", 0, tpl}};
  const QString path = book({kHeader, {"1", "8471300001", "Стол", "12,5"}}, "брошен.xlsx");
  const QDateTime stamp(QDate(2025, 3, 1), QTime(8, 30, 15));
  {
    // The block closes the file before it is dropped, so the changed time is on disk when the
    // window reads it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
  }
  w->MainPage->setCurrentIndex(5);
  w->WMDropFiles({path});
  // The file's modification time becomes the post date, and it is sent as IN12 at the end of the
  // test.
  EXPECT_EQ(w->DateTimePicker1->dateTime(), stamp);
  EXPECT_EQ(requests().idpost_date, "2025-03-01 08:30:15");
  EXPECT_FALSE(w->ButtWork->isEnabled());
  EXPECT_TRUE(w->ButtCloseSh->isEnabled());
  EXPECT_EQ(w->SGMainSvhModel->cell(2, 2), "8471300001");
  choosePost();
  EXPECT_EQ(requests().idshabpost_global, tpl);
  EXPECT_TRUE(w->ButtWork->isEnabled());
  process();
  EXPECT_EQ(sent({"IN1", "IN8", "IN12"}), QStringList{"8471300001|12,5|2025-03-01 08:30:15"});
}

TEST_F(ReplyMan, ProgramEndDuringARunStopsTheWorker) {
  s.on("/log.php", "INS=I1", StandInReply::text("Ok", "text/plain").after(400));
  QVector<QStringList> rows{kHeader};
  // Ten-digit codes do not fit into a 32-bit int, hence the 64-bit sum: i = 1 gives 8471300001.
  for (int i = 1; i <= 50; ++i)
    rows << QStringList{QString::number(i), QString::number(8471300000LL + i), "x", "1"};
  open(book(rows));
  choosePost();
  roles({{1, 2}, {9, 4}});
  w->ButtWorkClick();
  ASSERT_TRUE(waitFor([&] { return s.requestCount() >= 1; }, kRunMs));
  requestShutdown();
  // Fifty answers of 400 ms one after another would take 20 seconds, so true within the limit of
  // 1000 ms means that the worker broke off its loop.
  EXPECT_TRUE(stopAllWorkers(1000));
  // Objects released with deleteLater() are destroyed here, while the window still exists, and not
  // at some later turn of the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_LT(records().size(), 50);
}

TEST_F(ReplyMan, HostileFilesAreLoadedOrRefusedWithTheMessage) {
  const QString odd = book({kHeader, {"1", "8471300001", "Стол", "12,5"}}, "ответ \"поста\"  №1 .xlsx");
  // The folder has to exist, because the system may resolve "a/.." by going through it.
  QDir().mkpath(dir.filePath("a"));
  const QString dotted = dir.filePath("a/../ответ2.xlsx");
  ASSERT_TRUE(makeXlsx(dir.filePath("ответ2.xlsx"), {kHeader, {"1", "8471300002", "Мышь", "3"}}));
  const QString bomb = dir.filePath("bomb.xlsx");
  ASSERT_TRUE(makeZipBomb(bomb));
  const QString junk = dir.filePath("junk.xlsx");
  // The text starts like a zip archive, so a look at the first bytes alone would not turn it away.
  writeFile(junk, "PK\x03\x04 not really a workbook");
  open(odd);
  EXPECT_EQ(w->SGMainSvhModel->cell(2, 2), "8471300001");
  open(dotted);
  EXPECT_EQ(w->SGMainSvhModel->cell(2, 2), "8471300002");
  for (const QString& path : {bomb, junk}) {
    SCOPED_TRACE(path.toStdString());
    open(path);
    const QString text = w->PanelInfo->text();
    // Either outcome will do: a refusal that names the file, or a sheet with "Код" in its first
    // cell. An empty grid without the message fails.
    const bool refused = text.startsWith("Ошибка открытия файла:[" + QFileInfo(path).fileName() + "][");
    EXPECT_TRUE(refused || w->SGMainSvhModel->cell(1, 1) == "Код") << text.toStdString();
  }
}

namespace {

// Request books from a calculation, book 2 shown with rows and roles of its own.
class ReplyOverBooks : public ReplyMan {
 protected:
  void SetUp() override {
    ReplyMan::SetUp();
    // The skip in the base SetUp returns only from that function. Without this check the code
    // below would use `w` while it is still null.
    if (IsSkipped()) return;
    invoice::ChosenPost p;
    p.id = "7";
    for (int k = 0; k < 3; ++k) requestbooks::resetBook(k, "7", "");
    requestbooks::makeBooks(w, {p, p, p});
    const BookGrid g2 = requestbooks::bookGrid(w, 2);
    ASSERT_TRUE(g2);
    // These cells would make valid-looking records, such as 1111111111 with price 99. If a run
    // read the shown book instead of the reply, they would turn up among the records sent.
    g2.model->setSize(4, 4);
    g2.model->setCell(1, 2, "1111111111");
    g2.model->setCell(2, 2, "просимая цена");
    g2.model->setCell(3, 2, "99");
    g2.model->setCell(1, 3, "2222222222");
    g2.model->setCell(3, 3, "77");
    for (const auto& [code, col] : QVector<QPair<int, int>>{{1, 1}, {2, 2}, {9, 3}})
      posttpl::setRole(requests(), 2, code, col, "");
    w->PageControl4->setCurrentIndex(2);
    ASSERT_EQ(requests().Tab_index, 2);
  }
};

}  // namespace

// Whichever way a reply is opened while another book is shown, it is shown on page 0 and
// "Обработать ответ" sends its rows, never the shown book's request rows.
TEST_F(ReplyOverBooks, ProcessingSendsTheReplyWhateverBookIsShown) {
  // The reply has its code in column 2, while book 2 has it in column 1. Mixed-up roles would
  // therefore show in the records.
  const QString tpl = addTemplate(db(), "7", "Склад 7", {{1, 2, "Код"}, {2, 3, "Наимен"}, {9, 4, "ИТС"}});
  requests().SaveWorkPost = {{"7", 0, tpl}};
  const QString path = book({kHeader, {"1", "8471300001", "Стол", "12,5"}, {"2", "8471300002", "Мышь", "3"}});
  for (const char* way : {"open", "drop"}) {
    SCOPED_TRACE(way);
    s.clearRequests();
    w->PageControl4->setCurrentIndex(2);
    if (QByteArray(way) == "open") {
      open(path);
    } else {
      w->MainPage->setCurrentIndex(5);
      w->WMDropFiles({path});
    }
    EXPECT_EQ(w->PageControl4->currentIndex(), 0);
    EXPECT_EQ(requests().Tab_index, 0);
    // The broker looks at his book again before choosing the post and processing.
    w->PageControl4->setCurrentIndex(2);
    choosePost();
    EXPECT_EQ(w->PageControl4->currentIndex(), 0);
    // Book 2 is in front again at the moment of the click, so the run has to take the rows and
    // roles of page 0 by itself and not those of the current tab.
    w->PageControl4->setCurrentIndex(2);
    process();
    EXPECT_EQ(sent({"IN1", "IN2", "IN8"}), (QStringList{"8471300001|Стол|12,5", "8471300002|Мышь|3"}));
    const BookGrid g2 = requestbooks::bookGrid(w, 2);
    EXPECT_EQ(g2.model->cell(1, 2), "1111111111");
    EXPECT_EQ(g2.model->cell(2, 2), "просимая цена");
    // The code role of book 2 is still column 1: neither the reply's template nor the end step has
    // touched it.
    EXPECT_EQ(requests().tnv_cl.value(2), 1);
  }
}
