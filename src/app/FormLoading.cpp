#include "app/FormLoading.h"

TFormLoading::TFormLoading(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormLoading"));
  setWindowTitle(QStringLiteral("Загрузка данных"));
}
