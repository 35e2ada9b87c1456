#include "app/FormChangeClient.h"

TFormChangeClient::TFormChangeClient(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormChangeClient"));
  setWindowTitle(QStringLiteral("Добавить клиента"));
}
