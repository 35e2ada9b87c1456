#include "mail/FormEmail.h"

TFormEmail::TFormEmail(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormEmail"));
  setWindowTitle(QStringLiteral("Новое письмо"));
}
