// Client templates on the client tab and in their windows: the popup's role items,
// saving through the name window (insert, then update), choosing from the template
// list, deleting from it with the notice to the service.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVariant>

#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "client_book_env.h"
#include "invoices/ClientBook.h"
#include "invoices/ClientGrid.h"
#include "invoices/ClientTemplates.h"
#include "invoices/FormListShablonClient.h"
#include "invoices/FormNameShablon.h"
#include "support/StandIn.h"

using namespace tv;

namespace {

// Drives the main form as a user would, with a fresh sheet whose header is in row 2 and whose
// codes stand in rows 4 and 9. Role items read the cell from the shared inv() state, so the tests
// set that state first and then trigger the item. A modal window blocks the call that opens it, so
// its answers are queued beforehand and run inside its event loop. Results are read back from
// inv(), the widgets, the messages collected in ui and the template tables.
class ClientTemplatesForm : public test::ClientEnv {
 protected:
  void SetUp() override {
    test::ClientEnv::SetUp();
    w.BuildClientTab();
    // The save test selects index 2 and expects 2 to be stored, so the tab must already hold one
    // entry ahead of these two.
    w.ComboBox2->addItems({QStringLiteral("Германия (DE)"), QStringLiteral("Китай (CN)")});
    w.ComboBox1->addItems({QStringLiteral("(USD) Доллар"), QStringLiteral("(EUR) Евро")});
    w.NewButtonClick();  // a sheet to work on
    const QStringList header = {"№", "Код ТН ВЭД", "Наименование", "Нетто", "ИТС", "Стоимость"};
    // Grid row 0 holds the column captions and column 0 the row numbers, so data starts at 1: c =
    // 1 puts "Код ТН ВЭД" into column 2.
    for (int c = 0; c < header.size(); ++c) w.clientGrid->setCell(c + 1, 2, header[c]);
    // These two codes are what the code item later finds as the first and last data rows, 4 and 9.
    w.clientGrid->setCell(2, 4, "8471300000");
    w.clientGrid->setCell(2, 9, "8471600000");
    w.clientGrid->setCell(4, 9, "1,5");
    inv().new_work_file = 0;
  }
  void roleAt(QAction* item, int c, int r) {
    inv().cur_gcol = c;
    inv().cur_grow = r;
    item->trigger();
  }
  // Runs `step` on the modal window that opens next.
  template <class W>
  void onNextModal(const std::function<void(W*)>& step) {
    // Must be called before the action that opens the window: the zero timer fires once an event
    // loop runs, which is then the window's own. The step is captured by copy, because the
    // caller's temporary function object is gone by that time.
    QTimer::singleShot(0, [step] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<W*>(top); d && d->isVisible()) {
          // The step has to close the window, as the callers do with a button click; otherwise the
          // call that opened it stays blocked.
          step(d);
          return;
        }
      ADD_FAILURE() << "no modal window open";
    });
  }
  // Gives -1 when the query fails, so a missing table is not taken for an empty one. The table
  // name is pasted into the SQL, so pass literals.
  int rows(const QString& table) {
    QSqlQuery q(db());
    q.exec("SELECT COUNT(*) FROM " + table);
    return q.next() ? q.value(0).toInt() : -1;
  }
  TFormMain& w = window();
};

}  // namespace

// Follows one sheet through several assignments; later checks rely on the rows and roles left by
// the earlier ones.
TEST_F(ClientTemplatesForm, RoleItemsTakeTheCellUnderThePointer) {
  roleAt(w.N30, 2, 2);
  EXPECT_EQ(inv().col_tnved, 2);
  EXPECT_EQ(inv().txt_tnved, "Код ТН ВЭД");
  // An assigned role replaces the plain caption "2 [B]", while the neighbouring column keeps its
  // own.
  EXPECT_EQ(w.clientGrid->cell(2, 0), "2[B] Код ТНВЭД");
  EXPECT_EQ(w.clientGrid->cell(3, 0), "3 [C]");
  // the code item finds the data rows again
  EXPECT_EQ(inv().inl_client, 4);
  EXPECT_EQ(inv().ind_client, 9);
  EXPECT_EQ(w.PanelFrs->text(), "пер.: 4");
  EXPECT_EQ(w.PanelLst->text(), "пос.: 9");
  EXPECT_FALSE(w.ProcessBut->isEnabled());  // no country yet
  roleAt(w.N32, 3, 2);
  EXPECT_EQ(w.PanelCou->toolTip(), "Наименование");
  // The code column alone left the button disabled; the country column added to it is enough.
  EXPECT_TRUE(w.ProcessBut->isEnabled());

  // cost and ИТС exclude each other, in both orders
  roleAt(w.N38, 5, 2);
  // Assigning the cost column 6 clears ИТС, and column 5 gets its plain caption back. The reverse
  // order below must clear the cost in the same way.
  roleAt(w.N37, 6, 2);
  EXPECT_EQ(inv().col_invoice, 6);
  EXPECT_EQ(inv().col_its, 0);
  EXPECT_EQ(w.clientGrid->cell(5, 0), "5 [E]");
  roleAt(w.N38, 5, 2);
  EXPECT_EQ(inv().col_its, 5);
  EXPECT_EQ(inv().col_invoice, 0);

  // outside a data cell nothing changes
  for (auto [c, r] : {std::pair{-1, -1}, std::pair{0, 2}, std::pair{3, 0}, std::pair{500, 2}}) {
    // The four cells are no cell at all, the row-number column, the caption row and a column
    // beyond the sheet. A role item and a row item are both tried on each.
    roleAt(w.N35, c, r);
    roleAt(w.N43, c, r);
    EXPECT_EQ(inv().col_netto, 0);
    EXPECT_EQ(inv().inl_client, 4);
  }
  // These items take just the row of the cell, so a column without codes will do; 3 and 7 replace
  // the found 4 and 9.
  roleAt(w.N43, 1, 3);
  roleAt(w.N44, 1, 7);
  EXPECT_EQ(w.PanelFrs->text(), "пер.: 3");
  EXPECT_EQ(w.PanelLst->text(), "пос.: 7");

  roleAt(w.N42, 1, 1);  // reset
  EXPECT_EQ(inv().col_tnved, 0);
  EXPECT_EQ(inv().col_its, 0);
  EXPECT_EQ(w.clientGrid->cell(2, 0), "2 [B]");
}

// The client id is set by hand, because a save without one does nothing. The second half depends
// on the name and template id that the first save leaves in inv().
TEST_F(ClientTemplatesForm, SaveAsksANameThenInsertsAndTheSecondSaveUpdates) {
  inv().idclient_global = "42";
  inv().client_name = QStringLiteral("ООО Ромашка");
  roleAt(w.N30, 2, 2);
  roleAt(w.N31, 3, 2);
  w.ComboBox2->setCurrentIndex(2);
  w.ComboBox1->setCurrentIndex(1);

  onNextModal<TFormNameShablon>([](TFormNameShablon* d) {
    EXPECT_EQ(d->windowTitle(), "Имя шаблона");
    // Blanks do not count as a name, so the button stays disabled until real text is entered.
    d->Edit1->setText("   ");
    EXPECT_FALSE(d->ButtSave->isEnabled());
    d->Edit1->setText(QStringLiteral("Основной"));
    EXPECT_TRUE(d->ButtSave->isEnabled());
    d->ButtSave->click();
  });
  w.ButtSaveClick();
  EXPECT_EQ(inv().shablon_name, QStringLiteral("Основной"));
  EXPECT_EQ(w.EditShablon->text(), QStringLiteral("ООО Ромашка(Основной)"));
  ASSERT_EQ(ui.texts("inform"), QStringList{QStringLiteral("Шаблон сохранен!(Основной)")});
  EXPECT_FALSE(inv().idshabclient_global.isEmpty());
  EXPECT_EQ(rows("ShablonsClient"), 1);
  // Thirteen field rows are written whatever is assigned: eleven roles plus the country and the
  // currency.
  EXPECT_EQ(rows("ShablonsColsClient"), 13);
  EXPECT_TRUE(inv().gl_client_text.startsWith("1#0#<e>2#0#<e>"));
  // Fields 11 and 12 carry the combo box indexes chosen above, 2 for the country and 1 for the
  // currency.
  EXPECT_TRUE(inv().gl_client_text.endsWith("11#2#<e>12#1#<e>"));

  ui.clear();
  roleAt(w.N35, 4, 2);
  w.ButtSaveClick();  // the name is known now: no window
  ASSERT_EQ(ui.texts("inform"), QStringList{QStringLiteral("Шаблон обновлен!(Основной)")});
  EXPECT_EQ(rows("ShablonsClient"), 1);
  EXPECT_EQ(rows("ShablonsColsClient"), 13);
  EXPECT_EQ(clienttpl::readFields(db(), inv().idshabclient_global).roles.col_netto, 4);

  // the saved template is found in a workbook with that header row
  EXPECT_TRUE(clienttpl::matchTemplate(db(), *w.clientGrid, 4).has_value());
}

TEST_F(ClientTemplatesForm, SaveWithoutClientDoesNothing) {
  // With a name already set, the missing client is the one thing that stops the save.
  inv().shablon_name = "A";
  roleAt(w.N30, 2, 2);
  w.ButtSaveClick();
  EXPECT_EQ(ui.count("inform"), 0);
  EXPECT_EQ(rows("ShablonsClient"), 0);
}

TEST_F(ClientTemplatesForm, NameWindowCloseButtonSavesNothing) {
  inv().idclient_global = "42";
  onNextModal<TFormNameShablon>([](TFormNameShablon* d) {
    d->Edit1->setText("X");
    d->ButtClose->click();
  });
  w.ButtSaveClick();
  // The typed "X" is dropped; the name reaches inv() through the save button.
  EXPECT_TRUE(inv().shablon_name.isEmpty());
  EXPECT_EQ(rows("ShablonsClient"), 0);
}

TEST_F(ClientTemplatesForm, ChoosingFromTheListLoadsTheTemplate) {
  clienttpl::SaveInput in;
  in.name = QStringLiteral("Второй");
  in.clientId = "42";
  in.roles.col_tnved = 2;
  in.roles.txt_tnved = "Код";
  in.roles.col_netto = 4;
  in.fileCountry = 1;
  in.currency = 1;
  // The copy is saved first, so the list shows "Первый" in row 0 and "Второй" in row 1, and id
  // belongs to the second.
  clienttpl::SaveInput first = in;
  first.name = QStringLiteral("Первый");
  clienttpl::saveTemplate(db(), first, QDateTime::currentDateTime());
  const QString id = clienttpl::saveTemplate(db(), in, QDateTime::currentDateTime()).templateId;

  onNextModal<TFormListShablonClient>([](TFormListShablonClient* d) {
    EXPECT_EQ(d->windowTitle(), "Список шаблонов");
    ASSERT_EQ(d->StringGrid3->rowCount(), 2);
    EXPECT_EQ(d->StringGrid3->item(0, 0)->text(), "1");
    EXPECT_EQ(d->StringGrid3->item(1, 1)->text(), QStringLiteral("Второй"));
    EXPECT_EQ(d->StringGrid3->item(1, 4)->text(), "0");
    // Choosing needs a current row, so the button is disabled until setCurrentCell picks one.
    EXPECT_FALSE(d->SpeedButton5->isEnabled());
    d->StringGrid3->setCurrentCell(1, 1);
    EXPECT_TRUE(d->SpeedButton5->isEnabled());
    d->SpeedButton5->click();
  });
  EXPECT_TRUE(w.ChooseClientShablon("42", "a@b.ru", QStringLiteral("ООО Ромашка")));
  EXPECT_EQ(inv().idshabclient_global, id);
  EXPECT_EQ(inv().col_netto, 4);
  // The stored country and currency come back as combo box indexes.
  EXPECT_EQ(w.ComboBox2->currentIndex(), 1);
  EXPECT_EQ(w.ComboBox1->currentIndex(), 1);
  EXPECT_EQ(w.EditShablon->text(), QStringLiteral("ООО Ромашка(Второй)"));
  EXPECT_TRUE(w.ButtSave->isEnabled());

  // leaving the list by its close button forgets the client
  onNextModal<TFormListShablonClient>([](TFormListShablonClient* d) { d->ButtClose->click(); });
  EXPECT_FALSE(w.ChooseClientShablon("42", "a@b.ru", QStringLiteral("ООО Ромашка")));
  EXPECT_TRUE(inv().idclient_global.isEmpty());
  EXPECT_TRUE(inv().client_name.isEmpty());
  EXPECT_TRUE(w.EditShablon->text().isEmpty());
  EXPECT_FALSE(w.ButtSave->isEnabled());
}

TEST_F(ClientTemplatesForm, ListWithoutClientSaysSo) {
  TFormListShablonClient list;
  list.ReadListClient();
  EXPECT_EQ(ui.texts("inform"), QStringList{"Не выбран клиент"});
  // No template was saved here, so this single row is what the grid shows when it has nothing to
  // list.
  EXPECT_EQ(list.StringGrid3->rowCount(), 1);
}

TEST_F(ClientTemplatesForm, DeletingTellsTheServiceAndLeavesTheList) {
  test::StandIn s;
  s.useAsService();
  s.on("/log.php", "ShabloDelCl", test::StandInReply::text("Ok"));
  shell().identity.global_ident = "0123456789ABCDEF";
  clienttpl::SaveInput in;
  in.clientId = "42";
  // The template id in the input stays empty, so each pass inserts a new template instead of
  // updating the first.
  for (const char* name : {"A", "B"}) {
    in.name = name;
    clienttpl::saveTemplate(db(), in, QDateTime::currentDateTime());
  }
  inv().idclient_global = "42";
  TFormListShablonClient list;
  list.ReadListClient();
  ASSERT_EQ(list.StringGrid3->rowCount(), 2);
  list.StringGrid3->setCurrentCell(0, 1);
  // The answer is queued before the click, because the question is asked inside it. A "no" must
  // leave the list alone and send nothing.
  ui.enqueueAnswer(UiNo);
  list.SpeedButton2->click();
  EXPECT_EQ(list.StringGrid3->rowCount(), 2);
  EXPECT_EQ(s.requestCount(), 0);

  ui.enqueueAnswer(UiYes);
  list.SpeedButton2->click();
  ASSERT_EQ(ui.texts("ask").size(), 2);
  EXPECT_EQ(ui.texts("ask")[1], "Удалить шаблон:A?");
  ASSERT_EQ(s.requestCount(), 1);
  EXPECT_EQ(s.lastRequest().field("ShabloDelCl"), "0");  // never uploaded
  EXPECT_EQ(s.lastRequest().field("glident"), "0123456789ABCDEF");
  ASSERT_EQ(list.StringGrid3->rowCount(), 1);
  EXPECT_EQ(list.StringGrid3->item(0, 1)->text(), "B");
  // After the deletion B moves up to row 0, but no row counts as chosen, so a second click cannot
  // delete it by accident.
  EXPECT_FALSE(list.SpeedButton2->isEnabled());
  QSqlQuery q(db());
  q.exec("SELECT COUNT(*) FROM ShablonsClient WHERE DelTrue=1");
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), 1);  // marked, not removed
}
