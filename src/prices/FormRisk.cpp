#include "prices/FormRisk.h"

TFormRisk::TFormRisk(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormRisk"));
  setWindowTitle(QStringLiteral("Загрузка рисков"));
}
