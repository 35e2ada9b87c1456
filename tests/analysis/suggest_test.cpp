// Manufacturer and brand suggestions.
#include "analysis/Suggest.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QThread>

#include "analysis/AnalysisGlobals.h"
#include "analysis/FormAnalizIts.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "support/WindowEnv.h"

using namespace tv;
using tv::test::StandIn;
using tv::test::StandInReply;

namespace {

class Suggest : public tv::test::WindowEnv {
 protected:
  Suggest() {
    qputenv("TARVELIN_DATA_ROOT", dir.path().toLocal8Bit());
    shell().identity.global_ident = "GI";
  }
  ~Suggest() override { qunsetenv("TARVELIN_DATA_ROOT"); }
  void TearDown() override {
    waitFor([] { return runningWorkerCount() == 0; });
    closeWindow();
    delete windows().FormAnalizIts;
    windows().FormAnalizIts = nullptr;
  }
  // The main window as the program's, with the statistics settings window beside it.
  TFormMain* mainWindow() {
    windows().FormAnalizIts = new TFormAnalizIts;
    TFormMain* main = &window();
    windows().FormMain = main;
    return main;
  }
  // One character typed at the end of EditZavod, as the window system delivers it.
  void type(QWidget* target, const QString& text) {
    for (QChar c : text) {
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
  bool idle() { return !analysis().load_fact && runningWorkerCount() == 0; }
  StandIn& s = standIn();
  TFormMain* w = mainWindow();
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
  const Case cases[] = {
      {"Мол", {"Молочный завод"}, "Молочный завод", 3, 11, -1, false},
      {"ab", {"ABC GmbH"}, "abC GmbH", 2, 6, -1, false},
      {"мол", {"Молочный завод"}, "мол", -1, 0, -1, false},
      {"Сыр", {"Молочный завод", "Сырзавод"}, "Сырзавод", 3, 5, 1, true},
      {"xyz", {"Молочный завод"}, "xyz", -1, 0, -1, false},
  };
  for (const Case& c : cases) {
    const suggest::Typing t = suggest::complete(c.text, int(QString(c.text).size()), c.suggestions, true);
    EXPECT_EQ(t.text, c.completed) << c.text;
    EXPECT_EQ(t.selectionStart, c.selStart) << c.text;
    EXPECT_EQ(t.selectionLength, c.selLength) << c.text;
    EXPECT_EQ(t.selected, c.selected) << c.text;
    EXPECT_EQ(t.busy, c.busy) << c.text;
  }
  QStringList fr, tr;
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
  ASSERT_TRUE(waitFor([&] { return s.requestCount() == 1 && idle(); }));
  EXPECT_EQ(s.lastRequest().fields, (QList<QPair<QString, QString>>{{"FTRF", "GI"}, {"FRF", "Мол"}}));
  EXPECT_EQ(items(w->ComboZavod), (QStringList{"Молочный завод", "Молоко"}));
  EXPECT_EQ(items(w->ComboBrend), QStringList{"МолБренд"});
  EXPECT_EQ(w->ComboZavod->currentText(), "Мол");
  EXPECT_TRUE(analysis().MyThread7.isNull() || waitFor([] { return analysis().MyThread7.isNull(); }));

  // Backspace removes a completed part; Enter accepts one
  w->EditZavod->setText("Моло");
  w->EditZavod->setSelection(4, 2);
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
  QThread::msleep(50);
  EXPECT_EQ(s.requestCount(), 1);
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_EQ(items(w->ComboBrend), QStringList{"ABC"});
  key(brand, Qt::Key_Backspace);
  type(brand, "c");
  ASSERT_TRUE(s.waitForRequests(2, 5000));
  ASSERT_TRUE(waitFor([&] { return idle(); }));

  // the Belarusian base: only "FTRB=", nothing shown
  s.clearRequests();
  w->ComboBase->blockSignals(true);
  w->ComboBase->setCurrentIndex(1);
  w->ComboBase->blockSignals(false);
  s.on("/log.php", "FTRB", StandInReply::cp1251("<TR>НЕТ</TR><br><FB>x</FB><br>"));
  brand->clear();
  type(brand, "xyz");
  ASSERT_TRUE(s.waitForRequests(1, 5000));
  ASSERT_TRUE(waitFor([&] { return runningWorkerCount() == 0; }));
  EXPECT_EQ(s.lastRequest().fields, (QList<QPair<QString, QString>>{{"FTRB", "GI"}}));
  EXPECT_EQ(items(w->ComboBrend), QStringList{"ABC"});
}

TEST_F(Suggest, FailuresClearTheBusyMarkAndKeepTheLists) {
  w->ComboZavod->addItems({"Старое"});
  s.on("/log.php", "FTRF", StandInReply::error(500));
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
  EXPECT_EQ(s.requestCount(), before);
  EXPECT_EQ(items(w->ComboZavod), QStringList{"Старое"});
}

TEST_F(Suggest, OverlappingWorkersBothDeliverAlsoAfterTheBoxWasCleared) {
  s.on("/log.php", "FRF=один", StandInReply::cp1251("<FR>Первый</FR><br>").after(1500));
  s.on("/log.php", "FTRF", [](const tv::test::StandInRequest& r) {
    if (r.field("FRF") == "один") return StandInReply::cp1251("<FR>Первый</FR><br>").after(1500);
    return StandInReply::cp1251("<FR>Второй</FR><br>");
  });
  w->StartSuggestion("FRF=один", w->ComboZavod, false);
  ASSERT_TRUE(s.waitForRequests(1, 5000));
  w->StartSuggestion("FRF=два", w->ComboZavod, false);
  w->EditZavod->clear();
  ASSERT_TRUE(waitFor([&] { return runningWorkerCount() == 0 && w->ComboZavod->count() == 2; }));
  EXPECT_TRUE(items(w->ComboZavod).contains("Первый"));
  EXPECT_TRUE(items(w->ComboZavod).contains("Второй"));
  EXPECT_TRUE(waitFor([] { return analysis().MyThread7.isNull(); }));
}

namespace {

// The analysis tab on screen, as the user has it.
void showAnalysisTab(TFormMain* w) {
  w->show();
  w->MainPage->setCurrentWidget(w->TabSheet7);
  w->activateWindow();
  QCoreApplication::processEvents();
}

void sendKey(QWidget* target, Qt::Key k, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}

}  // namespace

TEST_F(Suggest, TheListDropsWhenTheNamesComeAndTypingGoesOnThroughIt) {
  s.on("/log.php", "FTRF", [](const tv::test::StandInRequest& r) {
    return StandInReply::cp1251("<FR>" + r.field("FRF") + "чный завод</FR><br><FR>Молоко</FR><br>");
  });
  showAnalysisTab(w);
  w->EditZavod->setFocus();
  type(w->EditZavod, "Мол");
  QAbstractItemView* list = w->ComboZavod->view();
  ASSERT_TRUE(waitFor([&] { return list->isVisible() && idle(); }));
  EXPECT_EQ(items(w->ComboZavod), (QStringList{"Молчный завод", "Молоко"}));
  // a key typed while the list is down goes into the manufacturer's box and asks again
  sendKey(list, Qt::Key_O, "о");
  EXPECT_EQ(w->EditZavod->text(), "Моло");
  ASSERT_TRUE(waitFor([&] { return s.requestCount() == 2 && idle() && list->isVisible(); }));
  EXPECT_EQ(s.lastRequest().field("FRF"), "Моло");
  EXPECT_EQ(items(w->ComboZavod), (QStringList{"Моло"
                                               "чный завод",
                                               "Молоко"}));
  // Esc closes the list; the box has the keys again
  sendKey(w->EditZavod, Qt::Key_Escape);
  EXPECT_FALSE(list->isVisible());
  // the popup's window gives the focus back as it deactivates, which a loaded machine
  // may deliver a moment later
  EXPECT_TRUE(waitFor([&] { return w->EditZavod->hasFocus(); }));

  // a brand of three characters drops its list with the names as well
  s.on("/log.php", "FTRF", [](const tv::test::StandInRequest& r) {
    return r.field("TRF").isEmpty() ? StandInReply::cp1251("")
                                    : StandInReply::cp1251("<TR>ABC</TR><br><TR>ABD</TR><br>");
  });
  QLineEdit* brand = w->ComboBrend->lineEdit();
  brand->setFocus();
  type(brand, "abc");
  ASSERT_TRUE(waitFor([&] { return w->ComboBrend->view()->isVisible() && idle(); }));
  EXPECT_EQ(items(w->ComboBrend), (QStringList{"ABC", "ABD"}));
  w->ComboBrend->hidePopup();
  // cleared while names are on their way: they land, and the list does not drop
  s.on("/log.php", "FTRF", StandInReply::cp1251("<FR>Поздний</FR><br>").after(600));
  w->EditZavod->setFocus();
  w->EditZavod->clear();
  type(w->EditZavod, "Поз");
  w->EditZavod->clear();
  ASSERT_TRUE(waitFor([&] { return idle() && w->ComboZavod->count() == 1; }));
  QCoreApplication::processEvents();
  QThread::msleep(60);
  QCoreApplication::processEvents();
  EXPECT_FALSE(list->isVisible());
}

// The brand's text set by the program (a re-run from the journal, a choice from the
// list) asks for suggestions as typing does; Tab in the manufacturer's box accepts the
// completion and moves on to the next control.
TEST_F(Suggest, BrandTextSetByTheProgramAsksAndTabLeavesTheManufacturer) {
  s.on("/log.php", "FTRF", StandInReply::cp1251("<TR>XYZ1</TR><br><TR>XYZ2</TR><br>"));
  w->ComboBrend->setEditText("xyz");
  ASSERT_TRUE(s.waitForRequests(1, 5000));
  EXPECT_EQ(s.lastRequest().field("TRF"), "xyz");
  ASSERT_TRUE(waitFor([&] { return idle(); }));
  EXPECT_EQ(items(w->ComboBrend), (QStringList{"XYZ1", "XYZ2"}));
  // a choice from the list is a change of the text too (four characters: no request)
  w->ComboBrend->setCurrentIndex(1);
  EXPECT_EQ(w->ComboBrend->currentText(), "XYZ2");
  EXPECT_EQ(s.requestCount(), 1);

  showAnalysisTab(w);
  w->ComboBrend->hidePopup();
  w->ComboZavod->addItems({"Завод Один"});
  w->activateWindow();
  w->EditZavod->setFocus();
  ASSERT_TRUE(waitFor([&] { return w->EditZavod->hasFocus(); }, 3000));
  w->EditZavod->setText("Зав");
  w->EditZavod->setSelection(3, 0);
  key(w->EditZavod, Qt::Key_Tab);
  EXPECT_FALSE(w->EditZavod->hasSelectedText());
  EXPECT_TRUE(waitFor([&] { return !w->EditZavod->hasFocus(); }, 3000)) << "Tab leaves the box";
}

TEST_F(Suggest, EscAndEnterInTheManufacturerListAndItsClosing) {
  showAnalysisTab(w);
  w->ComboZavod->addItems({"Первый", "Второй"});
  w->ComboZavod->setCurrentIndex(1);
  analysis().sl_zavod = "набранное";
  w->ComboZavod->setFocus();
  sendKey(w->ComboZavod->lineEdit(), Qt::Key_Escape);
  EXPECT_EQ(w->EditZavod->text(), "Второй");
  EXPECT_EQ(w->EditZavod->cursorPosition(), 6);
  EXPECT_TRUE(w->EditZavod->hasFocus());
  w->ComboZavod->setFocus();
  sendKey(w->ComboZavod->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(w->EditZavod->text(), "набранное");
  EXPECT_TRUE(w->EditZavod->hasFocus());
  // the importer's box has the same keys
  w->EditZavod->clear();
  w->ComboImport->setFocus();
  sendKey(w->ComboImport->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(w->EditZavod->text(), "набранное");
  // the list closing gives the keys back to the manufacturer's box
  w->ComboBrend->setFocus();
  w->ComboZavod->showPopup();
  ASSERT_TRUE(waitFor([&] { return w->ComboZavod->view()->isVisible(); }));
  w->ComboZavod->hidePopup();
  ASSERT_TRUE(waitFor([&] { return w->EditZavod->hasFocus(); }, 3000));
}

// The child of the test below: it types, waits until the request is held by the service,
// then closes the main window and ends as the program does.
TEST_F(Suggest, DISABLED_ChildClosesTheWindowWhileAReplyIsHeld) {
  s.on("/log.php", "FTRF", StandInReply::hang());
  showAnalysisTab(w);
  type(w->EditZavod, "Мол");
  ASSERT_TRUE(s.waitForRequests(1, 10000));
  w->close();
  EXPECT_EQ(runningWorkerCount(), 0);
}

TEST_F(Suggest, ClosingTheWindowWhileAReplyIsHeldEndsTheProcessCleanly) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests",
               "--gtest_filter=Suggest.DISABLED_ChildClosesTheWindowWhileAReplyIsHeld"});
  ASSERT_TRUE(child.waitForStarted(10000));
  // generous: the bound itself is the one second of the window's close
  ASSERT_TRUE(child.waitForFinished(60000));
  const QString err = QString::fromLocal8Bit(child.readAllStandardError());
  const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << err.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
  EXPECT_FALSE(err.contains("Destroyed while thread")) << err.toStdString();
}
