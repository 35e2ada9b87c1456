#include "nomenclature/FormViewTnved.h"

TFormViewTnved::TFormViewTnved(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormViewTnved"));
  setWindowTitle(QStringLiteral("Просмотр тн вэд кода"));
}

void TFormViewTnved::ReadTnvedRsk(const QString&, const QString&) {}
