#pragma once
// The update dialog: what is new in the offered version, "Обновить" or "Отменить".
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TFormUpdate : public QDialog {
  Q_OBJECT
 public:
  explicit TFormUpdate(QWidget* parent = nullptr);

  void SpeedButton1Click();  // "Обновить"
  void SpeedButton2Click();  // "Отменить"

  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* SpeedButton1 = nullptr;
  QPushButton* SpeedButton2 = nullptr;
};
