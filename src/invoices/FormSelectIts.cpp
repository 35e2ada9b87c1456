#include "invoices/FormSelectIts.h"

TFormSelectIts::TFormSelectIts(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormSelectIts"));
  setWindowTitle(QStringLiteral("Найдены совпадения выберите цену"));
}
