/*
 * Keeps a matrix of texts as slot numbers with a use count per text, and shows it to Qt views as a
 * table with headers. A write passes from setCell to GridTexts::set, which finds or makes the
 * slot, lets go of the old one and reports whether the cell changed. A changed cell is then
 * signalled at once or, inside a batch, added to spans that sendGathered turns into signals.
 * Resets drop those spans, since views read everything again.
 */
#include "invoices/ClientGrid.h"

#include <QHashFunctions>
#include <algorithm>

namespace tv {

// ---- GridTexts --------------------------------------------------------------------------

namespace {

// Folds the high half into the low one, so that both count where size_t has 64 bits. Widening
// before the shift keeps it defined where size_t has only 32.
std::uint32_t hashOf(const QString& s) {
  const std::size_t h = qHash(QStringView(s), QHashSeed::globalSeed());
  return std::uint32_t(h ^ (std::uint64_t(h) >> 32));
}

}  // namespace

// Slot 0 exists from the start because empty cells read their text from it. The bucket count has
// to stay a power of two: hashes are reduced with a mask.
GridTexts::GridTexts() : slots_(1), table_(16, 0), recent_(kRecent, 0) {}

GridTexts::GridTexts(qsizetype cells) : GridTexts() { cells_.assign(std::size_t(cells), 0); }

// The stored hashes are reused, so no text is hashed again. There must be more buckets than texts
// in use, or the probing below would find no free one.
void GridTexts::rehash(std::size_t buckets) {
  table_.assign(buckets, 0);
  const std::size_t mask = buckets - 1;
  for (std::uint32_t s = 1; s < slots_.size(); ++s) {
    if (slots_[s].uses == 0) continue;
    std::size_t b = slots_[s].hash & mask;
    while (table_[b] != 0) b = (b + 1) & mask;
    table_[b] = std::uint64_t(slots_[s].hash) << 32 | s;
  }
}

// Probes bucket by bucket from the hash's home until a free one; b then stands where a new entry
// belongs.
std::uint32_t GridTexts::acquire(const QString& text, std::uint32_t h) {
  const std::size_t mask = table_.size() - 1;
  std::size_t b = h & mask;
  for (std::uint64_t e; (e = table_[b]) != 0; b = (b + 1) & mask) {
    if (std::uint32_t(e >> 32) != h) continue;
    Slot& slot = slots_[std::uint32_t(e)];
    if (slot.text == text) {
      ++slot.uses;
      return std::uint32_t(e);
    }
  }
  // taken before the slots may move: the text may be one of theirs (another cell's)
  QString kept = text;
  std::uint32_t s;
  if (!free_.empty()) {
    s = free_.back();
    free_.pop_back();
  } else {
    s = std::uint32_t(slots_.size());
    slots_.emplace_back();
  }
  slots_[s].text = std::move(kept);
  slots_[s].uses = 1;
  slots_[s].hash = h;
  ++live_;
  // Keeps the table at most half full, which guarantees the free bucket that ends every search.
  // With 16 buckets the ninth text gives 18 > 16 and the table doubles to 32. The slot's hash and
  // use count must be set by now, as rehash reads them.
  if (std::size_t(live_) * 2 > table_.size())
    rehash(table_.size() * 2);  // places s as well
  else
    table_[b] = std::uint64_t(h) << 32 | s;
  return s;
}

void GridTexts::release(std::uint32_t slot) {
  if (slot == 0 || --slots_[slot].uses != 0) return;
  // out of the table, the entries after it moved back so that no search stops early
  const std::size_t mask = table_.size() - 1;
  std::size_t i = slots_[slot].hash & mask;
  while (std::uint32_t(table_[i]) != slot) i = (i + 1) & mask;
  for (std::size_t j = (i + 1) & mask; table_[j] != 0; j = (j + 1) & mask) {
    const std::size_t home = std::uint32_t(table_[j] >> 32) & mask;
    // the entry at j may fill the hole at i unless its home lies cyclically in (i, j]
    const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    // With 16 buckets, a hole at i = 14 and j = 1, an entry with home 15 stays, since its search
    // never passes the hole. One with home 14 moves into it, and its old bucket becomes the hole.
    if (!between) {
      table_[i] = table_[j];
      i = j;
    }
  }
  table_[i] = 0;
  slots_[slot].text = QString();
  free_.push_back(slot);
  --live_;
}

// Neither i nor near is checked against the size. Equal hashes are not enough for a match: the
// texts are compared on each path, so a collision cannot mix up two cells.
bool GridTexts::set(qsizetype i, const QString& text, std::uint32_t* slot, qsizetype near) {
  std::uint32_t& cell = cells_[std::size_t(i)];
  // This refers into slots_, which acquire may reallocate, so it must not be read after that call.
  const QString& now = slots_[cell].text;
  // the same text again (often the cell's own, read and written back)
  if (now.size() == text.size() && (now.constData() == text.constData() || now == text)) {
    if (slot) *slot = cell;
    return false;
  }
  std::uint32_t s = 0;
  if (!text.isEmpty()) {
    const std::uint32_t h = hashOf(text);
    // the table is far larger than the caches: its bucket is fetched while the cell
    // above is looked at
    __builtin_prefetch(&table_[h & (table_.size() - 1)]);
    const std::uint32_t nearSlot = near >= 0 ? cells_[std::size_t(near)] : 0;
    // then a text set a short while ago (a column shows a few texts over and over)
    std::uint32_t& recent = recent_[h & (kRecent - 1)];
    if (nearSlot != 0 && slots_[nearSlot].hash == h && slots_[nearSlot].text == text) {
      s = nearSlot;
      ++slots_[s].uses;
    } else if (recent != 0 && recent < slots_.size() && slots_[recent].uses != 0 && slots_[recent].hash == h &&
               slots_[recent].text == text) {
      s = recent;
      ++slots_[s].uses;
    } else {
      s = acquire(text, h);
    }
    recent = s;
  }
  // An empty text arrives here with s = 0, so the cell merely gives up its old slot. The reference
  // to the cell is still good, because acquire leaves cells_ alone.
  release(cell);
  cell = s;
  if (slot) *slot = s;
  return true;
}

// The slot must still be in use: once its last cell lets go, its number may be given to another
// text.
void GridTexts::setSlot(qsizetype i, std::uint32_t slot) {
  std::uint32_t& cell = cells_[std::size_t(i)];
  if (cell == slot) return;
  if (slot != 0) ++slots_[slot].uses;
  release(cell);
  cell = slot;
}

// Slot numbers handed out earlier become invalid. The hints in recent_ may stay, as set checks
// their range and use count before trusting them.
void GridTexts::clear() {
  std::fill(cells_.begin(), cells_.end(), 0);
  slots_.assign(1, Slot());
  free_.clear();
  table_.assign(16, 0);
  live_ = 0;
}

// Moves slot numbers only, so the use counts of kept cells do not change.
void GridTexts::reshape(int oldCols, int oldRows, int newCols, int newRows) {
  const int keepC = std::min(oldCols, newCols), keepR = std::min(oldRows, newRows);
  auto at = [](int cols, int r, int c) { return std::size_t(r) * std::size_t(cols) + std::size_t(c); };
  // the cells that go give up their texts first
  for (int r = 0; r < oldRows; ++r)
    for (int c = r < keepR ? keepC : 0; c < oldCols; ++c) {
      release(cells_[at(oldCols, r, c)]);
      cells_[at(oldCols, r, c)] = 0;
    }
  const std::size_t newSize = std::size_t(newCols) * std::size_t(newRows);
  if (newSize > cells_.size()) cells_.resize(newSize, 0);
  // From 2 to 3 columns, row 1 moves from cells 2-3 to 3-4. Cell 4 held the start of row 2, which
  // must therefore have moved to 6-7 before.
  if (newCols > oldCols) {
    // rows move towards the end: the last one first, each from its right end
    for (int r = keepR - 1; r > 0; --r)
      std::copy_backward(cells_.begin() + std::ptrdiff_t(at(oldCols, r, 0)),
                         cells_.begin() + std::ptrdiff_t(at(oldCols, r, keepC)),
                         cells_.begin() + std::ptrdiff_t(at(newCols, r, keepC)));
  } else if (newCols < oldCols) {
    // From 3 to 2 columns, row 1 moves from cells 3-4 to 2-3, so going forwards overwrites nothing
    // still to be read.
    for (int r = 1; r < keepR; ++r)
      std::copy(cells_.begin() + std::ptrdiff_t(at(oldCols, r, 0)),
                cells_.begin() + std::ptrdiff_t(at(oldCols, r, keepC)),
                cells_.begin() + std::ptrdiff_t(at(newCols, r, 0)));
  }
  // Cut only now, since the moves read the old layout. The zeros written below need no release:
  // those counts moved with their rows or were given up at the start.
  cells_.resize(newSize, 0);
  // what lies outside the kept rectangle is empty (the places the rows moved from included)
  for (int r = 0; r < newRows; ++r)
    for (int c = r < keepR ? keepC : 0; c < newCols; ++c) cells_[at(newCols, r, c)] = 0;
}

// ---- ClientGridModel --------------------------------------------------------------------

ClientGridModel::ClientGridModel(QObject* parent) : QAbstractTableModel(parent), cells_(1) {}

void ClientGridModel::setSize(int colCount, int rowCount) {
  colCount = qMax(1, colCount);
  rowCount = qMax(1, rowCount);
  if (colCount == cols_ && rowCount == rows_) return;
  if (colCount == cols_ && rowCount > rows_) {
    // rows added at the end: the cells stay where they are, views keep their state
    sendGathered();
    // Model rows leave out the header row: growing from 3 to 5 grid rows inserts model rows 2 to
    // 3.
    beginInsertRows(QModelIndex(), rows_ - 1, rowCount - 2);
    cells_.reshape(cols_, rows_, colCount, rowCount);
    rows_ = rowCount;
    endInsertRows();
    return;
  }
  dropGathered();
  beginResetModel();
  cells_.reshape(cols_, rows_, colCount, rowCount);
  cols_ = colCount;
  rows_ = rowCount;
  endResetModel();
}

void ClientGridModel::clearCells() {
  dropGathered();
  beginResetModel();
  cells_.clear();
  endResetModel();
}

void ClientGridModel::assign(int colCount, int rowCount, QVector<QString> cells) {
  colCount = qMax(1, colCount);
  rowCount = qMax(1, rowCount);
  GridTexts texts(qsizetype(colCount) * rowCount);
  // Surplus texts are ignored and missing ones leave their cells empty.
  const qsizetype n = qMin(cells.size(), texts.size());
  for (qsizetype i = 0; i < n; ++i) texts.set(i, cells[i]);
  cells = {};
  assignTexts(colCount, rowCount, std::move(texts));
}

void ClientGridModel::assignTexts(int colCount, int rowCount, GridTexts cells) {
  colCount = qMax(1, colCount);
  rowCount = qMax(1, rowCount);
  const qsizetype n = qsizetype(colCount) * rowCount;
  // A matrix of the wrong size is treated as one long row and cut or padded at its end: 6 cells
  // for a 2 x 4 grid get two empty ones.
  if (cells.size() != n) cells.reshape(int(cells.size()), cells.size() > 0 ? 1 : 0, int(n), 1);
  dropGathered();
  beginResetModel();
  cells_ = std::move(cells);
  cols_ = colCount;
  rows_ = rowCount;
  endResetModel();
}

QString ClientGridModel::cell(int c, int r) const { return at(c, r); }

const QString& ClientGridModel::at(int c, int r) const {
  static const QString none;
  return inside(c, r) ? cells_[qsizetype(r) * cols_ + c] : none;
}

void ClientGridModel::setCell(int c, int r, const QString& text) {
  if (!inside(c, r)) return;
  const qsizetype i = qsizetype(r) * cols_ + c;
  // The cell above serves as the hint only from row 2 on, because above row 1 lies a header. An
  // unchanged text ends here without a signal.
  if (!cells_.set(i, text, nullptr, r > 1 ? i - cols_ : -1)) return;
  if (batchDepth_ > 0) {
    gather(c, r);
  } else if (r == 0 && c > 0) {
    emit headerDataChanged(Qt::Horizontal, c - 1, c - 1);
  } else if (c == 0 && r > 0) {
    emit headerDataChanged(Qt::Vertical, r - 1, r - 1);
  } else if (r > 0 && c > 0) {
    const QModelIndex i = index(r - 1, c - 1);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
  }
}

void ClientGridModel::gather(int c, int r) {
  if (r == 0 && c > 0) {
    headCols_.add(c);
  } else if (c == 0 && r > 0) {
    headRows_.add(r);
  } else if (r > 0 && c > 0) {
    // Rows and columns widen separately, so changes at (2, 3) and (5, 7) report the whole
    // rectangle between them.
    dataRows_.add(r);
    dataCols_.add(c);
  } else {
    return;
  }
  if (!sendPosted_) {
    // told when the event loop next runs, so that views painted meanwhile catch up
    sendPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before sending, so that a batched change made by a slot can post the next
          // call.
          sendPosted_ = false;
          sendGathered();
        },
        Qt::QueuedConnection);
  }
}

void ClientGridModel::sendGathered() {
  // the spans are taken first: a slot of a signal may change cells again
  const Span rows = dataRows_, cols = dataCols_, headCols = headCols_, headRows = headRows_;
  dropGathered();
  if (!rows.empty() && !cols.empty() && rows.last < rows_ && cols.last < cols_)
    emit dataChanged(index(rows.first - 1, cols.first - 1), index(rows.last - 1, cols.last - 1),
                     {Qt::DisplayRole, Qt::EditRole});
  // Checked against the current size, as a slot of the signal above may have shrunk the grid.
  if (!headCols.empty() && headCols.last < cols_) emit headerDataChanged(Qt::Horizontal, headCols.first - 1, headCols.last - 1);
  if (!headRows.empty() && headRows.last < rows_) emit headerDataChanged(Qt::Vertical, headRows.first - 1, headRows.last - 1);
}

void ClientGridModel::dropGathered() { dataRows_ = dataCols_ = headCols_ = headRows_ = Span(); }

ClientGridModel::Batch::Batch(ClientGridModel* model) : model_(model) {
  if (model_) ++model_->batchDepth_;
}

ClientGridModel::Batch::~Batch() {
  // The pointer is null if the model died during the batch. A call still queued afterwards finds
  // empty spans and emits nothing.
  if (model_ && --model_->batchDepth_ == 0) model_->sendGathered();
}

int ClientGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_ - 1; }

int ClientGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_ - 1; }

QVariant ClientGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  return at(index.column() + 1, index.row() + 1);
}

bool ClientGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  // setCell emits the signals, so inside a batch they come later; the result is true even when the
  // text stays the same.
  setCell(index.column() + 1, index.row() + 1, value.toString());
  return true;
}

QVariant ClientGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  return orientation == Qt::Horizontal ? at(section + 1, 0) : at(0, section + 1);
}

Qt::ItemFlags ClientGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

}  // namespace tv
