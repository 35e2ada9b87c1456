#include "requests/FormCompPost.h"

TFormCompPost::TFormCompPost(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormCompPost"));
  setWindowTitle(QStringLiteral("Расчет поста"));
}
