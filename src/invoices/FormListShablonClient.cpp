#include "invoices/FormListShablonClient.h"

TFormListShablonClient::TFormListShablonClient(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormListShablonClient"));
  setWindowTitle(QStringLiteral("Список шаблонов"));
}
