#include "prices/FormIts.h"

TFormIts::TFormIts(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormIts"));
  setWindowTitle(QStringLiteral("Добавить согласованный уровень цен"));
}
