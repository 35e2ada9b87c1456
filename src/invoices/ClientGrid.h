#pragma once
// The string matrix behind the client grid SGMainClient. Cells are addressed as the
// grid always addressed them: cell(c, r) is column c, row r, and row 0 and column 0 are
// the header cells (column headers in row 0, row numbers in column 0), readable and
// writable like any other cell. ColCount() and RowCount() count those header cells too.
//
// To a view the data cells (c, r >= 1) are the model's items at (r - 1, c - 1), and row
// 0 and column 0 are its horizontal and vertical header data, so the headers stay in
// place while the sheet scrolls.
#include <QAbstractTableModel>
#include <QString>
#include <QVector>

namespace tv {

class ClientGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ClientGridModel(QObject* parent = nullptr);

  int ColCount() const { return cols_; }
  int RowCount() const { return rows_; }
  // New size; cells inside both sizes keep their text. At least 1 x 1.
  void setSize(int colCount, int rowCount);
  // Empties every cell, header cells included; the size stays.
  void clearCells();
  // Takes a whole matrix at once (row-major, rowCount x colCount).
  void assign(int colCount, int rowCount, QVector<QString> cells);

  // "" outside the grid.
  QString cell(int c, int r) const;
  // Ignored outside the grid.
  void setCell(int c, int r, const QString& text);
  bool inside(int c, int r) const { return c >= 0 && r >= 0 && c < cols_ && r < rows_; }

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  int cols_ = 1, rows_ = 1;
  QVector<QString> cells_;  // row-major, rows_ x cols_
};

}  // namespace tv
