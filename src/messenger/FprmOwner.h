#pragma once
// The about window.
#include <QDialog>

class TFprmOwner : public QDialog {
  Q_OBJECT
 public:
  explicit TFprmOwner(QWidget* parent = nullptr);
};
