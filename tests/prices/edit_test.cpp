// Risk profiles of a code and the agreed-price editor against the stand-in service:
// the risk rows of the three grids, adding, changing, excluding and restoring a price,
// the failure texts and the editor's input rules.
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "common/FieldScrambler.h"
#include "common/ScramblerConfig.h"
#include "nomenclature/FormViewTnved.h"
#include "prices/FormIts.h"
#include "prices/ItsEdit.h"
#include "prices_fixture.h"

using namespace tv;
using namespace tv::test;

namespace {

// Every value carries the record number, so a cell can be traced back to its record: record 2 has
// level "2,5" and brand "Бренд2". The single arg call replaces each %1, and each record is closed
// by its own "<br>".
QString risks(int n) {
  QString out;
  for (int i = 1; i <= n; ++i)
    out += QStringLiteral(
               "<NM>Приказ %1</NM><TNM>8471300000</TNM><BD>Бренд%1</BD><UT>уточн%1</UT>"
               "<ZN>%1,5</ZN><EDIZ>кг</EDIZ><br>")
               .arg(i);
  return out;
}

// QTableWidget::item returns null for a cell that was never given an item. Such a cell reads as
// empty text here, so assertions cannot tell it from an item with no text.
QString cell(QTableWidget* g, int r, int c) {
  const QTableWidgetItem* it = g->item(r, c);
  return it ? it->text() : QString();
}

// Keeps both the order and the repeats of the field names, which a lookup by name would hide. The
// adding test depends on this, since it expects IN11 twice.
QStringList names(const StandInRequest& r) {
  QStringList out;
  for (const auto& f : r.fields) out << f.first;
  return out;
}

// Puts one record into the main window's grid and registers a live editor, so that the window's
// own buttons open the instance the tests inspect. The editor has no parent and is owned by the
// fixture, which deletes it in TearDown.
class ItsEdit : public PricesWindow {
 protected:
  void SetUp() override {
    PricesWindow::SetUp();
    // The reader reports failure as a text, so an empty string means cfg was filled. The
    // configuration has to be active before a test builds a scrambled reply with
    // WriteCodeOpenKey16.
    ASSERT_EQ(readScramblerConfigFile(TV_SOURCE_DIR "/config/scramblers.conf", cfg), QString());
    scrambler = std::make_unique<ScopedScramblerConfig>(cfg);
    f = new TFormIts;
    // The base SetUp has already filled the shared country, currency and post lists, so the combos
    // can be filled here. Their indexes in the tests follow from those lists.
    windows().FormIts = f;
    f->FillCombos();
    // The grid is filled by messages, as a search would do it: first the number of records, then
    // the record with its row number in "<NN>".
    sendMessage(Target::Main, kMsgSetProgressMax2, qint64(1));
    sendMessage(Target::Main, kMsgItsGrid,
                itsRecord("8471300000", "Ноутбук", "<TMW>Over</TMW>") + "<NN>1</NN>");
    // Row 1 is made current because changing and excluding act on the selected row. The tests then
    // read the result back with field(1, ...).
    w->SgIts->setCurrentIndex(w->SgItsModel->index(1, 1));
  }
  void TearDown() override {
    // The registry entry is cleared before the delete, so it never points at a destroyed form
    // while the base class tears the window down.
    windows().FormIts = nullptr;
    delete f;
    PricesWindow::TearDown();
  }
  // Runs `act` once the editor's modal loop runs, then closes it.
  void whileOpen(std::function<void()> act) {
    // This only starts a timer that polls for visibility, so it must be called before the click
    // that opens the editor: that click does not return until the modal loop ends.
    whenShown(f, [this, act] {
      opened = true;
      act();
    });
  }
  // Declared before the scrambler and therefore destroyed after it.
  ScramblerConfig cfg;
  std::unique_ptr<ScopedScramblerConfig> scrambler;
  TFormIts* f = nullptr;
  // Shows that the callback really ran. Without checking it, a test whose editor never opened
  // would silently skip the expectations inside the callback.
  bool opened = false;
};

}  // namespace

TEST_F(ItsEdit, RiskProfilesOfACodeOnTheTnvedTab) {
  // The entries are replaced so that each index matches the fixture's country list: index 0 has an
  // empty alpha-2 code, index 2 has "CN".
  w->ComboBox6->clear();
  w->ComboBox6->addItems({"Другие страны", "Казахстан", "Китай"});
  w->ComboBox6->setCurrentIndex(0);
  s.on("/log.php", "RIMK", StandInReply::text(WriteCodeOpenKey16(risks(3))));
  w->ShowMeRisk("8471300000");
  // The whole list is compared, which also fixes the order and rules out extra fields. "Другие
  // страны" goes out as an empty Country.
  EXPECT_EQ(s.lastRequest().fields,
            (QList<QPair<QString, QString>>{
                {"RIMK", "8471300000"}, {"Country", ""}, {"GLB", shell().identity.global_ident}}));
  ASSERT_EQ(w->StringGridRsk->rowCount(), 3);
  EXPECT_EQ(prices().rsk.my_rsk_cnt, 3);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(cell(w->StringGridRsk, r, 0), QString::number(r + 1));
    EXPECT_EQ(cell(w->StringGridRsk, r, 2), "Другие страны");
  }
  // Grid rows count from 0 and records from 1, so row 1 shows record 2.
  EXPECT_EQ(cell(w->StringGridRsk, 1, 3), "2,5");  // the level, from my_country_rsk
  EXPECT_EQ(prices().rsk.my_country_rsk[1], "2,5");
  EXPECT_EQ(cell(w->StringGridRsk, 2, 6), "уточн3");

  w->ComboBox6->setCurrentIndex(2);
  s.on("/log.php", "RIMK", StandInReply::text(WriteCodeOpenKey16(risks(1))));
  w->ShowMeRisk("8471300000");
  EXPECT_EQ(s.lastRequest().field("Country"), "CN");
  EXPECT_EQ(prices().rsk.my_rsk, 3);
  EXPECT_EQ(prices().rsk.my_rsk_cnt, 1);
  EXPECT_EQ(cell(w->StringGridRsk, 0, 2), "Китай");

  // a reply too short to unscramble, or without "<br>", gives no row: the grid stays
  for (const QString& reply : {QStringLiteral("0123456789abcde"), WriteCodeOpenKey16("<NM>x</NM> no end")}) {
    // One blank row is put back before each reply. A count of 1 and an empty cell afterwards then
    // show that the reply neither resized the grid nor wrote to it.
    w->StringGridRsk->setRowCount(1);
    w->StringGridRsk->clearContents();
    s.on("/log.php", "RIMK", StandInReply::text(reply));
    w->ShowMeRisk("8471300000");
    EXPECT_EQ(prices().rsk.my_rsk_cnt, 0);
    EXPECT_EQ(w->StringGridRsk->rowCount(), 1);
    EXPECT_EQ(cell(w->StringGridRsk, 0, 1), "");
  }
  s.on("/log.php", "RIMK", StandInReply::error(500));
  w->ShowMeRisk("8471300000");
  // Only the frame of the message is checked, because the text between the brackets comes from the
  // failed request.
  EXPECT_TRUE(status().startsWith("Ошибка запроса RSK:[")) << status().toStdString();
  EXPECT_TRUE(status().endsWith("]"));
}

TEST_F(ItsEdit, RiskRowsOfTheEditorAndTheCodeView) {
  s.on("/log.php", "RSKFN", StandInReply::text(WriteCodeOpenKey16(risks(4))));
  f->ReadTnvedRsk("8471300000", "");
  // With an empty country the request has no STRRS field at all, while the code view below sends
  // STRRS for "KZ".
  EXPECT_EQ(names(s.lastRequest()), (QStringList{"RSKFN", "TNVRS"}));
  // The editor's grid keeps a heading in row 0, so four records make five rows and record 4 sits
  // in row 4.
  ASSERT_EQ(f->StringGrid2->rowCount(), 5);
  EXPECT_EQ(cell(f->StringGrid2, 0, 1), "Приказ");
  EXPECT_EQ(cell(f->StringGrid2, 0, 2), "Уровень");
  EXPECT_EQ(cell(f->StringGrid2, 4, 0), "4");
  EXPECT_EQ(cell(f->StringGrid2, 4, 2), "4,5");
  EXPECT_EQ(cell(f->StringGrid2, 4, 3), "Бренд4");

  TFormViewTnved view;
  s.on("/log.php", "RSKFN", StandInReply::text(WriteCodeOpenKey16(risks(2))));
  view.ReadTnvedRsk("8471300000", "KZ");
  EXPECT_EQ(s.lastRequest().field("STRRS"), "KZ");
  // This grid has no heading row among its rows: two records make two rows, and record 2 sits in
  // row 1. Its columns differ too, with the country in 2 and the level in 4.
  ASSERT_EQ(view.StringGrid2->rowCount(), 2);
  EXPECT_EQ(cell(view.StringGrid2, 1, 0), "2");
  EXPECT_EQ(cell(view.StringGrid2, 1, 2), "KZ");
  EXPECT_EQ(cell(view.StringGrid2, 1, 4), "2,5");
}

TEST_F(ItsEdit, AddingSendsEveryFieldAndASecondSaveChangesTheNewRecord) {
  // The reply to an added record carries its new id. The editor keeps it in id_update_its, which
  // turns the next save into a change of record 7.
  s.on("/log.php", "NEWITS", StandInReply::text("<ID>7</ID>"));
  whileOpen([this] {
    f->Edit1->setText("8471300000");
    // The "&IN8=0" inside the name must travel as plain text. If it were split off as a field, the
    // list of names below would gain an entry.
    f->Memo1->setPlainText("Ноутбук &IN8=0\nвторая строка");
    f->Edit3->setText("Acme");
    f->Edit2->setText("Завод");
    f->Edit4->setText("группа");
    f->ComboBox1->setCurrentIndex(1);
    f->ComboBox2->setCurrentIndex(0);
    f->Edit5->setText("кг");
    f->ComboBox4->setCurrentIndex(1);
    f->DateTimePicker1->setDateTime(QDateTime(QDate(2024, 3, 15), QTime(0, 0, 1)));
    f->Edit6->setText("12,5");
    f->ComboBox3->setCurrentIndex(0);  // "Брест": two posts of that name
    f->Memo2->setPlainText("ком");
    f->SpeedButton2->click();
  });
  // Returns only after the callback has saved and the editor has closed, so the checks below see
  // the finished state.
  w->SpeedButton15Click();
  EXPECT_TRUE(opened);
  EXPECT_EQ(f->windowTitle(), "Добавить согласованную цену");
  const StandInRequest r = s.lastRequest();
  EXPECT_EQ(names(r), (QStringList{"NEWITS", "IN1", "IN2", "IN3", "IN4", "IN5", "IN6", "IN7", "IN8", "IN9",
                                   "IN10", "IN11", "IN11", "IN12", "IN13", "IN14", "IN15"}));
  // Each memo line is sent with CR LF after it, the last one included.
  EXPECT_EQ(r.field("IN2"), "Ноутбук &IN8=0\r\nвторая строка\r\n");
  EXPECT_EQ(r.field("IN5"), "1");  // entry 0 is country 1
  EXPECT_EQ(r.field("IN6"), "7");
  EXPECT_EQ(r.field("IN8"), "12,5");
  EXPECT_EQ(r.field("IN9"), "1");
  EXPECT_EQ(r.field("IN10"), shell().identity.global_ident);
  // Read by position because both fields are called IN11. NEWITS is at 0 and IN1 to IN10 fill 1 to
  // 10, which leaves 11 and 12 for the two posts.
  EXPECT_EQ(r.fields[11].second, "p1");
  EXPECT_EQ(r.fields[12].second, "p3");
  EXPECT_EQ(r.field("IN12"), "2024-03-15 00:00:01");
  EXPECT_EQ(r.field("IN15"), "ком\r\n");
  EXPECT_EQ(status(), " Итс сохранен:Ok");
  EXPECT_EQ(ui.texts("inform"), QStringList{"Данные успешно сохранены"});
  EXPECT_EQ(prices().id_update_its, "7");
  EXPECT_EQ(field(1, 2), "Ноутбук");  // adding leaves the grid alone

  // The editor is closed but still exists, so its save button can be pressed again without
  // reopening it.
  f->SpeedButton2->click();
  EXPECT_EQ(s.lastRequest().fields[1], (QPair<QString, QString>{"IDITS", "7"}));
}

TEST_F(ItsEdit, ChangingUpdatesTheSelectedRow) {
  s.on("/log.php", "RSKFN", StandInReply::text(WriteCodeOpenKey16(risks(1))));
  // "Up" is the answer that counts as a successful change, where adding is answered with an id.
  s.on("/log.php", "NEWITS", StandInReply::text("Up"));
  whileOpen([this] {
    EXPECT_EQ(f->Edit1->text(), "8471300000");
    // The values checked before the edits come from the grid record through the shared lists: post
    // p2 is the second post, country 2 the second selectable country, currency 7 the second
    // currency.
    EXPECT_EQ(f->ComboBox3->currentIndex(), 1);  // p2
    EXPECT_EQ(f->ComboBox2->currentIndex(), 1);  // country 2
    EXPECT_EQ(f->ComboBox1->currentIndex(), 1);  // currency 7
    EXPECT_EQ(f->DateTimePicker1->date(), QDate(2024, 3, 15));
    EXPECT_EQ(f->StringGrid2->rowCount(), 2);
    f->Edit2->setText("Новый завод");
    f->Edit6->setText("1300");
    f->SpeedButton2->click();
  });
  w->SpeedButton18Click();
  EXPECT_TRUE(opened);
  EXPECT_EQ(f->windowTitle(), "Изменить согласованную цену");
  // The risk rows are requested before the save, with the record's country 2 turned into its
  // alpha-2 code "CN".
  EXPECT_EQ(s.requests().first().field("STRRS"), "CN");
  EXPECT_EQ(s.lastRequest().field("IDITS"), "41");
  EXPECT_EQ(status(), " Итс обновлен:Ok");
  EXPECT_EQ(ui.texts("inform"), QStringList{"Данные успешно обновлены"});
  // The editor holds the bare digits, while the grid gets the code grouped again.
  EXPECT_EQ(field(1, 1), "8471 30 000 0");
  EXPECT_EQ(field(1, 3), "1300");
  EXPECT_EQ(field(1, 19), "Новый завод");
  EXPECT_EQ(field(1, 4), "Минск");
  EXPECT_EQ(field(1, 6), "(CN) Китай");
  EXPECT_EQ(field(1, 5), "15-03-2024");
  EXPECT_EQ(field(1, 21), "Over");  // outdated stays
  EXPECT_EQ(field(1, 13), "41");
}

// Covers three outcomes: a refusal by the service sets the status and shows a message, a failed
// request sets the status alone, and being offline sends nothing.
TEST_F(ItsEdit, FailedSavesAreShown) {
  f->Edit1->setText("8471300000");
  s.on("/log.php", "NEWITS", StandInReply::text("Нет прав"));
  f->SpeedButton2->click();
  EXPECT_EQ(status(), " Попытка записи итс с ошибкой:Нет прав");
  EXPECT_EQ(ui.texts("inform"), QStringList{"Ошибка записи ИТС"});

  ui.clear();
  s.on("/log.php", "NEWITS", StandInReply::error(500));
  f->SpeedButton2->click();
  EXPECT_TRUE(status().startsWith(" Попытка записи итс с ошибкой:")) << status().toStdString();
  EXPECT_EQ(ui.count("inform"), 0);

  Offline off;
  // The seam holds the address of `off`, which is declared first and so outlives it.
  ScopedSeam<ConnectivitySource> seam(&off);
  const int before = s.requestCount();
  f->SpeedButton2->click();
  EXPECT_EQ(status(), "Нет соединения с интернетом");
  EXPECT_EQ(s.requestCount(), before);
}

TEST_F(ItsEdit, ExcludingAndRestoring) {
  s.on("/log.php", "DELITS", StandInReply::text("Up"));
  // The answer is queued before the click because the question is asked and answered within it.
  ui.enqueueAnswer(UiYes);
  w->SpeedButton19Click();
  EXPECT_EQ(ui.calls().first().text, "Запретить действие кода: 8471 30 000 0 ?");
  EXPECT_EQ(ui.calls().first().title, "Предупреждение!");
  // IN1 carries the wanted state, "1" to exclude and "0" to restore. The button chooses between
  // them from the row's present state, so the same click does both.
  EXPECT_EQ(s.lastRequest().fields,
            (QList<QPair<QString, QString>>{
                {"DELITS", "41"}, {"IN1", "1"}, {"IN10", shell().identity.global_ident}}));
  EXPECT_EQ(field(1, 18), "1");
  EXPECT_EQ(w->SpeedButton19->text(), "Восстановить");
  ui.enqueueAnswer(UiYes);
  w->SpeedButton19Click();
  EXPECT_EQ(s.lastRequest().field("IN1"), "0");
  EXPECT_EQ(s.lastRequest().field("DELITS"), "41");
  EXPECT_EQ(w->SpeedButton19->text(), "Исключить");

  // "No" sends nothing; a refusal is shown
  const int before = s.requestCount();
  ui.enqueueAnswer(UiNo);
  w->SpeedButton19Click();
  EXPECT_EQ(s.requestCount(), before);
  s.on("/log.php", "DELITS", StandInReply::text("refused"));
  // Clears the earlier questions and messages, so the list compared below holds only what the
  // refusal produced.
  ui.clear();
  ui.enqueueAnswer(UiYes);
  w->SpeedButton19Click();
  EXPECT_EQ(ui.texts("inform"), QStringList{"Ошибка удаления ИТС"});
  // The row was restored above, and a refused exclusion must leave its flag at "0".
  EXPECT_EQ(field(1, 18), "0");
}

TEST_F(ItsEdit, BadInput) {
  // a date that is no date: the error, and the editor stays closed
  w->SgItsModel->setField(1, 5, "31-02-2024");
  // If the editor did open, this timer would fire inside its modal loop, set `opened` and close
  // it, so a regression fails the test instead of hanging it. The timer belongs to the form and is
  // deleted with it.
  whileOpen([] {});
  w->SpeedButton18Click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(opened);
  EXPECT_EQ(ui.texts("inform"), QStringList{"Неверная дата: 31-02-2024"});
  // a row without a code does nothing
  ui.clear();
  w->SgItsModel->setField(1, 1, "");
  w->SpeedButton18Click();
  EXPECT_EQ(ui.count("inform"), 0);

  const std::pair<const char*, const char*> prices[] = {
      {"12,", "12"}, {",", "1"}, {"12,5", "12,5"}, {"1,2,", "1,2,"}};
  // A closing comma is dropped from "12,", and a lone comma becomes "1". "1,2," already has an
  // earlier comma and comes back unchanged.
  for (auto [in, out] : prices) EXPECT_EQ(its::priceOnExit(in), out) << in;
  f->Edit6->setText("5");
  // Emptying the field puts "0" back at once, whereas a closing comma stays until the field is
  // left.
  f->Edit6->clear();
  EXPECT_EQ(f->Edit6->text(), "0");
  f->Edit6->setText("12,");
  f->Edit6Exit();
  EXPECT_EQ(f->Edit6->text(), "12");
}
