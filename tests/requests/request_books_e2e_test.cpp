// "Обработка" with three chosen posts leaves one request book per post on the requests
// tab; "Закрыть" closes them, and the next run makes its pages again.
#include <QTabWidget>
#include <QTableView>

#include "invoices/invoice_e2e_env.h"
#include "requests/PostTemplates.h"
#include "requests/RequestBookGrid.h"
#include "requests/RequestBooks.h"
#include "support/WorkbookOracle.h"

using namespace tv;
using namespace tv::test;

namespace {

// Drives the main window from an invoice workbook to finished request books, with the documents
// folder redirected to the fixture's directory. The fixture adds a third post and prices for the
// first one, run() opens the invoice, ticks the posts and presses the button, and the tests
// compare page titles and grid cells with the shared request state. Remembered templates must be
// stored before run(), because the books are laid out during it.
struct RootIn : DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};

class RequestBooksE2E : public InvoiceE2E {
 protected:
  void SetUp() override {
    InvoiceE2E::SetUp();
    rootSource.root = dir.path();
    auto& l = lists();
    l.id_post_combo << QStringLiteral("P3");
    l.name_post_combo << QStringLiteral("Пост В");
    l.email_post_combo << QString();
    // Passing the list widget to the constructor appends the item and gives the list its
    // ownership; setting a check state gives the row its check box. Its position must match the
    // entries just added to the combo lists, since run() ticks posts 0 to 2 by index.
    auto* item = new QListWidgetItem(QStringLiteral("Пост В"), w.CLPost);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    its["P1"][3] = itsRec("1", "12,5", "Work");
    its["P1"][5] = itsRec("3", "11", "Work");
    its["P1"][6] = itsRec("5", "20", "Work");
    its["P1"][7] = itsRec("7", "15", "Work");
  }
  void run() {
    open(writeInvoice(QStringLiteral("Счет.xlsx")));
    setBox(w.CheckEx, true);
    for (int i = 0; i < 3; ++i) checkPost(i);
    setBox(w.CKBIts, true);
    w.ProcessBut->click();
    ASSERT_EQ(ui.count("inform"), 0) << ui.texts("inform").join("|").toStdString();
  }
  // A template of a post whose workbook has the header row `header`, remembered for it.
  void rememberTemplate(const QString& postId, const QStringList& header, int codeCol) {
    QSqlQuery q(db());
    q.prepare("INSERT INTO ShablonsPost(IdPost,ShablonNames,DelTrue) VALUES (?,?,0)");
    q.addBindValue(postId);
    q.addBindValue("Шаблон " + postId);
    ASSERT_TRUE(q.exec());
    // The id is read before q is prepared again for the next statement. It also goes into the file
    // name, so FileExcel can be filled only by the later UPDATE: id 7 gives exlpost7.xlsx.
    const QString id = q.lastInsertId().toString();
    q.prepare(
        "INSERT INTO ShablonsCols(IdShablonPost,IdDetails,ValueDetails,TextDatail) VALUES (?,1,?,'Код')");
    q.addBindValue(id.toLongLong());
    q.addBindValue(codeCol);
    ASSERT_TRUE(q.exec());
    const QString file = "exlpost" + id + ".xlsx";
    QDir().mkpath(posttpl::templateFolder());
    excel::Workbook b = excel::Workbook::create();
    for (int c = 0; c < header.size(); ++c) b.activeSheet().setEntered(1, c + 1, header[c]);
    b.saveAs(posttpl::templateFolder() + "/" + file);
    q.prepare("UPDATE ShablonsPost SET FileExcel=? WHERE Id=?");
    q.addBindValue(file);
    q.addBindValue(id.toLongLong());
    ASSERT_TRUE(q.exec());
    requests().SaveWorkPost.append({postId, 0, id});
  }
  RootIn rootSource;
  // Declared after rootSource, so it is destroyed first, while the object it points to still
  // exists.
  ScopedSeam<DataRootSource> rootSeam{&rootSource};
};

}  // namespace

TEST_F(RequestBooksE2E, OneBookPerPostAndClosing) {
  run();
  ASSERT_EQ(w.PageControl4->count(), 3);
  EXPECT_EQ(w.PageControl4->tabText(0), "Книга [Пост А]");
  EXPECT_EQ(w.PageControl4->tabText(1), "Книга [Пост Б]");
  EXPECT_EQ(w.PageControl4->tabText(2), "Книга [Пост В]");
  const BookGrid g0 = requestbooks::bookGrid(&w, 0), g1 = requestbooks::bookGrid(&w, 1),
                 g2 = requestbooks::bookGrid(&w, 2);
  ASSERT_TRUE(g0 && g1 && g2);
  // Book 0 uses the form's own grid, while further books get grids named after their index. That
  // is why closing below still leaves one page.
  EXPECT_EQ(g0.view->objectName(), "SGMainSvh");
  EXPECT_EQ(g1.view->objectName(), "mySG1");
  EXPECT_EQ(g2.view->objectName(), "mySG2");
  EXPECT_EQ(w.PageControl4->widget(2)->findChild<QTableView*>("mySG2"), g2.view);
  // post A has current prices for every row: its book stays without rows and layout
  EXPECT_EQ(requests().new_zapros_cnt.value(0), 1);
  EXPECT_FALSE(requests().new_zapros_bol.value(0));
  EXPECT_EQ(g0.model->cell(2, 1), "");
  // post C has no prices: every row with a duty is asked for
  ASSERT_GE(requests().new_zapros_cnt.value(2), 3);
  // Default headings for a post with no template; the trailing spaces in two of them are part of
  // the comparison.
  const QStringList headers = {"№",
                               "КОД ТН ВЭД ТС ",
                               "НАИМЕНОВАНИЕ ТОВАРА",
                               "МАРКА / БРЕНД",
                               "ОПИСАНИЕ ГРУППЫ",
                               "ПРОИЗВОДИТЕЛЬ",
                               "СТРАНА",
                               "ВАЛЮТА",
                               "ЕДИНИЦА ИЗМЕРЕНИЯ",
                               "ПРИЗНАК СЕЗОННОСТИ",
                               "Согласованный уровень импортных цен "};
  for (int c = 1; c <= 11; ++c) EXPECT_EQ(g2.model->cell(c, 1), headers[c - 1]) << c;
  EXPECT_EQ(g2.model->cell(1, 0), "1 [A]");
  EXPECT_EQ(g2.model->cell(2, 2), requestBookRows().row(2, 2).zapros_tnved);
  EXPECT_EQ(g2.model->cell(1, 2), "1");
  // new_zapros_cnt counts the heading row along with the requests, and the grid adds its fixed row
  // 0: three requests give a count of 4 and 5 grid rows.
  EXPECT_EQ(g2.model->RowCount(), requests().new_zapros_cnt.value(2) + 1);

  // click() does nothing on a disabled button, so it is enabled by hand first.
  w.ButtCloseSh->setEnabled(true);
  w.ButtCloseSh->click();
  EXPECT_EQ(w.PageControl4->count(), 1);
  EXPECT_EQ(w.PageControl4->tabText(0), "Книга");
  EXPECT_EQ(requestbooks::bookCount(), 0);
  EXPECT_EQ(w.findChild<QTableView*>("mySG1"), nullptr);

  run();
  EXPECT_EQ(w.PageControl4->count(), 3);
  EXPECT_TRUE(requestbooks::bookGrid(&w, 1));
}

TEST_F(RequestBooksE2E, RememberedTemplatesLayTheBooksOut) {
  w.ShablonComboPost();
  rememberTemplate("P2", {"№ п/п", "Товар", "Код товара"}, 3);
  rememberTemplate("P3", {"№", "Код ТН ВЭД"}, 2);
  run();
  const BookGrid g1 = requestbooks::bookGrid(&w, 1), g2 = requestbooks::bookGrid(&w, 2);
  ASSERT_TRUE(g1 && g2);
  ASSERT_GE(requests().new_zapros_cnt.value(1), 2);
  EXPECT_EQ(g1.model->cell(3, 1), "Код товара");  // the template's header row
  // The code goes where the template puts it: P2 has it in column 3, so the first request of book
  // 1 appears at (3, 2). The count of at least 2 asserted above ensures that row 2 holds a
  // request.
  EXPECT_EQ(g1.model->cell(3, 2), requestBookRows().row(2, 1).zapros_tnved);
  EXPECT_EQ(g1.model->cell(1, 2), "1");
  EXPECT_EQ(g2.model->cell(2, 1), "Код ТН ВЭД");
  EXPECT_EQ(g2.model->cell(2, 2), requestBookRows().row(2, 2).zapros_tnved);
  EXPECT_FALSE(requests().fileexcel_global.value(1).isEmpty());
  EXPECT_EQ(requests().Tab_index, 0);
}
