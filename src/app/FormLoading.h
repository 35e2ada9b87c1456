#pragma once
// The loading animation "Загрузка данных": a borderless 100 x 100 picture that cycles
// through its pictures every 250 ms while it is shown.
#include <QDialog>
#include <QImage>
#include <QVector>

class QLabel;
class QTimer;

class TFormLoading : public QDialog {
  Q_OBJECT
 public:
  explicit TFormLoading(QWidget* parent = nullptr);

  void FormCreate();  // Image1 shows picture 11
  void FormShow();    // limg := 0, Timer1 on
  void FormClose();   // Timer1 off
  void Timer1Timer();  // the next picture; the last picture is never reached

  QLabel* Image1 = nullptr;
  QVector<QImage> ImageList1;  // 100 x 100, 24-bit colour
  QTimer* Timer1 = nullptr;
  int limg = 0;  // the number of the next picture

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};
