#pragma once
// The log window: the lines of a log with two progress bars.
#include <QDialog>

class TFormLog : public QDialog {
  Q_OBJECT
 public:
  explicit TFormLog(QWidget* parent = nullptr);
};
