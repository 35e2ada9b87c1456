#pragma once
// The declaration examples of a code.
#include <QDialog>

class TFormDesc : public QDialog {
  Q_OBJECT
 public:
  explicit TFormDesc(QWidget* parent = nullptr);
};
