// The nomenclature without its tab: the current-rate rule, the rate table and its
// lookups, the lines held in memory with their tree links, the search, the layout rules
// of the tree, and the details text.
#include <gtest/gtest.h>

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include "nomen_fixture.h"
#include "nomenclature/RateTable.h"
#include "nomenclature/TnvedBrowser.h"
#include "nomenclature/TnvedDetails.h"
#include "nomenclature/TnvedStore.h"
#include "nomenclature/TnvedTree.h"

using namespace tv;

namespace {

// Only the raw columns are set here. The tests read root and the spaced code from rows that have
// been through TnvedStore::assign, so a row straight from this helper carries neither.
TnvedRow line(qint64 id, const QString& parent, const QString& code, const QString& info,
              const QString& notinn = QStringLiteral("1")) {
  TnvedRow r;
  r.id = id;
  r.parentid = parent;
  r.codtnved = code;
  r.infotnved = info;
  r.notinn = notinn;
  return r;
}

// Turns positions in the store into Ids, so expected values do not depend on where a row lands
// after sorting. Each index must be valid for s.rows(); nothing here checks it.
QVector<qint64> ids(const TnvedStore& s, const QVector<int>& indexes) {
  QVector<qint64> out;
  for (int i : indexes) out.append(s.rows()[i].id);
  return out;
}

// The caller builds files first, because its constructor points the database paths at the
// temporary directory. The load date, 15.03.2024, lies before the coffee line's temporary period,
// so its ordinary rate applies. EXPECT_TRUE is used because a fatal ASSERT cannot stand in a
// function that returns a value.
TnvedBrowser& fixtureBrowser(test::NomenFiles& files, TnvedBrowser& b) {
  files.fill();
  QString error;
  EXPECT_TRUE(b.load(Db::connection(DbFile::Base), QDate(2024, 3, 15), &error)) << error.toStdString();
  return b;
}

}  // namespace

// ---- the current-rate rule -------------------------------------------------------------

TEST(NomenRate, TemporaryRateAppliesOnEveryDayOfItsPeriod) {
  // The two rates differ so that the result tells which one was chosen. With the period 01.04 to
  // 30.09.2024, 31 March gives 8, 1 April and 30 September give 0, and 1 October gives 8 again:
  // both end days count as inside. If the temporary rate is blank, or either date is missing or
  // unreadable, the base rate stands.
  const QString base = QStringLiteral("8"), temp = QStringLiteral("0");
  const QString from = QStringLiteral("01.04.2024"), to = QStringLiteral("30.09.2024");
  struct Case {
    const char* what;
    QString work, begin, end;
    QDate today;
    QString expected;
  } cases[] = {
      {"before", temp, from, to, QDate(2024, 3, 31), base},
      {"first day", temp, from, to, QDate(2024, 4, 1), temp},
      {"inside", temp, from, to, QDate(2024, 6, 15), temp},
      {"last day", temp, from, to, QDate(2024, 9, 30), temp},
      {"after", temp, from, to, QDate(2024, 10, 1), base},
      {"empty work rate", QString(), from, to, QDate(2024, 6, 15), base},
      {"blank work rate", QStringLiteral("  "), from, to, QDate(2024, 6, 15), base},
      {"unreadable begin", temp, QStringLiteral("1 апреля"), to, QDate(2024, 6, 15), base},
      {"missing end", temp, from, QString(), QDate(2024, 6, 15), base},
      {"ISO dates", temp, QStringLiteral("2024-04-01"), QStringLiteral("2024-09-30 00:00:00"), QDate(2024, 9, 30),
       temp},
      {"short day and month", temp, QStringLiteral("1.4.2024"), QStringLiteral("30.9.2024"), QDate(2024, 4, 1), temp},
  };
  // The table mixes dotted, ISO and one-digit dates; the trace names the failing case, since the
  // expected value alone is just 8 or 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(currentRate(base, c.work, c.begin, c.end, c.today), c.expected);
  }
}

// ---- the rate table --------------------------------------------------------------------

TEST(NomenRate, FixtureLoadsInIdOrderWithCurrentRatesAndEdition) {
  // Must exist before the first Db::connection call of the test, so that the connection opens the
  // temporary file.
  test::NomenFiles files;
  files.fill();
  RateTable t;
  QString dateup, info, error;
  // 1 June 2024 falls inside the temporary period of 0901210000, which is why its rate below is 0
  // and not 8.
  ASSERT_TRUE(loadRateTable(Db::connection(DbFile::Base), QDate(2024, 6, 1), t, &dateup, &info, &error))
      << error.toStdString();
  // The four lists are parallel, one entry per row. An index found in kod_tnved is used directly
  // on the others, so unequal sizes would pair a code with another row's rate.
  ASSERT_EQ(t.kod_tnved.size(), 26);
  EXPECT_EQ(t.stavka_tnved.size(), 26);
  EXPECT_EQ(t.info_tnved.size(), 26);
  EXPECT_EQ(t.nds_tnved.size(), 26);
  EXPECT_TRUE(t.loaded);
  // A group row keeps its blank code as stored. The table does not trim it, unlike the tree's
  // store, where the same blank becomes an empty string.
  EXPECT_EQ(t.kod_tnved[0], " ");
  EXPECT_EQ(t.kod_tnved[1], "0101");
  EXPECT_EQ(t.kod_tnved[3], "0101210000");
  EXPECT_EQ(t.info_tnved[3], "-- чистопородные племенные животные");
  EXPECT_EQ(t.kod_tnved.last(), "0903000000");
  // document order holds across the gap in the Ids
  EXPECT_LT(t.kod_tnved.indexOf("0102211000"), t.kod_tnved.indexOf("0901"));
  EXPECT_EQ(t.stavka_tnved[t.kod_tnved.indexOf("0901210000")], "0");  // temporary rate running
  EXPECT_EQ(t.nds_tnved[3], "20");
  EXPECT_EQ(dateup, "15.03.2024");  // the newest edition
  EXPECT_EQ(info, QStringLiteral("Редакция от 15.03.2024, решение Совета ЕЭК № 80"));

  // The same data a day after the period ends: the rate is settled while loading, so a new date
  // needs a new load. The null pointers show that the edition date and text are optional outputs.
  RateTable later;
  ASSERT_TRUE(loadRateTable(Db::connection(DbFile::Base), QDate(2024, 10, 1), later, nullptr, nullptr, &error));
  EXPECT_EQ(later.stavka_tnved[later.kod_tnved.indexOf("0901210000")], "8");
}

// Every row reads as the database driver gives its values, whatever SQLite stored them as:
// numbers, NULL, a blob, and text with letters outside Latin.
TEST(NomenRate, ValuesOfEveryStorageTypeReadAsTheDriverGivesThem) {
  // The fixture is loaded whole and then only codstnved is replaced, so the rest of the database
  // keeps its usual shape.
  test::NomenFiles files;
  files.fill();
  QSqlDatabase db = Db::connection(DbFile::Base);
  QSqlQuery q(db);
  // columns without a declared type keep numbers as numbers, as a file of another make may
  ASSERT_TRUE(q.exec("DROP TABLE codstnved"));
  // SQLite converts values to suit a column's declared type. With no type given, the integer 5,
  // the real 7.5 and the blob stay what they are, which is what the loader has to cope with.
  ASSERT_TRUE(
      q.exec("CREATE TABLE codstnved (Id INTEGER PRIMARY KEY, codtnved, stavka, infotnved, date_begin, "
             "date_end, stavka_work, nds)"));
  // Row 1 has no temporary rate at all, and row 2 has a blank one with empty dates, so both keep
  // the base rate. Row 3 stores its code as an integer and its description as UTF-8 bytes. Row 4
  // has no code and a base rate written as text beyond the range of a double, while its temporary
  // rate 3 is running.
  const QVariantList rows[] = {
      {1, "0101", 5, "лошади — живые", QVariant(), QVariant(), QVariant(), 20},
      {2, "0102", 7.5, QVariant(), "", "", " ", 0.1},
      {3, 102030, "10", QByteArray("\xd0\xba\xd0\xbe\xd1\x84\xd0\xb5"), "01.01.2024", "31.12.2030", 2.25,
       QVariant()},
      {4, QVariant(), "1e400", "x", "2024-01-01", "2030-12-31", "3", 1e20},
  };
  for (const QVariantList& r : rows) {
    // Values bind by position, so each list above must hold eight entries in the order of these
    // columns.
    q.prepare(
        "INSERT INTO codstnved (Id, codtnved, stavka, infotnved, date_begin, date_end, stavka_work, nds) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (const QVariant& v : r) q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
  RateTable t;
  QString error;
  ASSERT_TRUE(loadRateTable(db, QDate(2024, 6, 1), t, nullptr, nullptr, &error)) << error.toStdString();
  // Read back in Id order, the order in which the table was loaded, so that row i of the query and
  // entry i of the lists describe the same line.
  ASSERT_TRUE(
      q.exec("SELECT codtnved, stavka, infotnved, date_begin, date_end, stavka_work, nds FROM codstnved "
             "ORDER BY Id"));
  // Declared outside the loop so that the count survives it. The check inside catches a table that
  // is too short, and the comparison after the loop one that is too long.
  int i = 0;
  for (; q.next(); ++i) {
    SCOPED_TRACE(i);
    // Fatal on purpose: the lines below index the lists with i.
    ASSERT_LT(i, t.kod_tnved.size());
    const auto text = [&q](int c) { return q.value(c).toString(); };
    EXPECT_EQ(t.kod_tnved[i], text(0));
    // Query columns 1, 5, 3 and 4 are the base rate, the temporary rate, and the begin and end
    // dates, in the order currentRate takes them.
    EXPECT_EQ(t.stavka_tnved[i], currentRate(text(1), text(5), text(3), text(4), QDate(2024, 6, 1)));
    EXPECT_EQ(t.info_tnved[i], text(2));
    EXPECT_EQ(t.nds_tnved[i], text(6));
  }
  EXPECT_EQ(i, t.kod_tnved.size());
  // The checks above compare the loader with the driver; these fixed strings pin the result
  // itself, so both cannot drift together unnoticed.
  EXPECT_EQ(t.stavka_tnved[0], "5");
  EXPECT_EQ(t.stavka_tnved[1], "7.5");
  EXPECT_EQ(t.stavka_tnved[2], "2.25");  // the temporary rate runs
  EXPECT_EQ(t.kod_tnved[2], "102030");
  EXPECT_EQ(t.info_tnved[2], "кофе");
  EXPECT_EQ(t.stavka_tnved[3], "3");
  EXPECT_TRUE(t.kod_tnved[3].isEmpty());
  EXPECT_EQ(t.nds_tnved[0], "20");
  EXPECT_EQ(t.nds_tnved[1], "0.1");
  // A large real reads in exponent form, as QVariant turns a double into text.
  EXPECT_EQ(t.nds_tnved[3], "1e+20");
}

// The code index answers as a walk over the table does, in any table order, with
// repeated codes, and again after the codes changed.
TEST(NomenRate, CodeIndexAgreesWithAWalkOverTheTable) {
  // No rates are filled in, since the three index methods tested here are compared on the codes
  // alone.
  RateTable t;
  // A fixed seed makes every run produce the same codes, so a failure can be repeated. The
  // unsigned arithmetic wraps at 32 bits by definition.
  quint32 seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  // Makes codes of 4 to 10 digits: a number from 1000 to 1019, then up to three two-digit pairs,
  // with 7 padded to 07. Just twenty beginnings over 1500 rows guarantee repeated codes and shared
  // prefixes.
  auto code = [&next] {
    QString c = QString::number(1000 + next() % 20);
    const int more = int(next() % 4);
    for (int i = 0; i < more; ++i) c += QString::number(next() % 100).rightJustified(2, u'0');
    return c;
  };
  for (int i = 0; i < 1500; ++i) t.kod_tnved << code();
  for (int round = 0; round < 2; ++round) {
    for (int q = 0; q < 400; ++q) {
      // Odd rounds take a fresh code, which may be absent from the table. Even rounds cut 1 to 10
      // characters from the front of a code that is there, so at least one row must match.
      const QString key =
          q % 2 ? code() : t.kod_tnved[int(next() % t.kod_tnved.size())].left(int(1 + next() % 10));
      // The plain walk is the reference. It keeps overwriting last, so it ends on the highest
      // matching row, or on -1 when none matches.
      int last = -1;
      for (int i = 0; i < t.kod_tnved.size(); ++i)
        if (t.kod_tnved[i].startsWith(key)) last = i;
      ASSERT_EQ(t.lastWithPrefix(key), last) << key.toStdString();
      // With repeated codes the lowest row must win, and an absent code gives -1, just as indexOf
      // does.
      ASSERT_EQ(t.firstEqual(key), int(t.kod_tnved.indexOf(key))) << key.toStdString();
      std::vector<int> all;
      for (int i = 0; i < t.kod_tnved.size(); ++i)
        if (t.kod_tnved[i].startsWith(key)) all.push_back(i);
      // The order is compared as well: rows must come back ascending by table position, not in
      // code order.
      ASSERT_EQ(t.rowsWithPrefix(key), all) << key.toStdString();
    }
    // Codes are appended straight to the public list with no call that announces it. The second
    // round then searches 1800 codes, and an index kept from the first round would miss the new
    // ones.
    for (int i = 0; i < 300; ++i) t.kod_tnved << code();  // the index must follow
  }
}

TEST(NomenRate, FindReadKodMatchesWholeCodesOrPrefixes) {
  RateTable t;
  // The order matters for the expected answers. 0101 equals row 0, whose rate is empty, yet the
  // lookup gives 5 from row 2, the last code that begins with 0101. 2101210000 contains 0101 but
  // does not begin with it, so it must not win.
  t.kod_tnved = {"0101", "0101210000", "0101290000", "0901210000", "2101210000"};
  t.stavka_tnved = {"", "0", "5", "8", "12"};
  // Five empty strings in each list keep them as long as the codes.
  t.info_tnved = t.nds_tnved = QStringList(5);
  // Set by hand because this table does not come from loadRateTable, which leaves the flag true.
  t.loaded = true;
  struct Case {
    QString code, expected;
  } cases[] = {
      {"0101210000", "0"},
      {"0101 21 000 0", "0"},
      {"", "отсутствует код"},
      {"абв", "пошлина не найдена"},
      {"   ", "пошлина не найдена"},
      {"0101", "5"},              // the last line of the heading, not the decoy 2101210000
      {"01210000", "пошлина не найдена"},  // only inside other codes
      {"0901210000 кофе", "8"},
      {"7777777777", "пошлина не найдена"},
  };
  // Blanks inside a code and words after it do not matter. An empty text has an answer of its own,
  // while a text of blanks counts as a code that was not found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.toStdString());
    EXPECT_EQ(FindReadKod(t, c.code), c.expected);
  }
  // A table that was never loaded answers with the ordinary not-found text, so a caller needs no
  // check of its own.
  EXPECT_EQ(FindReadKod(RateTable(), QStringLiteral("0101210000")), "пошлина не найдена");
}

// ---- the lines in memory ---------------------------------------------------------------

TEST(NomenStore, RootsAreSelfParentsEmptyParentsAndOrphans) {
  TnvedStore s;
  // The rows are passed out of Id order. Id 1 names itself as parent, 9 has an empty parent and 11
  // names a parent that does not exist, so all three are roots; 5 and 7 hang below 1.
  s.assign({line(5, "1", "0101", "Лошади"), line(1, "1", " ", "Группа"), line(7, "5", "0101210000", "- a", "0"),
            line(9, "", "0902", "Чай"), line(11, "999", "0903", "Мате"), line(12, "13", "", "цикл"),
            line(13, "12", "", "цикл")},
           QDate(2024, 1, 1));
  // sorted by Id
  EXPECT_EQ(ids(s, s.visibleRows({})), (QVector<qint64>{1, 9, 11}));
  EXPECT_TRUE(s.byId(1)->root);
  EXPECT_FALSE(s.byId(5)->root);
  // The store splits a ten-digit code into groups of 4, 2, 3 and 1 digits for display, leaves a
  // four-digit one as it is, and turns a blank one into an empty string.
  EXPECT_EQ(s.byId(7)->code, "0101 21 000 0");
  EXPECT_EQ(s.byId(5)->code, "0101");
  EXPECT_EQ(s.byId(1)->code, "");
  // the two rows that name each other are no roots and never show, and no walk loops
  EXPECT_EQ(ids(s, s.pathTo(s.indexOf(12))), (QVector<qint64>{13, 12}));
  // Each of the two rows is counted once: the walk down from 12 reaches 13 and stops when it meets
  // 12 again.
  EXPECT_EQ(s.subtree(s.indexOf(12)).size(), 2);
  // The argument is the set of open Ids. Opening 12 and 13 changes nothing because no root leads
  // to them, while opening 1 and 5 brings in 5 and then 7.
  EXPECT_EQ(ids(s, s.visibleRows({12, 13, 1, 5})), (QVector<qint64>{1, 5, 7, 9, 11}));
  // A path runs from the root down to the row itself, both included.
  EXPECT_EQ(ids(s, s.pathTo(s.indexOf(7))), (QVector<qint64>{1, 5, 7}));
}

// Works on the browser without a widget: toggle changes which Ids are open, and shownCount and
// shownRow give the list that results.
TEST(NomenTree, ExpandShowsChildrenAndCollapseHidesOpenDescendants) {
  test::NomenFiles files;
  TnvedBrowser b;
  fixtureBrowser(files, b);
  auto shownIds = [&b] {
    QVector<qint64> out;
    for (int i = 0; i < b.shownCount(); ++i) out.append(b.shownRow(i)->id);
    return out;
  };
  // groups 01 and 09 and the two headings that have no group row above them
  EXPECT_EQ(shownIds(), (QVector<qint64>{1, 20, 30, 32}));
  // toggle returns true when the tree changed. Opening a group brings in its direct children only,
  // here 2 and 10.
  ASSERT_TRUE(b.toggle(1));
  EXPECT_EQ(shownIds(), (QVector<qint64>{1, 2, 10, 20, 30, 32}));
  ASSERT_TRUE(b.toggle(2));
  // Row 3 has no code of its own but has children 4 and 5, so it opens like a heading.
  ASSERT_TRUE(b.toggle(3));
  EXPECT_EQ(shownIds(), (QVector<qint64>{1, 2, 3, 4, 5, 8, 9, 10, 20, 30, 32}));
  EXPECT_FALSE(b.toggle(4));  // a ten-digit code has no children
  ASSERT_TRUE(b.toggle(1));   // collapsing the group closes the heading and its text too
  EXPECT_EQ(shownIds(), (QVector<qint64>{1, 20, 30, 32}));
  // The set of open Ids is empty after one collapse, although 1, 2 and 3 were all open. If 2
  // stayed in it, the next opening of 1 would show two levels at once.
  EXPECT_TRUE(b.idclicktnved.isEmpty());
  ASSERT_TRUE(b.toggle(1));
  EXPECT_EQ(shownIds(), (QVector<qint64>{1, 2, 10, 20, 30, 32}));
  // Rows count from zero, so in 1, 2, 10 the heading 10 is row 2. A line hidden under a closed
  // parent gives -1.
  EXPECT_EQ(b.gridRowOf(10), 2);
  EXPECT_EQ(b.gridRowOf(4), -1);
}

// ---- the search ------------------------------------------------------------------------

TEST(NomenSearch, QueriesSplitIntoCodeAndWordSearches) {
  // Digits, and a single character too, make a code search with the blanks removed. Other text is
  // searched in the descriptions by stems: listed short words are dropped and longer words lose
  // their ending, so кофе becomes коф and жарки becomes жарк. A text of listed words only stays a
  // description search with no stems.
  struct Case {
    QString text;
    bool description;
    QString code;
    QStringList stems;
  } cases[] = {
      {"0101", false, "0101", {}},
      {"0101 21", false, "010121", {}},
      {"a", false, "a", {}},
      {"кофе", true, "", {"коф"}},
      {"кофе для жарки", true, "", {"коф", "жарк"}},
      {"чай по кг", true, "", {"чай", "по", "кг"}},  // the listed "пo" holds a Latin o
      {"для на", true, "", {}},
      {"для", true, "", {}},
      {"[%_", true, "", {"[%_"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const TnvedQuery q = parseTnvedQuery(c.text);
    EXPECT_EQ(q.description, c.description);
    EXPECT_EQ(q.code, c.code);
    EXPECT_EQ(q.stems, c.stems);
  }
  EXPECT_EQ(predlog().size(), 42);
  // The last letter is given by code point because a Latin o and a Cyrillic one look alike in a
  // literal.
  EXPECT_EQ(predlog()[29], QString(QChar(0x043F)) + QChar(0x006F));
  // element 0 is the whole text only for one word
  EXPECT_EQ(parseTnvedQuery("кофе").text_word, (QStringList{"кофе", "кофе"}));
  // The split keeps the empty piece between two blanks, and element 0 stays empty for more than
  // one word, so the words do not sit at consecutive indexes.
  EXPECT_EQ(parseTnvedQuery("кофе  жареный").text_word, (QStringList{"", "кофе", "", "жареный"}));
}

TEST(NomenSearch, FindsOverTheLinesHeldInMemory) {
  test::NomenFiles files;
  TnvedBrowser b;
  fixtureBrowser(files, b);
  // Returns a copy of the hit list, so a later search cannot change a result already taken.
  auto hits = [&b](const QString& text) {
    b.search(text);
    return b.find_click;
  };
  // Row 3 is missing because a line without a code cannot match a code search. It is still opened
  // below, as part of the path to its children.
  EXPECT_EQ(hits("0101"), (QVector<qint64>{2, 4, 5, 6, 7, 8, 9}));
  // every hit is open, with the path above it
  for (qint64 id : {1, 2, 3, 4, 5, 6, 7, 8, 9}) EXPECT_TRUE(b.isExpanded(id)) << id;
  EXPECT_FALSE(b.isExpanded(10));
  // The number in brackets is the current hit, counted from 1; a search with hits starts on the
  // first.
  EXPECT_EQ(b.counterText(), "Найдено:7[1]");
  EXPECT_EQ(hits("0101 21"), (QVector<qint64>{4}));
  EXPECT_EQ(b.text_fnd, "010121");
  EXPECT_EQ(hits("кофе"), (QVector<qint64>{20, 21, 22, 23, 24, 25, 26, 27}));  // "Кофе, ..." capitalised
  // Stems match anywhere inside a word, and every stem must be present in the same line.
  EXPECT_EQ(hits("кофе жареный"), (QVector<qint64>{21, 22, 25}));  // "нежареный" too
  EXPECT_EQ(hits("чай для убоя"), (QVector<qint64>{}));
  // The next query finds row 6 with the word убоя. Adding лошади loses it, because a line has to
  // hold all the stems itself.
  EXPECT_EQ(hits("лошади для убоя"), (QVector<qint64>{}));
  EXPECT_EQ(hits("для убоя"), (QVector<qint64>{6}));
  // With no stems left the search must find nothing; an empty condition that held for every line
  // would return the whole table.
  EXPECT_EQ(hits("для на"), (QVector<qint64>{}));
  EXPECT_EQ(b.counterText(), "Найдено:0");
  // Characters that mean something in SQL or regular expression patterns are plain text here and
  // match no line.
  EXPECT_EQ(hits("["), (QVector<qint64>{}));
  EXPECT_EQ(hits("%"), (QVector<qint64>{}));
  EXPECT_EQ(hits("нетто-массой"), (QVector<qint64>{31}));
  EXPECT_EQ(hits("a"), (QVector<qint64>{}));
  // a hit under an orphan heading opens its path from that heading
  EXPECT_EQ(hits("0902"), (QVector<qint64>{30, 31}));
  // The hit must have a row in the shown list, not just an entry among the hits.
  EXPECT_GE(b.gridRowOf(31), 0);
}

TEST(NomenSearch, SteppingMovesThroughHitsAndSetsTheArrows) {
  test::NomenFiles files;
  TnvedBrowser b;
  fixtureBrowser(files, b);
  // No line holds both words. With no hits, next has nowhere to go and returns false, and the
  // arrow stays disabled.
  ASSERT_EQ(b.search("лошади кофе"), 0);
  EXPECT_FALSE(b.next());
  EXPECT_FALSE(b.rightEnabled);
  ASSERT_EQ(b.search("животные"), 3);  // 1, 4, 12
  EXPECT_FALSE(b.leftEnabled);
  EXPECT_TRUE(b.rightEnabled);
  b.next();
  EXPECT_EQ(b.counterText(), "Найдено:3[2]");
  EXPECT_TRUE(b.leftEnabled && b.rightEnabled);
  b.next();
  EXPECT_EQ(b.counterText(), "Найдено:3[3]");
  EXPECT_TRUE(b.leftEnabled);
  EXPECT_FALSE(b.rightEnabled);
  b.next();  // stays on the last
  // find_scroll counts from 0 while the counter counts from 1, so 2 here is the hit shown as [3].
  EXPECT_EQ(b.find_scroll, 2);
  b.previous();
  b.previous();
  EXPECT_EQ(b.counterText(), "Найдено:3[1]");
  EXPECT_FALSE(b.leftEnabled);
  EXPECT_TRUE(b.rightEnabled);
  // Clearing also closes what the search had opened, leaving the four roots.
  b.clearSearch();
  EXPECT_EQ(b.shownCount(), 4);
  EXPECT_TRUE(b.text_word.isEmpty());
}

// ---- layout rules of the tree ----------------------------------------------------------

TEST(NomenTree, LevelsWidthsAndWrapping) {
  // A root is level 0 whatever its text. Any other row is level 1 plus one for each leading dash,
  // and blanks before or between the dashes do not count.
  EXPECT_EQ(tnvedLevel("Лошади", true), 0);
  EXPECT_EQ(tnvedLevel("Лошади", false), 1);
  EXPECT_EQ(tnvedLevel("  - - лошади", false), 3);
  EXPECT_EQ(tnvedLevel("--- для убоя", false), 4);
  // Characters that fit on one line at levels 0 to 8; deeper rows are indented further and have
  // less room.
  const int widths[] = {61, 60, 58, 56, 55, 54, 52, 50, 49};
  for (int n = 0; n < 9; ++n) EXPECT_EQ(tnvedLineWidth(n), widths[n]) << n;

  // 70 characters on a level-2 row: two lines, 32 pixels
  const QString seventy = QStringLiteral("- ") + QString(30, u'а') + u' ' + QString(37, u'б');
  // 2 + 30 + 1 + 37 = 70 characters, against a width of 58 at level 2. The break falls after the
  // blank that follows the first word, so line one has 33 characters and 37 remain.
  ASSERT_EQ(seventy.size(), 70);
  const QStringList two = tnvedWrap(seventy, tnvedLineWidth(tnvedLevel(seventy, false)));
  ASSERT_EQ(two.size(), 2);
  EXPECT_EQ(two[0], QStringLiteral("- ") + QString(30, u'а') + u' ');
  EXPECT_EQ(tnvedRowHeight(seventy, false), 32);
  // A row takes 14 pixels a line plus 4, so two lines make 32. One line would make 18, but the
  // height never falls below 22.
  EXPECT_EQ(tnvedRowHeight(QString(40, u'к'), false), 22);
  // no break character: cut at the width; a break right at the width gives way to an earlier one
  EXPECT_EQ(tnvedWrap(QString(130, u'ж'), 61), (QStringList{QString(61, u'ж'), QString(61, u'ж'), "жжжжжжжж"}));
  // The comma is the 61st character, exactly at the width, so the break moves back to the blank
  // and the first line has 11 characters.
  const QString atEdge = QString(10, u'a') + u' ' + QString(49, u'b') + u',' + QString(20, u'c');
  EXPECT_EQ(tnvedWrap(atEdge, 61).first(), QString(10, u'a') + u' ');
  // never more than six lines; the last takes the rest
  const QStringList six = tnvedWrap(QString(1000, u'щ'), 50);
  ASSERT_EQ(six.size(), 6);
  // Five lines of 50 characters use 250, and the sixth takes the other 750 uncut.
  EXPECT_EQ(six.last().size(), 750);
  EXPECT_EQ(tnvedRowHeight(QString(1000, u'щ'), true), 14 * 6 + 4);
}

// ---- the details -----------------------------------------------------------------------

TEST(NomenDetails, LineBreaksAreNormalised) {
  // A carriage return with a line feed is one break, and a break at the end of the text is
  // dropped.
  EXPECT_EQ(normalizeBreaks("a\r\nb\r\n"), "a\nb");
  // The break tags are matched in either case, and two in a row leave a single line break.
  EXPECT_EQ(normalizeBreaks("a</br>b</BR><br/>c</br>"), "a\nb\nc");
  EXPECT_EQ(normalizeBreaks("a</br>\r\nb"), "a\nb");
  EXPECT_EQ(normalizeBreaks("a\n\rb\rc"), "a\nb\nc");
}

TEST(NomenDetails, CodeRunsOfFourOrMoreDigits) {
  // Single blanks join digit groups into one run: 0101 21 000 0 is one code, and 12 34 counts as
  // four digits. A comma ends a run, so 0301 and 0306 stay apart, and 123 is too short.
  const QString text = QStringLiteral("позиции 0301, 0306 или 0101 21 000 0 и 123 шт, 12 34; год 2024.");
  QStringList runs;
  for (auto [start, length] : codeRuns(text)) runs << text.mid(start, length);
  EXPECT_EQ(runs, (QStringList{"0301", "0306", "0101 21 000 0", "12 34", "2024"}));
}

TEST(NomenDetails, TextOfACodeWithNotesAndATemporaryRate) {
  test::NomenFiles files;
  TnvedBrowser b;
  fixtureBrowser(files, b);
  PoysnNotes notes;
  QString error;
  // Notes are looked up with the bare digits, not with the spaced form that the tree displays.
  ASSERT_TRUE(loadPoysn(Db::connection(DbFile::Poysn), "0101210000", notes, &error)) << error.toStdString();
  // the heading's notes and the code's own, the group text once with its blanks squeezed
  EXPECT_EQ(notes.texts.size(), 3);
  EXPECT_EQ(notes.groupNote, "Общие положения группы 01: в данную группу включаются все живые животные, кроме рыб.");
  PoysnNotes heading;
  ASSERT_TRUE(loadPoysn(Db::connection(DbFile::Poysn), "0101", heading, &error));
  // Two texts here against three above: the ten-digit code adds one note to those of its heading.
  EXPECT_EQ(heading.texts.size(), 2);

  QTextEdit edit;
  // A reference into the browser's store, so b must stay alive and must not be reloaded while it
  // is used.
  const TnvedRow& horse = *b.store().byId(4);
  showDetails(&edit, detailPieces(horse, QDate(2024, 3, 15), &notes));
  const QString text = edit.toPlainText();
  // The details open with the descriptions of the whole path, from the group down to the code
  // itself.
  EXPECT_TRUE(text.startsWith("Живые животные\nЛошади, ослы, мулы и лошаки живые:\n- лошади:\n-- чистопородные"));
  EXPECT_TRUE(text.contains("Примечание:\nВвоз племенных животных"));
  EXPECT_TRUE(text.contains("----------------------- Пояснения ------------------------------------\n"
                            "В данную товарную позицию включаются"));
  EXPECT_EQ(text.count("Общие положения группы 01"), 1);
  EXPECT_FALSE(text.contains("\n   \n"));  // a note of blanks is left out
  EXPECT_TRUE(text.contains("------------------- Описание Раздел ----------------------------------\n"
                            "Живые животные; продукты животного происхождения\nПримечания: 1."));
  EXPECT_TRUE(text.endsWith("----------------------------------------------------------------------"));

  // every run of four or more digits is red, other text is not
  auto colourAt = [&edit](int pos) {
    // QTextCursor::charFormat describes the character before the cursor, so the cursor is placed
    // one past the character asked about.
    QTextCursor c(edit.document());
    c.setPosition(pos + 1);
    return c.charFormat().foreground().color();
  };
  for (const QString& code : {QStringLiteral("0101 21 000 0"), QStringLiteral("0301"), QStringLiteral("3002")}) {
    const int at = int(text.indexOf(code));
    ASSERT_GE(at, 0) << code.toStdString();
    // Every digit is checked separately, so a run coloured only in part fails. The blanks inside a
    // code are skipped.
    for (int i = at; i < at + int(code.size()); ++i)
      if (code[i - at] != u' ') {
        EXPECT_EQ(colourAt(i), QColor(255, 0, 0)) << code.toStdString() << i;
      }
  }
  EXPECT_EQ(colourAt(int(text.indexOf("Живые"))), QColor(0, 128, 0));
  EXPECT_EQ(colourAt(int(text.indexOf("Ввоз"))), QColor(0, 0, 0));

  // the coffee line with a "</br>" text and its temporary rate
  const TnvedRow& coffee = *b.store().byId(26);
  const TnvedRow& raw = *b.store().byId(23);
  // A null notes pointer leaves the explanation section out. The same edit is used again, so the
  // missing heading also shows that showDetails replaces the earlier text.
  showDetails(&edit, detailPieces(raw, QDate(2024, 3, 15), nullptr));
  EXPECT_FALSE(edit.toPlainText().contains("</br>"));
  EXPECT_TRUE(edit.toPlainText().contains("пропорции:\n- кофе нежареный:\n-- с кофеином\n"));
  EXPECT_FALSE(edit.toPlainText().contains("Пояснения"));
  // The sentence always names both rates, and the date only decides their places: inside the
  // period 0 is in force and 8 is not, and a day after its end they swap.
  EXPECT_EQ(temporaryRateSentence(coffee, QDate(2024, 4, 1)),
            "Ставка имеет временные значения. Дата от: 01.04.2024 до: 30.09.2024 Действующая: 0 Не действующая:8");
  EXPECT_EQ(temporaryRateSentence(coffee, QDate(2024, 10, 1)),
            "Ставка имеет временные значения. Дата от: 01.04.2024 до: 30.09.2024 Действующая: 8 Не действующая:0");
  // A line without a temporary rate gives an empty string, so nothing is added to its details.
  EXPECT_EQ(temporaryRateSentence(horse, QDate(2024, 4, 1)), "");
}
