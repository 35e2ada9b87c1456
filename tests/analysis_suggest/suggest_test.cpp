// Manufacturer and brand suggestions.
#include "analysis/Suggest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>

#include "analysis/AnalysisGlobals.h"
#include "analysis/FormAnalizIts.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "support/StandIn.h"
#include "support/UiRecorder.h"

using namespace tv;
using tv::test::StandIn;
using tv::test::StandInReply;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return done();
}

class Suggest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv("TARVELIN_DATA_ROOT", dir.path().toLocal8Bit());
    analysis() = AnalysisGlobals{};
    shell().identity.global_ident = "GI";
    s.useAsService();
    windows().FormAnalizIts = new TFormAnalizIts;
    w = new TFormMain;
    windows().FormMain = w;
  }
  void TearDown() override {
    // Workers end first, and one more round of events runs, so late deliveries still find the
    // window alive before it is deleted.
    waitUntil([] { return runningWorkerCount() == 0; });
    QCoreApplication::processEvents();
    windows().FormMain = nullptr;
    delete w;
    delete windows().FormAnalizIts;
    windows().FormAnalizIts = nullptr;
    analysis() = AnalysisGlobals{};
    qunsetenv("TARVELIN_DATA_ROOT");
  }
  // One character typed at the end of EditZavod, as the window system delivers it.
  void type(QWidget* target, const QString& text) {
    for (QChar c : text) {
      // The key code is the same for each character; the line edit inserts the event's text, so
      // only that has to be right. The character goes in at the target's caret.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &release);
    }
  }
  void key(QWidget* target, Qt::Key k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
  }
  static QStringList items(QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
  }
  // Both halves are needed: load_fact is the busy mark, the count covers workers still running. It
  // also holds when nothing was ever asked, so tests pair it with a request count.
  bool idle() { return !analysis().load_fact && runningWorkerCount() == 0; }
  QTemporaryDir dir;
  UiRecorder ui;
  // Declared after ui, so it is destroyed before the recorder it points to.
  ScopedSeam<UiSource> uiSeam{&ui};
  StandIn s;
  // Null until SetUp gets that far, which keeps the delete in TearDown harmless if SetUp stops
  // early.
  TFormMain* w = nullptr;
};

}  // namespace

TEST_F(Suggest, CompletionTable) {
  struct Case {
    const char* text;
    QStringList suggestions;
    const char* completed;
    int selStart, selLength, selected;
    bool busy;
  };
  // "Мол" against the 14 characters of "Молочный завод" selects the added 11 from position 3. "ab"
  // matches "ABC GmbH" and keeps its typed case, while "мол" does not match "Молочный завод". A
  // match on the first entry leaves selected at -1 and busy false; a match on the second gives 1
  // and true.
  const Case cases[] = {
      {"Мол", {"Молочный завод"}, "Молочный завод", 3, 11, -1, false},
      {"ab", {"ABC GmbH"}, "abC GmbH", 2, 6, -1, false},
      {"мол", {"Молочный завод"}, "мол", -1, 0, -1, false},
      {"Сыр", {"Молочный завод", "Сырзавод"}, "Сырзавод", 3, 5, 1, true},
      {"xyz", {"Молочный завод"}, "xyz", -1, 0, -1, false},
  };
  for (const Case& c : cases) {
    // The length is counted in characters through QString: "Мол" gives 3, though its UTF-8 form
    // has 6 bytes.
    const suggest::Typing t = suggest::complete(c.text, int(QString(c.text).size()), c.suggestions, true);
    EXPECT_EQ(t.text, c.completed) << c.text;
    EXPECT_EQ(t.selectionStart, c.selStart) << c.text;
    EXPECT_EQ(t.selectionLength, c.selLength) << c.text;
    EXPECT_EQ(t.selected, c.selected) << c.text;
    EXPECT_EQ(t.busy, c.busy) << c.text;
  }
  QStringList fr, tr;
  // A record counts only once its <br> has come, so the unterminated last name is dropped. One
  // record may feed both lists, as В and Г do.
  suggest::replyNames("<FR>А</FR><br><TR>Б</TR><br><FR>В</FR><TR>Г</TR><br><FR>потерян</FR>", &fr, &tr);
  EXPECT_EQ(fr, (QStringList{"А", "В"}));
  EXPECT_EQ(tr, (QStringList{"Б", "Г"}));
}

TEST_F(Suggest, ThirdCharacterAsksForManufacturersAndTheNamesLand) {
  s.on("/log.php", "FTRF",
       StandInReply::cp1251("<FR>Молочный завод</FR><br><FR>Молоко</FR><TR>МолБренд</TR><br>"));
  w->EditZavod->setFocus();
  type(w->EditZavod, "Мо");
  EXPECT_EQ(s.requestCount(), 0);
  type(w->EditZavod, "л");
  ASSERT_TRUE(waitUntil([&] { return s.requestCount() == 1 && idle(); }));
  EXPECT_EQ(s.lastRequest().fields, (QList<QPair<QString, QString>>{{"FTRF", "GI"}, {"FRF", "Мол"}}));
  EXPECT_EQ(items(w->ComboZavod), (QStringList{"Молочный завод", "Молоко"}));
  EXPECT_EQ(items(w->ComboBrend), QStringList{"МолБренд"});
  // Filling the list must not replace what the user typed with its first entry.
  EXPECT_EQ(w->ComboZavod->currentText(), "Мол");
  EXPECT_TRUE(analysis().MyThread7.isNull() || waitUntil([] { return analysis().MyThread7.isNull(); }));

  // Backspace removes a completed part; Enter accepts one
  w->EditZavod->setText("Моло");
  w->EditZavod->setSelection(4, 2);
  // The handler is called directly, so the line edit never processes the key itself and only the
  // handler's effect shows.
  w->EditZavodKeyUp(Qt::Key_Backspace);
  EXPECT_EQ(w->EditZavod->text(), "Моло");
  w->EditZavod->setText("Молоко");
  w->EditZavod->setSelection(3, 3);
  w->EditZavodKeyUp(Qt::Key_Return);
  EXPECT_FALSE(w->EditZavod->hasSelectedText());
  EXPECT_EQ(w->EditZavod->cursorPosition(), 6);
  // Down focuses the suggestions on the first one
  w->EditZavodKeyUp(Qt::Key_Down);
  EXPECT_EQ(w->ComboZavod->currentIndex(), 0);
}

TEST_F(Suggest, CaretInsideTheTextStartsNothing) {
  s.on("/log.php", "FTRF", StandInReply::cp1251("<FR>X</FR><br>"));
  w->EditZavod->setText("Молок");
  w->EditZavod->setCursorPosition(2);
  // The text becomes "Моzлок" with the caret at 3 of 6; long enough to ask, but not typed at the
  // end.
  type(w->EditZavod, "z");
  QCoreApplication::processEvents();
  EXPECT_EQ(s.requestCount(), 0);
}

TEST_F(Suggest, BrandOfThreeCharactersAndTheBusyMark) {
  s.on("/log.php", "FTRF", StandInReply::cp1251("<TR>ABC</TR><br>").after(400));
  QLineEdit* brand = w->ComboBrend->lineEdit();
  brand->setFocus();
  type(brand, "ab");
  EXPECT_EQ(s.requestCount(), 0);
  type(brand, "c");
  ASSERT_TRUE(s.waitForRequests(1, 5000));
  EXPECT_EQ(s.lastRequest().field("TRF"), "abc");
  // retyped while the first still waits: no second request
  key(brand, Qt::Key_Backspace);
  type(brand, "c");
  // Gives a wrongly started second request time to arrive, well within the 400 ms the first reply
  // is held.
  QThread::msleep(50);
  EXPECT_EQ(s.requestCount(), 1);
  ASSERT_TRUE(waitUntil([&] { return idle(); }));
  EXPECT_EQ(items(w->ComboBrend), QStringList{"ABC"});
  // With the mark cleared, the same three characters ask again.
  key(brand, Qt::Key_Backspace);
  type(brand, "c");
  ASSERT_TRUE(s.waitForRequests(2, 5000));
  ASSERT_TRUE(waitUntil([&] { return idle(); }));

  // the Belarusian base: only "FTRB=", nothing shown
  s.clearRequests();
  // Signals are blocked so that only the index changes and no handler of the box runs.
  w->ComboBase->blockSignals(true);
  w->ComboBase->setCurrentIndex(1);
  w->ComboBase->blockSignals(false);
  s.on("/log.php", "FTRB", StandInReply::cp1251("<TR>НЕТ</TR><br><FB>x</FB><br>"));
  brand->clear();
  type(brand, "xyz");
  ASSERT_TRUE(s.waitForRequests(1, 5000));
  ASSERT_TRUE(waitUntil([&] { return runningWorkerCount() == 0; }));
  EXPECT_EQ(s.lastRequest().fields, (QList<QPair<QString, QString>>{{"FTRB", "GI"}}));
  EXPECT_EQ(items(w->ComboBrend), QStringList{"ABC"});
}

TEST_F(Suggest, FailuresClearTheBusyMarkAndKeepTheLists) {
  w->ComboZavod->addItems({"Старое"});
  s.on("/log.php", "FTRF", StandInReply::error(500));
  // Called directly on the test's thread, so the exchange is over on return and nothing has to be
  // awaited.
  TFormMain::FactTrendRF("FRF=abc");
  EXPECT_FALSE(analysis().load_fact);
  s.on("/log.php", "FTRF", StandInReply::cp1251("<FR>x</FR><br>").after(7000));
  TFormMain::FactTrendRF("FRF=abc");  // the 5 s read time-out
  EXPECT_FALSE(analysis().load_fact);
  struct Offline : ConnectivitySource {
    bool online() const override { return false; }
  } off;
  ScopedSeam<ConnectivitySource> net(&off);
  const int before = s.requestCount();
  TFormMain::FactTrendRF("FRF=abc");
  EXPECT_FALSE(analysis().load_fact);
  // Offline, the call gives up before anything is sent.
  EXPECT_EQ(s.requestCount(), before);
  EXPECT_EQ(items(w->ComboZavod), QStringList{"Старое"});
}

TEST_F(Suggest, OverlappingWorkersBothDeliverAlsoAfterTheBoxWasCleared) {
  s.on("/log.php", "FRF=один", StandInReply::cp1251("<FR>Первый</FR><br>").after(1500));
  s.on("/log.php", "FTRF", [](const tv::test::StandInRequest& r) {
    // "один" is answered late under either registration, so "два" overtakes it.
    if (r.field("FRF") == "один") return StandInReply::cp1251("<FR>Первый</FR><br>").after(1500);
    return StandInReply::cp1251("<FR>Второй</FR><br>");
  });
  w->StartSuggestion("FRF=один", w->ComboZavod, false);
  ASSERT_TRUE(s.waitForRequests(1, 5000));
  // Started directly while the first reply is held; unlike typing, this is not stopped by the busy
  // mark.
  w->StartSuggestion("FRF=два", w->ComboZavod, false);
  w->EditZavod->clear();
  // Two entries show that the later delivery adds to the earlier one instead of replacing it.
  ASSERT_TRUE(waitUntil([&] { return runningWorkerCount() == 0 && w->ComboZavod->count() == 2; }));
  EXPECT_TRUE(items(w->ComboZavod).contains("Первый"));
  EXPECT_TRUE(items(w->ComboZavod).contains("Второй"));
  EXPECT_TRUE(waitUntil([] { return analysis().MyThread7.isNull(); }));
}
