#pragma once
// The list of post templates.
#include <QDialog>

class TFormListShablon : public QDialog {
  Q_OBJECT
 public:
  explicit TFormListShablon(QWidget* parent = nullptr);
};
