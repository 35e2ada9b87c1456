#pragma once
// The start-up synchronisation window "Синхронизация данных": shown modally by the
// main window's first show; its show event starts the start-up worker (TMyThread2),
// which closes the window when it has run its steps.
#include <QDialog>

#include "app/Messages.h"

class QEvent;
class QLabel;
class QProgressBar;
class QToolButton;

class TFormSync : public QDialog, public tv::MessageWindow {
  Q_OBJECT
 public:
  explicit TFormSync(QWidget* parent = nullptr);
  ~TFormSync() override;

  void dispatch(const tv::WindowMessage& message) override;
  void SetProgressPos(qint64 position);    // 1027
  void SetProgressMax(qint64 maximum);     // 1028
  void ShowInfoLoad(const QString& text);  // 1044

  void FormShow();
  void FormClose();
  void SpeedButton1Click();
  bool Image1Mouse(QEvent* event);  // press, move and release on the picture

  QLabel* Image1 = nullptr;             // the background picture; dragging it moves the window
  QLabel* Label1 = nullptr;             // "Текущая версия: " + version
  QToolButton* SpeedButton1 = nullptr;  // closes the window
  QLabel* PanelInfo = nullptr;          // the current step's text
  QProgressBar* ProgressBar1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};
