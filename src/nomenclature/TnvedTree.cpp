/*
 * Lays out and paints the nomenclature as a flat, indented table. The browser holds the shown
 * rows, their open state and the search; the model reads them on demand and keeps no copy, and the
 * delegate measures and draws them. A row's level sets its indents and its characters per line,
 * and that width sets the wrapping. Row height and painting both go through the same layout
 * functions, so a change to wrapping or line spacing has to reach both.
 */
#include "nomenclature/TnvedTree.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPalette>

#include "common/myfunc.h"
#include "nomenclature/TnvedBrowser.h"

namespace tv {

// Counting stops at the first character that is neither dash nor blank, so a hyphen inside a word
// adds no level. "- - horses" counts 2 dashes: level 2 at a root, level 3 elsewhere.
int tnvedLevel(const QString& infotnved, bool root) {
  const QString t = infotnved.trimmed();
  int n = 0;
  for (QChar c : t) {
    if (c == u'-') ++n;
    else if (c != u' ') break;
  }
  return root ? n : n + 1;
}

int tnvedLineWidth(int level) {
  const int n = qMax(0, level);
  // Round(1.5 n) with halves to even: 3n/2 is exact for even n; for odd n it is k + 0.5.
  int r = 3 * n / 2;
  // For n = 1, 1.5 is cut to 1, which is odd and goes up to 2, so the width is 2 - 3 + 61 = 60.
  // For n = 3, 4.5 is cut to 4, already even, and the width is 4 - 9 + 61 = 56.
  if (n % 2 == 1 && r % 2 == 1) ++r;
  // The width shrinks with depth; the floor of 1 keeps it usable as a line length at very deep
  // levels.
  return qMax(1, r - 3 * n + 61);
}

QStringList tnvedWrap(const QString& text, int width) {
  width = qMax(1, width);
  if (text.size() <= width) return {text};
  auto isBreak = [](QChar c) { return c == u' ' || c == u'-' || c == u',' || c == u'.'; };
  QStringList lines;
  QString rest = text;
  // Each pass takes at least one character, so the loop moves on. Break characters stay at the end
  // of their line, so the lines joined together give the text back unchanged.
  while (lines.size() < 5 && rest.size() > width) {
    // The last two break positions are kept. At width 10, "abc defgh ijk" breaks at 3 and 9; 9 is
    // the line's last place, so the cut falls back to 3 and the lines are "abc " and "defgh ijk".
    int cut = -1, previous = -1;
    for (int i = 0; i < width; ++i)
      if (isBreak(rest[i])) {
        previous = cut;
        cut = i;
      }
    // A break character right at the end of the line is passed over for an earlier one.
    if (cut == width - 1 && previous >= 0) cut = previous;
    // With no break within the width, the word itself is cut at exactly `width` characters.
    const int take = cut >= 0 ? cut + 1 : width;
    lines.append(rest.left(take));
    rest = rest.mid(take);
  }
  if (!rest.isEmpty()) lines.append(rest);
  return lines;
}

// Takes the same width and wrapping as paint(), so the drawn lines fit the row: two lines give 14
// * 2 + 4 = 32 pixels.
int tnvedRowHeight(const QString& infotnved, bool root) {
  const int w = tnvedLineWidth(tnvedLevel(infotnved, root));
  if (infotnved.size() <= w) return 22;
  return 14 * int(tnvedWrap(infotnved, w).size()) + 4;
}

int tnvedIconLeft(int level) { return 2 + 12 * level; }

// At level 1 the mark covers x 14 to 30, and the first line of an expandable row starts at 34,
// clear of it. Its further lines, and rows without a mark, start at 18.
int tnvedTextLeft(int level, bool expandable, bool firstLine) {
  return expandable && firstLine ? 22 + 12 * level : 2 + 16 * level;
}

// ---- model -------------------------------------------------------------------------

TnvedTreeModel::TnvedTreeModel(TnvedBrowser* browser, QObject* parent)
    : QAbstractTableModel(parent), browser_(browser) {}

int TnvedTreeModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : browser_->shownCount();
}

int TnvedTreeModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

// The rows live in the browser, so nothing happens between the two calls; the reset makes attached
// views ask for counts and cells again, and drops their current index and selection.
void TnvedTreeModel::reload() {
  beginResetModel();
  endResetModel();
}

const TnvedRow* TnvedTreeModel::rowAt(int row) const { return browser_->shownRow(row); }

QString TnvedTreeModel::cell(int column, int row) const {
  const TnvedRow* r = rowAt(row);
  if (!r) return QString();
  switch (column) {
    case 0: return QString::number(row + 1);
    case 1: return r->code;
    case 2: return r->infotnved;
    case 3: return r->edizm;
    case 4: return r->rate;
    case 5: return QString::number(r->id);
    case 6: return r->notes;
    case 7: return r->infotextall;
    case 8: return r->date_begin;
    case 9: return r->date_end;
    case 10: return r->stavka_work;
    case 11: return r->stavka;
    case 13: return r->infogroups;
    case 14: return r->textgroups;
    case 15: return r->inforazdel;
    case 20: return r->notinn;
    case 21: return r->root ? QStringLiteral("1") : QString();
    case 22: return browser_->isExpanded(r->id) ? QStringLiteral("1") : QString();
    default: return QString();
  }
}

QVariant TnvedTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    if (role == Qt::ToolTipRole && index.column() != 2) return QVariant();
    return cell(index.column(), index.row());
  }
  if (role == IdRole) {
    const TnvedRow* r = rowAt(index.row());
    return r ? QVariant(r->id) : QVariant();
  }
  return QVariant();
}

// ---- delegate ----------------------------------------------------------------------

TnvedDelegate::TnvedDelegate(TnvedBrowser* browser, QObject* parent)
    : QStyledItemDelegate(parent), browser_(browser) {}

QSize TnvedDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The cast is unchecked: the view has to use TnvedTreeModel directly, without a proxy model in
  // between.
  const auto* model = static_cast<const TnvedTreeModel*>(index.model());
  const TnvedRow* r = model->rowAt(index.row());
  const int h = r ? tnvedRowHeight(r->infotnved, r->root) : 20;
  static const int widths[] = {2, 97, 448, 71, 205};
  const int col = index.column();
  Q_UNUSED(option);
  return QSize(col >= 0 && col < 5 ? widths[col] : 50, h);
}

// At level 1 the mark starts at x = 14, so hits run from x 11 to 33 and y -1 to 21.
bool TnvedDelegate::hitsIcon(const TnvedRow& row, int x, int y) {
  if (!row.expandable) return false;
  const int left = tnvedIconLeft(tnvedLevel(row.infotnved, row.root));
  // The 17x17 mark at (left, 2), with a little room around it.
  return x >= left - 3 && x < left + 17 + 3 && y >= -1 && y < 2 + 17 + 3;
}

namespace {

const QColor kHitText(255, 0, 0);
const QColor kHitBack(255, 255, 0);

// Draws `line` at (x, y) and repaints each search word that it contains in red on yellow.
void drawLine(QPainter* p, const QFontMetrics& fm, int x, int y, const QString& line, const QStringList& stems) {
  p->drawText(x, y + fm.ascent(), line);
  // Folded the way the rows are for the search, so the stems match. Positions found in `low` are
  // used in `line`, so the folding has to keep one character for one.
  const QString low = line.toLower().replace(u'ё', u'е');
  auto isEdge = [](QChar c) { return c == u' ' || c == u',' || c == u'.'; };
  for (const QString& s : stems) {
    const qsizetype at = low.indexOf(s);
    if (at < 0) continue;
    // Widens the first match to the whole word: stem "лошад" in "живые лошади, ослы" is found at 6
    // to 11 and grows to 12, marking "лошади". A hyphen is no edge, so hyphenated words are marked
    // whole.
    qsizetype b = at, e = at + s.size();
    while (b > 0 && !isEdge(line[b - 1])) --b;
    while (e < line.size() && !isEdge(line[e])) ++e;
    const QString word = line.mid(b, e - b);
    const int wx = x + fm.horizontalAdvance(line.left(b));
    // paint() sets the black pen once for all lines; without this save and restore the next line
    // would come out red.
    p->save();
    p->fillRect(QRect(wx, y, fm.horizontalAdvance(word), fm.height()), kHitBack);
    p->setPen(kHitText);
    p->drawText(wx, y + fm.ascent(), word);
    p->restore();
  }
}

void drawMark(QPainter* p, const QRect& box, bool open) {
  p->save();
  p->setRenderHint(QPainter::Antialiasing, false);
  p->setPen(QColor(110, 110, 110));
  p->setBrush(open ? QColor(255, 244, 214) : QColor(232, 243, 255));
  // drawRect's outline reaches one pixel beyond the rectangle's size, so the box is shrunk by one
  // to stay within its 17 pixels.
  p->drawRect(box.adjusted(0, 0, -1, -1));
  p->setPen(QPen(QColor(40, 40, 40), 2));
  const QPoint c = box.center();
  p->drawLine(c.x() - 4, c.y(), c.x() + 4, c.y());
  if (!open) p->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
  p->restore();
}

}  // namespace

void TnvedDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const TnvedTreeModel*>(index.model());
  const TnvedRow* r = model->rowAt(index.row());
  if (!r) return;
  const QRect rect = option.rect;
  const int col = index.column();
  painter->save();
  painter->setClipRect(rect);
  painter->setFont(option.font);

  QColor back = option.palette.color(QPalette::Button);
  if (option.state & QStyle::State_Selected) {
    back = QColor(192, 220, 192);
    // The current cell, reached by keys in another column than the one clicked last.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view && view->currentIndex() == index && col != clickedColumn) back = QColor(189, 226, 251);
  }
  painter->fillRect(rect, back);
  painter->setPen(QColor(214, 214, 214));
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  painter->setPen(Qt::black);

  const QFontMetrics fm(option.font);
  const int x0 = rect.left(), y0 = rect.top();
  if (col != 2) {
    const QString text = model->cell(col, index.row()).toLower();
    painter->drawText(x0 + 2, y0 + 2 + fm.ascent(), text);
    if (col == 1 && myfunc::JustDigitsSpace(browser_->text_fnd)) {
      // The cell holds the code in display form, so the typed digits are formatted before they are
      // compared as its beginning. An empty mark is skipped, since any text starts with it.
      const QString mark = myfunc::FormatTnv(browser_->text_fnd.trimmed()).trimmed();
      if (!mark.isEmpty() && text.startsWith(mark)) {
        painter->fillRect(QRect(x0 + 2, y0 + 2, fm.horizontalAdvance(mark), fm.height()), kHitBack);
        painter->setPen(kHitText);
        painter->drawText(x0 + 2, y0 + 2 + fm.ascent(), mark);
      }
    }
    // This early return needs its own restore to balance the save above.
    painter->restore();
    return;
  }

  const int n = tnvedLevel(r->infotnved, r->root);
  const int w = tnvedLineWidth(n);
  const bool fits = r->infotnved.size() <= w;
  const QStringList lines = fits ? QStringList{r->infotnved.toLower()} : tnvedWrap(r->infotnved, w);
  if (r->expandable)
    drawMark(painter, QRect(x0 + tnvedIconLeft(n), y0 + 2, 17, 17), browser_->isExpanded(r->id));
  // Only the first line makes room for the mark: at level 2 an expandable row's text starts at 46,
  // its further lines at 34. The step of 14 has to match tnvedRowHeight().
  for (int k = 0; k < int(lines.size()); ++k)
    drawLine(painter, fm, x0 + tnvedTextLeft(n, r->expandable, k == 0), y0 + 2 + 14 * k, lines[k],
             browser_->stems);
  painter->restore();
}

}  // namespace tv
