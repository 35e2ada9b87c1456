#pragma once
// Everything the program shows or asks outside its own windows goes through here:
// message boxes, questions, file choosers, opening a file with the desktop's
// application, tray balloons. Tests install a UiSource of their own (ScopedSeam) that
// answers and records.
#include <QString>
#include <QStringList>

#include "common/Seams.h"

class QWidget;

namespace tv {

enum class UiIcon { None, Information, Warning, Error, Question };

// Buttons of a question, as bit flags; ask() returns the one pressed.
enum UiButton : int {
  UiOk = 0x1,
  UiCancel = 0x2,
  UiYes = 0x4,
  UiNo = 0x8,
};

class UiSource {
 public:
  virtual ~UiSource() = default;
  // A message box with one "OK" button.
  virtual void inform(QWidget* owner, const QString& title, const QString& text, UiIcon icon);
  // A question; returns the button pressed (one of `buttons`).
  virtual int ask(QWidget* owner, const QString& title, const QString& text, UiIcon icon, int buttons,
                  int defaultButton);
  // File choosers; an empty result means the user cancelled.
  virtual QString chooseOpenFile(QWidget* owner, const QString& title, const QString& folder,
                                 const QString& filter);
  // The same with one entry of `filter` ("Hyper text (*.htm*)") selected when it opens.
  virtual QString chooseOpenFileFiltered(QWidget* owner, const QString& title, const QString& folder,
                                         const QString& filter, const QString& selectedFilter);
  virtual QString chooseSaveFile(QWidget* owner, const QString& title, const QString& suggested,
                                 const QString& filter);
  // A folder; an empty result means the user cancelled.
  virtual QString chooseFolder(QWidget* owner, const QString& title, const QString& folder);
  // Several files at once; an empty list means the user cancelled.
  virtual QStringList chooseOpenFiles(QWidget* owner, const QString& title, const QString& folder,
                                      const QString& filter);
  // Opens a file or folder with the desktop's default application; false when it could not.
  virtual bool openFile(const QString& path);
  // Opens a web address in the desktop's browser; false when it could not.
  virtual bool openUrl(const QString& url);
  // A balloon on the tray icon (shown only while the icon is in the tray).
  virtual void balloon(const QString& title, const QString& text);
  struct Default;
};
struct UiSource::Default : UiSource {};

struct Ui {
  static void inform(const QString& text, const QString& title = QString(), UiIcon icon = UiIcon::None,
                     QWidget* owner = nullptr) {
    SeamSlot<UiSource>::get().inform(owner, title, text, icon);
  }
  static int ask(const QString& text, const QString& title, UiIcon icon, int buttons, int defaultButton,
                 QWidget* owner = nullptr) {
    return SeamSlot<UiSource>::get().ask(owner, title, text, icon, buttons, defaultButton);
  }
  // `selectedFilter`, when given, is the entry of `filter` the dialog opens on.
  static QString chooseOpenFile(const QString& title, const QString& folder, const QString& filter,
                                QWidget* owner = nullptr, const QString& selectedFilter = QString()) {
    if (selectedFilter.isEmpty())
      return SeamSlot<UiSource>::get().chooseOpenFile(owner, title, folder, filter);
    return SeamSlot<UiSource>::get().chooseOpenFileFiltered(owner, title, folder, filter, selectedFilter);
  }
  static QString chooseSaveFile(const QString& title, const QString& suggested, const QString& filter,
                                QWidget* owner = nullptr) {
    return SeamSlot<UiSource>::get().chooseSaveFile(owner, title, suggested, filter);
  }
  static QString chooseFolder(const QString& title, const QString& folder, QWidget* owner = nullptr) {
    return SeamSlot<UiSource>::get().chooseFolder(owner, title, folder);
  }
  static QStringList chooseOpenFiles(const QString& title, const QString& folder, const QString& filter,
                                     QWidget* owner = nullptr) {
    return SeamSlot<UiSource>::get().chooseOpenFiles(owner, title, folder, filter);
  }
  static bool openFile(const QString& path) { return SeamSlot<UiSource>::get().openFile(path); }
  static bool openUrl(const QString& url) { return SeamSlot<UiSource>::get().openUrl(url); }
  static void balloon(const QString& title, const QString& text) {
    SeamSlot<UiSource>::get().balloon(title, text);
  }
  // The standard error box: title "Ошибка", the error's text.
  static void error(const QString& text, QWidget* owner = nullptr) {
    inform(text, QStringLiteral("Ошибка"), UiIcon::Error, owner);
  }
};

}  // namespace tv
