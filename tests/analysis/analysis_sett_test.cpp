// The analysis settings (settanaliz.dat, the window "Надстройки анализа базы", the
// start-up step) and the batch minimum-value requests against the stand-in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "analysis/AnalysisGlobals.h"
#include "analysis/AnalysisSettings.h"
#include "analysis/FormAnalizSett.h"
#include "analysis/MinValues.h"
#include "app/FormMain.h"
#include "app/Shutdown.h"
#include "app/Windows.h"
#include "common/Seams.h"
#include "invoices/InvoiceGlobals.h"
#include "support/WindowEnv.h"
#include "sync/FormSync.h"
#include "sync/SyncWorker.h"

using namespace tv;
using namespace tv::test;

namespace {

// Covers the analysis settings, from file through window and start-up worker, and then the batch
// requests for minimum values. The settings file, the window's controls and the shared analysis()
// object are three copies of the same values, and the tests check when one is carried over to
// another. AnalizSett works in a private data folder and opens the window modally through the main
// window. MinValues, further down, calls the request functions with its own targets and also
// through the main window, which writes to the invoice globals.
class AnalizSett : public WindowEnv {
 protected:
  void SetUp() override {
    qputenv("TARVELIN_DATA_ROOT", QFile::encodeName(dir.path()));
    shell().start.pathuser = QStringLiteral("/Brelmond");
    windows().FormAnalizSett = new TFormAnalizSett;
    form = windows().FormAnalizSett;
  }
  void TearDown() override {
    // The base tear-down runs while the settings window still exists; only then is it deleted and
    // its shared pointer cleared.
    WindowEnv::TearDown();
    delete windows().FormAnalizSett;
    windows().FormAnalizSett = nullptr;
    qunsetenv("TARVELIN_DATA_ROOT");
  }
  QString path() const { return analysis_sett::settingsPath(); }
  // The settings folder may not exist yet, so it is made first. A failed assertion leaves only
  // this helper, not the test that called it.
  void writeFile(const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // A missing file and an empty one both give an empty array.
  QByteArray fileBytes() const {
    QFile f(path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Opens the window through its opener; `inside` runs while it is shown modally.
  void openWindow(const std::function<void()>& inside) {
    bool ran = false;
    // The timer is set before the window opens because the opener returns only after the window
    // has closed. It fires inside the window's own event loop, runs the checks there and then
    // closes the window, which lets the opener return. If the window never opens modally, `ran`
    // stays false and the expectation after the call fails.
    QTimer::singleShot(0, form, [&] {
      ran = true;
      inside();
      form->reject();
    });
    window().ButtonMinClick();
    EXPECT_TRUE(ran);
  }
  TFormAnalizSett* form = nullptr;
};

TEST_F(AnalizSett, ReaderTable) {
  struct Case {
    const char* what;
    QByteArray file;  // "" : no file
    std::function<void(const AnalysisSettings&)> check;
  };
  const Case cases[] = {
      {"no file", "",
       [](const AnalysisSettings& s) {
         // The sum stands for eight separate checks: the flags are 0 or 1, so it is 0 only if each
         // of them is.
         EXPECT_EQ(s.analiz_rf_prim + s.analiz_rb_prim + s.analiz_rf_comp + s.analiz_rb_comp +
                       s.analiz_brend_true + s.analiz_rb_true + s.analiz_rf_kts + s.analiz_rb_kts,
                   0);
         EXPECT_EQ(s.ves_avg_rf_inp, "5");
         EXPECT_EQ(s.ves_avg_rb_inp, "5");
         EXPECT_EQ(s.its_avg_rf_inp, "5");
         EXPECT_EQ(s.its_avg_rb_inp, "5");
         EXPECT_EQ(s.topn_dek, 0);
         EXPECT_EQ(s.topn_min_dek, "3");
       }},
      {"RB_PRM is Russia", "<ANL_RB_PRM>1</ANL_RB_PRM>\r\n",
       [](const AnalysisSettings& s) {
         // The tags are crossed for the load flags: ANL_RB_PRM holds the Russian one and
         // ANL_BR_PRM the Belarusian one. Reader and writer must keep this together, or existing
         // files change their meaning.
         EXPECT_EQ(s.analiz_rf_prim, 1);
         EXPECT_EQ(s.analiz_rb_prim, 0);
       }},
      {"BR_PRM is Belarus", "<ANL_BR_PRM>1</ANL_BR_PRM>\r\n",
       [](const AnalysisSettings& s) {
         EXPECT_EQ(s.analiz_rb_prim, 1);
         EXPECT_EQ(s.analiz_rf_prim, 0);
       }},
      {"flag 2 and 5,5 ignored",
       "<ANL_BR>2</ANL_BR>\r\n<ANL_VES_RF>5,5</ANL_VES_RF>\r\n<ANL_ITS_RB></ANL_ITS_RB>\r\n",
       [](const AnalysisSettings& s) {
         // A flag other than 0 or 1, a percentage with a comma and an empty percentage are
         // skipped, so the defaults 0 and "5" remain.
         EXPECT_EQ(s.analiz_brend_true, 0);
         EXPECT_EQ(s.ves_avg_rf_inp, "5");
         EXPECT_EQ(s.its_avg_rb_inp, "5");
       }},
      {"a later line wins",
       "<ANL_BR>1</ANL_BR>\r\n<ANL_VES_RB>7</ANL_VES_RB>\r\n<ANL_BR>0</ANL_BR>\r\n<ANL_VES_RB>9</"
       "ANL_VES_RB>\r\n",
       [](const AnalysisSettings& s) {
         // Lines are applied in file order: 1 then 0 leaves the flag at 0, and 7 then 9 leaves the
         // percentage at 9.
         EXPECT_EQ(s.analiz_brend_true, 0);
         EXPECT_EQ(s.ves_avg_rb_inp, "9");
       }},
      {"an index beyond 32 bits",
       "<ANL_TOPN>3</ANL_TOPN>\n<ANL_TOPN>99999999999</ANL_TOPN><ANL_TOPN_ZN>9</ANL_TOPN_ZN>\n",
       [](const AnalysisSettings& s) {
         // 99999999999 is more than a 32-bit int holds (2147483647), so the index keeps the 3 read
         // before it. The other tag on the same line is still read.
         EXPECT_EQ(s.topn_dek, 3);
         EXPECT_EQ(s.topn_min_dek, "9");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file of the case before must go, or the case without a file would read it.
    QFile::remove(path());
    if (!c.file.isEmpty()) writeFile(c.file);
    c.check(analysis_sett::readFile(path()));
  }

  // the whole file on one line reads as its fourteen lines
  AnalysisSettings all;
  all.analiz_brend_true = all.analiz_rb_true = all.analiz_rf_prim = all.analiz_rb_comp = all.analiz_rf_kts =
      1;
  // The values all differ, so two swapped tags would show up in the comparison below.
  all.ves_avg_rf_inp = "11";
  all.ves_avg_rb_inp = "12";
  all.its_avg_rf_inp = "13";
  all.its_avg_rb_inp = "14";
  all.topn_dek = 4;
  all.topn_min_dek = "10";
  const QStringList lines = analysis_sett::fileLines(all);
  ASSERT_EQ(lines.size(), 14);
  writeFile(lines.join(QString()).toLatin1());
  const AnalysisSettings one = analysis_sett::readFile(path());
  writeFile(lines.join(QStringLiteral("\r\n")).toLatin1());
  const AnalysisSettings fourteen = analysis_sett::readFile(path());
  for (const AnalysisSettings* s : {&one, &fourteen}) {
    // Comparing the written lines checks every saved value at once, without naming each field.
    EXPECT_EQ(analysis_sett::fileLines(*s), lines);
  }
}

TEST_F(AnalizSett, AnUnreadableFileGivesTheDefaultsAndTheStartUpGoesOn) {
  // a folder where the file should be cannot be read, also by root
  QDir().mkpath(path());
  // Values unlike the defaults are set first, so the checks at the end prove that the start-up
  // step replaced them and did not merely leave them alone.
  analysis().analiz_rf_prim = 1;
  analysis().topn_min_dek = "9";
  QString error;
  const AnalysisSettings s = analysis_sett::readFile(path(), &error);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(analysis_sett::fileLines(s), analysis_sett::fileLines(AnalysisSettings{}));

  resetShutdownForTests();
  TFormSync sync;
  // The worker has to run here without a main window.
  windows().FormMain = nullptr;
  auto* worker = new TMyThread2(&sync);
  worker->start();
  EXPECT_TRUE(waitFor([&] { return worker->isFinished(); }, 20000));
  // The wait above gives up after 20 seconds and records a failure; this one blocks until the
  // thread has really ended, since deleting a running QThread ends the program.
  worker->wait();
  delete worker;
  const QStringList log = shell().start.LogSync.lines();
  const int at = int(log.indexOf(QStringLiteral("Загрузка настроек для анализ данных")));
  // An assertion, because with -1 for a missing line the next check would pass on any log that is
  // not empty.
  ASSERT_GE(at, 0);
  EXPECT_GT(log.size(), at + 1);  // the later steps ran
  EXPECT_EQ(analysis().analiz_rf_prim, 0);
  EXPECT_EQ(analysis().topn_min_dek, "3");
  stopAllWorkers(2000);
  resetShutdownForTests();
}

TEST_F(AnalizSett, TheStartUpWorkerReadsTheFile) {
  // Two tags name the other country and one does not: ANL_RB_PRM and ANL_RB_COMP set the Russian
  // load and comparison flags, while ANL_RF_KTS sets the Russian one under its own name.
  writeFile(
      "<ANL_RB_PRM>1</ANL_RB_PRM>\r\n<ANL_RB_COMP>1</ANL_RB_COMP>\r\n<ANL_RF_KTS>1</ANL_RF_KTS>\r\n"
      "<ANL_VES_RF>8</ANL_VES_RF>\r\n<ANL_TOPN>2</ANL_TOPN>\r\n<ANL_TOPN_ZN>7</ANL_TOPN_ZN>\r\n");
  resetShutdownForTests();
  TFormSync sync;
  windows().FormMain = nullptr;
  auto* worker = new TMyThread2(&sync);
  worker->start();
  EXPECT_TRUE(waitFor([&] { return worker->isFinished(); }, 20000));
  worker->wait();
  delete worker;
  EXPECT_TRUE(shell().start.LogSync.lines().contains(QStringLiteral("Загрузка настроек для анализ данных")));
  const auto& a = analysis();
  EXPECT_EQ(a.analiz_rf_prim, 1);
  EXPECT_EQ(a.analiz_rf_comp, 1);
  EXPECT_EQ(a.analiz_rf_kts, 1);
  EXPECT_EQ(a.ves_avg_rf_inp, "8");
  EXPECT_EQ(a.topn_dek, 2);
  EXPECT_EQ(a.topn_min_dek, "7");
  stopAllWorkers(2000);
  resetShutdownForTests();
}

TEST_F(AnalizSett, WhatTheWindowShowsDependsOnTheBelarusianRight) {
  // The order matters: the first ten names are shown to everybody, the remaining eight only with
  // the Belarusian right, so the shorter expectation is simply the start of the list.
  const QStringList all = {"CheckBox1", "ComboDek",   "CheckBox4", "CheckBox6",    "EditRfCost",
                           "Panel1",    "EditRbCost", "Panel2",    "SpeedButton2", "SpeedButton1",
                           "CheckBox3", "CheckBox5",  "PanelRf",   "EditRfVes",    "PanelRb",
                           "EditRbVes", "CheckRfKts", "CheckRbKts"};
  auto visible = [&] {
    QStringList v;
    for (const QString& name : all)
      if (QWidget* c = form->findChild<QWidget*>(name); c && c->isVisible()) v << name;
    return v;
  };
  QStringList without, with;
  openWindow([&] { without = visible(); });
  // The right is changed between two openings, so the second one must look at it afresh.
  analysis().analiz_verify_true = true;
  openWindow([&] { with = visible(); });
  EXPECT_EQ(without, all.mid(0, 10));
  EXPECT_EQ(with, all);
  EXPECT_FALSE(form->findChild<QWidget*>("CheckBox2")->isVisible());
  ASSERT_TRUE(window().ButtonMin);
  // The button itself is disabled and hidden, which is why openWindow calls its handler directly.
  EXPECT_FALSE(window().ButtonMin->isEnabled());
  EXPECT_TRUE(window().ButtonMin->isHidden());
}

TEST_F(AnalizSett, UntickingTheRussianLoadClearsItsFlagsAndCloseKeepsThem) {
  writeFile("<ANL_RB_PRM>1</ANL_RB_PRM>\r\n<ANL_RB_COMP>1</ANL_RB_COMP>\r\n<ANL_RF_KTS>1</ANL_RF_KTS>\r\n");
  analysis().analiz_verify_true = true;
  openWindow([&] {
    EXPECT_TRUE(form->CheckBox4->isChecked());
    EXPECT_TRUE(form->CheckBox6->isChecked());
    EXPECT_TRUE(form->CheckBox6->isEnabled());
    EXPECT_TRUE(form->CheckRfKts->isChecked());
    // Unticking the load unticks the comparison box and disables the controls that depend on it.
    form->CheckBox4->click();
    EXPECT_FALSE(form->CheckBox6->isChecked());
    for (QWidget* c : {static_cast<QWidget*>(form->CheckBox6), static_cast<QWidget*>(form->EditRfVes),
                       static_cast<QWidget*>(form->PanelRf), static_cast<QWidget*>(form->CheckRfKts)})
      EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_TRUE(form->CheckRfKts->isChecked());  // the box keeps its tick, the flag goes
    form->SpeedButton1->click();
  });
  const auto& a = analysis();
  // Closing without saving keeps the changed flags in memory, while the file still has the old
  // ones. The two differ until the file is read again.
  EXPECT_EQ(a.analiz_rf_prim, 0);
  EXPECT_EQ(a.analiz_rf_comp, 0);
  EXPECT_EQ(a.analiz_rf_kts, 0);
  EXPECT_TRUE(fileBytes().contains("<ANL_RB_PRM>1</ANL_RB_PRM>"));  // nothing saved
}

TEST_F(AnalizSett, SavingWritesTheFourteenLinesAndReadsThemBack) {
  analysis().analiz_verify_true = true;
  QString caption;
  openWindow([&] {
    form->ComboDek->setCurrentIndex(form->ComboDek->findText("10"));
    // The choice is kept twice, as the row's index and as its text: "10" is row 4.
    EXPECT_EQ(analysis().topn_dek, 4);
    EXPECT_EQ(analysis().topn_min_dek, "10");
    // CheckBox4 comes first: while it is unticked CheckBox6 is disabled, and click() does nothing
    // on a disabled box.
    form->CheckBox4->click();
    form->CheckBox6->click();
    form->CheckBox1->click();
    form->EditRfVes->setText("7");
    form->EditRbCost->clear();
    // An emptied edit counts as "0" in memory at once, before anything is saved.
    EXPECT_EQ(analysis().its_avg_rb_inp, "0");
    form->SpeedButton2->click();
    caption = form->windowTitle();
  });
  EXPECT_EQ(caption, "Надстройки анализа базы - Сохранены!");
  EXPECT_EQ(fileBytes(),
            "<ANL_BR>1</ANL_BR>\r\n<ANL_RB>0</ANL_RB>\r\n<ANL_RF_KTS>0</ANL_RF_KTS>\r\n<ANL_RB_KTS>0</"
            "ANL_RB_KTS>\r\n"
            "<ANL_VES_RF>7</ANL_VES_RF>\r\n<ANL_VES_RB>5</ANL_VES_RB>\r\n<ANL_ITS_RF>5</ANL_ITS_RF>\r\n"
            "<ANL_TOPN>4</ANL_TOPN>\r\n<ANL_TOPN_ZN>10</ANL_TOPN_ZN>\r\n<ANL_BR_PRM>0</ANL_BR_PRM>\r\n"
            "<ANL_RB_PRM>1</ANL_RB_PRM>\r\n<ANL_BR_COMP>0</ANL_BR_COMP>\r\n<ANL_RB_COMP>1</ANL_RB_COMP>\r\n");
  // the re-read after the save brings the emptied percentage back to its default
  EXPECT_EQ(analysis().its_avg_rb_inp, "5");
  EXPECT_EQ(analysis().ves_avg_rf_inp, "7");
  EXPECT_EQ(analysis().analiz_rf_comp, 1);
}

TEST_F(AnalizSett, AFailedSaveSaysSoAndKeepsTheOldFile) {
  writeFile("<ANL_BR>1</ANL_BR>\r\n");
  const QByteArray old = fileBytes();
  QString caption;
  openWindow([&] {
    form->CheckBox1->click();
    // no file may grow beyond a few bytes: the write fails whoever runs the test
    struct sigaction ignore {
    }, saved{};
    // A write beyond the file size limit raises SIGXFSZ, which by default ends the process.
    // Ignored, the signal leaves only a failed write, which the window has to report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit limit{}, savedLimit{};
    getrlimit(RLIMIT_FSIZE, &savedLimit);
    limit = savedLimit;
    // Only the soft limit is lowered, to 8 bytes. The hard limit stays, so the old value can be
    // set again without special rights.
    limit.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &limit);
    form->SaveFileAnaliz();
    // Restored directly after the save, before anything else writes a file, and before the signal
    // gets its old handling back.
    setrlimit(RLIMIT_FSIZE, &savedLimit);
    sigaction(SIGXFSZ, &saved, nullptr);
    caption = form->windowTitle();
  });
  EXPECT_TRUE(caption.startsWith("Надстройки анализа базы - Ошибка сохранения:")) << caption.toStdString();
  // The caption must go on after the fixed words, with the reason for the failure.
  EXPECT_GT(caption.size(), QString("Надстройки анализа базы - Ошибка сохранения:").size());
  EXPECT_EQ(fileBytes(), old);
  EXPECT_EQ(analysis().analiz_brend_true, 0);  // the handler's value stands
}

TEST_F(AnalizSett, TheRussianWeightEditDropsLetters) {
  analysis().analiz_verify_true = true;
  // The weight edit is disabled unless the Russian load is on, so the file switches it on.
  writeFile("<ANL_RB_PRM>1</ANL_RB_PRM>\r\n");
  openWindow([&] {
    QLineEdit* e = form->EditRfVes;
    e->setFocus();
    e->setText("4");
    auto press = [&](Qt::Key key, const QString& text) {
      QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
      // sendEvent delivers the key press at once, so the edit's text and the stored setting can be
      // checked on the next line.
      QCoreApplication::sendEvent(e, &down);
    };
    press(Qt::Key_A, "a");
    EXPECT_EQ(e->text(), "4");
    EXPECT_EQ(analysis().ves_avg_rf_inp, "4");
    press(Qt::Key_2, "2");
    // setText left the cursor at the end, so the digit is added behind the 4.
    EXPECT_EQ(e->text(), "42");
    EXPECT_EQ(analysis().ves_avg_rf_inp, "42");
  });
}

// ---- minimum-value requests -------------------------------------------------------------

struct Offline : ConnectivitySource {
  bool online() const override { return false; }
};

class MinValues : public WindowEnv {
 protected:
  void SetUp() override {
    standIn();
    shell().identity.global_ident = "GI";
    c.ident = "GI";
    c.post = [](const service::Request& r) { return service::serviceRequest(r); };
  }
  QStringList names(const StandInRequest& r) {
    QStringList n;
    for (const auto& f : r.fields) n << f.first;
    return n;
  }
  invoice::LookupContext c;
  // Four rows, indexes 0 to 3, hold a marker text: a row that still reads "was" has not been
  // written.
  QStringList rows = QStringList(4, QStringLiteral("was"));
  QString note;
  QString shownError;
  // The targets point at members of the fixture and the callback captures it, so they are good
  // only as long as the test runs.
  minvalues::Targets targets() {
    minvalues::Targets t;
    t.rows = &rows;
    t.note = &note;
    t.showError = [this](const QString& e) { shownError = e; };
    return t;
  }
};

TEST_F(MinValues, TheFieldsFollowTheSettings) {
  standIn().on("/log.php", "", StandInReply::text(""));
  const QString batch = "1#0101210000#CN##|2#0102#DE##|";
  AnalysisSettings empty;
  empty.ves_avg_rf_inp.clear();
  empty.its_avg_rf_inp.clear();
  empty.topn_min_dek.clear();
  minvalues::FindMinRF(c, batch, empty, targets());
  StandInRequest r = standIn().lastRequest();
  // Empty percentages are left out of the request, but topn is sent even when it is empty.
  EXPECT_EQ(names(r), (QStringList{"ANMINRF", "mas_tnved", "topn"}));
  EXPECT_EQ(r.field("ANMINRF"), "GI");
  EXPECT_EQ(r.field("mas_tnved"), batch);
  EXPECT_EQ(r.field("topn"), "");

  AnalysisSettings s;
  s.ves_avg_rf_inp = "6";
  s.its_avg_rf_inp = "7";
  s.ves_avg_rb_inp = "8";
  s.its_avg_rb_inp = "9";
  s.topn_min_dek = "10";
  s.analiz_rf_kts = 1;
  // The Russian percentages 6 and 7 go out as netn and itsn; krn is added because the КТС switch
  // is on.
  minvalues::FindMinRF(c, batch, s, targets());
  r = standIn().lastRequest();
  EXPECT_EQ(r.fields, (QList<QPair<QString, QString>>{{"ANMINRF", "GI"},
                                                      {"mas_tnved", batch},
                                                      {"netn", "6"},
                                                      {"itsn", "7"},
                                                      {"topn", "10"},
                                                      {"krn", "1"}}));
  minvalues::FindMinRB(c, batch, s, targets());  // the Belarusian values; its КТС switch is off
  EXPECT_EQ(standIn().lastRequest().fields,
            (QList<QPair<QString, QString>>{
                {"ANMINRB", "GI"}, {"mas_tnved", batch}, {"netn", "8"}, {"itsn", "9"}, {"topn", "10"}}));
  // The comparison takes no settings and sends only the ident and the batch.
  minvalues::FindMinRBRF(c, batch, targets());
  EXPECT_EQ(standIn().lastRequest().fields,
            (QList<QPair<QString, QString>>{{"ANALIZ3", "GI"}, {"mas_tnved", batch}}));
}

TEST_F(MinValues, ThePiecesFillTheirRows) {
  const QString p1 = "<RI>1</RI><NUMB>10702010/010124/0000001</NUMB><VES>12</VES><MN>3.5</MN><br><RIEND>";
  const QString p3a = "<RI>3</RI><MN>1</MN><br><RIEND>";
  const QString p3b = "<RI>3</RI><MN>2</MN><br><RIEND>";
  // The reply is cut at each RIEND, and the number in RI is the index of the row to fill. A piece
  // is dropped if it has no RI, if its RI is not a number, if it points beyond the four rows (9),
  // or if no RIEND closes it, as with the last one for row 2. Row 3 comes twice and keeps the
  // later piece.
  const QString reply = p1 + "<NUMB>no row</NUMB><RIEND>" + "<RI>x</RI><RIEND>" + "<RI>9</RI><RIEND>" + p3a +
                        p3b + "<RI>2</RI><MN>lost</MN><br>";
  standIn().on("/log.php", "ANMINRF", StandInReply::cp1251(reply));
  minvalues::FindMinRF(c, "1#a|2#b|3#c|", AnalysisSettings{}, targets());
  EXPECT_EQ(rows, (QStringList{"was", p1, "was", p3b}));
  EXPECT_TRUE(note.isEmpty());
  EXPECT_TRUE(shownError.isEmpty());
}

TEST_F(MinValues, EmptyRepliesFailuresAndOffline) {
  standIn().on("/log.php", "ANMINRF", StandInReply::text(""));
  standIn().on("/log.php", "ANMINRB", StandInReply::error(500));
  minvalues::FindMinRF(c, "1#a|", AnalysisSettings{}, targets());
  // An empty reply leaves a note but counts as no error, so the error callback stays silent.
  EXPECT_EQ(note, "[Сервер не вернул ответ[RF]\n\r");
  EXPECT_TRUE(shownError.isEmpty());

  // the main window's member: the status panel, the program-wide note, the rows untouched
  TFormMain& w = window();
  inv().text_row_minrb = QStringList(2, "was");
  w.FindMinRB("1#a|");
  // A 500 reply, unlike the empty one, gives an error in the status panel as well as the note.
  EXPECT_TRUE(w.PanelInfo->text().startsWith("Ошибка:")) << w.PanelInfo->text().toStdString();
  EXPECT_EQ(inv().text_resp_rb, "[Сервер не вернул ответ[RB]\n\r");
  EXPECT_EQ(inv().text_row_minrb, QStringList(2, "was"));

  // the comparison sets no note, and fills its own array
  standIn().on("/log.php", "ANALIZ3", StandInReply::text("<RI>1</RI>cmp<RIEND>"));
  // The array must already have the row that the reply names: with two empty rows, RI 1 fills the
  // second and the first stays empty.
  inv().text_row_compare_minrb = QStringList(2);
  w.FindMinRBRF("1#a|");
  EXPECT_EQ(inv().text_row_compare_minrb, (QStringList{"", "<RI>1</RI>cmp<RIEND>"}));

  // offline: nothing is sent and nothing changes
  Offline off;
  ScopedSeam<ConnectivitySource> seam(&off);
  const int before = standIn().requestCount();
  // The marker replaces the note of the first call, so a change by the offline call would show.
  note = "kept";
  minvalues::FindMinRF(c, "1#a|", AnalysisSettings{}, targets());
  w.FindMinRF("1#a|");
  EXPECT_EQ(standIn().requestCount(), before);
  EXPECT_EQ(note, "kept");
  EXPECT_EQ(rows, QStringList(4, "was"));
  // The window's Russian request is made only offline in this test, and the direct calls write to
  // the fixture's own note, so any text here would come from the offline call.
  EXPECT_TRUE(inv().text_resp_rf.isEmpty());
}

}  // namespace
