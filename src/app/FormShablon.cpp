#include "app/FormShablon.h"

TFormShablon::TFormShablon(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormShablon"));
  setWindowTitle(QStringLiteral("Шаблоны данных Excel"));
}
