#pragma once
// Adds an agreed price level.
#include <QDialog>

class TFormIts : public QDialog {
  Q_OBJECT
 public:
  explicit TFormIts(QWidget* parent = nullptr);
};
