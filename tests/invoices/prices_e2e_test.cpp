// Agreed prices through a whole run with two posts: outdated, one current among several,
// two current with the chooser driven offscreen, a price with a blank inside, a post
// without records; the request books they fill; risks, settlement columns and totals.
#include <QLabel>

#include "common/FieldScrambler.h"
#include "invoice_e2e_env.h"
#include "invoices/InvoicePricesRequest.h"
#include "requests/RequestBookGrid.h"
#include "requests/RequestBooks.h"

using namespace tv;
using namespace tv::test;

namespace {

class PricesE2E : public InvoiceE2E {
 protected:
  void SetUp() override {
    InvoiceE2E::SetUp();
    its["P1"][3] = itsRec("1", "12,5", "Over");
    its["P1"][5] = itsRec("2", "10", "Over") + itsRec("3", "11", "Work") + itsRec("4", "12", "Over");
    its["P1"][6] = itsRec("5", "20", "Work") + itsRec("6", "30", "Work");
    its["P1"][7] = itsRec("7", "1 250,5", "Work");
    its["P2"][3] = itsRec("8", "9", "Work");
  }
  // Runs with both posts; `onChooser` acts on the chooser each time it shows.
  void run(const std::function<void()>& onChooser) {
    open(writeInvoice(QStringLiteral("Счет.xlsx")));
    setBox(w.CBClientCost, true);
    setBox(w.CheckEx, true);
    checkPost(0);
    checkPost(1);
    setBox(w.CKBIts, true);
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [&] {
      if (!chooser.isVisible()) return;
      ++chooserOpened;
      onChooser();
    });
    t.start(10);
    w.ProcessBut->click();
    ASSERT_EQ(ui.count("inform"), 0) << ui.texts("inform").join("|").toStdString();
  }
  // The codes of a request book's rows, as its tables hold them.
  static QStringList codes(int book) {
    QStringList out;
    for (int r = 2; r <= requests().new_zapros_cnt.value(book); ++r)
      out << requestBookRows().row(r, book).zapros_tnved;
    return out;
  }
  int chooserOpened = 0;
};

}  // namespace

TEST_F(PricesE2E, EachCaseOfAgreedPricesAndTheRequestBooks) {
  QString offered;
  run([&] {
    offered = chooser.windowTitle();
    chooser.StringGrid1->setCurrentCell(1, 1);
    chooser.StringGrid1Click();
    chooser.SelectButClick();
  });
  EXPECT_EQ(chooserOpened, 1);
  EXPECT_EQ(offered, QStringLiteral("Код ТНВЭД: [8471600000] Пост: [Пост А]"));
  const int a = column(QStringLiteral("ИТС2+ [Пост А]")), b = column(QStringLiteral("ИТС2+ [Пост Б]"));
  const int kom = column(QStringLiteral("Коментарий+"));
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(grid(a, 3), QStringLiteral("12,5"));
  EXPECT_TRUE(grid(kom, 3).contains(QStringLiteral("ИТС2 УСТАРЕЛ [Пост А]")));
  EXPECT_EQ(grid(a, 5), QStringLiteral("11"));  // the one current of three, no chooser
  EXPECT_EQ(grid(a, 6), QStringLiteral("30"));  // the chooser's pick
  EXPECT_EQ(grid(a, 7), QStringLiteral("1250,5"));
  EXPECT_TRUE(grid(kom, 7).contains(QStringLiteral(" ТРЕБУЕТ ВНИМАНИЕ [Пост А]:1 250,5")));
  EXPECT_EQ(grid(b, 3), QStringLiteral("9"));
  EXPECT_TRUE(grid(kom, 5).contains(QStringLiteral(" НЕ НАЙДЕН ИТС2 [Пост Б]")));
  // the country note of the preparation pass, once per chosen post
  EXPECT_EQ(grid(kom, 4).count(QStringLiteral("НЕ НАЙДЕН ID страны [Марс]")), 2);

  // one request book per post; the rows without a usable price and with a duty
  ASSERT_TRUE(requestbooks::bookGrid(&w, 0));
  ASSERT_TRUE(requestbooks::bookGrid(&w, 1));
  ASSERT_EQ(requestbooks::bookCount(), 2);
  EXPECT_EQ(codes(0), QStringList{"8471300000"});  // outdated row 3 only
  EXPECT_EQ(codes(1), (QStringList{"8501100000", "8471600000", "8471300000"}));

  // the agreed price's cost and the cached formula in the working copy
  excel::Workbook out = excel::Workbook::open(inv().file_excel);
  excel::Worksheet& sh = out.activeSheet();
  EXPECT_DOUBLE_EQ(sh.value(6, a).toDouble(), 30);
  EXPECT_EQ(sh.formula(6, a + 1), "=C6*" + invoice::InvoiceRun::L(a, 6));
  EXPECT_DOUBLE_EQ(sh.value(6, a + 1).toDouble(), 60);
}

TEST_F(PricesE2E, ClosingTheChooserKeepsThePresetRow) {
  // the chooser's selected row persists between openings: the second record is preset
  chooser.fill(parseItsRecords(itsRec("5", "20", "Work") + itsRec("6", "30", "Work")), "8471600000", 0);
  chooser.StringGrid1->setCurrentCell(1, 0);
  run([&] { chooser.reject(); });
  EXPECT_EQ(chooserOpened, 1);
  EXPECT_EQ(grid(column(QStringLiteral("ИТС2+ [Пост А]")), 6), QStringLiteral("30"));
}
