#pragma once
// The analysis settings window "Надстройки анализа базы": Russia on the left, Belarus on
// the right. Every handler writes its setting at once; "Закрыть" undoes nothing, and
// "Сохранить" writes settanaliz.dat and reads it back.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

class TFormAnalizSett : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAnalizSett(QWidget* parent = nullptr);
  ~TFormAnalizSett() override;
  // Sets every setting to its default, then reads settanaliz.dat. Touches no control:
  // the start-up worker calls it, and the window thread takes the values over.
  void ReadFileAnaliz();
  // Rewrites the file from the controls; the caption tells how it went.
  void SaveFileAnaliz();

  // handlers
  void CheckBox1Click();
  void CheckBox2Click();
  void CheckBox4Click();
  void CheckBox3Click();
  void CheckBox6Click();
  void CheckBox5Click();
  void CheckRfKtsClick();
  void CheckRbKtsClick();
  void ComboDekChange();
  void SpeedButton2Click();
  void SpeedButton1Click();

  QCheckBox* CheckBox1 = nullptr;  // "Различать BREND при анализе"
  QCheckBox* CheckBox2 = nullptr;  // hidden
  QCheckBox* CheckBox3 = nullptr;  // Belarus: load
  QCheckBox* CheckBox4 = nullptr;  // Russia: load
  QCheckBox* CheckBox5 = nullptr;  // Belarus: calculate
  QCheckBox* CheckBox6 = nullptr;  // Russia: calculate
  QCheckBox* CheckRfKts = nullptr;
  QCheckBox* CheckRbKts = nullptr;
  QGroupBox* GroupBox1 = nullptr;  // "Деклараций"
  QComboBox* ComboDek = nullptr;
  QLabel* PanelRf = nullptr;  // "Отсекать вес %:"
  QLabel* PanelRb = nullptr;
  QLabel* Panel1 = nullptr;  // "Отсекать ITS %:"
  QLabel* Panel2 = nullptr;
  QLineEdit* EditRfVes = nullptr;
  QLineEdit* EditRbVes = nullptr;
  QLineEdit* EditRfCost = nullptr;
  QLineEdit* EditRbCost = nullptr;
  QToolButton* SpeedButton2 = nullptr;  // "Сохранить"
  QToolButton* SpeedButton1 = nullptr;  // "Закрыть"

 private:
  // A key or the focus leaving one of the four edits: the key rule of the weight edit
  // of Russia and the "0" of an emptied edit; true drops the key.
  bool editEvent(QLineEdit* edit, QEvent* event);
};
