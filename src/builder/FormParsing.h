#pragma once
// The nomenclature builder's window (never shown).
#include <QDialog>

class TFormParsing : public QDialog {
  Q_OBJECT
 public:
  explicit TFormParsing(QWidget* parent = nullptr);
};
