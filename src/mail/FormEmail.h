#pragma once
// A new letter.
#include <QDialog>

class TFormEmail : public QDialog {
  Q_OBJECT
 public:
  explicit TFormEmail(QWidget* parent = nullptr);
};
