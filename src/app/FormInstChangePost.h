#pragma once
// The post editor: the record's fields, its further e-mail addresses and the buttons.
// Saving and the address requests are the tools window's (TFormInst::SavePost and
// companions); the editor reads its fields and hands over.
#include "app/DirectoryEditor.h"

class QLineEdit;

class TFormInstChangePost : public tv::DirectoryEditor {
  Q_OBJECT
 public:
  explicit TFormInstChangePost(QWidget* parent = nullptr);

  void SpeedButton2Click() override;
  void SpeedButton5Click() override;
  void StringGrid2Click() override;

 protected:
  bool addsClientAddress() const override { return false; }

 public:
  QLineEdit* Edit1 = nullptr;  // "Пост"
  QLineEdit* Edit2 = nullptr;  // "Код поста"
  QLineEdit* Edit3 = nullptr;  // "Телефон"
  QLineEdit* Edit4 = nullptr;  // "Адрес"
  QLineEdit* Edit5 = nullptr;  // "Email"
  QLineEdit* Edit6 = nullptr;  // "Действие цен", weeks, digits only
};
