// The client grid on the client tab: keys (paste, copy, Delete, Escape, autosum, growth),
// the editor line, the row and country panels, the file country combo, the switch that
// the calculation uses, and the popup items that reach the service, the declaration
// examples and the TN VED tab.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QToolButton>

#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Worker.h"
#include "common/Seams.h"
#include "invoices/ClientGrid.h"
#include "invoices/ClientGridEdit.h"
#include "invoices/InvoiceGlobals.h"
#include "invoices/client_book_env.h"
#include "nomenclature/FormDesc.h"
#include "nomenclature/RateTable.h"
#include "nomenclature/TnvedBrowser.h"
#include "support/StandIn.h"

using namespace tv;
using namespace tv::test;

namespace {

class ClientGridTab : public ClientEnv {
 protected:
  void SetUp() override {
    ClientEnv::SetUp();
    w.BuildClientTab();
    w.ComboBox2->addItems({QStringLiteral("Германия (DE)"), QStringLiteral("Китай (CN)")});
    w.NewButtonClick();  // 100 x 1000 cells, numbered
  }
  void TearDown() override {
    // Workers started by the popup items deliver and end before the window goes.
    waitFor([] { return runningWorkerCount() == 0; }, 3000);
    pump();
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TFormDesc*>(top)) delete d;
    ClientEnv::TearDown();
  }
  ClientGridModel& grid() { return *w.clientGrid; }
  QModelIndex index(int c, int r) { return grid().index(r - 1, c - 1); }
  void focus(int c, int r) { w.SGMainClient->setCurrentIndex(index(c, r)); }
  void select(int left, int top, int right, int bottom) {
    focus(left, top);
    w.SGMainClient->selectionModel()->select(QItemSelection(index(left, top), index(right, bottom)),
                                             QItemSelectionModel::ClearAndSelect);
  }
  void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, m);
    QApplication::sendEvent(w.SGMainClient, &press);
    QKeyEvent release(QEvent::KeyRelease, k, m);
    QApplication::sendEvent(w.SGMainClient, &release);
  }
  QString clipboard() { return QApplication::clipboard()->text(); }
  void showTab() {
    w.resize(1100, 800);
    WindowEnv::showTab(w.TabSheet4);
  }
  TFormMain& w = window();
};

}  // namespace

TEST_F(ClientGridTab, PasteOfABlockFillsTwelveCellsAndGrowsTheGrid) {
  auto& g = inv();
  // a small book: 4 columns and 6 rows of the sheet, with headers
  grid().assign(5, 7, {});
  w.WriteGridClientHead();
  focus(2, 5);
  QApplication::clipboard()->setText(
      QStringLiteral("Код\tНаименование\tНетто\tБрутто\r\n8471300000\tНоутбук\t1,5\t2\r\n"
                     "8471600000\tМышь\t0,25\t0,3\r\n"));
  key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(grid().ColCount(), 2 + 4 + 1);
  EXPECT_EQ(grid().RowCount(), 5 + 3 + 1);
  EXPECT_EQ(grid().cell(2, 5), "Код");
  EXPECT_EQ(grid().cell(5, 5), "Брутто");
  EXPECT_EQ(grid().cell(3, 6), "Ноутбук");
  EXPECT_EQ(grid().cell(5, 7), "0,3");
  EXPECT_EQ(grid().cell(6, 5), "");
  EXPECT_EQ(grid().cell(6, 0), "6 [F]");  // the new columns and rows are numbered
  EXPECT_EQ(grid().cell(0, 8), "8");
  EXPECT_EQ(w.SGMainClient->currentIndex(), index(2, 5));  // the focus stays where it was
  EXPECT_EQ(g.last_row_edit, 5 + 3);
  EXPECT_EQ(w.PanelFrs->text(), "пер.: 5");
  EXPECT_EQ(w.PanelLst->text(), "пос.: 7");

  // one value with its line feed: whole into the focused cell, nothing else
  focus(4, 2);
  QApplication::clipboard()->setText(QStringLiteral("12,5\r\n"));
  key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(grid().cell(4, 2), "12,5");
  EXPECT_EQ(grid().cell(4, 3), "");
  EXPECT_EQ(grid().ColCount(), 7);
  EXPECT_EQ(w.PanelFrs->text(), "пер.: 2");
}

TEST_F(ClientGridTab, CopyDeleteAndEscapeWorkOnTheSelection) {
  grid().setCell(2, 2, "a");
  grid().setCell(3, 2, "b");
  grid().setCell(2, 3, "c");
  grid().setCell(3, 3, "d");
  grid().setCell(4, 4, "outside");
  select(2, 2, 3, 3);
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard(), "a\tb\nc\td");

  // the pointer standing somewhere else changes nothing about what Delete empties
  w.SGMainClientMouseMove(4, 4);
  key(Qt::Key_Delete);
  for (int c = 2; c <= 3; ++c)
    for (int r = 2; r <= 3; ++r) EXPECT_EQ(grid().cell(c, r), "") << c << "," << r;
  EXPECT_EQ(grid().cell(4, 4), "outside");

  // Escape: the selection shrinks to the focused cell
  grid().setCell(2, 2, "a");
  select(2, 2, 3, 3);
  key(Qt::Key_Escape);
  const QModelIndexList sel = w.SGMainClient->selectionModel()->selectedIndexes();
  ASSERT_EQ(sel.size(), 1);
  EXPECT_EQ(sel.first(), index(2, 2));

  // nothing selected: Delete empties the focused cell alone
  w.SGMainClient->selectionModel()->clearSelection();
  focus(4, 4);
  w.SGMainClient->selectionModel()->clearSelection();
  grid().setCell(4, 5, "below");
  key(Qt::Key_Delete);
  EXPECT_EQ(grid().cell(4, 4), "");
  EXPECT_EQ(grid().cell(4, 5), "below");
}

TEST_F(ClientGridTab, AutosumByCtrlAWritesBelowAndFillsTheClipboard) {
  grid().setCell(3, 10, "1,5");
  grid().setCell(3, 11, "2,25");
  select(3, 10, 3, 11);
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(grid().cell(3, 12), "3,750");
  EXPECT_EQ(clipboard(), "3,75");
  EXPECT_EQ(clientGridEdit().cell_edit_summ, "3,75");
  EXPECT_EQ(w.SGMainClient->selectionModel()->selectedIndexes().size(), 2);  // no select-all

  // across a row: to the right; a zero sum leaves even the clipboard alone
  select(3, 10, 4, 10);
  w.N10->trigger();
  EXPECT_EQ(grid().cell(5, 10), "1,500");
  grid().setCell(7, 7, "0");
  select(7, 7, 7, 8);
  w.N10Click();
  EXPECT_EQ(grid().cell(7, 9), "");
  EXPECT_EQ(clipboard(), "1,5");

  // down to the last row: the clipboard only
  grid().setCell(1, 999, "2");
  select(1, 998, 1, 999);
  w.N10Click();
  EXPECT_EQ(clipboard(), "2");
  EXPECT_EQ(grid().RowCount(), 1000);
}

TEST_F(ClientGridTab, ArrowsAtTheEdgesAndInPlaceEditsAddColumnsAndRows) {
  focus(99, 5);
  key(Qt::Key_Right);
  EXPECT_EQ(grid().ColCount(), 101);
  EXPECT_EQ(grid().cell(100, 0), "100 [CV]");
  EXPECT_EQ(w.SGMainClient->currentIndex(), index(100, 5));
  focus(3, 999);
  key(Qt::Key_Down);
  EXPECT_EQ(grid().RowCount(), 1001);
  EXPECT_EQ(grid().cell(0, 1000), "1000");
  EXPECT_EQ(w.SGMainClient->currentIndex(), index(3, 1000));

  // a finished in-place edit in the last row adds a row
  w.SGMainClientSetEditText(3, 1000);
  EXPECT_EQ(grid().RowCount(), 1002);
  EXPECT_EQ(grid().ColCount(), 101);
}

TEST_F(ClientGridTab, AnInPlaceEditInTheLastRowGrowsTheGridAndCountsAsTyping) {
  showTab();
  focus(4, 999);
  w.SGMainClient->edit(index(4, 999));
  auto* editor = w.SGMainClient->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("Мышь"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(editor, &enter);
  ASSERT_TRUE(waitFor([&] { return grid().RowCount() == 1001; }));
  EXPECT_EQ(grid().cell(4, 999), "Мышь");
  EXPECT_EQ(grid().cell(0, 1000), "1000");
  EXPECT_EQ(inv().last_row_grid, 999);
  EXPECT_EQ(inv().ind_client, 999);
  EXPECT_EQ(w.PanelFrs->text(), "пер.: 999");
  EXPECT_EQ(w.PanelLst->text(), "пос.: 999");
  EXPECT_EQ(w.SGMainClient->currentIndex(), index(4, 999));
}

TEST_F(ClientGridTab, CellsAndHeadersArePaintedByTheRule) {
  auto& g = inv();
  g.col_tnved = 1;
  g.inl_client = 2;
  g.ind_client = 3;
  w.WriteGridClientHead();
  grid().setCell(1, 2, "8471300000");
  showTab();
  focus(3, 5);
  const auto pixel = [](QWidget* wdg, const QRect& r) {
    return wdg->grab().toImage().pixelColor(r.right() - 2, r.bottom() - 2).name();
  };
  EXPECT_EQ(pixel(w.SGMainClient->viewport(), w.SGMainClient->visualRect(index(1, 2))),
            gridedit::fromBgr(gridedit::kDataRoleColour).name());
  EXPECT_EQ(pixel(w.SGMainClient->viewport(), w.SGMainClient->visualRect(index(2, 2))),
            gridedit::colourWindow().name());
  EXPECT_EQ(pixel(w.SGMainClient->viewport(), w.SGMainClient->visualRect(index(3, 5))),
            gridedit::colourMoneyGreen().name());
  QHeaderView* top = w.SGMainClient->horizontalHeader();
  const auto section = [](QHeaderView* h, int i) {
    return h->orientation() == Qt::Horizontal
               ? QRect(h->sectionViewportPosition(i), 0, h->sectionSize(i), h->height())
               : QRect(0, h->sectionViewportPosition(i), h->width(), h->sectionSize(i));
  };
  EXPECT_EQ(pixel(top->viewport(), section(top, 0)), gridedit::fromBgr(gridedit::kRoleHeaderColour).name());
  EXPECT_EQ(pixel(top->viewport(), section(top, 2)), gridedit::colourSilver().name());
  EXPECT_EQ(pixel(top->viewport(), section(top, 1)), gridedit::colourInfoBk().name());
  QHeaderView* left = w.SGMainClient->verticalHeader();
  EXPECT_EQ(pixel(left->viewport(), section(left, 2)), gridedit::fromBgr(gridedit::kRoleHeaderColour).name());
  EXPECT_EQ(pixel(left->viewport(), section(left, 4)), gridedit::colourSilver().name());

  // while the calculation runs the grid paints as a plain grid
  g.sync_work_client = 1;
  EXPECT_NE(pixel(w.SGMainClient->viewport(), w.SGMainClient->visualRect(index(1, 2))),
            gridedit::fromBgr(gridedit::kDataRoleColour).name());
  g.sync_work_client = 0;
}

TEST_F(ClientGridTab, WeightSumTipsTellTheDeviation) {
  showTab();
  auto& g = inv();
  g.netto_sum_org = 10;
  g.netto_sum = 7.5;
  g.bruto_sum = g.bruto_sum_org = 12;
  w.EditSumNetto->setText("7,500");
  const auto tipTexts = [] {
    QStringList out;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible())
        for (QLabel* l : top->findChildren<QLabel*>()) out << l->text();
    return out;
  };
  QStringList texts = tipTexts();
  EXPECT_TRUE(texts.contains("Нетто: 10,000")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("Отклонение: 2,500"));
  g.netto_sum = 10;
  w.EditSumNetto->setText("10,000");
  EXPECT_FALSE(tipTexts().contains("Нетто: 10,000"));
}

TEST_F(ClientGridTab, TypingFindsTheDataRowsAndEnterSumsTheWeights) {
  auto& g = inv();
  g.col_tnved = 1;
  g.col_netto = 2;
  grid().setCell(1, 4, "8471300000");
  grid().setCell(2, 4, "1.5");
  grid().setCell(1, 6, "8471600000");
  focus(2, 6);  // an empty cell, typed into
  grid().setCell(2, 6, "2");
  w.SGMainClientKeyPress(Qt::Key_Return, 2, 6);
  EXPECT_EQ(g.inl_client, 4);
  EXPECT_EQ(g.ind_client, 6);
  EXPECT_EQ(w.PanelFrs->text(), "пер.: 4");
  EXPECT_EQ(w.PanelLst->text(), "пос.: 6");
  EXPECT_EQ(w.EditSumNetto->text(), "3,500");
  EXPECT_EQ(grid().cell(2, 4), "1,5");
}

TEST_F(ClientGridTab, EditorLineWritesOnOkAndRestoresOnCancel) {
  grid().setCell(2, 3, "старое");
  focus(2, 3);
  EXPECT_EQ(w.EditCell->text(), "старое");
  EXPECT_EQ(w.CBCell->currentText(), "2 [B][3]");
  EXPECT_FALSE(w.SBCellOk->isEnabled());
  w.EditCell->setFocus();
  w.EditCell->selectAll();
  QKeyEvent k(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(w.EditCell, &k);  // typed by the user
  EXPECT_EQ(w.EditCell->text(), "x");
  EXPECT_TRUE(w.SBCellOk->isEnabled());
  EXPECT_TRUE(w.SBCellCancel->isEnabled());
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w.EditCell, &esc);
  EXPECT_EQ(w.EditCell->text(), "старое");
  EXPECT_EQ(grid().cell(2, 3), "старое");
  EXPECT_FALSE(w.SBCellOk->isEnabled());

  w.EditCell->setText("новое");
  w.EditCellChange();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w.EditCell, &enter);
  EXPECT_EQ(grid().cell(2, 3), "новое");
  EXPECT_FALSE(w.SBCellOk->isEnabled());
  EXPECT_FALSE(w.SBCellCancel->isEnabled());
}

TEST_F(ClientGridTab, RowPicksAreConsumedByTheNextClickAndExcludeEachOther) {
  auto& e = clientGridEdit();
  w.PanelFrsClick();
  EXPECT_TRUE(e.frs_bol);
  EXPECT_EQ(w.PanelFrs->palette().color(w.PanelFrs->backgroundRole()), gridedit::colourYellow());
  w.PanelLstClick();  // switches the first-row pick off
  EXPECT_FALSE(e.frs_bol);
  EXPECT_TRUE(e.last_bol);
  focus(3, 17);
  w.SGMainClientClick();
  EXPECT_EQ(inv().ind_client, 17);
  EXPECT_EQ(w.PanelLst->text(), "пос.: 17");
  EXPECT_FALSE(e.last_bol);
  EXPECT_EQ(w.PanelLst->palette().color(w.PanelLst->backgroundRole()), gridedit::colourInfoBk());
  w.PanelFrsClick();
  focus(3, 4);
  w.SGMainClientClick();
  EXPECT_EQ(inv().inl_client, 4);
  EXPECT_EQ(w.PanelFrs->text(), "пер.: 4");

  // the row headers show the picked rows
  EXPECT_EQ(w.ClientCellBrush(0, 4), gridedit::fromBgr(gridedit::kRoleHeaderColour));
  EXPECT_EQ(w.ClientCellBrush(0, 17), gridedit::fromBgr(gridedit::kRoleHeaderColour));
  EXPECT_EQ(w.ClientCellBrush(3, 0), gridedit::colourSilver());      // the focused column
  EXPECT_EQ(w.ClientCellBrush(3, 4), gridedit::colourMoneyGreen());  // selected by the focus
}

TEST_F(ClientGridTab, CountryPanelAndComboDecideTheCountryColumn) {
  auto& g = inv();
  // the country pick writes its caption into the next clicked cell of a new sheet
  w.PanelCouClick();
  EXPECT_TRUE(clientGridEdit().cou_bol);
  EXPECT_EQ(g.text_help_insert, "Страна происхождения");
  focus(5, 2);
  w.SGMainClientClick();
  EXPECT_EQ(grid().cell(5, 2), "Страна происхождения");
  EXPECT_EQ(g.text_help_insert, "");

  // hovering: green while the pointer is on it, the pick's yellow survives leaving
  w.PanelCouMouseEnter();
  EXPECT_EQ(w.PanelCou->palette().color(w.PanelCou->backgroundRole()), gridedit::colourMoneyGreen());
  w.PanelCouClick();  // off
  w.PanelCouClick();  // on again: yellow
  w.PanelCouMouseLeave();
  EXPECT_EQ(w.PanelCou->palette().color(w.PanelCou->backgroundRole()), gridedit::colourYellow());
  w.PanelVlMouseEnter();
  w.PanelVlMouseLeave();
  EXPECT_EQ(w.PanelVl->palette().color(w.PanelVl->backgroundRole()), gridedit::colourInfoBk());

  // a code column and a country column: processing may start; the double click takes
  // the country column away and with it the gate
  g.col_tnved = 1;
  g.col_cou = 5;
  g.txt_cou = "Страна происхождения";
  w.WriteGridClientHead();
  w.ApplyProcessGate();
  ASSERT_TRUE(w.ProcessBut->isEnabled());
  w.PanelCouDblClick();
  EXPECT_EQ(g.col_cou, 0);
  EXPECT_EQ(g.txt_cou, "");
  EXPECT_EQ(w.ComboBox2->currentIndex(), 0);
  EXPECT_FALSE(w.ProcessBut->isEnabled());
  EXPECT_EQ(grid().cell(5, 0), "5 [E]");

  // a country chosen for the file overrides the column; "Страна из таблицы" keeps it
  g.col_cou = 5;
  w.ComboBox2->setCurrentIndex(0);
  w.ComboBox2Click();
  EXPECT_EQ(g.col_cou, 5);
  w.ComboBox2->setCurrentIndex(2);
  w.ComboBox2Click();
  EXPECT_EQ(g.col_cou, 0);
  EXPECT_TRUE(w.ProcessBut->isEnabled());
}

TEST_F(ClientGridTab, GrossLabelShowsBothSums) {
  inv().bruto_sum = 12.5;
  inv().bruto_sum_org = 13;
  w.Panel22Click();
  EXPECT_EQ(ui.texts("inform"), QStringList({"12,500", "13,000"}));
}

TEST_F(ClientGridTab, SwitchedOffWhileTheCalculationRuns) {
  grid().setCell(2, 2, "a");
  select(2, 2, 2, 2);
  w.SetClientGridEditable(false);
  EXPECT_FALSE(w.ClientGridEditable());
  EXPECT_EQ(w.SGMainClient->editTriggers(), QAbstractItemView::NoEditTriggers);
  QApplication::clipboard()->setText("x\ty\nz\tw\n");
  key(Qt::Key_V, Qt::ControlModifier);
  key(Qt::Key_Delete);
  EXPECT_EQ(grid().cell(2, 2), "a");
  EXPECT_EQ(grid().cell(3, 2), "");
  focus(99, 2);
  key(Qt::Key_Right);
  EXPECT_EQ(grid().ColCount(), 100);
  EXPECT_TRUE(w.EditCell->isReadOnly());
  EXPECT_FALSE(w.N30->isEnabled());
  EXPECT_FALSE(w.N10->isEnabled());
  EXPECT_FALSE(w.N12->isEnabled());
  EXPECT_TRUE(w.N13->isEnabled());
  EXPECT_TRUE(w.N8->isEnabled());
  // a row pick waits until the run is over
  w.PanelFrsClick();
  focus(2, 9);
  w.SGMainClientClick();
  EXPECT_NE(inv().inl_client, 9);
  // copying still works
  select(2, 2, 2, 2);
  key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard(), "a");

  w.SetClientGridEditable(true);
  focus(2, 2);
  key(Qt::Key_Delete);
  EXPECT_EQ(grid().cell(2, 2), "");
  EXPECT_TRUE(w.N30->isEnabled());
}

// ---- popup items that reach other parts ------------------------------------------------

TEST_F(ClientGridTab, CodePickAsksTheServiceAndWritesTheCodeToTheRight) {
  StandIn s;
  s.useAsService();
  shell().identity.global_ident = "GI-13";
  s.on("/log.php", "FNDCODMAN", StandInReply::cp1251("<TNV>8471300000</TNV>"));
  {
    QMutexLocker lock(&rateTableMutex());
    rateTable() = RateTable{};
    rateTable().kod_tnved = {"8471300000"};
    rateTable().stavka_tnved = {"0"};
    rateTable().info_tnved = {"машины"};
    rateTable().nds_tnved = {"20"};
    rateTable().loaded = true;
  }
  grid().setCell(99, 3, "  Ноутбук  ");
  focus(99, 3);
  w.N12->trigger();
  ASSERT_EQ(s.requestCount(), 1);
  const StandInRequest r = s.lastRequest();
  EXPECT_EQ(r.key(), "FNDCODMAN");
  EXPECT_EQ(r.field("FNDCODMAN"), "GI-13");
  EXPECT_EQ(r.field("FNDINFO"), "Ноутбук");
  EXPECT_EQ(grid().ColCount(), 101);  // the code column is added at the edge
  EXPECT_EQ(grid().cell(100, 3), "8471300000");
  EXPECT_EQ(ui.count("ask"), 0);

  // an occupied cell: asked first; No sends nothing
  focus(99, 3);
  ui.enqueueAnswer(UiNo);
  w.N12Click();
  EXPECT_EQ(ui.texts("ask"), QStringList({"Хотите перезаписать данные?"}));
  EXPECT_EQ(s.requestCount(), 1);

  // an outdated code: Yes takes the nearest current one
  s.on("/log.php", "FNDCODMAN", StandInReply::cp1251("<TNV>8471300009</TNV>"));
  ui.clear();
  ui.enqueueAnswer(UiYes);
  ui.enqueueAnswer(UiYes);
  w.N12Click();
  EXPECT_EQ(ui.texts("ask"),
            QStringList({"Хотите перезаписать данные?", "Код устарел[8471300009]. Подобрать новый код?"}));
  EXPECT_EQ(grid().cell(100, 3), "8471300000");

  // the service finds nothing: its message stands in the cell, no outdated-code question
  s.on("/log.php", "FNDCODMAN", StandInReply::cp1251(""));
  ui.clear();
  ui.enqueueAnswer(UiYes);
  w.N12Click();
  EXPECT_EQ(ui.count("ask"), 1);
  EXPECT_EQ(grid().cell(100, 3), "Не удалось подобрать код попробуйте изменить описание");

  // an empty cell asks nothing
  focus(50, 50);
  w.N12Click();
  EXPECT_EQ(s.requestCount(), 3);
  {
    QMutexLocker lock(&rateTableMutex());
    rateTable() = RateTable{};
  }
}

TEST_F(ClientGridTab, CodePickOfflineKeepsTheCell) {
  struct Offline : ConnectivitySource {
    bool online() const override { return false; }
  } off;
  ScopedSeam<ConnectivitySource> seam(&off);
  StandIn s;
  s.useAsService();
  grid().setCell(2, 3, "Ноутбук");
  grid().setCell(3, 3, "прежний код");
  focus(2, 3);
  ui.enqueueAnswer(UiYes);
  w.N12Click();
  EXPECT_EQ(s.requestCount(), 0);
  EXPECT_EQ(grid().cell(3, 3), "прежний код");
  EXPECT_EQ(w.PanelInfo->text(), "Нет соединения с интернетом");
}

TEST_F(ClientGridTab, ExamplesAndGoToCodeTakeOnlyTenDigitCodes) {
  StandIn s;
  s.useAsService();
  s.on("/log.php", "FNDKOD2", StandInReply::cp1251(""));
  grid().setCell(2, 2, "8471 30 000 0");
  grid().setCell(2, 3, "847130000");
  focus(2, 3);
  w.N13->trigger();
  w.N8->trigger();
  EXPECT_NE(w.MainPage->currentWidget(), w.TabSheet1);

  focus(2, 2);
  w.N13->trigger();
  // the examples are fetched by a worker that reports to the window: keep it answering
  ASSERT_TRUE(waitFor([&] { return s.requestCount() >= 1; }));
  EXPECT_EQ(s.lastRequest().field("FNDKOD2"), "8471300000");
  EXPECT_EQ(s.lastRequest().field("MYWHR"), "kod");

  w.N8->trigger();
  EXPECT_EQ(w.MainPage->currentWidget(), w.TabSheet1);
  EXPECT_EQ(w.tnvedBrowser->text_fnd, "8471300000");
  EXPECT_EQ(w.EditTnvedFind->text().remove(' '), "8471300000");
}
