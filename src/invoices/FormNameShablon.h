#pragma once
// Asks the name of a client template.
#include <QDialog>

class TFormNameShablon : public QDialog {
  Q_OBJECT
 public:
  explicit TFormNameShablon(QWidget* parent = nullptr);
};
