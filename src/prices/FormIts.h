#pragma once
// The agreed-price editor "Добавить согласованную цену" / "Изменить согласованную цену":
// the fields of one price, the risk rows of its code, "Сохранить" and "Закрыть".
#include <QDialog>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QToolButton;

class TFormIts : public QDialog {
  Q_OBJECT
 public:
  explicit TFormIts(QWidget* parent = nullptr);

  // The risk rows of a code for a country (alpha-2, may be empty) into StringGrid2.
  void ReadTnvedRsk(const QString& code, const QString& country);
  // Fills the post, country and currency combos from the shared lists, first entries
  // chosen, the date today.
  void FillCombos();
  void SpeedButton2Click();  // "Сохранить"
  void SpeedButton1Click();  // "Закрыть"
  void ButtCloseClick();
  void Edit6Change();
  void Edit6Exit();

  QLineEdit* Edit1 = nullptr;       // code
  QPlainTextEdit* Memo1 = nullptr;  // name
  QLineEdit* Edit3 = nullptr;       // brand
  QLineEdit* Edit2 = nullptr;       // maker
  QLineEdit* Edit4 = nullptr;       // group
  QComboBox* ComboBox1 = nullptr;   // currency
  QComboBox* ComboBox2 = nullptr;   // country
  QLineEdit* Edit5 = nullptr;       // unit
  QComboBox* ComboBox4 = nullptr;   // seasonality "0" / "1"
  QDateTimeEdit* DateTimePicker1 = nullptr;
  QLineEdit* Edit6 = nullptr;           // price
  QComboBox* ComboBox3 = nullptr;       // post
  QPlainTextEdit* Memo2 = nullptr;      // comment
  QTableWidget* StringGrid2 = nullptr;  // risk rows
  QToolButton* SpeedButton2 = nullptr;  // "Сохранить"
  QToolButton* SpeedButton1 = nullptr;  // "Закрыть"
};
