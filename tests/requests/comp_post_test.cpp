// The settlement dialog "Расчет поста" against the stand-in: the number box rules, add
// and change with their replies, reading one settlement, deleting and restoring.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include "app/Directories.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Shutdown.h"
#include "common/Seams.h"
#include "requests/FormCompPost.h"
#include "requests/RequestsGlobals.h"
#include "support/WindowEnv.h"

using namespace tv;
using namespace tv::test;

namespace {

// What reaches the tools window's status panel.
class ToolsLog : public QObject, public MessageWindow {
 public:
  // Takes the place of the tools window as message target, so the dialog's status texts land in
  // this object without that window being made.
  ToolsLog() { registerTarget(Target::Tools, this); }
  void dispatch(const WindowMessage& m) override {
    // Other message numbers are dropped, so texts holds only status lines, in the order they came.
    if (m.number == kMsgShowMainInfo2) texts << m.text;
  }
  QStringList texts;
};

struct Offline : ConnectivitySource {
  bool online() const override { return false; }
};

// Keeps the order and any repeats, so a test can compare the exact sequence of fields sent. The
// request's key comes first in the list.
QStringList names(const StandInRequest& r) {
  QStringList out;
  for (const auto& f : r.fields) out << f.first;
  return out;
}

class CompPost : public WindowEnv {
 protected:
  void SetUp() override {
    shell().identity.global_ident = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    dirs().id_post_ed = QStringLiteral("15");
    s.on("/log.php", "CompPostReadAll", StandInReply::text(""));
  }
  StandIn& s = standIn();
  ToolsLog log;
  TFormCompPost f;
};

}  // namespace

TEST(CompPostRules, NumberBoxes) {
  using namespace comppost;
  // The second argument says whether the box already has a comma. A dot is turned into a comma
  // while there is none.
  EXPECT_EQ(filterKey(u'.', false), u',');
  // A null character means the key is dropped; a second separator of either kind is refused.
  EXPECT_TRUE(filterKey(u',', true).isNull());
  EXPECT_TRUE(filterKey(u'.', true).isNull());
  EXPECT_TRUE(filterKey(u'a', false).isNull());
  EXPECT_EQ(filterKey(u'7', true), u'7');
  // Character 8 is Backspace, which has to pass or the text could not be corrected.
  EXPECT_EQ(filterKey(QChar(8), true), QChar(8));
  EXPECT_EQ(afterChange(","), "0,");
  EXPECT_EQ(afterChange("1,5"), "1,5");
  // On leaving the box, an empty text or one that ends in a comma becomes "0"; complete numbers
  // stay as typed.
  const std::pair<const char*, const char*> exits[] = {
      {"12,", "0"}, {"", "0"}, {"12", "12"}, {"12,5", "12,5"}};
  for (auto [in, out] : exits) EXPECT_EQ(afterExit(in), out) << in;
  QString sent;
  // The boxes use a decimal comma and the service gets a dot. A text that is not a number, whether
  // empty or with two commas, returns false, and that is what stops a save.
  EXPECT_TRUE(toSent("12,5", &sent));
  EXPECT_EQ(sent, "12.5");
  EXPECT_FALSE(toSent("", &sent));
  EXPECT_FALSE(toSent("1,2,3", &sent));
}

TEST_F(CompPost, TypingFollowsTheBoxRules) {
  f.EditCost->clear();
  // The keys 1 . 5 , a must leave "1,5": the dot becomes a comma, then the second separator and
  // the letter are dropped.
  for (Qt::Key k : {Qt::Key_1, Qt::Key_Period, Qt::Key_5, Qt::Key_Comma, Qt::Key_A}) {
    const QString text = k == Qt::Key_Period  ? "."
                         : k == Qt::Key_Comma ? ","
                         : k == Qt::Key_A     ? "a"
                                              : QString(QChar(k));
    // The line edit inserts the event's text, not its key code, so each key needs its character.
    // For the digits the key code is that character.
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(f.EditCost, &press);
  }
  EXPECT_EQ(f.EditCost->text(), "1,5");
  f.Edit1->setText(",");
  EXPECT_EQ(f.Edit1->text(), "0,");
}

TEST_F(CompPost, AddingAndChanging) {
  s.on("/log.php", "CompPostAdd", StandInReply::text("<IDC>57</IDC>"));
  f.EditName->setText(" Склад ");
  f.EditCost->setText("12,5");
  f.CBBank->setChecked(true);
  f.SpeedButton2->click();
  // One click sends two requests, the add and then the reload of the list, so the add is the first
  // and the reload is the last.
  const StandInRequest add = s.requests().first();
  EXPECT_EQ(names(add), (QStringList{"CompPostAdd", "cost", "svh", "bank", "trns", "addcost", "nalmon",
                                     "idpost", "namecomp", "bnkchekcomp"}));
  EXPECT_EQ(add.field("cost"), "12.5");
  EXPECT_EQ(add.field("idpost"), "15");
  // The blanks around the typed name are cut off before sending.
  EXPECT_EQ(add.field("namecomp"), "Склад");
  EXPECT_EQ(add.field("bnkchekcomp"), "1");
  // The id from the reply is kept in compPost(). From here on the same button changes this
  // settlement instead of adding another.
  EXPECT_EQ(compPost().id_comp_post, "57");
  EXPECT_EQ(log.texts.first(), "Добавлен новый расчет!");
  EXPECT_EQ(s.lastRequest().key(), "CompPostReadAll");  // the list is reloaded
  EXPECT_EQ(ui.texts("inform"), QStringList{"Данные сохранены!"});

  // the open dialog now changes the new settlement; an "<err>" is shown
  s.on("/log.php", "CompPostUp", StandInReply::text("<err>Нет прав</err>"));
  ui.clear();
  log.texts.clear();
  f.SpeedButton2->click();
  // Index 2, because the add and its reload are requests 0 and 1.
  const StandInRequest up = s.requests()[2];
  EXPECT_EQ(names(up).mid(0, 2), (QStringList{"CompPostUp", "IDC"}));
  // A change names the settlement by IDC, so the post's id is not sent again.
  EXPECT_FALSE(names(up).contains("idpost"));
  EXPECT_EQ(up.field("IDC"), "57");
  EXPECT_EQ(ui.texts("inform"), (QStringList{"Нет прав", "Данные сохранены!"}));
  EXPECT_EQ(log.texts.first(), "Расчет поста обновлен!");

  // an add without an id: the whole reply, and the refresh still follows
  compPost().id_comp_post.clear();
  s.on("/log.php", "CompPostAdd", StandInReply::text("fail"));
  ui.clear();
  log.texts.clear();
  f.SpeedButton2->click();
  EXPECT_EQ(log.texts.first(), "Ошибка:[fail]");
  EXPECT_EQ(ui.texts("inform"), QStringList{"Данные сохранены!"});
}

TEST_F(CompPost, SaveStopsOnBadBoxesAndOffline) {
  // An empty box cannot be turned into a number, so the save ends before any request and the
  // message names the box.
  f.Edit3->setText("");
  f.SpeedButton2->click();
  EXPECT_EQ(s.requestCount(), 0);
  EXPECT_EQ(ui.texts("inform"), QStringList{"Неверное число в поле «Транспорт для НДС»"});

  // The box is valid again, which leaves the missing connection as the only thing that can stop
  // the save.
  f.Edit3->setText("0");
  ui.clear();
  Offline off;
  ScopedSeam<ConnectivitySource> seam(&off);
  f.SpeedButton2->click();
  EXPECT_EQ(s.requestCount(), 0);
  EXPECT_EQ(log.texts, QStringList{"Нет соединения с интернетом"});
  EXPECT_EQ(ui.count("inform"), 0);
}

TEST_F(CompPost, ReadingOneSettlement) {
  compPost().id_comp_post = "41";
  s.on("/log.php", "CompPostRead",
       StandInReply::text("<CSL>2.5</CSL><SVH>100</SVH><NAM> Авто </NAM><BNC>1</BNC><IDC>41</IDC>"));
  // Reading only fills compPost(); ShowValues then copies it into the boxes. The stored cost keeps
  // the dot of the reply and the box shows a comma, 2.5 against "2,5".
  f.ReadCompPost();
  EXPECT_EQ(s.lastRequest().field("id_comp_post"), "41");
  EXPECT_EQ(s.lastRequest().header("Accept-Charset"), "utf-8");
  f.ShowValues();
  EXPECT_EQ(f.EditCost->text(), "2,5");
  EXPECT_EQ(f.Edit1->text(), "100");
  // The reply has no tag for this box, and a missing value is shown as "0".
  EXPECT_EQ(f.Edit2->text(), "0");
  EXPECT_EQ(f.EditName->text(), "Авто");
  EXPECT_TRUE(f.CBBank->isChecked());
  EXPECT_EQ(compPost().id_comp_post, "41");

  s.on("/log.php", "CompPostRead", StandInReply::error(500));
  // A failed read keeps the settlement and its id.
  EXPECT_FALSE(f.ReadCompPost());
  EXPECT_TRUE(log.texts.last().startsWith("Ошибка чтения расчета поста:"));
  EXPECT_EQ(compPost().id_comp_post, "41");
  EXPECT_EQ(compPost().cost_txt_post, "2.5");
}

TEST_F(CompPost, DeletingAndRestoring) {
  // No settlement is chosen yet, so the call only reports that and stops.
  f.DelCompPost("1");
  EXPECT_EQ(log.texts.last(), "Не выбран расчет для удаления");
  compPost().id_comp_post = "41";
  s.on("/log.php", "CompPostDel", StandInReply::text("<result>Ok</result>"));
  // The argument goes out as recv: "0" restores the settlement and "1" deletes it.
  f.DelCompPost("0");
  EXPECT_EQ(names(s.lastRequest()), (QStringList{"CompPostDel", "glident", "recv"}));
  EXPECT_EQ(s.lastRequest().field("recv"), "0");
  EXPECT_EQ(log.texts.last(), "Расчет восстановлен");
  f.DelCompPost("1");
  EXPECT_EQ(log.texts.last(), "Расчет удален");
  // Only an Ok result counts as success; another reply is shown whole after the error text.
  s.on("/log.php", "CompPostDel", StandInReply::text("<result>No</result>"));
  f.DelCompPost("1");
  EXPECT_EQ(log.texts.last(), "Ошибка удаления:<result>No</result>");
}
