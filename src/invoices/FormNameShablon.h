#pragma once
// "Имя шаблона": takes the name of a new client template. The save button is enabled
// exactly when the name holds more than blanks; Enter presses it when it is enabled.
// Saving sets the template's name, shows it on the client tab and saves the template
// through the main window; the close button only closes.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TFormMain;

class TFormNameShablon : public QDialog {
  Q_OBJECT
 public:
  explicit TFormNameShablon(QWidget* parent = nullptr);

  // The main window whose template is named (the program's main window when not set).
  void setOwnerForm(TFormMain* form) { owner_ = form; }
  // Empties the name for a new question.
  void prepare();

  void Edit1Change();
  void ButtSaveClick();
  void ButtCloseClick();

  QLabel* Label1 = nullptr;  // "Шаблон"
  QLineEdit* Edit1 = nullptr;
  QPushButton* ButtSave = nullptr;   // "Сохранить"
  QPushButton* ButtClose = nullptr;  // "Закрыть"

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TFormMain* owner_ = nullptr;
};
