// Templates sent to the service: the one field-list builder, the repaired UTF-8 reader,
// the two client senders, the client tab's save, and the two start-up uploads.
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>

#include "TemplateEnv.h"
#include "common/myfunc.h"
#include "invoices/InvoiceGlobals.h"
#include "sync/SyncGlobals.h"
#include "sync/TemplateFields.h"
#include "sync/TemplateUpload.h"

using namespace tv;
using namespace tv::test;
using tplfields::Producer;

namespace {

// Reduces a field list to its leading codes so tests can compare order alone. For
// "9#4#Цена#USD<e>" it takes the text before the first #, giving 9, so a # inside the header does
// no harm. A header holding "<e>" would be cut into extra items.
QList<int> codesOf(const QString& list) {
  QList<int> codes;
  // The list ends with "<e>", so a plain split would give an empty last item and add a code 0;
  // SkipEmptyParts drops it.
  for (const QString& item : list.split(QStringLiteral("<e>"), Qt::SkipEmptyParts))
    codes << item.section(u'#', 0, 0).toInt();
  return codes;
}

}  // namespace

// Feeds one set of values to the four producers, so every difference between the lists comes from
// the producer: the codes it sends, their order, and which headers it leaves out. ClientSaver
// writes 12 as "12#13#<e>" although H12 is set, while PostSaver writes "12#13#H12<e>".
TEST(TemplateFieldList, OrdersAndItemsOfTheFourProducers) {
  tplfields::Fields f;
  // The column is the code plus one, so a code and its column can't be confused: code 1 gives
  // "1#2#H1<e>". Code 7 gets column 0 and no header and must still appear, as "7#0#<e>".
  for (int code = 1; code <= 13; ++code)
    f.set(code, code == 7 ? 0 : code + 1, code == 7 ? "" : "H" + QString::number(code));
  f.set(9, 4, "Цена#USD");
  // A negative column has to pass through as it is: all four lists carry code 11, and three of
  // them are checked for "11#-1#<e>".
  f.set(11, -1);
  // An emptied value is not the same as 0: it leaves nothing between the two # signs. ClientSync
  // then gives "10##H10<e>", while both post producers also drop the header and give "10##<e>".
  f.value[10].clear();  // a post's country form without a stored row
  struct Case {
    Producer producer;
    QList<int> order;
    QStringList contains, lacks;
  };
  const Case cases[] = {
      {Producer::ClientSaver,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 11, 12},
       {"9#4#Цена#USD<e>", "11#-1#<e>", "7#0#<e>", "13#14#H13<e>", "12#13#<e>"},
       {}},
      {Producer::ClientSync, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {"11#-1#<e>", "10##H10<e>"}, {"13#"}},
      {Producer::PostSaver,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 10, 11},
       {"12#13#H12<e>", "10##<e>", "11#-1#<e>"},
       {}},
      {Producer::PostSync, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {"10##<e>", "9#4#Цена#USD<e>"}, {"12#"}},
  };
  for (const Case& c : cases) {
    const QString list = tplfields::fieldList(c.producer, f);
    EXPECT_EQ(codesOf(list), c.order) << list.toStdString();
    EXPECT_TRUE(list.startsWith("1#2#H1<e>")) << list.toStdString();
    EXPECT_TRUE(list.endsWith("<e>"));
    for (const QString& part : c.contains)
      EXPECT_TRUE(list.contains(part)) << part.toStdString() << " in " << list.toStdString();
    // The "<e>" in front ties the match to the start of an item. Without it the ClientSync check
    // for "13#" could hit "12#13#", where 13 is the column of code 12.
    for (const QString& part : c.lacks) EXPECT_FALSE(list.contains("<e>" + part)) << part.toStdString();
  }
}

// Text that is already right must come back unchanged, and only text whose UTF-8 bytes were each
// read as one character is rebuilt. In "Ã©tÃ©" the pair C3 A9 becomes é, giving "été". In "Café"
// the é is E9 with no continuation byte after it, so it stays.
TEST(Utf8ToStrSmart, RepairsOnlyRealUtf8) {
  const QPair<QString, QString> cases[] = {
      {"Цена ×2", "Цена ×2"},
      {"Өнім", "Өнім"},
      {QString::fromLatin1(QByteArray("Цена")), "Цена"},
      {"Код ТН ВЭД", "Код ТН ВЭД"},
      {"Café", "Café"},
      {"Ã©tÃ©", "été"},
      {"\u00C0\u00C1x", "\u00C0\u00C1x"},  // C0/C1 are never UTF-8 leads
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(myfunc::UTF8ToStrSmart(in), out) << in.toStdString();
}

class TemplateUpload : public TemplateEnv {
 protected:
  void SetUp() override { standIn(); }
  // A client template with its field rows (code -> (column, header)); no row 11/12 unless given.
  qint64 clientTemplate(const QString& name, const QString& client, const QVariant& globalId, int deleted,
                        const QList<std::tuple<int, int, QString>>& fields) {
    exec("INSERT INTO ShablonsClient(ShablonNames,DateShablon,IdClients,IdGlobal,DelTrue) VALUES (?,?,?,?,?)",
         {name, "2024-03-12 14:05:00", client, globalId, deleted});
    // Taken before the field rows are inserted, because it is the key they store in
    // IdShablonClient and the value the test later uses to look the template up.
    const qint64 id = lastId();
    for (const auto& [code, col, text] : fields)
      exec(
          "INSERT INTO ShablonsColsClient(IdShablonClient,IdDetails,ValueDetail,TextDatail) VALUES (?,?,?,?)",
          {id, code, col, text});
    return id;
  }
  // Adds a post template with rows for codes 1, 5, 10 and 11 only, so an upload has to fill the
  // gaps itself. The columns are 1, 5, 2 and 11; codes 10 and 11 have a NULL header, which must
  // come out as empty text, as in "10#2#<e>11#11#<e>".
  qint64 postTemplate(const QString& post, const QVariant& globalId, const QString& file, int deleted = 0) {
    exec(
        "INSERT INTO ShablonsPost(IdPost,DateShablon,ShablonNames,FileExcel,DelTrue,IdGlobal) VALUES "
        "(?,?,?,?,?,?)",
        {post, "2024-03-12 14:05:00", "Шаблон " + post, file, deleted, globalId});
    const qint64 id = lastId();
    for (int code : {1, 5, 10, 11})
      exec(
          "INSERT INTO ShablonsCols(IdShablonPost,IdDetails,ValueDetails,TextDatail) VALUES (?,?,?,?)",
          {id, code, code == 10 ? 2 : code, code >= 10 ? QVariant() : QVariant("T" + QString::number(code))});
    return id;
  }
};

// The reply becomes the template's id only if it is a success and made of digits alone. "157" is
// kept, "157 " with its trailing space is refused, and so is "157" sent with status 500.
TEST_F(TemplateUpload, ClientSaveSendsItsFourFieldsAndTakesOnlyDigits) {
  MessageSink status(Target::Main);
  auto& g = inv();
  const QPair<StandInReply, QString> cases[] = {
      {StandInReply::text("157"), "157"},
      {StandInReply::text("157 "), ""},
      {StandInReply::text(""), ""},
      {StandInReply::error(500, "157"), ""},
  };
  for (const auto& [reply, stored] : cases) {
    standIn().clearRequests();
    standIn().on("/log.php", "ShablonClientAdd", reply);
    g.shablon_name = "Мой = шаблон";
    g.idclient_global = "77";
    g.gl_client_text = "1#3#Цена<e>";
    // An old id is put in place first, so an empty result proves that a refused reply clears it
    // and does not merely leave it alone.
    g.id_global_shablon = "999";
    tplsync::SaveClientShablonGlobal();
    EXPECT_EQ(g.id_global_shablon, stored);
    ASSERT_EQ(standIn().requestCount(), 1);
    const auto r = standIn().lastRequest();
    const QList<QPair<QString, QString>> want = {{"ShablonClientAdd", "Мой = шаблон"},
                                                 {"glident", "ABCDEF0123456789"},
                                                 {"IdClients", "77"},
                                                 {"TextGlobal", "1#3#Цена<e>"}};
    // Comparing whole lists pins the order and number of the form parts as well as their values.
    // The = and the Cyrillic letters in the name must arrive unchanged.
    EXPECT_EQ(r.fields, want);
  }
  // The three refused replies are silent for the user: the id is emptied but no status text
  // appears.
  EXPECT_TRUE(status.texts.isEmpty()) << status.texts.join('|').toStdString();

  // no client: nothing sent; offline: the status text and nothing sent
  standIn().clearRequests();
  g.idclient_global.clear();
  tplsync::SaveClientShablonGlobal();
  g.idclient_global = "77";
  Offline off;
  // Declared after off so that it is destroyed first; the connectivity source is put back while
  // the object it points to is still alive.
  ScopedSeam<ConnectivitySource> net(&off);
  g.id_global_shablon = "5";
  tplsync::SaveClientShablonGlobal();
  EXPECT_TRUE(g.id_global_shablon.isEmpty());
  g.id_global_shablon = "5";
  EXPECT_EQ(tplsync::UpdateClientShablonGlobal(), tplsync::ClientUpdate::NotSent);
  EXPECT_EQ(standIn().requestCount(), 0);
  // Two texts for three calls: the save and the update made offline each report, while the earlier
  // save without a client returns without a word.
  EXPECT_EQ(status.texts, QStringList({"Нет соединения с интернетом", "Нет соединения с интернетом"}));
}

// Walks through the three results. Without an id the update stops before the network; a success
// counts as Completed whatever its body says, unlike the adding call, which reads the body as an
// id; an HTTP error gives Failed.
TEST_F(TemplateUpload, ClientUpdateNeedsAnIdAndReportsWhetherItCompleted) {
  auto& g = inv();
  g.idclient_global = "77";
  g.gl_client_text = "x<e>";
  EXPECT_EQ(tplsync::UpdateClientShablonGlobal(), tplsync::ClientUpdate::NotSent);
  EXPECT_EQ(standIn().requestCount(), 0);
  g.id_global_shablon = "157";
  standIn().on("/log.php", "ShablonClientUp", StandInReply::text("whatever"));
  EXPECT_EQ(tplsync::UpdateClientShablonGlobal(), tplsync::ClientUpdate::Completed);
  const auto r = standIn().lastRequest();
  ASSERT_EQ(r.fields.size(), 4);
  EXPECT_EQ(r.fields[0], (QPair<QString, QString>("ShablonClientUp", "157")));
  EXPECT_EQ(r.fields[2].second, "77");
  standIn().on("/log.php", "ShablonClientUp", StandInReply::error(500));
  EXPECT_EQ(tplsync::UpdateClientShablonGlobal(), tplsync::ClientUpdate::Failed);
}

// Four rows cover the choice of templates: A has a NULL id and B an empty one, and both are sent;
// C is deleted and D already has 88, so neither is. A's stored code 13 is not sent, because this
// producer's list ends at 12.
TEST_F(TemplateUpload, ClientSyncSendsTemplatesWithoutAnIdAndLeavesTheRolesEmpty) {
  MessageSink status(Target::Main);
  const qint64 a = clientTemplate("A", "10", QVariant(), 0,
                                  {{1, 3, "ИТС"}, {5, 2, "Код"}, {11, 4, ""}, {12, 1, ""}, {13, 9, "Изг"}});
  const qint64 b = clientTemplate("B", "11", "", 0, {{8, 6, "Описание"}, {12, 2, ""}});  // no row 11
  clientTemplate("C", "12", QVariant(), 1, {{1, 1, "x"}});                               // deleted
  clientTemplate("D", "13", "88", 0, {{1, 1, "x"}});                                     // already known
  // The answer depends on the client, so one run shows both outcomes: A stores 157, while "nope"
  // is no number and B keeps its empty id and would be picked again by the next run.
  standIn().on("/log.php", "ShablonClientAdd", [](const StandInRequest& r) {
    return StandInReply::text(r.field("IdClients") == "10" ? "157" : "nope");
  });
  // Leftovers from an earlier use of the tab. They must neither reach a sent list nor survive the
  // run, which is why col_its is expected to be 0 afterwards.
  inv().col_its = 5;
  inv().txt_its = "старый";
  tplsync::SyncClientShablon(db(), 3, 1);

  const auto reqs = standIn().requests();
  ASSERT_EQ(reqs.size(), 2);
  EXPECT_EQ(reqs[0].field("ShablonClientAdd"), "A");
  EXPECT_EQ(reqs[1].field("ShablonClientAdd"), "B");
  const QString ta = reqs[0].field("TextGlobal"), tb = reqs[1].field("TextGlobal");
  EXPECT_EQ(codesOf(ta), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(codesOf(tb), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // Codes without a stored row are still written, with column 0 and no header: A has rows for 1
  // and 5, so 2, 3 and 4 appear as "2#0#<e>3#0#<e>4#0#<e>".
  EXPECT_TRUE(ta.startsWith("1#3#ИТС<e>2#0#<e>3#0#<e>4#0#<e>5#2#Код<e>")) << ta.toStdString();
  EXPECT_TRUE(ta.endsWith("11#4#<e>12#1#<e>"));
  EXPECT_FALSE(tb.contains("ИТС")) << "the first template's roles leaked";
  EXPECT_TRUE(tb.contains("8#6#Описание<e>"));
  // B has no row 11, so the 3 passed to the call is used and gives "11#3#". A has its own row and
  // keeps 4, so a stored value wins over the argument.
  EXPECT_TRUE(tb.endsWith("11#3#<e>12#2#<e>")) << "the tab's country index stands in";
  EXPECT_EQ(scalar("SELECT IdGlobal FROM ShablonsClient WHERE Id=?", {a}).toString(), "157");
  EXPECT_EQ(scalar("SELECT IdGlobal FROM ShablonsClient WHERE Id=?", {b}).toString(), "");
  const auto& g = inv();
  EXPECT_EQ(g.col_its, 0);
  EXPECT_TRUE(g.txt_its.isEmpty());
  EXPECT_TRUE(g.shablon_name.isEmpty() && g.idclient_global.isEmpty() && g.idshabclient_global.isEmpty() &&
              g.id_global_shablon.isEmpty());
}

// Unlike the client upload, templates that already have an id are sent again, and the reply is
// compared with it. Post 1 answers 42 for 42 and is logged as checked, post 2 turns 43 into 57,
// and post 3 gets its first id, 60.
TEST_F(TemplateUpload, PostSyncSendsEveryTemplateAndRecordsNewOrChangedIds) {
  MessageSink status(Target::Main);
  MessageSink window(Target::Sync);
  const qint64 known = postTemplate("1", "42", "exlpost_a.xlsx");
  const qint64 moved = postTemplate("2", "43", "exlpost_b.xlsx");
  const qint64 fresh = postTemplate("3", QVariant(), "exlpost_c.xlsx");
  const qint64 missing = postTemplate("4", "44", "exlpost_gone.xlsx");
  postTemplate("5", QVariant(), "exlpost_e.xlsx");
  postTemplate("6", QVariant(), "exlpost_f.xlsx", 1);  // deleted: never sent
  // The deleted template's workbook is written too, so its absence from the requests is due to the
  // DelTrue flag. exlpost_gone.xlsx is left out on purpose. Each content includes the file name,
  // so a mixed-up workbook would show.
  for (const char* f :
       {"exlpost_a.xlsx", "exlpost_b.xlsx", "exlpost_c.xlsx", "exlpost_e.xlsx", "exlpost_f.xlsx"})
    writeFile(folder() + "/" + f, QByteArray("PK-") + f);
  standIn().on("/log.php", "ShablonPostAdd", [](const StandInRequest& r) {
    const QString post = r.field("IdPost");
    return StandInReply::text(post == "1" ? "42" : post == "2" ? "57" : post == "3" ? "60" : "61");
  });
  tplsync::SyncPostShablon(db());

  const auto reqs = standIn().requests();
  ASSERT_EQ(reqs.size(), 4) << "the missing workbook sends nothing, the deleted template neither";
  EXPECT_EQ(reqs[0].field("IdGlobal"), "42");
  EXPECT_EQ(reqs[2].field("IdPost"), "3");
  bool hasId = false;
  // Looks at the part names and not at the value, so an IdGlobal part sent with empty text would
  // fail as well.
  for (const auto& f : reqs[2].fields) hasId |= f.first == "IdGlobal";
  EXPECT_FALSE(hasId) << "a template without an id sends no IdGlobal part";
  EXPECT_EQ(reqs[3].field("IdPost"), "5");
  const QString text = reqs[0].field("TextGlobal");
  EXPECT_EQ(codesOf(text), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_TRUE(text.endsWith("9#0#<e>10#2#<e>11#11#<e>")) << text.toStdString();
  ASSERT_EQ(reqs[0].files.size(), 1);
  EXPECT_EQ(reqs[0].files[0].content, QByteArray("PK-exlpost_a.xlsx"));

  auto idOf = [&](qint64 id) {
    return scalar("SELECT IdGlobal FROM ShablonsPost WHERE Id=?", {id}).toString();
  };
  EXPECT_EQ(idOf(known), "42");
  EXPECT_EQ(idOf(moved), "57");
  EXPECT_EQ(idOf(fresh), "60");
  // A template whose workbook can't be read keeps the id it had, and the run goes on: post 5,
  // which comes after it, is still sent.
  EXPECT_EQ(idOf(missing), "44");
  const QStringList l = log();
  const QString k = QString::number(known), m = QString::number(moved), f = QString::number(fresh);
  EXPECT_TRUE(l.contains("Проверен шаблон:[" + k + "]: склада:[1]!")) << joined(l);
  EXPECT_TRUE(l.contains("Обновлен шаблон:[" + m + "]: склада:[2]")) << joined(l);
  EXPECT_TRUE(l.contains("Шаблон склада 3 загружен на сервер:" + f)) << joined(l);
  bool failed = false;
  for (const QString& line : l)
    failed |= line.startsWith("Ошибка загрузки шаблона поста:") && line.contains("exlpost_gone");
  EXPECT_TRUE(failed) << joined(l);
  EXPECT_EQ(status.texts.last(), "Шаблоны складов загружены на сервер!");
  EXPECT_EQ(window.texts.last(), "Шаблоны складов загружены на сервер!");

  // the state is left empty: an interactive upload right after sends no IdGlobal
  const auto& g = requests();
  // The upload passes its data through the same globals as the interactive save. An id left from
  // the last template would make the next new template look like a repair of that one.
  EXPECT_TRUE(g.id_global_post_shablon_repair.isEmpty() && g.idpost_global.isEmpty() &&
              g.idshabpost_global.isEmpty() && g.file_excel_post_global.isEmpty());
  standIn().clearRequests();
  requests().idpost_global = "7";
  requests().shablon_post_name = "Новый";
  requests().file_excel_post_global = "exlpost_a.xlsx";
  posttpl::SavePostShablonGlobal();
  ASSERT_EQ(standIn().requestCount(), 1);
  for (const auto& fl : standIn().lastRequest().fields) EXPECT_NE(fl.first, "IdGlobal");
}

// With no templates the loop has nothing to do, yet the closing text must appear exactly once,
// since it tells the user that the step is over.
TEST_F(TemplateUpload, EmptyUploadStillAnnouncesItsEnd) {
  MessageSink status(Target::Main);
  tplsync::SyncPostShablon(db());
  EXPECT_EQ(status.texts, QStringList({"Шаблоны складов загружены на сервер!"}));
  EXPECT_EQ(standIn().requestCount(), 0);
}

TEST_F(TemplateUpload, ClientTabSaveStoresTheIdOnlyWhenTheServiceGaveOne) {
  TFormMain& w = window();
  // The tab has to be built before SaveClientShablon is called on it.
  w.BuildClientTab();
  standIn().on("/log.php", "ShablonClientAdd", StandInReply::text("157"));
  auto& g = inv();
  g.shablon_name = "Первый";
  g.idclient_global = "77";
  g.col_tnved = 2;
  g.txt_tnved = "Код";
  w.SaveClientShablon();
  EXPECT_EQ(scalar("SELECT IdGlobal FROM ShablonsClient WHERE ShablonNames='Первый'").toString(), "157");
  EXPECT_TRUE(ui.texts("inform").contains("Шаблон сохранен!(Первый)")) << joined(ui.texts("inform"));
  const QString text = standIn().lastRequest().field("TextGlobal");
  // The interactive save uses the ClientSaver order, with 13 between 10 and 11, whereas the
  // start-up upload stops at 12 and sends no 13.
  EXPECT_EQ(codesOf(text), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 11, 12})) << text.toStdString();
  EXPECT_TRUE(text.contains("5#2#Код<e>"));

  // saved offline right after: the earlier id must not be taken for this template's
  Offline off;
  ScopedSeam<ConnectivitySource> net(&off);
  // Emptied so that the second save adds a row of its own instead of being tied to the first
  // template.
  g.idshabclient_global.clear();
  g.shablon_name = "Второй";
  w.SaveClientShablon();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM ShablonsClient WHERE ShablonNames='Второй'").toInt(), 1);
  // COALESCE lets NULL and empty text both count as no id. The 157 received for the first template
  // is what must not turn up here.
  EXPECT_EQ(scalar("SELECT COALESCE(IdGlobal,'') FROM ShablonsClient WHERE ShablonNames='Второй'").toString(),
            "");
  // The one request is from the first save; the offline save stores its row locally and sends
  // nothing.
  EXPECT_EQ(standIn().requestCount(), 1);
}
