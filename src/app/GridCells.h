#pragma once
// Reading and writing the text of a cell of a QTableWidget, the way the tools window's
// pages and lists use their grids: a missing cell or row reads as "", and writing to a
// cell that has no item yet makes one.
#include <QString>
#include <QTableWidget>

namespace tv {

inline QString cellText(const QTableWidget* g, int row, int col) {
  if (!g || row < 0 || row >= g->rowCount()) return QString();
  const QTableWidgetItem* it = g->item(row, col);
  return it ? it->text() : QString();
}

inline void setCell(QTableWidget* g, int row, int col, const QString& text) {
  if (QTableWidgetItem* it = g->item(row, col))
    it->setText(text);
  else
    g->setItem(row, col, new QTableWidgetItem(text));
}

}  // namespace tv
