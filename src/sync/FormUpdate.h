#pragma once
// The update dialog.
#include <QDialog>

class TFormUpdate : public QDialog {
  Q_OBJECT
 public:
  explicit TFormUpdate(QWidget* parent = nullptr);
};
