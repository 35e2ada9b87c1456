// The tools window's "Посты" page: the selected post's templates (applied to the current
// book, or chosen for the client tab) and its settlements (listed, added, changed,
// deleted and restored through "Расчет поста"), and the read of all settlements.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "app/Directories.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/Windows.h"
#include "requests/FormCompPost.h"
#include "requests/PostTemplates.h"
#include "requests/RequestBooks.h"
#include "support/WindowEnv.h"

// googletest finds PrintTo through the namespace of the argument's type, so it has to sit in Qt's
// namespace when Qt is built with one. With it, a failed comparison shows QString values as
// readable quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace tv;
using namespace tv::test;

namespace {

// Moves the documents folder into the test's temporary directory, so that the template folder lies
// there too.
struct Root : DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};
// Put in place through a ScopedSeam for the length of a block, after which the former connection
// source applies again.
struct Offline : ConnectivitySource {
  bool online() const override { return false; }
};

// One record of the post list as the service sends it. Only name, id and e-mail matter to the
// tests; the e-mail comes back as postmail_global when a template is applied.
QString post(const QString& name, const QString& id, const QString& email) {
  return "<NP>" + name + "</NP><KP>1000" + id + "</KP><PP></PP><AP></AP><EP>" + email + "</EP><ID>" + id +
         "</ID><TW></TW><DLT>0</DLT><br>";
}

// One settlement record: `ipt` is the post it belongs to, `idc` its own id, `del` "1" when
// deleted. So comp("15", "42", "Второй", "1") is the deleted settlement 42 of post 15.
QString comp(const QString& ipt, const QString& idc, const QString& name, const QString& del) {
  return "<IPT>" + ipt + "</IPT><DEL>" + del + "</DEL><NAM>" + name +
         "</NAM><CSL>1.5</CSL><SVH>100</SVH>"
         "<BNK>2</BNK><TRS>0</TRS><ADS>0</ADS><NLM>0</NLM><IDC>" +
         idc + "</IDC><BNC>0</BNC><br>";
}

QString cell(const QTableWidget* g, int r, int c) {
  // A cell without an item reads as empty text, so the tests needn't tell a cleared cell from one
  // never filled.
  const QTableWidgetItem* it = g->item(r, c);
  return it ? it->text() : QString();
}

// The colour painted inside a cell, away from its text.
QColor painted(QTableWidget* g, int row, int col) {
  const QImage img = g->viewport()->grab().toImage();
  // visualItemRect is relative to the viewport, and so is the grabbed picture, so no offset is
  // needed. The cell must have an item and be on view.
  const QRect r = g->visualItemRect(g->item(row, col));
  return img.pixelColor(r.right() - 3, r.bottom() - 2);
}

// Fixture with two posts and four settlements already read into the window. Tests act as a user
// would, by selecting a cell and calling its click handler, then look at the grids, the shared
// state and the requests sent.
class PostsPage : public WindowEnv {
 protected:
  void SetUp() override {
    root.root = dir.path();
    shell().identity.global_ident = "0123456789ABCDEF0123456789ABCDEF";
    standIn().on(
        "/log.php", "ZAPPS",
        StandInReply::cp1251(post("Пост А", "15", "a@post.test") + post("Пост Б", "16", "b@post.test")));
    // Three of the four belong to post 15 and one of those is deleted; 43 belongs to post 16 and
    // must not show up under post 15.
    standIn().on("/log.php", "CompPostReadAll",
                 StandInReply::cp1251(comp("15", "41", "Первый", "0") + comp("15", "42", "Второй", "1") +
                                      comp("16", "43", "Чужой", "0") + comp("15", "44", "Третий", "0")));
    main = &window();
    windows().FormMain = main;
    inst = std::make_unique<TFormInst>();
    dialog = std::make_unique<TFormCompPost>();
    // Both windows are registered before the first read, because code reaches them through
    // windows() and not through this fixture.
    windows().FormInst = inst.get();
    windows().FormCompPost = dialog.get();
    // writeFile doesn't create folders, so the template folder has to be there first.
    QDir().mkpath(posttpl::templateFolder());
    // The posts are read before the grid is written from them; choosePost relies on the rows this
    // leaves in SGPost.
    inst->ReadPost();
    inst->WriteGridPost();
    inst->ReadAllComp();
  }
  void TearDown() override {
    // The shared pointers are cleared before the windows are destroyed, so that nothing can reach
    // a dead window through windows(). The base tears down last.
    windows().FormInst = nullptr;
    windows().FormCompPost = nullptr;
    dialog.reset();
    inst.reset();
    WindowEnv::TearDown();
  }
  QString addTemplate(const QString& idPost, const QString& name, const QString& file, bool removed) {
    QSqlQuery q(db());
    q.prepare(
        "INSERT INTO ShablonsPost(IdPost,DateShablon,ShablonNames,FileExcel,DelTrue,IdGlobal) "
        "VALUES (?,'2026-12-20 14:31:10',?,?,?,'g1')");
    q.addBindValue(idPost);
    q.addBindValue(name);
    q.addBindValue(file);
    q.addBindValue(removed ? 1 : 0);
    EXPECT_TRUE(q.exec());
    // The new row's id is returned as text, the form in which idshabpost_global holds it.
    return q.lastInsertId().toString();
  }
  void writeFile(const QString& name, const QByteArray& bytes = "PK") {
    QFile f(posttpl::templateFolder() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  void choosePost(int row) {
    // The selection alone isn't enough: the handler called after it reads the current row and
    // loads what belongs to that post.
    inst->SGPost->setCurrentCell(row, 1);
    inst->SGPostClick();
  }
  void chooseTemplate(int row) {
    inst->SGShablons->setCurrentCell(row, 1);
    inst->SGShablonsClick();
  }
  int templateRows() {
    QSqlQuery q(db());
    q.exec("SELECT COUNT(*) FROM ShablonsPost");
    q.next();
    return q.value(0).toInt();
  }
  QString notice() {
    // The hint window may be absent or of another kind; both give an empty text, which the tests
    // read as no notice.
    auto* l = qobject_cast<QLabel*>(main->FPictHintWindow);
    return l ? l->text() : QString();
  }
  // Closes the modal "Расчет поста" once it is shown (the requests before it run in
  // event loops of their own); `shown` tells whether it was.
  void closeDialogWhenShown(bool* shown = nullptr) {
    // The dialog owns the timer, so one that never sees the dialog shown is destroyed with it. It
    // has to be started before the click that opens the dialog, since that click returns only
    // after closing.
    auto* t = new QTimer(dialog.get());
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, dialog.get(), [this, t, shown] {
      // Polling goes on until the dialog is visible; a single shot could fire during the requests
      // that come first and leave the dialog open for good.
      if (!dialog->isVisible()) return;
      if (shown) *shown = true;
      t->deleteLater();
      dialog->done(0);
    });
    t->start();
  }

  // `root` is declared before the seam that points to it. Members are destroyed in reverse order,
  // so the seam goes first.
  Root root;
  ScopedSeam<DataRootSource> rootSeam{&root};
  TFormMain* main = nullptr;
  std::unique_ptr<TFormInst> inst;
  std::unique_ptr<TFormCompPost> dialog;
};

}  // namespace

TEST_F(PostsPage, TemplatesListedRemovedRedAndApplied) {
  addTemplate("15", "Первый", "exlpost1.xlsx", false);
  const QString removed = addTemplate("15", "Снятый", "exlpost2.xlsx", true);
  addTemplate("15", "Третий", "exlpost3.xlsx", false);
  inst->show();
  inst->PageControl1->setCurrentWidget(inst->TabSheet2);  // TabSheet2Show: row 0, post 15
  pump();
  ASSERT_EQ(inst->SGShablons->rowCount(), 3);
  // Stored as "2026-12-20 14:31:10", shown with the day first.
  EXPECT_EQ(cell(inst->SGShablons, 0, 1), "20.12.2026 14:31:10");
  EXPECT_EQ(cell(inst->SGShablons, 1, 2), "Снятый");
  EXPECT_EQ(cell(inst->SGShablons, 1, 6), "True");
  EXPECT_EQ(cell(inst->SGShablons, 2, 6), "False");
  // This red marks a removed row, here and in the settlements grid; the third row is checked as
  // the counterexample.
  EXPECT_EQ(painted(inst->SGShablons, 1, 1), QColor(255, 128, 128));
  EXPECT_NE(painted(inst->SGShablons, 2, 1), QColor(255, 128, 128));

  // A post without templates: the rows stay, empty, none red; a double click does nothing.
  choosePost(1);
  ASSERT_EQ(inst->SGShablons->rowCount(), 3);
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(cell(inst->SGShablons, r, 2).isEmpty());
  EXPECT_NE(painted(inst->SGShablons, 1, 1), QColor(255, 128, 128));
  chooseTemplate(1);
  inst->SGShablonsDblClick();
  EXPECT_TRUE(requests().idshabpost_global.isEmpty());
  EXPECT_TRUE(inst->isVisible());

  // A double click on the removed one applies it to the current book and closes the window.
  choosePost(0);
  chooseTemplate(1);
  // On a removed template the button offers to restore it, yet the double click below still
  // applies it like any other.
  EXPECT_EQ(inst->SpeedButton7->text(), "Восстановить");
  inst->SGShablonsDblClick();
  EXPECT_EQ(requests().idshabpost_global, removed);
  EXPECT_EQ(requests().shablon_post_name, "Снятый");
  EXPECT_EQ(requests().fileexcel_global.value(0), "exlpost2.xlsx");
  // The address comes from the selected post and not from the template, so the right post must be
  // current when a template is applied.
  EXPECT_EQ(requests().postmail_global.value(0), "a@post.test");
  EXPECT_EQ(requests().post_name, "Пост А");
  EXPECT_EQ(main->MainPage->currentWidget(), main->TabSheet5);
  EXPECT_TRUE(main->ButtSavePost->isEnabled());
  EXPECT_FALSE(main->ButtSaveZapros->isEnabled());
  EXPECT_FALSE(inst->isVisible());
}

TEST_F(PostsPage, ChoosingATemplateForTheClientTab) {
  writeFile("exlpost1.xlsx");
  writeFile("exlpost2.xlsx", "");                          // 0 bytes: accepted
  QDir(posttpl::templateFolder()).mkdir("exlpost4.xlsx");  // unreadable: kept
  const QString good = addTemplate("15", "Хороший", "exlpost1.xlsx", false);
  addTemplate("15", "Пустой", "", false);
  addTemplate("15", "Нулевой", "exlpost2.xlsx", false);
  addTemplate("15", "Удаленный руками", "exlpost3.xlsx", false);
  addTemplate("15", "Папка", "exlpost4.xlsx", false);
  addTemplate("15", "Чужой путь", "../x.xlsx", false);
  // A real file where "../x.xlsx" could lead. It must be neither accepted as a workbook nor
  // deleted along with its row.
  QFile outside(dir.path() + "/Brelmond/x.xlsx");
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.close();
  // This switches the double click from applying a template to the current book to choosing it for
  // the client tab: it ends on TabSheet4 where the test before ended on TabSheet5.
  dirs().vubor = 1;
  inst->show();
  choosePost(0);
  ASSERT_EQ(inst->SGShablons->rowCount(), 6);

  struct Case {
    const char* name;
    const char* notice;  // "" = chosen
    // Six rows at the start. No file name deletes the row (5), a missing file too (4), a folder in
    // place of the file gives the same notice but keeps its row (still 4), and a path out of the
    // folder deletes again (3).
    int rowsAfter;
  } cases[] = {
      {"Пустой", "Не верный шаблон:[Пустой]", 5},
      {"Удаленный руками", "Не верный размер файла ексель шаблон:[Удаленный руками]", 4},
      {"Папка", "Не верный размер файла ексель шаблон:[Папка]", 4},
      {"Чужой путь", "Не верный размер файла ексель шаблон:[Чужой путь]", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row is looked up by name because each deletion moves the later templates up in the grid.
    int row = -1;
    for (int r = 0; r < inst->SGShablons->rowCount(); ++r)
      if (cell(inst->SGShablons, r, 2) == QString::fromUtf8(c.name)) row = r;
    ASSERT_GE(row, 0);
    chooseTemplate(row);
    inst->SGShablonsDblClick();
    EXPECT_EQ(notice(), QString::fromUtf8(c.notice));
    EXPECT_EQ(templateRows(), c.rowsAfter);
    EXPECT_TRUE(inst->isVisible());
  }
  EXPECT_TRUE(QFileInfo(posttpl::templateFolder() + "/exlpost4.xlsx").isDir());
  EXPECT_TRUE(outside.exists());

  // A 0-byte workbook passes; the good one is chosen and shows the client tab.
  for (const QString& name : {QStringLiteral("Нулевой"), QStringLiteral("Хороший")}) {
    // A successful choice hides the window, so it is shown again for the second name.
    inst->show();
    for (int r = 0; r < inst->SGShablons->rowCount(); ++r)
      if (cell(inst->SGShablons, r, 2) == name) chooseTemplate(r);
    EXPECT_TRUE(inst->SpeedButton6->isEnabled());
    inst->SGShablonsDblClick();
    EXPECT_EQ(requests().shablon_post_name, name);
    EXPECT_TRUE(requests().post_vubor);
    EXPECT_EQ(main->MainPage->currentWidget(), main->TabSheet4);
    EXPECT_FALSE(inst->isVisible());
  }
  EXPECT_EQ(requests().idshabpost_global, good);
  // Choosing doesn't end the mode; the flag is still set after two choices.
  EXPECT_EQ(dirs().vubor, 1);
}

TEST_F(PostsPage, SettlementsOfThePost) {
  inst->show();
  inst->PageControl1->setCurrentWidget(inst->TabSheet2);
  pump();
  choosePost(0);
  ASSERT_EQ(inst->SgCompPost->rowCount(), 3);
  EXPECT_EQ(cell(inst->SgCompPost, 0, 1), "Первый");
  EXPECT_EQ(cell(inst->SgCompPost, 1, 8), "1");
  // Column 9 holds the settlement's id, column 8 its deleted flag and column 0 a running number.
  // Id 44 is number 3 because 43, of the other post, is skipped.
  EXPECT_EQ(cell(inst->SgCompPost, 2, 9), "44");
  EXPECT_EQ(cell(inst->SgCompPost, 2, 0), "3");
  EXPECT_EQ(painted(inst->SgCompPost, 1, 1), QColor(255, 128, 128));
  EXPECT_NE(painted(inst->SgCompPost, 2, 1), QColor(255, 128, 128));
  // Deleted settlements can be opened too, so ButtComp is enabled on all three rows. The last
  // click leaves 44 as the current id.
  for (int r = 0; r < 3; ++r) {
    inst->SgCompPost->setCurrentCell(r, 1);
    inst->SgCompPostClick();
    EXPECT_TRUE(inst->ButtComp->isEnabled());
  }
  EXPECT_EQ(compPost().id_comp_post, "44");

  // Restoring the deleted one: the question, "recv=0", the reply's text.
  inst->SgCompPost->setCurrentCell(1, 1);
  inst->SgCompPostClick();
  EXPECT_EQ(inst->ButtCompDel->text(), "Восстановить");
  standIn().on("/log.php", "CompPostDel", StandInReply::text("<result>Ok</result>"));
  // The answer is queued before the click, because the question is asked and answered inside the
  // handler.
  ui.enqueueAnswer(UiYes);
  inst->ButtCompDelClick();
  EXPECT_EQ(ui.texts("ask").last(), "Восстановить расчет:Второй?");
  bool sawDel = false;
  // All requests are searched, so the check doesn't depend on the removal being the last one sent.
  for (const StandInRequest& r : standIn().requests())
    if (r.field("CompPostDel") == "42") {
      sawDel = true;
      // Restoring uses the same CompPostDel request as deleting; "recv" is 0 when the settlement
      // is to come back.
      EXPECT_EQ(r.field("recv"), "0");
    }
  EXPECT_TRUE(sawDel);
  EXPECT_EQ(inst->PanInfo->text(), "Расчет восстановлен");
  EXPECT_TRUE(compPost().id_comp_post.isEmpty());
  // A refusal shows the reply.
  standIn().on("/log.php", "CompPostDel", StandInReply::text("<result>Нет</result>"));
  // The successful restore cleared id_comp_post, so a settlement has to be selected again before
  // the next attempt.
  inst->SgCompPost->setCurrentCell(0, 1);
  inst->SgCompPostClick();
  ui.enqueueAnswer(UiYes);
  inst->ButtCompDelClick();
  EXPECT_EQ(inst->PanInfo->text(), "Ошибка удаления:<result>Нет</result>");

  // "Добавить" for post 15 opens with the name "Новый15".
  closeDialogWhenShown();
  inst->ButtCompAddClick();
  EXPECT_EQ(dialog->EditName->text(), "Новый15");
  EXPECT_EQ(dialog->windowTitle(), "Расчет поста");
  EXPECT_TRUE(compPost().id_comp_post.isEmpty());

  // A post without settlements: one empty row, clicking it leaves both buttons off.
  standIn().on("/log.php", "CompPostReadAll", StandInReply::cp1251(comp("15", "41", "Первый", "0")));
  // The new reply replaces the whole list and no longer holds 43, which leaves post 16 without
  // settlements.
  inst->ReadAllComp();
  choosePost(1);
  // Choosing the same post a second time must still leave exactly one blank row.
  choosePost(1);
  ASSERT_EQ(inst->SgCompPost->rowCount(), 1);
  EXPECT_EQ(cell(inst->SgCompPost, 0, 1), "");
  inst->SgCompPost->setCurrentCell(0, 1);
  inst->SgCompPostClick();
  EXPECT_FALSE(inst->ButtComp->isEnabled());
  EXPECT_FALSE(inst->ButtCompDel->isEnabled());
}

// "Изменить": the settlement read and shown; offline or a failed read opens no dialog and
// keeps the settlement's id.
TEST_F(PostsPage, ChangeOpensOnlyAfterARead) {
  inst->show();
  choosePost(0);
  inst->SgCompPost->setCurrentCell(0, 1);
  inst->SgCompPostClick();
  standIn().on("/log.php", "CompPostRead",
               StandInReply::text("<CSL>2.5</CSL><NAM>Первый</NAM><BNC>1</BNC><IDC>41</IDC>"));
  bool shown = false;
  // The timer is armed first, since the next click blocks in the modal dialog until it is closed.
  closeDialogWhenShown(&shown);
  inst->ButtCompClick();
  EXPECT_TRUE(shown);
  EXPECT_EQ(dialog->windowTitle(), "Расчет поста [41]");
  // The service sends "2.5" with a point, the dialog shows it with a comma.
  EXPECT_EQ(dialog->EditCost->text(), "2,5");
  EXPECT_TRUE(dialog->CBBank->isChecked());

  standIn().on("/log.php", "CompPostRead", StandInReply::error(500));
  bool shownAgain = false;
  // This timer keeps polling through both the failed read and the offline click, so the one check
  // of shownAgain at the end covers the two.
  closeDialogWhenShown(&shownAgain);
  inst->ButtCompClick();
  EXPECT_TRUE(inst->PanInfo->text().startsWith("Ошибка чтения расчета поста:"));
  // Keeping the id lets the user press the button again without selecting the settlement anew.
  EXPECT_EQ(compPost().id_comp_post, "41");
  {
    Offline off;
    ScopedSeam<ConnectivitySource> seam(&off);
    inst->ButtCompClick();
    EXPECT_EQ(inst->PanInfo->text(), "Нет соединения с интернетом");
    EXPECT_EQ(compPost().id_comp_post, "41");
  }
  EXPECT_FALSE(shownAgain);
}

TEST_F(PostsPage, ReadingAllSettlements) {
  // Parsing: one record, text after the last "<br>", "<BNC>true", an empty reply.
  const QVector<TCompAdd> one = requestbooks::parseAllComp(
      "<IPT>7</IPT><DEL>0</DEL><BNC>1</BNC><IDC>41</IDC><br><IPT>8</IPT><BNC>true</BNC>");
  // "<br>" closes a record, so the part with IPT 8, which has none after it, is dropped.
  ASSERT_EQ(one.size(), 1);
  EXPECT_EQ(one[0].IPT, "7");
  EXPECT_EQ(one[0].idsize, 0);
  EXPECT_TRUE(one[0].BNC);
  EXPECT_EQ(one[0].IDC, "41");
  // Only "1" sets BNC; the word "true" leaves it false.
  EXPECT_FALSE(requestbooks::parseAllComp("<IPT>8</IPT><BNC>true</BNC><br>")[0].BNC);
  const QVector<TCompAdd> blank = requestbooks::parseAllComp("");
  // An empty reply gives one blank record and not an empty list, so callers can't take the size as
  // the number of settlements.
  ASSERT_EQ(blank.size(), 1);
  EXPECT_TRUE(blank[0].IPT.isEmpty());

  // The parser calls above send nothing, so the last request is still the read of all settlements
  // made in SetUp. The list counted next holds the settlements of both posts.
  EXPECT_EQ(standIn().lastRequest().header("Accept-Charset"), "utf8");
  ASSERT_EQ(requests().all_post_comp.size(), 4);
  // A failure keeps the list; offline sends nothing.
  standIn().on("/log.php", "CompPostReadAll", StandInReply::error(500));
  // The log is cleared so that the texts checked below can't come from the read in SetUp.
  shell().start.LogSync.clear();
  inst->ReadAllComp();
  EXPECT_EQ(requests().all_post_comp.size(), 4);
  EXPECT_EQ(inst->PanInfo->text(), "Не удалось загрузить данные расчетов по посту");
  EXPECT_TRUE(shell().start.LogSync.text().contains("Не удалось загрузить данные по посту:"));
  EXPECT_TRUE(shell().start.LogSync.text().contains("Данные по расчету поста:Ok"));
  {
    Offline off;
    ScopedSeam<ConnectivitySource> seam(&off);
    const int sent = standIn().requestCount();
    inst->ReadAllComp();
    EXPECT_EQ(standIn().requestCount(), sent);
    EXPECT_EQ(inst->PanInfo->text(), "Нет соединения с интернетом");
  }
  // An empty reply: the single blank record, which matches no post.
  standIn().on("/log.php", "CompPostReadAll", StandInReply::text(""));
  inst->ReadAllComp();
  ASSERT_EQ(requests().all_post_comp.size(), 1);
  EXPECT_TRUE(requests().all_post_comp[0].IPT.isEmpty());

  // On a worker: the text reaches PanInfo, the list is swapped on the window thread.
  standIn().on("/log.php", "CompPostReadAll", StandInReply::cp1251(comp("15", "41", "Первый", "0")));
  inst->PanInfo->clear();
  shell().start.LogSync.clear();
  // Written by the worker and read by the window thread, hence atomic.
  std::atomic<bool> done{false};
  std::unique_ptr<QThread> t(QThread::create([&] {
    inst->ReadAllComp();
    done = true;
  }));
  t->start();
  // The window thread has to go on handling events while it waits, because the worker's list is
  // put in place there. Blocking in t->wait() at once would hold that step up; after `done` it
  // only joins the ended thread.
  ASSERT_TRUE(waitFor([&] { return done.load(); }, 10000));
  t->wait();
  EXPECT_EQ(requests().all_post_comp.size(), 1);
  // The size was 1 before as well, from the blank record, so it is this id that shows the list was
  // replaced.
  EXPECT_EQ(requests().all_post_comp[0].IDC, "41");
  EXPECT_TRUE(shell().start.LogSync.text().contains("Данные по расчету поста:Ok"));
}
