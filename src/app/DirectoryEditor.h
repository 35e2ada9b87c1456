#pragma once
// What the client and the post editors share: the further-address grid with its
// buttons and the two dialog buttons, and the states they pass through.
#include <QDialog>

class QFormLayout;
class QLineEdit;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace tv {

class DirectoryEditor : public QDialog {
  Q_OBJECT
 public:
  virtual void SpeedButton2Click() = 0;  // "Сохранить"
  void SpeedButton1Click() { close(); }  // "Закрыть"
  void SpeedButton3Click();              // "Добавить" a further address
  virtual void SpeedButton5Click() = 0;  // "Удалить" the selected further address
  virtual void StringGrid2Click() = 0;

  // Resets the address grid: emptied; enabled with "Добавить" or disabled with it;
  // "Изменить" and "Удалить" disabled.
  void resetAddresses(bool enabled);

  QTableWidget* StringGrid2 = nullptr;  // number, "Доп. имя", "Доп. Email", hidden address id
  QToolButton* SpeedButton2 = nullptr;  // "Сохранить"
  QToolButton* SpeedButton1 = nullptr;  // "Закрыть"
  QToolButton* SpeedButton3 = nullptr;  // "Добавить"
  QToolButton* SpeedButton4 = nullptr;  // "Изменить" (no action)
  QToolButton* SpeedButton5 = nullptr;  // "Удалить"

 protected:
  // The modal editor window "Добавить" of the given name and size, with its field list.
  DirectoryEditor(QWidget* parent, const char* name, int width, int height);
  // One labelled field of the record.
  QLineEdit* addField(const char* name, const QString& label);
  // Under the fields: the address grid (columns of the widths given) and the buttons.
  void buildAddressBlock(int w0, int w1, int w2);

  QFormLayout* fields_ = nullptr;
  // After a save: the addresses may be edited, nothing is selected.
  void addressesEditable();
  // The hidden id of the selected further address, or empty.
  QString selectedAddressId() const;
  // True for the client editor: the address window adds to a client, else to a post.
  virtual bool addsClientAddress() const = 0;
};

}  // namespace tv
