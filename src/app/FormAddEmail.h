#pragma once
// Adds a further e-mail address to the client or post open in its editor
// (add_emal_who: true for a client).
#include <QDialog>

class QLineEdit;
class QToolButton;

class TFormAddEmail : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAddEmail(QWidget* parent = nullptr);

  // "ОК": refuses an address without "@" ("Не верный емайл адрес", nothing sent, the
  // window stays); otherwise adds it, reads the editor's addresses again and closes.
  void SpeedButton2Click();

  QLineEdit* Edit4 = nullptr;           // "Имя"
  QLineEdit* Edit5 = nullptr;           // "Email"
  QToolButton* SpeedButton2 = nullptr;  // "ОК"
};
