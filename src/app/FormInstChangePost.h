#pragma once
// The post editor: the record's fields, its further e-mail addresses and the buttons.
// Saving and the address requests are the tools window's (TFormInst::SavePost and
// companions); the editor reads its fields and hands over.
#include <QDialog>

class QLineEdit;
class QTableWidget;
class QToolButton;

class TFormInstChangePost : public QDialog {
  Q_OBJECT
 public:
  explicit TFormInstChangePost(QWidget* parent = nullptr);

  void SpeedButton2Click();  // "Сохранить"
  void SpeedButton1Click();  // "Закрыть"
  void SpeedButton3Click();  // "Добавить" a further address
  void SpeedButton5Click();  // "Удалить" the selected further address
  void StringGrid2Click();

  // Resets the address grid: emptied; enabled with "Добавить" or disabled with it;
  // "Изменить" and "Удалить" disabled.
  void resetAddresses(bool enabled);

  QLineEdit* Edit1 = nullptr;           // "Пост"
  QLineEdit* Edit2 = nullptr;           // "Код поста"
  QLineEdit* Edit3 = nullptr;           // "Телефон"
  QLineEdit* Edit4 = nullptr;           // "Адрес"
  QLineEdit* Edit5 = nullptr;           // "Email"
  QLineEdit* Edit6 = nullptr;           // "Действие цен", weeks, digits only
  QTableWidget* StringGrid2 = nullptr;  // number, "Доп. имя", "Доп. Email", hidden address id
  QToolButton* SpeedButton2 = nullptr;  // "Сохранить"
  QToolButton* SpeedButton1 = nullptr;  // "Закрыть"
  QToolButton* SpeedButton3 = nullptr;  // "Добавить"
  QToolButton* SpeedButton4 = nullptr;  // "Изменить" (no action)
  QToolButton* SpeedButton5 = nullptr;  // "Удалить"
};
