#pragma once
// Help, support and the "what is new" page: the service's list of changes, the help
// text, and the user's support tickets with their conversations. Every request runs on
// a worker while the window keeps painting; texts from the service are plain text.
#include <QDialog>

class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QTimer;
class QToolButton;

class TFormHelp : public QDialog {
  Q_OBJECT
 public:
  explicit TFormHelp(QWidget* parent = nullptr);
  ~TFormHelp() override;

  void LoadHistory();
  void LoadTickets();
  void ReadTicket(const QString& txt);
  void SendTicket();
  void CloseTicket();
  void ClearList();
  void TabSheet2Show();
  void TimerTicketsTimer();
  void SGListTicketClick();
  void SBOpenTicketClick();
  void SBSendTicketClick();
  void SBCLoseTicketClick();
  // Enter with Ctrl alone sends at once, without the button's checks.
  void RichMessKeyDown(int key, Qt::KeyboardModifiers modifiers);

  // The ticket last clicked; empty at start and in new-ticket mode.
  static QString& global_ticket_id();
  // True while a request of the window is under way.
  bool busy() const { return busy_ > 0; }

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;  // "Что нового"
  QWidget* TabSheet3 = nullptr;  // "Помощь"
  QWidget* TabSheet2 = nullptr;  // "Помощь Net (Заявки в техподержку)"
  QTextEdit* RichEdit1 = nullptr;
  QTextEdit* RichEdit2 = nullptr;
  QLabel* Panel1 = nullptr;
  QLabel* Panel2 = nullptr;
  QTableWidget* SGListTicket = nullptr;
  QLabel* PTema = nullptr;
  QLabel* PWorker = nullptr;
  QLabel* Pdate = nullptr;
  QTextEdit* RichText = nullptr;
  QLabel* Panel35 = nullptr;
  QLineEdit* EditTicket = nullptr;
  QTextEdit* RichMess = nullptr;
  QToolButton* SBOpenTicket = nullptr;
  QToolButton* SBCLoseTicket = nullptr;
  QToolButton* SBAttachTicket = nullptr;
  QToolButton* SBSendTicket = nullptr;
  QToolButton* SpeedButton1 = nullptr;  // "Закрыть"
  QTimer* TimerTickets = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void setMessageControls(bool enabled);
  // A request to the service's "/log.php" (or the information endpoint), off the window thread.
  struct Reply;
  Reply post(const QStringList& fields, const QString& acceptCharset, bool info);
  int busy_ = 0;
};
