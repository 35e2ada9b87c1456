#pragma once
// The client editor: the record's fields, its further e-mail addresses and the buttons.
// Saving and the address requests are the tools window's (TFormInst::SaveClient and
// companions); the editor reads its fields and hands over.
#include "app/DirectoryEditor.h"

class QLineEdit;

class TFormChangeClient : public tv::DirectoryEditor {
  Q_OBJECT
 public:
  explicit TFormChangeClient(QWidget* parent = nullptr);

  void SpeedButton2Click() override;
  void SpeedButton5Click() override;
  void StringGrid2Click() override;

 protected:
  bool addsClientAddress() const override { return true; }

 public:
  QLineEdit* Edit1 = nullptr;  // "Клиент"
  QLineEdit* Edit2 = nullptr;  // "Телефон"
  QLineEdit* Edit3 = nullptr;  // "Адрес"
  QLineEdit* Edit4 = nullptr;  // "Email"
  QLineEdit* Edit5 = nullptr;  // "Коментарий"
};
