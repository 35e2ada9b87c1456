#include "messenger/FormHelp.h"

TFormHelp::TFormHelp(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormHelp"));
  setWindowTitle(QStringLiteral("Помощь и Что нового"));
}
