// Russian texts for Qt's widget file dialog: every text Qt puts into it through its own
// translation (tool buttons, labels, the list's and the side bar's context menus, the
// questions it asks, the name of a new folder), the buttons of its questions and the
// name field's edit menu. Qt's Russian translation lacks some of these and may be
// missing altogether; this table is consulted before it.
#include <QCoreApplication>
#include <QHash>
#include <QTranslator>

#include "app/FileDialogUi.h"

namespace tv {
namespace {

// One entry of the table. The context is the name under which Qt's code asks for the text, usually
// a class, and the source is Qt's English text exactly as written there, with its "&", line breaks
// and "%1". A source that differs by one character is not found, which is why "&Open" and "Open"
// have an entry each.
struct Text {
  const char* context;
  const char* source;
  const char* russian;
};

// Entries are told apart by context and source together, so "Folder" is listed again for each
// context that asks for it. A "%1" has to stay in the Russian text, since Qt puts the name there,
// and "Show " keeps its trailing blank because a column name follows it. QLineEdit and
// QPlatformTheme are not limited to file dialogs: changing their entries also changes edit menus
// and standard buttons elsewhere in the program.
constexpr Text kTexts[] = {
    // the dialog's own widgets
    {"QFileDialog", "Look in:", "Папка:"},
    {"QFileDialog", "Back", "Назад"},
    {"QFileDialog", "Go back", "Вернуться назад"},
    {"QFileDialog", "Forward", "Вперед"},
    {"QFileDialog", "Go forward", "Перейти вперед"},
    {"QFileDialog", "Parent Directory", "Вверх"},
    {"QFileDialog", "Go to the parent directory", "Перейти в папку выше"},
    {"QFileDialog", "Create New Folder", "Новая папка"},
    {"QFileDialog", "Create a New Folder", "Создать новую папку"},
    {"QFileDialog", "List View", "Список"},
    {"QFileDialog", "Change to list view mode", "Показать списком"},
    {"QFileDialog", "Detail View", "Таблица"},
    {"QFileDialog", "Change to detail view mode", "Показать таблицей с подробностями"},
    {"QFileDialog", "Sidebar", "Места"},
    {"QFileDialog", "List of places and bookmarks", "Места и закладки"},
    {"QFileDialog", "Files", "Файлы"},
    {"QFileDialog", "Files of type:", "Тип файлов:"},
    {"QFileDialog", "File &name:", "Имя файла:"},
    {"QFileDialog", "File name:", "Имя файла:"},
    {"QFileDialog", "Directory:", "Папка:"},
    {"QFileDialog", "&Open", "Открыть"},
    {"QFileDialog", "&Save", "Сохранить"},
    {"QFileDialog", "&Choose", "Выбрать"},
    {"QFileDialog", "Open", "Открыть"},
    {"QFileDialog", "Save As", "Сохранить как"},
    {"QFileDialog", "Find Directory", "Выбор папки"},
    {"QFileDialog", "All Files (*)", "Все файлы (*)"},
    {"QFileDialog", "Directories", "Папки"},
    {"QFileDialog", "Recent Places", "Недавние места"},
    {"QFileDialog", "Show ", "Показать столбец "},
    // the list's context menu and the side bar's
    {"QFileDialog", "&Rename", "&Переименовать"},
    {"QFileDialog", "&Delete", "&Удалить"},
    {"QFileDialog", "Show &hidden files", "Показывать &скрытые файлы"},
    {"QFileDialog", "&New Folder", "&Новая папка"},
    {"QFileDialog", "New Folder", "Новая папка"},
    {"QFileDialog", "Remove", "Убрать из списка"},
    // its questions and refusals
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "Файл %1 уже есть.\nЗаменить его?"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "Удалить «%1»?"},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
     "«%1» защищен от записи.\nВсе равно удалить?"},
    {"QFileDialog", "Could not delete directory.", "Не удалось удалить папку."},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
     "%1\nФайл не найден.\nПроверьте имя файла."},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     "%1\nПапка не найдена.\nПроверьте имя папки."},
    {"QFileDialog", "Invalid filename", "Недопустимое имя файла"},
    {"QFileDialog",
     "<b>The name \"%1\" cannot be used.</b><p>Try using another name, with fewer characters or no "
     "punctuation marks.",
     "<b>Имя «%1» использовать нельзя.</b><p>Выберите другое имя, короче или без знаков препинания."},
    {"QFileDialog", "Unknown", "Неизвестно"},
    {"QFileDialog", "Folder", "Папка"},
    {"QFileDialog", "File", "Файл"},
    {"QFileDialog", "Drive", "Диск"},
    // the file model behind the list and the side bar
    {"QFileSystemModel", "Name", "Имя"},
    {"QFileSystemModel", "Size", "Размер"},
    {"QFileSystemModel", "Type", "Тип"},
    {"QFileSystemModel", "Kind", "Тип"},
    {"QFileSystemModel", "Date Modified", "Изменен"},
    {"QFileSystemModel", "Computer", "Компьютер"},
    {"QFileSystemModel", "My Computer", "Компьютер"},
    {"QFileSystemModel", "Invalid filename", "Недопустимое имя файла"},
    {"QFileSystemModel",
     "<b>The name \"%1\" cannot be used.</b><p>Try using another name, with fewer characters or no "
     "punctuation marks.",
     "<b>Имя «%1» использовать нельзя.</b><p>Выберите другое имя, короче или без знаков препинания."},
    {"QAbstractFileIconProvider", "Folder", "Папка"},
    {"QAbstractFileIconProvider", "File", "Файл"},
    {"QAbstractFileIconProvider", "Drive", "Диск"},
    {"QAbstractFileIconProvider", "Unknown", "Неизвестно"},
    {"QFileIconProvider", "Folder", "Папка"},
    {"QFileIconProvider", "File", "Файл"},
    {"QFileIconProvider", "Drive", "Диск"},
    {"QFileIconProvider", "Unknown", "Неизвестно"},
    // the buttons of its questions
    {"QPlatformTheme", "OK", "ОК"},
    {"QPlatformTheme", "Open", "Открыть"},
    {"QPlatformTheme", "Save", "Сохранить"},
    {"QPlatformTheme", "Cancel", "Отмена"},
    {"QPlatformTheme", "Close", "Закрыть"},
    {"QPlatformTheme", "&Yes", "&Да"},
    {"QPlatformTheme", "&No", "&Нет"},
    // the name field's edit menu
    {"QLineEdit", "&Undo", "&Отменить"},
    {"QLineEdit", "&Redo", "&Повторить"},
    {"QLineEdit", "Cu&t", "&Вырезать"},
    {"QLineEdit", "&Copy", "&Копировать"},
    {"QLineEdit", "&Paste", "Вст&авить"},
    {"QLineEdit", "Delete", "Удалить"},
    {"QLineEdit", "Select All", "Выделить все"},
};

// Answers Qt's lookups from kTexts instead of a loaded translation file. The table is copied into
// a hash once, so a lookup does not walk the whole list.
class FileDialogTexts : public QTranslator {
 public:
  explicit FileDialogTexts(QObject* parent) : QTranslator(parent) {
    // The zero byte cannot occur inside either C string, so it keeps the two parts of the key
    // apart: without it "AB" with "C" and "A" with "BC" would give the same key. If a pair were
    // listed twice, the later entry would win.
    for (const Text& t : kTexts)
      texts_.insert(QByteArray(t.context) + '\0' + t.source, QString::fromUtf8(t.russian));
  }
  // A QTranslator without a loaded file calls itself empty, and installTranslator does not
  // announce a language change for an empty translator.
  bool isEmpty() const override { return false; }
  // The disambiguation text and the plural count are ignored, so a source has one Russian text
  // whatever the number.
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (!context || !source) return {};
    // The key must be built just as in the constructor. A miss gives a null string, on which Qt
    // asks the next translator, so texts absent from the table can still come from Qt's own
    // translation.
    return texts_.value(QByteArray(context) + '\0' + source);
  }

 private:
  QHash<QByteArray, QString> texts_;
};

// Returns a reference so that installFileDialogTexts can both test the pointer and store the new
// translator in it.
FileDialogTexts*& installed() {
  static FileDialogTexts* t = nullptr;
  return t;
}

}  // namespace

void installFileDialogTexts() {
  QCoreApplication* app = QCoreApplication::instance();
  // Nothing is recorded without an application object, so a later call can still install the
  // texts.
  if (!app) return;
  FileDialogTexts*& t = installed();
  // Qt asks the translator installed last first. A repeated call does not move this one back to
  // the front, so Qt's own translation has to be installed before the first call.
  if (t) return;
  t = new FileDialogTexts(app);
  QCoreApplication::installTranslator(t);
}

}  // namespace tv
