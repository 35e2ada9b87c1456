#pragma once
// Asks the name of a post template.
#include <QDialog>

class TFormNameShablonPost : public QDialog {
  Q_OBJECT
 public:
  explicit TFormNameShablonPost(QWidget* parent = nullptr);
};
