// The tab "Согласованные цены" in the main window: the rows a search gives, overlapping
// searches, the grid's colours and actions, and the filters across a restart.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include "prices_fixture.h"

using namespace tv;
using namespace tv::test;

namespace {

class ItsTab : public PricesWindow {
 protected:
  // The colour is read from a rendered image, so the window must be shown, the tab made current
  // and the pending events handled first. Without that the cell has no laid-out rectangle to
  // sample.
  QColor pixel(int row, int column) {
    w->resize(1400, 800);
    w->show();
    w->MainPage->setCurrentWidget(w->TabSheet8);
    QCoreApplication::processEvents();
    const QRect r = w->SgIts->visualRect(w->SgItsModel->index(row, column));
    const QImage img = w->SgIts->viewport()->grab().toImage();
    // Three pixels in from the right edge and at mid height, which keeps the sample off the cell's
    // border.
    return img.pixelColor(r.right() - 3, r.center().y());
  }
  // The number n goes in the NN tag after the record and is the grid row it lands on; numbering
  // starts at 1 because row 0 is the header.
  void deliver(const QString& record, int n) {
    sendMessage(Target::Main, kMsgItsGrid, record + QStringLiteral("<NN>%1</NN>").arg(n));
  }
};

}  // namespace

TEST_F(ItsTab, ThreeRecordsFillTheGrid) {
  s.on("/log.php", "FNDGL",
       StandInReply::text(itsRecord("8471300000", "Ноутбук") +
                          itsRecord("9403600000", "Стол", "<DLT>1</DLT>") + itsRecord("", "Без кода")));
  search("8471");
  EXPECT_EQ(status(), "Показано записей: 3");
  // Three records and the header row.
  ASSERT_EQ(w->SgItsModel->rowCount(), 4);
  EXPECT_TRUE(w->SgIts->isRowHidden(0));  // the header stands in the view's own fixed header
  EXPECT_EQ(w->SgItsModel->headerData(8, Qt::Horizontal, Qt::DisplayRole).toString(), "СТАВКА");
  // The first ten of the row's columns. The code is shown in groups of 4, 2, 3 and 1 digits, so
  // 8471300000 becomes "8471 30 000 0".
  const QStringList shown = w->SgItsModel->row(1).mid(0, 10);
  EXPECT_EQ(shown, (QStringList{"1", "8471 30 000 0", "Ноутбук", "1250", "Минск", "15-03-2024", "(CN) Китай",
                                "(USD)", "0%", "ком"}));
  EXPECT_EQ(field(2, 8), "10%");
  EXPECT_EQ(field(3, 8), "");  // no code, no rate
  // Column 18 carries the record's DLT mark, which only the second record has.
  EXPECT_EQ(field(2, 18), "1");
  EXPECT_TRUE(w->ProgressBar1->isHidden());
  const auto req = s.lastRequest();
  EXPECT_EQ(req.key(), "FNDGL");
  EXPECT_EQ(req.field("TNITS"), "8471");

  // nothing found: the header and one empty row, whatever was there
  s.on("/log.php", "FNDGL2", StandInReply::text(""));
  // The three-record reply for FNDGL is still registered, so an empty result here shows that a
  // word, unlike the digits above, was answered under FNDGL2.
  search("шкаф");
  EXPECT_EQ(status(), "Ни чего не найдено :(");
  EXPECT_EQ(w->SgItsModel->rowCount(), 2);
  // QStringList(22) is 22 empty strings: every column of the remaining row must be blank.
  EXPECT_EQ(w->SgItsModel->row(1), QStringList(22));
}

TEST_F(ItsTab, OnlyTheLatestSearchReachesTheGrid) {
  // The empty key lets one handler answer both searches. It holds back the first answer for 400
  // ms, so the replies come in the reverse order of the clicks.
  s.on("/log.php", "", [](const StandInRequest& r) {
    if (r.field("TNITS") == "1111")
      return StandInReply::text(itsRecord("1111000000", "первый") + itsRecord("1111000001", "первый"))
          .after(400);
    return StandInReply::text(itsRecord("2222000000", "второй"));
  });
  w->EditFnIts->setText("1111");
  w->SPFindIts->click();
  // The first request must have gone out before the text changes, or the two searches would not
  // overlap.
  ASSERT_TRUE(s.waitForRequests(1, 5000));
  w->EditFnIts->setText("2222");
  w->SPFindIts->click();
  // Waits for the slow worker as well, so its late answer has had its chance to reach the grid
  // before the checks.
  ASSERT_TRUE(waitFor([&] { return s.requestCount() == 2 && runningWorkerCount() == 0; }));
  QCoreApplication::processEvents();
  // The header and the one record of the second search; the late reply would have made it three
  // rows.
  EXPECT_EQ(w->SgItsModel->rowCount(), 2);
  EXPECT_EQ(field(1, 2), "второй");
  EXPECT_EQ(status(), "Показано записей: 1");
  EXPECT_FALSE(prices().sync_its);
}

TEST_F(ItsTab, EmptyTextWhileASearchRunsStartsNothing) {
  s.on("/log.php", "", StandInReply::text(itsRecord("1111000000", "a")).after(500));
  w->EditFnIts->setText("   ");
  w->SPFindIts->click();
  ASSERT_TRUE(s.waitForRequests(1, 5000));
  EXPECT_TRUE(prices().sync_its);
  // With other text this click would start a new search, as in the test above. With only blanks in
  // the box it clears sync_its, which drops the running search, and sends nothing.
  w->SPFindIts->click();
  EXPECT_EQ(status(), "Идет обработка попробуйте еще раз!");
  EXPECT_FALSE(prices().sync_its);
  ASSERT_TRUE(waitFor([] { return runningWorkerCount() == 0; }));
  EXPECT_EQ(s.requestCount(), 1);
  EXPECT_EQ(field(1, 2), "");  // the cancelled search delivered nothing

  // With no search running, empty text is a valid search: TNITS goes out empty and only the
  // filters narrow it.
  search("");
  const auto req = s.lastRequest();
  EXPECT_EQ(req.key(), "FNDGL");
  EXPECT_EQ(req.field("TNITS"), "");
  // The two dates are sent as whole days, from one second past midnight on the first to one second
  // before midnight on the last.
  EXPECT_EQ(req.field("DTOT"), w->DateTimePicker6->date().toString("yyyy-MM-dd") + " 00:00:01");
  EXPECT_EQ(req.field("DTDO"), w->DateTimePicker7->date().toString("yyyy-MM-dd") + " 23:59:59");
}

// A failed search ends with its failure, not with "nothing found", and lists nothing.
TEST_F(ItsTab, FailuresEndWithTheFailure) {
  s.on("/log.php", "", StandInReply::error(500));
  search("8471");
  EXPECT_TRUE(status().startsWith("Не удалось получить данные!")) << status().toStdString();
  // Allows the header alone or the header with one blank row; the loop then checks that such a row
  // has no code.
  EXPECT_LE(w->SgItsModel->rowCount(), 2);
  for (int r = 1; r < w->SgItsModel->rowCount(); ++r)
    EXPECT_TRUE(w->SgItsModel->index(r, 1).data().toString().isEmpty());
}

TEST_F(ItsTab, RowsArePaintedByTheirState) {
  sendMessage(Target::Main, kMsgSetProgressMax2, qint64(4));
  // This record is both removed and out of date, and the expected colour is that of a removed row:
  // DLT wins over TMW.
  deliver(itsRecord("1", "исключен", "<DLT>1</DLT><TMW>Over</TMW>"), 1);
  deliver(itsRecord("2", "устарел", "<TMW>Over</TMW>"), 2);
  deliver(itsRecord("3", "действует"), 3);
  // Fifty letters do not fit on one line of the name column, so this row grows to 34 while a short
  // name keeps 20.
  deliver(itsRecord("4", QString(50, u'д')), 4);
  EXPECT_EQ(pixel(1, 3), QColor(255, 128, 128));
  EXPECT_EQ(pixel(2, 3), QColor(255, 211, 164));
  EXPECT_EQ(pixel(3, 3), QApplication::palette().color(QPalette::Base));
  EXPECT_EQ(w->SgIts->rowHeight(4), 34);
  EXPECT_EQ(w->SgIts->rowHeight(3), 20);
  // The current row is painted by its state too: a removed row and a valid one get different
  // highlight colours.
  w->SgIts->setCurrentIndex(w->SgItsModel->index(1, 3));
  EXPECT_EQ(pixel(1, 3), QColor(215, 188, 235));
  w->SgIts->setCurrentIndex(w->SgItsModel->index(3, 3));
  EXPECT_EQ(pixel(3, 3), QColor(0xC0, 0xDC, 0xC0));
}

TEST_F(ItsTab, ClickCopyAndGoToCode) {
  sendMessage(Target::Main, kMsgSetProgressMax2, qint64(2));
  deliver(itsRecord("8471300000", "Ноутбук", "<DLT>1</DLT>"), 1);
  deliver(itsRecord("", "без кода"), 2);
  // a row without a code shows its note and enables nothing
  w->SgIts->setCurrentIndex(w->SgItsModel->index(2, 0));
  // The handler takes no row, so the current index has to be set before each call.
  w->SgItsClick();
  EXPECT_EQ(w->LAbelNOtes->text(), "заметка");
  EXPECT_FALSE(w->SpeedButton18->isEnabled());
  w->SgIts->setCurrentIndex(w->SgItsModel->index(1, 3));
  w->SgItsClick();
  EXPECT_TRUE(w->SpeedButton18->isEnabled());
  EXPECT_TRUE(w->SpeedButton19->isEnabled());
  // The chosen record has DLT set, so the button offers to restore it.
  EXPECT_EQ(w->SpeedButton19->text(), "Восстановить");
  // once enabled they stay so
  w->SgIts->setCurrentIndex(w->SgItsModel->index(2, 0));
  w->SgItsClick();
  EXPECT_TRUE(w->SpeedButton18->isEnabled());

  w->SgIts->setCurrentIndex(w->SgItsModel->index(1, 3));
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  // sendEvent returns only after the key is handled, so the clipboard can be read at once.
  QCoreApplication::sendEvent(w->SgIts, &copy);
  EXPECT_EQ(QApplication::clipboard()->text(), "1250");
  auto* notice = qobject_cast<QLabel*>(w->FPictHintWindow);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->text(), "Скопировано в буфер:[1250]");

  // Starts from the prices page so that the move to TabSheet1 is a visible change.
  w->MainPage->setCurrentWidget(w->TabSheet8);
  w->N4->trigger();
  EXPECT_EQ(w->MainPage->currentWidget(), w->TabSheet1);
}

TEST_F(ItsTab, FiltersSurviveARestart) {
  ASSERT_GE(w->ComboBox8->count(), 3);
  EXPECT_EQ(w->ComboBox8->itemText(2), "Китай(CN)");
  EXPECT_EQ(w->CBPostIts->itemText(0), "Все");
  EXPECT_EQ(w->CBPostIts->count(), 4);
  s.on("/log.php", "", StandInReply::text(""));
  w->ComboBox8->setCurrentIndex(2);
  w->CBPostIts->setCurrentIndex(1);
  w->DateTimePicker6->setDate(QDate(2024, 2, 1));
  search("Стол");
  EXPECT_EQ(s.lastRequest().field("COUNTRY"), "2");
  // POSTL is a repeated field: one item of the chooser can stand for several posts, and here the
  // two values p1 and p3 must give two matches.
  EXPECT_EQ(s.lastRequest().fields.count({"POSTL", "p1"}) + s.lastRequest().fields.count({"POSTL", "p3"}), 2);

  closeWindow();
  // After the window is closed, the globals and the workspace are reset too, so whatever the new
  // window shows can only come from what was stored.
  prices() = PricesGlobals{};
  workspace::resetForTests();
  w = &window();
  windows().FormMain = w;
  w->ReadWorkSpace();
  w->ActiveWorkSpace();
  // The text was typed as "Стол" and comes back in lower case.
  EXPECT_EQ(w->EditFnIts->text(), "стол");
  EXPECT_EQ(w->ComboBox8->currentIndex(), 2);
  EXPECT_EQ(w->DateTimePicker6->date(), QDate(2024, 2, 1));
  EXPECT_EQ(w->CBPostIts->currentIndex(), 1);
  // Showing the tab puts the post filter back to "Все", even though the workspace had just
  // restored item 1.
  w->TabSheet8Show();
  EXPECT_EQ(w->CBPostIts->currentIndex(), 0);
}
