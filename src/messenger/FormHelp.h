#pragma once
// Help, support and the "what is new" page.
#include <QDialog>

class TFormHelp : public QDialog {
  Q_OBJECT
 public:
  explicit TFormHelp(QWidget* parent = nullptr);
};
