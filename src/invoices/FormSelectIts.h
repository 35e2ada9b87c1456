#pragma once
// Chooses one of several matching agreed prices.
#include <QDialog>

class TFormSelectIts : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSelectIts(QWidget* parent = nullptr);
};
