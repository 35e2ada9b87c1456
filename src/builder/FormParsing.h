#pragma once
// The builder's window "Форма парсинга": reads the explanatory notes from the notes site
// page by page and stores sections, groups and code notes through the notes writers.
// Nothing in the program shows it. Page and image requests run off the window thread;
// meanwhile the window paints and takes no input, and a second read is refused.
#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class TFormParsing : public QDialog {
  Q_OBJECT
 public:
  explicit TFormParsing(QWidget* parent = nullptr);
  ~TFormParsing() override;

  // handlers
  void SpeedButton1Click();  // "старт": reads the page named in Edit1
  void SpeedButton2Click();  // "выполнить": walks the group list
  void ListBox1Click();
  void ListBox2Click();
  bool Memo1DblClick();
  bool Memo2DblClick();
  bool Memo3DblClick();

  // The page named in Edit1, read once and stored.
  void NewPars_info();
  // The site's address ("" when the setting names none) and its root page.
  static QString siteAddress();
  bool walking() const;
  bool reading() const { return reading_; }

  QLineEdit* Edit1 = nullptr;
  QPushButton* SpeedButton1 = nullptr;  // "старт"
  QPushButton* SpeedButton2 = nullptr;  // "выполнить"
  QListWidget* ListBox1 = nullptr;      // sections of the root page
  QListWidget* ListBox2 = nullptr;      // groups and subgroups of a section or group page
  QPlainTextEdit* Memo1 = nullptr;      // request log and the section text
  QPlainTextEdit* Memo2 = nullptr;      // the page as received
  QPlainTextEdit* Memo3 = nullptr;      // what the page yielded
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* Panel1 = nullptr;  // the walk's progress
  QTimer* walkTimer = nullptr;

 private:
  bool saveMemo(QPlainTextEdit* memo);
  void walkStep();
  int walkStepNo_ = -1;
  QString lastWalkAddress_;
  bool reading_ = false;
};
