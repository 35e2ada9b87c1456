// The tools window frame and the small windows: log, loading, template list.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "app/FormInst.h"
#include "app/FormLoading.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/FormShablon.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "common/Cp1251.h"
#include "support/WindowEnv.h"

using namespace tv;

namespace {

// Checks the tools, log, loading and template windows, each built as a local object and operated
// through its own buttons, events and messages. The fixture supplies the main window where one is
// needed and records the dialogs; a queued file name is the user's answer to the save dialog, and
// an empty queue is a cancel. The tools window also goes into windows() so that the main window's
// toolbar can find it, and the entry must be taken out before the local object is destroyed.
class SmallWindows : public test::WindowEnv {};

}  // namespace

TEST_F(SmallWindows, ToolsWindowHasItsPagesAndStatusPanel) {
  TFormInst inst;
  EXPECT_EQ(inst.windowTitle(), QStringLiteral("Инструменты"));
  EXPECT_EQ(inst.size(), QSize(1192, 645));
  // Equal limits mean that the user cannot resize the window.
  EXPECT_EQ(inst.minimumSize(), inst.maximumSize());
  struct Page {
    const char* name;
    const char* caption;
    bool shown;
  };
  // As in the main window, hidden pages keep their index: "Настройки" is page 5 although it is the
  // fifth one visible.
  const Page pages[] = {{"TabSheet1", "Клиенты", true},         {"TabSheet2", "Посты", true},
                        {"TabSheet3", "Работа с почтой", true}, {"TabSheet4", "Не обработанные файлы", true},
                        {"TabSheet6", "Шаблоны", false},        {"Settings", "Настройки", true},
                        {"TabSheet8", "Дополнение", false}};
  ASSERT_EQ(inst.PageControl1->count(), 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(inst.PageControl1->widget(i)->objectName(), QString::fromLatin1(pages[i].name));
    EXPECT_EQ(inst.PageControl1->tabText(i), QString::fromUtf8(pages[i].caption));
    EXPECT_EQ(inst.PageControl1->isTabVisible(i), pages[i].shown);
  }
  EXPECT_EQ(inst.PageControl1->currentIndex(), 0);
  ASSERT_EQ(inst.PageControl2->count(), 1);
  EXPECT_EQ(inst.PageControl2->tabText(0), QStringLiteral("Общие"));
  EXPECT_EQ(inst.PanInfo->text(), QStringLiteral("Инфо"));
  EXPECT_EQ(inst.PanInfo->width(), 715);
  EXPECT_TRUE(inst.ProgressBar1->isHidden());
  EXPECT_EQ(inst.SpeedButton5->text(), QStringLiteral("Закрыть"));

  // message 1034: the text, an empty text empties the panel, markup stays text
  sendMessage(Target::Tools, kMsgShowMainInfo2, QStringLiteral("Загрузка постов [40%]"));
  EXPECT_EQ(inst.PanInfo->text(), QStringLiteral("Загрузка постов [40%]"));
  sendMessage(Target::Tools, kMsgShowMainInfo2, QString());
  EXPECT_TRUE(inst.PanInfo->text().isEmpty());
  EXPECT_EQ(inst.PanInfo->textFormat(), Qt::PlainText);

  // "Закрыть" only hides; the toolbar opens it again on its first page
  TFormMain& main = window();
  windows().FormMain = &main;
  windows().FormInst = &inst;
  // The first opening calls the handler directly and the second one clicks the button, so the
  // button's connection is covered as well.
  main.SpeedButton8Click();
  EXPECT_TRUE(inst.isVisible());
  EXPECT_FALSE(inst.isModal());
  // Leaves the window in a changed state, another page and a disabled tab, so the checks after
  // reopening prove that the opening resets both.
  inst.PageControl1->setCurrentIndex(2);
  inst.PageControl1->setTabEnabled(1, false);  // as after an opening for a client choice
  sendMessage(Target::Tools, kMsgShowMainInfo2, QStringLiteral("Готово"));
  inst.SpeedButton5->click();
  EXPECT_FALSE(inst.isVisible());
  // Hiding the window does not clear the panel; a text that arrived before stays readable.
  EXPECT_EQ(inst.PanInfo->text(), QStringLiteral("Готово"));
  main.SpeedButton8->click();
  EXPECT_TRUE(inst.isVisible());
  EXPECT_EQ(inst.PageControl1->currentIndex(), 0);
  EXPECT_TRUE(inst.PageControl1->isTabEnabled(1));
  EXPECT_FALSE(inst.SpeedButton4->isEnabled());
  EXPECT_FALSE(inst.SpeedButton6->isEnabled());
  inst.close();
  // The tools window is a local object, so the shared pointers must not be left behind when the
  // test ends.
  windows().FormInst = nullptr;
  windows().FormMain = nullptr;
}

TEST_F(SmallWindows, LogWindowShowsTheLogAndSavesItAsAnsiText) {
  QTemporaryDir dir;
  // The slash at the end matters: the folder is later compared as a plain string.
  shell().start.pathexe = dir.path() + QStringLiteral("/");
  TFormLog log;
  EXPECT_EQ(log.windowTitle(), QStringLiteral("Логирование"));
  EXPECT_EQ(log.size(), QSize(999, 445));
  EXPECT_NE(log.minimumSize(), log.maximumSize());  // resizable
  EXPECT_TRUE(log.ProgressBar1->isHidden());
  EXPECT_TRUE(log.ProgressBar2->isHidden());
  EXPECT_EQ(log.ProgressBar1->width(), 303);
  EXPECT_EQ(log.PanelInfo->text(), QStringLiteral("Инфо"));

  LogLines lines;
  lines.append(QStringLiteral("Синхронизация: клиенты"));
  lines.append(QStringLiteral("<b>посты</b>: ошибка"));
  log.ShowLines(lines.lines());
  EXPECT_TRUE(log.isVisible());
  EXPECT_FALSE(log.isModal());
  EXPECT_EQ(log.lines(), lines.lines());

  auto dblClick = [&] {
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    // Sent to the viewport, since a scrolling text widget receives its mouse events there and not
    // on its outer frame.
    QCoreApplication::sendEvent(log.Memo1->viewport(), &e);
  };
  // cancelled: nothing written, the dialog's folder stays
  dblClick();
  ASSERT_EQ(ui.count("chooseSaveFile"), 1);
  // For a save dialog the recorded text is the folder it was opened with.
  EXPECT_EQ(ui.calls()[0].text, QStringLiteral("./"));
  EXPECT_EQ(log.saveFolder, QStringLiteral("./"));

  const QString target = dir.filePath(QStringLiteral("log.txt"));
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Leftovers would show if the file were not emptied first: these are 62 bytes in UTF-8, while
    // the new log takes 46 bytes in the Windows code page.
    old.write("старое содержимое, длиннее нового");
  }
  ui.enqueueSaveFile(target);
  dblClick();
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // One byte per letter, and a line break of CR and LF after each line, the last one included.
  EXPECT_EQ(f.readAll(),
            cp1251::encode(QStringLiteral("Синхронизация: клиенты\r\n<b>посты</b>: ошибка\r\n")));
  f.close();
  // After a save the dialog starts from pathexe, which in this test is also the folder of the
  // saved file.
  EXPECT_EQ(log.saveFolder, shell().start.pathexe);
  // No file name is queued, so this one is cancelled; it serves only to read which folder the
  // dialog now offers.
  dblClick();
  EXPECT_EQ(ui.calls().last().text, shell().start.pathexe);

  // an empty log makes an empty file
  log.ShowLines({});
  ui.enqueueSaveFile(target);
  dblClick();
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().isEmpty());
  EXPECT_EQ(ui.count("inform"), 0);
}

TEST_F(SmallWindows, LoadingAnimationRunsThroughAllButTheLastPicture) {
  TFormLoading loading;
  EXPECT_EQ(loading.windowTitle(), QStringLiteral("Загрузка данных"));
  EXPECT_EQ(loading.size(), QSize(100, 100));
  EXPECT_TRUE(loading.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(loading.Timer1->interval(), 250);
  EXPECT_FALSE(loading.Timer1->isActive());
  const int n = loading.ImageList1.size();
  ASSERT_GE(n, 12);
  loading.show();
  EXPECT_TRUE(loading.Timer1->isActive());
  EXPECT_EQ(loading.limg, 0);
  QList<int> shown;
  // The handler is called directly, so 2n steps need no waiting, and the real timer cannot add
  // ticks because no event loop runs in between.
  for (int i = 0; i < 2 * n; ++i) {
    // The counter may stand on the last index for a step, and that step counts as picture 0. With
    // 12 pictures the expected run is 0 to 10 and then 0 again at step 11, so the last picture
    // does not appear.
    shown << (loading.limg >= n - 1 ? 0 : loading.limg);
    loading.Timer1Timer();
  }
  for (int i = 0; i < 2 * n; ++i) EXPECT_EQ(shown[i], i % (n - 1));
  loading.hide();
  // The timer follows the window's visibility, so a hidden animation does no work.
  EXPECT_FALSE(loading.Timer1->isActive());
}

TEST_F(SmallWindows, TemplateListHasItsGridsAndCloses) {
  TFormShablon s;
  EXPECT_EQ(s.windowTitle(), QStringLiteral("Шаблоны данных Excel"));
  EXPECT_EQ(s.size(), QSize(636, 448));
  EXPECT_EQ(s.PageControl1->tabText(0), QStringLiteral("Клиенты"));
  EXPECT_EQ(s.PageControl1->tabText(1), QStringLiteral("Посты"));
  EXPECT_EQ(s.StringGrid1->columnCount(), 2);
  EXPECT_EQ(s.StringGrid2->horizontalHeaderItem(1)->text(), QStringLiteral("Имя шаблона"));
  EXPECT_EQ(s.StringGrid3->horizontalHeaderItem(3)->text(), QStringLiteral("Столбец"));
  // Shown first, as otherwise the window would be invisible anyway and the check after the click
  // would prove nothing.
  s.show();
  s.SpeedButton1->click();
  EXPECT_FALSE(s.isVisible());
}
