// The client tab as the program's own start leaves it: the windows made in their order,
// the start-up exchange loading the posts and their settlements from the stand-in, then
// a client book opened, a post ticked and "Обработка" run.
#include <QLineEdit>
#include <QListWidget>

#include "app/Shutdown.h"
#include "app/Windows.h"
#include "invoice_e2e_env.h"

using namespace tv;
using namespace tv::test;

namespace {

QString postRecord(const QString& name, const QString& id, const QString& email) {
  return "<NP>" + name + "</NP><KP></KP><PP></PP><AP></AP><EP>" + email + "</EP><ID>" + id +
         "</ID><TW></TW><DLT>0</DLT><br>";
}

class RealStart : public InvoiceE2E {
 protected:
  void SetUp() override {
    prepareRun();
    // the program's own chooser is made with the other windows
    windows().FormSelectIts = nullptr;
    s.on("/log.php", "ZAPPS",
         StandInReply::cp1251(postRecord("Пост А", "P1", "a@x") + postRecord("Пост Б", "P2", "b@x")));
    s.on("/log.php", "ZAPCL",
         StandInReply::cp1251(
             "<NC>Клиент</NC><PC></PC><AC></AC><EC></EC><ID>7</ID><NS></NS><DLT>0</DLT><br>"));
    s.on(
        "/log.php", "CompPostReadAll",
        StandInReply::cp1251("<IPT>P1</IPT><DEL>0</DEL><NAM>Безнал</NAM><CSL>0</CSL><SVH>50</SVH><BNK>1</BNK>"
                             "<TRS>0</TRS><ADS>0</ADS><NLM>10</NLM><IDC>C1</IDC><BNC>1</BNC><br>"));
  }
  void TearDown() override {
    if (started_) {
      if (w.isVisible()) w.close();
      windows().FormMain = nullptr;  // the fixture owns the main window
      waitFor([] { return runningWorkerCount() == 0; }, 5000);
      destroyWindows();
      resetShutdownForTests();
    }
    InvoiceE2E::TearDown();
  }
  // The program's start: the main window's creation step, the other windows, the first
  // show with its start-up exchange. Whatever that exchange could not load, the start goes
  // on without a second run.
  void start() {
    resetShutdownForTests();
    shell().start.hMutex = nullptr;
    windows().FormMain = &w;
    ASSERT_TRUE(w.FormCreate());
    s.useAsService();
    createOtherWindows();
    started_ = true;
    ui.enqueueAnswer(UiNo);
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.startFinished(); }, 60000));
  }
  bool started_ = false;
};

}  // namespace

TEST_F(RealStart, APostTickedOnTheClientTabGetsItsAgreedPricesAndSettlements) {
  start();
  showTab(w.TabSheet4);
  ASSERT_EQ(w.CLPost->count(), 2) << "the posts the start-up loaded";
  EXPECT_EQ(w.CLPost->item(0)->text(), QStringLiteral("Пост А"));
  EXPECT_EQ(w.CLPost->item(1)->text(), QStringLiteral("Пост Б"));

  its["P1"][3] = itsRec("1", "12,5", "Work");
  open(writeInvoice(QStringLiteral("Счет.xlsx")));
  checkPost(0);
  ASSERT_EQ(w.CLCompAdd->count(), 1);
  EXPECT_EQ(w.CLCompAdd->item(0)->text(), QStringLiteral("Безнал[Пост А]"));
  checkVariant(0);
  EXPECT_TRUE(w.CheckStp->isChecked()) << "a settlement variant turns the settlement columns on";
  w.EditStp->setText(QStringLiteral("10"));
  setBox(w.CKBIts, true);
  setBox(w.CheckEx, true);
  w.ProcessBut->click();

  EXPECT_FALSE(ui.texts("inform").join('|').contains(QStringLiteral("Нет выбранного поста")));
  EXPECT_TRUE(w.CKBIts->isChecked()) << "the agreed prices stay on";
  const int its = column(QStringLiteral("ИТС2+ [Пост А]")), stp = column(QStringLiteral("СТП2+ (Безнал)"));
  ASSERT_GT(its, 0);
  ASSERT_GT(stp, 0);
  EXPECT_EQ(grid(its, 3), QStringLiteral("12,5"));
  EXPECT_FALSE(grid(stp, 3).isEmpty());
  EXPECT_EQ(column(QStringLiteral("ИТС2+ [Пост Б]")), 0) << "only the ticked post";
}

namespace {

class AgreedPriceVat : public InvoiceE2E {};

}  // namespace

// Without the client-price calculation the agreed-price columns take each row's VAT rate;
// a row whose code has none keeps the previous row's, and the workbook holds the rate its
// formula multiplies by.
TEST_F(AgreedPriceVat, EachRowsRateReachesTheAgreedPriceVat) {
  {
    QSqlQuery q(Db::connection(DbFile::Base));
    ASSERT_TRUE(q.exec("UPDATE codstnved SET nds='0' WHERE codtnved='8501100000'"));
    ASSERT_TRUE(q.exec("UPDATE codstnved SET nds='10' WHERE codtnved='8471600000'"));
    ASSERT_TRUE(
        q.exec("INSERT INTO codstnved (codtnved, infotnved, stavka, stavka_work, date_begin, date_end, nds) "
               "VALUES ('8544420000','кабели','10','','','','')"));
  }
  its["P1"][3] = itsRec("1", "12,5", "Work");  // net 10: cost 125, duty 5 % 6,25
  its["P1"][5] = itsRec("2", "10", "Work");    // net 4: cost 40, duty 10 % 4
  its["P1"][6] = itsRec("3", "5", "Work");     // net 2: cost 10, duty 7 % 0,7
  its["P1"][7] = itsRec("4", "2", "Work");     // net 2,5: cost 5, duty 10 % 0,5
  const QString path = writeInvoice(QStringLiteral("Счет.xlsx"));
  open(path);
  w.clientGrid->setCell(1, 7, QStringLiteral("8544420000"));  // a code without a VAT rate
  setBox(w.CheckEx, true);
  setBox(w.CBClientCost, false);
  checkPost(0);
  setBox(w.CKBIts, true);
  w.ProcessBut->click();
  ASSERT_EQ(ui.count("inform"), 0) << ui.texts("inform").join("|").toStdString();

  const int rate = column(QStringLiteral("НДС ставка2+")), vat = column(QStringLiteral("Платеж НДС2+"));
  ASSERT_GT(rate, 0);
  ASSERT_GT(vat, 0);
  struct Row {
    int row;
    const char* rate;
    const char* vat;
  } rows[] = {{3, "20", "26,25"}, {5, "0", "0,0"}, {6, "10", "1,07"}, {7, "10", "0,55"}};
  excel::Workbook out = excel::Workbook::open(dir.filePath(QStringLiteral("Счет_tmp.xlsx")));
  excel::Worksheet& sh = out.activeSheet();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(grid(rate, r.row), QString::fromUtf8(r.rate));
    EXPECT_EQ(grid(vat, r.row), QString::fromUtf8(r.vat));
    EXPECT_TRUE(sh.value(r.row, rate).isNumber());
    EXPECT_DOUBLE_EQ(sh.value(r.row, rate).toDouble(), QString::fromUtf8(r.rate).toDouble());
  }
}

// A nomenclature that cannot be read ends the run with one Russian error; nothing is
// saved and no row is told its duty is missing.
TEST_F(AgreedPriceVat, AFailedNomenclatureQueryStopsTheRun) {
  const QString path = writeInvoice(QStringLiteral("Счет.xlsx"));
  open(path);
  {
    QSqlQuery q(Db::connection(DbFile::Base));
    ASSERT_TRUE(q.exec("DROP TABLE codstnved"));
  }
  setBox(w.CBClientCost, true);
  setBox(w.CheckEx, true);
  const QString work = dir.filePath(QStringLiteral("Счет_tmp.xlsx"));
  const QByteArray before = fileHash(work);
  w.ProcessBut->click();
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_TRUE(ui.texts("inform").first().contains(QStringLiteral("базы ТН ВЭД")));
  EXPECT_FALSE(w.PanelInfo->text().startsWith(QStringLiteral("Обработка завершена")));
  EXPECT_EQ(fileHash(work), before) << "the working copy is left as it was";
  EXPECT_EQ(column(QStringLiteral("Коментарий+")) > 0 &&
                grid(column(QStringLiteral("Коментарий+")), 3).contains(QStringLiteral("пошлина не найдена")),
            false);
  EXPECT_TRUE(w.ProcessBut->isEnabled()) << "the tab is usable again";
}
