#pragma once
// The analysis settings window "Надстройки анализа базы".
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

class TFormAnalizSett : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAnalizSett(QWidget* parent = nullptr);
  // Reads the analysis settings file into the window's fields.
  void ReadFileAnaliz();

  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  QCheckBox* CheckBox5 = nullptr;
  QCheckBox* CheckBox6 = nullptr;
  QWidget* PanelRf = nullptr;
  QWidget* PanelRb = nullptr;
  QLineEdit* EditRfVes = nullptr;
  QLineEdit* EditRbVes = nullptr;
  QLineEdit* EditRfCost = nullptr;
  QLineEdit* EditRbCost = nullptr;
  QComboBox* ComboDek = nullptr;
  QCheckBox* CheckRfKts = nullptr;
  QCheckBox* CheckRbKts = nullptr;
};
