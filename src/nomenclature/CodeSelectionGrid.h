#pragma once
// Drawing of the code-selection grid StringGrid8: block colours by cell 8 of each row,
// the selected row in green, descriptions wrapped over several lines, relevance as a bar.
#include <QColor>
#include <QStyledItemDelegate>

class QTableWidget;

namespace tv {

// The colours of the grid.
inline QColor selSilver() { return QColor(192, 192, 192); }
inline QColor selSkyBlue() { return QColor(166, 202, 240); }
inline QColor selMoneyGreen() { return QColor(192, 220, 192); }
inline QColor selInfoBk() { return QColor(255, 255, 225); }

// The background of a data cell by its row's mark ("0", "1", "3") and selection.
QColor selectionCellBackground(const QString& mark, bool selected, const QColor& window);

// The height of a row whose description is `text`: 14 pixels a line + 4 when it wraps,
// else 20.
int selectionRowHeight(const QString& text);

// Width of the relevance bar: Round(value × 100 ÷ cell width), never wider than the cell.
int relevanceBarWidth(double value, int cellWidth);

class CodeSelectionDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit CodeSelectionDelegate(QTableWidget* grid);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QTableWidget* grid_;
};

}  // namespace tv
