// The main window in-process: its tabs and frame, the creation step's start values,
// the single-instance check, errors in the creation step, the first show with the
// synchronisation window, and the message table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <stdexcept>

#include "Version.h"
#include "analysis/AnalysisGlobals.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/Messages.h"
#include "app/Program.h"
#include "app/Shape.h"
#include "app/ShellGlobals.h"
#include "app/Shutdown.h"
#include "app/Windows.h"
#include "builder/BuilderGlobals.h"
#include "common/InstanceGuard.h"
#include "messenger/MessengerGlobals.h"
#include "nomenclature/NomenGlobals.h"
#include "prices/ItsGrid.h"
#include "requests/RequestsGlobals.h"
#include "service/ServiceRequest.h"
#include "support/StandIn.h"
#include "support/WindowEnv.h"
#include "sync/FormSync.h"

using namespace tv;

namespace {

struct BrokenClock : ClockSource {
  // The text of this exception is what the error test later expects to find in the message box,
  // word for word.
  QDateTime now() const override { throw std::runtime_error("Часы недоступны"); }
};

// The clock stands at 15.03.2024 10:00.
class ShellWindow : public test::WindowEnv {};

}  // namespace

// FormCreate() is not called here, so the checks cover the window just as window() hands it over.
TEST_F(ShellWindow, MainWindowHasItsTabsAndFrame) {
  TFormMain& w = window();
  EXPECT_EQ(w.objectName(), "FormMain");
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Tarvelin Онлайн"));
  struct Tab {
    const char* sheet;
    const char* caption;
    bool visible;
  };
  // A row's position is the page index. Hidden tabs keep their place, so "Мессенджер" is page 9
  // although it is only the eighth visible tab. Other tests address pages by these numbers (6 and
  // 9), so moving a page means changing them too.
  const Tab tabs[] = {{"TabSheet9", "Подбор кода", true},
                      {"TabSheet7", "Анализ данных ВЭД", true},
                      {"TabSheet8", "Согласованные цены", true},
                      {"TabSheet14", "Артикул", true},
                      {"TabSheet4", "Обработка Excel (Клиенты)", true},
                      {"TabSheet5", "Обработка запросов (Склады)", true},
                      {"TabSheet1", "ТН ВЭД ЕАЭС", true},
                      {"TabSheet10", "Пояснения к ТН ВЭД", false},
                      {"TabSheet2", "Поиск и анализ", false},
                      {"TabSheet13", "Мессенджер", true}};
  auto* page = w.findChild<QTabWidget*>("MainPage");
  ASSERT_TRUE(page);
  // A fatal check, because with fewer pages widget(i) would return null in the loop and be
  // dereferenced.
  ASSERT_EQ(page->count(), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(page->widget(i)->objectName(), QString::fromLatin1(tabs[i].sheet));
    EXPECT_EQ(page->tabText(i), QString::fromUtf8(tabs[i].caption));
    EXPECT_EQ(page->isTabVisible(i), tabs[i].visible);
  }
  EXPECT_EQ(w.findChild<QLabel*>("PanelInfo")->text(), QStringLiteral("Инфо"));
  const std::pair<const char*, const char*> buttons[] = {{"SpeedButton8", "Инструменты"},
                                                         {"SBUpdateApp", "Обновлениe"},
                                                         {"SBHelpNet", "Помощь"},
                                                         {"SpeedButton3", "О нас"}};
  for (auto [name, caption] : buttons) {
    auto* b = w.findChild<QToolButton*>(name);
    ASSERT_TRUE(b) << name;
    EXPECT_EQ(b->text(), QString::fromUtf8(caption));
  }
  // the update button's last letter is the Latin e
  EXPECT_EQ(w.SBUpdateApp->text().back(), QChar(u'e'));
  // isHidden() is asked instead of isVisible(): in a window that has not been shown every child is
  // invisible, so only isHidden() tells that the bar itself was hidden.
  EXPECT_TRUE(w.ProgressBar1->isHidden());
  EXPECT_TRUE(w.ProgressBar2->isHidden());
  for (const char* name :
       {"PanMailInfo", "Shape1", "SgIts", "StringGrid8", "DateTimePicker1", "DateTimePicker7", "Panel50",
        "ComboBox6", "CLBUpr", "CheckListBox1", "CheckListBox2"})
    EXPECT_TRUE(w.findChild<QWidget*>(name)) << name;
}

TEST_F(ShellWindow, CreationStepSetsStartValues) {
  // Both values differ from the start values on purpose. The checks below for 0 and {0} then prove
  // that the creation step resets them, not merely that they were untouched.
  messenger().mess_count = 5;
  requests().select_shablons_post = {3, 4};
  TFormMain& w = window();
  ASSERT_TRUE(w.FormCreate());
  // Needed beside the return value: FormCreate() also returns true after an error it has caught,
  // and then the only sign is a recorded dialog.
  EXPECT_TRUE(ui.calls().isEmpty());

  // The same day as the fixture's clock, so the result does not depend on the day the test runs.
  // Counted back over the leap day, 90 days before is 16.12.2023 and 60 days before is 15.01.2024.
  const QDate today(2024, 3, 15);
  const std::pair<QDateTimeEdit*, QDate> pickers[] = {
      {w.DateTimePicker1, today}, {w.DateTimePicker2, today.addDays(-90)},
      {w.DateTimePicker3, today}, {w.DateTimePicker4, today.addDays(-90)},
      {w.DateTimePicker5, today}, {w.DateTimePicker6, today.addDays(-60)},
      {w.DateTimePicker7, today}};
  for (auto [picker, date] : pickers) EXPECT_EQ(picker->date(), date) << picker->objectName().toStdString();

  // Row 0 of both grids holds the captions, so a count of 2 means one row below the header.
  EXPECT_EQ(w.SgItsModel->rowCount(), 2);
  EXPECT_EQ(w.SgItsModel->field(0, 1), QStringLiteral("КОД ТНВЭД"));
  EXPECT_EQ(w.SgItsModel->field(0, 9), QStringLiteral("Коментарий"));
  EXPECT_EQ(w.StringGrid8->rowCount(), 2);
  EXPECT_EQ(w.StringGrid8->item(0, 0)->text(), QStringLiteral(" №"));
  EXPECT_EQ(w.StringGrid8->item(0, 4)->text(), QStringLiteral("ПОШЛИНА"));
  for (QListWidget* l : {w.CLBUpr, w.CheckListBox1, w.CheckListBox2}) EXPECT_EQ(l->height(), 530);
  EXPECT_FALSE(w.Panel50->isHidden());
  EXPECT_FALSE(w.ComboBox6->isHidden());
  EXPECT_EQ(w.MainPage->currentIndex(), 0);
  EXPECT_FALSE(w.SBUpdateApp->isEnabled());  // no newer version known

  EXPECT_EQ(messenger().mess_count, 0);
  // The date is kept as Russian text with the month in the genitive, not as a date value; the
  // clock's 15.03.2024 becomes "15 марта 2024".
  EXPECT_EQ(messenger().last_date, QStringLiteral("15 марта 2024"));
  EXPECT_TRUE(messenger().mess_count_tech.isEmpty());
  // These lists start with one element rather than empty, so index 0 is valid straight after the
  // creation step.
  EXPECT_EQ(requests().select_shablons_post, QVector<int>{0});
  EXPECT_EQ(requests().tnv_cl.size(), 1);
  EXPECT_EQ(analysis().cus_id.size(), 1);
  EXPECT_EQ(shell().start.load_post.size(), 9);
  EXPECT_EQ(nomen().non_click, 1);
  EXPECT_EQ(builder().soderjanie, 1);
  EXPECT_EQ(builder().url2_plus.size(), 1);
  EXPECT_EQ(shell().start.pathuser, QStringLiteral("/Brelmond"));
  // Compared with the constant, so raising the program version needs no change here.
  EXPECT_EQ(shell().start.VersionCur, QString::fromLatin1(kProgramVersion));
  EXPECT_EQ(shell().start.global_name, QStringLiteral("Tarvelin Онлайн"));
}

TEST_F(ShellWindow, SecondCopyEndsAtCreationWithItsMessage) {
  QTemporaryDir dir;
  // The guards are told apart by name and folder. The temporary folder keeps a copy of the program
  // running on the same machine from disturbing the result.
  InstanceGuard first(QStringLiteral("Tarvelin"), dir.path());
  ASSERT_TRUE(first.acquire());
  InstanceGuard second(QStringLiteral("Tarvelin"), dir.path());
  EXPECT_FALSE(second.acquire());
  InstanceGuard other(QStringLiteral("TarvelinCopy"), dir.path());
  EXPECT_TRUE(other.acquire());  // another file name is another program

  // FormCreate() finds the guard through this pointer. The one handed over was refused the name
  // above, which puts the window in the position of a second copy.
  shell().start.hMutex = &second;
  TFormMain& w = window();
  EXPECT_FALSE(w.FormCreate());
  // The guard is a local object, so the shared pointer is cleared at once, before a fatal check
  // below can leave the test early.
  shell().start.hMutex = nullptr;
  ASSERT_EQ(ui.count("inform"), 1);
  // The space at the end belongs to the expected text.
  EXPECT_EQ(ui.calls()[0].text, QStringLiteral("Приложение уже запущено! "));
  EXPECT_EQ(ui.calls()[0].icon, UiIcon::Information);

  first.release();
  EXPECT_TRUE(second.acquire());  // once the first copy has ended, a new start runs
}

TEST_F(ShellWindow, ErrorInCreationStepIsShownOnceAndTheWindowStillOpens) {
  BrokenClock clock;
  // Declared after the clock it points to, so it is destroyed first and the seam does not outlive
  // its object.
  ScopedSeam<ClockSource> clockSeam(&clock);
  TFormMain& w = window();
  // Remembered before the creation step, because the picker's value must be compared with what it
  // was and not with a fixed date.
  const QDate before = w.DateTimePicker1->date();
  // True means that start-up goes on. An error in a step is reported but does not end the program,
  // unlike the second copy, which gets false.
  EXPECT_TRUE(w.FormCreate());
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_EQ(ui.calls()[0].title, QStringLiteral("Ошибка"));
  EXPECT_EQ(ui.calls()[0].text, QStringLiteral("Часы недоступны"));
  EXPECT_EQ(w.DateTimePicker1->date(), before);  // the remaining steps were skipped
  w.show();
  EXPECT_TRUE(waitFor([&] { return w.startFinished(); }, 5000));
  // Still one: the rest of the start-up after show() does not report the error again.
  EXPECT_EQ(ui.count("inform"), 1);
  w.close();
}

TEST_F(ShellWindow, FirstShowRunsTheSynchronisationWindowAndGoesOn) {
  // the download folder of the start-up provisioning: an empty one on loopback
  test::StandIn updates(test::StandIn::Scheme::Https);
  // Nothing is put into the folder, so the provisioning finds the address answering but no files
  // to fetch.
  QTemporaryDir served;
  updates.serveFolder(QStringLiteral("/tnved/"), served.path());
  service::setExtraCaFile(test::StandIn::caFile());
  // the service holds no templates for this workstation
  standIn().on(QStringLiteral("/log.php"), QStringLiteral("ZAPSHBCL"), test::StandInReply::text(QString()));
  standIn().on(QStringLiteral("/log.php"), QStringLiteral("ZAPSHBPOST"), test::StandInReply::text(QString()));
  // Created and deleted by the test itself; windows() only has to know the window before the first
  // show, which runs the synchronisation in it.
  auto* sync = new TFormSync;
  windows().FormSync = sync;
  TFormMain& w = window();
  windows().FormMain = &w;
  ASSERT_TRUE(w.FormCreate());
  // Set between FormCreate() and show(), so that the creation step cannot replace it and the first
  // show already finds it.
  shell().settings.upd_url = updates.baseUrl() + QStringLiteral("/tnved/");
  standIn().useAsService();  // over the address the settings file gave
  w.show();
  EXPECT_TRUE(waitFor([&] { return w.startFinished(); }, 8000));
  EXPECT_FALSE(sync->isVisible());
  EXPECT_EQ(sync->ProgressBar1->maximum(), 19);
  // the edition date is empty here, the caption still has its words
  EXPECT_EQ(w.MainPage->tabText(6), QStringLiteral("ТН ВЭД ЕАЭС от "));
  // On a failure the synchronisation log is printed, as it tells which load went wrong.
  EXPECT_TRUE(ui.calls().isEmpty()) << shell().start.LogSync.lines().join("\n").toStdString();
  w.close();
  closeWindow();  // before the download folder's stand-in goes
  // By now the main window is gone, and the shared pointer is cleared before the delete, so
  // nothing can reach the synchronisation window through it.
  windows().FormSync = nullptr;
  delete sync;
}

TEST_F(ShellWindow, MessageTableOnTheWindowThread) {
  TFormMain& w = window();
  // Building the tools window is enough for Target::Tools messages to reach it; the test makes no
  // entry in windows().
  TFormInst inst;
  // The result is read right after each call without running the event loop: a message sent from
  // the window's own thread is handled before sendMessage() returns.
  sendMessage(Target::Main, kMsgShowMainInfo, QStringLiteral("Загрузка"));
  EXPECT_EQ(w.PanelInfo->text(), QStringLiteral("Загрузка"));
  sendMessage(Target::Main, kMsgShowInfo, QStringLiteral("Почта: 3"));
  EXPECT_EQ(w.PanMailInfo->text(), QStringLiteral("Почта: 3"));
  sendMessage(Target::Tools, kMsgShowMainInfo2, QStringLiteral("Клиенты загружены"));
  EXPECT_EQ(inst.PanInfo->text(), QStringLiteral("Клиенты загружены"));

  sendMessage(Target::Main, kMsgSetProgressMax, qint64(50));
  sendMessage(Target::Main, kMsgSetProgressPos, qint64(7));
  // The bar starts hidden, as the frame test shows, so the two progress messages must also bring
  // it up.
  EXPECT_FALSE(w.ProgressBar1->isHidden());
  EXPECT_EQ(w.ProgressBar1->maximum(), 50);
  EXPECT_EQ(w.ProgressBar1->value(), 7);
  // The value counts data rows and the header comes on top: 3 gives 4 rows, and the captions in
  // row 0 survive the resize.
  sendMessage(Target::Main, kMsgSetProgressMax2, qint64(3));
  EXPECT_EQ(w.SgItsModel->rowCount(), 4);
  EXPECT_EQ(w.SgItsModel->field(0, 1), QStringLiteral("КОД ТНВЭД"));
  // The value is not ignored: 2 of the 3 announced above leaves the bar on screen, and 3 hides it.
  sendMessage(Target::Main, kMsgSetProgressStop2, qint64(2));
  EXPECT_FALSE(w.ProgressBar1->isHidden());
  sendMessage(Target::Main, kMsgSetProgressStop2, qint64(3));
  EXPECT_TRUE(w.ProgressBar1->isHidden());

  // the lamp is green only for the exact text (the last two letters Cyrillic)
  const std::pair<const char*, QColor> lamp[] = {
      {"Server work Ок", Qt::green}, {"Server work Ok", Qt::red}, {"Ошибка соединения", Qt::red}};
  for (auto [text, colour] : lamp) {
    sendMessage(Target::Main, kMsgMyPingInfo, QString::fromUtf8(text));
    EXPECT_EQ(w.Shape1->brushColor(), colour) << text;
    // The tooltip takes the text unchanged whatever the colour, so a red lamp still says why.
    EXPECT_EQ(w.Shape1->toolTip(), QString::fromUtf8(text));
  }

  sendMessage(Target::Main, kMsgCntTech, QStringLiteral("3"));
  EXPECT_EQ(w.SBHelpNet->text(), QStringLiteral("Помощь (3)"));
  // A count of zero drops the brackets altogether instead of showing "(0)".
  sendMessage(Target::Main, kMsgCntTech, QStringLiteral("0"));
  EXPECT_EQ(w.SBHelpNet->text(), QStringLiteral("Помощь"));

  // The number in the caption comes from mess_count and not from the message: 123 is sent, yet [2]
  // appears. The counter therefore has to be set before the message goes out.
  messenger().mess_count = 2;
  sendMessage(Target::Main, kMsgNewMessHead, qint64(123));
  EXPECT_EQ(w.MainPage->tabText(9), QStringLiteral("Мессенджер (Новые сообщения [2])"));
  messenger().mess_count = 0;
  sendMessage(Target::Main, kMsgNewMessHead, qint64(0));
  EXPECT_EQ(w.MainPage->tabText(9), QStringLiteral("Мессенджер"));

  sendMessage(Target::Main, kMsgAddComboZavod, QStringLiteral("ООО Завод"));
  sendMessage(Target::Main, kMsgAddComboTrend, QStringLiteral("BRAND"));
  EXPECT_EQ(w.ComboZavod->itemText(0), QStringLiteral("ООО Завод"));
  EXPECT_EQ(w.ComboBrend->itemText(0), QStringLiteral("BRAND"));

  // numbers without a handler change nothing
  sendMessage(Target::Main, 1099, QStringLiteral("x"));
  // The same number does have a handler in the tools window, so the target decides as well as the
  // number. The status line must still show the text from the start of this test.
  sendMessage(Target::Main, kMsgShowMainInfo2, QStringLiteral("x"));
  EXPECT_EQ(w.PanelInfo->text(), QStringLiteral("Загрузка"));
  EXPECT_TRUE(ui.calls().isEmpty());
}

// Qt's own texts come in Russian whatever the machine's language: the buttons of a
// question and the file dialog's words.
TEST(QtTexts, QuestionsAndFileDialogsAreRussian) {
  ASSERT_TRUE(tv::installQtTranslations(*QCoreApplication::instance()));
  {
    // The box is not shown; its standard buttons get their texts when they are created, which is
    // after the translators were installed.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Вопрос"), QStringLiteral("Продолжить?"),
                    QMessageBox::Yes | QMessageBox::No);
    // The ampersand marks the keyboard shortcut and its place depends on the translation, so it is
    // taken out before comparing.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("Нет"));
  }
  // The lookup key is the exact source text, ampersand included. Without a translation translate()
  // returns the key itself, which the next check rules out.
  const QString open = QCoreApplication::translate("QFileDialog", "&Open");
  EXPECT_NE(open, QStringLiteral("&Open"));
  EXPECT_TRUE(open.contains(QStringLiteral("Открыть"))) << open.toStdString();
  // The translators are children of the application, and a QTranslator removes itself from it when
  // destroyed. Without this step later tests in the same process would see Russian texts too.
  for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) delete t;
}

// A long text, such as the start-up log the status line shows on a double click, scrolls
// in a box that fits the screen; a short one stays a message box.
TEST(QtTexts, ALongTextScrollsInsteadOfGrowingPastTheScreen) {
  QStringList lines;
  for (int i = 1; i <= 400; ++i) lines << QStringLiteral("Строка журнала %1:Ok").arg(i);
  // The real dialogs are wanted here, not the recorder that the window tests use.
  UiSource::Default plain;
  QString shownText, kind;
  int height = 0, screenHeight = 0;
  // Runs inside the dialog's own event loop, while inform() is still waiting. Everything is copied
  // out before accept(), because that lets inform() return and the box is then gone.
  auto look = [&] {
    QDialog* box = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(t); d && d->isVisible()) box = d;
    ASSERT_TRUE(box);
    // The class name separates the two cases: a plain QDialog for the scrolling box, a QMessageBox
    // for the short text.
    kind = QString::fromLatin1(box->metaObject()->className());
    if (auto* view = box->findChild<QPlainTextEdit*>("LongText")) shownText = view->toPlainText();
    height = box->height();
    screenHeight = box->screen()->availableGeometry().height();
    box->accept();
  };
  // Must be queued before inform(), which does not return until the box is closed. The timer fires
  // once, so the second box needs its own.
  QTimer::singleShot(0, look);
  plain.inform(nullptr, QStringLiteral("Журнал"), lines.join(u'\n'), UiIcon::None);
  EXPECT_EQ(kind, "QDialog");
  EXPECT_EQ(shownText, lines.join(u'\n'));
  EXPECT_LT(height, screenHeight);
  QTimer::singleShot(0, look);
  plain.inform(nullptr, QStringLiteral("Журнал"), QStringLiteral("Одна строка"), UiIcon::None);
  EXPECT_EQ(kind, "QMessageBox");
}
