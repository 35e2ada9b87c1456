#pragma once
// The list of client templates.
#include <QDialog>

class TFormListShablonClient : public QDialog {
  Q_OBJECT
 public:
  explicit TFormListShablonClient(QWidget* parent = nullptr);
};
