/*
 * Serves the article grid to a Qt view from one matrix that also contains the header row and
 * column. Calls by grid cell use matrix coordinates, while Qt's calls use model indexes that are
 * one lower; data, setData and headerData add the one and meet in cellData or setCell. Every row
 * of cells_ must hold exactly cols_ texts, since reads and writes check only against cols_ and
 * rows_. Changes of size or of all cells reset the model, and single edits signal just the cell or
 * header section concerned.
 */
#include "invoices/ArticleBookGrid.h"

#include <QBrush>
#include <QColor>

namespace tv {

ArticleGridModel::ArticleGridModel(QObject* parent) : QAbstractTableModel(parent) {
  // One corner cell matches the initial size of 1 x 1, which the view sees as a table with no rows
  // and no columns.
  cells_ = QVector<QStringList>(1, QStringList(QString()));
}

void ArticleGridModel::setSize(int cols, int rows) {
  cols = qMax(cols, 1);
  rows = qMax(rows, 1);
  // A reset makes views drop their selection and current cell, so an unchanged size returns
  // without one.
  if (cols == cols_ && rows == rows_) return;
  beginResetModel();
  cells_.resize(rows);
  // Rows added by resize are empty lists and are padded here to the full width.
  for (QStringList& line : cells_) {
    while (line.size() < cols) line << QString();
    while (line.size() > cols) line.removeLast();
  }
  cols_ = cols;
  rows_ = rows;
  endResetModel();
}

QString ArticleGridModel::cell(int col, int row) const {
  if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return QString();
  return cells_[row][col];
}

void ArticleGridModel::setCell(int col, int row, const QString& text) {
  if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return;
  if (cells_[row][col] == text) return;
  cells_[row][col] = text;
  // Header cells belong to the view's header sections, counted from 0: cell (3, 0) is horizontal
  // section 2. The corner (0, 0) has no section, so no signal is sent for it.
  if (row == 0 && col > 0) {
    emit headerDataChanged(Qt::Horizontal, col - 1, col - 1);
  } else if (col == 0 && row > 0) {
    emit headerDataChanged(Qt::Vertical, row - 1, row - 1);
  } else if (row > 0 && col > 0) {
    const QModelIndex i = index(row - 1, col - 1);
    emit dataChanged(i, i);
  }
}

void ArticleGridModel::setCells(const QVector<QStringList>& cells) {
  beginResetModel();
  // The grid keeps its size: surplus input is ignored and missing cells become empty, so setSize
  // has to come first for a larger sheet.
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) cells_[r][c] = (r < cells.size() && c < cells[r].size()) ? cells[r][c] : QString();
  endResetModel();
}

void ArticleGridModel::clearCells() {
  beginResetModel();
  for (QStringList& line : cells_)
    for (QString& s : line) s.clear();
  endResetModel();
}

void ArticleGridModel::repaint() {
  // The last model row is rows_ - 2, as one row is the header and indexes start at 0. With only
  // headers there is no valid index to report.
  if (rows_ > 1 && cols_ > 1) emit dataChanged(index(0, 0), index(rows_ - 2, cols_ - 2), {Qt::BackgroundRole});
  if (cols_ > 1) emit headerDataChanged(Qt::Horizontal, 0, cols_ - 2);
  if (rows_ > 1) emit headerDataChanged(Qt::Vertical, 0, rows_ - 2);
}

// A table has no child rows, so a valid parent gives 0.
int ArticleGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_ - 1; }
int ArticleGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_ - 1; }

// What the view shows of cell (c, r), a data cell or a header cell alike.
QVariant ArticleGridModel::cellData(int c, int r, int role) const {
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return cell(c, r);
    case Qt::BackgroundRole:
      if (colour_) {
        // The rule is asked anew at each request and nothing is cached, so after a change of state
        // repaint() is enough.
        const QColor colour = colour_(c, r, cell(c, r).isEmpty());
        if (colour.isValid()) return QBrush(colour);
      }
      return {};
    case Qt::ForegroundRole: return QBrush(Qt::black);
    case Qt::TextAlignmentRole: return int(Qt::AlignLeft | Qt::AlignTop);
    default: return {};
  }
}

QVariant ArticleGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  return cellData(index.column() + 1, index.row() + 1, role);
}

bool ArticleGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  // setCell sends the change signal itself, and only when the text differs.
  setCell(index.column() + 1, index.row() + 1, value.toString());
  return true;
}

QVariant ArticleGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role == Qt::EditRole) return {};
  const int c = orientation == Qt::Horizontal ? section + 1 : 0;
  const int r = orientation == Qt::Horizontal ? 0 : section + 1;
  return cellData(c, r, role);
}

Qt::ItemFlags ArticleGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

}  // namespace tv
