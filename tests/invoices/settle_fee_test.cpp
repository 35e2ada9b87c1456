// Post settlement prices and the customs fee over a fixture scale.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>
#include <QUuid>

#include "app/Db.h"
#include "invoices/InvoiceSettle.h"

using namespace tv;

namespace {

// Arguments are positional, so a swapped pair of doubles still compiles. CSL and BNK act as
// percentages, the other numbers as amounts: in the first case below 10 turns a cost of 1000 into
// 900, while 50 is added as it stands.
SettleVariant variant(double csl, double svh, double bnk, double trs, double ads, double nlm, bool bnc) {
  SettleVariant v;
  v.CSL = csl;
  v.SVH = svh;
  v.BNK = bnk;
  v.TRS = trs;
  v.ADS = ads;
  v.NLM = nlm;
  v.BNC = bnc;
  return v;
}

}  // namespace

TEST(PostSettlement, WorkedVectors) {
  struct Case {
    const char* what;
    SettleVariant v;
    double cost, duty;
    // Compared in turn with discounted, vat, subtotal, bank and price, which the worked sums below
    // call m, l, W, o and h. The price is W + o - m, less the bank share of m when there is no
    // transfer: 1278 + 25.56 - 900 = 403.56.
    double m, vat, subtotal, bank, price;
  };
  const Case cases[] = {
      // m = 900, l = (100+900+50+20+30)*0.18 = 198, W = 900+198+100+50+30 = 1278, o = 25.56
      {"bank transfer", variant(10, 50, 2, 20, 30, 5, true), 1000, 100, 900, 198, 1278, 25.56, 403.56},
      // without the transfer a further 900*2/100 = 18 comes off
      {"no bank transfer", variant(10, 50, 2, 20, 30, 5, false), 1000, 100, 900, 198, 1278, 25.56, 385.56},
      // nothing but VAT: l = (50+500)*0.18 = 99, W = 649, h = 149
      {"bare variant", variant(0, 0, 0, 0, 0, 0, true), 500, 50, 500, 99, 649, 0, 149},
      // transport enters the VAT base only: l = (0+100+0+100+0)*0.18 = 36, W = 136, h = 36
      {"transport only in VAT", variant(0, 0, 0, 100, 0, 0, true), 100, 0, 100, 36, 136, 0, 36},
      // full discount: m = 0, l = 10*0.18 = 1.8, W = 11.8, o = 1.18, h = 12.98
      {"full discount", variant(100, 0, 10, 0, 0, 0, false), 1000, 10, 0, 1.8, 11.8, 1.18, 12.98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Settlement s = postSettlement(c.v, c.cost, c.duty);
    EXPECT_NEAR(s.discounted, c.m, 1e-9);
    EXPECT_NEAR(s.vat, c.vat, 1e-9);
    EXPECT_NEAR(s.subtotal, c.subtotal, 1e-9);
    EXPECT_NEAR(s.bank, c.bank, 1e-9);
    EXPECT_NEAR(s.price, c.price, 1e-9);
  }
}

// The cash amount NLM enters only here; the first case above has the same variant and its price
// leaves the 5 out. A net weight of 0 gives an empty optional instead of a division by zero.
TEST(PostSettlement, PerKilogramAddsCashAndDividesAndLeavesZeroNetEmpty) {
  const SettleVariant v = variant(10, 50, 2, 20, 30, 5, true);
  EXPECT_NEAR(*postSettlementPerKg(v, 1000, 100, 2), 204.28, 1e-9);  // (403.56 + 5) / 2
  EXPECT_FALSE(postSettlementPerKg(v, 1000, 100, 0).has_value());
}

TEST(PostSettlement, VariantRecordsAndPairsInLoopOrder) {
  TCompAdd a;
  a.IPT = "7";
  a.IDC = "a";
  a.NAM = "Основной";
  // Comma and point both serve as the decimal mark, and empty text counts as 0.
  a.CSL = "2,5";
  a.SVH = "100.5";
  a.BNK = "";
  a.NLM = "abc";  // no number: 0
  a.BNC = true;
  // The copies keep the numbers and the post, so a and b belong to post 7 and only c moves to post
  // 9.
  TCompAdd b = a;
  b.IDC = "b";
  b.NAM = "Второй";
  TCompAdd c = a;
  c.IPT = "9";
  c.IDC = "c";
  c.NAM = "Чужой";
  const SettleVariant v = SettleVariant::fromRecord(a);
  EXPECT_DOUBLE_EQ(v.CSL, 2.5);
  EXPECT_DOUBLE_EQ(v.SVH, 100.5);
  EXPECT_DOUBLE_EQ(v.BNK, 0);
  EXPECT_DOUBLE_EQ(v.NLM, 0);
  EXPECT_TRUE(v.BNC);

  // posts 9 then 7; variant b chosen before a; post 5 is not in the post list
  const QVector<SettlePair> pairs =
      settlementPairs({"9", "7", "5"}, {a, b, c}, {"b", "a", "c"}, {"", "7", "9"});
  // postOrder is the place in the first list and postIndex the place in the fourth, so post 9 has
  // 0 and 2.
  ASSERT_EQ(pairs.size(), 3);
  EXPECT_EQ(pairs[0].variantName, "Чужой");
  EXPECT_EQ(pairs[0].postOrder, 0);
  EXPECT_EQ(pairs[0].postIndex, 2);
  EXPECT_EQ(pairs[1].variantName, "Основной");  // record order first, then the chosen entries
  EXPECT_EQ(pairs[2].variantName, "Второй");
  EXPECT_EQ(pairs[2].postOrder, 1);
  EXPECT_EQ(settlementPairs({"5"}, {a}, {"a"}, {"7"}, false).size(), 0);

  RequestsGlobals rq;
  // A leftover that loading must overwrite: record a sets no TRS, which reads as 0.
  rq.trans_post = 99;
  loadVariantInUse(rq, v);
  EXPECT_DOUBLE_EQ(rq.cost_cmp_post, 2.5);
  EXPECT_DOUBLE_EQ(rq.trans_post, 0);
  EXPECT_TRUE(rq.bank_chek_post);
  EXPECT_DOUBLE_EQ(variantInUse(rq).SVH, 100.5);
}

// Gives each test its own scale in memory, built from the program's schema and filled from the
// fixture file. The data last only as long as this connection.
class CustomsFee : public ::testing::Test {
 protected:
  void SetUp() override {
    name = QUuid::createUuid().toString();
    db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(":memory:");
    ASSERT_TRUE(db.open());
    // the table exactly as the nomenclature database's script makes it
    QFile schema(QStringLiteral(TV_SOURCE_DIR "/schema/local_base.sql"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    // Becomes true once one statement naming customsbor succeeds; exec stands before the || so
    // that later matching statements still run.
    bool made = false;
    for (const QString& st : Db::splitScript(QString::fromUtf8(schema.readAll())))
      if (st.contains("customsbor")) made = QSqlQuery(db).exec(st) || made;
    ASSERT_TRUE(made);
    QFile f(QStringLiteral(TV_SOURCE_DIR "/tests/fixtures/invoices_calc2/customsbor.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&f);
    while (!in.atEnd()) {
      const QString line = in.readLine().trimmed();
      if (line.isEmpty() || line.startsWith('#')) continue;
      QSqlQuery q(db);
      q.prepare("INSERT INTO customsbor (SummaRub, Sbor) VALUES (?, ?)");
      q.addBindValue(line.section(';', 0, 0).toDouble());
      q.addBindValue(line.section(';', 1, 1).toDouble());
      ASSERT_TRUE(q.exec());
    }
  }
  void TearDown() override {
    db.close();
    // The handle must let go of the connection before removeDatabase, or Qt warns that it is still
    // in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
  }
  QString name;
  QSqlDatabase db;
};

TEST_F(CustomsFee, TableOverTheScale) {
  struct Case {
    const char* what;
    double value;
    const char* currency;
    double usd, eur, fee;
  };
  // The band is found in roubles and its fee converted back to the invoice's currency: EUR 3000 at
  // 100 gives base 300000, fee 1550, result 15.5. A bound belongs to its own band, so 200000 still
  // costs 775.
  const Case cases[] = {
      {"USD 1000 at 90: base 90000, lowest band", 1000, "USD", 90, 100, 775.0 / 90},
      {"EUR 3000 at 100: base 300000", 3000, "EUR", 90, 100, 15.5},
      {"lower case currency", 3000, "eur", 90, 100, 15.5},
      {"exactly on a band bound", 200000, "RUB", 90, 100, 775},
      {"just above a bound", 200000.01, "RUB", 90, 100, 1550},
      {"rouble invoice on its own value", 1000000, "RUB", 90, 100, 3100},
      {"above every band", 20000000, "RUB", 90, 100, 0},
      {"other currency: base 0, lowest band unconverted", 1e9, "CNY", 90, 100, 775},
      {"no rates at all", 1000, "USD", 0, 0, 0},
      {"zero rate for the invoice currency", 1000, "USD", 0, 100, 0},
      {"zero euro rate", 1000, "EUR", 90, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(customsFee(c.value, c.currency, c.usd, c.eur, db), c.fee, 1e-9);
  }
}

TEST_F(CustomsFee, BaseInRoublesAndAScaleThatCannotBeReadIsAnError) {
  EXPECT_DOUBLE_EQ(feeBase(1000, "USD", 90, 100), 90000);
  EXPECT_DOUBLE_EQ(feeBase(10, "EUR", 90, 100), 1000);
  EXPECT_DOUBLE_EQ(feeBase(10, "RUB", 90, 100), 10);
  EXPECT_DOUBLE_EQ(feeBase(10, "KZT", 90, 100), 0);
  // A fee of 0 is a regular result above the last band, so an unreadable scale has to throw rather
  // than look like one.
  ASSERT_TRUE(QSqlQuery(db).exec("DROP TABLE customsbor"));
  try {
    customsFee(1000, "USD", 90, 100, db);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Не удалось прочитать шкалу таможенных сборов"));
  }
}
