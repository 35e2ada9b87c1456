#include "app/FormAddEmail.h"

TFormAddEmail::TFormAddEmail(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormAddEmail"));
  setWindowTitle(QStringLiteral("Добавить"));
}
