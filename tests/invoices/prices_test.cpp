// Agreed prices: the choice among a row's records, the judgement of the chosen price,
// the lowest price, and the chooser window with its exclusion request.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "app/ShellGlobals.h"
#include "excel/Workbook.h"
#include "invoices/FormSelectIts.h"
#include "invoices/InvoicePrices.h"
#include "service/Tags.h"
#include "support/StandIn.h"
#include "support/UiRecorder.h"

using namespace tv;
using tv::test::StandIn;
using tv::test::StandInReply;

namespace {

// Builds one price record in the service's tag layout. The closing <br> is what makes it a record,
// so records can be joined with plain +. DB and NOTS are fixed; a test varies the price, the state
// in TW and the exclusion flag in DLT, which is "0" unless given.
QString rec(const QString& id, const QString& its, const QString& tw, const QString& dlt = "0",
            const QString& nt = "Описание") {
  return "<ID>" + id + "</ID><DLT>" + dlt + "</DLT><NT>" + nt + "</NT><BRN>Бренд" + id + "</BRN><ITS>" + its +
         "</ITS><DB>01.02.2024</DB><TW>" + tw + "</TW><NOTS>прим</NOTS><br>";
}

// The judgement ends its notes with line feed first and carriage return second, the reverse of the
// usual order. The comments are compared as whole strings, so swapping the two breaks most cases
// below.
const QString kLfCr = "\n\r";

}  // namespace

// What is chosen depends on the number of records and on how many of them are in state "Work". The
// window is replaced by a callback, so the rule is tested without any UI.
TEST(ItsChoice, WhichRecordIsTaken) {
  int chooserCalls = 0;
  QVector<ItsRecord> offered;
  // Takes the last offered record on purpose: with 10 and 12 on offer the answer is 12, which the
  // fallback to the first record could not give.
  const ItsChooser chooser = [&](const QVector<ItsRecord>& current) {
    ++chooserCalls;
    offered = current;
    return itsChoiceText(current.last());
  };
  struct Case {
    const char* what;
    QString reply;
    QString choice;
    int chooserCalls;
  };
  // In the last case the trailing text has no <br>. If it counted as a record there would be two
  // current ones and the chooser would be called, so the expected 0 calls prove that it is
  // dropped.
  const Case cases[] = {
      {"empty reply", "", "", 0},
      {"one outdated record", rec("1", "12,5", "Over"), "[12,5]{Over}", 0},
      {"three with one current", rec("1", "10", "Over") + rec("2", "11", "Work") + rec("3", "12", "Over"),
       "[11]{Work}", 0},
      {"none current: the first", rec("1", "10", "Over") + rec("2", "11", "Over"), "[10]{Over}", 0},
      {"two current: the chooser", rec("1", "10", "Work") + rec("2", "11", "Over") + rec("3", "12", "Work"),
       "[12]{Work}", 1},
      {"text after the last record is ignored",
       rec("1", "10", "Work") + "<ID>9</ID><ITS>1</ITS><TW>Work</TW>", "[10]{Work}", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The lambda counts through a reference that outlives one case, so the count has to start
    // again here.
    chooserCalls = 0;
    EXPECT_EQ(chooseItsPrice(c.reply, chooser), c.choice);
    EXPECT_EQ(chooserCalls, c.chooserCalls);
  }
  // Repeats the case with two current records to look at what the chooser was given: the current
  // ones in the order of the reply, without the outdated record 2 between them.
  chooseItsPrice(rec("1", "10", "Work") + rec("2", "11", "Over") + rec("3", "12", "Work"), chooser);
  ASSERT_EQ(offered.size(), 2);
  EXPECT_EQ(offered[0].ID, "1");
  EXPECT_EQ(offered[1].ID, "3");
  // the chooser closed without a choice returns its preset
  EXPECT_EQ(chooseItsPrice(rec("1", "10", "Work") + rec("3", "12", "Work"),
                           [](const QVector<ItsRecord>& c) { return itsChoiceText(c.first()); }),
            "[10]{Work}");
  // The choice travels as one string, price in square brackets and state in braces. The blank
  // inside the price survives this step; the judgement deals with it.
  const ItsChoice parsed = parseItsChoice("[1 250,5]{Work}");
  EXPECT_EQ(parsed.price, "1 250,5");
  EXPECT_EQ(parsed.state, "Work");
}

// The judgement turns the choice text into four results: the note for the comment column, the grid
// text, the number, and whether the price may be used.
TEST(ItsChoice, JudgementOfTheChosenPrice) {
  struct Case {
    const char* what;
    QString choice;
    QString kom;
    bool allCodes;
    QString comment;
    // No value and an empty string differ here: without any price there is no grid text at all,
    // while a price that is no number gives an empty one.
    std::optional<QString> grid;
    std::optional<double> number;
    // False for an outdated, missing or non-numeric price, and also for a good current price when
    // allCodes is set.
    bool usable;
  };
  // The grid text gets a decimal comma and loses its blanks, so "12.5" becomes "12,5" and "1
  // 250,5" becomes "1250,5" with the number 1250.5. The attention note quotes the price as it was
  // received.
  const Case cases[] = {
      {"current price", "[12.5]{Work}", "", false, "", QString("12,5"), 12.5, true},
      {"outdated", "[12,5]{Over}", "", false, "ИТС2 УСТАРЕЛ [Пост А]" + kLfCr, QString("12,5"), 12.5, false},
      {"no price", "", "", false, " НЕ НАЙДЕН ИТС2 [Пост А]" + kLfCr, std::nullopt, std::nullopt, false},
      {"blank inside: attention, still usable", "[1 250,5]{Work}", "", false,
       " ТРЕБУЕТ ВНИМАНИЕ [Пост А]:1 250,5" + kLfCr, QString("1250,5"), 1250.5, true},
      {"no number: attention and not usable", "[договорная]{Work}", "", false,
       " ТРЕБУЕТ ВНИМАНИЕ [Пост А]:договорная" + kLfCr, QString(""), std::nullopt, false},
      {"every code to the request", "[5]{Work}", "", true, "", QString("5"), 5.0, false},
      {"the preparation note is carried", "[5]{Work}", "НЕ НАЙДЕН ID страны [Марс]", false,
       "НЕ НАЙДЕН ID страны [Марс]" + kLfCr, QString("5"), 5.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ItsJudgement j = judgeItsPrice(c.choice, "Пост А", c.kom, c.allCodes);
    EXPECT_EQ(j.comment, c.comment);
    EXPECT_EQ(j.gridCell, c.grid);
    EXPECT_EQ(j.number, c.number);
    EXPECT_EQ(j.usable, c.usable);
  }
}

// The result is an index into the list as passed, or -1 if it holds no price. Posts without a
// price are passed over but keep their place: {10, none, 10} gives 2, the later of the equal
// prices.
TEST(ItsChoice, LowestPriceLaterPostWinsATie) {
  EXPECT_EQ(lowestPriceIndex({}), -1);
  EXPECT_EQ(lowestPriceIndex({std::nullopt, std::nullopt}), -1);
  EXPECT_EQ(lowestPriceIndex({12.0, 10.0, 11.0}), 1);
  EXPECT_EQ(lowestPriceIndex({10.0, std::nullopt, 10.0}), 2);
  EXPECT_EQ(excel::fromExcelColor(kLowestPriceColor), QColor(0xC1, 0xFF, 0xC1));
}

// setItsState changes the TW of the record with the given ID and returns the whole reply as text.
// That text can be parsed and marked again, which the restore at the end relies on.
TEST(ItsChoice, StateOfAnExcludedRecordInTheCachedReply) {
  const QString reply = rec("1", "10", "Work") + rec("2", "11", "Work");
  const QString marked = setItsState(reply, "2", "Dell");
  const QVector<ItsRecord> after = parseItsRecords(marked);
  ASSERT_EQ(after.size(), 2);
  EXPECT_EQ(after[0].TW, "Work");
  EXPECT_EQ(after[1].TW, "Dell");
  EXPECT_EQ(marked.count("\r\n"), 2);  // one record per line
  // excluded records are no longer current: the other one is taken silently
  EXPECT_EQ(chooseItsPrice(marked, nullptr), "[10]{Work}");
  // restoring gives back the state
  EXPECT_EQ(parseItsRecords(setItsState(marked, "2", "Work"))[1].TW, "Work");
}

// The records read in place are the ones the tag reader cuts out of a record list,
// whatever a record lacks or holds twice.
TEST(ItsChoice, RecordsOfOddRepliesAreThoseOfTheTagReader) {
  // The expected values are not written out: each reply is also cut up by the general tag reader,
  // and both readings have to agree field by field.
  const QString cases[] = {
      "",
      "<br>",
      "<br><br>" + rec("1", "10", "Work"),
      rec("1", "10", "Work") + "<ID>2</ID><ITS>11</ITS><TW>Work</TW>",  // no end: no record
      "<ITS>5</ITS><br>" + rec("2", "", "Work"),                         // no state, an empty price
      "<TW>Work<br><ITS>7</TW></ITS><br>",                               // a closing tag in the next record
      "<ITS>1</ITS><ITS>2</ITS><TW>Over</TW><TW>Work</TW><br>",           // the first of each tag counts
      "<ITS>3</ITS><TW>work</TW><br><ITS>4</ITS><TW> Work</TW><br>",      // only "Work" itself is current
      "\r\n" + rec("1", "10", "Over") + "\r\n" + rec("2", "11", "Dell") + "\r\n",
  };
  for (const QString& reply : cases) {
    SCOPED_TRACE(reply.toStdString());
    const QStringList pieces = myfunc::SplitRecords(reply, "<br>");
    const QVector<ItsRecord> got = parseItsRecords(reply);
    ASSERT_EQ(got.size(), pieces.size());
    int current = 0;
    QString lastCurrent;
    for (int i = 0; i < pieces.size(); ++i) {
      const QString& p = pieces[i];
      // Searches within one piece only, so a closing tag that stands in the next record cannot
      // complete a tag opened in this one.
      auto tag = [&p](const char* name) {
        return myfunc::FindTag2(QStringLiteral("<%1>").arg(name), QStringLiteral("</%1>").arg(name), p);
      };
      EXPECT_EQ(got[i].raw, p);
      EXPECT_EQ(got[i].ITS, tag("ITS"));
      EXPECT_EQ(got[i].TW, tag("TW"));
      EXPECT_EQ(got[i].ID, tag("ID"));
      EXPECT_EQ(got[i].DLT, tag("DLT"));
      EXPECT_EQ(got[i].NT, tag("NT"));
      EXPECT_EQ(got[i].BRN, tag("BRN"));
      EXPECT_EQ(got[i].DB, tag("DB"));
      EXPECT_EQ(got[i].NOTS, tag("NOTS"));
      // An exact comparison: "work" and " Work" do not count as current.
      if (tag("TW") == "Work") {
        ++current;
        lastCurrent = itsChoiceText(tag("ITS"), tag("TW"));
      }
    }
    // the choice is made from the same records
    QString expected;
    // A single record is taken whatever its state, and so is the first of several when none is
    // current. No reply above has more than one current record, so lastCurrent is the only one and
    // the null chooser is not needed. Without records the expected choice stays empty.
    if (pieces.size() == 1 || (pieces.size() > 1 && current == 0))
      expected = itsChoiceText(got.first());
    else if (pieces.size() > 1)
      expected = lastCurrent;
    EXPECT_EQ(chooseItsPrice(reply, nullptr), expected);
  }
}

// Runs the real chooser window with its questions and messages going to a recorder, which also
// supplies the answers to the questions.
class SelectItsForm : public ::testing::Test {
 protected:
  // The exclusion request sends this value as its IN10 field.
  void SetUp() override { shell().identity.global_ident = "IDENT42"; }
  static QString cell(TFormSelectIts& f, int r, int c) {
    const QTableWidgetItem* it = f.StringGrid1->item(r, c);
    return it ? it->text() : QString();
  }
  // Moving the current cell from code does not raise a click, so the click handler, which updates
  // the buttons, is called by hand.
  static void clickRow(TFormSelectIts& f, int row) {
    f.StringGrid1->setCurrentCell(row, 1);
    f.StringGrid1Click();
  }
  // Both records are in state "Work", but the second carries DLT 1. The window therefore shows one
  // row that can be chosen and one that is excluded.
  QVector<ItsRecord> current() {
    return parseItsRecords(rec("11", "10,5", "Work") + rec("12", "9,75", "Work", "1"));
  }
  UiRecorder ui;
  // Declared after the recorder because it takes its address; members are destroyed in reverse
  // order, so the seam goes first.
  ScopedSeam<UiSource> seam{&ui};
};

TEST_F(SelectItsForm, ShowsTheCurrentPricesAndReturnsTheChosenOne) {
  TFormSelectIts f;
  EXPECT_FALSE(f.SelectBut->isEnabled());
  EXPECT_FALSE(f.DelButton->isEnabled());
  // choose() returns only when the window closes, so the checks are queued beforehand and run
  // while it is open. The last step in the lambda has to close it, or the test would hang.
  QTimer::singleShot(0, &f, [&] {
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), "Код ТНВЭД: [8471300000] Пост: [Пост А]");
    EXPECT_EQ(f.Edit1->text(), "Ноутбук");
    EXPECT_EQ(f.Edit3->text(), "Завод");
    EXPECT_EQ(f.StringGrid1->rowCount(), 2);
    // The first column counts from 1, while the table rows count from 0.
    EXPECT_EQ(cell(f, 0, 0), "1");
    EXPECT_EQ(cell(f, 1, 0), "2");
    EXPECT_EQ(cell(f, 1, 1), "8471300000");
    EXPECT_EQ(cell(f, 1, TFormSelectIts::kColId), "12");
    EXPECT_EQ(cell(f, 1, TFormSelectIts::kColPost), "3");
    // The exclusion flag is kept in a hidden column; the other tests read it there to see the
    // state of a row.
    EXPECT_TRUE(f.StringGrid1->isColumnHidden(TFormSelectIts::kColDlt));
    // the excluded row is painted and cannot be chosen
    EXPECT_EQ(f.StringGrid1->item(1, 2)->background().color(), excel::fromExcelColor(kExcludedItsColor));
    clickRow(f, 1);
    EXPECT_FALSE(f.SelectBut->isEnabled());
    // Stays enabled on an excluded row, because the same button restores it.
    EXPECT_TRUE(f.DelButton->isEnabled());
    // Calling the handler directly passes by the disabled button, so the handler itself has to
    // refuse the excluded row and leave the window open.
    f.SelectButClick();
    EXPECT_TRUE(f.isVisible());
    clickRow(f, 0);
    EXPECT_TRUE(f.SelectBut->isEnabled());
    f.StringGrid1DblClick();
  });
  EXPECT_EQ(f.choose(current(), "8471300000", "Пост А", 3, "Ноутбук", "", "Завод"), "[10,5]{Work}");
  EXPECT_FALSE(f.isVisible());
}

TEST_F(SelectItsForm, ClosingKeepsThePresetOfTheSelectedRow) {
  TFormSelectIts f;
  // The table needs its rows before row 1 can be selected; choose() then fills it again and has to
  // keep that selection.
  f.fill(current(), "8471300000", 0);
  f.StringGrid1->setCurrentCell(1, 0);  // the selected row persists between openings
  QTimer::singleShot(0, &f, [&] { f.reject(); });
  EXPECT_EQ(f.choose(current(), "8471300000", "Пост А", 0, "", "", ""), "[9,75]{Work}");
}

TEST_F(SelectItsForm, ExclusionAndRestoreOnTheService) {
  StandIn s;
  s.useAsService();
  s.on("/log.php", "DELITS", StandInReply::text("Up"));
  TFormSelectIts f;
  QVector<std::tuple<int, QString, QString>> changes;
  f.onStateChanged = [&](int post, const QString& id, const QString& state) {
    changes.append({post, id, state});
  };
  // The 2 is the post index. It comes back as the first argument of onStateChanged, which tells
  // the owner which post's reply to update.
  f.fill(current(), "8471300000", 2);
  clickRow(f, 0);
  // Queued before the click, since the handler asks its question at once.
  ui.enqueueAnswer(UiYes);
  f.DelButtonClick();
  ASSERT_EQ(s.requestCount(), 1);
  const auto r = s.lastRequest();
  // The fields are compared by position: the record's ID, then 1 to exclude or 0 to restore, then
  // the identity from SetUp.
  ASSERT_EQ(r.fields.size(), 3);
  EXPECT_EQ(r.fields[0], qMakePair(QString("DELITS"), QString("11")));
  EXPECT_EQ(r.fields[1], qMakePair(QString("IN1"), QString("1")));
  EXPECT_EQ(r.fields[2], qMakePair(QString("IN10"), QString("IDENT42")));
  EXPECT_EQ(r.header("Accept-Charset"), "utf8");
  EXPECT_EQ(ui.texts("ask"), QStringList{"Запретить действие кода: 8471300000 ?"});
  EXPECT_EQ(ui.calls().first().title, "Предупреждение!");
  EXPECT_EQ(cell(f, 0, TFormSelectIts::kColDlt), "1");
  EXPECT_EQ(f.StringGrid1->item(0, 2)->background().color(), excel::fromExcelColor(kExcludedItsColor));
  EXPECT_FALSE(f.SelectBut->isEnabled());
  ASSERT_EQ(changes.size(), 1);
  // "Dell" is the state that takes a record out of the current ones when it is written into the
  // cached reply.
  EXPECT_EQ(changes[0], std::make_tuple(2, QString("11"), QString("Dell")));

  // the same row again: a restore, which gives back the state it showed
  ui.clear();
  ui.enqueueAnswer(UiYes);
  // The row is still selected and its hidden flag is now "1", so the same handler asks to restore
  // and sends IN1 as 0.
  f.DelButtonClick();
  EXPECT_EQ(ui.texts("ask"), QStringList{"Восстановить действие кода: 8471300000 ?"});
  EXPECT_EQ(s.lastRequest().field("IN1"), "0");
  EXPECT_EQ(cell(f, 0, TFormSelectIts::kColDlt), "0");
  ASSERT_EQ(changes.size(), 2);
  EXPECT_EQ(changes[1], std::make_tuple(2, QString("11"), QString("Work")));

  // "No" sends nothing
  ui.enqueueAnswer(UiNo);
  f.DelButtonClick();
  EXPECT_EQ(s.requestCount(), 2);
}

TEST_F(SelectItsForm, RefusedOrFailedExclusionChangesNothing) {
  StandIn s;
  s.useAsService();
  struct Case {
    const char* what;
    StandInReply reply;
    QString message;
  };
  // Both a refusing and an empty reply count as a refusal; an HTTP error has its own message. That
  // one goes on with details after the bracket, hence the comparison by its beginning.
  const Case cases[] = {
      {"refused", StandInReply::text("Err"), "Ошибка удаления ИТС"},
      {"empty reply", StandInReply::text(""), "Ошибка удаления ИТС"},
      {"server error", StandInReply::error(500), "Ошибка отключения ИТС.["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Registers the same path and field again for each case, so the newest reply has to replace
    // the one before.
    s.on("/log.php", "DELITS", c.reply);
    TFormSelectIts f;
    int changes = 0;
    f.onStateChanged = [&](int, const QString&, const QString&) { ++changes; };
    f.fill(current(), "8471300000", 0);
    clickRow(f, 0);
    ui.clear();
    ui.enqueueAnswer(UiYes);
    f.DelButtonClick();
    ASSERT_EQ(ui.count("inform"), 1);
    EXPECT_TRUE(ui.texts("inform").first().startsWith(c.message)) << ui.texts("inform").first().toStdString();
    // The flag and the callback wait for the service's consent; changing the row earlier would
    // leave the window and the service in disagreement.
    EXPECT_EQ(cell(f, 0, TFormSelectIts::kColDlt), "0");
    EXPECT_EQ(changes, 0);
  }
}
