#include "messenger/FprmOwner.h"

TFprmOwner::TFprmOwner(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FprmOwner"));
  setWindowTitle(QStringLiteral("О нас"));
}
