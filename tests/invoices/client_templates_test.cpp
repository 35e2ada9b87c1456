// Client templates in the settings database: matching a workbook, saving (insert then
// update), texts that hold quotes, the text form, the list, deletion and its notice.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

#include "client_book_env.h"
#include "common/Seams.h"
#include "invoices/ClientBook.h"
#include "invoices/ClientGrid.h"
#include "invoices/ClientTemplates.h"
#include "support/StandIn.h"

using namespace tv;
using namespace tv::clienttpl;

namespace {

// Calls the template functions directly, without a window, on the settings database and an
// in-memory grid. Matching reads both: templates come from the database through add, cells from
// the grid filled by sheet, so a matching test prepares the two before it asks. Saving is checked
// from the other side, by reading the fields back and counting table rows. An empty template id
// makes a save insert, a filled one makes it update, so tests that update carry the id over from
// the first save.
class ClientTemplates : public test::ClientEnv {
 public:
  // A template with a code and a description column; more roles through `more`.
  QString add(const QString& name, int codeCol, const QString& codeText, int infoCol, const QString& infoText,
              const std::function<void(ClientRoles&)>& more = {}) {
    SaveInput in;
    in.name = name;
    in.clientId = "7";
    in.roles.col_tnved = codeCol;
    in.roles.txt_tnved = codeText;
    in.roles.col_tninfo = infoCol;
    in.roles.txt_tninfo = infoText;
    // Runs before the save, so the extra roles are stored with the template.
    if (more) more(in.roles);
    const SaveResult r = saveTemplate(db(), in, QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_EQ(r.kind, SaveKind::Inserted) << r.error.toStdString();
    return r.templateId;
  }
  // A grid from tab-separated lines.
  void sheet(const QStringList& lines) {
    // The byte order mark marks the bytes as UTF-8, which the Cyrillic texts need. The first line
    // becomes grid row 1 and its first field column 1.
    clientbook::fillGrid(clientbook::readTabText(lines.join(u'\n').toUtf8().prepend("\xEF\xBB\xBF"), "S"),
                         grid);
  }
  // Returns -1 when there is no result, which cannot be mistaken for a count.
  int count(const QString& sql) {
    QSqlQuery q(db());
    EXPECT_TRUE(q.exec(sql));
    return q.next() ? q.value(0).toInt() : -1;
  }
  ClientGridModel grid;
};

}  // namespace

TEST_F(ClientTemplates, MatchingTable) {
  struct Case {
    const char* name;
    // Gets the fixture as an argument because the lambdas in the table capture nothing; add is
    // public so that they can call it.
    std::function<void(ClientTemplates&)> setUp;
    // First data row as given to matchTemplate. The search ends two rows below it: 1 reaches row
    // 3, 0 stops at row 2.
    int inl;
    const char* winner;  // "" = no match
    int headerRow;
  };
  // Row 1 is a title, row 2 the header and row 3 data, so a template matched on "8471" reports row
  // 3 as its header.
  const QStringList invoice = {QStringLiteral("Счет\t\t\t"),
                               QStringLiteral("Код ТН ВЭД\tНаименование товара\tБренд\tСтрана"),
                               QStringLiteral("8471300000\tНоутбук\tAcme\tКитай")};
  const Case cases[] = {
      {"texts as parts of the cells", [](ClientTemplates& t) { t.add("A", 1, "Код ТН", 2, "Наимен"); }, 3,
       "A", 2},
      {"case-sensitive", [](ClientTemplates& t) { t.add("A", 1, "код ТН", 2, "Наимен"); }, 3, "", 0},
      {"description required", [](ClientTemplates& t) { t.add("A", 1, "Код", 0, ""); }, 3, "", 0},
      {"description text empty", [](ClientTemplates& t) { t.add("A", 1, "Код", 2, ""); }, 3, "", 0},
      {"assigned brand with an empty text never matches",
       [](ClientTemplates& t) { t.add("A", 1, "Код", 2, "Наимен", [](ClientRoles& r) { r.col_brend = 3; }); },
       3, "", 0},
      {"assigned brand with its text",
       [](ClientTemplates& t) {
         // Same role as in the case before, now with a text that the cell in column 3 contains.
         t.add("A", 1, "Код", 2, "Наимен", [](ClientRoles& r) {
           r.col_brend = 3;
           r.txt_brend = "Бренд";
         });
       },
       3, "A", 2},
      {"unassigned role with a text is not looked at",
       [](ClientTemplates& t) {
         // The column stays 0, so the text is not compared although no cell holds it.
         t.add("A", 1, "Код", 2, "Наимен", [](ClientRoles& r) { r.txt_cou = "нет такого"; });
       },
       3, "A", 2},
      {"role column beyond the sheet",
       [](ClientTemplates& t) {
         // The sheet has four columns. An assigned role that cannot be checked fails the whole
         // template, even though code and description fit.
         t.add("A", 1, "Код", 2, "Наимен", [](ClientRoles& r) {
           r.col_fact = 9;
           r.txt_fact = "Произв";
         });
       },
       3, "", 0},
      {"lowest header row wins over table order",
       [](ClientTemplates& t) {
         // "row3" is saved first and fits row 3, yet "row2" wins: rows are the outer order of the
         // search, templates the inner one.
         t.add("row3", 1, "8471", 2, "Ноут");
         t.add("row2", 1, "Код", 2, "Наимен");
       },
       3, "row2", 2},
      {"same row: first in table order",
       [](ClientTemplates& t) {
         // Both fit row 2, and the longer texts of the second give it no advantage.
         t.add("first", 1, "Код", 2, "Наимен");
         t.add("second", 1, "Код ТН", 2, "Наименование");
       },
       3, "first", 2},
      {"rows searched end at inl_client + 2", [](ClientTemplates& t) { t.add("A", 1, "8471", 2, "Ноут"); }, 1,
       "A", 3},
      {"a row beyond them is not searched", [](ClientTemplates& t) { t.add("A", 1, "8471", 2, "Ноут"); }, 0,
       "", 0},
  };
  for (const Case& k : cases) {
    // Templates left from the previous case would come earlier in table order and could win this
    // one.
    QSqlQuery(db()).exec("DELETE FROM ShablonsColsClient");
    QSqlQuery(db()).exec("DELETE FROM ShablonsClient");
    sheet(invoice);
    k.setUp(*this);
    const auto m = matchTemplate(db(), grid, k.inl);
    if (QString::fromUtf8(k.winner).isEmpty()) {
      EXPECT_FALSE(m.has_value()) << k.name;
    } else {
      ASSERT_TRUE(m.has_value()) << k.name;
      EXPECT_EQ(m->row.name, QString::fromUtf8(k.winner)) << k.name;
      EXPECT_EQ(m->headerRow, k.headerRow) << k.name;
      EXPECT_EQ(m->row.clientId, "7");
    }
  }
}

TEST_F(ClientTemplates, HeaderRowsSearchedAreLimitedToFiftyOne) {
  EXPECT_EQ(lastHeaderRow(0), 2);
  EXPECT_EQ(lastHeaderRow(12), 14);
  EXPECT_EQ(lastHeaderRow(50), 52);
  // The limit is not a plain minimum of inl + 2 and 51: 50 still gives 52, while 80 gives 51.
  EXPECT_EQ(lastHeaderRow(80), 51);
  // first code in row 80: a header in row 51 is found, one in row 52 is not
  for (int headerRow : {51, 52}) {
    QStringList lines;
    for (int r = 1; r <= 80; ++r)
      lines << (r == headerRow ? QStringLiteral("Код\tОписание")
                : r == 80      ? QStringLiteral("8471300000\tНоутбук")
                               : QStringLiteral("x\ty"));
    sheet(lines);
    QSqlQuery(db()).exec("DELETE FROM ShablonsClient");
    add("A", 1, "Код", 2, "Описание");
    EXPECT_EQ(matchTemplate(db(), grid, 80).has_value(), headerRow == 51) << headerRow;
  }
}

TEST_F(ClientTemplates, DeletedTemplatesDoNotMatch) {
  sheet({QStringLiteral("Код\tОписание")});
  const QString id = add("A", 1, "Код", 2, "Описание");
  // Shows that the template did match, so the miss below can come only from the deletion mark.
  ASSERT_TRUE(matchTemplate(db(), grid, 1).has_value());
  ASSERT_TRUE(markDeleted(db(), id));
  EXPECT_FALSE(matchTemplate(db(), grid, 1).has_value());
  // With true a deleted template is not found; with false its fields can still be read, as the
  // rows stay in the tables.
  EXPECT_FALSE(readFields(db(), id, true).found);
  EXPECT_TRUE(readFields(db(), id, false).found);
}

TEST_F(ClientTemplates, SaveInsertsThenUpdatesWithQuotesKept) {
  SaveInput in;
  in.name = QStringLiteral("Шаблон 'A'");
  // The quote and the words after it must be stored and compared as plain text; the list below is
  // asked for by this very id.
  in.clientId = "7'; DROP TABLE ShablonsClient; --";
  in.roles.col_tnved = 2;
  in.roles.txt_tnved = QStringLiteral("Код O'Neil \"ТН\"");
  in.roles.col_netto = 5;
  in.roles.txt_netto = QStringLiteral("Нетто");
  in.fileCountry = 3;
  in.currency = 1;
  const QDateTime now(QDate(2024, 3, 15), QTime(10, 0));
  const SaveResult first = saveTemplate(db(), in, now);
  ASSERT_EQ(first.kind, SaveKind::Inserted) << first.error.toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsClient"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsColsClient WHERE IdShablonClient=" + first.templateId), 13);
  // The returned id is that of the new template row, which the later update and reads depend on.
  EXPECT_EQ(count("SELECT MAX(Id) FROM ShablonsClient"), first.templateId.toInt());

  TemplateFields f = readFields(db(), first.templateId);
  EXPECT_TRUE(f.found);
  EXPECT_EQ(f.roles.txt_tnved, in.roles.txt_tnved);
  EXPECT_EQ(f.roles.col_netto, 5);
  EXPECT_EQ(f.fileCountry, 3);
  EXPECT_EQ(f.currency, 1);
  QVector<ListRow> list;
  ASSERT_TRUE(listTemplates(db(), in.clientId, &list));
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].name, in.name);

  // the second save updates the thirteen field rows and nothing else
  in.templateId = first.templateId;
  // A role taken away must be written too: 0 and an empty text replace the stored 5 and "Нетто".
  in.roles.col_netto = 0;
  in.roles.txt_netto.clear();
  in.roles.col_brutto = 6;
  in.roles.txt_brutto = QStringLiteral("Брутто");
  in.currency = 2;
  // Saved a day later, so that a changed date in the template row would show.
  const SaveResult second = saveTemplate(db(), in, now.addDays(1));
  ASSERT_EQ(second.kind, SaveKind::Updated) << second.error.toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsClient"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsColsClient"), 13);
  f = readFields(db(), first.templateId);
  EXPECT_EQ(f.roles.col_netto, 0);
  EXPECT_EQ(f.roles.col_brutto, 6);
  EXPECT_EQ(f.currency, 2);
  QSqlQuery q(db());
  ASSERT_TRUE(q.exec("SELECT DateShablon FROM ShablonsClient"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toString(), "2024-03-15 10:00:00");  // the template row is left as it was

  // without a name or a client nothing is saved
  SaveInput none = in;
  // The copy keeps its template id, so an update is refused as well as an insert.
  none.clientId.clear();
  EXPECT_EQ(saveTemplate(db(), none, now).kind, SaveKind::Nothing);
  // Copied afresh to bring the client back, leaving the name as the only thing missing.
  none = in;
  none.name.clear();
  EXPECT_EQ(saveTemplate(db(), none, now).kind, SaveKind::Nothing);
}

TEST_F(ClientTemplates, UpdateWritesAFieldRowThatIsMissing) {
  SaveInput in;
  in.name = "A";
  in.clientId = "7";
  in.roles.col_tnved = 1;
  in.roles.txt_tnved = "Код";
  in.templateId = saveTemplate(db(), in, QDateTime::currentDateTime()).templateId;
  // Rows 5 and 12 hold the code role and the currency, the two values changed next. An update of
  // existing rows alone would lose both, so the save has to add the missing rows and bring the
  // count back to 13.
  QSqlQuery(db()).exec("DELETE FROM ShablonsColsClient WHERE IdDetails IN (5, 12)");
  in.roles.col_tnved = 4;
  in.currency = 3;
  ASSERT_EQ(saveTemplate(db(), in, QDateTime::currentDateTime()).kind, SaveKind::Updated);
  const TemplateFields f = readFields(db(), in.templateId);
  EXPECT_EQ(f.roles.col_tnved, 4);
  EXPECT_EQ(f.roles.txt_tnved, "Код");
  EXPECT_EQ(f.currency, 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsColsClient"), 13);
}

TEST_F(ClientTemplates, FailedSaveWritesNothing) {
  // Without this table the template row can be written but its fields cannot, so the save fails
  // halfway.
  QSqlQuery(db()).exec("DROP TABLE ShablonsColsClient");
  SaveInput in;
  in.name = "A";
  in.clientId = "7";
  const SaveResult r = saveTemplate(db(), in, QDateTime::currentDateTime());
  EXPECT_EQ(r.kind, SaveKind::Failed);
  EXPECT_FALSE(r.error.isEmpty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsClient"), 0);  // the template row went back too
}

TEST_F(ClientTemplates, TextFormAsTheServiceTakesIt) {
  ClientRoles r;
  r.col_its = 9;
  r.txt_its = "ИТС";
  r.col_tnved = 1;
  r.txt_tnved = "Код";
  r.col_tninfo = 2;
  r.txt_tninfo = "Описание";
  r.col_fact = 4;
  r.txt_fact = "Завод";
  // Each entry is number, column and text. Column 9 for ИТС gives "1#9#ИТС<e>", and an unassigned
  // role gives 0 and no text. Entry 13 stands before 11 and 12, which carry the country 3 and the
  // currency 1 in place of a column.
  EXPECT_EQ(textForm(r, 3, 1),
            QStringLiteral("1#9#ИТС<e>2#0#<e>3#0#<e>4#0#<e>5#1#Код<e>6#0#<e>7#0#<e>8#2#Описание<e>9#0#<e>"
                           "10#0#<e>13#4#Завод<e>11#3#<e>12#1#<e>"));
}

TEST_F(ClientTemplates, ListShowsTheClientsLiveTemplatesWithServiceIds) {
  const QString a = add("A", 1, "Код", 2, "Описание");
  const QString b = add("B", 1, "Код", 2, "Описание");
  const QString c = add("C", 1, "Код", 2, "Описание");
  ASSERT_TRUE(setGlobalId(db(), b, "57"));
  ASSERT_TRUE(markDeleted(db(), c));
  SaveInput other;
  other.name = "other";
  other.clientId = "8";
  saveTemplate(db(), other, QDateTime::currentDateTime());
  QVector<ListRow> list;
  ASSERT_TRUE(listTemplates(db(), "7", &list));
  // Four templates were saved; the deleted C and the one of client 8 drop out, and the rest keep
  // the order of saving.
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].id, a);
  // A template has service id 0 until setGlobalId stores one.
  EXPECT_EQ(list[0].globalId, 0);
  EXPECT_EQ(list[1].name, "B");
  EXPECT_EQ(list[1].globalId, 57);
}

TEST_F(ClientTemplates, DeletionNoticeOnlineAndNothingOffline) {
  test::StandIn s;
  s.useAsService();
  s.on("/log.php", "ShabloDelCl", test::StandInReply::text("whatever"));
  // The notice counts as sent although the reply is an arbitrary text, and id 0 is sent like any
  // other.
  EXPECT_TRUE(sendDeletionNotice("0", "ABCDEF0123"));
  ASSERT_EQ(s.requestCount(), 1);
  const test::StandInRequest r = s.lastRequest();
  EXPECT_EQ(r.path, "/log.php");
  EXPECT_EQ(r.key(), "ShabloDelCl");
  EXPECT_EQ(r.field("ShabloDelCl"), "0");
  EXPECT_EQ(r.field("glident"), "ABCDEF0123");

  struct Offline : ConnectivitySource {
    bool online() const override { return false; }
  } off;
  // Declared after the object it points to, so it is destroyed first.
  ScopedSeam<ConnectivitySource> seam(&off);
  EXPECT_FALSE(sendDeletionNotice("57", "ABCDEF0123"));
  // The count is still 1: offline, no request is even tried.
  EXPECT_EQ(s.requestCount(), 1);
}
