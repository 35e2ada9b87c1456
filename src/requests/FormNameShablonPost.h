#pragma once
// "Имя шаблона": asks the name of a new post template and saves the template under it.
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;
class QPushButton;

class TFormNameShablonPost : public QDialog {
  Q_OBJECT
 public:
  explicit TFormNameShablonPost(QWidget* parent = nullptr);
  ~TFormNameShablonPost() override;

  void EditShablonChange();
  // Enter acts as ButtSave while it is enabled; true when the key was taken.
  bool EditShablonKeyPress(int key);
  void ButtSaveClick();
  void ButtCloseClick();

  // Saves the template under the name in shablon_post_name; false keeps the window open.
  // The program points it at the main window's save.
  std::function<bool()> save;

  QLabel* PanelTitle = nullptr;  // "Имя шаблона"
  QToolButton* ButtClose = nullptr;
  QLabel* PanelName = nullptr;  // "Шаблон"
  QLineEdit* EditShablon = nullptr;
  QPushButton* ButtSave = nullptr;
};
