#pragma once
// The client editor.
#include <QDialog>

class TFormChangeClient : public QDialog {
  Q_OBJECT
 public:
  explicit TFormChangeClient(QWidget* parent = nullptr);
};
