// The crawl of the legal-documents site over two fixture blocks served by the stand-in.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <vector>

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include "app/FormLog.h"
#include "builder/DocCrawl.h"
#include "builder/WebFetch.h"
#include "builder/WebFixture.h"
#include "common/Cp1251.h"

using namespace tv::build;
using namespace tv::test;

namespace {

// The expected rows below fix what these pictures stand for in the stored text: "м" followed by
// kTwo must come out as "м2", "м" followed by kThree as "м3", and kStarOne after a name as "*1".
const char* const kTwo =
    "data:image/jpeg;base64,R0lGODlhCwAXAIABAAAAAP///"
    "yH5BAEAAAEALAAAAAALABcAAAIajI+py30AF3huNsuw0okj60GiQ5bmiaZqUgAAOw==";
const char* const kThree =
    "data:image/jpeg;base64,R0lGODlhCwAXAIABAAAAAP///"
    "yH5BAEAAAEALAAAAAALABcAAAIZjI+py20AFzizVWkv04onD0XOSJbmiaZKAQA";
const char* const kStarOne =
    "data:image/jpeg;base64,R0lGODlhDQAXAIABAAAAAP///"
    "yH5BAEAAAEALAAAAAANABcAAAIgjI+py+1g4AIy1FQvujru+SkceHSU1ImOtbbuC8dyWwAAOw==";

// Gives one table row in the page's layout: an empty leading cell, then code, name, unit and rate.
// An empty text becomes a bare cell with no paragraph in it, which is how a row without a code is
// written for the continuation and text-row cases.
QString row(const QString& code, const QString& name, const QString& unit, const QString& rate) {
  auto cell = [](const QString& text) {
    return text.isEmpty() ? QStringLiteral("<td></td>\n")
                          : QStringLiteral("<td><p class=\"formattext\" align=\"center\">") + text +
                                QStringLiteral("</p></td>\n");
  };
  return QStringLiteral("<tr>\n<td></td>\n") + cell(code) + cell(name) + cell(unit) + cell(rate) +
         QStringLiteral("</tr>\n");
}

// The picture's alt text matters to the crawl: "прим. 1" given here ends up in the notes column of
// the code whose name holds the picture. It is passed as UTF-8 because it can be Cyrillic, while
// the URI is plain ASCII.
QString img(const char* uri, const char* alt = "") {
  return QStringLiteral("<img src=\"") + QLatin1String(uri) + QStringLiteral("\" alt=\"") +
         QString::fromUtf8(alt) + QStringLiteral("\">");
}

// Block 1: the contents, a group heading with its note, the table's header row, a code
// with superscripts and a footnoted rate, its name-only continuation, a text row, a
// second code with its footnote row, and the link to block 2.
QString pageOne() {
  // The five rows before the footnote give three records. The header row is skipped,
  // "чистопородные" is joined to the name of 0101 21 000 0, "- прочие:" becomes a record with an
  // empty code, and 0101 29 100 0 is the third. Tests that stop after this block therefore expect
  // a count of 3.
  return QStringLiteral(
             "<html><body>\n"
             "<div><ul class=\"soderjanie\"><li><span><a href=\"#r1\">Раздел I. ЖИВЫЕ ЖИВОТНЫЕ</a></span><ul>"
             "<li><span><a href=\"#g1\">Группа 01. Живые животные</a></span><ul><li><span><a "
             "href=\"#g2\">Группа 02. "
             "Мясо</a></span></li></ul></li></ul></li></ul></div>\n"
             "<h4 class=\"tit\" id=\"g1\">Группа 01. Живые животные</h4>\n"
             "<p class=\"formattext\">Примечание:</p>\n"
             "<p class=\"formattext\">1. Данная группа включает &quot;всех&quot; живых животных.</p>\n"
             "<table class=\"t\">\n") +
         row(QStringLiteral("Код ТН ВЭД"), QStringLiteral("Наименование позиции"),
             QStringLiteral("Доп. ед. изм."), QStringLiteral("Ставка")) +
         row(QStringLiteral("0101 21 000 0"), QStringLiteral("Лошади племенные") + img(kStarOne, "прим. 1"),
             QStringLiteral("м") + img(kTwo), QStringLiteral("5*")) +
         row(QString(), QStringLiteral("чистопородные"), QString(), QString()) +
         row(QString(), QStringLiteral("- прочие:"), QString(), QString()) +
         row(QStringLiteral("0101 29 100 0"), QStringLiteral("прочие"), QStringLiteral("м") + img(kThree),
             QStringLiteral("10*")) +
         QStringLiteral(
             "<tr>\n<td></td>\n<td colspan=\"4\"><p class=\"formattext\">* Ставка применяется с "
             "01.01.2025.</p></td>\n</tr>\n"
             "</table>\n"
             "<div class=\"pager\"><a class=\"next_block\" "
             "href=\"/document/902360112?block=2\">Далее</a></div>\n"
             "</body></html>\n");
}

// There is no next_block link here, so the crawl ends after this block. There is no group heading
// either, so the row stays under the group that block 1 opened.
QString pageTwo() {
  return QStringLiteral("<table>\n") +
         row(QStringLiteral("0102 21 000 0"), QStringLiteral("Крупный рогатый скот"), QStringLiteral("шт"),
             QStringLiteral("0")) +
         QStringLiteral("</table>\n");
}

// GoogleTest builds a new fixture object for each test, so state and the collected messages start
// out empty. Within one test they live on from crawl to crawl, which the tests of repeated runs
// depend on.
class DocCrawl : public WebFixture {
 protected:
  void SetUp() override {
    standIn().on(kDocumentPath, QString(), StandInReply::text(pageOne()));
    // Both blocks share one path and differ only in the query, so the replies are registered by
    // query.
    standIn().on(kDocumentPath, QStringLiteral("block=2"), StandInReply::text(pageTwo()));
  }
  CrawlOutcome crawl() {
    report.status = [this](const QString& s) { statuses << s; };
    report.logStatus = [this](const QString& s) { logStatuses << s; };
    report.memo = [this](const QString& s) { memo << s; };
    return runDocCrawl(standIn().baseUrl(), base(), state, report, dir.path());
  }
  CrawlState state;
  CrawlReport report;
  QStringList statuses, logStatuses, memo;
};

const char* const kCodes = "SELECT codtnved, infotnved, edizm, stavka, notes FROM codstnved ORDER BY Id";

TEST_F(DocCrawl, ReadsContentsGroupsAndTableRowsOverTwoBlocks) {
  const CrawlOutcome out = crawl();
  ASSERT_TRUE(out.ok) << out.error.toStdString();
  EXPECT_EQ(out.pages, 2);

  // The contents entry "Раздел I. ЖИВЫЕ ЖИВОТНЫЕ" is split at the dot: the part before it is the
  // section's name, the part after it the description.
  EXPECT_EQ(rows(QStringLiteral("SELECT namerazdel, inforazdel FROM tnvedrazdel")),
            QStringList{QStringLiteral("Раздел I|ЖИВЫЕ ЖИВОТНЫЕ")});
  const QStringList groups =
      rows(QStringLiteral("SELECT namegroups, infogroups, textgroups, notes FROM tnvedgroups"));
  // Only group 01 has a heading and a note on the page; group 02 is known from the contents alone
  // and still gets its record.
  ASSERT_EQ(groups.size(), 2);
  EXPECT_TRUE(groups[0].startsWith(QStringLiteral("Группа 01|Живые животные|"))) << groups[0].toStdString();
  EXPECT_TRUE(groups[0].contains(QStringLiteral("1. Данная группа включает \"всех\" живых животных.")));
  EXPECT_TRUE(groups[0].contains(QStringLiteral("Примечание:")));
  EXPECT_TRUE(groups[0].endsWith(QStringLiteral("|Обновлен текст группы")));
  EXPECT_TRUE(groups[1].startsWith(QStringLiteral("Группа 02|Мясо|")));

  // A code loses its spaces, so "0101 21 000 0" is stored as 0101210000, and each name gets a
  // leading space. The footnote row goes to the notes of 0101291000, the code just before it; the
  // earlier code keeps only "прим. 1", though its rate carries a star too.
  EXPECT_EQ(rows(QString::fromLatin1(kCodes)),
            (QStringList{
                QStringLiteral("0101210000| Лошади племенные*1 чистопородные|м2|5*|прим. 1"),
                QStringLiteral("| - прочие:|||"),
                QStringLiteral("0101291000| прочие|м3|10*|* Ставка применяется с 01.01.2025."),
                QStringLiteral("0102210000| Крупный рогатый скот|шт|0|"),
            }));
  // The four records are the two codes and the text row of block 1 plus the code of block 2, so
  // the current group has to survive the change of block.
  EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM codstnved WHERE IdGroup = "
                                "(SELECT Id FROM tnvedgroups WHERE namegroups = 'Группа 01')")),
            QStringList{QStringLiteral("4")});

  // the detail lines trace each cell's text as found
  for (const char* detail : {"fnd_data:0102 21 000 0", "kod_val:0", "find_text: Крупный рогатый скот"})
    EXPECT_TRUE(state.log_pars.contains(QString::fromUtf8(detail))) << detail;
  // The pattern is anchored to the start of the line because the same name also occurs in other
  // kinds of detail lines; exactly one line of this kind is expected for the row.
  EXPECT_EQ(
      state.log_pars.filter(QRegularExpression(QStringLiteral("^str_fnd:.*Крупный рогатый скот"))).size(), 1)
      << state.log_pars.join(u'\n').toStdString();

  // the header row is skipped, block 2 is asked with its suffix and ends the crawl
  EXPECT_TRUE(
      memo.contains(QStringLiteral("пропущенен код:[Код ТН ВЭД] инфо: [ Наименование позиции] в блоке:")))
      << memo.join(u'\n').toStdString();
  const QList<StandInRequest> asked = standIn().requests();
  // An ASSERT, because the checks below index into the list and must not run if a request is
  // missing.
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[0].query, QString());
  EXPECT_EQ(asked[1].path, kDocumentPath);
  EXPECT_EQ(asked[1].query, QStringLiteral("block=2"));
  // After the crawl url_plus still holds the suffix of the last block asked for; it is not reset
  // at the end.
  EXPECT_EQ(state.url_plus, QStringLiteral("?block=2"));
  // The message comes once for each block loaded, hence twice.
  EXPECT_EQ(logStatuses, (QStringList{QStringLiteral("Данные с сайта загружены!"),
                                      QStringLiteral("Данные с сайта загружены!")}));
  EXPECT_EQ(statuses.last(), QStringLiteral("Загрузка завершена!"));
  EXPECT_FALSE(out.closeLogWindow);

  // the run log, in CP1251
  QFile log(dir.filePath(QStringLiteral("new_log15.03.2024.txt")));
  // Opened without the Text flag, so the line ends reach the check for "\r\n" unchanged; with it
  // Qt would turn them into "\n".
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString saved = tv::cp1251::decode(log.readAll());
  EXPECT_TRUE(saved.contains(QStringLiteral("URL = ") + standIn().baseUrl() + kDocumentPath +
                             QStringLiteral("\r\n")));
  EXPECT_TRUE(saved.contains(QStringLiteral("* сноска: * Ставка применяется с 01.01.2025.")));
}

TEST_F(DocCrawl, ASecondRunSkipsTheContentsAndKeepsTheNames) {
  ASSERT_TRUE(crawl().ok);
  const QStringList first = rows(QString::fromLatin1(kCodes));
  // Emptying the section table makes a second reading of the contents visible: had they been read
  // again, the section would be back.
  exec(QStringLiteral("DELETE FROM tnvedrazdel"));
  // The first run left "?block=2" here; clearing it makes the second run start from block 1.
  state.url_plus.clear();
  ASSERT_TRUE(crawl().ok);
  EXPECT_EQ(count(QStringLiteral("tnvedrazdel")), 0);  // the contents are read once per program run
  // the codes keep their names; the text row is inserted again
  QStringList second = rows(QString::fromLatin1(kCodes));
  // Four records from the first run plus one more copy of the text row, which has no code to be
  // recognised by.
  EXPECT_EQ(second.size(), 5);
  // removeAll takes out both copies here and the single one in the expected list, which leaves the
  // three coded records to be compared in their stored order.
  second.removeAll(QStringLiteral("| - прочие:|||"));
  QStringList expected = first;
  expected.removeAll(QStringLiteral("| - прочие:|||"));
  EXPECT_EQ(second, expected);
}

TEST_F(DocCrawl, AFailedFetchEndsTheCrawl) {
  // Whether the log window closes depends on "170" in the failed address, so the pages
  // are served from a port whose number lacks it (the shared stand-in's port is random).
  std::vector<std::unique_ptr<StandIn>> servers;
  // Rejected servers stay in the vector, so their ports remain taken and the next server must get
  // a different one. Destroying them at once could hand the same port out again.
  do servers.push_back(std::make_unique<StandIn>());
  while (servers.back()->baseUrl().contains(QLatin1String("170")));
  StandIn& pages = *servers.back();
  pages.on(kDocumentPath, QString(), StandInReply::text(pageOne()));
  pages.on(kDocumentPath, QStringLiteral("block=2"), StandInReply::error(404));
  report.status = [this](const QString& s) { statuses << s; };
  report.logStatus = [this](const QString& s) { logStatuses << s; };
  report.memo = [this](const QString& s) { memo << s; };
  CrawlOutcome out = runDocCrawl(pages.baseUrl(), base(), state, report, dir.path());
  // A failed fetch is not an error of the run: ok stays true and the failure is told through
  // lastFetchFailed. The two requests are block 1 and the refused block 2.
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(pages.requestCount(), 2);
  EXPECT_EQ(logStatuses.last(), QStringLiteral("не удалось загрузить"));
  EXPECT_TRUE(out.lastFetchFailed);
  EXPECT_TRUE(out.closeLogWindow);                   // its address lacks "170"
  EXPECT_EQ(count(QStringLiteral("codstnved")), 3);  // block 1 is kept

  // a failed address with "170" in it keeps the log window open
  QString toBlock170 = pageOne();
  // Only the link inside the page changes. The port was chosen without "170", so the block number
  // alone brings it into the failed address.
  toBlock170.replace(QStringLiteral("?block=2"), QStringLiteral("?block=170"));
  pages.on(kDocumentPath, QString(), StandInReply::text(toBlock170));
  pages.on(kDocumentPath, QStringLiteral("block=170"), StandInReply::error(404));
  state.url_plus.clear();
  out = runDocCrawl(pages.baseUrl(), base(), state, report, dir.path());
  EXPECT_TRUE(out.lastFetchFailed);
  EXPECT_FALSE(out.closeLogWindow);

  // offline: nothing is sent
  struct Offline : tv::ConnectivitySource {
    bool online() const override { return false; }
  } off;
  // The seam points at off, which is declared first and so is destroyed last.
  tv::ScopedSeam<tv::ConnectivitySource> seam(&off);
  standIn().clearRequests();
  state.url_plus.clear();
  out = crawl();
  EXPECT_EQ(standIn().requestCount(), 0);
  EXPECT_EQ(logStatuses.last(), QStringLiteral("не удалось загрузить"));
}

TEST_F(DocCrawl, ADatabaseErrorEndsTheRunAndKeepsTheBlocksBefore) {
  // block 2 drops the code table before it is read; the stand-in's thread is not one of
  // the program's, so it goes to the file through SQLite itself rather than Qt
  const QByteArray file = QFile::encodeName(tv::Db::path(tv::DbFile::Base));
  standIn().on(kDocumentPath, QStringLiteral("block=2"), [file](const StandInRequest&) {
    sqlite3* db = nullptr;
    // The table is renamed rather than dropped, which keeps the rows of block 1 countable under
    // the new name.
    if (sqlite3_open(file.constData(), &db) == SQLITE_OK)
      sqlite3_exec(db, "ALTER TABLE codstnved RENAME TO codstnved_gone", nullptr, nullptr, nullptr);
    // Closed whether or not the open succeeded: SQLite can hand back a handle even on failure, and
    // closing a null one does nothing.
    sqlite3_close(db);
    return StandInReply::text(pageTwo());
  });
  const CrawlOutcome out = crawl();
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(out.error.contains(QStringLiteral("codstnved"))) << out.error.toStdString();
  EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM codstnved_gone")), QStringList{QStringLiteral("3")});
}

}  // namespace

namespace {

// Stands in for the user's documents folder, so what the program writes there lands in the test's
// own directory. The run log is then found in the Brelmond folder below root.
struct TempDocuments : tv::DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};

TEST_F(DocCrawl, RunsFromTheMainWindowOnAWorker) {
  TempDocuments docs;
  docs.root = dir.path();
  tv::ScopedSeam<tv::DataRootSource> root(&docs);
  TFormLog log;
  tv::windows().FormLog = &log;
  TFormMain& w = window();

  tv::shell().settings.host_doc.clear();  // no address: nothing is sent
  w.NewPars();
  EXPECT_EQ(w.PanelInfo->text(), QStringLiteral("Не задан адрес сайта"));
  EXPECT_FALSE(w.builderWebRunning());

  tv::shell().settings.host_doc = standIn().baseUrl();
  // NewPars returns while the worker is still running, so the log window can be checked at once,
  // but the results only after the wait.
  w.NewPars();
  EXPECT_TRUE(log.isVisible());
  ASSERT_TRUE(waitFor([&] { return !w.builderWebRunning(); }, 15000));
  // Handles the events still queued when the worker ended; the labels and the log window are
  // checked only after that.
  pump();
  EXPECT_EQ(count(QStringLiteral("codstnved")), 4);
  EXPECT_EQ(w.PanelInfo->text(), QStringLiteral("Загрузка завершена!"));
  EXPECT_EQ(log.PanelInfo->text(), QStringLiteral("Данные с сайта загружены!"));
  EXPECT_TRUE(log.Memo1->toPlainText().isEmpty());  // emptied at the end; the lines are in the file
  EXPECT_TRUE(log.isVisible());
  EXPECT_EQ(tv::builder().soderjanie, 0);
  EXPECT_EQ(tv::builder().url_plus, QStringLiteral("?block=2"));
  EXPECT_TRUE(tv::builder().log_pars.contains(QStringLiteral("Обновлены данные")));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Brelmond/new_log15.03.2024.txt"))));
  EXPECT_EQ(ui.count(QStringLiteral("inform")), 0);

  // a database error ends the run with its message; a failed last fetch closes the window
  exec(QStringLiteral("DROP TABLE codstnved"));
  // Starts from block 1 again, whose first code now has no table to go to. The error text naming
  // the table must reach the user in a single message.
  tv::builder().url_plus.clear();
  w.NewPars();
  ASSERT_TRUE(waitFor([&] { return !w.builderWebRunning(); }, 15000));
  pump();
  ASSERT_EQ(ui.count(QStringLiteral("inform")), 1);
  EXPECT_TRUE(ui.texts(QStringLiteral("inform")).first().contains(QStringLiteral("codstnved")));
  standIn().on(kDocumentPath, QString(), StandInReply::error(404));
  w.NewPars();
  ASSERT_TRUE(waitFor([&] { return !w.builderWebRunning(); }, 15000));
  pump();
  EXPECT_FALSE(log.isVisible());
  // log is a local object, so the global pointer to it is cleared before it goes out of scope.
  tv::windows().FormLog = nullptr;
}

}  // namespace
