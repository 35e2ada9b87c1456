#include "builder/FormParsing.h"

TFormParsing::TFormParsing(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormParsing"));
  setWindowTitle(QStringLiteral("Форма парсинга"));
}
