#include "requests/FormNameShablonPost.h"

TFormNameShablonPost::TFormNameShablonPost(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormNameShablonPost"));
  setWindowTitle(QStringLiteral("Имя шаблона"));
}
