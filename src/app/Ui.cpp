#include "app/Ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Tray.h"

namespace tv {
namespace {

QMessageBox::Icon toIcon(UiIcon icon) {
  switch (icon) {
    case UiIcon::Information:
      return QMessageBox::Information;
    case UiIcon::Warning:
      return QMessageBox::Warning;
    case UiIcon::Error:
      return QMessageBox::Critical;
    case UiIcon::Question:
      return QMessageBox::Question;
    case UiIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// From this many lines on a text is shown in a scrolling box instead of a message box,
// which would grow past the screen.
constexpr int kScrollingLines = 25;

}  // namespace

void UiSource::inform(QWidget* owner, const QString& title, const QString& text, UiIcon icon) {
  const QString caption = title.isEmpty() ? QApplication::applicationDisplayName() : title;
  if (text.count(u'\n') >= kScrollingLines) {
    // A long text (the start-up log) scrolls in a box that fits the screen.
    QDialog box(owner);
    box.setObjectName(QStringLiteral("LongTextBox"));
    box.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&box);
    auto* view = new QPlainTextEdit(&box);
    view->setObjectName(QStringLiteral("LongText"));
    view->setReadOnly(true);
    view->setPlainText(text);
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    box.resize(std::min(room.width() * 2 / 3, 720), std::min(room.height() * 2 / 3, 560));
    box.exec();
    return;
  }
  QMessageBox box(toIcon(icon), caption, text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);  // texts from the service or from mail are never HTML
  box.exec();
}

int UiSource::ask(QWidget* owner, const QString& title, const QString& text, UiIcon icon, int buttons,
                  int defaultButton) {
  QMessageBox box(toIcon(icon), title, text, QMessageBox::NoButton, owner);
  box.setTextFormat(Qt::PlainText);
  const std::pair<int, QMessageBox::StandardButton> map[] = {{UiOk, QMessageBox::Ok},
                                                             {UiCancel, QMessageBox::Cancel},
                                                             {UiYes, QMessageBox::Yes},
                                                             {UiNo, QMessageBox::No}};
  for (auto [ours, qt] : map) {
    if (buttons & ours) {
      QPushButton* b = box.addButton(qt);
      if (ours == defaultButton) box.setDefaultButton(b);
    }
  }
  const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  for (auto [ours, qt] : map)
    if (qt == pressed) return ours;
  return (buttons & UiCancel) ? UiCancel : (buttons & UiNo) ? UiNo : UiOk;
}

namespace {
// The folder the file dialogs start in: the one last used, at first the user's Documents
// folder (never the process's working folder).
QString& lastFolder() {
  static QString folder;
  return folder;
}

QString startFolder(const QString& asked) {
  if (!asked.isEmpty()) return asked;
  if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir()) return lastFolder();
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void remember(const QString& chosen) {
  if (!chosen.isEmpty()) lastFolder() = QFileInfo(chosen).absolutePath();
}
}  // namespace

QString UiSource::chooseOpenFile(QWidget* owner, const QString& title, const QString& folder,
                                 const QString& filter) {
  const QString path = QFileDialog::getOpenFileName(owner, title, startFolder(folder), filter);
  remember(path);
  return path;
}

QString UiSource::chooseOpenFileFiltered(QWidget* owner, const QString& title, const QString& folder,
                                         const QString& filter, const QString& selectedFilter) {
  QString selected = selectedFilter;
  const QString path = QFileDialog::getOpenFileName(owner, title, startFolder(folder), filter, &selected);
  remember(path);
  return path;
}

QString UiSource::chooseFolder(QWidget* owner, const QString& title, const QString& folder) {
  const QString path = QFileDialog::getExistingDirectory(owner, title, startFolder(folder));
  if (!path.isEmpty()) lastFolder() = path;
  return path;
}

QString UiSource::chooseSaveFile(QWidget* owner, const QString& title, const QString& suggested,
                                 const QString& filter) {
  // a bare file name is offered in the start folder
  QString start = suggested;
  if (suggested.isEmpty() || !suggested.contains(u'/'))
    start = QDir(startFolder(QString())).filePath(suggested);
  const QString path = QFileDialog::getSaveFileName(owner, title, start, filter);
  remember(path);
  return path;
}

QStringList UiSource::chooseOpenFiles(QWidget* owner, const QString& title, const QString& folder,
                                      const QString& filter) {
  return QFileDialog::getOpenFileNames(owner, title, folder, filter);
}

bool UiSource::openFile(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

bool UiSource::openUrl(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

// On the main window's tray icon; nothing while the icon is not in the tray.
void UiSource::balloon(const QString& title, const QString& text) { showTrayBalloon(title, text); }

}  // namespace tv
