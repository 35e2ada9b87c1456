// Making, editing and removing post templates on the requests tab, the name window, and
// the posts directory actions beside the post chooser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <optional>

#include "RequestsEnv.h"
#include "app/FormInst.h"
#include "app/FormInstChangePost.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/Windows.h"
#include "common/Cp1251.h"
#include "invoices/ClientGrid.h"
#include "requests/FormNameShablonPost.h"
#include "requests/PostSample.h"
#include "requests/ReplyUpload.h"
#include "requests/RequestBooks.h"
#include "support/StandIn.h"

using namespace tv;
using namespace tv::test;

namespace {

// Exercises the life of a post template, from sample file through naming, saving, editing and
// removing to matching a reply, along with the posts directory buttons. The row rules are tested
// on small in-memory sheets; the rest calls the main window's handlers, with the answers to file
// dialogs and questions queued beforehand. A modal window blocks its caller, so the code that will
// answer it has to be armed before the handler that opens it. A save leaves the template's id in
// requests().idshabpost_global, and the tests use it to look up the database rows and the file in
// the template folder.
clientbook::RawSheet rawOf(const QVector<QStringList>& rows) {
  clientbook::RawSheet s;
  s.rows = int(rows.size());
  // The sheet is as wide as its longest row; shorter rows are left with empty cells at the end.
  for (const QStringList& r : rows) s.cols = std::max(s.cols, int(r.size()));
  // The cells lie row after row in one array: with 4 columns, row 1 column 2 is at 1 * 4 + 2 = 6.
  // The error array must have the same size.
  s.text.resize(qsizetype(s.rows) * s.cols);
  s.error.resize(s.text.size());
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c) s.text[qsizetype(r) * s.cols + c] = rows[r][c];
  return s;
}

// Links the main window with the name window, the tools window and the post editor through
// windows(), as the handlers look them up there. The directory holds one post, with id 7.
class PostTemplateEdit : public RequestsEnv {
 protected:
  void SetUp() override {
    RequestsEnv::SetUp();
    // These rows are global and would otherwise carry over from an earlier test.
    requestBookRows() = RequestBookRows{};
    // The "90" in this reply becomes the template's IdGlobal, the id used later to remove it on
    // the service.
    s.on("/log.php", "ShablonPostAdd", StandInReply::text("90"));
    s.on("/log.php", "ShablonNames", StandInReply::text("Done"));
    s.on("/log.php", "ShabloDelPost", StandInReply::text("x"));
    s.on("/log.php", "ZAPPS",
         StandInReply::cp1251("<NP>Пост 7</NP><KP>10001</KP><PP>+7 000</PP><EP>p7@x</EP><AP>Москва</AP>"
                              "<ID>7</ID><TW>4</TW><DLT>0</DLT><br>"));
    s.on("/log.php", "CompPostReadAll", StandInReply::cp1251(""));
    auto& l = lists();
    l.id_post_combo = QStringList{"7"};
    l.name_post_combo = QStringList{"Пост 7"};
    w = &window();
    windows().FormMain = w;
    windows().FormNameShablonPost = &nameWindow;
    windows().FormInst = &inst;
    windows().FormInstChangePost = &editor;
    // Fills the post chooser from the lists set above, so it has to come after them. Item 0 means
    // no post, and post 7 is item 1.
    w->ShablonComboPost();
    grid = w->SGMainSvhModel;
  }
  // The shared pointers are cleared first, then the window is closed and the global lists are
  // emptied. The base class comes last because it closes the databases.
  void TearDown() override {
    windows().FormMain = nullptr;
    windows().FormNameShablonPost = nullptr;
    windows().FormInst = nullptr;
    windows().FormInstChangePost = nullptr;
    closeWindow();
    lists() = PostClientLists{};
    requestBookRows() = RequestBookRows{};
    RequestsEnv::TearDown();
  }
  // Sets the item and then calls the handler itself, so the test does not depend on a signal to do
  // it.
  void choosePost(int item) {
    w->SBComboPost->setCurrentIndex(item);
    w->SBComboPostChange();
  }
  // Answers the next modal window with `act` once it shows.
  void whenShown(QWidget* window, std::function<void()> act) {
    // A timer is used because the caller is stuck inside the modal window's own event loop, where
    // timers still fire. It looks every 10 ms until the window is visible.
    auto* t = new QTimer(w);
    QObject::connect(t, &QTimer::timeout, [t, window, act] {
      if (!window->isVisible()) return;
      // Stopped before act runs, so act happens once even if it handles events itself. The timer
      // is released with deleteLater because this is its own slot.
      t->stop();
      t->deleteLater();
      act();
    });
    t->start(10);
  }
  // A query that fails or finds no row also gives 0, since scalar then returns an empty value.
  int count(const QString& sql, const QVariantList& v = {}) { return scalar(sql, v).toInt(); }
  // A template "Основной" of post 7 made from a sample, as the user makes one; its Id.
  QString newTemplate() {
    const QString sample = dir.filePath("образец.xlsx");
    if (!makeXlsx(sample, {{"№", "Код ТН ВЭД", "Наименование", "ИТС"}, {"1", "8471300000", "Ноутбук", ""}}))
      return {};
    choosePost(1);
    ui.enqueueOpenFile(sample);
    w->SBAddShablonPostClick();
    for (auto [col, item] : {std::pair{2, w->N45}, std::pair{3, w->N46}, std::pair{4, w->N47}}) {
      // The mouse position picks the column that the menu action then marks: N45 marks column 2 as
      // the code, N46 column 3 as the name and N47 column 4 as the rate.
      w->SGMainSvhMouseMove(col, 1);
      item->trigger();
    }
    // Armed before the save, which opens the name window and does not return until that window is
    // closed.
    whenShown(&nameWindow, [this] {
      nameWindow.EditShablon->setText("Основной");
      nameWindow.ButtSaveClick();
    });
    w->ButtSavePostClick();
    return requests().idshabpost_global;
  }
  StandIn& s = standIn();
  TFormNameShablonPost nameWindow;
  TFormInst inst;
  TFormInstChangePost editor;
  TFormMain* w = nullptr;
  ClientGridModel* grid = nullptr;
};

}  // namespace

TEST(PostSampleRows, FirstAndLastRows) {
  // Forty rows, with the heading in row 4 and codes in rows 5 to 40, counted from 1. The result is
  // first = 4, the row just above the first code, and last = 40, the last row with a code.
  QVector<QStringList> rows(40, QStringList{"", ""});
  rows[3] = {"№", "Код"};
  for (int r = 5; r <= 40; ++r) rows[r - 1] = {"1", "8471300000"};
  auto d = requestbooks::sampleRows(rawOf(rows));
  EXPECT_EQ(d.first, 4);
  EXPECT_EQ(d.last, 40);
  d = requestbooks::sampleRows(rawOf({{"h"}, {"8471 30 000 0"}}));  // blanks inside, twelve characters
  // The two ends are found by different rules. The first row ignores blanks and wants ten digits,
  // so a spaced code counts and gives 1. The last row wants ten characters as they stand, so the
  // same cell does not count and gives 0.
  EXPECT_EQ(d.first, 1);
  EXPECT_EQ(d.last, 0);
  d = requestbooks::sampleRows(rawOf({{"h"}, {"84713 0000"}}));  // ten characters, nine digits
  // The reverse case: ten characters satisfy the rule for the last row, but nine digits do not
  // satisfy the rule for the first.
  EXPECT_EQ(d.first, 0);
  EXPECT_EQ(d.last, 2);

  QVector<QStringList> f12(12, QStringList(6, ""));
  f12[11][5] = "x";
  ClientGridModel grid;
  requestbooks::fillSample(grid, rawOf(f12));
  // The grid has one row and one column more than the sheet, for the column headings and the row
  // numbers. cell() takes the column first, so the sheet's cell [11][5] is found at cell(6, 12).
  EXPECT_EQ(grid.RowCount(), 13);
  EXPECT_EQ(grid.ColCount(), 7);
  EXPECT_EQ(grid.cell(1, 0), "1 [A]");
  EXPECT_EQ(grid.cell(6, 0), "6 [F]");
  EXPECT_EQ(grid.cell(6, 12), "x");
  EXPECT_EQ(grid.cell(0, 12), "12");
}

TEST_F(PostTemplateEdit, NewTemplateFromASampleThenEditedAndRemoved) {
  // The sample workbook is written by a Python script that needs openpyxl; without it there is
  // nothing to open.
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
  const QString sample = dir.filePath("образец.xlsx");
  ASSERT_TRUE(makeXlsx(
      sample, {{"№", "Код ТН ВЭД", "Наименование", "ИТС"}, {"1", "8471300000", "Ноутбук", ""}}, "Запрос"));
  choosePost(1);
  ASSERT_TRUE(w->SBAddShablonPost->isEnabled());
  // The answer must be in the queue before the click, because the handler asks for the file at
  // once.
  ui.enqueueOpenFile(sample);
  w->SBAddShablonPostClick();
  EXPECT_EQ(w->PageControl4->tabText(0), "Запрос");
  EXPECT_TRUE(w->ButtSavePost->isEnabled());
  EXPECT_EQ(grid->cell(2, 2), "8471300000");
  for (auto [col, item] : {std::pair{2, w->N45}, std::pair{3, w->N46}, std::pair{4, w->N47}}) {
    w->SGMainSvhMouseMove(col, 1);
    item->trigger();
  }
  w->CBTypeContry->setCurrentIndex(2);
  // This time the name is confirmed with the Enter key instead of the button, so both ways of
  // saving are covered across the tests.
  whenShown(&nameWindow, [this] {
    nameWindow.EditShablon->setText("Основной");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(nameWindow.EditShablon, &enter);
  });
  w->ButtSavePostClick();
  EXPECT_FALSE(nameWindow.isVisible());
  const QString id = requests().idshabpost_global;
  ASSERT_FALSE(id.isEmpty());
  // A template gets a full set of 12 field rows, although only three columns were marked.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsCols WHERE IdShablonPost=?", {id}), 12);
  EXPECT_EQ(
      scalar("SELECT ValueDetails FROM ShablonsCols WHERE IdShablonPost=? AND IdDetails=10", {id}).toInt(),
      2);
  // The heading above a marked column is stored with it, here the text over column 4.
  EXPECT_EQ(
      scalar("SELECT TextDatail FROM ShablonsCols WHERE IdShablonPost=? AND IdDetails=9", {id}).toString(),
      "ИТС");
  // The sample is kept in the template folder under the template's own id, with its extension.
  EXPECT_TRUE(QFile::exists(folder() + "/exlpost" + id + ".xlsx"));
  EXPECT_EQ(scalar("SELECT IdGlobal FROM ShablonsPost WHERE Id=?", {id}).toString(), "90");
  EXPECT_EQ(w->EditShablonPost->text(), "Пост 7(Основной)");
  EXPECT_TRUE(w->SBAddShablonPost->isEnabled());

  // edit: the same template changes, one update request, no new row
  choosePost(1);
  // Item 0 of the template chooser is not a template, so the only template is item 1.
  w->CBShablons->setCurrentIndex(1);
  w->CBShablonsClick();
  w->CBShablonsSelect();
  // Forgets the requests of the first save, so the count below covers the edit alone.
  s.clearRequests();
  w->SBEditShablonPostClick();
  EXPECT_TRUE(w->ButtSavePost->isEnabled());
  // While a template is being edited, the buttons that would start another action are off until
  // the save is done.
  EXPECT_FALSE(w->SBAddShablonPost->isEnabled());
  EXPECT_FALSE(w->SBEditShablonPost->isEnabled());
  EXPECT_FALSE(w->SBDelShablonPost->isEnabled());
  // Moves the code mark from column 2 to column 3; the stored value of field 1 must follow.
  w->SGMainSvhMouseMove(3, 1);
  w->N45->trigger();
  w->ButtSavePostClick();
  EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsPost"), 1);
  EXPECT_EQ(
      scalar("SELECT ValueDetails FROM ShablonsCols WHERE IdShablonPost=? AND IdDetails=1", {id}).toInt(), 3);
  int updates = 0;
  // The comparison adds 1 for a match and 0 otherwise, so this counts the update requests.
  for (const StandInRequest& r : s.requests()) updates += r.key() == "ShablonNames";
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(w->SBAddShablonPost->isEnabled());
  EXPECT_FALSE(w->SBEditShablonPost->isEnabled());

  // remove: No changes nothing; a failing service leaves it; Yes removes it
  choosePost(1);
  w->CBShablons->setCurrentIndex(1);
  ui.enqueueAnswer(UiNo);
  w->SBDelShablonPostClick();
  EXPECT_EQ(count("SELECT DelTrue FROM ShablonsPost WHERE Id=?", {id}), 0);
  s.on("/log.php", "ShabloDelPost", StandInReply::error(500));
  ui.enqueueAnswer(UiYes);
  // The service's refusal leaves the handler as an exception, before the template is marked as
  // removed in the database.
  EXPECT_ANY_THROW(w->SBDelShablonPostClick());
  EXPECT_EQ(count("SELECT DelTrue FROM ShablonsPost WHERE Id=?", {id}), 0);
  s.on("/log.php", "ShabloDelPost", StandInReply::text("x"));
  ui.enqueueAnswer(UiYes);
  w->SBDelShablonPostClick();
  // The service is given its own id for the template, the 90 from the first save, and not the
  // local one.
  EXPECT_EQ(s.lastRequest().field("ShabloDelPost"), "90");
  // Removing sets a flag; the row stays in the table.
  EXPECT_EQ(count("SELECT DelTrue FROM ShablonsPost WHERE Id=?", {id}), 1);
  EXPECT_EQ(w->CBShablons->count(), 0);  // "Закрыть" empties the chooser
  EXPECT_EQ(w->PageControl4->count(), 1);
  EXPECT_EQ(w->PageControl4->tabText(0), "Книга");
  choosePost(1);
  EXPECT_EQ(w->CBShablons->count(), 1);  // refilled without it
}

TEST_F(PostTemplateEdit, BadSamplesAndACancelledChoice) {
  choosePost(1);
  w->SBAddShablonPostClick();  // cancelled: nothing chosen
  EXPECT_FALSE(w->ButtSavePost->isEnabled());
  const QString text = dir.filePath("письмо.xls");
  writeFile(text, "just text, no workbook");
  const QString corrupt = dir.filePath("битый.xlsx");
  // The length is given explicitly: four bytes of a ZIP signature and seven characters make 11.
  // The file begins like a workbook but has no readable contents.
  writeFile(corrupt, QByteArray("PK\x03\x04 broken", 11));
  QStringList files{text, corrupt};
  if (haveOpenpyxl()) {
    const QString bomb = dir.filePath("бомба.xlsx");
    // This file is a proper archive, but its sheet unpacks to about 200 MB of blanks. It must be
    // refused with the same message as the broken files.
    ASSERT_TRUE(makeZipBomb(bomb));
    files << bomb;
  }
  for (const QString& f : files) {
    SCOPED_TRACE(f.toStdString());
    choosePost(1);  // starting a template shows "Не выбран пост" again
    ui.enqueueOpenFile(f);
    w->SBAddShablonPostClick();
    EXPECT_EQ(w->PanelInfo->text(), "Ошибка открытия файла:" + f);
    // After a failed opening there is nothing to save, but "Закрыть" is available so the user can
    // leave the page.
    EXPECT_FALSE(w->ButtSavePost->isEnabled());
    EXPECT_TRUE(w->ButtCloseSh->isEnabled());
  }
  EXPECT_EQ(ui.count("inform"), 0);
}

TEST_F(PostTemplateEdit, NameWindow) {
  int saves = 0;
  // A counter replaces the real save, so the test sees when the window calls it and can choose the
  // outcome.
  nameWindow.save = [&] {
    ++saves;
    return true;
  };
  nameWindow.EditShablon->setText("   ");
  EXPECT_FALSE(nameWindow.ButtSave->isEnabled());
  nameWindow.EditShablon->clear();
  // The Enter key is reported as handled even when the name is empty, yet nothing is saved.
  EXPECT_TRUE(nameWindow.EditShablonKeyPress(Qt::Key_Return));
  EXPECT_EQ(saves, 0);
  nameWindow.EditShablon->setText("Имя");
  EXPECT_TRUE(nameWindow.ButtSave->isEnabled());
  nameWindow.ButtCloseClick();
  EXPECT_EQ(saves, 0);
  nameWindow.save = [&] {
    ++saves;
    // The window closes only when save returns true; after a failure it stays open and the typed
    // name is not lost.
    return false;  // a failed save
  };
  nameWindow.show();
  nameWindow.ButtSaveClick();
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(nameWindow.isVisible());
  nameWindow.hide();
  EXPECT_EQ(nameWindow.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
  EXPECT_EQ(nameWindow.size(), QSize(365, 95));
}

TEST_F(PostTemplateEdit, PostsFromTheRequestsTab) {
  // with no post chosen, change and delete do nothing
  choosePost(0);
  w->SBEditPostClick();
  w->SBDelPostClick();
  // Without a post the handlers stop before the confirmation question, so neither a request nor a
  // question is seen.
  EXPECT_EQ(s.requestCount(), 0);
  EXPECT_EQ(ui.count("ask"), 0);

  // add: the empty editor
  editor.Edit1->setText("старое");
  QString caption;
  // The values are taken while the editor is open, and reject() then closes it so that the blocked
  // handler can return.
  whenShown(&editor, [&] {
    caption = editor.windowTitle();
    EXPECT_TRUE(editor.Edit1->text().isEmpty());
    editor.reject();
  });
  w->SBAddPostClick();
  EXPECT_EQ(caption, "Добавить");
  QStringList keys;
  for (const StandInRequest& r : s.requests()) keys << r.key();
  // The directory is read again and then the settlements, even though the editor was closed
  // without saving.
  EXPECT_EQ(keys, (QStringList{"ZAPPS", "CompPostReadAll"}));  // steps R in order

  // change: the post's fields (from the directory the add reloaded) and its further addresses
  s.on("/log.php", "ZAPPSADD",
       StandInReply::cp1251(
           "<NP>Склад</NP><EP>a@x</EP><ID>1</ID><br><NP>Касса</NP><EP>b@x</EP><ID>2</ID><br>"));
  choosePost(1);
  QStringList shown;
  int addresses = -1;
  whenShown(&editor, [&] {
    shown = {editor.windowTitle(), editor.Edit1->text(), editor.Edit2->text(),
             editor.Edit4->text(), editor.Edit5->text(), editor.Edit6->text()};
    addresses = editor.StringGrid2->rowCount();
    editor.reject();
  });
  w->SBEditPostClick();
  // Each value comes from a tag of the ZAPPS reply: NP the name, KP the code, AP the address, EP
  // the mail address and TW the last box.
  EXPECT_EQ(shown, (QStringList{"Изменить", "Пост 7", "10001", "Москва", "p7@x", "4"}));
  EXPECT_GE(addresses, 2);

  // delete: three templates, one already removed
  for (int i = 0; i < 3; ++i) addTemplate(db(), "7", QString("T%1").arg(i), {{1, 1, "Код"}}, i == 2);
  struct Case {
    const char* name;
    int answer;
    StandInReply reply;
    bool offline;
    int removed;
  };
  // One of the three templates is removed from the start, so 1 means nothing changed and 3 means
  // the other two went with the post. The accepted case has to be last, since all cases share one
  // database.
  const Case cases[] = {
      {"cancelled", UiNo, StandInReply::text(""), false, 1},
      {"service error", UiYes, StandInReply::error(500), false, 1},
      {"offline", UiYes, StandInReply::text(""), true, 1},
      {"accepted", UiYes, StandInReply::text(""), false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.clearRequests();
    s.on("/log.php", "PostDel", c.reply);
    ui.enqueueAnswer(c.answer);
    OfflineNet off;
    // The optional puts the offline source in place only for the case that needs it. It is
    // declared after the source it points to, so it is released first.
    std::optional<ScopedSeam<ConnectivitySource>> net;
    if (c.offline) net.emplace(&off);
    choosePost(1);
    w->SBDelPostClick();
    EXPECT_EQ(count("SELECT COUNT(*) FROM ShablonsPost WHERE IdPost='7' AND DelTrue=1"), c.removed);
    bool reloaded = false;
    for (const StandInRequest& r : s.requests()) reloaded = reloaded || r.key() == "CompPostReadAll";
    // The directory is reloaded only after the service has accepted the deletion.
    EXPECT_EQ(reloaded, c.removed == 3);
  }
}

// A template made from a tab-separated text sample is kept as text and is read as such
// wherever a template or a reply is read: applied to the page, and matched against a
// text reply, which the mail upload then sends.
TEST_F(PostTemplateEdit, TemplateFromATextSampleIsAppliedAndMatchesATextReply) {
  s.on("/log.php", "INS=I1", StandInReply::text("Ok", "text/plain"));
  // The same heading line is used for the sample and for the reply below, because the template is
  // recognised by its headings. The text is tab-separated and in cp1251.
  const QByteArray header = cp1251::encode("№\tКод ТН ВЭД\tНаименование\tИТС\r\n");
  const QString sample = dir.filePath("образец.txt");
  writeFile(sample, header + cp1251::encode("1\t8471300000\tНоутбук\t\r\n"));
  choosePost(1);
  ui.enqueueOpenFile(sample);
  w->SBAddShablonPostClick();
  ASSERT_TRUE(w->ButtSavePost->isEnabled());
  EXPECT_EQ(grid->cell(2, 2), "8471300000");
  for (auto [col, item] : {std::pair{2, w->N45}, std::pair{3, w->N46}, std::pair{4, w->N47}}) {
    w->SGMainSvhMouseMove(col, 1);
    item->trigger();
  }
  whenShown(&nameWindow, [this] {
    nameWindow.EditShablon->setText("Текстовый");
    nameWindow.ButtSaveClick();
  });
  w->ButtSavePostClick();
  const QString id = requests().idshabpost_global;
  ASSERT_FALSE(id.isEmpty());
  // The stored copy keeps the .txt extension, and later reads have to treat it as text because of
  // that.
  ASSERT_TRUE(QFile::exists(folder() + "/exlpost" + id + ".txt"));

  // Applied to the page: the template's cells, no error.
  w->ButtCloseShClick();
  choosePost(1);
  w->CBShablons->setCurrentIndex(1);
  w->CBShablonsClick();
  // Drops the earlier messages, so the check after the edit sees only what applying the template
  // reports.
  ui.clear();
  w->SBEditShablonPostClick();
  EXPECT_EQ(ui.count("inform"), 0) << ui.texts("inform").join("|").toStdString();
  EXPECT_EQ(grid->cell(3, 1), "Наименование");
  EXPECT_EQ(grid->cell(2, 2), "8471300000");
  // The code column comes back from the stored template: it was marked in column 2.
  EXPECT_EQ(requests().tnv_cl.value(0), 2);

  // A text reply of the post is recognised and its row sent.
  const QString reply = dir.filePath("ответ.txt");
  writeFile(reply, header + cp1251::encode("1\t8471300001\tСтол\t12,5\r\n"));
  // The context goes in with the post and the request's date, and comes back with the id of the
  // matching template and whether the file was read.
  reply::MailReplyContext ctx;
  ctx.idpost_global3 = "7";
  ctx.idpost_date3 = "2025-04-01 10:00:00";
  reply::ReadOtvetPostAuto(ctx, reply);
  EXPECT_EQ(ctx.idshabpost_global3, id);
  EXPECT_TRUE(ctx.true_read_file3) << ctx.koments3.toStdString();
  // The values are picked by the template's columns: IN1 from the code column and IN8 from the
  // rate column, with the decimal comma left as it was in the file.
  EXPECT_EQ(s.lastRequest().field("IN1"), "8471300001");
  EXPECT_EQ(s.lastRequest().field("IN8"), "12,5");
}

// The sample dialog offers the workbook filter first; a sample that loads leaves the
// edit and remove buttons as they were; removing a template empties the tools window's
// list of templates.
TEST_F(PostTemplateEdit, SampleDialogButtonsAndTheToolsWindowList) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
  const QString sample = dir.filePath("образец.xlsx");
  ASSERT_TRUE(makeXlsx(sample, {{"№", "Код ТН ВЭД", "Наименование", "ИТС"}, {"1", "8471300000", "Ноутбук", ""}}));
  addTemplate(db(), "7", "Старый", {{1, 2, "Код"}});
  choosePost(1);
  w->CBShablons->setCurrentIndex(1);
  w->CBShablonsClick();
  ASSERT_TRUE(w->SBEditShablonPost->isEnabled());
  ASSERT_TRUE(w->SBDelShablonPost->isEnabled());
  // Turned on by hand, so all three buttons are on before the sample is loaded and a change to one
  // of them would show.
  w->SBAddShablonPost->setEnabled(true);
  ui.enqueueOpenFile(sample);
  w->SBAddShablonPostClick();
  ASSERT_EQ(ui.calls().last().kind, "chooseOpenFile");
  EXPECT_TRUE(ui.calls().last().filter.startsWith("Excel (")) << ui.calls().last().filter.toStdString();
  EXPECT_TRUE(w->ButtSavePost->isEnabled());
  EXPECT_TRUE(w->SBAddShablonPost->isEnabled());
  EXPECT_TRUE(w->SBEditShablonPost->isEnabled());
  EXPECT_TRUE(w->SBDelShablonPost->isEnabled());

  // The tools window lists the post's templates; removing one empties that list.
  inst.BuildPostsPage();
  // Fills the tools window's own list for post 7, with the template's name in column 2. The page
  // has to be built before this call.
  inst.ReadShablonPost("7");
  ASSERT_EQ(inst.SGShablons->item(0, 2)->text(), "Старый");
  choosePost(1);
  w->CBShablons->setCurrentIndex(1);
  ui.enqueueAnswer(UiYes);
  w->SBDelShablonPostClick();
  for (int c = 0; c < inst.SGShablons->columnCount(); ++c)
    EXPECT_TRUE(!inst.SGShablons->item(0, c) || inst.SGShablons->item(0, c)->text().isEmpty()) << c;
}

// "Отправить запрос": on after a save; "Закрыть" and starting a new template turn it off.
TEST_F(PostTemplateEdit, SendButtonRule) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
  const QString tpl = folder() + "/exlpost1.xlsx";
  ASSERT_TRUE(makeXlsx(tpl, {{"Код", "Наименование"}, {"", ""}}));
  const QString sample = dir.filePath("образец.xlsx");
  ASSERT_TRUE(makeXlsx(sample, {{"Код", "Наименование"}, {"8471300000", "Ноутбук"}}));
  // Sets the shared request state directly instead of choosing a template: the template's file
  // name, the code column 1 and one code in row 2 of the grid. An ASSERT in a lambda leaves only
  // the lambda, so the test itself would go on after it.
  auto save = [&] {
    requests().fileexcel_global = {"exlpost1.xlsx"};
    requests().tnv_cl = {1};
    grid->setSize(3, 3);
    grid->setCell(1, 2, "8471300000");
    ui.enqueueSaveFile(dir.filePath("запрос.xlsx"));
    w->ButtSaveZaprosClick();
    ASSERT_TRUE(w->ButtSendZapros->isEnabled()) << w->PanelInfo->text().toStdString();
  };
  save();
  w->ButtCloseShClick();
  EXPECT_FALSE(w->ButtSendZapros->isEnabled());
  // The button has to be on again before the second part, or its being off at the end would prove
  // nothing.
  save();
  choosePost(1);
  ui.enqueueOpenFile(sample);
  w->SBAddShablonPostClick();
  EXPECT_FALSE(w->ButtSendZapros->isEnabled());
}

// The upload of a saved template runs while the window paints; a second save meanwhile
// sends nothing.
TEST_F(PostTemplateEdit, SavingATemplateKeepsTheWindowLiveAndRefusesASecondSave) {
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is missing";
  // The template must already exist, so that the save below is an update and goes out as
  // ShablonNames.
  const QString id = newTemplate();
  ASSERT_FALSE(id.isEmpty());
  choosePost(1);
  w->CBShablons->setCurrentIndex(1);
  w->CBShablonsClick();
  w->SBEditShablonPostClick();
  // Registered after the template is made, so only the update waits. The 1500 ms delay leaves
  // ample room for the second press at 200 ms.
  s.on("/log.php", "ShablonNames", StandInReply::text("Done").after(1500));
  s.clearRequests();
  bool ticked = false;
  // This can fire during the upload only if the first save keeps handling events while it waits,
  // which is what ticked shows afterwards.
  QTimer::singleShot(200, w, [&] {
    ticked = true;
    w->ButtSavePostClick();  // pressed again while the first upload waits
  });
  w->ButtSavePostClick();
  EXPECT_TRUE(ticked);
  QCoreApplication::processEvents();
  int updates = 0;
  for (const StandInRequest& r : s.requests()) updates += r.key() == "ShablonNames";
  // Two presses and one update: the second press was turned away while the first was still under
  // way.
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(ui.texts("inform").last(), "Шаблон обновлен!(Основной)");
}
