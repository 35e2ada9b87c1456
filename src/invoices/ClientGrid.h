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
#include <QPointer>
#include <QString>
#include <QVector>
#include <cstdint>
#include <vector>

namespace tv {

// The texts of a grid, row-major, each distinct text held once: a cell is the number of
// a slot in the table of the texts in use, and a text goes when no cell shows it any
// more. An invoice of 10,000 rows shows a few ten thousand distinct texts in some
// hundred thousand cells; the cells cost four bytes each.
class GridTexts {
 public:
  GridTexts();
  explicit GridTexts(qsizetype cells);
  qsizetype size() const { return qsizetype(cells_.size()); }
  const QString& operator[](qsizetype i) const { return slots_[cells_[std::size_t(i)]].text; }
  // Cell i shows `text`; false when it already did. Returns the text's slot in `slot`.
  // `near`, a cell written shortly before (the one above), is tried first: texts repeat
  // down a column.
  bool set(qsizetype i, const QString& text, std::uint32_t* slot = nullptr, qsizetype near = -1);
  // Cell i shows the text of a slot another cell shows (a slot set() gave).
  void setSlot(qsizetype i, std::uint32_t slot);
  // Every cell empty.
  void clear();
  // From a matrix of oldCols x oldRows to one of newCols x newRows, in place: the cells
  // inside both keep their text, new ones are empty.
  void reshape(int oldCols, int oldRows, int newCols, int newRows);
  // How many distinct texts are in use (the empty one not counted).
  qsizetype distinct() const { return live_; }

 private:
  struct Slot {
    QString text;
    std::uint32_t uses = 0;  // cells showing it
    std::uint32_t hash = 0;
  };
  // The slot of a text that is not empty, of hash h; a new one when no cell shows it.
  std::uint32_t acquire(const QString& text, std::uint32_t h);
  void release(std::uint32_t slot);
  void rehash(std::size_t buckets);

  std::vector<std::uint32_t> cells_;
  std::vector<Slot> slots_;          // slot 0 is the empty text, never counted
  std::vector<std::uint32_t> free_;  // slots to be used again
  // open addressing over the slots in use: the slot in the low half, its hash in the
  // high one (so that a search reads no slot of another hash); 0 is free
  std::vector<std::uint64_t> table_;
  // The slot last set per low bits of a hash: the table is far larger than the caches,
  // and most texts set again were set a short while ago. An entry is only a hint,
  // checked against its slot (which may have gone or hold another text by now).
  static constexpr std::size_t kRecent = 4096;
  std::vector<std::uint32_t> recent_;
  qsizetype live_ = 0;
};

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
  void assignTexts(int colCount, int rowCount, GridTexts cells);

  // "" outside the grid.
  QString cell(int c, int r) const;
  // The same without a copy; the reference holds until the grid next changes.
  const QString& at(int c, int r) const;
  // Ignored outside the grid.
  void setCell(int c, int r, const QString& text);
  bool inside(int c, int r) const { return c >= 0 && r >= 0 && c < cols_ && r < rows_; }
  // How many distinct texts the cells show (the empty one not counted).
  qsizetype distinctTexts() const { return cells_.distinct(); }

  // While a Batch lives, the changes of setCell are gathered and told to the views in
  // one dataChanged over the rectangle of the changed cells and one headerDataChanged
  // per header, when the outermost batch ends and whenever the event loop runs in
  // between (so a view kept painting during a long run shows the new texts). Batches
  // nest; a null model is allowed.
  class Batch {
   public:
    explicit Batch(ClientGridModel* model);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    QPointer<ClientGridModel> model_;
  };

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  // A span of changed sections or cells, first > last when none.
  struct Span {
    int first = 1, last = 0;
    void add(int i) {
      if (first > last) first = last = i;
      else if (i < first) first = i;
      else if (i > last) last = i;
    }
    bool empty() const { return first > last; }
  };
  void gather(int c, int r);
  void sendGathered();
  void dropGathered();

  int cols_ = 1, rows_ = 1;
  GridTexts cells_;  // row-major, rows_ x cols_
  int batchDepth_ = 0;
  bool sendPosted_ = false;
  Span dataRows_, dataCols_, headCols_, headRows_;
};

}  // namespace tv
