// The views that no control reaches: the code view window's filter lists and its
// agreed-price request, and the word lookup.
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>

#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "nomenclature/FormViewTnved.h"
#include "nomenclature/NomenGlobals.h"
#include "nomenclature/NomenWords.h"
#include "select_fixture.h"

using namespace tv;
using namespace tv::test;

namespace {

// Exercises these views by creating them and calling their methods directly, since there is no
// control to click. The filter test fills the combo boxes through the window and through the
// shared refill hook; the request tests read the grid and memo after ReadTnved returns; the word
// test works on its own database file. Several of them set global state, and the filter and word
// tests save and restore what they replace.
QStringList items(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

}  // namespace

// Names and codes of countries are paired by index into "Китай(CN)", and their blank first entry
// turns into "Все страны". The posts bring no such entry, so "Все" is put in front and two posts
// give three items.
TEST(UnreachedViews, FilterListsOfTheCodeView) {
  TFormViewTnved v;
  EXPECT_EQ(v.windowTitle(), "Просмотр тн вэд кода");
  // The window is never shown, so isVisible would be false for any child; isVisibleTo tells
  // whether the box itself is hidden.
  EXPECT_FALSE(v.GroupBox1->isVisibleTo(&v));
  v.LoadPreCombo({"", "Китай", "Турция"}, {"", "CN", "TR"}, {"Пост 1", "Пост 2"});
  EXPECT_EQ(items(v.ComboBox1), (QStringList{"Все страны", "Китай(CN)", "Турция(TR)"}));
  EXPECT_EQ(items(v.ComboBox2), (QStringList{"Все", "Пост 1", "Пост 2"}));
  EXPECT_EQ(v.ComboBox1->currentIndex(), 0);
  EXPECT_EQ(v.ComboBox2->currentIndex(), 0);

  // the directories' refill reaches the newest window
  ASSERT_TRUE(bool(listsRefills().LoadPreCombo));
  // The refill reads these global lists, so they are kept here and put back at the end.
  const QStringList savedNames = shell().identity.cntr_nmru, savedCodes = shell().identity.cntr_buk2;
  const QStringList savedPosts = lists().name_post_combo;
  shell().identity.cntr_nmru = {"", "Индия"};
  shell().identity.cntr_buk2 = {"", "IN"};
  lists().name_post_combo = {"Пост 9"};
  listsRefills().LoadPreCombo();
  EXPECT_EQ(items(v.ComboBox1), (QStringList{"Все страны", "Индия(IN)"}));
  EXPECT_EQ(items(v.ComboBox2), (QStringList{"Все", "Пост 9"}));
  shell().identity.cntr_nmru = savedNames;
  shell().identity.cntr_buk2 = savedCodes;
  lists().name_post_combo = savedPosts;
}

// The global ident goes out as FNDGL and the code as bare digits in TNITS. One record gives a
// header and one row, with the code in display form. The memo text comes from the local
// nomenclature, not from the reply.
TEST_F(SelectWindow, CodeViewListsAgreedPricesAndTheCodeTexts) {
  shell().identity.global_ident = QStringLiteral("ABC");
  // VAL is closed by </AC> in this reply, and its value must still arrive in column 6 as USD.
  s.on("/log.php", "FNDGL",
       StandInReply::cp1251(QStringLiteral(
           "<TN>0101210000</TN><NT>Лошади</NT><ITS>12,5</ITS><DBG>01.01.2024</DBG><ID>7</ID>"
           "<DBE>31.12.2024</DBE><IZM>кг</IZM><IPS>Пост 1</IPS><CNR>CN</CNR><VAL>USD</AC><br>")));
  TFormViewTnved v;
  ASSERT_TRUE(v.ReadTnved(QStringLiteral("0101210000")));
  const StandInRequest r = s.lastRequest();
  EXPECT_EQ(r.field("FNDGL"), "ABC");
  EXPECT_EQ(r.field("TNITS"), "0101210000");
  ASSERT_EQ(v.StringGrid1->rowCount(), 2);
  EXPECT_EQ(v.StringGrid1->item(0, 0)->text(), "Код ТН ВЭД");
  EXPECT_EQ(v.StringGrid1->item(1, 0)->text(), "0101 21 000 0");
  EXPECT_EQ(v.StringGrid1->item(1, 6)->text(), "USD");
  EXPECT_EQ(v.StringGrid1->item(1, 7)->text(), "7");
  EXPECT_TRUE(v.Memo1->toPlainText().startsWith(
      "Описание кода:-- чистопородные племенные животные\nЕд. измерения:шт"));

  // From here the service fails: the call must report false and keep the two rows already loaded.
  s.on("/log.php", "FNDGL", StandInReply::error(500));
  EXPECT_FALSE(v.ReadTnved(QStringLiteral("0101210000")));
  EXPECT_EQ(v.StringGrid1->rowCount(), 2);  // left as it was
}

// Both requests of the code view wait for a slow service off the window thread: the
// window's events go on meanwhile.
TEST_F(SelectWindow, CodeViewRequestsLeaveTheWindowThreadFree) {
  s.on("/log.php", "FNDGL", StandInReply::cp1251(QStringLiteral("<TN>0101210000</TN><br>")).after(1500));
  s.on("/log.php", "RSKFN", StandInReply::text(QString()).after(1500));
  TFormViewTnved v;
  for (const bool risk : {false, true}) {
    SCOPED_TRACE(risk ? "risk rows" : "agreed prices");
    // The timer is due after 100 ms, the reply after 1500. It can fire before the call returns
    // only if the window's events are handled during the wait, so ticked is checked right after
    // the call with no event handling in between.
    bool ticked = false;
    QTimer::singleShot(100, &v, [&] { ticked = true; });
    if (risk)
      v.ReadTnvedRsk(QStringLiteral("0101210000"), QStringLiteral("CN"));
    else
      EXPECT_TRUE(v.ReadTnved(QStringLiteral("0101210000")));
    EXPECT_TRUE(ticked);
  }
  EXPECT_EQ(s.requestCount(), 2);
}

// In an SQL pattern % and _ are wildcards. Taken as such, "100%" would also find "1000" and "_"
// would find every word; both must count as plain characters.
TEST_F(SelectWindow, WordLookupTakesThePrefixAsAValue) {
  const QString saved = shell().identity.str3_connect;
  // Set before the connection is asked for, so that the words go into the test's own file.
  shell().identity.str3_connect = files.path(QStringLiteral("rusword.sqlite"));
  QSqlDatabase db = Db::connection(DbFile::Word);
  ASSERT_TRUE(db.isOpen());
  QSqlQuery q(db);
  for (const char* word : {"ткань", "ткач", "100%хлопок", "1000", "ток"})
    ASSERT_TRUE(
        q.exec(QStringLiteral("INSERT INTO words_add (wrds) VALUES ('%1')").arg(QString::fromUtf8(word))));
  EXPECT_EQ(wordsBeginningWith(db, QStringLiteral("тка")), (QStringList{"ткань", "ткач"}));
  EXPECT_EQ(wordsBeginningWith(db, QStringLiteral("100%")), QStringList{"100%хлопок"});
  EXPECT_TRUE(wordsBeginningWith(db, QStringLiteral("_")).isEmpty());

  nomen().words_2.clear();
  LoadWords(QStringLiteral("тк"));  // on the window thread the messages are handled at once
  EXPECT_EQ(nomen().words_2, (QStringList{"ткань", "ткач"}));
  nomen().words_2.clear();
  // The connection is closed before the old path returns, so none to the test's file is left
  // behind.
  Db::closeAll(DbFile::Word);
  shell().identity.str3_connect = saved;
}
