// Base rights and the older statistics requests.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include "StatTabEnv.h"
#include "analysis/AnalysisGlobals.h"
#include "analysis/FormAnalizIts.h"
#include "analysis/FormStat.h"
#include "app/Db.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Shutdown.h"
#include "app/TaggedFile.h"
#include "app/Windows.h"
#include "common/FieldScrambler.h"
#include "support/StandIn.h"
#include "sync/FormSync.h"

using namespace tv;
using tv::test::StandIn;
using tv::test::StandInReply;
using tv::test::StandInRequest;

namespace {

struct Offline : ConnectivitySource {
  bool online() const override { return false; }
};

class Env : public test::StatTabEnv {
 protected:
  // The base fixture has set two countries by now; one is kept, before any window exists, because
  // statWindow() fills the country box from this list. Row 0 is then all countries and row 1
  // "Германия (DE)".
  Env() { useCountries({"DE"}, {"Германия"}); }
  StandIn& s = standIn();
};

class BaseAccess : public Env {};
class OlderStat : public Env {
 protected:
  // The pointer is borrowed: the fixture's tear-down closes the window, so tests must not delete
  // it.
  void SetUp() override { w = &statWindow(); }
  TFormMain* w = nullptr;
};

// The index completes an eight-digit office code: i = 0 gives 10110030/050324/1. It must stay a
// single digit, or the code grows longer.
QString rec(int i) {
  return "<DTN>05.03.2024</DTN><NUMB>1011003" + QString::number(i) +
         "/050324/1</NUMB><TNV>0401201100</TNV>"
         "<INF>Молоко</INF><CNR>DE</CNR><ITS>1.5</ITS><PLT>2.5</PLT><BRT>10.5</BRT><VES>100.5</VES><br>";
}

}  // namespace

TEST_F(BaseAccess, ARightIsTrueExactlyForOne) {
  TFormMain& w = window();
  struct Case {
    StandInReply reply;
    bool right;
  };
  // The answer's tag is not always the request's key: MNRB is answered in MN, MNRF in a tag of its
  // own name.
  for (auto [key, field] : {std::pair{"MNRB", "MN"}, std::pair{"MNRF", "MNRF"}}) {
    // An accepted "1" stands before each refused reply, so every refusal has to turn a true flag
    // to false and cannot pass on a leftover false. "01" and " 1" are refused because the text is
    // compared, not its number. In the last case the body is right but the status is 500, and that
    // also takes the right away.
    const Case cases[] = {
        {StandInReply::cp1251(QString("<%1>1</%1>").arg(field)), true},
        {StandInReply::cp1251(QString("<%1>01</%1>").arg(field)), false},
        {StandInReply::cp1251(QString("<%1>1</%1>").arg(field)), true},
        {StandInReply::cp1251(QString("<%1> 1</%1>").arg(field)), false},
        {StandInReply::cp1251(QString("<%1>1</%1>").arg(field)), true},
        {StandInReply::cp1251(QString("<%1></%1>").arg(field)), false},
        {StandInReply::cp1251(QString("<%1>1</%1>").arg(field)), true},
        {StandInReply::cp1251("<OTHER>1</OTHER>"), false},
        {StandInReply::cp1251(QString("<%1>1</%1>").arg(field)), true},
        {StandInReply::error(500, QString("<%1>1</%1>").arg(field).toUtf8()), false},
    };
    for (const Case& c : cases) {
      s.on("/log.php", key, c.reply);
      if (QString(key) == "MNRB") {
        w.LookMinRb();
        EXPECT_EQ(analysis().analiz_verify_true, c.right) << c.reply.body.toStdString();
      } else {
        w.LookMinRf();
        EXPECT_EQ(analysis().analiz_rf_true, c.right) << c.reply.body.toStdString();
        // One MNRF answer sets two flags together; the client tab's settings button depends on the
        // second.
        EXPECT_EQ(analysis().analiz_rf_true2, c.right);
      }
      // The whole field list is compared, so an extra field would fail as well as a wrong ident.
      EXPECT_EQ(s.lastRequest().fields, (QList<QPair<QString, QString>>{{key, "GI"}}));
    }
  }
  // offline after a true answer: nothing asked, the rights stay
  s.on("/log.php", "MNRB", StandInReply::cp1251("<MN>1</MN>"));
  s.on("/log.php", "MNRF", StandInReply::cp1251("<MNRF>1</MNRF>"));
  w.LookMinRb();
  w.LookMinRf();
  // Counted after the two online calls, so a difference can come only from the offline ones.
  const int before = s.requestCount();
  Offline off;
  ScopedSeam<ConnectivitySource> net(&off);
  w.LookMinRb();
  w.LookMinRf();
  EXPECT_EQ(s.requestCount(), before);
  EXPECT_TRUE(analysis().analiz_verify_true);
  EXPECT_TRUE(analysis().analiz_rf_true);
  EXPECT_TRUE(analysis().analiz_rf_true2);
}

TEST_F(BaseAccess, TheAnalysisTabOffersTheBasesOfTheRights) {
  {
    TFormMain& w = statWindow();
    w.TabSheet7Show();  // no right: hidden, "RUS"
    EXPECT_TRUE(w.ComboBase->isHidden());
    EXPECT_EQ(w.ComboBase->currentText(), "RUS");
    // This request carries scrambled text both ways: the reply is scrambled here and the basestat
    // field is unscrambled below before it is compared.
    s.on("/log.php", "ANALIZ_ALL", StandInReply::text(WriteCodeOpenKey16("<RESP>1</RESP>")));
    w.EditFindTnved->setText("0401");
    w.ButFindAn->click();
    EXPECT_EQ(ReadCodeOpenKey16(s.lastRequest().field("basestat")), "russtat");

    // The flags are set directly, without a request; the box takes them over only when the tab is
    // shown again, hence the repeated TabSheet7Show calls.
    analysis().analiz_rf_true = analysis().analiz_verify_true = true;
    w.TabSheet7Show();
    EXPECT_FALSE(w.ComboBase->isHidden());
    EXPECT_FALSE(w.PanelBase->isHidden());
    EXPECT_EQ(w.ComboBase->count(), 2);
    EXPECT_EQ(w.ComboBase->itemText(0), "RUS");
    EXPECT_EQ(w.ComboBase->itemText(1), "BY");
    EXPECT_EQ(w.ComboBase->currentIndex(), 0);

    analysis().analiz_rf_true = false;
    w.TabSheet7Show();
    // With the Belarusian right alone the list has one row, so BY sits at index 0, where RUS stood
    // before.
    EXPECT_EQ(w.ComboBase->count(), 1);
    EXPECT_EQ(w.ComboBase->currentText(), "BY");
    windows().FormAnalizIts->SaveSettStat2();
    QStringList lines;
    ASSERT_TRUE(tagged::readLines(TFormAnalizIts::statFilePath(), &lines));
    EXPECT_EQ(lines.value(1), "<BASE>RUS</BASE>");
    w.TabSheet7Show();
    EXPECT_EQ(w.ComboBase->currentIndex(), 0);
  }
}

TEST_F(BaseAccess, ClientTabShowsTheSettingsButtonOnlyWithTheRussianRight) {
  TFormMain& w = window();
  w.BuildClientTab();
  w.TabSheet4Show();
  EXPECT_TRUE(w.SBSettAnaliz->isHidden());
  // isHidden reads the button's own hide state, so the check does not depend on whether its
  // parents are on screen.
  analysis().analiz_rf_true2 = true;
  w.TabSheet4Show();
  EXPECT_FALSE(w.SBSettAnaliz->isHidden());
}

TEST_F(BaseAccess, StartUpAsksBothRightsAtTheirPlace) {
  // The shutdown state outlives a test, so it is reset here and again after the window has closed.
  resetShutdownForTests();
  shell().start.hMutex = nullptr;
  shell().start.LogSync.clear();
  auto* sync = new TFormSync;
  windows().FormSync = sync;
  QProgressBar* bar = sync->ProgressBar1;
  // Atomic, so the reply handler may run on another thread than the final check. The start value
  // -1 tells a request that never came from a bar standing at 0.
  std::atomic<int> barAtCustoms{-1};
  // The first right fails and the second is granted: a failed answer must not keep the next
  // question from being asked.
  s.on("/log.php", "MNRB", StandInReply::error(500));
  s.on("/log.php", "MNRF", StandInReply::cp1251("<MNRF>1</MNRF>"));
  s.on("/log.php", "CUSTOMSALL", [&](const StandInRequest&) {
    barAtCustoms = bar->value();
    return StandInReply::cp1251("");
  });
  {
    TFormMain& w = window();
    windows().FormMain = &w;
    ASSERT_TRUE(w.FormCreate());
    s.useAsService();  // the settings file just read named its own service
    w.show();
    EXPECT_TRUE(waitFor([&] { return w.startFinished(); }, 30000));
    w.close();
    closeWindow();
  }
  // The main window is closed by now; the shared pointer is cleared before the object behind it is
  // deleted.
  windows().FormSync = nullptr;
  delete sync;
  resetShutdownForTests();
  QStringList keys;
  for (const StandInRequest& r : s.requests()) keys << r.key();
  // indexOf gives -1 for a key that was not sent, so the assertion comes before the positions are
  // compared. The second right must follow directly after the first, and the customs request some
  // time later.
  const int rb = keys.indexOf("MNRB"), rf = keys.indexOf("MNRF");
  ASSERT_GE(rb, 0) << keys.join(",").toStdString() << "\n" << shell().start.LogSync.text().toStdString();
  EXPECT_EQ(rf, rb + 1);
  EXPECT_GT(keys.indexOf("CUSTOMSALL"), rf);
  EXPECT_EQ(barAtCustoms.load(), 17);
  EXPECT_TRUE(shell().start.LogSync.lines().contains("Синхронизация доступа к данным"));
  EXPECT_FALSE(analysis().analiz_verify_true);
  EXPECT_TRUE(analysis().analiz_rf_true2);
}

TEST_F(OlderStat, FieldsOfBothRequests) {
  s.on("/log.php", "ANALIZ", StandInReply::cp1251("<RESP>1</RESP><HED2>200 OK</HED2>"));
  s.on("/log.php", "ANALIZ2", StandInReply::cp1251("<RESP>1</RESP><HED2>200 OK</HED2>"));
  // Each request has its own source text: StatZaprosDig sends the first as tnved, StatZaprosFind
  // the second as finding.
  analysis().search.text_analiz_sql = "0401ABC";
  analysis().search.text_analiz_sql_info = "Молоко Свежее";
  w->StatZaprosDig();
  QStringList names;
  for (const auto& f : s.lastRequest().fields) names << f.first;
  EXPECT_EQ(names, (QStringList{"ANALIZ", "tnved", "topn", "basestat"}));
  EXPECT_EQ(s.lastRequest().field("tnved"), "0401ABC");
  EXPECT_EQ(s.lastRequest().field("topn"), "100");

  // Row 1 is DE, since row 0 stands for all countries. With these settings the request is expected
  // to carry the country and both dates, and no topn.
  w->ComboBox7->setCurrentIndex(1);
  w->EditTop->setText("0");
  w->CheckBox4->setChecked(false);
  w->DateTimePicker2->setDate(QDate(2024, 1, 2));
  w->DateTimePicker3->setDate(QDate(2024, 2, 3));
  w->StatZaprosFind();
  names.clear();
  for (const auto& f : s.lastRequest().fields) names << f.first;
  EXPECT_EQ(names, (QStringList{"ANALIZ2", "finding", "country", "godn", "gode", "basestat"}));
  EXPECT_EQ(s.lastRequest().field("finding"), "Молоко Свежее");
  EXPECT_EQ(s.lastRequest().field("country"), "DE");
  EXPECT_EQ(s.lastRequest().field("godn"), "2024-01-02");
  EXPECT_EQ(ReadCodeOpenKey16(s.lastRequest().field("basestat")), "russtat");
}

TEST_F(OlderStat, MessagesOfBothRequests) {
  struct Case {
    bool older2;
    StandInReply reply;
    QStringList messages;
  };
  // The two requests differ on a reply without RESP: ANALIZ reports a missing answer, ANALIZ2
  // stays silent. A HED2 other than "200 OK" is reported with the whole reply behind the text.
  const Case cases[] = {
      {false, StandInReply::cp1251("<HED2>200 OK</HED2>"), {"Нет ответа от сервера:Read timed out!"}},
      {false, StandInReply::error(500), {"Нет ответа от сервера:Read timed out!"}},
      {false, StandInReply::cp1251("<RESP>1</RESP><err>нет</err>"), {"Ошибка:нет"}},
      {false,
       StandInReply::cp1251("<RESP>1</RESP><HED2>502</HED2>"),
       {"Сервер2 недоступен!:<RESP>1</RESP><HED2>502</HED2>"}},
      {true, StandInReply::cp1251("<HED2>200 OK</HED2>"), {}},
      {true, StandInReply::cp1251("<RESP>1</RESP><err>нет</err>"), {"Ошибка:нет"}},
  };
  for (const Case& c : cases) {
    ui.clear();
    s.on("/log.php", c.older2 ? "ANALIZ2" : "ANALIZ", c.reply);
    c.older2 ? w->StatZaprosFind() : w->StatZaprosDig();
    EXPECT_EQ(ui.texts("inform"), c.messages) << c.reply.body.toStdString();
  }
  ui.clear();
  s.on("/log.php", "ANALIZ2", StandInReply::error(500));
  w->StatZaprosFind();
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_TRUE(ui.texts("inform").first().startsWith("Ошибка запроса кода:"));
  // offline
  ui.clear();
  Offline off;
  ScopedSeam<ConnectivitySource> net(&off);
  const int before = s.requestCount();
  w->StatZaprosDig();
  w->StatZaprosFind();
  // Two calls are made offline, yet a single message is expected from both together.
  EXPECT_EQ(ui.texts("inform"), QStringList{"Плохое соединение с интернетом"});
  EXPECT_EQ(s.requestCount(), before);
}

TEST_F(OlderStat, EveryRecordIsShownAndAFilterClickKeepsThem) {
  w->EditFindTnved->setText("0401");
  for (int n : {1, 2, 3}) {
    // Windows of the round before are removed, so the size of 1 below counts only the new one. The
    // last round's window, with three records, stays for the checks after the loop.
    TFormStat::deleteResultWindows();
    QString reply = "<RESP>1</RESP><HED2>200 OK</HED2>";
    for (int i = 0; i < n; ++i) reply += rec(i);
    s.on("/log.php", "ANALIZ", StandInReply::cp1251(reply));
    w->StatZaprosDig();
    ASSERT_EQ(TFormStat::resultWindows().size(), 1) << n;
    TFormStat* r = TFormStat::resultWindows().first();
    EXPECT_EQ(r->model->rowCount(), n);
    EXPECT_EQ(r->PageControl3->tabText(0), "Запрос:[0401] База:[RUS] Найдено: [" + QString::number(n) + "]");
  }
  TFormStat* r = TFormStat::resultWindows().first();
  const QStringList headers{"",       "Дата", "№ ГТД",     "ТН ВЭД код",   "Описание",
                            "Страна", "ИТС",  "Платеж/кг", "Брутто/Нетто", "Вес"};
  for (int c = 1; c <= 9; ++c)
    EXPECT_EQ(r->model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
  // The reply's raw values are reshaped for display: dots in the date become dashes, 0401201100
  // becomes "0401 20 110 0", DE gets its name from the identity's list, and decimal points become
  // commas.
  EXPECT_EQ(r->model->rows()[0].mid(0, 10),
            (QStringList{"1", "05-03-2024", "10110030/050324/1", "0401 20 110 0", "Молоко", "Германия (DE)",
                         "1,5", "2,5", "10,5", "100,5"}));
  r->CheckListBox2->setCurrentRow(1);
  r->CheckListBox2->item(1)->setCheckState(Qt::Checked);  // "Пустой": every row has no mark
  EXPECT_EQ(r->model->rowCount(), 3);
  EXPECT_FALSE(w->ProgressBar1->isVisible());
  QSqlQuery q(Db::connection(DbFile::Sett));
  ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM StaticLog"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), 0);
}
