#pragma once
// The compose window "Новое письмо": recipient, subject, text and one attachment, sent
// through the tools window's one sender.
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;

class TFormEmail : public QDialog {
  Q_OBJECT
 public:
  explicit TFormEmail(QWidget* parent = nullptr);
  ~TFormEmail() override;

  // Fills "Кому:" with every distinct sender address of the client letters, ascending.
  void LoadAddresMail();
  void SpeedButton1Click();  // "Оправить"
  void SpeedButton2Click();  // "Вложение"
  void ButtCloseClick();
  // Progress of the transfer (bytes so far, total).
  void IdSMTP1WorkBegin(qint64 total);
  void IdSMTP1Work(qint64 done);

  QComboBox* ComboMail = nullptr;  // "Кому:"
  QLineEdit* EditSub = nullptr;    // "Тема письма:"
  QPlainTextEdit* MemoBody = nullptr;
  QToolButton* SpeedButton1 = nullptr;  // "Оправить"
  QToolButton* SpeedButton2 = nullptr;  // "Вложение"
  QLabel* Label1 = nullptr;             // "Идет отправка письма"
  QProgressBar* ProgressBar1 = nullptr;
  QString flattach;   // the file to attach ("" for none)
  QString emailsend;  // the address put into "Кому:" when opened
};
