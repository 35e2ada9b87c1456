#pragma once
// The list of Excel data templates.
#include <QDialog>

class TFormShablon : public QDialog {
  Q_OBJECT
 public:
  explicit TFormShablon(QWidget* parent = nullptr);
};
