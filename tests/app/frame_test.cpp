// The main window's frame: its layout, messages from a worker, the notice, the lamp,
// the keyboard shortcuts, dropped files, the screenshot, the tray and the status line.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/FrameDrop.h"
#include "app/Shape.h"
#include "app/ShellGlobals.h"
#include "app/Shutdown.h"
#include "app/StatusLineWidgets.h"
#include "app/Tray.h"
#include "app/Windows.h"
#include "invoices/InvoiceGlobals.h"
#include "requests/RequestsGlobals.h"
#include "support/WindowEnv.h"

using namespace tv;

namespace {

// Drives a real main window and checks its layout, notices, lamp, shortcuts, drops, screenshots,
// tray behaviour and status line. The fixture takes the window from the test environment and
// enters it in windows().FormMain; tests then send messages, activate shortcuts, deliver Qt events
// or call handlers directly, and read the result from widgets and from the shared state in
// shell(), inv() and requests(). Fakes for the documents folder, the tray and the file openers are
// installed through ScopedSeam for one test, while ui.calls() holds the recorded boxes and
// balloons. Within a test the order matters, as later steps build on the state earlier ones left.
QString noticeText(const TFormMain& w) {
  auto* l = qobject_cast<QLabel*>(w.FPictHintWindow);
  return l ? l->text() : QString();
}

// Counts by object name among the window's descendants. A replaced notice that was merely hidden
// would still be found, so a count of 1 means the earlier one is really gone.
int noticeCount(const TFormMain& w) {
  return w.findChildren<QWidget*>(QStringLiteral("FPictHintWindow")).size();
}

struct TempDocuments : DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};

// Keeps each request to show or hide the icon in order, so a test can compare the whole history
// and notice a doubled or missing call. Setting has to false plays a desktop without a tray.
struct FakeTray : TraySource {
  bool has = true;
  QVector<bool> shown;
  bool available() const override { return has; }
  void setIconVisible(QSystemTrayIcon*, bool visible) override { shown.append(visible); }
};

class Frame : public test::WindowEnv {
 protected:
  void SetUp() override {
    w = &window();
    windows().FormMain = w;
  }
  TFormMain* w = nullptr;
};

}  // namespace

TEST_F(Frame, WindowToolbarAndStatusLineAsLaidOut) {
  EXPECT_EQ(w->size(), QSize(1250, 748));
  EXPECT_EQ(w->minimumSize(), w->maximumSize());  // fixed size
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(w->font().family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(w->font().pixelSize(), 13);
  // the toolbar's buttons from left to right
  const QToolButton* order[] = {w->SpeedButton8, w->SBUpdateApp, w->SBHelpNet, w->SpeedButton3};
  // Positions are read only after the window is shown and events have run, because Qt applies
  // pending layouts then.
  w->show();
  test::pump(20);
  for (int i = 1; i < 4; ++i) EXPECT_LT(order[i - 1]->x(), order[i]->x());
  EXPECT_EQ(w->PanelInfo->height(), 21);
  EXPECT_EQ(w->PanelInfo->y() + w->PanelInfo->height(), w->centralWidget()->height());  // along the bottom
  struct Part {
    QWidget* widget;
    int x, width;
  };
  // A width of -1 means the width is not checked. The second bar starts at 820 and is 207 wide, so
  // it ends before 1027 and leaves one pixel free before the first bar at 1028.
  for (const Part& p :
       {Part{w->PanMailInfo, 624, -1}, Part{w->ProgressBar2, 820, 207}, Part{w->ProgressBar1, 1028, 218}}) {
    SCOPED_TRACE(p.widget->objectName().toStdString());
    EXPECT_EQ(p.widget->parentWidget(), w->PanelInfo);
    EXPECT_EQ(p.widget->x(), p.x);
    if (p.width > 0) {
      EXPECT_EQ(p.widget->width(), p.width);
    }
  }
  EXPECT_EQ(w->Shape1->size(), QSize(15, 12));
  EXPECT_EQ(w->Shape1->x() + w->Shape1->width(), w->PanelInfo->width() - 2);  // at the right end
  EXPECT_FALSE(w->Shape1->brushColor().isValid());  // no colour before the first check
  EXPECT_EQ(w->Timer3->interval(), 5000);
  EXPECT_FALSE(w->Timer3->isActive());
  EXPECT_EQ(w->TimerVersion->interval(), 600000);
  // the tray menu
  ASSERT_TRUE(w->PopupMenu1);
  const auto actions = w->PopupMenu1->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Проверить почту"));
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), QStringLiteral("Выход"));
  // the grid icons
  const std::pair<const QImage*, int> icons[] = {{&w->IconGrid, 18}, {&w->IconGrid2, 18},
                                                 {&w->OpenGrid, 17}, {&w->CloseGrid, 17},
                                                 {&w->OnLime, 14},   {&w->NotOnLime, 14}};
  // Called directly so that the images are loaded before their sizes are compared.
  w->LoadImage();
  for (auto [img, size] : icons) EXPECT_EQ(img->size(), QSize(size, size));
}

// A worker's messages arrive one after the other, each shown before the next is sent;
// texts from outside are plain text.
TEST_F(Frame, MessagesFromAWorkerShowInOrder) {
  struct Step {
    int number;
    QString text;
    qint64 value;
  };
  const QVector<Step> steps = {
      {kMsgShowMainInfo, QStringLiteral("Загрузка клиентов"), 0},
      {kMsgShowInfo, QStringLiteral("Новых писем: 2"), 0},
      {kMsgShowMess, QStringLiteral("<b>Письмо</b> получено"), 0},
      {kMsgShowMainInfo, QStringLiteral("Загрузка постов [50%]"), 0},
      {kMsgSetProgressMax, QString(), 10},
      {kMsgSetProgressPos, QString(), 4},
      {kMsgSetProgressMax2, QString(), 20},
      {kMsgSetProgressPos2, QString(), 5},
      {kMsgSetProgressStop2, QString(), 5},
      {kMsgSetProgressStop2, QString(), 20},
  };
  QStringList seen;
  QThread* t = QThread::create([&] {
    // Each send returns after its handler ran, so reading the result here is safe.
    for (const Step& s : steps) {
      sendMessage(Target::Main, s.number, s.text, s.value);
      // One arg() call puts in the three texts in a single pass, then the numbers fill %4 to %6.
      // The "50%]" in a text is no place marker, as no digit follows the percent sign. isHidden()
      // is used because isVisible() would also be false whenever the window itself is not shown.
      seen << QStringLiteral("%1|%2|%3|%4|%5|%6")
                  .arg(w->PanelInfo->text(), w->PanMailInfo->text(), noticeText(*w))
                  .arg(w->ProgressBar1->isHidden() ? 0 : 1)
                  .arg(w->ProgressBar1->maximum())
                  .arg(w->ProgressBar1->value());
    }
  });
  t->start();
  // This thread must keep handling events while it waits: each send holds the worker until its
  // handler has run here, so a plain QThread::wait() would deadlock. The list is read only after
  // the worker has finished and therefore needs no lock.
  ASSERT_TRUE(waitFor([&] { return t->isFinished(); }, 5000));
  delete t;
  // A Qt progress bar starts with maximum 100 and value -1. Setting the maximum to 10 leaves the
  // bar hidden, and position 4 shows it. The messages ending in 2 act on the same bar: maximum 20,
  // then position 5. A stop at 5 changes nothing because 5 is not the maximum; a stop at 20 hides
  // the bar and leaves its value at 5.
  const QStringList expected = {
      "Загрузка клиентов|||0|100|-1",
      "Загрузка клиентов|Новых писем: 2||0|100|-1",
      "Загрузка клиентов|Новых писем: 2|<b>Письмо</b> получено|0|100|-1",
      "Загрузка постов [50%]|Новых писем: 2|<b>Письмо</b> получено|0|100|-1",
      "Загрузка постов [50%]|Новых писем: 2|<b>Письмо</b> получено|0|10|-1",
      "Загрузка постов [50%]|Новых писем: 2|<b>Письмо</b> получено|1|10|4",
      "Загрузка постов [50%]|Новых писем: 2|<b>Письмо</b> получено|1|20|4",
      "Загрузка постов [50%]|Новых писем: 2|<b>Письмо</b> получено|1|20|5",
      "Загрузка постов [50%]|Новых писем: 2|<b>Письмо</b> получено|1|20|5",
      "Загрузка постов [50%]|Новых писем: 2|<b>Письмо</b> получено|0|20|5",
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(qobject_cast<QLabel*>(w->FPictHintWindow)->textFormat(), Qt::PlainText);
  EXPECT_EQ(w->PanelInfo->textFormat(), Qt::PlainText);
}

TEST_F(Frame, LampIsGreenOnlyForTheExactText) {
  // The comparison is exact to the character: look-alike Latin letters, a trailing space or an
  // empty text all turn the lamp red. Retyping the first string on a Latin keyboard would break
  // the green case without looking different.
  const std::pair<QString, QColor> cases[] = {
      {QStringLiteral("Server work Ок"), Qt::green},  // Cyrillic О and к
      {QStringLiteral("Server work Ok"), Qt::red},    // Latin
      {QStringLiteral("Server work Ок "), Qt::red},
      {QStringLiteral("Нет соединения с интернетом"), Qt::red},
      {QString(), Qt::red},
  };
  for (const auto& [text, colour] : cases) {
    sendMessage(Target::Main, kMsgMyPingInfo, text);
    EXPECT_EQ(w->Shape1->brushColor(), colour) << text.toStdString();
    EXPECT_EQ(w->Shape1->toolTip(), text);
  }
  // a reply that looks like markup is never rendered
  sendMessage(Target::Main, kMsgMyPingInfo, QStringLiteral("<img src=x>"));
  // Qt renders a tooltip as rich text when it looks like markup, so the angle bracket has to be
  // escaped here, while the ordinary texts above stay unchanged.
  EXPECT_TRUE(w->Shape1->toolTip().contains(QStringLiteral("&lt;img")));
}

TEST_F(Frame, ASecondNoticeReplacesTheFirstAndTheTimerHidesIt) {
  // A fixed place on the screen, since the notice is placed relative to the window's outer frame.
  w->move(100, 80);
  w->show();
  test::pump(20);
  sendMessage(Target::Main, kMsgShowMess, QStringLiteral("Первое"));
  sendMessage(Target::Main, kMsgShowMess, QStringLiteral("Второе"));
  test::pump(10);
  EXPECT_EQ(noticeCount(*w), 1);
  EXPECT_EQ(noticeText(*w), QStringLiteral("Второе"));
  const QRect outer = w->frameGeometry();
  // The notice is 200 by 60 and ends 10 pixels inside the frame's right and bottom edges: 210 -
  // 200 and 70 - 60. With a frame at x 100 that is 1250 wide, its left edge lies at 100 + 1250 -
  // 210 = 1140.
  EXPECT_EQ(w->FPictHintWindow->geometry(),
            QRect(outer.x() + outer.width() - 210, outer.y() + outer.height() - 70, 200, 60));
  EXPECT_TRUE(w->FPictHintWindow->isVisible());
  EXPECT_TRUE(w->Timer3->isActive());

  // first tick: gone, the timer runs on; second tick: the timer stops
  w->Timer3Timer();
  EXPECT_EQ(noticeCount(*w), 0);
  EXPECT_EQ(shell().start.cnl, 1);
  EXPECT_TRUE(w->Timer3->isActive());
  w->Timer3Timer();
  EXPECT_EQ(shell().start.cnl, 0);
  EXPECT_FALSE(w->Timer3->isActive());

  // with the real timer (shortened): a notice goes at the next tick
  w->Timer3->setInterval(60);
  sendMessage(Target::Main, kMsgShowMess, QStringLiteral("Третье"));
  EXPECT_EQ(noticeCount(*w), 1);
  EXPECT_TRUE(waitFor([&] { return noticeCount(*w) == 0; }, 2000));
  EXPECT_TRUE(waitFor([&] { return !w->Timer3->isActive(); }, 2000));
  EXPECT_TRUE(ui.calls().isEmpty());

  // a notice of more lines than 60 pixels hold grows upwards, its bottom where it was
  sendMessage(Target::Main, kMsgShowMess,
              QStringLiteral("Новое письмо от: Пост таможни Брест\n\rТема:[Ответ на запрос цены по коду 8471300000 "
                             "от 27.12.2026]"));
  auto* hint = qobject_cast<QLabel*>(w->FPictHintWindow);
  ASSERT_TRUE(hint);
  EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
  EXPECT_GT(hint->height(), 60);
  // QRect::bottom() is y + height - 1, hence the -1. The bottom edge stays and the top moves: a
  // notice 80 pixels high would start 90 pixels above the frame's end instead of 70.
  EXPECT_EQ(hint->geometry().bottom(), outer.y() + outer.height() - 70 + 60 - 1);
}

// Each shortcut, found by its keys and activated as the key press would: its flag, its
// check box (whose handler runs as on a click) and its notice.
TEST_F(Frame, ShortcutsSwitchTheirOptionsAndSayWhat) {
  auto& s = shell().settings;
  // The client tab's option boxes: created here when that tab has none yet.
  struct Box {
    const char* name;
    int* flag;
  };
  int handlerRuns = 0;
  // A box that the client tab has already made is used with its own handler. Otherwise a plain one
  // with the same object name is added whose handler writes the same flag, so the cases below hold
  // either way.
  for (Box b : {Box{"CBRsk", &s.rsk_true_read}, Box{"CKBIts", &s.its_true_read},
                Box{"CBDiffIts", &s.all_its_true_read}}) {
    auto* box = w->findChild<QCheckBox*>(QString::fromLatin1(b.name));
    if (!box) {
      box = new QCheckBox(w->TabSheet4);
      box->setObjectName(QString::fromLatin1(b.name));
      // Copied out of the loop variable because the handler runs long after b is gone; the pointer
      // itself leads to the shared settings and stays valid.
      int* flag = b.flag;
      QObject::connect(box, &QCheckBox::toggled, box, [flag](bool on) { *flag = on ? 1 : 0; });
    }
    // Counts the box's change signal, which its own handler (the tab's or the one above)
    // is bound to.
    QObject::connect(box, &QCheckBox::toggled, box, [&handlerRuns](bool) { ++handlerRuns; });
  }
  auto* process = w->findChild<QPushButton*>(QStringLiteral("ProcessBut"));
  if (!process) {
    process = new QPushButton(w->TabSheet4);
    process->setObjectName(QStringLiteral("ProcessBut"));
  }
  int processed = 0;
  QObject::connect(process, &QPushButton::clicked, process, [&processed] { ++processed; });

  // Emits the signal directly, so neither keyboard focus nor a key event is needed. keys() is a
  // list, as one shortcut may answer to several key sequences. The result is false when no
  // shortcut has the keys, which makes the caller's assertion fail.
  auto press = [&](const QKeySequence& keys) {
    for (QShortcut* sc : w->HotKeys)
      if (sc->keys().contains(keys)) {
        EXPECT_EQ(sc->context(), Qt::ApplicationShortcut);
        emit sc->activated();
        return true;
      }
    return false;
  };
  struct Case {
    QKeySequence keys;
    int* flag;        // the flag switched, or none
    const char* box;  // its check box, or none
    int before;
    const char* notice;
  };
  // Each flag is switched once in each direction. The two options without a check box have their
  // flag changed by the shortcut alone, so no box handler may run for them.
  const Case cases[] = {
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), &s.rsk_true_read, "CBRsk", 0, "RSK включен!"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), &s.rsk_true_read, "CBRsk", 1, "RSK отключен!"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), &s.its_true_read, "CKBIts", 1, "ITS2 отключен!"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), &s.its_true_read, "CKBIts", 0, "ITS2 включен!"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), &s.tnved_name_true, nullptr, 0,
       "Различать по наименованию!"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), &s.tnved_name_true, nullptr, 1,
       "Не различать наименования!"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), &s.analiz_true, nullptr, 0, "Анализ ITS2 включен!"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), &s.analiz_true, nullptr, 1, "Анализ ITS2 отключен!"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), &s.all_its_true_read, "CBDiffIts", 0,
       "Сравнение по постам ITS включено!"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), &s.all_its_true_read, "CBDiffIts", 1,
       "Сравнение по постам ITS отключен!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    *c.flag = c.before;
    QCheckBox* box = c.box ? w->findChild<QCheckBox*>(QString::fromLatin1(c.box)) : nullptr;
    if (box) {
      // Keeps the preparation from running the box's handler and the counter. The blocker ends
      // with this block, so signals are live again when the shortcut is pressed.
      const QSignalBlocker block(box);
      box->setChecked(c.before != 0);
    }
    const int rskBefore = s.rsk_true_read;
    const int runsBefore = handlerRuns;
    ASSERT_TRUE(press(c.keys));
    EXPECT_EQ(*c.flag, c.before ? 0 : 1);
    if (box) {
      EXPECT_EQ(box->isChecked(), c.before == 0);
      // One run means that the box changed exactly once; a box switched there and back would count
      // two.
      EXPECT_EQ(handlerRuns, runsBefore + 1);
    } else {
      EXPECT_EQ(handlerRuns, runsBefore);
    }
    // The other shortcuts must leave the RSK flag as it was.
    if (c.flag != &s.rsk_true_read) {
      EXPECT_EQ(s.rsk_true_read, rskBefore);
    }
    EXPECT_EQ(noticeText(*w), QString::fromUtf8(c.notice));
  }

  // Ctrl+Shift+Enter (either Enter key) presses "Обработка" only when it is enabled.
  for (Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
    process->setEnabled(true);
    const int before = processed;
    ASSERT_TRUE(press(QKeySequence(Qt::CTRL | Qt::SHIFT | enter)));
    EXPECT_EQ(processed, before + 1);
    EXPECT_EQ(noticeText(*w), QStringLiteral("Выполняется обработка файла!"));
    // With the button disabled the shortcut still answers, but only with another notice: the click
    // count stays at before + 1.
    process->setEnabled(false);
    ASSERT_TRUE(press(QKeySequence(Qt::CTRL | Qt::SHIFT | enter)));
    EXPECT_EQ(processed, before + 1);
    EXPECT_EQ(noticeText(*w), QStringLiteral("Не все поля выбраны для обработки!"));
  }

  // Ctrl+Alt+S: the tools window on its settings page.
  TFormInst inst;
  windows().FormInst = &inst;
  ASSERT_TRUE(press(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)));
  EXPECT_TRUE(inst.isVisible());
  EXPECT_EQ(inst.PageControl1->currentWidget(), inst.Settings);
  inst.close();
  // The pointer leads to a local window, so it is cleared before that window is destroyed at the
  // end of the test.
  windows().FormInst = nullptr;
  EXPECT_EQ(w->HotKeys.size(), 8);
  EXPECT_TRUE(ui.calls().isEmpty());
}

namespace {

// Notes which opener was called and in what order, and opens nothing. Only the file name is kept,
// because the temporary folder differs from run to run.
struct RecordingOpeners : DropOpenerSource {
  QStringList calls;
  void OpenFileArticle(TFormMain&, const QString& path) override {
    calls << "article " + QFileInfo(path).fileName();
  }
  void OpenDroppedClientFile(TFormMain&, const QString& path) override {
    calls << "client " + QFileInfo(path).fileName();
  }
  void ClearShablonPost(TFormMain&) override { calls << "clear post"; }
  void OpenPostFile(TFormMain&, const QString& path) override {
    calls << "post " + QFileInfo(path).fileName();
  }
};

}  // namespace

TEST_F(Frame, DroppedFilesOpenByTabAndExtension) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QDateTime stamp(QDate(2023, 5, 6), QTime(14, 30, 15));
  // Creates a one-byte file with a fixed modification time. The flush comes first because buffered
  // data written at closing would set the time anew. A failed open is reported with EXPECT, as
  // ASSERT can't be used in a lambda that returns a value.
  auto file = [&](const QString& name) {
    const QString p = dir.filePath(name);
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush();
    f.setFileTime(stamp, QFileDevice::FileModificationTime);
    return p;
  };
  RecordingOpeners openers;
  ScopedSeam<DropOpenerSource> seam(&openers);
  QPushButton* buttWork = w->ButtWork;
  QPushButton* buttClose = w->ButtCloseSh;
  // Both buttons start in the opposite state to the one expected after the reply's drop, so the
  // checks further down see a real change.
  buttWork->setEnabled(true);
  buttClose->setEnabled(false);

  struct Case {
    int tab;
    QStringList files;
    QStringList calls;
    QString fileExcel;  // "" = unchanged
  };
  const QString longName = QString(260, QLatin1Char('a')) + QStringLiteral(".xlsx");
  // Only the first file of a drop counts: "d.txt" followed by "a.xlsx" opens nothing, although the
  // second would fit. On tabs 0 and 6 a workbook's path is taken over but no opener is called. On
  // tab 5 the old reply is cleared before the new one is opened.
  const Case cases[] = {
      {4, {"a.xlsx", "b.xlsx", "c.xlsx"}, {"client a.xlsx"}, "a.xlsx"},
      {4, {"b.XLS"}, {}, ""},
      {4, {"d.txt", "a.xlsx"}, {}, ""},
      {4, {"noext"}, {}, ""},
      {3, {"c.xlsm"}, {"article c.xlsm"}, "c.xlsm"},
      {3, {"e.xlsb"}, {"article e.xlsb"}, "e.xlsb"},
      {5, {"f.xls"}, {"clear post", "post f.xls"}, "f.xls"},
      {0, {"a.xlsx"}, {}, "a.xlsx"},
      {6, {"c.xlsm"}, {}, "c.xlsm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.join(",").toStdString() + " on tab " + std::to_string(c.tab));
    QStringList paths;
    for (const QString& f : c.files) paths << file(f);
    openers.calls.clear();
    // Marker values set anew for each case. They tell a refused drop, which leaves both alone,
    // from an accepted one, which stores the new path and empties frst_file_excel.
    inv().file_excel = QStringLiteral("before");
    inv().frst_file_excel = QStringLiteral("first");
    w->MainPage->setCurrentIndex(c.tab);
    w->WMDropFiles(paths);
    EXPECT_EQ(openers.calls, c.calls);
    if (c.fileExcel.isEmpty()) {
      EXPECT_EQ(inv().file_excel, QStringLiteral("before"));
      EXPECT_EQ(inv().frst_file_excel, QStringLiteral("first"));
    } else {
      EXPECT_EQ(inv().file_excel, dir.filePath(c.fileExcel));
      EXPECT_TRUE(inv().frst_file_excel.isEmpty());
    }
  }
  // a path too long to take whole is refused, not cut
  EXPECT_TRUE(droppedWorkbook({QStringLiteral("/") + longName}).isEmpty());
  EXPECT_TRUE(droppedWorkbook({}).isEmpty());

  // the requests tab's state after the reply's drop
  EXPECT_EQ(requests().file_open_for_post, dir.filePath("f.xls"));
  EXPECT_EQ(requests().silent_mode, 0);
  EXPECT_TRUE(requests().idpost_global.isEmpty());
  // Date and time come from the dropped file's modification time set above, not from the current
  // time. The two cases that ran after "f.xls" called no opener and left this state in place.
  EXPECT_EQ(w->DateTimePicker1->date(), QDate(2023, 5, 6));
  EXPECT_EQ(requests().idpost_date, QStringLiteral("2023-05-06 14:30:15"));
  EXPECT_FALSE(buttWork->isEnabled());
  EXPECT_TRUE(buttClose->isEnabled());

  // a real drop of two files on the window: the first one goes
  w->MainPage->setCurrentIndex(4);
  openers.calls.clear();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(file("g.xlsx")), QUrl::fromLocalFile(file("h.xlsx"))});
  // Qt offers drag events only to widgets that accept drops, and the drop goes to the widget that
  // took the enter event, so the enter event has to be sent first.
  w->setAcceptDrops(true);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &drop);
  EXPECT_EQ(openers.calls, QStringList{"client g.xlsx"});
}

TEST_F(Frame, ScreenshotGoesToTheErrorFolderAsJpeg) {
  QTemporaryDir dir;
  TempDocuments docs;
  docs.root = dir.path();
  ScopedSeam<DataRootSource> root(&docs);
  clock.at = QDateTime(QDate(2024, 3, 15), QTime(9, 5, 7, 42));
  // The path contains the user part from the shared start settings, so it is put together here in
  // the same way rather than written out.
  const QString errorDir = dir.path() + shell().start.pathuser + QStringLiteral("/Error");
  w->show();
  test::pump(20);

  // no "Error" folder: the error box, no notice
  w->HotKeys[4]->activated();
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_EQ(ui.calls()[0].title, QStringLiteral("Ошибка"));
  EXPECT_EQ(ui.calls()[0].icon, UiIcon::Error);
  EXPECT_EQ(noticeCount(*w), 0);

  ASSERT_TRUE(QDir().mkpath(errorDir));
  ui.clear();
  w->HotKeys[4]->activated();
  EXPECT_TRUE(ui.calls().isEmpty());
  // The name is the clock's date and time down to the millisecond, each part padded with zeros: 15
  // March 2024, 09:05:07 and 42 ms give 20240315090507042.
  const QString shot = errorDir + QStringLiteral("/20240315090507042_screenshot.jpg");
  ASSERT_TRUE(QFile::exists(shot));
  QImageReader reader(shot);
  EXPECT_EQ(reader.format(), QByteArray("jpeg"));
  EXPECT_FALSE(reader.read().isNull());
  EXPECT_EQ(noticeText(*w), QStringLiteral("Скриншот ошибки сделан!"));

  // the same time on another day is another file
  clock.at = QDateTime(QDate(2024, 3, 16), QTime(9, 5, 7, 42));
  w->ScreenSH();
  EXPECT_TRUE(QFile::exists(errorDir + QStringLiteral("/20240316090507042_screenshot.jpg")));
  // Two files show that the second picture did not overwrite the first, although only the day
  // differs.
  EXPECT_EQ(QDir(errorDir).entryList(QDir::Files).size(), 2);
}

TEST_F(Frame, MinimisingGoesToTheTrayAndTheIconBringsTheWindowBack) {
  FakeTray tray;
  ScopedSeam<TraySource> traySeam(&tray);
  shell().start.global_name = QStringLiteral("Tarvelin Онлайн");
  w->show();
  test::pump(20);

  // tray-only: hidden, the icon with its tip; a click on the icon restores the window
  shell().settings.tray_only_true = 1;
  // In tray-only mode minimising hides the window altogether, so the icon is the way back to it.
  w->showMinimized();
  test::pump(30);
  EXPECT_TRUE(w->tray_in);
  ASSERT_TRUE(w->TrayIcon);
  EXPECT_EQ(w->TrayIcon->toolTip(), QStringLiteral("Tarvelin Онлайн"));
  EXPECT_FALSE(w->isVisible());
  sendMessage(Target::Main, kMsgIconMouse, qint64(0x0202));
  test::pump(20);
  EXPECT_FALSE(w->tray_in);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->isMinimized());

  // balloons only while the icon is in the tray, cut to the limits
  w->IcnTray(3, QString(), QStringLiteral("Почта"), QStringLiteral("Новое письмо"));
  EXPECT_EQ(ui.count("balloon"), 0);

  // not tray-only: minimised with the icon; restoring removes the icon
  shell().settings.tray_only_true = 0;
  w->showMinimized();
  test::pump(30);
  EXPECT_TRUE(w->tray_in);
  // Qt still calls a minimised window visible, which tells this mode from the tray-only one, where
  // the window was hidden.
  EXPECT_TRUE(w->isVisible());
  w->IcnTray(3, QString(), QString(70, QLatin1Char('t')), QString(300, QLatin1Char('x')));
  ASSERT_EQ(ui.count("balloon"), 1);
  // A title of 70 characters is cut to 63 and a text of 300 to 255.
  EXPECT_EQ(ui.calls().last().title.size(), 63);
  EXPECT_EQ(ui.calls().last().text.size(), 255);
  w->showNormal();
  test::pump(20);
  EXPECT_FALSE(w->tray_in);
  // Two trips to the tray and back, each with one show and one hide. The balloon requests in
  // between added no entry.
  EXPECT_EQ(tray.shown, (QVector<bool>{true, false, true, false}));

  // other mouse messages do nothing; a desktop without a tray minimises plainly
  w->IconMouse(0x0200);
  tray.has = false;
  w->showMinimized();
  test::pump(20);
  EXPECT_FALSE(w->tray_in);
  EXPECT_TRUE(w->isMinimized());
}

TEST_F(Frame, DoubleClickOnTheStatusLineShowsTheLogWhenItHasLines) {
  auto dblClick = [&] {
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w->PanelInfo, &e);
  };
  // With an empty log the double click opens no box.
  dblClick();
  EXPECT_TRUE(ui.calls().isEmpty());
  shell().start.LogSync.append(QStringLiteral("Загрузка клиентов: Ок"));
  shell().start.LogSync.append(QStringLiteral("<b>Загрузка постов</b>: ошибка"));
  dblClick();
  ASSERT_EQ(ui.count("inform"), 1);
  // The box gets the log as it stands, including the line that looks like markup.
  EXPECT_EQ(ui.calls()[0].text, shell().start.LogSync.text());
  // The log is shared state, so it is emptied again for whatever runs next.
  shell().start.LogSync.clear();
}

TEST_F(Frame, ColouredTextIsAppendedAtTheCaretAndBlackFollows) {
  QTextEdit edit;
  edit.setPlainText(QStringLiteral("Код "));
  QTextCursor c = edit.textCursor();
  c.movePosition(QTextCursor::End);
  // textCursor() returns a copy, so the moved caret counts only once it is set back.
  edit.setTextCursor(c);
  w->AddColorText(&edit, QStringLiteral("8471"), Qt::red);
  // Typed text takes the editor's current format, so this shows whether the red was switched off
  // after the coloured part.
  edit.insertPlainText(QStringLiteral(" конец"));
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("Код 8471 конец"));
  // charFormat() describes the character before the cursor, hence pos + 1. "Код " fills positions
  // 0 to 3 and "8471" 4 to 7, so position 5 must be red and position 10, inside "конец", black.
  auto colourAt = [&](int pos) {
    QTextCursor k(edit.document());
    k.setPosition(pos + 1);
    return k.charFormat().foreground().color();
  };
  EXPECT_EQ(colourAt(5), QColor(Qt::red));
  EXPECT_EQ(colourAt(10), QColor(Qt::black));
}

// The status line's text and the mail text each stay within their own width: a long
// text is cut with "…" and its whole self is the panel's tooltip; a short one is shown
// whole without a tooltip. The status text draws nothing where the mail text sits.
TEST_F(Frame, StatusPanelsKeepTheirWidthsAndCutLongTexts) {
  w->show();
  test::pump(20);
  const auto* status = dynamic_cast<StatusPanel*>(w->PanelInfo);
  const auto* mail = dynamic_cast<StatusPanel*>(w->PanMailInfo);
  ASSERT_TRUE(status && mail);  // both panels are status panels
  const QString longStatus =
      QStringLiteral("Ошибка чтения почты: не удалось подключиться к серверу почты, проверьте адрес и порт "
                     "сервера в настройках почты и повторите попытку позже, ") +
      QString(200, QChar(u'Ж'));
  const QString longMail = QStringLiteral("Новых писем:3 из них ответов:2 не обработанных:1 Требуется просмотр!");
  struct Case {
    QLabel* panel;
    QString text;
    int right;  // where its text must end, in its own coordinates
    bool cut;
  };
  // Each panel gets its long text first and a short one later, so the short cases also check that
  // the old tooltip is cleared. The status text has to end where the mail panel begins, the mail
  // text at its own width.
  const Case cases[] = {{w->PanelInfo, longStatus, w->PanMailInfo->x(), true},
                        {w->PanMailInfo, longMail, w->PanMailInfo->width(), true},
                        {w->PanelInfo, QStringLiteral("Готово"), w->PanMailInfo->x(), false},
                        {w->PanMailInfo, QStringLiteral("Новых писем:0"), w->PanMailInfo->width(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE((c.panel->objectName() + u' ' + c.text.left(20)).toStdString());
    c.panel->setText(c.text);
    // the panel alone, without the controls placed on it
    QImage img(c.panel->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before the panel is drawn on it.
    img.fill(Qt::transparent);
    c.panel->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    auto* p = static_cast<StatusPanel*>(c.panel);
    const QString shown = p->shownText();
    EXPECT_LE(c.panel->fontMetrics().horizontalAdvance(shown), c.right);
    EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.cut) << shown.toStdString();
    EXPECT_EQ(c.panel->toolTip(), c.cut ? c.text : QString());
    // The top right pixel serves as the background colour, and any pixel from the text's limit to
    // the right edge that differs from it counts as ink. For the mail panel the limit is its full
    // width, so no columns remain and the width check above decides.
    const QColor ground = img.pixelColor(img.width() - 1, 0);
    int inked = 0;
    for (int x = c.right; x < img.width(); ++x)
      for (int y = 0; y < img.height(); ++y) inked += img.pixelColor(x, y) != ground;
    EXPECT_EQ(inked, 0);
  }
  // the window keeps its size however long the status text
  EXPECT_EQ(w->size(), QSize(1250, 748));
}
