// The statistics search: request fields, replies, rows, result windows and the journal.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>

#include "StatTabEnv.h"
#include "analysis/AnalysisGlobals.h"
#include "analysis/FormAnalizIts.h"
#include "analysis/FormStat.h"
#include "analysis/StatSearch.h"
#include "app/Db.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "common/FieldScrambler.h"
#include "support/StandIn.h"

using namespace tv;
using tv::test::StandIn;
using tv::test::StandInReply;
using tv::test::StandInRequest;

namespace {

// Builds one record of the reply markup. BRT, VES and CAE carry spaces around their numbers, which
// the row test expects to be gone: " 10.5 " ends up as "10,5". The closing br matters, since a
// record without it is not turned into a row.
QString rec(const QString& numb, const QString& kts = QString(), const QString& inf = "Молоко") {
  return "<DTN>05.03.2024</DTN><NUMB>" + numb + "</NUMB><TNV>0401201100</TNV><INF>" + inf +
         "</INF><BRN>Бренд</BRN><FAC>Завод</FAC><CNR>DE</CNR><ITS>1.5</ITS><PLT>2.25</PLT><BRT> 10.5 </BRT>"
         "<VES> 100.5</VES><CAE>3.0 </CAE><AEZ>шт</AEZ><KTS>" +
         kts + "</KTS><br>";
}

// A reply as the service sends it: the whole text scrambled.
StandInReply scrambled(const QString& plain) { return StandInReply::text(WriteCodeOpenKey16(plain)); }

// The head of a good reply: a RESP part and an HED2 holding "200 OK". CNTDEK is the total the
// service reports, shown in the tab title as "из [250]" whatever number of records follows. With
// no records appended it stands for an empty result.
const QString kOk = "<RESP>1</RESP><HED2>HTTP/1.1 200 OK</HED2><CNTDEK>250</CNTDEK>";

class StatSearch : public test::StatTabEnv {
 protected:
  void SetUp() override {
    // The one-digit hour tells two formats apart: the window title shows "9:05:07" while the
    // journal stores "09:05:07".
    clock.at = QDateTime(QDate(2024, 6, 1), QTime(9, 5, 7));
    w = &statWindow();
    w->TabSheet7Show();
  }
  // The fields of the one search sent, in order.
  QList<QPair<QString, QString>> searchFields() {
    // Expects exactly one request since the last clear, so a test that searches repeatedly has to
    // call clearRequests() before each search it inspects.
    EXPECT_EQ(s.requestCount(), 1);
    return s.lastRequest().fields;
  }
  // Keeps order and duplicates, so comparing the list pins the sequence of the fields as well as
  // their presence. It goes through searchFields() and so repeats the check for a single request.
  QStringList fieldNames() {
    QStringList n;
    for (const auto& f : searchFields()) n << f.first;
    return n;
  }
  // Returns -1 when the query fails, for example because the table is gone, which keeps that case
  // apart from an empty journal with 0 rows.
  int journalRows() {
    QSqlQuery q(Db::connection(DbFile::Sett));
    q.exec("SELECT COUNT(*) FROM StaticLog");
    return q.next() ? q.value(0).toInt() : -1;
  }
  StandIn& s = standIn();
  // Set in SetUp() from the reference statWindow() returns; the fixture does not delete it.
  TFormMain* w = nullptr;
};

}  // namespace

// FNNUM and country are sent even when empty, while a limit of "0" drops topn and the untouched
// period setting drops godn and gode.
TEST_F(StatSearch, FieldsFollowTheFilterInTheirOrder) {
  s.on("/log.php", "ANALIZ_ALL", scrambled(kOk));
  // The code is typed in its spaced form and must go out as bare digits, "0401201100".
  w->EditFindTnved->setText("0401 20 110 0");
  w->EditFindInfo->setText("МОЛОКО Свежее");
  w->EditTop->setText("0");
  // Brand and factory keep their letter case, unlike the description, which is sent in lower case.
  w->ComboBrend->setEditText("Brand");
  w->ComboZavod->setEditText("Завод");
  w->ButFindAn->click();
  const auto f = searchFields();
  EXPECT_EQ(fieldNames(),
            (QStringList{"ANALIZ_ALL", "FNTNV", "FNNUM", "FNINFO", "country", "zavod", "brend", "basestat"}));
  EXPECT_EQ(f[0].second, "GI");
  EXPECT_EQ(f[1].second, "0401201100");
  EXPECT_EQ(f[3].second, "молоко свежее");
  EXPECT_EQ(f[4].second, "");
  EXPECT_EQ(f[5].second, "Завод");
  EXPECT_EQ(f[6].second, "Brand");
  // The base name travels scrambled, so it is decoded before the comparison; the default base RUS
  // gives "russtat".
  EXPECT_EQ(ReadCodeOpenKey16(f[7].second), "russtat");
  // The search state keeps the code without spaces too.
  EXPECT_EQ(analysis().search.text_analiz_sql, "0401201100");
}

TEST_F(StatSearch, PeriodCountryLimitBaseAndCustomsFields) {
  s.on("/log.php", "ANALIZ_ALL", scrambled(kOk));
  struct Case {
    const char* base;
    const char* basestat;  // "" when the field is absent
  };
  const CustomsDirectory d = customs::parseAll("<COD>10110030</COD><NAM>Пост</NAM><CNR>RUS</CNR><br>");
  // Assigns through the base class, so just the directory part of the globals is replaced and the
  // other fields keep their values.
  static_cast<CustomsDirectory&>(analysis()) = d;
  for (const Case& c : {Case{"RUS", "russtat"}, Case{"BY", "belstat"}, Case{"KGZ", ""}}) {
    s.clearRequests();
    // Signals are blocked while the list is refilled, so no change handler runs on the half-built
    // combo. Adding an item to an empty combo makes it current, which selects the base under test.
    w->ComboBase->blockSignals(true);
    w->ComboBase->clear();
    w->ComboBase->addItem(c.base);
    w->ComboBase->blockSignals(false);
    w->EditFindDekl->setText("10110030/050324");
    w->ComboBox7->setCurrentIndex(2);
    w->EditTop->setText("50");
    // With the box unchecked the search is limited to the two dates, and godn and gode appear in
    // the request as yyyy-MM-dd.
    w->CheckBox4->setChecked(false);
    w->DateTimePicker2->setDate(QDate(2024, 1, 31));
    w->DateTimePicker3->setDate(QDate(2024, 3, 5));
    w->ButFindAn->click();
    const auto f = searchFields();
    // Looking fields up by name drops their order, which is enough here because the preceding test
    // pins it.
    QMap<QString, QString> m;
    for (const auto& p : f) m[p.first] = p.second;
    EXPECT_EQ(m.value("FNNUM"), "10110030/050324");
    EXPECT_EQ(m.value("topn"), "50");
    EXPECT_EQ(m.value("country"), "CN");
    EXPECT_EQ(m.value("godn"), "2024-01-31");
    EXPECT_EQ(m.value("gode"), "2024-03-05");
    // An absent field yields a null QString, which Qt treats as equal to the empty literal, so KGZ
    // passes by sending no basestat at all.
    EXPECT_EQ(m.contains("basestat") ? ReadCodeOpenKey16(m.value("basestat")) : QString(), c.basestat)
        << c.base;
    EXPECT_FALSE(m.contains("FNCUST"));
  }
  // a checked post sends its prefix last
  s.clearRequests();
  w->CheckListBox2->clear();
  analysis().cus_id_post = {"0"};
  for (auto [text, on] : {std::pair{"Все", false}, std::pair{"10110030 Пост", true}}) {
    auto* it = new QListWidgetItem(QString::fromUtf8(text), w->CheckListBox2);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  w->ButFindAn->click();
  // The last digit of the post code gives way to a "#": 10110030 is sent as "1011003#".
  EXPECT_EQ(searchFields().last(), (QPair<QString, QString>{"FNCUST", "1011003#"}));
}

// Two ways of sending nothing. A blank filter is trimmed to empty and leaves the status text
// alone; one-character filters run on to the finished-load text, yet still no request goes out.
TEST_F(StatSearch, BlankOrOneCharacterFiltersSendNothing) {
  s.on("/log.php", "ANALIZ_ALL", scrambled(kOk));
  w->PanelInfo->setText("как было");
  w->EditFindTnved->setText("   ");
  w->ButFindAn->click();
  EXPECT_EQ(w->PanelInfo->text(), "как было");
  EXPECT_EQ(w->EditFindTnved->text(), "");
  w->EditFindTnved->setText("8");
  w->ComboBrend->setEditText("X");
  w->ButFindAn->click();
  EXPECT_EQ(w->PanelInfo->text(), "Загрузка закончена");
  EXPECT_EQ(s.requestCount(), 0);
  // an emptied limit becomes "0" when left
  w->EditTop->setText(" ");
  // setText() does not emit editingFinished, so the signal is raised by hand to imitate leaving
  // the field.
  emit w->EditTop->editingFinished();
  EXPECT_EQ(w->EditTop->text(), "0");
}

// A reply without a readable RESP stops the search even if records follow. An err text, an HED2
// lacking "200 OK" or a CONFALSE only adds a message, and the records still open a window. An
// empty result gets its own message only when CONTRUE is present.
TEST_F(StatSearch, RepliesAndTheirMessages) {
  struct Case {
    const char* what;
    StandInReply reply;
    QStringList messages;
    int windows;
  };
  const QString two = rec("10110030/050324/0001") + rec("10110031/050324/0002");
  // Messages are listed in the order the boxes appear, and windows is the number of result windows
  // open after that one search.
  const Case cases[] = {
      {"no RESP", scrambled("<HED2>200 OK</HED2>" + two), {"Что то пошло не так. Повторите запрос!"}, 0},
      {"err with records", scrambled(kOk + "<err>лимит</err>" + two), {"Ошибка:лимит"}, 1},
      {"HED2 without 200 OK",
       scrambled("<RESP>1</RESP><HED2>HTTP/1.1 502</HED2>" + rec("1/2/3")),
       {"Сервер2 недоступен!:[<RESP>1</RESP><HED2>HTTP/1.1 502</HED2>" + rec("1/2/3") + "]"},
       1},
      {"CONFALSE", scrambled(kOk + "<CONFALSE>" + two), {"Ошибка поключения к серверу.Повторите запрос."}, 1},
      {"CONTRUE, nothing found",
       scrambled(kOk + "<CONTRUE>"),
       {"По вашему запросу ни чего не найдено.\n\r Попробуйте изменить запрос поиска."},
       0},
      {"no records", scrambled(kOk), {}, 0},
      {"HTTP 500", StandInReply::error(500, "boom"), {}, 0},
      {"not scrambled", StandInReply::text(kOk + two), {"Что то пошло не так. Повторите запрос!"}, 0},
      {"short", StandInReply::text("<RESP>"), {"Что то пошло не так. Повторите запрос!"}, 0},
  };
  w->EditFindTnved->setText("0401");
  for (const Case& c : cases) {
    ui.clear();
    // Old windows are removed before each case, otherwise the count would include those of earlier
    // replies.
    TFormStat::deleteResultWindows();
    s.on("/log.php", "ANALIZ_ALL", c.reply);
    w->ButFindAn->click();
    QStringList shown = ui.texts("inform");
    if (QString(c.what) == "HTTP 500") {
      // a failed request: one box, naming the failure
      ASSERT_EQ(shown.size(), 1) << c.what;
      // The middle of the text is the failure's own description, so only the fixed start and the
      // closing bracket are compared.
      EXPECT_TRUE(shown[0].startsWith("Ошибка запроса Статитстики:[")) << shown[0].toStdString();
      EXPECT_TRUE(shown[0].endsWith("]"));
    } else {
      EXPECT_EQ(shown, c.messages) << c.what;
    }
    EXPECT_EQ(TFormStat::resultWindows().size(), c.windows) << c.what;
    // a failure never ends with the words of a finished load
    const bool failed = QString(c.what) == "HTTP 500" ||
                        c.messages.value(0) == "Что то пошло не так. Повторите запрос!";
    // Compares two booleans, so it works both ways: a failed search must not show the finished
    // text, and any other outcome, even an empty result, must show it.
    EXPECT_EQ(w->PanelInfo->text() == "Загрузка закончена", !failed)
        << c.what << " " << w->PanelInfo->text().toStdString();
  }
}

TEST_F(StatSearch, OfflineSendsNothingAndShowsNothing) {
  struct Offline : ConnectivitySource {
    bool online() const override { return false; }
  } offline;
  // Declared after the object it points to, so it is destroyed first and the seam never refers to
  // a dead source.
  ScopedSeam<ConnectivitySource> seam(&offline);
  w->EditFindTnved->setText("0401");
  w->ButFindAn->click();
  EXPECT_EQ(s.requestCount(), 0);
  EXPECT_EQ(ui.count("inform"), 0);
  EXPECT_EQ(w->PanelInfo->text(), "Поиск не выполнен: нет соединения с интернетом");
}

TEST_F(StatSearch, RecordsBecomeRowsOfSixteenValues) {
  // Parallel lists: the position of a code in the first gives the country name in the second, so
  // DE at index 1 becomes "Германия (DE)".
  const QStringList buk{"", "DE"}, nm{"", "Германия"};
  const QStringList row = tv::stat::recordRow(rec("10110030/050324/0001", "3"), 7, buk, nm);
  ASSERT_EQ(row.size(), 16);
  // Values 0 to 13 are the visible columns, 14 is the КТС mark and 15 the post code cut from the
  // number. The date's dots become dashes, the code is grouped 4-2-3-1, and decimal points become
  // commas.
  EXPECT_EQ(row, (QStringList{"7", "05-03-2024", "10110030/050324/0001", "0401 20 110 0", "Молоко", "Бренд",
                              "Завод", "Германия (DE)", "1,5", "2,25", "10,5", "100,5", "3,0", "шт", "3",
                              "10110030"}));
  struct Case {
    const char* numb;
    const char* post;
  } cases[] = {{"10110030/050324/0001", "10110030"}, {"10110030", "10110030"}, {"/050324/1", ""}};
  // The post is the text before the first slash: the whole number if there is none, and empty if
  // the number starts with one.
  for (const Case& c : cases) EXPECT_EQ(tv::stat::postCode(c.numb), c.post) << c.numb;
  // an unknown country stays as received
  EXPECT_EQ(tv::stat::recordRow("<CNR>XX</CNR><br>", 1, buk, nm).value(7), "XX");

  // post entries: a directory post containing the code, else the code itself, once
  const CustomsDirectory d = customs::parseAll("<COD>10110030</COD><NAM>Пост А</NAM><CNR>RUS</CNR><br>");
  // The list starts with one blank entry, the place of "Все", so entries[i + 1] belongs to
  // items[i].
  QVector<tv::stat::PostEntry> entries{tv::stat::PostEntry{}};
  QStringList items;
  // "1011003" is contained in the directory's 10110030 and adds that post; the full code finds the
  // same post and is not added twice. The empty code is skipped, and the unknown 99999999 is added
  // once as its own text.
  for (const char* p : {"1011003", "10110030", "", "99999999", "99999999"})
    tv::stat::addPostEntries(p, d, &entries, &items);
  EXPECT_EQ(items, (QStringList{"10110030 Пост А", "99999999"}));
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[1].name, "Пост А");
  EXPECT_EQ(entries[2].code, "99999999");
}

TEST_F(StatSearch, EachSearchOpensItsOwnWindow) {
  s.on("/log.php", "ANALIZ_ALL",
       scrambled(kOk + rec("10110030/1/1") + rec("/2/2") +
                 rec("3/3/3", "", "tail").chopped(4)));  // the last record lacks its "<br>"
  w->EditFindTnved->setText("0401");
  w->ButFindAn->click();
  ASSERT_EQ(TFormStat::resultWindows().size(), 1);
  TFormStat* first = TFormStat::resultWindows().first();
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "Примеры декларирования: 01.06.2024 9:05:07");
  // "Найдено" counts the records parsed, here two of the three sent, and is followed by the
  // service's total from CNTDEK.
  EXPECT_EQ(
      first->PageControl3->tabText(0),
      "Примеры декларирования: запрос[0401][][][] База:[RUS] Дата:[За все время] Найдено: [2] из [250]");
  EXPECT_EQ(first->Panel5->text(), "Показано: 2");
  EXPECT_EQ(first->model->rowCount(), 2);
  EXPECT_EQ(first->model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "КОД ТН ВЭД");
  EXPECT_EQ(first->model->headerData(13, Qt::Horizontal, Qt::DisplayRole).toString(), "Ед.из.доп.");
  // Two fewer than the sixteen stored values: the mark and the post stay in storedRows for
  // filtering and are not shown as columns.
  EXPECT_EQ(first->model->columnCount(), 14);
  // The second record's number starts with a slash, so its post is empty and adds no item to the
  // post list.
  EXPECT_EQ(first->storedRows[1].value(15), "");
  EXPECT_EQ(first->CheckListBox1->count(), 2);  // "Все" and the first row's post
  EXPECT_EQ(first->CheckListBox1->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(analysis().glcnt, 2);

  s.on("/log.php", "ANALIZ_ALL", scrambled(kOk + rec("5/5/5")));
  w->CheckBox4->setChecked(false);
  w->DateTimePicker2->setDate(QDate(2024, 2, 1));
  w->DateTimePicker3->setDate(QDate(2024, 2, 29));
  w->ButFindAn->click();
  ASSERT_EQ(TFormStat::resultWindows().size(), 2);
  TFormStat* second = TFormStat::resultWindows().last();
  EXPECT_EQ(
      second->PageControl3->tabText(0),
      "Примеры декларирования: запрос[0401][][][] База:[RUS] Дата:[01.02.2024 - 29.02.2024] Найдено: [1] из "
      "[250]");
  EXPECT_EQ(second->model->rowCount(), 1);
  // The second search must leave the first window's rows untouched, as each window holds its own.
  EXPECT_EQ(first->model->rowCount(), 2);
  // closing hides the window; it stays with its rows
  first->close();
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(TFormStat::resultWindows().size(), 2);
}

TEST_F(StatSearch, EverySearchWithRecordsIsJournaledUnlessItIsARerun) {
  s.on("/log.php", "ANALIZ_ALL", scrambled(kOk + rec("1/1/1")));
  w->EditFindTnved->setText("04 01");
  // Both kinds of quotes have to reach the table unchanged, so the text must not break the INSERT.
  w->EditFindInfo->setText("молоко \"Весёлое\" 'д'");
  w->ComboBox7->setCurrentIndex(1);
  w->ButFindAn->click();
  ASSERT_EQ(journalRows(), 1);
  QSqlQuery q(Db::connection(DbFile::Sett));
  ASSERT_TRUE(
      q.exec("SELECT DateFind, CodTnved, InfoTnved, Country, BaseFind, StopNum, AllPeriod, StopPost, "
             "DateOt FROM StaticLog"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toString(), "2024-06-01 09:05:07");
  EXPECT_EQ(q.value(1).toString(), "0401");
  EXPECT_EQ(q.value(2).toString(), "молоко \"Весёлое\" 'д'");
  EXPECT_EQ(q.value(3).toString(), "DE");
  EXPECT_EQ(q.value(4).toString(), "RUS");
  EXPECT_EQ(q.value(5).toString(), "100");
  EXPECT_EQ(q.value(6).toString(), "True");
  EXPECT_EQ(q.value(7).toString(), "");
  // The start date is stored even though AllPeriod is "True" and the search did not use it.
  EXPECT_EQ(q.value(8).toString(), w->DateTimePicker2->date().toString("yyyy-MM-dd"));
  // Ends the open SELECT before later steps write to this table and finally drop it.
  q.finish();

  // The flag covers a single search: that search writes no row and clears the flag, so the next
  // one can be journaled again.
  analysis().jurnal_true = true;
  w->ButFindAn->click();
  EXPECT_EQ(journalRows(), 1);
  EXPECT_FALSE(analysis().jurnal_true);
  // nothing found: no row either
  s.on("/log.php", "ANALIZ_ALL", scrambled(kOk));
  w->ButFindAn->click();
  EXPECT_EQ(journalRows(), 1);

  // a missing journal table: the window still opens and nothing is shown
  s.on("/log.php", "ANALIZ_ALL", scrambled(kOk + rec("1/1/1")));
  ASSERT_TRUE(QSqlQuery(Db::connection(DbFile::Sett)).exec("DROP TABLE StaticLog"));
  ui.clear();
  TFormStat::deleteResultWindows();
  w->ButFindAn->click();
  EXPECT_EQ(TFormStat::resultWindows().size(), 1);
  EXPECT_EQ(ui.count("inform"), 0);
}

// Changing a date is enough to copy it; no search or button press comes in between.
TEST_F(StatSearch, PeriodPickersCopyIntoTheClientTab) {
  w->DateTimePicker2->setDate(QDate(2023, 12, 1));
  w->DateTimePicker3->setDate(QDate(2024, 1, 15));
  EXPECT_EQ(w->DateTimePicker4->date(), QDate(2023, 12, 1));
  EXPECT_EQ(w->DateTimePicker5->date(), QDate(2024, 1, 15));
}
