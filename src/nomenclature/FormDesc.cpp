#include "nomenclature/FormDesc.h"

TFormDesc::TFormDesc(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormDesc"));
  setWindowTitle(QStringLiteral("Описание"));
}
