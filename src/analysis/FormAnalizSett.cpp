#include "analysis/FormAnalizSett.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
template <class W>
W* named(QWidget* parent, QLayout* layout, const char* name) {
  auto* w = new W(parent);
  w->setObjectName(QString::fromLatin1(name));
  layout->addWidget(w);
  return w;
}
}  // namespace

TFormAnalizSett::TFormAnalizSett(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormAnalizSett"));
  setWindowTitle(QStringLiteral("Надстройки анализа базы"));
  auto* layout = new QVBoxLayout(this);
  CheckBox1 = named<QCheckBox>(this, layout, "CheckBox1");
  CheckBox3 = named<QCheckBox>(this, layout, "CheckBox3");
  CheckBox4 = named<QCheckBox>(this, layout, "CheckBox4");
  CheckBox5 = named<QCheckBox>(this, layout, "CheckBox5");
  CheckBox6 = named<QCheckBox>(this, layout, "CheckBox6");
  PanelRf = named<QWidget>(this, layout, "PanelRf");
  PanelRb = named<QWidget>(this, layout, "PanelRb");
  EditRfVes = named<QLineEdit>(this, layout, "EditRfVes");
  EditRbVes = named<QLineEdit>(this, layout, "EditRbVes");
  EditRfCost = named<QLineEdit>(this, layout, "EditRfCost");
  EditRbCost = named<QLineEdit>(this, layout, "EditRbCost");
  ComboDek = named<QComboBox>(this, layout, "ComboDek");
  CheckRfKts = named<QCheckBox>(this, layout, "CheckRfKts");
  CheckRbKts = named<QCheckBox>(this, layout, "CheckRbKts");
}

// The settings file is read once the analysis settings have their own code.
void TFormAnalizSett::ReadFileAnaliz() {}
