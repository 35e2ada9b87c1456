#pragma once
// The risk loading window (never shown).
#include <QDialog>

class TFormRisk : public QDialog {
  Q_OBJECT
 public:
  explicit TFormRisk(QWidget* parent = nullptr);
};
