#include "app/Ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/FileDialogUi.h"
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

void remember(const QString& chosen) {
  if (!chosen.isEmpty()) lastFolder() = QFileInfo(chosen).absolutePath();
}

// The file list of the dialogs in Russian whatever the desktop's language: the kind of
// an entry, its date and the column heads (Qt's own texts there follow the system
// locale, and its Russian translation lacks some of them).
class RussianFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && index.column() >= 1 && index.column() <= 3) {
      if (auto* fs = qobject_cast<QFileSystemModel*>(sourceModel())) {
        const QFileInfo info = fs->fileInfo(mapToSource(index));
        if (index.column() == 1) {  // Qt writes sizes in the system's language ("1 bytes")
          if (info.isDir()) return QString();
          static const QLocale russian(QLocale::Russian, QLocale::Russia);
          return russian.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
        }
        if (index.column() == 3)
          return info.lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        if (info.isDir()) return QStringLiteral("Папка");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл ") + suffix.toUpper();
      }
    }
    return QIdentityProxyModel::data(index, role);
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
      switch (section) {
        case 0: return QStringLiteral("Имя");
        case 1: return QStringLiteral("Размер");
        case 2: return QStringLiteral("Тип");
        case 3: return QStringLiteral("Изменен");
        default: break;
      }
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
  }
};

// The side bar: the computer, the home folder and, where they exist, Documents and the
// desktop, under Russian names. Qt names a place by its folder's name on disk (the home
// folder by the user's login) and names it again whenever the folder changes, so the
// names are put back after each of its changes.
void russianPlaces(QFileDialog& dialog) {
  QList<QUrl> urls{QUrl(QStringLiteral("file:"))};
  QHash<QString, QString> names;  // folder -> its name in the side bar
  const auto add = [&](QStandardPaths::StandardLocation where, const QString& name) {
    const QString path = QDir::cleanPath(QStandardPaths::writableLocation(where));
    if (path.isEmpty() || !QFileInfo(path).isDir() || names.contains(path)) return;
    urls << QUrl::fromLocalFile(path);
    names.insert(path, name);
  };
  add(QStandardPaths::HomeLocation, QStringLiteral("Домашняя папка"));
  add(QStandardPaths::DocumentsLocation, QStringLiteral("Документы"));
  add(QStandardPaths::DesktopLocation, QStringLiteral("Рабочий стол"));
  dialog.setSidebarUrls(urls);
  auto* side = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
  QAbstractItemModel* model = side ? side->model() : nullptr;
  if (!model) return;
  constexpr int kUrlRole = Qt::UserRole + 1;  // where the side bar keeps an entry's folder
  const auto rename = [model, names] {
    for (int r = 0; r < model->rowCount(); ++r) {
      const QModelIndex i = model->index(r, 0);
      const QString name = names.value(QDir::cleanPath(i.data(kUrlRole).toUrl().toLocalFile()));
      if (!name.isEmpty() && i.data().toString() != name) model->setData(i, name);
    }
  };
  rename();
  QObject::connect(model, &QAbstractItemModel::dataChanged, side, rename);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, side, rename);
}

// Runs one file dialog; the chosen paths, none when cancelled.
QStringList runFileDialog(QWidget* owner, const QString& title, const QString& folder, const QString& name,
                          const QString& filter, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept,
                          const QString& selectedFilter = QString()) {
  installFileDialogTexts();  // before the dialog sets its texts
  QFileDialog dialog(owner, title);
  prepareFileDialog(dialog, mode, accept);
  dialog.setDirectory(folder);
  if (!filter.isEmpty()) dialog.setNameFilters(filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts));
  if (!selectedFilter.isEmpty()) dialog.selectNameFilter(selectedFilter);
  dialog.selectFile(name);  // empty: the name field stays empty
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}
}  // namespace

QString fileDialogStartFolder(const QString& asked, const QString& documents) {
  if (!asked.isEmpty() && QFileInfo(asked).isDir()) return asked;
  if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir()) return lastFolder();
  // a desktop without a Documents folder: the home folder, never a name that is not there
  return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void prepareFileDialog(QFileDialog& dialog, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept) {
  installFileDialogTexts();
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // Qt set the dialog's texts when it was made; a dialog made before the Russian texts
  // were in place takes them now.
  QEvent retranslate(QEvent::LanguageChange);
  QCoreApplication::sendEvent(&dialog, &retranslate);
  dialog.setFileMode(mode);
  dialog.setAcceptMode(accept);
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setProxyModel(new RussianFileColumns(&dialog));
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
  dialog.setLabelText(QFileDialog::FileName, mode == QFileDialog::Directory ? QStringLiteral("Папка:")
                                                                             : QStringLiteral("Имя файла:"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
  dialog.setLabelText(QFileDialog::Accept, accept == QFileDialog::AcceptSave ? QStringLiteral("Сохранить")
                                            : mode == QFileDialog::Directory ? QStringLiteral("Выбрать")
                                                                               : QStringLiteral("Открыть"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
  russianPlaces(dialog);
}

namespace {
QString documentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
}  // namespace

QString UiSource::chooseOpenFile(QWidget* owner, const QString& title, const QString& folder,
                                 const QString& filter) {
  const QString path = runFileDialog(owner, title, fileDialogStartFolder(folder, documentsFolder()), QString(),
                                     filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen)
                           .value(0);
  remember(path);
  return path;
}

QString UiSource::chooseOpenFileFiltered(QWidget* owner, const QString& title, const QString& folder,
                                         const QString& filter, const QString& selectedFilter) {
  const QString path = runFileDialog(owner, title, fileDialogStartFolder(folder, documentsFolder()), QString(),
                                     filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, selectedFilter)
                           .value(0);
  remember(path);
  return path;
}

QString UiSource::chooseFolder(QWidget* owner, const QString& title, const QString& folder) {
  const QString path = runFileDialog(owner, title, fileDialogStartFolder(folder, documentsFolder()), QString(),
                                     QString(), QFileDialog::Directory, QFileDialog::AcceptOpen)
                           .value(0);
  if (!path.isEmpty()) lastFolder() = path;
  return path;
}

QString UiSource::chooseSaveFile(QWidget* owner, const QString& title, const QString& suggested,
                                 const QString& filter) {
  // a bare file name is offered in the start folder
  QString folder, name = suggested;
  if (suggested.contains(u'/')) {
    folder = QFileInfo(suggested).absolutePath();
    name = QFileInfo(suggested).fileName();
  }
  const QString path = runFileDialog(owner, title, fileDialogStartFolder(folder, documentsFolder()), name, filter,
                                     QFileDialog::AnyFile, QFileDialog::AcceptSave)
                           .value(0);
  remember(path);
  return path;
}

QStringList UiSource::chooseOpenFiles(QWidget* owner, const QString& title, const QString& folder,
                                      const QString& filter) {
  const QStringList paths = runFileDialog(owner, title, fileDialogStartFolder(folder, documentsFolder()),
                                          QString(), filter, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
  if (!paths.isEmpty()) remember(paths.first());
  return paths;
}

bool UiSource::openFile(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

bool UiSource::openUrl(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

// On the main window's tray icon; nothing while the icon is not in the tray.
void UiSource::balloon(const QString& title, const QString& text) { showTrayBalloon(title, text); }

}  // namespace tv
