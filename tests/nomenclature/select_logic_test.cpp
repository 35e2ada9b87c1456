// The widget-free parts of code selection and the declaration examples: what is sent,
// how replies are read, how long texts are broken into lines, what is copied.
#include <gtest/gtest.h>

#include "nomenclature/CodeSelection.h"
#include "nomenclature/CodeSelectionGrid.h"
#include "nomenclature/DeclExamples.h"
#include "nomenclature/RateTable.h"

using namespace tv;

// Calls the selection and example functions directly with literal input and compares whole
// results, so no window, service or database is needed and the tests share no state. The first
// tests follow a query on its way: words to request fields, reply to verdict, reply to candidates,
// candidates to grid rows. The next ones cover what the grid does with those rows: line breaks,
// heights, relevance bar, copy text and colours. The DescLogic tests repeat the same path for the
// declaration examples, whose limits for line length and waiting time differ.
TEST(SelectLogic, ExclusionWordsTurnCommasAndPointsIntoBlanks) {
  const std::pair<const char*, const char*> cases[] = {
      {"Кожа,ткань.Пластик", "кожа ткань пластик"},
      {"кожа, ткань", "кожа  ткань"},
      {" , . ", ""},
      {"", ""},
  };
  // The table holds UTF-8 bytes, hence fromUtf8 on both sides. In the second case the comma and
  // the blank after it each leave a blank, so two stay inside the text, while input made of
  // separators alone ends up empty.
  for (auto [in, out] : cases) EXPECT_EQ(exclusionWords(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// The flag changes only the two keys, not the values. The description goes out as given, but the
// exclusion passes through the comma rule, so "шелк,хлопок" is sent as "шелк хлопок". Whole lists
// are compared, which fixes the order of the fields too.
TEST(SelectLogic, RequestKeysFollowTheAlgorithm) {
  CodeSelectionQuery q{QStringLiteral("ткань"), QStringLiteral("шелк,хлопок"), false};
  service::Request r = codeSelectionRequest(q);
  EXPECT_EQ(r.fields, (QStringList{"find_newcod=ткань", "find3_newcod=шелк хлопок"}));
  EXPECT_EQ(r.readTimeoutMs, 50000);
  EXPECT_EQ(r.decoding, service::ReplyDecoding::Stream);
  q.oldAlgorithm = true;
  EXPECT_EQ(codeSelectionRequest(q).fields, (QStringList{"find3=ткань", "find3out=шелк хлопок"}));
}

// The first failing check decides the status: a failed request, then a body that is no reply, then
// a filled <err>, then the status in HED2. The third case carries 200 OK and still fails on its
// <err>, while an empty <err> lets the check go on to HED2. A missing HED2 counts like a bad one,
// and there the whole body is appended to the status.
TEST(SelectLogic, RepliesAreJudgedInOrderWithTheirStatusTexts) {
  struct Case {
    bool ok;
    QString body, error;
    bool good;
    QString status;
  };
  const QString good = QStringLiteral("<RESP><HED2>HTTP/1.1 200 OK</HED2><TNV>0101210000</TNV><br>");
  const Case cases[] = {
      {false,
       {},
       QStringLiteral("Превышено время ожидания"),
       false,
       QStringLiteral("Ошибка запроса кода:Превышено время ожидания")},
      {true, QStringLiteral("ничего"), {}, false, QStringLiteral("Ошибка нет ответа:ничего")},
      {true,
       QStringLiteral("<RESP><err>нет базы</err><HED2>200 OK</HED2>"),
       {},
       false,
       QStringLiteral("Ошибка:нет базы")},
      {true,
       QStringLiteral("<RESP><err></err><HED2>HTTP/1.1 404 Not Found</HED2>"),
       {},
       false,
       QStringLiteral("Сервер2 недоступен!:<RESP><err></err><HED2>HTTP/1.1 404 Not Found</HED2>")},
      {true, QStringLiteral("<RESP>"), {}, false, QStringLiteral("Сервер2 недоступен!:<RESP>")},
      {true, good, {}, true, QString()},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so no flag or text of the previous one is carried over.
    service::Result r;
    r.ok = c.ok;
    r.body = c.body;
    r.error = c.error;
    const CodeSelectionOutcome out = checkCodeSelectionReply(r);
    EXPECT_EQ(out.ok, c.good) << c.body.toStdString();
    EXPECT_EQ(out.status, c.status);
    // The reply text is compared for the good case only; nothing is required of it after a
    // failure.
    if (c.good) {
      EXPECT_EQ(out.reply, c.body);
    }
  }
  // Offline is neither success nor an error to show: the outcome carries its own flag and an empty
  // status.
  service::Result off;
  off.offline = true;
  const CodeSelectionOutcome out = checkCodeSelectionReply(off);
  EXPECT_TRUE(out.offline);
  EXPECT_TRUE(out.status.isEmpty());
}

// Tags are looked up within one record. The second record has only a code, so its other fields
// must be empty and not those of the first. The reply's header stands before the first record and
// must not disturb its fields.
TEST(SelectLogic, CandidatesAreRecordsEndedByBrAndMissingTagsAreEmpty) {
  const QString reply = QStringLiteral(
      "<RESP><HED2>200 OK</HED2><TNV>0101210000</TNV><RNK>87,5</RNK><ADD_PRE>решение 1</ADD_PRE>"
      "<ADD_OUT>x</ADD_OUT><WHR>w1</WHR><br><TNV>0901110000</TNV><br><TNV>9999999999</TNV>");
  const QVector<CodeCandidate> c = parseCandidates(reply);
  ASSERT_EQ(c.size(), 2);  // the text after the last <br> is no record
  EXPECT_EQ(c[0].tnv, "0101210000");
  EXPECT_EQ(c[0].rnk, "87,5");
  EXPECT_EQ(c[0].addPre, "решение 1");
  EXPECT_EQ(c[0].addOut, "x");
  EXPECT_EQ(c[0].whr, "w1");
  EXPECT_EQ(c[1].tnv, "0901110000");
  EXPECT_TRUE(c[1].rnk.isEmpty());
  EXPECT_TRUE(c[1].whr.isEmpty());
}

// A block is one query row followed by one row per candidate, each with 13 cells. The query row
// has mark 3 in cell 8 and leaves cells 10 to 12 empty; a candidate row has the block's mark in
// cell 8, the query words in 10 and 11 and its context in 12.
TEST(SelectLogic, BlockRowsCarryEveryCell) {
  const CodeSelectionQuery q{QStringLiteral("лошадь"), QStringLiteral("осел"), false};
  const QString reply = QStringLiteral(
      "<RESP><TNV>0101210000</TNV><RNK>90</RNK><ADD_PRE>p</ADD_PRE><ADD_OUT>o</ADD_OUT><WHR>w</WHR><br>");
  QStringList looked;
  // Both lookups are passed in as functions, so the test supplies the texts and the rate itself.
  // The texts are asked for by bare digits, the rate by the display form "0101 21 000 0"; mixing
  // the two up would leave cell 4 empty.
  const auto rows = buildSelectionBlock(
      q, reply, QStringLiteral("1"),
      [&](const QString& code) {
        looked << code;
        return CodeTexts{QStringLiteral("инфо"), QStringLiteral("всё")};
      },
      [](const QString& display) { return display == "0101 21 000 0" ? QStringLiteral("5%") : QString(); });
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0],
            (QStringList{"", "Запрос:", "лошадь искл.:осел", "", "", "", "", "", "3", "", "", "", ""}));
  EXPECT_EQ(rows[1], (QStringList{"1", "0101 21 000 0", "инфо", "90", "5%", "p", "o", "всё", "1", "",
                                  "лошадь", "осел", "w"}));
  EXPECT_EQ(looked, QStringList{"0101210000"});  // looked up by the bare digits
}

TEST(SelectLogic, RateOfTheFirstEntryWithTheSameDisplayForm) {
  RateTable t;
  // The same code stands twice with rates 2 and 3, and the earlier entry wins. The short "0101"
  // must not match as a mere prefix, or the rate would be 1. A code without an entry gives an
  // empty text.
  t.kod_tnved = {"0101", "0101210000", "0101210000"};
  t.stavka_tnved = {"1", "2", "3"};
  EXPECT_EQ(firstRateByDisplayCode(t, "0101 21 000 0"), "2");
  EXPECT_EQ(firstRateByDisplayCode(t, "0202 21 000 0"), "");
}

// Row height is 14 per line plus 4, but a single line gets 20 instead of 18. In the mixed text
// both the comma (31st) and the blank (52nd) lie within the limit and the later one wins, so the
// first line has 52 characters. With 600 unbroken characters six lines take 360 and the seventh
// keeps 240.
TEST(SelectLogic, DescriptionsWrapAtSixtyCharacters) {
  const QString sixty(60, u'а');
  EXPECT_EQ(wrapSelectionText(sixty), QStringList{sixty});
  // no break at all: cut at 60
  const QString seventy(70, u'б');
  EXPECT_EQ(wrapSelectionText(seventy), (QStringList{QString(60, u'б'), QString(10, u'б')}));
  // the last break within the 60 characters ends the line and stays on it
  const QString withBreaks = QString(30, u'в') + u',' + QString(20, u'г') + u' ' + QString(20, u'д');
  EXPECT_EQ(wrapSelectionText(withBreaks),
            (QStringList{QString(30, u'в') + u',' + QString(20, u'г') + u' ', QString(20, u'д')}));
  // a break at exactly the 60th is passed over for an earlier one
  const QString at60 = QString(10, u'е') + u' ' + QString(48, u'ж') + u' ' + QString(10, u'з');
  EXPECT_EQ(wrapSelectionText(at60).first(), QString(10, u'е') + u' ');
  // at most seven lines; the seventh takes what is left
  const QStringList many = wrapSelectionText(QString(600, u'и'));
  ASSERT_EQ(many.size(), 7);
  EXPECT_EQ(many.last().size(), 600 - 6 * 60);
  EXPECT_EQ(selectionRowHeight(QString(600, u'и')), 14 * 7 + 4);
  EXPECT_EQ(selectionRowHeight(sixty), 20);
  EXPECT_EQ(selectionRowHeight(seventy), 14 * 2 + 4);
}

// Both comma and point serve as the decimal sign, but a second one makes the text no number. The
// bar is no plain percentage of the cell: 44 in a cell of 88 gives 50, not 38. The copied row
// leaves out the number in cell 0 but keeps its tab, and stops after cell 4, so "p" is dropped.
TEST(SelectLogic, RelevanceBarAndCopy) {
  double v = 0;
  EXPECT_TRUE(relevanceValue("87,5", &v));
  EXPECT_DOUBLE_EQ(v, 87.5);
  EXPECT_TRUE(relevanceValue("44.0", &v));
  EXPECT_DOUBLE_EQ(v, 44.0);
  EXPECT_FALSE(relevanceValue("87,5,1", &v));
  EXPECT_FALSE(relevanceValue("", &v));
  EXPECT_FALSE(relevanceValue("высокая", &v));
  EXPECT_EQ(relevanceBarWidth(44, 88), 50);
  EXPECT_EQ(relevanceBarWidth(500, 88), 88);  // never wider than the cell
  EXPECT_EQ(relevanceBarWidth(0, 88), 0);
  EXPECT_EQ(selectionRowCopy({"1", "0101 21 000 0", "лошади", "90", "5%", "p"}),
            "\t0101 21 000 0\tлошади\t90\t5%");
}

// Marks 0 and 1 give the two alternating block colours, and mark 3, the query row, takes the
// window's own colour. Selection goes before the mark: mark 1 changes from blue to green.
TEST(SelectLogic, BackgroundByBlockMarkAndSelection) {
  const QColor window(255, 255, 255);
  EXPECT_EQ(selectionCellBackground("0", false, window), QColor(192, 192, 192));
  EXPECT_EQ(selectionCellBackground("1", false, window), QColor(166, 202, 240));
  EXPECT_EQ(selectionCellBackground("3", false, window), window);
  EXPECT_EQ(selectionCellBackground("1", true, window), QColor(192, 220, 192));
}

// Blanks are dropped first; after that a single other character makes the whole code empty rather
// than being skipped, so "01a1" does not become "011". The last case is the caption that a query
// row has in its code cell.
TEST(DescLogic, CodeTakesDigitsOnlyAfterBlanksAreRemoved) {
  const std::pair<const char*, const char*> cases[] = {
      {"0101 21 000 0", "0101210000"},
      {"0101210000", "0101210000"},
      {" 0101 ", "0101"},
      {"", ""},
      {"   ", ""},
      {"01a1", ""},
      {"0101-21", ""},
      {"Запрос:", ""},
  };
  for (auto [in, out] : cases)
    EXPECT_EQ(declExamplesCode(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// The second argument is sent as MYWHR unchanged. Waiting time is 80 seconds here against 50 for
// the selection request.
TEST(DescLogic, RequestFields) {
  const service::Request r = declExamplesRequest("0101210000", "kod");
  EXPECT_EQ(r.fields, (QStringList{"FNDKOD2=0101210000", "MYWHR=kod"}));
  EXPECT_EQ(r.readTimeoutMs, 80000);
  EXPECT_EQ(r.acceptCharset, "utf8");
  EXPECT_EQ(r.decoding, service::ReplyDecoding::Stream);
}

// A record counts only once its <br> has come, so a complete <DES> without one is dropped, as is
// the text after the last <br>.
TEST(DescLogic, OneRecordGivesOneExample) {
  EXPECT_EQ(parseExamples("<RESP><HED2>200 OK</HED2><DES>один</DES><br>"), QStringList{"один"});
  EXPECT_EQ(parseExamples("<RESP><DES>а</DES><br><DES>б</DES><br>хвост"), (QStringList{"а", "б"}));
  EXPECT_TRUE(parseExamples("").isEmpty());
  EXPECT_TRUE(parseExamples("<RESP><DES>без конца</DES>").isEmpty());
}

// Row height is 12 per line plus 10: 22, 34, 58 and 94 for one, two, four and seven lines. In the
// text with a blank at the 65th place there is no earlier break, so the line is cut at 65 and
// keeps that blank. With 1000 characters six lines take 390 and the seventh the other 610.
TEST(DescLogic, ExamplesWrapAtSixtyFiveCharacters) {
  const QString s65(65, u'к');
  EXPECT_EQ(wrapExampleText(s65), QStringList{s65});
  EXPECT_EQ(exampleRowHeight(s65), 22);
  // 66 characters whose only blank is the 40th: two lines, the first ending with the blank
  const QString s66 = QString(39, u'Л') + u' ' + QString(26, u'м');
  EXPECT_EQ(wrapExampleText(s66), (QStringList{QString(39, u'Л') + u' ', QString(26, u'м')}));
  EXPECT_EQ(exampleRowHeight(s66), 34);
  // 200 characters without a break: 65, 65, 65 and 5
  const QStringList l200 = wrapExampleText(QString(200, u'н'));
  ASSERT_EQ(l200.size(), 4);
  EXPECT_EQ(l200[0].size(), 65);
  EXPECT_EQ(l200[2].size(), 65);
  EXPECT_EQ(l200[3].size(), 5);
  EXPECT_EQ(exampleRowHeight(QString(200, u'н')), 58);
  // a break at the 65th does not count
  const QString b65 = QString(64, u'о') + u' ' + QString(10, u'п');
  EXPECT_EQ(wrapExampleText(b65).first().size(), 65);
  // seven lines at most, the seventh takes the rest
  const QStringList many = wrapExampleText(QString(1000, u'р'));
  ASSERT_EQ(many.size(), 7);
  EXPECT_EQ(many.last().size(), 1000 - 6 * 65);
  EXPECT_EQ(exampleRowHeight(QString(1000, u'р')), 94);
}

// The line feed stands between rows only, so the last row has none after it and no rows give an
// empty text. Runs of two, three or four blanks shrink to one.
TEST(DescLogic, CopyJoinsCellsByTabAndRowsByLineFeed) {
  EXPECT_EQ(examplesCopy({{"1", "первый"}, {"2", "второй"}}), "1\tпервый\n2\tвторой");
  EXPECT_EQ(examplesCopy({}), "");
  EXPECT_EQ(squeezeGroupNote("а   б  в    г"), "а б в г");
}
