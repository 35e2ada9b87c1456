// The post template store: the field list, saving a new or changed template with its
// workbook copy and upload, removal on the service, and the start-up consistency pass.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSqlQuery>
#include <optional>

#include "RequestsEnv.h"
#include "app/LogLines.h"
#include "support/StandIn.h"

using namespace tv;
using namespace tv::test;
using namespace tv::posttpl;

namespace {

// Fixture that joins the two ends of a template save: the database and template folder behind
// RequestsEnv, and the service played by `s`. Tests fill the shared state of requests(), call the
// save or removal, then read back rows, files, the requests `s` received, status texts and the
// log.
class PostTemplates : public RequestsEnv {
 protected:
  void SetUp() override {
    RequestsEnv::SetUp();
    s.useAsService();
  }
  // The working state of a new template "Склад А" for post 12 over a source workbook.
  QString prepareNew(const QString& sourceName = QStringLiteral("ответ.xlsx"),
                     const QByteArray& bytes = QByteArrayLiteral("PK\x03\x04 workbook bytes")) {
    // requests() holds shared state that the save reads instead of taking it as arguments. The
    // cleared idshabpost_global is what makes this a new template; with an id in it the same save
    // changes the stored one.
    auto& g = requests();
    g.shablon_post_name = QStringLiteral("Склад А");
    g.idpost_global = QStringLiteral("12");
    g.idshabpost_global.clear();
    const QString source = dir.filePath(sourceName);
    writeFile(source, bytes);
    g.file_excel_shablon = source;
    // Old roles are dropped first because some tests call this more than once. The two roles set
    // here later appear in the field list as "1#2#Код" and "2#3#Наименование": code, value, text.
    g.clearLayout(0);
    setRole(g, 0, 1, 2, QStringLiteral("Код"));
    setRole(g, 0, 2, 3, QStringLiteral("Наименование"));
    // The path goes back to the caller so that the stored copy and the uploaded bytes can be
    // compared with the source.
    return source;
  }
  QStringList log() const { return shell().start.LogSync.lines(); }
  StandIn s;
  StatusSink sink;
};

}  // namespace

// Each entry is code#value#text followed by "<e>", and a code without a role still gets an entry
// with 0 and no text. The order is part of the format: 12 stands before 10 and 11. The 2 passed to
// layoutOfBook comes out as the value of code 10.
TEST_F(PostTemplates, FieldListOfACodeOnlyTemplate) {
  auto& g = requests();
  g.clearLayout(0);
  setRole(g, 0, 1, 2, QStringLiteral("Код"));
  EXPECT_EQ(
      fieldList(layoutOfBook(g, 0, 2, 0)),
      QStringLiteral(
          "1#2#Код<e>2#0#<e>3#0#<e>4#0#<e>5#0#<e>6#0#<e>7#0#<e>8#0#<e>9#0#<e>12#0#<e>10#2#<e>11#0#<e>"));
}

TEST_F(PostTemplates, NewTemplateStoresRowsWorkbookAndServiceId) {
  // A reply made of digits alone is taken as the service's id, so "57" must end up in IdGlobal
  // below.
  s.on("/log.php", "ShablonPostAdd", StandInReply::text("57"));
  const QString source = prepareNew();
  savePostShablon(0, 2, 1);

  const QString id = requests().idshabpost_global;
  ASSERT_FALSE(id.isEmpty());
  QSqlQuery q(db());
  // Reading by row ID shows the order in which rows were stored: plain 1 to 12, unlike the field
  // list, which puts 12 before 10.
  q.prepare("SELECT IdDetails, ValueDetails, TextDatail FROM ShablonsCols WHERE IdShablonPost=? ORDER BY ID");
  q.addBindValue(id.toLongLong());
  ASSERT_TRUE(q.exec());
  QList<int> codes;
  while (q.next()) {
    codes << q.value(0).toInt();
    if (q.value(0).toInt() == 10) {
      EXPECT_EQ(q.value(1).toInt(), 2);
      // Code 10 carries only a number, the 2 passed to savePostShablon, so its text must be NULL
      // and not an empty string.
      EXPECT_TRUE(q.value(2).isNull());
    }
    if (q.value(0).toInt() == 1) {
      EXPECT_EQ(q.value(2).toString(), "Код");
    }
  }
  EXPECT_EQ(codes, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

  // The copy is named after the local id and keeps the source's extension: with id 1, "ответ.xlsx"
  // becomes "exlpost1.xlsx".
  const QString file = "exlpost" + id + ".xlsx";
  EXPECT_EQ(scalar("SELECT FileExcel FROM ShablonsPost WHERE Id=?", {id}).toString(), file);
  QFile copy(folder() + "/" + file), orig(source);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && orig.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), orig.readAll());

  ASSERT_EQ(s.requestCount(), 1);
  const StandInRequest r = s.lastRequest();
  QStringList names;
  for (const auto& f : r.fields) names << f.first;
  // The names are compared as a list, so a changed order of the form fields fails here as well as
  // a missing one.
  EXPECT_EQ(names, (QStringList{"ShablonPostAdd", "glident", "IdPost", "FileExc", "TextGlobal"}));
  EXPECT_EQ(r.field("IdPost"), "12");
  EXPECT_EQ(r.field("FileExc"), file);
  EXPECT_TRUE(r.field("TextGlobal").startsWith("1#2#Код<e>2#3#Наименование<e>"));
  EXPECT_EQ(r.header("Accept-Charset"), "utf-8");
  ASSERT_EQ(r.files.size(), 1);
  EXPECT_EQ(r.files[0].name, "sbln");
  EXPECT_EQ(r.files[0].fileName, file);
  // The comparison with the stored copy has read `orig` to its end; without going back, the next
  // readAll() would return nothing.
  orig.seek(0);
  EXPECT_EQ(r.files[0].content, orig.readAll());

  EXPECT_EQ(scalar("SELECT IdGlobal FROM ShablonsPost WHERE Id=?", {id}).toString(), "57");
  // A fixed text can be expected here only because the save doesn't take its time from the real
  // clock.
  EXPECT_EQ(scalar("SELECT DateShablon FROM ShablonsPost WHERE Id=?", {id}).toString(),
            "2025-04-02 09:30:00");
  EXPECT_EQ(ui.texts("inform"), QStringList{"Новый шаблон сохранен!(Склад А)"});
}

// With no extension to carry over, the dot is still written: id 1 gives "exlpost1.", both in
// FileExcel and on disk.
TEST_F(PostTemplates, SourceNameWithoutDotKeepsABareDot) {
  s.on("/log.php", "ShablonPostAdd", StandInReply::text("1"));
  prepareNew(QStringLiteral("workbook"));
  savePostShablon(0, 0, 0);
  const QString id = requests().idshabpost_global;
  EXPECT_EQ(scalar("SELECT FileExcel FROM ShablonsPost WHERE Id=?", {id}).toString(), "exlpost" + id + ".");
  EXPECT_TRUE(QFileInfo::exists(folder() + "/exlpost" + id + "."));
}

// Only a reply consisting wholly of digits gives a service id. "57 " fails because of its trailing
// blank, and a failed or skipped upload leaves IdGlobal and id_global_post_shablon empty.
TEST_F(PostTemplates, NewTemplateRepliesThatStoreNoId) {
  struct Case {
    const char* name;
    StandInReply reply;
    bool offline;
    const char* logLine;  // a line LogSync must hold ("" = none expected)
    const char* status;   // a status text that must have been shown ("" = none)
  };
  const Case cases[] = {
      {"blank after the digits", StandInReply::text("57 "), false, "сервер: [57 ]", ""},
      {"letters", StandInReply::text("abc"), false, "сервер: [abc]", ""},
      {"server error", StandInReply::error(500), false,
       "Ошибка загрузки шаблона поста:", "Ошибка загрузки шаблона поста:"},
      {"offline", StandInReply::text("57"), true, "", "Нет соединения с интернетом!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so log, status texts and requests are cleared to keep an
    // earlier case from satisfying a later check.
    shell().start.LogSync.clear();
    sink.status.clear();
    s.clearRequests();
    s.on("/log.php", "ShablonPostAdd", c.reply);
    OfflineNet off;
    // The seam is set only for the offline case. Declared after `off`, it is destroyed first at
    // the end of each turn, so it never outlasts the source it points to.
    std::optional<ScopedSeam<ConnectivitySource>> net;
    if (c.offline) net.emplace(&off);
    prepareNew();
    savePostShablon(0, 0, 0);
    const QString id = requests().idshabpost_global;
    EXPECT_TRUE(scalar("SELECT IdGlobal FROM ShablonsPost WHERE Id=?", {id}).toString().isEmpty());
    EXPECT_TRUE(requests().id_global_post_shablon.isEmpty());
    if (*c.logLine) {
      bool found = false;
      // Only the start is compared, since the error text goes on with details of the failure that
      // the table doesn't fix.
      for (const QString& l : log()) found = found || l.startsWith(QString::fromUtf8(c.logLine));
      EXPECT_TRUE(found) << log().join('|').toStdString();
    }
    if (*c.status) {
      bool found = false;
      for (const QString& l : sink.status) found = found || l.startsWith(QString::fromUtf8(c.status));
      EXPECT_TRUE(found) << sink.status.join('|').toStdString();
    }
    // Offline, the registered reply "57" must stay unused: the connection is checked before
    // anything is sent.
    EXPECT_EQ(s.requestCount(), c.offline ? 0 : 1);
  }
}

// The upload step is called on its own, with its state filled in by hand. A workbook that can't be
// read must stop it before a request goes out, leaving only a log line.
TEST_F(PostTemplates, UnreadableWorkbookSendsNothing) {
  s.on("/log.php", "", StandInReply::text("57"));
  auto& g = requests();
  g.idpost_global = "12";
  g.shablon_post_name = "x";
  g.file_excel_post_global = "../outside.xlsx";
  SavePostShablonGlobal();
  EXPECT_EQ(s.requestCount(), 0);
  ASSERT_FALSE(log().isEmpty());
  EXPECT_TRUE(log().last().startsWith("Ошибка загрузки шаблона поста:"));
}

TEST_F(PostTemplates, ChangeUpdatesExistingRowsOnly) {
  s.on("/log.php", "ShablonPostAdd", StandInReply::text("57"));
  prepareNew();
  savePostShablon(0, 0, 0);
  auto& g = requests();
  const QString id = g.idshabpost_global;
  // One of the twelve rows is taken away so that an update can be told from an insert: the count
  // must stay at 11 after saving.
  exec("DELETE FROM ShablonsCols WHERE IdShablonPost=? AND IdDetails=12", {id});
  g.fileexcel_global[0] = "exlpost" + id + ".xlsx";
  // Code 1 moves from value 2 to 5, which is the change looked for in ValueDetails below.
  setRole(g, 0, 1, 5, QStringLiteral("ТН ВЭД"));

  struct Case {
    const char* name;
    StandInReply reply;
    QString status;
  };
  // Success means that the reply contains "Done", in that case, anywhere: "ok Done." passes while
  // "done" is reported as an error with the reply's text.
  const Case cases[] = {
      {"Done inside a longer reply", StandInReply::text("ok Done."),
       "Обновлен шаблон склада: exlpost" + id + ".xlsx"},
      {"lower case", StandInReply::text("done"), "Ошибка обновления шаблона поста: done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.clearRequests();
    sink.status.clear();
    s.on("/log.php", "ShablonNames", c.reply);
    // Both ids are set again for each case: the local one selects the stored template, the
    // service's one is sent as ShablonPostUp.
    g.idshabpost_global = id;
    g.id_global_post_shablon = "57";
    // saveRows is called directly because it returns the number of rows updated. The full save
    // after it repeats the same update, and the two calls together send one request.
    const SaveResult r =
        saveRows(db(), {g.shablon_post_name, g.idpost_global, id, layoutOfBook(g, 0, 0, 0)}, clock.at);
    EXPECT_EQ(r.updatedRows, 11);
    savePostShablon(0, 0, 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ShablonsCols WHERE IdShablonPost=?", {id}).toInt(), 11);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ShablonsPost").toInt(), 1);
    EXPECT_EQ(
        scalar("SELECT ValueDetails FROM ShablonsCols WHERE IdShablonPost=? AND IdDetails=1", {id}).toInt(),
        5);
    ASSERT_EQ(s.requestCount(), 1);
    QStringList names;
    for (const auto& f : s.lastRequest().fields) names << f.first;
    // A change sends neither the post nor a file name, and ShablonPostUp holds the service's id
    // 57, not the local one.
    EXPECT_EQ(names, (QStringList{"ShablonNames", "glident", "ShablonPostUp", "TextGlobal"}));
    EXPECT_EQ(s.lastRequest().field("ShablonPostUp"), "57");
    EXPECT_TRUE(sink.status.contains(c.status)) << sink.status.join('|').toStdString();
  }
  sink.status.clear();
  // Without a service id there is nothing to address, so the update ends with this one status
  // text.
  g.id_global_post_shablon.clear();
  UpdatePostShablonGlobal();
  EXPECT_EQ(sink.status, QStringList{"Отсутствует ID Поста!"});
}

// Success of a removal depends on the HTTP status, not on the reply's text: "whatever" and a 302
// pass, a 500 throws. Offline it returns quietly without sending, so a caller can't take the lack
// of an exception as proof of removal.
TEST_F(PostTemplates, RemovalOnTheService) {
  s.on("/log.php", "ShabloDelPost", StandInReply::text("whatever"));
  EXPECT_NO_THROW(DelShablonPost("57"));
  ASSERT_EQ(s.requestCount(), 1);
  const StandInRequest r = s.lastRequest();
  EXPECT_EQ(r.field("ShabloDelPost"), "57");
  EXPECT_EQ(r.field("glident"), shell().identity.global_ident);
  EXPECT_EQ(r.header("Accept-Charset"), "utf-8");

  s.on("/log.php", "ShabloDelPost", StandInReply::error(302).header("Location", "http://localhost:1/"));
  EXPECT_NO_THROW(DelShablonPost("57"));
  s.on("/log.php", "ShabloDelPost", StandInReply::error(500));
  EXPECT_THROW(DelShablonPost("57"), std::runtime_error);

  s.clearRequests();
  OfflineNet off;
  ScopedSeam<ConnectivitySource> net(&off);
  EXPECT_NO_THROW(DelShablonPost("57"));
  EXPECT_EQ(s.requestCount(), 0);
}

TEST_F(PostTemplates, StartUpPassOverAFolder) {
  struct Row {
    const char* name;
    const char* file;  // FileExcel
    int removed;
    const char* onDisk;  // the file written ("" none), nullptr-free
    QByteArray bytes;
    bool rowStays;
    const char* reason;  // "" when kept
  };
  // Each row meets one rule. The removed flag wins even over a good file, a 0-byte file counts as
  // wrong, and names are matched to the disk without regard to case, which keeps "exlpost5.xlsx"
  // beside EXLPOST5.XLSX.
  const Row rows[] = {
      {"removed", "exlpost1.xlsx", 1, "exlpost1.xlsx", "data", false, "Шаблон был удален!"},
      {"missing", "exlpost2.xlsx", 0, "", "", false, "Отсутствует файл:[exlpost2.xlsx]"},
      {"empty", "exlpost3.xls", 0, "exlpost3.xls", "", false, "Не правильный файл:[exlpost3.xls]"},
      {"no file", "", 0, "", "", false, "Осутствует ссылка на файл шаблона"},
      {"case", "exlpost5.xlsx", 0, "EXLPOST5.XLSX", "data", true, ""},
      {"outside", "../outside.xlsx", 0, "", "", false, "Отсутствует файл:[../outside.xlsx]"},
      {"good", "exlpost7.xlsx", 0, "exlpost7.xlsx", "data", true, ""},
  };
  for (const Row& r : rows) {
    exec("INSERT INTO ShablonsPost(IdPost,ShablonNames,FileExcel,DelTrue) VALUES ('1',?,?,?)",
         {QString::fromUtf8(r.name), QString::fromUtf8(r.file), r.removed});
    if (*r.onDisk) writeFile(folder() + "/" + r.onDisk, r.bytes);
  }
  // This file really exists, yet the row "../outside.xlsx" must be reported as having none, and
  // the pass must leave the file alone.
  writeFile(dir.filePath("Brelmond/outside.xlsx"), "keep me");
  // No row refers to either of these two. The stray workbook is to be deleted, the text file kept.
  writeFile(folder() + "/stray.xls", "x");
  writeFile(folder() + "/notes.txt", "x");

  LogLines log;
  RebuildShablonPost(db(), folder(), log);

  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM ShablonsPost WHERE ShablonNames=?", {QString::fromUtf8(r.name)}).toInt(),
        r.rowStays ? 1 : 0);
    if (*r.reason) {
      EXPECT_TRUE(log.lines().contains(QStringLiteral("Не правильный шаблон:[") + r.name + "][" +
                                       QString::fromUtf8(r.reason) + "] Статус: Исправлено!"))
          << log.lines().join('\n').toStdString();
    }
  }
  const QStringList left = QDir(folder()).entryList(QDir::Files, QDir::Name);
  // The files of the purged rows 1 and 3 are gone with them, and the upper-case name is kept as it
  // was, not renamed.
  EXPECT_EQ(left, (QStringList{"EXLPOST5.XLSX", "exlpost7.xlsx", "notes.txt"}));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("Brelmond/outside.xlsx")));
  EXPECT_EQ(log.lines().last(), "Провекра шаблонов поста: Ok");
  EXPECT_FALSE(resolveWorkbook(folder(), "exlpost5.xlsx").isEmpty());
}

// The purge empties ShablonsPost, so a reused id could pick up column rows left by the old
// template. The new id must therefore be higher, and exactly 12 rows must belong to it.
TEST_F(PostTemplates, PurgedTemplateLeavesNoOrphansForTheNextOne) {
  s.on("/log.php", "ShablonPostAdd", StandInReply::text("5"));
  prepareNew();
  savePostShablon(0, 0, 0);
  const qint64 first = requests().idshabpost_global.toLongLong();
  exec("UPDATE ShablonsPost SET DelTrue=1");
  LogLines log;
  RebuildShablonPost(db(), folder(), log);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM ShablonsPost").toInt(), 0);

  prepareNew();
  savePostShablon(0, 0, 0);
  const qint64 second = requests().idshabpost_global.toLongLong();
  EXPECT_GT(second, first);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM ShablonsCols WHERE IdShablonPost=?", {second}).toInt(), 12);
}

TEST_F(PostTemplates, SavingWithoutNameOrPostDoesNothing) {
  prepareNew();
  // Everything but the name is valid, so the refusal rests on the name alone. It is silent: no
  // row, no message, no request.
  requests().shablon_post_name.clear();
  savePostShablon(0, 0, 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM ShablonsPost").toInt(), 0);
  EXPECT_EQ(ui.calls().size(), 0);
  EXPECT_EQ(s.requestCount(), 0);
}
