#include "invoices/FormNameShablon.h"

TFormNameShablon::TFormNameShablon(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormNameShablon"));
  setWindowTitle(QStringLiteral("Имя шаблона"));
}
