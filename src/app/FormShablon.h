#pragma once
// The list of Excel data templates "Шаблоны данных Excel": clients, their templates and
// a template's fields. Nothing opens it; "Закрыть" closes it.
#include <QDialog>

class QTabWidget;
class QTableWidget;
class QToolButton;

class TFormShablon : public QDialog {
  Q_OBJECT
 public:
  explicit TFormShablon(QWidget* parent = nullptr);

  void SpeedButton1Click();  // "Закрыть"

  QTabWidget* PageControl1 = nullptr;
  QTableWidget* StringGrid1 = nullptr;  // clients
  QTableWidget* StringGrid2 = nullptr;  // templates: "Id", "Имя шаблона", "Дата создания", "Работник"
  QTableWidget* StringGrid3 = nullptr;  // fields: "Id", "Имя поля", "Значение поля", "Столбец"
  QToolButton* SpeedButton2 = nullptr;  // "Добавить"
  QToolButton* SpeedButton3 = nullptr;  // "Удалить"
  QToolButton* SpeedButton4 = nullptr;  // "Выбрать"
  QToolButton* SpeedButton1 = nullptr;  // "Закрыть"
};
