#pragma once
// The agreed-price grid SgIts: a model of rows of 22 text fields (row 0 carries the
// header texts and stays hidden under the view's own fixed header), and the delegate
// that paints the rows by their state, wraps long goods names and highlights the
// searched words and code.
#include <QAbstractTableModel>
#include <QImage>
#include <QStyledItemDelegate>
#include <QVector>

class QTableView;

namespace tv {

class ItsGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ItsGridModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Every field of every row emptied; `rows` rows (the header row 0 included) with the
  // header written.
  void reset(int rows);
  // Grows or shrinks to `rows` rows, keeping the rows that stay.
  void resize(int rows);
  QString field(int row, int f) const;
  void setField(int row, int f, const QString& value);
  // A whole row at once (one change signal).
  void setRow(int row, const QStringList& fields);
  const QStringList& row(int r) const { return rows_[r]; }

  static const QStringList& header();

 private:
  QVector<QStringList> rows_;
};

class ItsGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  ItsGridDelegate(const QImage* outdatedMark, const QImage* excludedMark, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const QImage* outdated_;
  const QImage* excluded_;
};

namespace its {
// Background colours of the grid.
QColor rowColour(int state, bool selected);  // state: its::RowState as int
}  // namespace its

}  // namespace tv
