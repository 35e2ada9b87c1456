#pragma once
// The article grid's cells: a matrix of texts addressed as the book's grid, cell (c, r)
// with row 0 and column 0 as headers. The view shows row 0 and column 0 in its own
// headers, so they stay in place while the cells scroll; model row r - 1 and column
// c - 1 hold the grid cell (c, r).
#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>
#include <functional>

namespace tv {

class ArticleGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Colours of a cell (c, r); an invalid colour leaves the view's own.
  using ColourRule = std::function<QColor(int col, int row, bool cellEmpty)>;

  explicit ArticleGridModel(QObject* parent = nullptr);

  // The grid's size, header row and column included.
  int colCount() const { return cols_; }
  int rowCountGrid() const { return rows_; }
  // Resizes keeping the texts that stay inside (at least 1 x 1).
  void setSize(int cols, int rows);
  QString cell(int col, int row) const;
  void setCell(int col, int row, const QString& text);
  // Replaces every cell at once; `cells[r][c]` is the grid cell (c, r).
  void setCells(const QVector<QStringList>& cells);
  void clearCells();
  void setColourRule(ColourRule rule) { colour_ = std::move(rule); }
  // Tells the view that the colours may have changed.
  void repaint();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QVariant cellData(int c, int r, int role) const;  // data and header cells alike
  int cols_ = 1, rows_ = 1;
  QVector<QStringList> cells_;  // [row][col]
  ColourRule colour_;
};

}  // namespace tv
