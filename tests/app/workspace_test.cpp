// The work-space file: the round trip of every line, the post-template list, numbers
// and dates read back, lines of tabs not registered yet kept, the registry's apply
// steps, and the directories' boxes applied as clicks.
#include "app/WorkSpace.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <stdexcept>

#include "app/Directories.h"
#include "app/FormInst.h"
#include "app/ShellGlobals.h"
#include "app/TaggedFile.h"
#include "app/Windows.h"
#include "prices/PricesGlobals.h"
#include "requests/RequestsGlobals.h"
#include "support/WindowEnv.h"

namespace tv {
namespace {

using namespace workspace;

class WorkSpace : public test::WindowEnv {
 protected:
  void SetUp() override {
    qputenv("TARVELIN_DATA_ROOT", dir.path().toLocal8Bit());
    path = dir.filePath("wkspace.dat");
  }
  void TearDown() override {
    windows().FormInst = nullptr;
    qunsetenv("TARVELIN_DATA_ROOT");
    WindowEnv::TearDown();
  }
  QStringList fileLines() {
    QStringList l;
    EXPECT_TRUE(tagged::readLines(path, &l));
    return l;
  }
  void writeFile(const QStringList& lines) { ASSERT_TRUE(tagged::writeLines(path, lines)); }

  QString path;
};

TEST_F(WorkSpace, EveryLineRoundTripsInFileOrder) {
  // lines a later tab registers: a text, an index reset before reading, a flag
  QString search = "поиск <не тег>";
  int index = 0;
  bool box = false;
  addEntry(text(4, "FIND_ITS", &search));
  addEntry(number(5, "FIND_ITS_POST", &index, /*zeroBeforeRead=*/true));
  addEntry(flag(20, "FND_COD_TRUE", &box));

  dirs().chek_hide_post = 1;
  dirs().chek_hide_client = 0;
  prices().find_its_dto = QDate(2024, 3, 5);
  prices().find_its_dtd = QDate(2024, 4, 6);
  SettingsGlobals& st = shell().settings;
  st.analiz_true = 1;
  st.its_true_read = 0;
  st.all_its_true_read = 1;
  st.add_stp_comp_true = 1;
  st.comp_clients_true = 0;
  st.rsk_true_read = 1;
  index = 2;
  box = true;
  requests().SaveWorkPost = {{"7", 0, "12"}, {"9", 1, "3"}};
  ASSERT_TRUE(save(path));
  EXPECT_EQ(
      fileLines(),
      (QStringList{
          "<HIDE_DEL_POST>1</HIDE_DEL_POST>", "<HIDE_DEL_CLIENT>0</HIDE_DEL_CLIENT>",
          "<FIND_ITS>поиск <не тег></FIND_ITS>", "<FIND_ITS_POST>2</FIND_ITS_POST>",
          "<FIND_ITS_DTO>05.03.2024</FIND_ITS_DTO>", "<FIND_ITS_DTD>06.04.2024</FIND_ITS_DTD>",
          "<ANL_TRUE>1</ANL_TRUE>", "<ANL_ITS_TRUE>0</ANL_ITS_TRUE>",
          "<ANL_ALL_ITS_TRUE>1</ANL_ALL_ITS_TRUE>", "<ANL_STP_TRUE>1</ANL_STP_TRUE>",
          "<ANL_CLI_TRUE>0</ANL_CLI_TRUE>", "<ANL_RSK_TRUE>1</ANL_RSK_TRUE>",
          "<FND_COD_TRUE>1</FND_COD_TRUE>",
          "<SAVE_SHABLON><IDP>7</IDP><IDSB>12</IDSB><br><IDP>9</IDP><IDSB>3</IDSB><br></SAVE_SHABLON>"}));

  // everything flipped, then read back
  dirs().chek_hide_post = 0;
  dirs().chek_hide_client = 1;
  prices().find_its_dto = QDate(2000, 1, 1);
  prices().find_its_dtd = QDate(2000, 1, 2);
  st.analiz_true = 0;
  st.its_true_read = 1;
  st.all_its_true_read = 0;
  st.add_stp_comp_true = 0;
  st.comp_clients_true = 1;
  st.rsk_true_read = 0;
  search.clear();
  index = 9;
  box = false;
  requests().SaveWorkPost.clear();
  ASSERT_TRUE(read(path));
  EXPECT_EQ(dirs().chek_hide_post, 1);
  EXPECT_EQ(dirs().chek_hide_client, 0);
  EXPECT_EQ(prices().find_its_dto, QDate(2024, 3, 5));
  EXPECT_EQ(st.its_true_read, 0);
  EXPECT_EQ(st.all_its_true_read, 1);
  EXPECT_EQ(st.add_stp_comp_true, 1);
  EXPECT_EQ(st.comp_clients_true, 0);
  EXPECT_EQ(st.rsk_true_read, 1);
  EXPECT_EQ(search, "поиск <не тег>");
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(box);
  ASSERT_EQ(requests().SaveWorkPost.size(), 2);
  EXPECT_EQ(requests().SaveWorkPost[1].idpost, "9");
  EXPECT_EQ(requests().SaveWorkPost[1].idsize, 1);
  EXPECT_EQ(requests().SaveWorkPost[1].idshabl, "3");
  // written, never read back: they keep what memory holds
  EXPECT_EQ(prices().find_its_dtd, QDate(2000, 1, 2));
  EXPECT_EQ(st.analiz_true, 0);
  EXPECT_EQ(shell().start.LogSync.lines(), QStringList{"Синхронизация рабочего пространства завершена:Ok"});
}

TEST_F(WorkSpace, PostTemplateListParsing) {
  struct Case {
    const char* line;
    QStringList expected;  // "post/index/template" per record; "keep" = left as it was
  } cases[] = {
      {"<SAVE_SHABLON><IDP>7</IDP><IDSB>12</IDSB><br><IDP>9</IDP><IDSB>3</IDSB><br></SAVE_SHABLON>",
       {"7/0/12", "9/1/3"}},
      {"<SAVE_SHABLON><IDP>7</IDP><IDSB>12</IDSB><br><IDP>9</IDP><IDSB>3</IDSB></SAVE_SHABLON>", {"7/0/12"}},
      {"<SAVE_SHABLON><IDP>9</IDP><IDSB>3</IDSB></SAVE_SHABLON>", {"keep"}},
      {"<SAVE_SHABLON></SAVE_SHABLON>", {"keep"}},
      {"<HIDE_DEL_POST>1</HIDE_DEL_POST>", {"keep"}},
  };
  for (const Case& c : cases) {
    requests().SaveWorkPost = {{"1", 0, "1"}};
    writeFile({QString::fromUtf8(c.line)});
    ASSERT_TRUE(read(path));
    QStringList got;
    for (const TWorkShablon& w : requests().SaveWorkPost)
      got << QString("%1/%2/%3").arg(w.idpost).arg(w.idsize).arg(w.idshabl);
    EXPECT_EQ(got, c.expected == QStringList{"keep"} ? QStringList{"1/0/1"} : c.expected) << c.line;
  }
  // an empty list writes no line at all
  requests().SaveWorkPost.clear();
  ASSERT_TRUE(save(path));
  for (const QString& l : fileLines()) EXPECT_FALSE(l.contains("SAVE_SHABLON"));
}

TEST_F(WorkSpace, NumbersFlagsAndDatesReadBackOnlyWhenTheyMakeSense) {
  int post = 5, country = 0;
  addEntry(number(5, "FIND_ITS_POST", &post, true));
  addEntry(number(24, "SEL_COMP_POST", &country));
  shell().settings.rsk_true_read = 1;
  prices().find_its_dto = QDate(2024, 1, 1);
  writeFile({"<FIND_ITS_POST>-1</FIND_ITS_POST>", "<SEL_COMP_POST>-1</SEL_COMP_POST>",
             "<ANL_RSK_TRUE>yes</ANL_RSK_TRUE>", "<FIND_ITS_DTO>31.02.2024</FIND_ITS_DTO>",
             "<HIDE_DEL_CLIENT>1</HIDE_DEL_CLIENT>"});
  country = 3;
  ASSERT_TRUE(read(path));
  EXPECT_EQ(post, 0);     // reset before reading, "-1" not read back
  EXPECT_EQ(country, 3);  // not reset, "-1" not read back
  EXPECT_EQ(shell().settings.rsk_true_read, 1);
  EXPECT_EQ(prices().find_its_dto, QDate(2024, 1, 1));  // the bad date alone is skipped
  EXPECT_EQ(dirs().chek_hide_client, 1);
  // the last applicable line wins; an empty date empties it
  writeFile({"<SEL_COMP_POST>4</SEL_COMP_POST>", "<SEL_COMP_POST>x</SEL_COMP_POST>",
             "<SEL_COMP_POST>6</SEL_COMP_POST>", "<FIND_ITS_DTO></FIND_ITS_DTO>"});
  ASSERT_TRUE(read(path));
  EXPECT_EQ(country, 6);
  EXPECT_FALSE(prices().find_its_dto.isValid());
}

TEST_F(WorkSpace, MissingFileChangesNothing) {
  dirs().chek_hide_client = 1;
  EXPECT_FALSE(read(path));
  EXPECT_EQ(dirs().chek_hide_client, 1);
  EXPECT_TRUE(shell().start.LogSync.isEmpty());
}

TEST_F(WorkSpace, LinesOfTabsNotRegisteredYetAreKept) {
  writeFile(
      {"<HIDE_DEL_POST>1</HIDE_DEL_POST>", "<FIND_TNV>0101</FIND_TNV>", "<ANL_TRUE2>1</ANL_TRUE2>", "мусор"});
  ASSERT_TRUE(read(path));
  dirs().chek_hide_post = 0;
  ASSERT_TRUE(save(path));
  const QStringList lines = fileLines();
  EXPECT_EQ(lines.first(), "<HIDE_DEL_POST>0</HIDE_DEL_POST>");
  EXPECT_TRUE(lines.contains("<FIND_TNV>0101</FIND_TNV>"));
  EXPECT_TRUE(lines.contains("<ANL_TRUE2>1</ANL_TRUE2>"));
  EXPECT_FALSE(lines.contains("мусор"));
  // once its owner registers, the line is the owner's
  QString tnv;
  addEntry(text(9, "FIND_TNV", &tnv));
  tnv = "0202";
  ASSERT_TRUE(save(path));
  EXPECT_EQ(fileLines().count("<FIND_TNV>0202</FIND_TNV>"), 1);
  EXPECT_FALSE(fileLines().contains("<FIND_TNV>0101</FIND_TNV>"));
}

TEST_F(WorkSpace, StepsRunInOrderAndAFailingStepStopsOnlyItself) {
  QStringList ran;
  addStep({28, "c", [&] { ran << "c"; }});
  addStep({22, "a", [&] { ran << "a"; }});
  addStep({25, "b", [&] { throw std::runtime_error("сбой"); }});
  addStep({22, "a", [&] { ran << "a2"; }});  // same name: replaced
  apply();
  EXPECT_EQ(ran, (QStringList{"a2", "c"}));
  EXPECT_EQ(ui.count("inform"), 1);
}

TEST_F(WorkSpace, ControlHelpers) {
  // an index only when the list has that item
  QComboBox combo;
  combo.addItems({"a", "b", "c"});
  combo.setCurrentIndex(1);
  for (int i : {3, 7, -1}) setIndexIfPresent(&combo, i);
  EXPECT_EQ(combo.currentIndex(), 1);
  setIndexIfPresent(&combo, 2);
  EXPECT_EQ(combo.currentIndex(), 2);
  QListWidget list;
  list.addItems({"a", "b", "c"});
  list.setCurrentRow(0);
  setIndexIfPresent(&list, 3);
  EXPECT_EQ(list.currentRow(), 0);

  // a box's handler runs on a real change only
  QCheckBox box;
  int clicks = 0;
  QObject::connect(&box, &QCheckBox::clicked, [&] { ++clicks; });
  setBoxChecked(&box, false);
  EXPECT_EQ(clicks, 0);
  setBoxChecked(&box, true);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(box.isChecked());
  setBoxChecked(&box, true);
  EXPECT_EQ(clicks, 1);
  box.setEnabled(false);
  setBoxChecked(&box, false);  // a disabled box still gets its handler, as on a click
  EXPECT_EQ(clicks, 2);

  // a date text that does not parse leaves the picker
  QDateEdit picker(QDate(2024, 1, 1));
  int changes = 0;
  QObject::connect(&picker, &QDateEdit::dateChanged, [&] { ++changes; });
  EXPECT_FALSE(setDateText(&picker, "32.13.2024"));
  EXPECT_TRUE(setDateText(&picker, ""));
  EXPECT_EQ(picker.date(), QDate(2024, 1, 1));
  EXPECT_TRUE(setDateText(&picker, "05.03.2024"));
  EXPECT_EQ(picker.date(), QDate(2024, 3, 5));
  EXPECT_EQ(changes, 0);  // no handler for a date set from code
}

TEST_F(WorkSpace, DirectoryBoxesAreAppliedAsClicksThatSaveTheWorkSpace) {
  TFormInst inst;
  windows().FormInst = &inst;
  inst.BuildDirectoryPages();
  writeFile({"<HIDE_DEL_POST>1</HIDE_DEL_POST>", "<HIDE_DEL_CLIENT>0</HIDE_DEL_CLIENT>"});
  const QString file = filePath();
  QDir().mkpath(QFileInfo(file).path());
  QFile::remove(file);
  ASSERT_TRUE(QFile::copy(path, file));
  ASSERT_TRUE(read(file));
  ASSERT_TRUE(QFile::remove(file));
  apply();
  EXPECT_TRUE(inst.CheckDelPost->isChecked());
  EXPECT_FALSE(inst.CheckDelClient->isChecked());
  EXPECT_EQ(dirs().chek_hide_post, 1);
  // the box's handler ran: it saved the work space
  ASSERT_TRUE(QFile::exists(file));
  // applied again with the same state: no handler, no save
  ASSERT_TRUE(QFile::remove(file));
  apply();
  EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
}  // namespace tv
