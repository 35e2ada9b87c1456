#include "app/FitCaptions.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr char kShows[] = "tvShows";
constexpr int kRowGap = 4;  // kept between a grown row's last control and its parent's edge

bool holds(const QLayout* layout, const QWidget* w) {
  if (!layout) return false;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == w) return true;
    if (item->layout() && holds(item->layout(), w)) return true;
  }
  return false;
}

// A control its parent's layout places; the layout then owes it its minimum width.
bool laidOut(const QWidget* w) {
  const QWidget* p = w->parentWidget();
  return p && holds(p->layout(), w);
}

// A part of a compound control (a spin box's or combo box's inner edit, a tab bar's
// buttons, a scroll area's bars and viewport): its owner places it.
bool partOfCompound(const QWidget* w) {
  if (w->objectName().startsWith(QLatin1String("qt_")) && !w->objectName().contains(QLatin1String("stacked")))
    return true;
  if (qobject_cast<const QAbstractScrollArea*>(w->parentWidget())) return true;
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
    if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
        qobject_cast<const QTabBar*>(p))
      return true;
  return false;
}

int lineEditWidth(const QLineEdit* e, const QString& sample) {
  const QFontMetrics fm = e->fontMetrics();
  const QMargins tm = e->textMargins();
  // as QLineEdit measures itself, with the sample in place of its 17 'x', and room for
  // the caret
  const int w = fm.horizontalAdvance(sample) + 2 * 2 + tm.left() + tm.right() + 1;
  const int h = fm.height() + 2;
  QStyleOptionFrame opt;
  opt.initFrom(e);
  opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
  opt.midLineWidth = 0;
  opt.state |= QStyle::State_Sunken;
  return e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, h), e).width();
}

// A combo box's width with the sample in its text field, the field's margins, its frame
// and its arrow.
int comboBoxWidth(const QComboBox* c, const QString& sample) {
  QStyleOptionComboBox opt;
  opt.initFrom(c);
  opt.editable = c->isEditable();
  opt.frame = c->hasFrame();
  const QFontMetrics fm = c->fontMetrics();
  const QSize text(fm.horizontalAdvance(sample) + 2 * 2, fm.height());
  return c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, text, c).width();
}

int spinBoxWidth(const QAbstractSpinBox* s, const QString& sample) {
  const QFontMetrics fm = s->fontMetrics();
  // its own measure holds its current text; the sample takes that text's place
  return s->sizeHint().width() + std::max(0, fm.horizontalAdvance(sample) - fm.horizontalAdvance(s->text()));
}

// A push button's caption with the button's margins, without the least width some
// styles give every button (a "..." button may stay narrow).
int pushButtonWidth(const QPushButton* b) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  const QFontMetrics fm = b->fontMetrics();
  int w = fm.size(Qt::TextShowMnemonic, b->text()).width();
  if (!b->icon().isNull()) w += b->iconSize().width() + 4;
  if (b->menu()) w += b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b);
  w += b->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, b) +
       2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b);
  if (b->autoDefault() || b->isDefault())
    w += 2 * b->style()->pixelMetric(QStyle::PM_ButtonDefaultIndicator, &opt, b);
  return std::min(w, b->sizeHint().width());
}

void widenTo(QWidget* w, int width);

// The parent `p` of hand-placed controls takes the room its rightmost one needs.
void fitParent(QWidget* p) {
  if (!p || p->layout()) return;  // a layout sizes its owner itself
  int right = 0;
  for (QObject* o : p->children()) {
    auto* c = qobject_cast<QWidget*>(o);
    if (!c || c->isWindow() || c->isHidden()) continue;
    right = std::max(right, c->geometry().right() + 1);
  }
  if (right > p->width()) widenTo(p, right + kRowGap);  // a row that reached out keeps a gap
}

// Makes `w` `width` wide: a laid-out control through its minimum, a hand-placed one in
// place, moving the controls right of it on its row along by the growth.
void widenTo(QWidget* w, int width) {
  if (w->maximumWidth() < width) w->setMaximumWidth(width);
  if (w->isWindow()) {
    if (w->minimumWidth() > 0) w->setMinimumWidth(width);  // a fixed width stays fixed
    if (w->width() < width) w->resize(width, w->height());
    return;
  }
  if (laidOut(w)) {
    if (w->minimumWidth() < width) w->setMinimumWidth(width);
    return;
  }
  const QRect was = w->geometry();
  if (was.width() >= width) return;
  if (w->minimumWidth() > 0) w->setMinimumWidth(width);
  const int growth = width - was.width();
  w->resize(width, was.height());
  QWidget* p = w->parentWidget();
  if (!p) return;
  for (QObject* o : p->children()) {
    auto* s = qobject_cast<QWidget*>(o);
    if (!s || s == w || s->isWindow() || laidOut(s)) continue;
    const QRect g = s->geometry();
    const bool sameRow = g.top() <= was.bottom() && g.bottom() >= was.top();
    if (sameRow && g.left() >= was.right() + 1) s->move(g.x() + growth, g.y());
  }
  fitParent(p);
}

// A window of fixed size whose layout now needs more takes that size.
void fitWindow(QWidget* window) {
  if (!window || !window->layout()) return;
  const QSize need = window->layout()->totalMinimumSize().expandedTo(window->minimumSizeHint());
  const bool fixed = window->minimumSize() == window->maximumSize();
  if (need.width() <= window->minimumWidth() && need.height() <= window->minimumHeight()) return;
  const QSize size = window->minimumSize().expandedTo(need);
  if (fixed)
    window->setFixedSize(size);
  else if (window->width() < size.width() || window->height() < size.height())
    window->resize(window->size().expandedTo(size));
}

}  // namespace

namespace tv {

Setter shows(const QString& sample) {
  return {[sample](QWidget* w) { w->setProperty(kShows, sample); }};
}

int neededWidth(const QWidget* w) {
  const QVariant sample = w->property(kShows);
  if (sample.isValid()) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return lineEditWidth(e, sample.toString());
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(w)) return spinBoxWidth(s, sample.toString());
    if (auto* c = qobject_cast<const QComboBox*>(w)) return comboBoxWidth(c, sample.toString());
  }
  if (auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->text().isEmpty() || l->wordWrap()) return 0;
    return l->sizeHint().width();
  }
  if (auto* b = qobject_cast<const QPushButton*>(w)) return b->text().isEmpty() ? 0 : pushButtonWidth(b);
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
    if (b->text().isEmpty()) return 0;
    if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b))
      return b->sizeHint().width();
    // a tool button shows its text unless it shows only an icon it has
    if (auto* t = qobject_cast<const QToolButton*>(b))
      if (t->toolButtonStyle() != Qt::ToolButtonIconOnly || t->icon().isNull()) return t->sizeHint().width();
  }
  return 0;
}

void fitCaptions(QWidget* root) {
  if (!root) return;
  std::vector<QWidget*> controls;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (w->isWindow() || partOfCompound(w)) continue;  // a window of its own is fitted by its own call
    if (neededWidth(w) > 0) controls.push_back(w);
  }
  // left to right, so that a row's growths add up along it
  std::stable_sort(controls.begin(), controls.end(),
                   [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
  for (QWidget* w : controls) {
    const int need = neededWidth(w);
    if (w->width() < need || w->minimumWidth() < need) widenTo(w, need);
  }
  // A hand-placed panel with a layout of its own takes what that layout now needs, the
  // innermost first so that each panel's need holds its inner ones'.
  std::vector<std::pair<int, QWidget*>> panels;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (w->isWindow() || !w->layout() || laidOut(w) || partOfCompound(w)) continue;
    int depth = 0;
    for (const QWidget* p = w; p && p != root; p = p->parentWidget()) ++depth;
    panels.emplace_back(depth, w);
  }
  std::stable_sort(panels.begin(), panels.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [depth, w] : panels) {
    const int need = w->layout()->totalMinimumSize().width();
    if (w->width() < need) widenTo(w, need);
  }
  // Grid headers: a section narrower than its caption takes the caption's width.
  for (QHeaderView* h : root->findChildren<QHeaderView*>()) {
    if (h->orientation() != Qt::Horizontal || !h->model()) continue;
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    for (int i = 0; i < h->count(); ++i) {
      if (h->isSectionHidden(i) || h->sectionSize(i) == 0) continue;
      const QString text = h->model()->headerData(i, Qt::Horizontal).toString();
      if (text.isEmpty()) continue;
      const int need = h->fontMetrics().size(0, text).width() + 2 * margin;
      if (h->sectionSize(i) < need) h->resizeSection(i, need);
    }
  }
  fitWindow(root->window());
}

}  // namespace tv

namespace {

// The margin the style keeps on each side of a cell's text.
int cellMargin(const QTableView* view) {
  return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

int widestLine(const QFontMetrics& fm, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split(u'\n')) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

// The lines `text` takes in `room` pixels: its own lines, each wrapped at blanks when
// `wrap` is set.
int linesIn(const QFontMetrics& fm, const QString& text, int room, bool wrap) {
  int lines = 0;
  for (const QString& line : text.split(u'\n')) {
    ++lines;
    if (!wrap || fm.horizontalAdvance(line) <= room) continue;
    QString now;
    for (const QString& word : line.split(u' ')) {
      const QString longer = now.isEmpty() ? word : now + u' ' + word;
      if (!now.isEmpty() && fm.horizontalAdvance(longer) > room) {
        ++lines;
        now = word;
      } else {
        now = longer;
      }
    }
  }
  return lines;
}

}  // namespace

namespace tv {

int cellWidth(const QTableView* view, const QString& text, const QFont* font) {
  const QFontMetrics fm(font ? *font : view->font());
  return widestLine(fm, text) + 2 * cellMargin(view) + (view->showGrid() ? 1 : 0);
}

void fitColumns(QTableView* view, const QList<int>& columns, int sampleRows, int widest) {
  const QAbstractItemModel* m = view ? view->model() : nullptr;
  if (!m) return;
  const QHeaderView* h = view->horizontalHeader();
  const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
  const int rows = std::min(m->rowCount(), sampleRows);
  // Cells in the view's own font (nearly all) are measured with one set of metrics, and
  // a text repeated down a column is measured once.
  const QFontMetrics viewMetrics(view->font());
  const int extra = 2 * cellMargin(view) + (view->showGrid() ? 1 : 0);
  QHash<QString, int> measured;
  for (int c = 0; c < m->columnCount(); ++c) {
    if ((!columns.isEmpty() && !columns.contains(c)) || view->isColumnHidden(c)) continue;
    int need = 0;
    const QString caption = m->headerData(c, Qt::Horizontal).toString();
    if (!caption.isEmpty() && !h->isHidden()) need = widestLine(h->fontMetrics(), caption) + 2 * margin;
    for (int r = 0; r < rows; ++r) {
      const QModelIndex i = m->index(r, c);
      const QString text = i.data().toString();
      if (text.isEmpty()) continue;
      const QVariant font = i.data(Qt::FontRole);
      if (font.isValid()) {
        need = std::max(need, widestLine(QFontMetrics(font.value<QFont>()), text) + extra);
        continue;
      }
      auto at = measured.constFind(text);
      if (at == measured.constEnd()) at = measured.insert(text, widestLine(viewMetrics, text) + extra);
      need = std::max(need, *at);
    }
    need = std::min(need, widest);
    if (view->columnWidth(c) < need) view->setColumnWidth(c, need);
  }
}

void fitRows(QTableView* view) {
  const QAbstractItemModel* m = view ? view->model() : nullptr;
  if (!m) return;
  const int margin = cellMargin(view), grid = view->showGrid() ? 1 : 0;
  const QFontMetrics viewMetrics(view->font());
  for (int r = 0; r < m->rowCount(); ++r) {
    int need = 0;
    for (int c = 0; c < m->columnCount(); ++c) {
      const QModelIndex i = m->index(r, c);
      const QString text = i.data().toString();
      if (text.isEmpty() || view->isColumnHidden(c)) continue;
      const bool severalLines = text.contains(u'\n');
      if (!severalLines && !view->wordWrap()) continue;
      const QVariant font = i.data(Qt::FontRole);
      const QFontMetrics fm = font.isValid() ? QFontMetrics(font.value<QFont>()) : viewMetrics;
      const int room = view->columnWidth(c) - 2 * margin - grid;
      // a short text of one line fits without being measured
      if (!severalLines && (text.size() * fm.maxWidth() <= room || fm.horizontalAdvance(text) <= room)) continue;
      const int lines = linesIn(fm, text, room, view->wordWrap());
      need = std::max(need, lines * fm.height() + (lines - 1) * fm.leading() + 2 + grid);
    }
    if (need > view->rowHeight(r)) view->setRowHeight(r, need);
  }
}

void keepFitted(QTableView* view, bool rows) {
  QAbstractItemModel* m = view ? view->model() : nullptr;
  if (!m) return;
  auto pending = std::make_shared<bool>(false);
  // Held as a widget: the model also signals while the view is being destroyed, when it
  // is no longer a table view (its children, the model among them, go last).
  QPointer<QWidget> guarded(view);
  const auto later = [guarded, pending, rows] {
    if (*pending || !qobject_cast<QTableView*>(guarded.data())) return;
    *pending = true;
    QTimer::singleShot(0, guarded.data(), [guarded, pending, rows] {
      *pending = false;
      auto* table = qobject_cast<QTableView*>(guarded.data());
      if (!table) return;
      fitColumns(table);
      if (rows) fitRows(table);
    });
  };
  QObject::connect(m, &QAbstractItemModel::modelReset, view, later);
  QObject::connect(m, &QAbstractItemModel::layoutChanged, view, later);
  QObject::connect(m, &QAbstractItemModel::rowsInserted, view, later);
  QObject::connect(m, &QAbstractItemModel::columnsInserted, view, later);
  // a change of colours only (a repaint of the selection) leaves the texts as they were
  // Without row heights to keep, only the rows the column fit samples matter: changes
  // further down (a long run filling the grid) leave the widths as they are.
  QObject::connect(m, &QAbstractItemModel::dataChanged, view,
                   [later, rows](const QModelIndex& from, const QModelIndex&, const QList<int>& roles) {
                     if (!rows && from.isValid() && from.row() >= kFitSampleRows) return;
                     if (roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole)) later();
                   });
  QObject::connect(m, &QAbstractItemModel::headerDataChanged, view, later);
}

}  // namespace tv
