#include "invoices/ClientGrid.h"

namespace tv {

ClientGridModel::ClientGridModel(QObject* parent) : QAbstractTableModel(parent), cells_(1) {}

void ClientGridModel::setSize(int colCount, int rowCount) {
  colCount = qMax(1, colCount);
  rowCount = qMax(1, rowCount);
  if (colCount == cols_ && rowCount == rows_) return;
  if (colCount == cols_ && rowCount > rows_) {
    // rows added at the end: the cells stay where they are, views keep their state
    beginInsertRows(QModelIndex(), rows_ - 1, rowCount - 2);
    cells_.resize(qsizetype(colCount) * rowCount);
    rows_ = rowCount;
    endInsertRows();
    return;
  }
  beginResetModel();
  QVector<QString> next(qsizetype(colCount) * rowCount);
  const int keepC = qMin(cols_, colCount), keepR = qMin(rows_, rowCount);
  for (int r = 0; r < keepR; ++r)
    for (int c = 0; c < keepC; ++c)
      next[qsizetype(r) * colCount + c] = std::move(cells_[qsizetype(r) * cols_ + c]);
  cells_ = std::move(next);
  cols_ = colCount;
  rows_ = rowCount;
  endResetModel();
}

void ClientGridModel::clearCells() {
  beginResetModel();
  for (QString& s : cells_) s.clear();
  endResetModel();
}

void ClientGridModel::assign(int colCount, int rowCount, QVector<QString> cells) {
  colCount = qMax(1, colCount);
  rowCount = qMax(1, rowCount);
  cells.resize(qsizetype(colCount) * rowCount);
  beginResetModel();
  cells_ = std::move(cells);
  cols_ = colCount;
  rows_ = rowCount;
  endResetModel();
}

QString ClientGridModel::cell(int c, int r) const {
  return inside(c, r) ? cells_[qsizetype(r) * cols_ + c] : QString();
}

void ClientGridModel::setCell(int c, int r, const QString& text) {
  if (!inside(c, r)) return;
  QString& s = cells_[qsizetype(r) * cols_ + c];
  if (s == text) return;
  s = text;
  if (r == 0 && c > 0) {
    emit headerDataChanged(Qt::Horizontal, c - 1, c - 1);
  } else if (c == 0 && r > 0) {
    emit headerDataChanged(Qt::Vertical, r - 1, r - 1);
  } else if (r > 0 && c > 0) {
    const QModelIndex i = index(r - 1, c - 1);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
  }
}

int ClientGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_ - 1; }

int ClientGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_ - 1; }

QVariant ClientGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  return cell(index.column() + 1, index.row() + 1);
}

bool ClientGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  setCell(index.column() + 1, index.row() + 1, value.toString());
  return true;
}

QVariant ClientGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  return orientation == Qt::Horizontal ? cell(section + 1, 0) : cell(0, section + 1);
}

Qt::ItemFlags ClientGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

}  // namespace tv
