#include "app/Ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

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

}  // namespace

void UiSource::inform(QWidget* owner, const QString& title, const QString& text, UiIcon icon) {
  QMessageBox box(toIcon(icon), title.isEmpty() ? QApplication::applicationDisplayName() : title, text,
                  QMessageBox::Ok, owner);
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
