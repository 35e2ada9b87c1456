#include "analysis/FormStat.h"

TFormStat::TFormStat(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormStat"));
  setWindowTitle(QStringLiteral("Примеры декларирования"));
}
