// Templates brought back from the service: the decision rule for clients and posts,
// the workbook of a new post template, refreshes, and the failures that must leave the
// settings database as it was.
#include <QDirIterator>

#include "TemplateEnv.h"
#include "common/SafeFile.h"
#include "invoices/InvoiceGlobals.h"
#include "sync/SyncGlobals.h"
#include "sync/TemplateDownload.h"

using namespace tv;
using namespace tv::test;

namespace {

// Builds one list record in the service's tagged form and ends it with <br>. The owner's tag is
// passed in because client lists use ICL and post lists use IPT. A client record leaves fl out.
QString record(const QString& id, const QString& name, const QString& date, const QString& ownerTag,
               const QString& owner, const QString& fl = QString()) {
  QString r = "<ID>" + id + "</ID><SN>" + name + "</SN><DN>" + date + "</DN><" + ownerTag + ">" + owner +
              "</" + ownerTag + ">";
  // The test is for null, not empty: the default QString() drops the tag, while an empty but
  // non-null string would still write an empty FL pair.
  if (!fl.isNull()) r += "<FL>" + fl + "</FL>";
  return r + "<br>";
}

// Field rows for codes 1 and 5. Their values 3 and 2 and their texts differ from the 9 and
// "старый" that client() and post() store, so a refreshed row can be told from an untouched one.
const QString kFields =
    "<IDD>1</IDD><VLN>3</VLN><TDS>ИТС</TDS><br><IDD>5</IDD><VLN>2</VLN><TDS>Код</TDS><br>";

class TemplateDownload : public TemplateEnv {
 protected:
  void SetUp() override {
    standIn();
    // With both pauses at zero, the post runs do not wait between templates.
    hooks.newPauseMs = 0;
    hooks.refreshPauseMs = 0;
  }
  // Seeds a client template with field rows 1 and 5 and returns its local Id, which is not the
  // service's globalId. The date goes in unconverted, so pass it in the stored form, such as
  // 2024-03-12 14:05:00.
  qint64 client(const QString& client, const QString& globalId, const QString& date, int deleted = 0) {
    exec("INSERT INTO ShablonsClient(ShablonNames,DateShablon,IdClients,IdGlobal,DelTrue) VALUES (?,?,?,?,?)",
         {"Локальный", date, client, globalId, deleted});
    const qint64 id = lastId();
    for (int code : {1, 5})
      exec(
          "INSERT INTO ShablonsColsClient(IdShablonClient,IdDetails,ValueDetail,TextDatail) VALUES (?,?,?,?)",
          {id, code, 9, "старый"});
    return id;
  }
  // Seeds a post template with field codes 1 to 11 and returns its local Id. Code 12 is left out,
  // which the refresh test uses to see what happens to a service field with no local row. No
  // workbook is written; a test that needs one puts it in folder() itself.
  qint64 post(const QString& post, const QString& globalId, const QString& date, const QString& file) {
    exec("INSERT INTO ShablonsPost(IdPost,DateShablon,ShablonNames,FileExcel,IdGlobal) VALUES (?,?,?,?,?)",
         {post, date, "Локальный", file, globalId});
    const qint64 id = lastId();
    for (int code = 1; code <= 11; ++code)
      exec("INSERT INTO ShablonsCols(IdShablonPost,IdDetails,ValueDetails,TextDatail) VALUES (?,?,?,?)",
           {id, code, 9, "старый"});
    return id;
  }
  // The table name is pasted into the text because SQL cannot bind an identifier; only the Id is
  // bound. A missing row gives an empty string.
  QString name(const char* table, qint64 id) {
    return scalar(QString("SELECT ShablonNames FROM %1 WHERE Id=?").arg(table), {id}).toString();
  }
  // Also used for columns and true/false expressions. A missing row converts to 0, so an expected
  // 0 does not prove that a row exists.
  int count(const QString& sql, const QVariantList& v = {}) { return scalar(sql, v).toInt(); }
  // Matches by prefix because many log lines go on with a name or an error text that varies.
  int logCount(const QString& prefix) {
    int n = 0;
    for (const QString& l : log()) n += l.startsWith(prefix);
    return n;
  }
  tpldown::Hooks hooks;
};

}  // namespace

// Checks both directions: stored date to the text that is compared and logged, and service date to
// the stored form. The two have to agree, or an unchanged template would look changed on the next
// run.
TEST(TemplateDates, LocalTextAndServiceForms) {
  EXPECT_EQ(tpldown::localDateText(QVariant("2024-03-12 14:05:00")), "12.03.2024 14:05:00");
  // Midnight is shown as a bare date, so a service date without a time, stored as 00:00:00, turns
  // back into the same text. The hour has no leading zero: 09:05:00 becomes 9:05:00.
  EXPECT_EQ(tpldown::localDateText(QVariant("2024-03-12 00:00:00")), "12.03.2024");
  EXPECT_EQ(tpldown::localDateText(QVariant("2024-03-12 09:05:00")), "12.03.2024 9:05:00");
  EXPECT_EQ(tpldown::localDateText(QVariant()), "");
  // The "?" turns a failed conversion into an ordinary mismatch instead of reading an empty
  // optional.
  EXPECT_EQ(tpldown::storedDate("12.03.2024 9:05:00").value_or("?"), "2024-03-12 09:05:00");
  EXPECT_EQ(tpldown::storedDate("12.03.2024").value_or("?"), "2024-03-12 00:00:00");
  EXPECT_EQ(tpldown::storedDate("2024-03-12 14:05:00").value_or("?"), "2024-03-12 14:05:00");
  EXPECT_FALSE(tpldown::storedDate("вчера"));
  // The service's file name is the local name plus a dot and the template's id, so 345 cuts
  // "exlpost12.xlsx.345" to "exlpost12.xlsx". A name without that ending, or one with folder
  // parts, gives an empty result.
  EXPECT_EQ(tpldown::workbookFileName("exlpost12.xlsx.345", "345"), "exlpost12.xlsx");
  EXPECT_EQ(tpldown::workbookFileName("x.xlsx", "345"), "");
  EXPECT_EQ(tpldown::workbookFileName("../../evil.xlsx.345", "345"), "");
  // Sizes use a decimal comma with at least one and at most two decimals, so 2.345 is rounded to
  // 2,35.
  EXPECT_EQ(tpldown::sizeText(0), "0,0");
  EXPECT_EQ(tpldown::sizeText(1), "1,0");
  EXPECT_EQ(tpldown::sizeText(2.345), "2,35");
}

// The rule under test: an unknown id is added; a known id of the same client is refreshed when the
// date texts differ; a known id held by another client is neither refreshed nor added.
TEST_F(TemplateDownload, ClientDecisionRule) {
  const qint64 same = client("10", "100", "2024-03-12 14:05:00");
  // The same moment as the service's date, but the record below writes it in ISO form. The
  // comparison is by text, "12.03.2024 14:05:00" against "2024-03-12 14:05:00", so this one counts
  // as changed.
  const qint64 iso = client("10", "101", "2024-03-12 14:05:00");
  const qint64 other = client("99", "102", "2024-03-12 14:05:00");
  // Marked as deleted locally. The refresh still updates its name but must leave DelTrue at 1.
  const qint64 deleted = client("10", "103", "2024-03-12 14:05:00", 1);
  // Two local rows share one service id and client; a single record has to refresh both.
  const qint64 twinA = client("10", "104", "2024-01-01 10:00:00");
  const qint64 twinB = client("10", "104", "2024-01-02 10:00:00");
  // Each service name differs from the seeded "Локальный", so the name alone shows whether a row
  // was touched. The last piece has no closing <br> and is not taken as a record.
  const QString list = record("100", "Тот же", "12.03.2024 14:05:00", "ICL", "10") +
                       record("101", "ИСО", "2024-03-12 14:05:00", "ICL", "10") +
                       record("102", "Чужой", "13.03.2024 9:00:00", "ICL", "10") +
                       record("103", "Удаленный", "13.03.2024 9:00:00", "ICL", "10") +
                       record("104", "Двойной", "13.03.2024", "ICL", "10") +
                       record("105", "Новый", "14.03.2024 8:00:00", "ICL", "10") +
                       "<ID>106</ID><SN>хвост</SN>";
  standIn().on("/log.php", "ZAPSHBCL", StandInReply::text(list));
  standIn().on("/log.php", "ZAPDETCL", StandInReply::text(kFields));
  tpldown::Sync2ClientShablon(db());

  EXPECT_EQ(name("ShablonsClient", same), "Локальный");
  EXPECT_EQ(name("ShablonsClient", iso), "ИСО");
  EXPECT_EQ(name("ShablonsClient", other), "Локальный");
  EXPECT_EQ(name("ShablonsClient", deleted), "Удаленный");
  EXPECT_EQ(count("SELECT DelTrue FROM ShablonsClient WHERE Id=?", {deleted}), 1);
  EXPECT_EQ(name("ShablonsClient", twinA), "Двойной");
  EXPECT_EQ(name("ShablonsClient", twinB), "Двойной");
  // The record's date has no time, so it is stored as midnight.
  EXPECT_EQ(scalar("SELECT DateShablon FROM ShablonsClient WHERE Id=?", {twinB}).toString(),
            "2024-03-13 00:00:00");
  // SQLite evaluates the comparison to 1 only when both the text and the value came from the
  // service's row for code 5.
  EXPECT_EQ(count("SELECT TextDatail='Код' AND ValueDetail=2 FROM ShablonsColsClient WHERE IdShablonClient=? "
                  "AND IdDetails=5",
                  {twinA}),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsClient WHERE IdGlobal='102'"), 1)
      << "another client's id blocks adding";
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsClient WHERE IdGlobal='106'"), 0)
      << "text after the last <br>";
  const qint64 added = scalar("SELECT Id FROM ShablonsClient WHERE IdGlobal='105'").toLongLong();
  ASSERT_GT(added, 0);
  EXPECT_EQ(name("ShablonsClient", added), "Новый");
  EXPECT_EQ(
      scalar("SELECT IdClients || '|' || DateShablon FROM ShablonsClient WHERE Id=?", {added}).toString(),
      "10|2024-03-14 08:00:00");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsColsClient WHERE IdShablonClient=?", {added}), 2);

  const QStringList l = log();
  const int at = l.indexOf("Обновлен шаблон клиента:ИСО");
  ASSERT_GE(at, 0) << joined(l);
  // Both dates are logged as they were compared, the local one converted to text and the service's
  // as received.
  EXPECT_EQ(l.value(at + 1), "Дата локальная:[12.03.2024 14:05:00] Дата глобальная:[2024-03-12 14:05:00]");
  EXPECT_EQ(l.value(at + 2), QString(30, '-'));
  EXPECT_TRUE(l.contains("Добавлен новый шаблон клиента:Новый"));
  EXPECT_EQ(l.last(), "Загрузка шаблонов клиента:Ok");

  // the second run: only the ISO date refreshes again, nothing is added
  shell().start.LogSync.clear();
  // The other refreshed rows now hold dates that print as the service wrote them: "13.03.2024" was
  // stored as midnight and prints as "13.03.2024" again. The ISO text can't match the local form,
  // so that template is refreshed on each run.
  tpldown::Sync2ClientShablon(db());
  EXPECT_EQ(logCount("Обновлен шаблон клиента:"), 1) << joined(log());
  EXPECT_TRUE(log().contains("Обновлен шаблон клиента:ИСО"));
  EXPECT_EQ(logCount("Добавлен"), 0);
  // Six seeded rows plus the added 105.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsClient"), 7);
}

// Every record is compared with the table as the records before it left it: a list that
// names a template twice adds or refreshes it once.
TEST_F(TemplateDownload, LaterRecordsSeeWhatEarlierOnesWrote) {
  // The first copy of record 201 stores 2024-03-15 08:00:00, which prints as "15.03.2024 8:00:00".
  // The second copy then finds equal dates and is skipped.
  const qint64 old = client("10", "201", "2024-01-01 10:00:00");
  standIn().on("/log.php", "ZAPSHBCL",
               StandInReply::text(record("200", "Новый", "14.03.2024 8:00:00", "ICL", "10").repeated(2) +
                                  record("201", "Свежий", "15.03.2024 8:00:00", "ICL", "10").repeated(2)));
  standIn().on("/log.php", "ZAPDETCL", StandInReply::text(kFields));
  tpldown::Sync2ClientShablon(db());
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsClient WHERE IdGlobal='200'"), 1);
  EXPECT_EQ(logCount("Добавлен новый шаблон клиента:"), 1) << joined(log());
  EXPECT_EQ(logCount("Обновлен шаблон клиента:"), 1) << joined(log());
  EXPECT_EQ(name("ShablonsClient", old), "Свежий");

  QTemporaryDir served;
  writeFile(served.filePath("exlpost12.xlsx.345"), QByteArrayLiteral("PK\x03\x04 a workbook"));
  standIn().serveFolder("/shablons/", served.path());
  standIn().on(
      "/log.php", "ZAPSHBPOST",
      StandInReply::text(
          record("345", "Склад", "14.03.2024 8:00:00", "IPT", "7", "exlpost12.xlsx.345").repeated(2)));
  standIn().on("/log.php", "ZAPDETPOST", StandInReply::text(kFields));
  shell().start.LogSync.clear();
  // The second copy of record 345 must find the row the first one inserted, otherwise the workbook
  // would be fetched and the template added twice.
  tpldown::Sync2PostShablon(db(), hooks);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsPost WHERE IdGlobal='345'"), 1);
  EXPECT_EQ(logCount("Загрузка нового шаблон поста:"), 1) << joined(log());
}

// An empty list is a successful run and logs its closing Ok line. Being offline is different:
// nothing is asked and nothing is logged.
TEST_F(TemplateDownload, EmptyListsAndOffline) {
  standIn().on("/log.php", "ZAPSHBCL", StandInReply::text(""));
  standIn().on("/log.php", "ZAPSHBPOST", StandInReply::text(""));
  tpldown::Sync2ClientShablon(db());
  tpldown::Sync2PostShablon(db(), hooks);
  EXPECT_EQ(log(), QStringList({"Загрузка шаблонов клиента:Ok", "Загрузка2 шаблонов поста:Ok"}));
  const auto reqs = standIn().requests();
  // One request per list; with no records there are no fields to ask for.
  ASSERT_EQ(reqs.size(), 2);
  EXPECT_EQ(reqs[0].field("ZAPSHBCL"), "ABCDEF0123456789");
  EXPECT_EQ(reqs[0].header("Accept-Charset"), "utf8");

  shell().start.LogSync.clear();
  standIn().clearRequests();
  // Declared before the seam that points to it, so it is destroyed after the seam has gone.
  Offline off;
  ScopedSeam<ConnectivitySource> net(&off);
  tpldown::Sync2ClientShablon(db());
  tpldown::Sync2PostShablon(db(), hooks);
  EXPECT_TRUE(log().isEmpty());
  EXPECT_EQ(standIn().requestCount(), 0);
}

// A template must not be stored without its fields: the next run would find its id with an equal
// date, skip it, and the fields would stay missing.
TEST_F(TemplateDownload, FailedDetailsAddNothingUntilTheNextRun) {
  standIn().on("/log.php", "ZAPSHBCL", StandInReply::text(record("200", "Новый", "14.03.2024", "ICL", "10")));
  standIn().on("/log.php", "ZAPDETCL", StandInReply::error(500));
  tpldown::Sync2ClientShablon(db());
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsClient"), 0);
  EXPECT_EQ(logCount("Ошибка загрузки шаблонов клиента:"), 1) << joined(log());

  // a value that is no number skips its row only
  standIn().on("/log.php", "ZAPDETCL",
               StandInReply::text("<IDD>1</IDD><VLN>abc</VLN><TDS>x</TDS><br>" + kFields));
  tpldown::Sync2ClientShablon(db());
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsClient WHERE IdGlobal='200'"), 1);
  // Three rows were served and the one with "abc" was dropped, which leaves the two from kFields.
  // The template itself is still added.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsColsClient"), 2);
  EXPECT_EQ(logCount("Ошибка INSERT значений шаблона клиента:["), 1) << joined(log());
}

// A valid field reply is set up, so the date is the only thing that can stop the insert.
TEST_F(TemplateDownload, UnreadableDateSkipsAClientTemplate) {
  standIn().on("/log.php", "ZAPSHBCL",
               StandInReply::text(record("201", "Без даты", "когда-то", "ICL", "10")));
  standIn().on("/log.php", "ZAPDETCL", StandInReply::text(kFields));
  tpldown::Sync2ClientShablon(db());
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsClient"), 0);
  EXPECT_EQ(logCount("Ошибка записи шаблона клиента:["), 1) << joined(log());
}

TEST_F(TemplateDownload, NewPostTemplateComesWithItsWorkbook) {
  QTemporaryDir served;
  // The space after \x04 matters: a hex escape takes in all hex digits that follow, so "\x04a"
  // would be read as a single escape.
  QByteArray book = QByteArrayLiteral("PK\x03\x04 a workbook");
  book.append(QByteArray(5000, 'x'));
  writeFile(served.filePath("exlpost12.xlsx.345"), book);
  standIn().serveFolder("/shablons/", served.path());
  standIn().on(
      "/log.php", "ZAPSHBPOST",
      StandInReply::text(record("345", "Склад", "14.03.2024 8:00:00", "IPT", "7", "exlpost12.xlsx.345")));
  // A new template takes all the service's field rows, code 12 included, hence the three rows
  // expected below. A refresh handles code 12 differently.
  standIn().on("/log.php", "ZAPDETPOST",
               StandInReply::text(kFields + "<IDD>12</IDD><VLN>4</VLN><TDS>Изг</TDS><br>"));
  // Starts at -1 so that a hook that was not called differs from a reported size of 0. The
  // expected size is 15 + 5000 = 5015 bytes, which the log shows as 0,0 Мб.
  qint64 announced = -1;
  hooks.progressMax = [&](qint64 size) { announced = size; };
  // Has to exist before the run starts, since it collects the window's messages as they are sent.
  MessageSink window(Target::Sync);
  tpldown::Sync2PostShablon(db(), hooks);

  EXPECT_EQ(readFile(folder() + "/exlpost12.xlsx"), book);
  // A finished download must leave no .part file beside the workbook.
  EXPECT_FALSE(QFile::exists(folder() + "/exlpost12.xlsx.part"));
  EXPECT_EQ(announced, book.size());
  const qint64 id = scalar("SELECT Id FROM ShablonsPost WHERE IdGlobal='345'").toLongLong();
  ASSERT_GT(id, 0) << joined(log());
  EXPECT_EQ(
      scalar("SELECT IdPost || '|' || FileExcel || '|' || DateShablon FROM ShablonsPost WHERE Id=?", {id})
          .toString(),
      "7|exlpost12.xlsx|2024-03-14 08:00:00");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsCols WHERE IdShablonPost=?", {id}), 3);
  const QStringList l = log();
  EXPECT_TRUE(l.contains("Новый шаблон загружен:[exlpost12.xlsx]")) << joined(l);
  EXPECT_TRUE(l.contains("Найдено шаблонов поста: 1"));
  EXPECT_TRUE(l.contains("Загрузка файла: exlpost12.xlsx.345 (0,0 Мб)")) << joined(l);
  // The log order shows that the workbook arrives first and the template is recorded after it, so
  // a failed download has no row to undo.
  EXPECT_LT(l.indexOf("Загрузка нового шаблон поста:[exlpost12.xlsx.345]"),
            l.indexOf("Новый шаблон загружен:[exlpost12.xlsx]"));
  EXPECT_EQ(l.value(l.indexOf("Новый шаблон загружен:[exlpost12.xlsx]") + 1),
            "Добавлен новый шаблон поста:[Склад]");
  EXPECT_TRUE(window.texts.contains("Синхронизация и проверка шаблона: 1 название:[Склад]"));

  // the next run finds the id and adds nothing
  shell().start.LogSync.clear();
  tpldown::Sync2PostShablon(db(), hooks);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsPost"), 1);
  EXPECT_EQ(logCount("Загрузка нового шаблон поста:"), 0);
}

// Three ways to fail: 346 breaks off during the download, 345 has a file name without its id at
// the end, and 347 has a name with folder parts.
TEST_F(TemplateDownload, NewPostTemplateThatCannotBeDownloadedLeavesNothing) {
  // HEAD succeeds and the other requests fail, so the error comes after the size is known, when
  // the content is fetched.
  standIn().on("/shablons/exlpost13.xlsx.346", "", [](const StandInRequest& r) {
    return r.method == "HEAD" ? StandInReply::raw("12345") : StandInReply::error(500);
  });
  QTemporaryDir served;
  // Both files exist in the served folder, so records 345 and 347 fail because of their names and
  // not because a file is missing.
  writeFile(served.filePath("x.xlsx"), "PK");
  writeFile(served.filePath("evil.xlsx.347"), "PK");
  standIn().serveFolder("/shablons/", served.path());
  standIn().on("/log.php", "ZAPSHBPOST",
               StandInReply::text(record("346", "Сбой", "14.03.2024", "IPT", "7", "exlpost13.xlsx.346") +
                                  record("345", "Без id", "14.03.2024", "IPT", "7", "x.xlsx") +
                                  record("347", "Злой", "14.03.2024", "IPT", "7", "../../evil.xlsx.347")));
  standIn().on("/log.php", "ZAPDETPOST", StandInReply::text(kFields));
  // The second run must fail in the same way: the first left no row, so the ids are still unknown
  // and are tried again.
  for (int run = 0; run < 2; ++run) {
    shell().start.LogSync.clear();
    tpldown::Sync2PostShablon(db(), hooks);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsPost"), 0) << joined(log());
    EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsCols"), 0);
    EXPECT_TRUE(log().contains("Загрузка нового шаблон поста:[exlpost13.xlsx.346]"));
    EXPECT_EQ(logCount("Ошибка загрузки файла:["), 3) << joined(log());
  }
  // Searches the whole test directory, not just the template folder, because a badly handled name
  // could put the file elsewhere. The parent directory is outside this walk and is checked
  // separately below.
  QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    EXPECT_FALSE(f.contains("evil") || f.endsWith(".part") || f.endsWith("/x.xlsx")) << f.toStdString();
  }
  EXPECT_FALSE(QFile::exists(dir.path() + "/../evil.xlsx"));
}

// Covers a refresh whose workbook arrives and one where neither the service nor the local folder
// has a workbook.
TEST_F(TemplateDownload, PostRefreshTakesTheServiceCopyAndKeepsRowsItHasNot) {
  QTemporaryDir served;
  writeFile(served.filePath("exlpost12.xlsx.345"), "PK new");
  standIn().serveFolder("/shablons/", served.path());
  const qint64 fresh = post("7", "345", "2024-03-01 10:00:00", "exlpost12.xlsx");
  writeFile(folder() + "/exlpost12.xlsx", "PK old");
  const qint64 lost =
      post("7", "346", "2024-03-01 10:00:00", "exlpost20.xlsx");  // nothing served, no local file
  standIn().on(
      "/log.php", "ZAPSHBPOST",
      StandInReply::text(record("345", "Свежий", "14.03.2024 8:00:00", "IPT", "7", "exlpost12.xlsx.345") +
                         record("346", "Потерянный", "14.03.2024", "IPT", "7", "exlpost20.xlsx.346")));
  standIn().on("/log.php", "ZAPDETPOST",
               StandInReply::text(kFields + "<IDD>12</IDD><VLN>4</VLN><TDS>Изг</TDS><br>"));
  tpldown::Sync2PostShablon(db(), hooks);

  EXPECT_EQ(readFile(folder() + "/exlpost12.xlsx"), QByteArray("PK new"));
  EXPECT_EQ(name("ShablonsPost", fresh), "Свежий");
  EXPECT_EQ(scalar("SELECT DateShablon FROM ShablonsPost WHERE Id=?", {fresh}).toString(),
            "2024-03-14 08:00:00");
  EXPECT_EQ(
      scalar("SELECT TextDatail FROM ShablonsCols WHERE IdShablonPost=? AND IdDetails=5", {fresh}).toString(),
      "Код");
  // A refresh updates the field rows the template already has and adds none, so code 12 stays
  // absent.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsCols WHERE IdShablonPost=? AND IdDetails=12", {fresh}), 0);
  EXPECT_TRUE(log().contains("Обновленный шаблон загружен: exlpost12.xlsx")) << joined(log());
  EXPECT_TRUE(log().contains("Обновлен шаблон поста:[Свежий]"));
  EXPECT_TRUE(log().contains("Дата локальная:01.03.2024 10:00:00 серверная:[14.03.2024 8:00:00]"));

  // the file that did not come: FileExcel emptied, fields and date kept
  EXPECT_EQ(scalar("SELECT FileExcel FROM ShablonsPost WHERE Id=?", {lost}).toString(), "");
  // The old date still differs from the service's, so a later run will see the template as changed
  // and try again.
  EXPECT_EQ(name("ShablonsPost", lost), "Локальный");
  EXPECT_EQ(scalar("SELECT DateShablon FROM ShablonsPost WHERE Id=?", {lost}).toString(),
            "2024-03-01 10:00:00");
  EXPECT_EQ(
      scalar("SELECT TextDatail FROM ShablonsCols WHERE IdShablonPost=? AND IdDetails=5", {lost}).toString(),
      "старый");
  EXPECT_TRUE(log().contains("Не загрузился файл шаблона:exlpost20.xlsx.346"));
}

namespace {
// What the workbook's folder held at the moment the new workbook took its name.
QStringList renames;
QByteArray atRename;
QString watchedTarget;
// Step hook for safefile. It is passed as a plain function pointer and cannot capture anything, so
// the target and the results live in the variables above.
void watchRename(const QString& step) {
  // Accepts only a rename whose last part is the watched path. The space in front of the path
  // stops a longer path with the same ending from matching.
  if (!step.startsWith("rename ") || !step.endsWith(" " + watchedTarget)) return;
  renames << step;
  QFile f(watchedTarget);
  // The marker keeps a missing workbook apart from an empty one.
  atRename = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
}  // namespace

// Replacing the workbook must leave no moment without a usable file: the new content is written
// under another name and then renamed over the old one.
TEST_F(TemplateDownload, RefreshedWorkbookIsReplacedInOneStep) {
  QTemporaryDir served;
  writeFile(served.filePath("exlpost12.xlsx.345"), "PK new");
  standIn().serveFolder("/shablons/", served.path());
  const qint64 id = post("7", "345", "2024-03-01 10:00:00", "exlpost12.xlsx");
  writeFile(folder() + "/exlpost12.xlsx", "PK old");
  standIn().on("/log.php", "ZAPDETPOST", StandInReply::text(kFields));
  // These variables outlive a test, so results from an earlier run have to be cleared.
  renames.clear();
  watchedTarget = folder() + "/exlpost12.xlsx";
  safefile::setStepHook(&watchRename);
  // Calls the refresh directly with one record, in the order id, name, date, owner and file, so no
  // template list is needed.
  const bool refreshed = tpldown::ShablonUpPostGlobal(
      db(), id, {"345", "Свежий", "14.03.2024 8:00:00", "7", "exlpost12.xlsx.345"}, hooks);
  // Removed before any check, so a failed assertion cannot leave the hook active for later tests.
  safefile::setStepHook(nullptr);
  EXPECT_TRUE(refreshed);
  // the old workbook was still in place when the new one took its name
  ASSERT_EQ(renames.size(), 1) << joined(renames);
  EXPECT_EQ(atRename, QByteArray("PK old"));
  EXPECT_EQ(readFile(folder() + "/exlpost12.xlsx"), QByteArray("PK new"));
  // The replaced workbook must not be readable or writable by the group or others.
  EXPECT_EQ(QFile::permissions(folder() + "/exlpost12.xlsx") &
                (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            0);
  // Hidden files are listed too, so a leftover temporary file with a dot name would show up here.
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList({"exlpost12.xlsx"}));
}

TEST_F(TemplateDownload, FailedRefreshKeepsTheTemplateAndIsRetried) {
  QTemporaryDir served;
  standIn().serveFolder("/shablons/", served.path());
  const qint64 id = post("7", "345", "2024-03-01 10:00:00", "exlpost12.xlsx");
  writeFile(folder() + "/exlpost12.xlsx", "PK old");
  const QString list = record("345", "Свежий", "14.03.2024 8:00:00", "IPT", "7", "exlpost12.xlsx.345");
  standIn().on("/log.php", "ZAPSHBPOST", StandInReply::text(list));
  standIn().on("/log.php", "ZAPDETPOST", StandInReply::text(kFields));
  standIn().on("/shablons/exlpost12.xlsx.345", "", StandInReply::error(500));
  tpldown::Sync2PostShablon(db(), hooks);
  EXPECT_EQ(readFile(folder() + "/exlpost12.xlsx"), QByteArray("PK old"));
  // Name, date and file are compared together: a failed download must change none of them. The
  // date matters most, because a new one would make the next run skip the template.
  EXPECT_EQ(
      scalar("SELECT ShablonNames || '|' || DateShablon || '|' || FileExcel FROM ShablonsPost WHERE Id=?",
             {id})
          .toString(),
      "Локальный|2024-03-01 10:00:00|exlpost12.xlsx");
  EXPECT_EQ(
      scalar("SELECT TextDatail FROM ShablonsCols WHERE IdShablonPost=? AND IdDetails=5", {id}).toString(),
      "старый");
  EXPECT_EQ(logCount("Ошибка загрузки файла обновления шаблона поста:"), 1) << joined(log());
  EXPECT_EQ(logCount("Обновлен шаблон поста:"), 0) << joined(log());

  // the next run, with the workbook served under a new name: taken, and pointed at
  writeFile(served.filePath("exlpost14.xlsx.345"), "PK renamed");
  // Same id and date as before, only the file name is new. The kept local date still differs,
  // which is what makes this run retry.
  standIn().on(
      "/log.php", "ZAPSHBPOST",
      StandInReply::text(record("345", "Свежий", "14.03.2024 8:00:00", "IPT", "7", "exlpost14.xlsx.345")));
  tpldown::Sync2PostShablon(db(), hooks);
  EXPECT_EQ(
      scalar("SELECT ShablonNames || '|' || DateShablon || '|' || FileExcel FROM ShablonsPost WHERE Id=?",
             {id})
          .toString(),
      "Свежий|2024-03-14 08:00:00|exlpost14.xlsx")
      << joined(log());
  EXPECT_EQ(readFile(folder() + "/exlpost14.xlsx"), QByteArray("PK renamed"));
  EXPECT_TRUE(QFile::exists(folder() + "/exlpost12.xlsx"));  // nothing is deleted

  // a renamed workbook that does not come: the template keeps the one it has
  const qint64 other = post("8", "400", "2024-03-01 10:00:00", "exlpost30.xlsx");
  // This local workbook is what separates the case from the one where FileExcel is emptied: with a
  // usable file on disk, the row keeps pointing to it.
  writeFile(folder() + "/exlpost30.xlsx", "PK mine");
  standIn().on("/log.php", "ZAPSHBPOST",
               StandInReply::text(record("400", "Другой", "15.03.2024", "IPT", "8", "exlpost31.xlsx.400")));
  tpldown::Sync2PostShablon(db(), hooks);
  EXPECT_EQ(scalar("SELECT DateShablon || '|' || FileExcel FROM ShablonsPost WHERE Id=?", {other}).toString(),
            "2024-03-01 10:00:00|exlpost30.xlsx");
}

// kFields has "Код" for code 5, so fetching before the service holds the user's change would
// overwrite "Мой код" with the old text.
TEST_F(TemplateDownload, SaverFetchesTheServiceCopyOnlyAfterTheServiceTookTheChange) {
  TFormMain& w = window();
  w.BuildClientTab();
  const qint64 id = client("77", "157", "2024-03-12 14:05:00");
  auto& g = inv();
  g.shablon_name = "Локальный";
  g.idclient_global = "77";
  // The editor's state holds two ids: the local row's Id here, and the service's id, 157, in
  // id_global_shablon.
  g.idshabclient_global = QString::number(id);
  g.id_global_shablon = "157";
  g.col_tnved = 4;
  g.txt_tnved = "Мой код";
  standIn().on("/log.php", "ShablonClientUp", StandInReply::error(500));
  // The date differs from the local one, so fetching this list leads to a refresh and a request
  // for the fields.
  standIn().on("/log.php", "ZAPSHBCL",
               StandInReply::text(record("157", "Старый", "01.01.2024", "ICL", "77")));
  standIn().on("/log.php", "ZAPDETCL", StandInReply::text(kFields));
  // The service refuses the change, yet the edit must be kept in the local database and no list
  // may be requested.
  w.SaveClientShablon();
  for (const auto& r : standIn().requests()) EXPECT_NE(r.key(), "ZAPSHBCL");
  EXPECT_EQ(scalar("SELECT TextDatail FROM ShablonsColsClient WHERE IdShablonClient=? AND IdDetails=5", {id})
                .toString(),
            "Мой код");

  // Drops the first save's requests, so the list of keys below covers the second save alone.
  standIn().clearRequests();
  standIn().on("/log.php", "ShablonClientUp", StandInReply::text("Done"));
  w.SaveClientShablon();
  QStringList keys;
  for (const auto& r : standIn().requests()) keys << r.key();
  // The exact order matters: the change is sent first, then the list is read, then the fields of
  // the template whose date differs.
  EXPECT_EQ(keys, QStringList({"ShablonClientUp", "ZAPSHBCL", "ZAPDETCL"}));
}
