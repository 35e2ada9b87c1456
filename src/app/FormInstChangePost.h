#pragma once
// The post editor.
#include <QDialog>

class TFormInstChangePost : public QDialog {
  Q_OBJECT
 public:
  explicit TFormInstChangePost(QWidget* parent = nullptr);
};
