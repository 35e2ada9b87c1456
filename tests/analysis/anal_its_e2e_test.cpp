// "Обработка" with "Анализ ИТС из статистики" on: the offices chosen in the settings
// window go into the statistics requests and give one set of columns each.
#include "analysis/CustomsCheckLists.h"
#include "analysis/FormAnalizIts.h"
#include "app/TaggedFile.h"
#include "invoices/invoice_e2e_env.h"

using namespace tv;
using namespace tv::test;

namespace {

// Runs the whole invoice processing with the statistics option on and checks that the offices
// saved in the settings file reach both the request and the result columns. SetUp loads a small
// customs directory into the shared analysis() object and registers the statistics reply. Each
// test then writes the settings file, opens an invoice, ticks the box and starts the processing,
// in that order.
class AnalizIts : public InvoiceE2E {
 protected:
  void SetUp() override {
    InvoiceE2E::SetUp();
    qputenv("TARVELIN_DATA_ROOT", dir.path().toLocal8Bit());
    shell().start.pathuser = "/Brelmond";
    auto rec = [](const QString& cod, const QString& nam) {
      return "<COD>" + cod + "</COD><NAM>" + nam + "</NAM><CNR>RUS</CNR><br>";
    };
    CustomsDirectory d = customs::parseAll(rec("10100000", "ЦТУ") + rec("10110000", "Московская") +
                                           rec("10110030", "Пост А") + rec("10110031", "Пост Б"));
    customs::deriveLinks(d);
    // Only the directory part of analysis() is replaced; its other fields keep their values.
    static_cast<CustomsDirectory&>(analysis()) = d;
    windows().FormAnalizIts = new TFormAnalizIts;
    s.on("/log.php", "ANMINRF2", StandInReply::text("<RI>1</RI><CI>0</CI><MN>3,5</MN><RIEND>"));
  }
  void TearDown() override {
    delete windows().FormAnalizIts;
    windows().FormAnalizIts = nullptr;
    // The object is shared by all tests of the program, so it goes back to its defaults.
    analysis() = AnalysisGlobals{};
    qunsetenv("TARVELIN_DATA_ROOT");
    InvoiceE2E::TearDown();
  }
  // The statistics batch that "Обработка" sent.
  QString statisticsBatch() {
    for (const StandInRequest& r : s.requests())
      if (r.key() == "ANMINRF2") return r.field("mas_tnved");
    return QString();
  }
};

}  // namespace

TEST_F(AnalizIts, TwoCheckedPostsGiveTheirPrefixesAndTwoColumnSets) {
  // The ids alone mark the choice: 0 and 1 are the positions of the two posts in the directory,
  // while names and codes are left empty.
  ASSERT_TRUE(
      tagged::writeLines(TFormAnalizIts::settingsFilePath(),
                         {"<CHK><PST><NAME></NAME><CODS></CODS><ID>0#1#</ID></PST><OBL><NAME></NAME><CODS>"
                          "</CODS><ID>0#</ID></OBL><UPR><NAME></NAME><CODS></CODS><ID>0#</ID></UPR></CHK>",
                          "<BASE>RUS</BASE>", "<BRN>0</BRN>"}));
  open(writeInvoice(QStringLiteral("Счет.xlsx")));
  setBox(w.CBAnalizIts, true);
  w.ProcessBut->click();
  // Trailing zeros are cut to make a prefix: 10110030 becomes 1011003, while 10110031 stays whole.
  EXPECT_EQ(analysis().cus_calc_its, "1011003#10110031#");
  EXPECT_EQ(analysis().cus_name_its, "Пост А#Пост Б#");
  const QString batch = statisticsBatch();
  EXPECT_TRUE(batch.contains("#1011003#|")) << batch.toStdString();
  EXPECT_TRUE(batch.contains("#10110031#|")) << batch.toStdString();
  EXPECT_GT(column(QStringLiteral("ИТС РФ+ (Пост А)")), 0);
  EXPECT_GT(column(QStringLiteral("ИТС РФ+ (Пост Б)")), 0);
  EXPECT_EQ(column(QStringLiteral("ИТС РФ+ (Все)")), 0);
}

TEST_F(AnalizIts, NothingChosenGivesOneSetForAll) {
  // Without the CHK line no office is chosen, so the prefixes are empty and a single column set
  // covers all.
  ASSERT_TRUE(tagged::writeLines(TFormAnalizIts::settingsFilePath(), {"<BASE>RUS</BASE>"}));
  open(writeInvoice(QStringLiteral("Счет.xlsx")));
  setBox(w.CBAnalizIts, true);
  w.ProcessBut->click();
  EXPECT_EQ(analysis().cus_calc_its, "");
  EXPECT_GT(column(QStringLiteral("ИТС РФ+ (Все)")), 0);
  EXPECT_EQ(column(QStringLiteral("ИТС РФ+ (Пост А)")), 0);
  EXPECT_FALSE(statisticsBatch().isEmpty());
}
