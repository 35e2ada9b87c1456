#include "app/FormInstChangePost.h"

TFormInstChangePost::TFormInstChangePost(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormInstChangePost"));
  setWindowTitle(QStringLiteral("Добавить пост"));
}
