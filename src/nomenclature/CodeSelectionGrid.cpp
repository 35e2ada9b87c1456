/*
 * Paints the result grid and supplies the measures that go with it. The delegate takes each row's
 * colour from its SelMark cell and breaks descriptions with wrapSelectionText; selectionRowHeight
 * counts lines with the same function, so row height and drawn text agree as long as both get the
 * same text.
 */
#include "nomenclature/CodeSelectionGrid.h"

#include <QPainter>
#include <QTableWidget>
#include <cmath>

#include "nomenclature/CodeSelection.h"

namespace tv {

QColor selectionCellBackground(const QString& mark, bool selected, const QColor& window) {
  if (selected) return selMoneyGreen();
  if (mark == u'0') return selSilver();
  if (mark == u'1') return selSkyBlue();
  return window;
}

int selectionRowHeight(const QString& text) {
  const int lines = int(wrapSelectionText(text).size());
  // Three lines give 14 * 3 + 4 = 46 pixels. The 14 must match the line step in paint.
  return lines > 1 ? 14 * lines + 4 : 20;
}

int relevanceBarWidth(double value, int cellWidth) {
  if (cellWidth <= 0 || value <= 0) return 0;
  const double w = std::round(value * 100.0 / cellWidth);
  // The cap is applied while the width is still a double, so a huge value cannot overflow the
  // conversion to int.
  return int(qMin<double>(w, cellWidth));
}

CodeSelectionDelegate::CodeSelectionDelegate(QTableWidget* grid) : QStyledItemDelegate(grid), grid_(grid) {}

void CodeSelectionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const QRect r = option.rect;
  const int row = index.row();
  const int col = index.column();
  const QString text = index.data(Qt::DisplayRole).toString();
  painter->save();
  painter->setClipRect(r);
  painter->setFont(option.font);
  const QPoint at(r.left() + 2, r.top() + 2);
  const int ascent = painter->fontMetrics().ascent();
  // drawText places the baseline at the given y; adding the ascent makes dy count from the top of
  // the text.
  auto drawLine = [&](const QString& s, int dy) { painter->drawText(at.x(), at.y() + dy + ascent, s); };

  // The heading row and the number column keep their own colour even when selected.
  if (row == 0 || col == 0) {
    painter->fillRect(r, selInfoBk());
    painter->setPen(Qt::black);
    drawLine(text.toLower(), 0);
    painter->restore();
    return;
  }
  // A row without a mark item counts as unmarked and gets the window colour.
  const QTableWidgetItem* markItem = grid_->item(row, SelMark);
  const QString mark = markItem ? markItem->text() : QString();
  const bool selected = option.state & QStyle::State_Selected;
  const QColor back = selectionCellBackground(mark, selected, grid_->palette().color(QPalette::Base));
  painter->fillRect(r, back);
  painter->setPen(Qt::black);

  double value = 0;
  if (col == SelInfo) {
    const QStringList lines = wrapSelectionText(text);
    if (lines.size() > 1) {
      for (int k = 0; k < lines.size(); ++k) drawLine(lines[k], 14 * k);
    } else {
      drawLine(text.toLower(), 0);
    }
  } else if (col == SelRank && relevanceValue(text, &value)) {
    const int w = relevanceBarWidth(value, r.width());
    // The bar goes over the background but under the text. A relevance that is no number falls to
    // the branch below and is drawn without a bar.
    painter->fillRect(QRect(r.left(), r.top(), w, r.height()), selMoneyGreen());
    drawLine(text.toLower(), 0);
  } else {
    drawLine(text.toLower(), 0);
  }
  painter->restore();
}

}  // namespace tv
