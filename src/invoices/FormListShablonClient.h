#pragma once
// "Список шаблонов": the templates of the chosen client. "Выбрать" takes the selected
// template, "Новый" starts a new one, "Удалить" marks the selected template deleted
// (telling the service first), the close button leaves without a choice. What was
// chosen is left in the client template globals (tv::inv()).
#include <QDialog>

class QLabel;
class QTableWidget;
class QToolButton;
class QPushButton;

class TFormListShablonClient : public QDialog {
  Q_OBJECT
 public:
  explicit TFormListShablonClient(QWidget* parent = nullptr);

  // Fills the list with the templates of idclient_global ("Не выбран клиент" when none
  // is chosen); empties shablon_name and idshabclient_global.
  void ReadListClient();
  void StringGrid3Click();
  void StringGrid3DblClick();
  void SpeedButton5Click();  // "Выбрать"
  void SpeedButton1Click();  // "Новый"
  void SpeedButton2Click();  // "Удалить"
  void ButtCloseClick();
  // Tells the service that a template was deleted (nothing when offline; failures are
  // ignored).
  static void DelShablonClient(const QString& globalId);

  QLabel* Label1 = nullptr;             // "Клиенты"
  QTableWidget* StringGrid3 = nullptr;  // number, name, (empty), id, service id; 3 and 4 unseen
  QToolButton* SpeedButton5 = nullptr;  // "Выбрать"
  QToolButton* SpeedButton1 = nullptr;  // "Новый"
  QToolButton* SpeedButton2 = nullptr;  // "Удалить"
  QPushButton* ButtClose = nullptr;     // "Закрыть"

 private:
  QString cellText(int row, int col) const;
  int currentRow() const;
};
