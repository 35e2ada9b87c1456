// The mail tab: listing letters, opening one, its attachments, deleting, fetching again,
// the sender panels, and the letter statuses on the service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>

#include "MailWindowEnv.h"
#include "app/Db.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "app/WorkstationIdentity.h"
#include "invoices/InvoiceGlobals.h"
#include "mail/LetterListModel.h"
#include "mail/MailList.h"
#include "mail/MailStore.h"
#include "requests/RequestsGlobals.h"
#include "support/StandIn.h"
#include "support/UiRecorder.h"

using namespace tv;
using namespace tv::mail;
using namespace tv::test;

namespace {

// Reports no connection while a ScopedSeam has it installed.
struct Offline : ConnectivitySource {
  bool online() const override { return false; }
};

// Builds a fresh TFormInst for each test and registers it with windows(). The helpers write
// letters straight into the Sett database and then drive the form through its handlers, so a test
// sees new rows only after ReadMailTema.
class MailTab : public MailWindowEnv {
 protected:
  void SetUp() override {
    // The status requests must carry this value as their first field.
    shell().identity.global_ident = "IDENT";
    main = &window();
    windows().FormMain = main;
    inst = new TFormInst;
    windows().FormInst = inst;
    inst->PageControl1->setCurrentWidget(inst->TabSheet3);
  }
  void TearDown() override {
    // The shared pointer is cleared before the form is deleted, so nothing can reach a dying form
    // through it. The main window is closed last.
    windows().FormInst = nullptr;
    delete inst;
    inst = nullptr;
    closeWindow();
  }
  qint64 letter(LetterKind kind, const QString& owner, const QString& uid, const QString& subject,
                const QDateTime& date, const QString& text = "текст", const QString& name = "Отправитель") {
    QSqlDatabase db = Db::connection(DbFile::Sett);
    LetterRow r;
    r.kind = kind;
    r.ownerId = owner;
    r.uid = uid;
    r.email = owner + "@firm.test";
    r.subject = subject;
    r.date = date;
    r.text = text;
    r.name = name;
    QString error;
    const qint64 id = insertLetter(db, r, &error);
    EXPECT_GT(id, 0) << error.toStdString();
    // MailDown is 0 after insertLetter alone, which is the state that the test of fetching again
    // looks for, so the helper completes the letter here.
    finishLetter(db, kind, id, &error);
    return id;
  }
  // An attachment row and its file.
  void attach(LetterKind kind, qint64 letterId, const QString& owner, const QDateTime& date,
              const QString& name, bool executed = false) {
    QSqlDatabase db = Db::connection(DbFile::Sett);
    SavedAttachment s;
    QString error;
    // Owner and date must be those of the letter, because the form finds the file from them. An
    // ASSERT in a helper leaves only the helper, not the test that called it.
    ASSERT_TRUE(saveAttachment(mailDataFolder(), kind, owner, mailDateText(date), name, "bytes", &s, &error));
    // The row takes the name that saveAttachment returned, since a name clash may have changed it.
    ASSERT_GT(insertAttachment(db, kind, letterId, s.fileName, executed, "", &error), 0);
  }
  // Index 1 of the box stands for posts and 0 for clients. The first row of the grid is then made
  // current, so no single sender is picked.
  void choose(bool posts) {
    inst->CBMail->setCurrentIndex(posts ? 1 : 0);
    inst->PostAndClientGrid->setCurrentCell(0, 1);
  }
  // The row is a position in the list as shown, newest first, not the order of insertion. The
  // handler is called directly, without a mouse event.
  void clickLetter(int row) {
    inst->StringGrid4->setCurrentIndex(inst->letterModel->index(row, kColSubject));
    inst->StringGrid4Click();
  }
  void clickFile(int row) {
    inst->StringGrid5->setCurrentCell(row, 1);
    inst->StringGrid5Click();
  }
  QString cell(int row, int col) { return inst->letterModel->cell(row, col); }
  // Collects a column in display order, so one comparison checks which letters are listed and how
  // they are sorted.
  QStringList column(int col) {
    QStringList out;
    for (int r = 0; r < inst->letterModel->rowCount(); ++r) out << cell(r, col);
    return out;
  }

  TFormMain* main = nullptr;
  TFormInst* inst = nullptr;
  const QDateTime d1{QDate(2026, 12, 1), QTime(9, 0)};
  const QDateTime d2{QDate(2026, 12, 2), QTime(10, 30)};
  // The seconds are not zero, so the date check in the listing test also proves that they are
  // shown.
  const QDateTime d3{QDate(2026, 12, 3), QTime(11, 45, 5)};
};

}  // namespace

TEST_F(MailTab, ListsNewestFirstWithTheOptions) {
  letter(LetterKind::Post, "12", "<a@x>", "первое", d1);
  const qint64 b = letter(LetterKind::Post, "13", "<b@x>", "второе", d2);
  letter(LetterKind::Post, "12", "<c@x>", "третье", d3);
  choose(true);
  inst->ReadMailTema("");
  EXPECT_EQ(column(kColSubject), (QStringList{"третье", "второе", "первое"}));
  EXPECT_EQ(cell(0, kColDate), "03.12.2026 11:45:05");
  EXPECT_GE(inst->StringGrid4->columnWidth(kColDate),
            inst->StringGrid4->fontMetrics().horizontalAdvance(cell(0, kColDate)) + 6);  // not cut
  EXPECT_EQ(cell(0, kColNumber), "1");
  EXPECT_EQ(inst->PanInfo->text(), "Писем показано: 3 не прочитанных:3");
  // An owner id narrows the list: the letter of post 13 drops out.
  inst->ReadMailTema("12");
  EXPECT_EQ(column(kColSubject), (QStringList{"третье", "первое"}));

  QSqlDatabase db = Db::connection(DbFile::Sett);
  // Both calls change only the database, so the list follows at the next ReadMailTema. Letter b is
  // now read and deleted, which makes it the one row that the two check boxes treat differently
  // from the others.
  markRead(db, true, b);
  markDeleted(db, true, {b});
  inst->CheckNew->setChecked(true);
  inst->ReadMailTema("");
  EXPECT_EQ(column(kColSubject), (QStringList{"третье", "первое"}));
  // CheckDel switches the list to deleted letters and CheckNew keeps the unread ones. Together
  // they leave nothing; with CheckNew off again, letter b appears.
  inst->CheckDel->setChecked(true);
  inst->ReadMailTema("");
  EXPECT_TRUE(column(kColSubject).isEmpty());  // the deleted one is read
  EXPECT_EQ(inst->PanInfo->text(), "Писем нет");
  inst->CheckNew->setChecked(false);
  inst->ReadMailTema("");
  EXPECT_EQ(column(kColSubject), QStringList{"второе"});
  // No letter has been opened in this test, so there is nothing to set a status on.
  EXPECT_FALSE(inst->SbWait->isEnabled());
}

TEST_F(MailTab, OpeningALetterMarksItReadAndLoadsNothing) {
  StandIn s;
  const QString html =
      QStringLiteral("<p>Текст письма</p><script>alert(1)</script><img src=\"%1/track.png\">")
          .arg(s.baseUrl());
  letter(LetterKind::Post, "12", "<a@x>", "тема", d1, html, "Пост №1");
  choose(true);
  inst->ReadMailTema("");
  EXPECT_EQ(cell(0, kColRead), "False");
  clickLetter(0);
  // The cell changes without a new listing, so the click has to update the model as well as the
  // database.
  EXPECT_EQ(cell(0, kColRead), "True");
  EXPECT_EQ(inst->Panel49->text(), "От: Пост №1");
  EXPECT_EQ(inst->Panel18->text(), "тема");
  EXPECT_EQ(inst->Panel46->text(), "12@firm.test");
  EXPECT_TRUE(inst->WebBrowser1->toPlainText().contains("Текст письма"));
  EXPECT_TRUE(inst->SbReply->isEnabled());
  EXPECT_TRUE(inst->SbWait->isEnabled());
  // Pending events run first, which gives a queued load the chance to go out before the count is
  // taken.
  QCoreApplication::processEvents();
  EXPECT_EQ(s.requestCount(), 0);
  const RowColours c = letterColours(true, "", false, Qt::white);
  EXPECT_EQ(c.text, QColor(Qt::black));
  // The table is read separately because the cell above shows only what the model holds.
  QSqlQuery q(Db::connection(DbFile::Sett));
  q.exec("SELECT ReadMail FROM ReadMailPost");
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), 1);

  // A double click on the sender's address copies it.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(inst->Panel46, &dbl);
  EXPECT_EQ(QApplication::clipboard()->text(), "12@firm.test");
}

TEST_F(MailTab, AttachmentsOpenByKind) {
  const qint64 p = letter(LetterKind::Post, "12", "<p@x>", "ответ поста", d2);
  // The suffix is in capitals, so the check for Excel files must ignore case. The last argument
  // marks the file as processed, which the grid shows as "обработан".
  attach(LetterKind::Post, p, "12", d2, "otvet.XLSX", true);
  attach(LetterKind::Post, p, "12", d2, "akt.pdf");
  choose(true);
  inst->ReadMailTema("");
  clickLetter(0);
  EXPECT_EQ(inst->StringGrid5->item(0, 1)->text(), "otvet.XLSX");
  EXPECT_EQ(inst->StringGrid5->item(0, 2)->text(), "обработан");
  EXPECT_EQ(inst->StringGrid5->item(1, 2)->text(), "Не выполнен");
  EXPECT_FALSE(inst->SpeedButton21->isEnabled());
  clickFile(1);  // a post's PDF does nothing
  // Calling the handler directly bypasses the button's enabled state, so the handler itself has to
  // ignore a post's PDF.
  inst->SpeedButton21Click();
  EXPECT_EQ(ui.count("openFile"), 0);
  inst->show();
  clickFile(0);
  EXPECT_TRUE(inst->SpeedButton21->isEnabled());
  inst->SpeedButton21Click();
  const QString path = mailDataFolder() + "/Mail/idpost12/2026.12.02/otvet.XLSX";
  // A post's workbook is not opened through the desktop. Its path, owner and letter date are
  // handed to the requests side through shared globals.
  EXPECT_TRUE(requests().true_read_file);
  EXPECT_EQ(requests().file_open_for_post, path);
  EXPECT_EQ(requests().idpost_global, "12");
  EXPECT_EQ(requests().idpost_date, "2026-12-02 10:30:00");
  EXPECT_EQ(requests().post_name, "Все");
  EXPECT_FALSE(requests().open_mail_file.isEmpty());
  // The fixture is no workbook: the matching's error is shown, nothing is thrown.
  EXPECT_TRUE(ui.texts("inform").last().contains("otvet.XLSX"));

  // Client letters: a PDF opens through the desktop, "Открыть в Excel" needs Excel.
  const qint64 c = letter(LetterKind::Client, "5", "<c@x>", "счет", d3);
  attach(LetterKind::Client, c, "5", d3, "scan.pdf");
  attach(LetterKind::Client, c, "5", d3, "invoice.xlsx");
  choose(false);
  inst->ReadMailTema("");
  clickLetter(0);
  clickFile(0);
  inst->N7Click();
  inst->SpeedButton21Click();
  // N7Click and SpeedButton21Click both open a client's PDF, hence the same path twice.
  EXPECT_EQ(ui.texts("openFile"), (QStringList{mailDataFolder() + "/Mail/idclient5/2026.12.03/scan.pdf",
                                               mailDataFolder() + "/Mail/idclient5/2026.12.03/scan.pdf"}));
  clickFile(1);
  inst->N7Click();  // not for an Excel file
  // Still two: N7Click added nothing for the workbook.
  EXPECT_EQ(ui.count("openFile"), 2);
  // The recorder now reports that opening failed, which must lead to the message about Excel. The
  // flag is restored before the next step.
  ui.openResult = false;
  inst->SpeedButton20Click();
  EXPECT_TRUE(ui.texts("inform").contains("Не установлен MicroSoft Excel"));
  ui.openResult = true;
  inst->SpeedButton21Click();
  // A client's workbook goes to the invoice globals, and the main window switches to TabSheet4.
  EXPECT_EQ(inv().file_excel, mailDataFolder() + "/Mail/idclient5/2026.12.03/invoice.xlsx");
  EXPECT_EQ(inv().idclient_global, "5");
  EXPECT_EQ(main->MainPage->currentWidget(), main->TabSheet4);

  // An other letter opens from Mail/Other.
  const qint64 o = letter(LetterKind::Other, "", "<o@x>", "другое", QDateTime());
  attach(LetterKind::Other, o, "", QDateTime(), "note.pdf");
  inst->ReadMailTema("");
  // Other letters are listed together with client letters, so the row is looked up by subject.
  const int row = column(kColSubject).indexOf("другое");
  clickLetter(row);
  clickFile(0);
  inst->N7Click();
  EXPECT_EQ(ui.texts("openFile").last(), mailDataFolder() + "/Mail/Other/1899.12.30/note.pdf");
}

TEST_F(MailTab, DeletingAndFetchingAgain) {
  // A single letter is named by its subject. For several, the noun follows the Russian plural:
  // "письма" after 2 and 4, "писем" after 5.
  EXPECT_EQ(deleteQuestion(1, "тема"), "Удалить письмо:тема?");
  EXPECT_EQ(deleteQuestion(2, ""), "Выделено 2 письма. Хотите удалить письма ?");
  EXPECT_EQ(deleteQuestion(4, ""), "Выделено 4 письма. Хотите удалить письма ?");
  EXPECT_EQ(deleteQuestion(5, ""), "Выделено 5 писем. Хотите удалить письма ?");
  // The dates rise with i, so the list reads t2, t1, t0 and its first two rows are t2 and t1.
  for (int i = 0; i < 3; ++i)
    letter(LetterKind::Post, "12", QString("<%1@x>").arg(i), QString("t%1").arg(i), d1.addDays(i));
  choose(true);
  inst->ReadMailTema("");
  inst->StringGrid4->setCurrentIndex(inst->letterModel->index(0, 1));
  // Select without Clear adds the second row to the one already selected by setCurrentIndex.
  inst->StringGrid4->selectionModel()->select(inst->letterModel->index(1, 1),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The answer is queued beforehand because the question is asked inside the call.
  ui.enqueueAnswer(UiNo);
  inst->StringGrid4Delete();
  EXPECT_EQ(ui.texts("ask"), QStringList{"Выделено 2 письма. Хотите удалить письма ?"});
  // Answering no must leave all three letters in place.
  EXPECT_EQ(inst->letterModel->rowCount(), 3);
  ui.enqueueAnswer(UiYes);
  inst->StringGrid4Delete();
  EXPECT_EQ(column(kColSubject), QStringList{"t0"});

  clickLetter(0);
  inst->N11Click();
  QSqlQuery q(Db::connection(DbFile::Sett));
  q.exec("SELECT MailDown FROM ReadMailPost WHERE TemaMail = 't0'");
  ASSERT_TRUE(q.next());
  // N11Click puts MailDown of the open letter back to 0, the value a letter has before it is
  // finished.
  EXPECT_EQ(q.value(0).toInt(), 0);
}

TEST(MailStatuses, MatcherAndFiltersAsOneTable) {
  const QVector<StatusRecord> records = parseStatusReply(
      "<ID>1</ID><UD>abc@x</UD><ST>1</ST><IG>g</IG><br>"
      "<ID>2</ID><UD></UD><ST>3</ST><br>"
      "<ID>3</ID><UD><two@x></UD><ST>2</ST><br>"
      "<ID>4</ID><UD><two@x></UD><ST>0</ST><br>"
      "<ID>5</ID><UD><five@x></UD><ST>5</ST><br>"
      "<UD><tail@x></UD><ST>1</ST>");
  // Six pieces give five records: the last has neither an ID nor a closing br and is not counted.
  ASSERT_EQ(records.size(), 5);
  const QStringList uids = {"<abc@x>", "<two@x>", "<none@x>", "<five@x>", "<tail@x>", ""};
  // The first uid matches although the service left out its angle brackets. two@x occurs twice and
  // the later record wins, so 0 replaces 2. An empty uid gets no status, even though record 2 has
  // an empty UD with status 3.
  EXPECT_EQ(matchStatuses(uids, records), (QStringList{"1", "0", "", "5", "", ""}));
  struct Case {
    StatusFilters f;
    QString status;
    bool shown;
  };
  // With every filter off, letters without a status are still shown; the filters apply only to
  // letters that have one. The last case turns off the second flag alone, and that hides status 2.
  const StatusFilters allOff{false, false, false, false};
  const Case cases[] = {{{}, "", true},       {{}, "1", true},      {{}, "5", false},
                        {allOff, "", true},   {allOff, "1", false}, {allOff, "2", false},
                        {allOff, "0", false}, {allOff, "3", false}, {{true, false, true, true}, "2", false}};
  for (const Case& c : cases) EXPECT_EQ(statusShown(c.status, c.f), c.shown) << c.status.toStdString();
  // With the third argument true the background depends on the status: red with white text for
  // status 3, light blue for none. Without it, an unread letter is drawn in blue.
  const RowColours marked = letterColours(false, "3", true, Qt::white);
  EXPECT_EQ(marked.background, QColor(255, 91, 91));
  EXPECT_EQ(marked.text, QColor(Qt::white));
  EXPECT_EQ(letterColours(false, "", false, Qt::white).text, QColor(Qt::blue));
  EXPECT_EQ(letterColours(true, "", true, Qt::white).background, QColor(151, 209, 249));
}

TEST_F(MailTab, StatusesOnTheService) {
  StandIn& s = standIn();
  // The text contains form syntax. If it were sent unescaped, it would split into extra fields and
  // bring in a second statusmail.
  letter(LetterKind::Client, "5", "<c1@x>", "первое", d1, "a&statusmail=0&b");
  letter(LetterKind::Client, "5", "<c2@x>", "второе", d2);
  // Only the second letter has a status on the service, so the first one counts as having none.
  s.on("/log.php", "FNDWORK", StandInReply::cp1251("<ID>1</ID><UD><c2@x></UD><ST>0</ST><IG>1</IG><br>"));
  shell().settings.hide_filter = 0;
  choose(false);
  inst->ReadMailTema("");
  EXPECT_EQ(column(kColSubject), QStringList{"первое"});  // "второе" is hidden and its filter off
  EXPECT_EQ(inst->PanInfo->text(), "Писем показано: 1 не прочитанных:1");
  StandInRequest find = s.lastRequest();
  EXPECT_EQ(find.key(), "FNDWORK");
  // The period runs from the oldest to the newest letter in the list. It includes the one later
  // hidden, because its status is not known until the reply arrives.
  EXPECT_EQ(find.field("DTOT"), "2026-12-01 09:00:00");
  EXPECT_EQ(find.field("DTDO"), "2026-12-02 10:30:00");

  struct Case {
    StandInReply reply;
    QString panel;
  };
  // "Ok" means success and an empty reply means that nothing was written; other text is shown
  // after "Ошибка:".
  const Case cases[] = {{StandInReply::cp1251("Ok"), "Статус письма обновлен!"},
                        {StandInReply::cp1251(""), "Не удалось записать статус майла!"},
                        {StandInReply::cp1251("Err"), "Ошибка:Err"}};
  for (const Case& c : cases) {
    s.on("/log.php", "WORKADD", c.reply);
    // Cleared before the click, so the first request recorded is the status update.
    s.clearRequests();
    clickLetter(0);
    inst->SbAnswer->click();
    ASSERT_GE(s.requestCount(), 1);
    const StandInRequest r = s.requests().first();
    // Seven in all: the key with the identity, then the six fields checked below. An unescaped
    // ampersand in the text would raise the number.
    ASSERT_EQ(r.fields.size(), 7);
    EXPECT_EQ(r.fields[0].first, "WORKADD");
    EXPECT_EQ(r.fields[0].second, "IDENT");
    EXPECT_EQ(r.field("uidmail"), "<c1@x>");
    EXPECT_EQ(r.field("statusmail"), "2");
    EXPECT_EQ(r.field("temamail"), "первое");
    EXPECT_EQ(r.field("textmail"), "a&statusmail=0&b");
    EXPECT_EQ(r.field("email"), "5@firm.test");
    EXPECT_EQ(r.field("datemail"), "2026-12-01 09:00:00");
    if (c.panel == "Статус письма обновлен!") {
      // After a success the list is fetched again and its summary replaces the success message in
      // the panel. For this case the panel text in the table only selects the branch.
      EXPECT_EQ(s.requestCount(), 2);  // and a new listing with its statuses
      EXPECT_EQ(s.lastRequest().key(), "FNDWORK");
      EXPECT_TRUE(inst->PanInfo->text().startsWith("Писем показано"));
    } else {
      EXPECT_EQ(inst->PanInfo->text(), c.panel);
    }
  }
  s.on("/log.php", "WORKADD", StandInReply::error(500));
  clickLetter(0);
  inst->SbWait->click();
  EXPECT_TRUE(inst->PanInfo->text().startsWith("Не удалось записать статус майла!"));
  // The panel is longer than the fixed sentence, so some reason for the failure follows it.
  EXPECT_GT(inst->PanInfo->text().size(), QString("Не удалось записать статус майла!").size());

  // A failed status listing shows every letter.
  s.on("/log.php", "FNDWORK", StandInReply::error(500));
  inst->ReadMailTema("");
  // Without statuses no letter can be hidden, so "второе" returns to the list.
  EXPECT_EQ(column(kColSubject), (QStringList{"второе", "первое"}));
  EXPECT_EQ(inst->PanInfo->text(), "Не удалось получить данные!");
  {
    Offline off;
    // Declared after the source it points to, so it is destroyed first and never refers to a dead
    // object.
    ScopedSeam<ConnectivitySource> seam(&off);
    clickLetter(0);
    inst->SbHide->click();
    EXPECT_EQ(inst->PanInfo->text(), "Нет соединения с интернетом");
  }
  // Posts have no status.
  letter(LetterKind::Post, "12", "<p@x>", "пост", d1);
  choose(true);
  inst->ReadMailTema("");
  // Cleared after the listing, so the count covers only opening the post and pressing the button.
  s.clearRequests();
  clickLetter(0);
  inst->SbCancel->click();
  EXPECT_EQ(s.requestCount(), 0);
}

// A plain-text letter keeps its lines and blanks in the view; an HTML one is still read
// as HTML (its tags do not show).
TEST_F(MailTab, PlainLettersShowTheirLinesAndHtmlLettersTheirMarkup) {
  struct Case {
    const char* what;
    QString text;
    QString shown;  // the view's plain text
  };
  // The plain text holds both angle brackets with blanks around them, which must not be mistaken
  // for a tag. Its CRLF and LF line ends both show as one line break, and the two leading blanks
  // remain.
  const Case cases[] = {
      {"plain", QStringLiteral("Добрый день!\r\n\r\nЦена: 10 < 20 > 5\nС уважением,\n  пост"),
       QStringLiteral("Добрый день!\n\nЦена: 10 < 20 > 5\nС уважением,\n  пост")},
      {"html", QStringLiteral("<html><body><p>Первая</p><p>Вторая<br>третья</p></body></html>"),
       QStringLiteral("Первая\nВторая\nтретья")},
  };
  for (const Case& c : cases) {
    // Removes the letter of the previous case, so the new one is certain to be row 0.
    QSqlQuery(Db::connection(DbFile::Sett)).exec("DELETE FROM ReadMailPost");
    letter(LetterKind::Post, "12", QStringLiteral("<%1@x>").arg(c.what), c.what, d1, c.text);
    choose(true);
    inst->ReadMailTema("");
    clickLetter(0);
    EXPECT_EQ(inst->WebBrowser1->toPlainText(), c.shown) << c.what;
  }
}
