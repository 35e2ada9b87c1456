/*
 * Holds the grid's rows as lists of text and paints them. The model keeps 22 fields per row but
 * offers the first ten as columns; the delegate reads hidden fields 18 and 21 straight from the
 * model to find the row's state. Changes go through the model's own methods, which send the
 * signals that views need to stay in step. The searched words and code come from the shared
 * prices() state at each paint, so a new search shows once the cells are repainted.
 */
#include "prices/ItsGrid.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include "common/myfunc.h"
#include "prices/ItsSearch.h"
#include "prices/PricesGlobals.h"

namespace tv {

// Starts with the header row and one blank row.
ItsGridModel::ItsGridModel(QObject* parent) : QAbstractTableModel(parent) { reset(2); }

const QStringList& ItsGridModel::header() {
  static const QStringList h{QStringLiteral("№"),        QStringLiteral("КОД ТНВЭД"),
                             QStringLiteral("ОПИСАНИЕ"), QStringLiteral("ИТС"),
                             QStringLiteral("ПОСТ"),     QStringLiteral("ДАТА"),
                             QStringLiteral("СТРАНА"),   QStringLiteral("ВАЛЮТА"),
                             QStringLiteral("СТАВКА"),   QStringLiteral("Коментарий")};
  return h;
}

// A valid parent is a cell, and cells have no children in a flat table, hence 0.
int ItsGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }
int ItsGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : its::kShownColumns;
}

QVariant ItsGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) return rows_[index.row()].value(index.column());
  return {};
}

QVariant ItsGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return header().value(section);
  return QVariant();
}

void ItsGridModel::reset(int rows) {
  beginResetModel();
  // At least one row is made, so that row 0 exists for the header texts written next.
  rows_ = QVector<QStringList>(qMax(rows, 1), QStringList(its::kFields));
  for (int c = 0; c < header().size(); ++c) rows_[0][c] = header()[c];
  endResetModel();
}

void ItsGridModel::resize(int rows) {
  rows = qMax(rows, 1);
  const int now = rows_.size();
  if (rows > now) {
    // Qt wants the inclusive last row: growing from 2 to 5 rows announces 2 to 4. The announcement
    // must come before rows_ changes, and endInsertRows after.
    beginInsertRows(QModelIndex(), now, rows - 1);
    rows_.resize(rows, QStringList(its::kFields));
    endInsertRows();
  } else if (rows < now) {
    beginRemoveRows(QModelIndex(), rows, now - 1);
    rows_.resize(rows);
    endRemoveRows();
  }
}

QString ItsGridModel::field(int row, int f) const {
  if (row < 0 || row >= rows_.size() || f < 0 || f >= its::kFields) return QString();
  return rows_[row][f];
}

void ItsGridModel::setField(int row, int f, const QString& value) {
  if (row < 0 || row >= rows_.size() || f < 0 || f >= its::kFields) return;
  rows_[row][f] = value;
  if (f < its::kShownColumns) {
    const QModelIndex i = index(row, f);
    emit dataChanged(i, i);
  } else {
    // A hidden field has no cell of its own, but fields 18 and 21 decide the colour of the row, so
    // all its shown cells are repainted.
    emit dataChanged(index(row, 0), index(row, its::kShownColumns - 1));
  }
}

void ItsGridModel::setRow(int row, const QStringList& fields) {
  if (row < 0 || row >= rows_.size()) return;
  // Padded and then cut to exactly 22 fields, because field() and setField() check the index
  // against kFields and not against the length of the row.
  QStringList f = fields;
  while (f.size() < its::kFields) f << QString();
  rows_[row] = f.mid(0, its::kFields);
  emit dataChanged(index(row, 0), index(row, its::kShownColumns - 1));
}

namespace its {
QColor rowColour(int state, bool selected) {
  const auto s = static_cast<RowState>(state);
  // Selection keeps the excluded state visible through a colour of its own, but an outdated row
  // looks like a current one in its background.
  if (selected) return s == RowState::Excluded ? QColor(215, 188, 235) : QColor(0xC0, 0xDC, 0xC0);
  if (s == RowState::Excluded) return QColor(255, 128, 128);
  if (s == RowState::Outdated) return QColor(255, 211, 164);
  return QApplication::palette().color(QPalette::Base);
}
}  // namespace its

// The images are not copied or owned: they must outlive the delegate. Either pointer may be null,
// and then no mark is drawn.
ItsGridDelegate::ItsGridDelegate(const QImage* outdatedMark, const QImage* excludedMark, QObject* parent)
    : QStyledItemDelegate(parent), outdated_(outdatedMark), excluded_(excludedMark) {}

void ItsGridDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const ItsGridModel*>(index.model());
  // The state needs the hidden fields, so an index from another model, such as a proxy, paints
  // nothing.
  if (!model) return;
  const int r = index.row();
  const int c = index.column();
  const QRect rect = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  const its::RowState state = its::rowState(model->field(r, 18), model->field(r, 21));
  p->save();
  // The last line of a wrapped name is uncut and may be wider than the cell; clipping keeps it out
  // of the neighbours.
  p->setClipRect(rect);
  p->fillRect(rect, its::rowColour(static_cast<int>(state), selected));
  p->setFont(option.font);
  p->setPen(Qt::black);
  const QFontMetrics fm(option.font);
  const int h = fm.height();
  const int left = rect.left() + 2;
  const int top = rect.top() + 2;
  // drawText places the baseline, so the ascent is added to let callers give the top of the line.
  auto textAt = [&](int x, int y, const QString& t) { p->drawText(QPoint(x, y + fm.ascent()), t); };

  if (c == 2) {
    const QString name = model->field(r, 2);
    QStringList lines = its::wrapName(name);
    if (lines.size() == 1) lines[0] = its::latinLower(lines[0]);
    int x1 = left;
    if (state != its::RowState::Current) {
      const QImage* mark = state == its::RowState::Excluded ? excluded_ : outdated_;
      if (mark && !mark->isNull()) p->drawImage(QPoint(left, top), *mark);
      // Room for the mark is kept on the first line even when the image is missing; further lines
      // start at the left edge.
      x1 = rect.left() + 22;
    }
    const QStringList& words = prices().text_word2;
    for (int k = 0; k < lines.size(); ++k) {
      const int x = k == 0 ? x1 : left;
      const int y = top + k * (h + 2);
      textAt(x, y, lines[k]);
      for (const QString& w : words) {
        // Each searched word is marked once per line, at its first occurrence, widened from the
        // stem to the whole word.
        const its::Span s = its::wordSpan(lines[k], myfunc::WordStem(w));
        if (s.start < 0) continue;
        const QString word = lines[k].mid(s.start, s.length);
        const int wx = x + fm.horizontalAdvance(lines[k].left(s.start));
        // The box covers the word already drawn, so the word is painted again in red at the same
        // place.
        const QRect box(wx, y, fm.horizontalAdvance(word), h);
        p->fillRect(box, Qt::yellow);
        p->setPen(Qt::red);
        textAt(wx, y, word);
        p->setPen(Qt::black);
      }
    }
  } else {
    const QString text = model->field(r, c);
    textAt(left, top, its::latinLower(text));
    if (c == 1) {
      const QString prefix = its::codePrefix(text, prices().its_fnd);
      if (!prefix.isEmpty()) {
        // On a selected row the red text alone marks the prefix, without the green box.
        if (!selected)
          p->fillRect(QRect(left, top, fm.horizontalAdvance(prefix), h), QColor(0xC0, 0xDC, 0xC0));
        p->setPen(Qt::red);
        textAt(left, top, prefix);
      }
    }
  }
  p->restore();
}

}  // namespace tv
