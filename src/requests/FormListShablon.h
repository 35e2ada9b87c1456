#pragma once
// The list of one post's templates "Список шаблонов": choose one for the current request
// book, start a new one, or remove one (also on the service). Nothing in the program
// shows it; its handlers are complete.
#include <QDialog>

class QKeyEvent;
class QLabel;
class QTableWidget;
class QToolButton;

class TFormListShablon : public QDialog {
  Q_OBJECT
 public:
  explicit TFormListShablon(QWidget* parent = nullptr);
  ~TFormListShablon() override;

  void ReadList();           // the templates of idpost_global that are not removed
  void DelShablonPostOwn();  // the selected template removed on the service; errors ignored
  void SpeedButton1Click();  // "Новый"
  void SpeedButton2Click();  // "Удалить"
  void SpeedButton5Click();  // "Выбрать"
  void StringGrid3Click();
  void StringGrid3DblClick();
  void StringGrid3KeyDown(int key);
  void ButtCloseClick();

  QLabel* Panel1 = nullptr;  // "Пост"
  QTableWidget* StringGrid3 = nullptr;
  QToolButton *SpeedButton1 = nullptr, *SpeedButton5 = nullptr, *SpeedButton2 = nullptr, *ButtClose = nullptr;
};
