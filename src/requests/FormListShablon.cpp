#include "requests/FormListShablon.h"

TFormListShablon::TFormListShablon(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormListShablon"));
  setWindowTitle(QStringLiteral("Список шаблонов"));
}
