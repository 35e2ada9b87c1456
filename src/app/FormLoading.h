#pragma once
// Shown while data load.
#include <QDialog>

class TFormLoading : public QDialog {
  Q_OBJECT
 public:
  explicit TFormLoading(QWidget* parent = nullptr);
};
