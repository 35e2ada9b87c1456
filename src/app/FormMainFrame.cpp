// The main window's message table and the frame that every tab shares: the status
// line, the pop-up notice, the service lamp, the tray, the keyboard shortcuts, the
// screenshot and the switch between tabs.
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <functional>
#include <stdexcept>

#include "app/Directories.h"
#include "app/EventHooks.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/Guard.h"
#include "app/PostClientLists.h"
#include "app/ServiceWait.h"
#include "app/Shape.h"
#include "app/ShellGlobals.h"
#include "app/Tray.h"
#include "app/Ui.h"
#include "app/WindowThread.h"
#include "app/Windows.h"
#include "app/WorkstationIdentity.h"
#include "common/SafeFile.h"
#include "common/Seams.h"

namespace {

// Mouse messages of the tray icon's callback (message 1035).
constexpr qint64 kLeftButtonUp = 0x0202;
constexpr qint64 kLeftButtonDblClk = 0x0203;
constexpr qint64 kRightButtonUp = 0x0205;

// Tray limits: the tip, the balloon's title and its text.
constexpr int kTipMax = 127;
constexpr int kBalloonTitleMax = 63;
constexpr int kBalloonTextMax = 255;

// A tool tip that never renders a text from outside as HTML.
QString plainTip(const QString& text) {
  return Qt::mightBeRichText(text) ? QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>") : text;
}

// The pictures of the grid image list (48 x 48): 0 and 1 the agreed-price marks, 2 and
// 3 a collapsed and an expanded tree row, 4 and 5 a user on line and off line.
QImage gridPicture(int index) {
  QImage img(48, 48, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case 0:  // cross
      p.setPen(QPen(QColor(200, 30, 30), 8, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(10, 10, 38, 38);
      p.drawLine(38, 10, 10, 38);
      break;
    case 1:  // tick
      p.setPen(QPen(QColor(20, 150, 40), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygon({QPoint(8, 26), QPoint(20, 38), QPoint(40, 10)}));
      break;
    case 2:  // plus in a box
    case 3:  // minus in a box
      p.setPen(QPen(Qt::darkGray, 3));
      p.setBrush(Qt::white);
      p.drawRect(6, 6, 36, 36);
      p.setPen(QPen(Qt::black, 5));
      p.drawLine(14, 24, 34, 24);
      if (index == 2) p.drawLine(24, 14, 24, 34);
      break;
    case 4:
    case 5:
      p.setPen(QPen(Qt::darkGray, 2));
      p.setBrush(index == 4 ? QColor(50, 205, 50) : QColor(170, 170, 170));
      p.drawEllipse(6, 6, 36, 36);
      break;
  }
  return img;
}

QIcon applicationIcon() {
  if (!qApp->windowIcon().isNull()) return qApp->windowIcon();
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 90, 160));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(1, 1, 30, 30, 6, 6);
  p.setPen(Qt::white);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(22);
  f.setBold(true);
  p.setFont(f);
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("T"));
  p.end();
  return QIcon(pm);
}

bool onWindowThread(const QObject* o) { return QThread::currentThread() == o->thread(); }

}  // namespace

namespace tv {

bool TraySource::available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TraySource::setIconVisible(QSystemTrayIcon* icon, bool visible) {
  if (icon) icon->setVisible(visible);
}

void showTrayBalloon(const QString& title, const QString& text) {
  TFormMain* w = windows().FormMain;
  if (!w) return;
  if (!onWindowThread(w)) {
    QMetaObject::invokeMethod(w, [title, text] { showTrayBalloon(title, text); }, Qt::QueuedConnection);
    return;
  }
  if (w->TrayIcon && w->tray_in) w->TrayIcon->showMessage(title, text, QSystemTrayIcon::Information, 1000);
}

}  // namespace tv

void TFormMain::dispatch(const tv::WindowMessage& m) {
  TV_WINDOW_THREAD();
  using namespace tv;
  switch (m.number) {
    case kMsgSetProgressPos: SetProgressPos(m.value); break;
    case kMsgSetProgressMax: SetProgressMax(m.value); break;
    case kMsgShowMess: ShowMess(m.text); break;
    case kMsgShowInfo: ShowInfo(m.text); break;
    case kMsgShowMainInfo: ShowMainInfo(m.text); break;
    case kMsgIconMouse: IconMouse(m.value); break;
    case kMsgGridInfo: GridInfo(m.text); break;
    case kMsgAddWords: AddWords(m.text); break;
    case kMsgAddComboZavod: AddComboZavod(m.text); break;
    case kMsgAddComboTrend: AddComboTrend(m.text); break;
    case kMsgSetProgressPos2: SetProgressPos2(m.value); break;
    case kMsgSetProgressMax2: SetProgressMax2(m.value); break;
    case kMsgSetProgressStop2: SetProgressStop2(m.value); break;
    case kMsgMyPingInfo: MyPingInfo(m.text); break;
    case kMsgCntTech: CntTech(m.text); break;
    case kMsgItsGrid: ItsGrid(m.text); break;
    case kMsgListUserGrid: ListUserGrid(m.text); break;
    case kMsgMyLoadMessUser: MyLoadMessUser(m.text); break;
    case kMsgLoadAllMessUser: LoadAllMessUser(m.text); break;
    case kMsgNewMessUser: NewMessUser(m.text); break;
    case kMsgNewMessHead: NewMessHead(); break;
    default: break;  // a number without a handler is ignored
  }
}

// ---- set-up -------------------------------------------------------------------------

void TFormMain::buildFrameFeatures() {
  TV_WINDOW_THREAD();
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(13);
  setFont(f);
  setWindowIcon(applicationIcon());
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());

  // Texts on the status line come from workers and the service: never HTML.
  PanelInfo->setTextFormat(Qt::PlainText);
  PanMailInfo->setTextFormat(Qt::PlainText);

  // Keyboard shortcuts. They act while the program is the active application, as
  // the keys always did, without taking the combinations from other programs.
  const QList<QKeySequence> keys[] = {
      {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Enter)},
  };
  for (int i = 0; i < 8; ++i) {
    auto* sc = new QShortcut(this);
    sc->setObjectName(QStringLiteral("Hotkey%1").arg(11 + i));
    sc->setKeys(keys[i]);
    sc->setContext(Qt::ApplicationShortcut);
    sc->setAutoRepeat(false);
    const int id = i + 1;
    connect(sc, &QShortcut::activated, this, [this, id] { tv::runGuarded(this, [this, id] { WMHotKey(id); }); });
    HotKeys.append(sc);
  }

  // The tray menu.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  QAction* n3 = PopupMenu1->addAction(QStringLiteral("Проверить почту"));
  n3->setObjectName(QStringLiteral("N3"));
  connect(n3, &QAction::triggered, this, [this] { tv::runGuarded(this, [this] { N3Click(); }); });
  PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N2"));
  QAction* n1 = PopupMenu1->addAction(QStringLiteral("Выход"));
  n1->setObjectName(QStringLiteral("N1"));
  connect(n1, &QAction::triggered, this, [this] { tv::runGuarded(this, [this] { N1Click(); }); });

  // A double click on the status line, a press on the lamp.
  tv::onEvent(PanelInfo, this, [this](QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick) tv::runGuarded(this, [this] { PanelInfoDblClick(); });
    return false;
  });
  tv::onEvent(Shape1, this, [this](QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) tv::runGuarded(this, [this] { Shape1MouseDown(); });
    return false;
  });

  // The work space is read again before the user's change of tab shows the new page.
  QTabBar* bar = MainPage->tabBar();
  tv::onEvent(bar, this, [this, bar](QEvent* e) {
    bool changing = false;
    if (e->type() == QEvent::MouseButtonPress) {
      auto* me = static_cast<QMouseEvent*>(e);
      const int index = bar->tabAt(me->position().toPoint());
      changing = me->button() == Qt::LeftButton && index >= 0 && index != bar->currentIndex() &&
                 bar->isTabEnabled(index);
    } else if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      changing = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
                 key == Qt::Key_Home || key == Qt::Key_End;
    } else if (e->type() == QEvent::Wheel) {
      changing = true;
    }
    if (changing) tv::runGuarded(this, [this] { MainPageChanging(); });
    return false;
  });
  tv::onEvent(MainPage, this, [this](QEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    const bool ctrl = ke->modifiers() & Qt::ControlModifier;
    if (ctrl && (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab || ke->key() == Qt::Key_PageUp ||
                 ke->key() == Qt::Key_PageDown))
      tv::runGuarded(this, [this] { MainPageChanging(); });
    return false;
  });

  // Minimising and restoring the window: the tray.
  tv::onEvent(this, this, [this](QEvent* e) {
    if (e->type() == QEvent::WindowStateChange) {
      const auto* se = static_cast<QWindowStateChangeEvent*>(e);
      const bool was = se->oldState() & Qt::WindowMinimized;
      const bool is = windowState() & Qt::WindowMinimized;
      if (was != is) tv::runGuarded(this, [this, is] { ControlWindow(is); });
    }
    return false;
  });

  installDropHandling();
}

// ---- status line and progress -------------------------------------------------------

void TFormMain::SetProgressPos(qint64 position) {
  TV_WINDOW_THREAD();
  ProgressBar1->setVisible(true);
  ProgressBar1->setValue(static_cast<int>(position));
}

void TFormMain::SetProgressMax(qint64 maximum) {
  TV_WINDOW_THREAD();
  ProgressBar1->setMaximum(static_cast<int>(maximum));
}

void TFormMain::ShowMess(const QString& text) { ShowMyMess(text); }

void TFormMain::ShowInfo(const QString& text) {
  TV_WINDOW_THREAD();
  PanMailInfo->setText(text);
}

void TFormMain::ShowMainInfo(const QString& text) {
  TV_WINDOW_THREAD();
  PanelInfo->setText(text);
}

void TFormMain::PanelInfoDblClick() {
  TV_WINDOW_THREAD();
  const auto& log = tv::shell().start.LogSync;
  if (!log.isEmpty()) tv::Ui::inform(log.text(), QString(), tv::UiIcon::None, this);
}

// ---- service lamp ---------------------------------------------------------------------

// The lamp is green only for the exact text of a working service.
void TFormMain::MyPingInfo(const QString& text) {
  TV_WINDOW_THREAD();
  Shape1->setToolTip(plainTip(text));
  Shape1->setBrushColor(text == QStringLiteral("Server work Ок") ? QColor(Qt::green) : QColor(Qt::red));
}

void TFormMain::Shape1MouseDown() {
  TV_WINDOW_THREAD();
  Shape1->setVisible(true);
  PingMyServer();
}

// ---- pop-up notice --------------------------------------------------------------------

void TFormMain::ShowMyMess(const QString& text) {
  if (!onWindowThread(this)) {
    tv::sendMessage(tv::Target::Main, tv::kMsgShowMess, text);
    return;
  }
  delete FPictHintWindow;
  FPictHintWindow = nullptr;
  try {
    const QRect outer = frameGeometry();
    auto* hint = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    hint->setObjectName(QStringLiteral("FPictHintWindow"));
    hint->setAttribute(Qt::WA_ShowWithoutActivating);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hint->setMargin(4);
    hint->setFrameShape(QFrame::Box);
    hint->setAutoFillBackground(true);
    hint->setBackgroundRole(QPalette::ToolTipBase);
    hint->setForegroundRole(QPalette::ToolTipText);
    hint->setText(text);
    // at least its old 60 pixels, and as tall as its lines need; its bottom stays put
    const int height = std::max(60, hint->heightForWidth(200));
    hint->setGeometry(outer.x() + outer.width() - 210, outer.y() + outer.height() - 10 - height, 200, height);
    FPictHintWindow = hint;
    hint->show();
  } catch (...) {
    tv::Ui::inform(QStringLiteral("Ошибка:") + tv::currentErrorText(std::current_exception()), QString(),
                   tv::UiIcon::None, this);
  }
  // A running timer keeps its rhythm.
  if (!Timer3->isActive()) Timer3->start();
}

// Each tick hides the notice; the timer stops after its second tick.
void TFormMain::Timer3Timer() {
  TV_WINDOW_THREAD();
  auto& cnl = tv::shell().start.cnl;
  ++cnl;
  delete FPictHintWindow;
  FPictHintWindow = nullptr;
  if (cnl >= 2) {
    cnl = 0;
    Timer3->stop();
  }
}

// ---- tray -----------------------------------------------------------------------------

void TFormMain::IcnTray(int n, const QString& tip, const QString& title, const QString& text) {
  if (!onWindowThread(this)) {
    QMetaObject::invokeMethod(this, [this, n, tip, title, text] { IcnTray(n, tip, title, text); },
                              Qt::QueuedConnection);
    return;
  }
  switch (n) {
    case 1:
      if (!TrayIcon) {
        TrayIcon = new QSystemTrayIcon(windowIcon(), this);
        TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
        connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
          qint64 mouse = 0;
          if (reason == QSystemTrayIcon::Trigger) mouse = kLeftButtonUp;
          else if (reason == QSystemTrayIcon::DoubleClick) mouse = kLeftButtonDblClk;
          else if (reason == QSystemTrayIcon::Context) mouse = kRightButtonUp;
          tv::runGuarded(this, [this, mouse] { IconMouse(mouse); });
        });
      }
      TrayIcon->setToolTip(tip.left(kTipMax));
      tv::Tray::setIconVisible(TrayIcon, true);
      tray_in = true;
      break;
    case 2:
      if (TrayIcon) tv::Tray::setIconVisible(TrayIcon, false);
      tray_in = false;
      break;
    case 3:
      // A balloon shows only while the icon is in the tray.
      if (tray_in) tv::Ui::balloon(title.left(kBalloonTitleMax), text.left(kBalloonTextMax));
      break;
    default: break;
  }
}

// Minimised: into the tray where the desktop has one (hidden from the task bar in
// tray-only mode). Restored: the icon goes, unless the window lives in the tray.
void TFormMain::ControlWindow(bool minimised) {
  TV_WINDOW_THREAD();
  const bool trayOnly = tv::shell().settings.tray_only_true != 0;
  if (minimised) {
    if (!tv::Tray::available()) return;  // a plain minimise
    IcnTray(1, tv::shell().start.global_name, QString(), QString());
    if (trayOnly) QTimer::singleShot(0, this, [this] { hide(); });
  } else if (!trayOnly && tray_in) {
    IcnTray(2, QString(), QString(), QString());
  }
}

void TFormMain::IconMouse(qint64 mouseEvent) {
  TV_WINDOW_THREAD();
  switch (mouseEvent) {
    case kLeftButtonUp:
    case kLeftButtonDblClk:
      IcnTray(2, QString(), QString(), QString());
      showNormal();
      raise();
      activateWindow();
      break;
    case kRightButtonUp:
      activateWindow();
      PopupMenu1->popup(QCursor::pos());
      break;
    default: break;
  }
}

void TFormMain::N1Click() {
  TV_WINDOW_THREAD();
  close();
}

// ---- keyboard shortcuts ---------------------------------------------------------------

namespace {

struct Toggle {
  int* flag;
  const char* box;  // its check box on the client tab, or none
  const char* off;
  const char* on;
};

}  // namespace

void TFormMain::WMHotKey(int id) {
  TV_WINDOW_THREAD();
  auto& s = tv::shell().settings;
  auto notice = [](const QString& text) { tv::sendMessage(tv::Target::Main, tv::kMsgShowMess, text); };
  auto toggle = [&](const Toggle& t) {
    const bool wasOn = *t.flag != 0;
    *t.flag = wasOn ? 0 : 1;
    // As with a click by the user: the box's handler runs when its state changes.
    if (t.box)
      if (auto* box = findChild<QAbstractButton*>(QString::fromLatin1(t.box))) box->setChecked(!wasOn);
    notice(QString::fromUtf8(wasOn ? t.off : t.on));
  };
  switch (id) {
    case 1:
      SpeedButton8Click();
      if (TFormInst* inst = tv::windows().FormInst)
        if (inst->Settings) inst->PageControl1->setCurrentWidget(inst->Settings);
      break;
    case 2: toggle({&s.rsk_true_read, "CBRsk", "RSK отключен!", "RSK включен!"}); break;
    case 3: toggle({&s.its_true_read, "CKBIts", "ITS2 отключен!", "ITS2 включен!"}); break;
    case 4: toggle({&s.tnved_name_true, nullptr, "Не различать наименования!", "Различать по наименованию!"}); break;
    case 5:
      ScreenSH();
      notice(QStringLiteral("Скриншот ошибки сделан!"));
      break;
    case 6: toggle({&s.analiz_true, nullptr, "Анализ ITS2 отключен!", "Анализ ITS2 включен!"}); break;
    case 7:
      toggle({&s.all_its_true_read, "CBDiffIts", "Сравнение по постам ITS отключен!",
              "Сравнение по постам ITS включено!"});
      break;
    case 8: {
      auto* process = findChild<QAbstractButton*>(QStringLiteral("ProcessBut"));
      if (process && process->isEnabled()) {
        process->click();
        notice(QStringLiteral("Выполняется обработка файла!"));
      } else {
        notice(QStringLiteral("Не все поля выбраны для обработки!"));
      }
      break;
    }
    default: break;
  }
}

// ---- screenshot -----------------------------------------------------------------------

// The whole primary screen as a JPEG (quality 100) in the data folder's "Error"
// sub-folder, named by the time down to the millisecond. A folder that is missing is
// an error: the shot is not saved.
void TFormMain::ScreenSH() {
  TV_WINDOW_THREAD();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) throw std::runtime_error("Нет экрана для снимка");
  const QRect area = screen->geometry();
  QImage shot = screen->grabWindow(0, 0, 0, area.width(), area.height()).toImage();
  if (shot.isNull()) {
    // A window system that gives no picture of the whole screen: the program's own
    // windows where they stand.
    shot = QImage(area.size(), QImage::Format_RGB32);
    shot.fill(Qt::black);
    QPainter p(&shot);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !w->isMinimized()) p.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
  }
  const QString folder = tv::dataFolder(tv::shell().start.pathuser) + QStringLiteral("/Error/");
  const QString name = folder + tv::Clock::now().toString(QStringLiteral("yyyyMMddHHmmsszzz")) +
                       QStringLiteral("_screenshot.jpg");
  QByteArray jpg;
  QBuffer buffer(&jpg);
  // the start-up makes the Error folder; without it the shot is refused, as it was
  if (!buffer.open(QIODevice::WriteOnly) || !shot.save(&buffer, "JPG", 100) ||
      !tv::safefile::writeAtomic(name, jpg, tv::safefile::kPrivateFile))
    throw std::runtime_error(QStringLiteral("Не удалось сохранить снимок экрана: %1").arg(name).toStdString());
}

// ---- pictures, rich text ----------------------------------------------------------------

void TFormMain::LoadImage() {
  TV_WINDOW_THREAD();
  auto scaled = [](int index, int size) {
    return gridPicture(index)
        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
  };
  IconGrid = scaled(1, 18);
  IconGrid2 = scaled(0, 18);
  OpenGrid = scaled(3, 17);
  CloseGrid = scaled(2, 17);
  OnLime = scaled(4, 14);
  NotOnLime = scaled(5, 14);
}

void TFormMain::AddColorText(QTextEdit* edit, const QString& text, const QColor& color) {
  TV_WINDOW_THREAD();
  if (!edit) return;
  QTextCursor c = edit->textCursor();
  QTextCharFormat f;
  f.setForeground(color);
  c.mergeCharFormat(f);
  c.insertText(text, c.charFormat());
  edit->setTextCursor(c);
  QTextCharFormat black;
  black.setForeground(QColor(Qt::black));
  edit->mergeCurrentCharFormat(black);
}

// ---- toolbar, tabs, timers --------------------------------------------------------------

// "Инструменты": the tools window opens for work on its first page, with its lists
// loaded afresh, without blocking the main window. It shows at once; the lists load
// behind it with the wait in its status panel (app/ServiceWait.h), and a second press
// while they load does nothing.
void TFormMain::SpeedButton8Click() {
  TV_WINDOW_THREAD();
  TFormInst* inst = tv::windows().FormInst;
  if (!inst || tv::waitingOnWorker()) return;
  inst->PageControl1->setTabEnabled(0, true);
  inst->PageControl1->setTabEnabled(1, true);
  inst->SpeedButton4->setEnabled(false);
  inst->SpeedButton6->setEnabled(false);
  // the pages filled from local data first, so that nothing the user starts to edit
  // during the loads is overwritten after them
  inst->FillSettingsPage();
  tv::dirs().vubor = 0;  // a double click in the lists edits the entry
  inst->ReadShablonList();
  inst->ChekEmailSetting();
  inst->PageControl1->setCurrentIndex(0);
  inst->show();
  inst->raise();
  inst->ReadShablonListServer();
  inst->ReadClients();
  inst->ReadPost();
  inst->WriteGridClient();
  // the user may have turned to the posts page meanwhile: it shows the fresh list
  if (inst->PageControl1->currentWidget() == inst->TabSheet2) inst->TabSheet2Show();
  inst->ReloadClientsAndPost();
  if (tv::listsRefills().LoadPreCombo) tv::listsRefills().LoadPreCombo();
  inst->ReadAllComp();
}

void TFormMain::MainPageChanging() {
  TV_WINDOW_THREAD();
  ReadWorkSpace();
  ActiveWorkSpace();
}

void TFormMain::Timer2Timer() {
  TV_WINDOW_THREAD();
  if (TFormInst* inst = tv::windows().FormInst) inst->LoadMailButClick();
}

void TFormMain::TimerVersionTimer() { LookVer(); }
