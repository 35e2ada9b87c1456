#pragma once
// Settlement settings of a post.
#include <QDialog>

class TFormCompPost : public QDialog {
  Q_OBJECT
 public:
  explicit TFormCompPost(QWidget* parent = nullptr);
};
