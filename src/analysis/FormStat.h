#pragma once
// Declaration examples of the statistics.
#include <QDialog>

class TFormStat : public QDialog {
  Q_OBJECT
 public:
  explicit TFormStat(QWidget* parent = nullptr);
};
