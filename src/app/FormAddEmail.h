#pragma once
// Adds a further e-mail address of a client or post.
#include <QDialog>

class TFormAddEmail : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAddEmail(QWidget* parent = nullptr);
};
