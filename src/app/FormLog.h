#pragma once
// The log window "Логирование": the lines of a log in a memo, an info panel with two
// progress bars. Other code fills Memo1 and shows the window without blocking; a double
// click on the memo saves its lines to a text file.
#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QShowEvent;

class TFormLog : public QDialog {
  Q_OBJECT
 public:
  explicit TFormLog(QWidget* parent = nullptr);
  ~TFormLog() override;

  // Replaces the memo's lines with these and shows the window (not modal).
  void ShowLines(const QStringList& lines);
  // The memo's lines, one per line of the text.
  QStringList lines() const;
  // Asks for a file and writes all lines of Memo1 to it (Windows-1251, CR LF after each
  // line), replacing it. Cancelling does nothing. False when the file could not be written.
  bool Memo1DblClick();

  QPlainTextEdit* Memo1 = nullptr;
  QLabel* PanelInfo = nullptr;  // "Инфо"
  QProgressBar* ProgressBar1 = nullptr;
  QProgressBar* ProgressBar2 = nullptr;
  // The save dialog's folder: "./" until the first confirmed save, the program folder after.
  QString saveFolder = QStringLiteral("./");

 protected:
  void showEvent(QShowEvent* event) override;
};
