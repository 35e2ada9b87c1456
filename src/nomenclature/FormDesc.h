#pragma once
// The declaration examples of a code: the goods description asked about, a grid of
// examples from the service, and beside it the code's own texts, rate, unit, remarks
// and explanatory notes. The window made at start is only the pattern of the others:
// every request opens a fresh window of its own (TFormMain::DescTnvedStat).
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

class QGroupBox;
class QLabel;
class QTableWidget;
class QTextEdit;

namespace tv {
struct DescLocalInfo;

// Drawing of the examples grid: long examples over several lines, short ones in lower case.
class DescExamplesDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
}  // namespace tv

class TFormDesc : public QDialog {
  Q_OBJECT
 public:
  explicit TFormDesc(QWidget* parent = nullptr);
  ~TFormDesc() override;

  // Gives the window a taskbar button of its own: a top-level window with no owner.
  void FormCreate();
  // Ctrl+C: the selected rows onto the clipboard. True when the key was handled.
  bool StringGrid1KeyDown(int key, Qt::KeyboardModifiers modifiers);

  // The code's lines, rate, unit, remarks and notes into REDescInfo (cleared first); the
  // codes in it coloured red.
  void ShowLocal(const tv::DescLocalInfo& info);
  // One row per example; with none the grid keeps its two empty rows.
  void ShowExamples(const QStringList& examples);
  // Why there are no examples (the service could not be reached, the request failed),
  // in the examples grid in place of them.
  void ShowNoExamples(const QString& why);

  QGroupBox* GroupBox1 = nullptr;  // "Запрос"
  QLabel* Panel27 = nullptr;       // "описание:"
  QLabel* Panel1 = nullptr;        // the goods description
  QTableWidget* StringGrid1 = nullptr;
  QTextEdit* REDescInfo = nullptr;
};
