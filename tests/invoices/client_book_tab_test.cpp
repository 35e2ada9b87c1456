// The client tab of the main window: "Открыть файл" with its template found, the
// working copy, the sums; an unreadable file; "Новый"; "Закрыть"; a drop or "Закрыть"
// while a book is loading.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/Windows.h"
#include "client_book_env.h"
#include "common/Cp1251.h"
#include "common/Seams.h"
#include "invoices/ClientGrid.h"
#include "invoices/ClientTemplates.h"
#include "invoices/InvoiceGlobals.h"
#include "invoices/InvoiceOptions.h"
#include "requests/RequestsGlobals.h"
#include "support/StandIn.h"

using namespace tv;

namespace {

// Builds the client tab in a fresh environment and gives the tests an invoice file, a matching
// template and a way to open a book. A test saves the template before it opens a file, because the
// lookup happens while the book is opened. The parts fit together by content: the template's
// header texts stand in row 2 of the invoice, and its country number points into the list filled
// in SetUp.
class ClientBookTab : public test::ClientEnv {
 protected:
  void SetUp() override {
    // The base set-up comes first, and ComboBox2 can be filled only once the tab is built. The
    // countries are appended after the entry at index 0, which means no country.
    test::ClientEnv::SetUp();
    w.BuildClientTab();
    w.ComboBox2->addItems({QStringLiteral("Германия (DE)"), QStringLiteral("Китай (CN)")});
  }
  // A tab-separated invoice: title row, header row, three goods rows.
  QString writeInvoice(const QString& name) {
    // The third goods row has a nine-digit code, so it counts neither as a data row nor in the
    // weight sums. The weights mix decimal point and comma.
    const QString path = dir.path() + "/" + name;
    QFile f(path);
    // EXPECT, because ASSERT can only be used in a function that returns void. The file is closed
    // when f goes out of scope, before a test opens it.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        cp1251::encode(QStringLiteral("Инвойс № 15\t\t\t\n"
                                      "Код ТН ВЭД\tНаименование товара\tВес нетто, кг\tВес брутто\n"
                                      "8471 30 000 0\tНоутбук\t1.5\t1 234.5\n"
                                      "8471600000\tМышь\t0,25\t3\n"
                                      "847160000\tКабель\t7\t7\n")));
    return path;
  }
  // A template of client "42" whose header texts stand in row 2 of that invoice.
  void saveTemplate(int countryColumn = 0) {
    clienttpl::SaveInput in;
    in.name = QStringLiteral("Основной");
    in.clientId = "42";
    in.roles.col_tnved = 1;
    // The txt_ texts need only be part of a header cell: "Код ТН" matches "Код ТН ВЭД", "нетто"
    // matches "Вес нетто, кг".
    in.roles.txt_tnved = QStringLiteral("Код ТН");
    in.roles.col_tninfo = 2;
    in.roles.txt_tninfo = QStringLiteral("Наименование");
    in.roles.col_netto = 3;
    in.roles.txt_netto = QStringLiteral("нетто");
    in.roles.col_brutto = 4;
    in.roles.txt_brutto = QStringLiteral("брутто");
    in.roles.col_cou = countryColumn;
    // An index into ComboBox2. With countryColumn 0 it is the only country the processing gate
    // gets.
    in.fileCountry = 2;
    in.currency = 0;
    ASSERT_EQ(clienttpl::saveTemplate(db(), in, Clock::now()).kind, clienttpl::SaveKind::Inserted);
  }
  void open(const QString& path) {
    // The queued path is the answer to the file dialog. The click handler returns only when the
    // book is loaded or refused, so a test can check the result at once.
    ui.enqueueOpenFile(path);
    w.OpenButtonClick();
  }
  ClientGridModel& grid() { return *w.clientGrid; }
  TFormMain& w = window();
};

}  // namespace

TEST_F(ClientBookTab, OpenFindsTemplateSumsWeightsAndWorksOnTheCopy) {
  saveTemplate();
  const QString path = writeInvoice("Счет.txt");
  open(path);
  auto& g = inv();
  EXPECT_EQ(g.frst_file_excel, path);
  EXPECT_EQ(g.file_excel, dir.path() + "/Счет_tmp.txt");
  EXPECT_TRUE(QFile::exists(g.file_excel));
  EXPECT_EQ(w.PanelInfo->text(), "Файл загружен: " + g.file_excel);
  EXPECT_EQ(w.PageControl2->tabText(0), QStringLiteral("Счет (") + path + ")");
  // Five lines and four columns in the file; the grid is one larger each way for its header row
  // and column 0.
  EXPECT_EQ(g.row_next, 5);
  EXPECT_EQ(g.col_next, 4);
  EXPECT_EQ(grid().ColCount(), 5);
  EXPECT_EQ(grid().RowCount(), 6);
  // data rows and the code typed with blanks
  EXPECT_EQ(w.PanelFrs->text(), "пер.: 3");
  EXPECT_EQ(w.PanelLst->text(), "пос.: 4");
  EXPECT_EQ(grid().cell(1, 3), "8471300000");
  // the template: roles, the file country, its name
  EXPECT_EQ(g.idclient_global, "42");
  EXPECT_EQ(g.shablon_name, QStringLiteral("Основной"));
  EXPECT_EQ(g.col_netto, 3);
  EXPECT_EQ(w.ComboBox2->currentIndex(), 2);
  EXPECT_EQ(w.EditShablon->text(), QStringLiteral("(Основной)"));
  EXPECT_TRUE(w.ButtSave->isEnabled());
  EXPECT_TRUE(w.ProcessBut->isEnabled());  // a code column and a file country
  // headers
  EXPECT_EQ(grid().cell(0, 0), "0");
  EXPECT_EQ(grid().cell(1, 0), "1[A] Код ТНВЭД");
  EXPECT_EQ(grid().cell(3, 0), "3[C] Нетто");
  // Model sections count from 0 and leave out the grid's header row and column: section 3 is grid
  // column 4, vertical section 1 is grid row 2.
  EXPECT_EQ(w.clientGrid->headerData(3, Qt::Horizontal).toString(), "4[D] Брутто");
  EXPECT_EQ(w.clientGrid->headerData(1, Qt::Vertical).toString(), "2");
  // weights of the two code rows, the nine-digit row left out
  EXPECT_EQ(w.EditSumNetto->text(), "1,750");
  EXPECT_EQ(w.EditSumBrutto->text(), "1237,500");
  // The field takes over the net sum, 1,5 + 0,25, with three decimals; stp_input keeps the same
  // number without trailing zeros.
  EXPECT_EQ(w.EditStp->text(), "1,750");
  EXPECT_EQ(g.stp_input, "1,75");
  EXPECT_DOUBLE_EQ(g.bruto_sum_org, 1237.5);
  // Summing also rewrites the cell: the "1 234.5" of the file loses its blank and gets a decimal
  // comma.
  EXPECT_EQ(grid().cell(4, 3), "1234,5");
  // buttons of an opened book
  EXPECT_FALSE(w.OpenButton->isEnabled());
  EXPECT_FALSE(w.NewButton->isEnabled());
  EXPECT_TRUE(w.CloseButton->isEnabled());
  EXPECT_EQ(w.SGMainClient->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_FALSE(w.ProgressBar1->isVisible());
}

TEST_F(ClientBookTab, WithoutTemplateTheRolesAreClearedAndProcessingIsOff) {
  saveTemplate();
  inv().col_its = 9;  // left over from an earlier book
  const QString path = dir.path() + "/Другой.txt";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The first column holds a valid ten-digit code, so processing stays off for want of a code
  // column role, not of data rows.
  f.write(cp1251::encode(QStringLiteral("Артикул\tТовар\n0102030405\tБолт\n")));
  // Closed by hand, since f is still in scope while the book is read and buffered bytes might not
  // be in the file yet.
  f.close();
  open(path);
  EXPECT_EQ(inv().col_its, 0);
  EXPECT_TRUE(inv().idshabclient_global.isEmpty());
  EXPECT_TRUE(w.EditShablon->text().isEmpty());
  EXPECT_FALSE(w.ButtSave->isEnabled());
  EXPECT_FALSE(w.ProcessBut->isEnabled());
  EXPECT_EQ(w.EditSumNetto->text(), "0,000");
  EXPECT_EQ(grid().cell(1, 0), "1 [A]");
}

TEST_F(ClientBookTab, OpeningAWorkingCopyMakesNoFurtherCopy) {
  const QString path = writeInvoice("Счет_tmp.txt");
  open(path);
  EXPECT_EQ(inv().file_excel, path);
  EXPECT_EQ(QDir(dir.path()).entryList({"*.txt"}).size(), 1);
}

TEST_F(ClientBookTab, FailedWorkingCopyStopsTheBook) {
  saveTemplate();
  const QString path = writeInvoice("Счет.txt");
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/Счет_tmp.txt"));  // nothing can replace a folder
  open(path);
  const QString message = "Не удалось создать рабочую копию файла: " + dir.path() + "/Счет_tmp.txt";
  EXPECT_EQ(ui.texts("inform"), QStringList{message});
  EXPECT_EQ(w.PanelInfo->text(), message);
  EXPECT_TRUE(inv().file_excel.isEmpty());  // nothing works on an older copy
  EXPECT_EQ(inv().col_tnved, 0);
  EXPECT_TRUE(grid().cell(1, 3).isEmpty());
  EXPECT_FALSE(w.ProcessBut->isEnabled());
  EXPECT_TRUE(w.OpenButton->isEnabled());
  EXPECT_TRUE(w.CloseButton->isEnabled());
}

TEST_F(ClientBookTab, UnreadableFileLeavesAnEmptyGridAndOpenEnabled) {
  const QString path = dir.path() + "/broken.xlsx";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a workbook at all");
  f.close();
  open(path);
  EXPECT_EQ(w.PanelInfo->text(), "Ошибка открытия файла:" + path);
  EXPECT_TRUE(w.OpenButton->isEnabled());
  EXPECT_TRUE(w.CloseButton->isEnabled());
  EXPECT_FALSE(w.ProcessBut->isEnabled());
  for (int r = 0; r < grid().RowCount(); ++r)
    for (int c = 0; c < grid().ColCount(); ++c) EXPECT_TRUE(grid().cell(c, r).isEmpty());
  EXPECT_FALSE(QFile::exists(dir.path() + "/broken_tmp.xlsx"));
}

TEST_F(ClientBookTab, CancelledDialogChangesNothing) {
  w.OpenButtonClick();  // no file queued: the user cancelled
  EXPECT_TRUE(w.OpenButton->isEnabled());
  EXPECT_FALSE(w.CloseButton->isEnabled());
  EXPECT_EQ(ui.count("chooseOpenFile"), 1);
}

TEST_F(ClientBookTab, NewSheetThenCloseBackToTheEmptyState) {
  saveTemplate();
  open(writeInvoice("Счет.txt"));
  // Called directly, as the button itself is disabled while a book is open.
  w.NewButtonClick();
  EXPECT_EQ(inv().new_work_file, 1);
  EXPECT_TRUE(inv().file_excel.isEmpty());
  // Sizes include the header row and column, so data columns run from 1 to 99 and data rows from 1
  // to 999. Column 99 is CU, as 99 = 3 * 26 + 21.
  EXPECT_EQ(grid().ColCount(), 100);
  EXPECT_EQ(grid().RowCount(), 1000);
  EXPECT_EQ(grid().cell(1, 0), "1 [A]");  // plain headers, even over the template's columns
  EXPECT_EQ(grid().cell(99, 0), "99 [CU]");
  EXPECT_EQ(grid().cell(0, 999), "999");
  EXPECT_TRUE(grid().cell(1, 3).isEmpty());
  // Without a code column the gate stays shut, whatever file country is chosen.
  EXPECT_EQ(inv().col_tnved, 0);
  EXPECT_EQ(inv().col_netto, 3);  // the other roles stay
  EXPECT_FALSE(w.ProcessBut->isEnabled());
  EXPECT_TRUE(w.CloseButton->isEnabled());
  EXPECT_FALSE(w.OpenButton->isEnabled());

  w.CloseButtonClick();
  EXPECT_EQ(inv().new_work_file, 0);
  EXPECT_EQ(w.PanelFrs->text(), "пер.: 0");
  EXPECT_EQ(w.PanelLst->text(), "пос.: 0");
  EXPECT_EQ(w.PageControl2->tabText(0), "Книга");
  EXPECT_EQ(w.EditSumBrutto->text(), "0,000");
  EXPECT_EQ(inv().col_netto, 0);
  EXPECT_TRUE(grid().cell(0, 5).isEmpty());
  EXPECT_TRUE(w.OpenButton->isEnabled());
  EXPECT_TRUE(w.NewButton->isEnabled());
  EXPECT_FALSE(w.CloseButton->isEnabled());
  EXPECT_FALSE(w.ProcessBut->isEnabled());
  EXPECT_EQ(w.SGMainClient->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_EQ(w.EditShablon->text(), QStringLiteral("(Основной)"));  // the template identity stays
}

TEST_F(ClientBookTab, CloseAndDropWaitUntilTheBookIsInTheGrid) {
  // big enough that reading it takes a while on the worker
  const QString path = dir.path() + "/Большой.txt";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  QByteArray row = "8471300000\tabcdefgh\t1.5\t2\t3\t4\t5\t6\n";
  QByteArray all;
  for (int i = 0; i < 200000; ++i) all += row;
  f.write(all);
  f.close();
  const QString other = writeInvoice("Другой.txt");

  bool sawLoading = false;
  // Queued before open, because open blocks: the timer fires in the event loop that runs while the
  // worker reads. Both handlers are called directly and must do nothing while client_loading is
  // set. The dropped file is not kept for later either, which the check of frst_file_excel below
  // shows.
  QTimer::singleShot(0, &w, [&] {
    sawLoading = w.client_loading;
    EXPECT_FALSE(w.CloseButton->isEnabled());
    w.CloseButtonClick();
    w.OpenDroppedClientFile(other);
  });
  open(path);
  // Without this the test could pass on a fast machine without having tried anything during the
  // load.
  ASSERT_TRUE(sawLoading) << "the file was read before the window could act";
  EXPECT_EQ(inv().frst_file_excel, path);
  EXPECT_EQ(grid().RowCount(), 200001);
  EXPECT_EQ(grid().cell(2, 200000), "abcdefgh");
  EXPECT_TRUE(w.CloseButton->isEnabled());

  // afterwards a drop works: the open book is closed and the dropped one opened
  w.OpenDroppedClientFile(other);
  EXPECT_EQ(inv().frst_file_excel, other);
  EXPECT_EQ(grid().RowCount(), 6);
  // Closing the first book switches the menu off; opening the second must switch it on again.
  EXPECT_EQ(w.SGMainClient->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(ClientBookTab, GateFollowsTheFileCountryCombo) {
  saveTemplate();
  open(writeInvoice("Счет.txt"));
  ASSERT_EQ(inv().col_cou, 0);
  // The template had chosen index 2. With no country column the combo alone decides: index 0 shuts
  // the gate, a country opens it.
  w.ComboBox2->setCurrentIndex(0);
  EXPECT_FALSE(w.ProcessBut->isEnabled());
  w.ComboBox2->setCurrentIndex(1);
  EXPECT_TRUE(w.ProcessBut->isEnabled());
}

// A template found at open names its client from the clients directory as the service has
// it, whether or not the tools window's client page was ever shown.
TEST_F(ClientBookTab, AMatchedTemplateNamesItsClientFromTheDirectory) {
  test::StandIn& s = standIn();
  // ID 42 is the clientId that saveTemplate writes, and the name is found through it. The replies
  // have to be set before open, which asks for the lists.
  s.on("/log.php", "ZAPCL",
       test::StandInReply::cp1251(
           "<NC>ООО Ромашка</NC><PC></PC><AC></AC><EC></EC><ID>42</ID><NS></NS><DLT>0</DLT><br>"));
  s.on("/log.php", "ZAPPS", test::StandInReply::cp1251(""));
  TFormInst inst;
  windows().FormInst = &inst;
  saveTemplate();
  open(writeInvoice("Счет.txt"));
  // inst is a local object, so the global pointer is reset before it goes out of scope.
  windows().FormInst = nullptr;
  EXPECT_EQ(inv().client_name, QStringLiteral("ООО Ромашка"));
  EXPECT_EQ(w.EditShablon->text(), QStringLiteral("ООО Ромашка(Основной)"));
}

// Opening a book reloads the post and client lists; showing the tab refills its post
// lists from them.
TEST_F(ClientBookTab, OpeningReloadsTheListsAndShowingTheTabRefillsItsPostLists) {
  test::StandIn& s = standIn();
  s.on("/log.php", "ZAPPS",
       test::StandInReply::cp1251("<NP>Пост А</NP><KP></KP><PP></PP><AP></AP><EP>a@x</EP><ID>P1</ID><TW></TW>"
                                  "<DLT>0</DLT><br><NP>Пост Б</NP><KP></KP><PP></PP><AP></AP><EP>b@x</EP>"
                                  "<ID>P2</ID><TW></TW><DLT>1</DLT><br>"));
  s.on("/log.php", "ZAPCL", test::StandInReply::cp1251(""));
  ASSERT_EQ(w.CLPost->count(), 0);
  open(writeInvoice("Счет.txt"));
  // P2 came with DLT 1 and is left out.
  EXPECT_EQ(lists().id_post_combo, QStringList{"P1"});
  EXPECT_EQ(w.PanelInfo->text(), "Файл загружен: " + inv().file_excel) << "the status line keeps its text";

  // Three parallel lists: a post is one index in all of them, so they have to grow together.
  lists().id_post_combo << "P3";
  lists().name_post_combo << QStringLiteral("Пост В");
  lists().email_post_combo << QString();
  // general has no IPT and so belongs to no post; ofPost is bound to P1 and must stay hidden while
  // no post is ticked.
  TCompAdd general;
  general.NAM = QStringLiteral("Общий");
  general.IDC = "C9";
  TCompAdd ofPost = general;
  ofPost.IPT = "P1";
  ofPost.NAM = QStringLiteral("Постовой");
  requests().all_post_comp = {ofPost, general};
  w.MainPage->setCurrentWidget(w.TabSheet1);
  showTab(w.TabSheet4);
  ASSERT_EQ(w.CLPost->count(), 2);
  EXPECT_EQ(w.CLPost->item(1)->text(), QStringLiteral("Пост В"));
  EXPECT_EQ(w.CLPost->currentRow(), 0);
  ASSERT_NE(w.CBPostIts, nullptr);
  EXPECT_EQ(w.CBPostIts->count(), 3);
  EXPECT_EQ(w.CBPostIts->itemText(0), QStringLiteral("Все"));
  // only the variants of no post until a post is ticked
  ASSERT_EQ(w.CLCompAdd->count(), 1);
  EXPECT_EQ(w.CLCompAdd->item(0)->text(), QStringLiteral("Общий"));
  w.CLCompAdd->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(invoiceOptions().select_compadd_post, QStringList{"C9"}) << "item k is id k";

  // a ticked post stays ticked through the next refill
  w.CLPost->item(1)->setCheckState(Qt::Checked);
  // The refill must leave the tick on the same post, P3, and the selected ids as they were.
  listsRefills().AddItemsCombo();
  EXPECT_EQ(w.CLPost->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(invoiceOptions().select_id_post, QStringList{"P3"});
}
