#include "sync/FormUpdate.h"

TFormUpdate::TFormUpdate(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormUpdate"));
  setWindowTitle(QStringLiteral("Обновление"));
}
