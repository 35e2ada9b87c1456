// The customs office directory: levels, links, code prefixes, the "FNCUST=" value and
// the loading from the service.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "analysis/AnalysisGlobals.h"
#include "analysis/CustomsDirectory.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "common/Seams.h"
#include "support/StandIn.h"
#include "support/WindowEnv.h"

using tv::analysis;
using tv::AnalysisGlobals;
using tv::shell;
namespace customs = tv::customs;
using customs::CheckLevel;
using customs::Level;
using tv::test::StandIn;
using tv::test::StandInReply;

namespace {

// Builds one office record in the tag format the service sends. The closing <br> ends the record,
// so joining calls with + gives a whole reply.
QString record(const QString& cod, const QString& nam, const QString& cnr) {
  return "<COD>" + cod + "</COD><NAM>" + nam + "</NAM><CNR>" + cnr + "</CNR><br>";
}

// One RUS directorate with its area and two posts, and one BY directorate.
const QString kReply = record("10100000", "ЦТУ", "RUS") + record("10110000", "Московская", "RUS") +
                       record("10110030", "Пост А", "RUS") + record("10110031", "Пост Б", "RUS") +
                       record("11200000", "ГТК", "BY");

// Builds the state of one check list. Position 0 of checked is the row "Все" and has no id, so
// checked is one longer than ids: {false, true, true} with {"1", "0"} checks the offices 1 and 0.
CheckLevel level(std::initializer_list<bool> checked, QStringList ids) {
  CheckLevel c;
  c.checked = QVector<bool>(checked);
  c.ids = std::move(ids);
  return c;
}

}  // namespace

// ---- loading against the stand-in ---------------------------------------------------

namespace {

// Fixture for the parsing tests and for the loading tests. The former work on a local directory
// and ignore the window; the latter run the main window's loaders and read the result from
// analysis().
class CustomsDirectory : public tv::test::WindowEnv {
 protected:
  void SetUp() override {
    // The loaders send this identity as the value of their request field, and the tests compare it
    // there.
    shell().identity.global_ident = "IDENT42";
    standIn();
    main = &window();
  }
  // CustomsAll as the start-up worker calls it: on a thread of its own.
  void loadOnWorker() {
    // The loop below waits in slices of 10 ms and handles events between them. A plain wait()
    // would block the main thread, and whatever the worker posts to it would stay undelivered
    // until the worker had ended.
    QThread* t = QThread::create([this] { main->CustomsAll(); });
    t->start();
    while (!t->wait(10)) QCoreApplication::processEvents();
    // Reached only after wait() has returned true, so the thread has finished and may be deleted.
    delete t;
  }
  TFormMain* main = nullptr;
};

}  // namespace

// The place of the last non-zero digit decides the level: 101 and five zeros is a directorate,
// 1011 and four zeros an area, 10110030 a post. Short and empty codes fall to Post instead of
// being read as zeros, while eight zeros count as a directorate.
TEST_F(CustomsDirectory, LevelsFollowTheCodesCharacters) {
  struct Case {
    const char* code;
    Level level;
  } cases[] = {{"10100000", Level::Directorate},
               {"10110000", Level::Area},
               {"10110030", Level::Post},
               {"123", Level::Post},
               {"", Level::Post},
               {"00000000", Level::Directorate}};
  for (const Case& c : cases) EXPECT_EQ(customs::levelOf(c.code), c.level) << c.code;
}

// The first three characters are kept even when they are zeros, so "00000000" gives "000" and not
// an empty prefix. A code shorter than that comes back whole.
TEST_F(CustomsDirectory, PrefixDropsTrailingZerosAfterTheThirdCharacter) {
  struct Case {
    const char* code;
    const char* prefix;
  } cases[] = {{"10100000", "101"},      {"10110000", "1011"}, {"10110030", "1011003"},
               {"10110031", "10110031"}, {"00000000", "000"},  {"10", "10"}};
  for (const Case& c : cases) EXPECT_EQ(customs::codePrefix(c.code), c.prefix) << c.code;
}

// Both RUS directorates have the prefix 101, which starts the area's code and the codes of its
// posts, so the later one, id 2, wins. The BY post also starts with 101 and 1011 but differs in
// country.
TEST_F(CustomsDirectory, LinksByCodeStartAndCountryLastMatchWins) {
  tv::CustomsDirectory d = customs::parseAll(kReply + record("10110040", "Пост BY", "BY") +
                                             record("10100000", "ЦТУ второе", "RUS"));
  // parseAll only sorts the records into levels; the links need this second pass over the complete
  // lists.
  customs::deriveLinks(d);
  // Ids are running numbers within a level, in the order of the records: ЦТУ 0, ГТК 1, ЦТУ второе
  // 2.
  EXPECT_EQ(d.cusupr_id, (QStringList{"0", "1", "2"}));
  EXPECT_EQ(d.cusobl_id_upr, QStringList{"2"});  // the tie goes to the last directorate
  EXPECT_EQ(d.cus_cod, (QStringList{"10110030", "10110031", "10110040"}));
  EXPECT_EQ(d.cus_upr, (QStringList{"2", "2", ""}));  // another country's post stays unlinked
  // An unlinked post gets an empty string and not a missing entry, which keeps the lists of a
  // level parallel.
  EXPECT_EQ(d.cus_obl, (QStringList{"0", "0", ""}));
}

// The tag is absent here, not just empty. The record still takes a row in each list, so codes and
// names keep the same index.
TEST_F(CustomsDirectory, RecordWithoutCodeIsAPostWithAnEmptyCode) {
  const tv::CustomsDirectory d =
      customs::parseAll("<NAM>Без кода</NAM><br>" + record("10110030", "Пост", "RUS"));
  EXPECT_EQ(d.cus_cod, (QStringList{"", "10110030"}));
  EXPECT_EQ(d.cus_name.first(), "Без кода");
  EXPECT_TRUE(d.cusupr_id.isEmpty());
}

// The value is the code prefixes of the chosen offices, each closed by "#". For BY every "112" is
// then cut out: the post 11210112 loses it at the start and at the end, which leaves "10#".
TEST_F(CustomsDirectory, FncustOfTheChosenLevel) {
  // The two added BY records become area 1 and post 2, the ids that the calls below refer to.
  tv::CustomsDirectory d =
      customs::parseAll(kReply + record("11210000", "Брестская", "BY") + record("11210112", "Брест", "BY"));
  customs::deriveLinks(d);
  const CheckLevel allUpr = level({true}, {});
  const CheckLevel allObl = level({true}, {});
  // two posts ending in 030 and 031, in directory order whatever the list order
  EXPECT_EQ(customs::fncust(d, allUpr, allObl, level({false, true, true}, {"1", "0"}), "RUS"),
            "1011003#10110031#");
  // areas chosen with the posts at "Все"
  EXPECT_EQ(customs::fncust(d, allUpr, level({false, true}, {"0"}), level({true}, {}), "RUS"), "1011#");
  // BY with directorates only: emptied after every append
  EXPECT_EQ(customs::fncust(d, level({false, true}, {"1"}), allObl, level({true}, {}), "BY"), "");
  // BY with posts: every "112" removed
  EXPECT_EQ(customs::fncust(d, allUpr, allObl, level({false, true}, {"2"}), "BY"), "10#");
  // nothing chosen, or nothing loaded
  EXPECT_EQ(customs::fncust(d, allUpr, allObl, level({true}, {}), "RUS"), "");
  // Here the check lists lack even the "Все" row, so fncust has to cope with an empty checked
  // vector.
  EXPECT_EQ(customs::fncust(tv::CustomsDirectory{}, level({}, {}), level({}, {}), level({}, {}), "RUS"), "");
}

// In the posts list "Все" is checked together with both offices, yet only the offices are written.
// A level without a checked office keeps its tags with nothing between them.
TEST_F(CustomsDirectory, StateTextListsEachLevelsCheckedOfficesInDirectoryOrder) {
  tv::CustomsDirectory d = customs::parseAll(kReply);
  customs::deriveLinks(d);
  const QString s = customs::stateText(d, level({false, true}, {"0"}), level({true, false}, {"0"}),
                                       level({true, true, true}, {"1", "0"}));
  EXPECT_EQ(s,
            "<CHK><PST><NAME>10110030 Пост А#10110031 Пост Б#</NAME><CODS>1011003#10110031#</CODS>"
            "<ID>0#1#</ID></PST><OBL><NAME></NAME><CODS></CODS><ID></ID></OBL>"
            "<UPR><NAME>10100000 ЦТУ#</NAME><CODS>101#</CODS><ID>0#</ID></UPR></CHK>");
  QStringList ids;
  // The ids are split at "#", and the closing "#" of "0#1#" yields a last empty entry that callers
  // have to expect.
  EXPECT_TRUE(customs::savedIds(s, "PST", &ids));
  EXPECT_EQ(ids, (QStringList{"0", "1", ""}));
  // False tells the caller that the level has no saved office.
  EXPECT_FALSE(customs::savedIds(s, "OBL", &ids));
}

TEST_F(CustomsDirectory, FillsTheDirectoryAndARepeatedLoadDoublesNothing) {
  standIn().on("/log.php", "CUSTOMSALL", StandInReply::cp1251(kReply));
  loadOnWorker();
  ASSERT_EQ(standIn().requestCount(), 1);
  const auto r = standIn().lastRequest();
  ASSERT_EQ(r.fields.size(), 1);
  EXPECT_EQ(r.fields[0], (QPair<QString, QString>{"CUSTOMSALL", "IDENT42"}));
  // A copy, not a reference: the second load changes analysis(), and the comparison needs the
  // state from before it.
  const tv::CustomsDirectory first = analysis();
  EXPECT_EQ(first.cusupr_name, (QStringList{"ЦТУ", "ГТК"}));
  EXPECT_EQ(first.cusupr_cnr, (QStringList{"RUS", "BY"}));
  // The test never calls deriveLinks, so these links show that CustomsAll derives them itself.
  EXPECT_EQ(first.cusobl_id_upr, QStringList{"0"});
  EXPECT_EQ(first.cus_id, (QStringList{"0", "1"}));
  EXPECT_EQ(first.cus_obl, (QStringList{"0", "0"}));
  EXPECT_EQ(first.cus_upr, (QStringList{"0", "0"}));

  loadOnWorker();
  const tv::CustomsDirectory& again = analysis();
  EXPECT_EQ(again.cusupr_id, first.cusupr_id);
  EXPECT_EQ(again.cus_id, first.cus_id);
  EXPECT_EQ(again.cus_cod, first.cus_cod);
  EXPECT_EQ(again.cusobl_cod, first.cusobl_cod);
}

TEST_F(CustomsDirectory, FailuresKeepThePreviousDirectory) {
  standIn().on("/log.php", "CUSTOMSALL", StandInReply::cp1251(kReply));
  main->CustomsAll();
  const QStringList posts = analysis().cus_cod;
  ASSERT_EQ(posts.size(), 2);
  // a reply filling only the posts level keeps the other levels
  standIn().on("/log.php", "CUSTOMSALL", StandInReply::cp1251(record("10110099", "Новый пост", "RUS")));
  main->CustomsAll();
  EXPECT_EQ(analysis().cus_cod, QStringList{"10110099"});
  // The new post is linked to area 0, which came with the first load: links are derived over the
  // merged directory, not over the reply alone.
  EXPECT_EQ(analysis().cus_obl, QStringList{"0"});
  EXPECT_EQ(analysis().cusupr_name.size(), 2);

  // A server error and an empty reply are treated alike: neither may clear a level.
  for (const StandInReply& bad : {StandInReply::error(500, "boom"), StandInReply::cp1251("")}) {
    standIn().on("/log.php", "CUSTOMSALL", bad);
    main->CustomsAll();
    EXPECT_EQ(analysis().cus_cod, QStringList{"10110099"});
    EXPECT_EQ(analysis().cusupr_name.size(), 2);
  }
  struct Offline : tv::ConnectivitySource {
    bool online() const override { return false; }
  } offline;
  // Earlier loads have already been counted, so only the difference shows whether the offline call
  // sent anything.
  const int before = standIn().requestCount();
  {
    // The inner block bounds the seam's life. The object offline is declared outside it, so the
    // pointer stays valid as long as the seam exists.
    tv::ScopedSeam<tv::ConnectivitySource> seam(&offline);
    main->CustomsAll();
  }
  EXPECT_EQ(standIn().requestCount(), before);
  EXPECT_EQ(analysis().cus_cod, QStringList{"10110099"});
}

// Here ids and links come from the reply as they are, not from counting and code prefixes. Posts
// end in <br>, areas in <br2> and directorates in <br3>; the post's IDU 7 and the area's IDCU 7
// both name the directorate with IDU 7.
TEST_F(CustomsDirectory, OlderLoaderReadsItsThreeSections) {
  standIn().on("/log.php", "CUSTOMS",
               StandInReply::cp1251(
                   "<ID>5</ID><COD>10110030</COD><NAM>Пост</NAM><IDU>7</IDU><IDO>3</IDO><br>"
                   "<IDO>3</IDO><NAMO>Область</NAMO><CNRO>RUS</CNRO><IDCU>7</IDCU><CODO>10110000</CODO><br2>"
                   "<IDU>7</IDU><NAMU>ЦТУ</NAMU><CNRU>RUS</CNRU><CODU>10100000</CODU><br3>"));
  main->Customs();
  // value(0) returns an empty pair when there is no field, so a missing field fails the comparison
  // instead of reading past the end.
  EXPECT_EQ(standIn().lastRequest().fields.value(0), (QPair<QString, QString>{"CUSTOMS", "IDENT42"}));
  const auto& a = analysis();
  EXPECT_EQ(a.cus_id, QStringList{"5"});
  EXPECT_EQ(a.cus_upr, QStringList{"7"});
  EXPECT_EQ(a.cus_obl, QStringList{"3"});
  EXPECT_EQ(a.cusobl_name, QStringList{"Область"});
  EXPECT_EQ(a.cusobl_id_upr, QStringList{"7"});
  EXPECT_EQ(a.cusupr_cod, QStringList{"10100000"});
  EXPECT_EQ(a.cusupr_cnr, QStringList{"RUS"});
}
