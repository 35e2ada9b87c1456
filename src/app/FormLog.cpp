#include "app/FormLog.h"

TFormLog::TFormLog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormLog"));
  setWindowTitle(QStringLiteral("Логирование"));
}
