/*
 * Fills, draws and keeps consistent three linked check lists, where the choice at one level
 * decides what the next level offers. Row 0 stands for everything, so row k pairs with entry k - 1
 * of the identifier list, and both must grow together. A click reaches itemChanged, which applies
 * the exclusion rule, rewrites the summary, rebuilds the level below and then tells the owner.
 * Rows are changed under a signal blocker, and the class adds its busy_ flag, so that checks set
 * by code are not taken for clicks.
 */
#include "analysis/CustomsCheckLists.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace tv {

void ClickPanel::mousePressEvent(QMouseEvent* event) {
  // Only the left button counts, and it is reported on press, not on release; the base class still
  // gets each press.
  if (event->button() == Qt::LeftButton) emit clicked();
  QLabel::mousePressEvent(event);
}

namespace customs {

namespace {

// A checked office on cream with one blank before its text; everything else on white.
class CheckItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), 18};
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Row 0 stays white even when checked, so cream marks chosen offices only.
    const bool office = index.row() > 0 && index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    option->backgroundBrush = office ? QColor(0xFF, 0xF4, 0xE8) : QColor(Qt::white);
    if (office) option->text = QLatin1Char(' ') + option->text;
    option->palette.setColor(QPalette::Text, Qt::black);
    option->palette.setColor(QPalette::HighlightedText, Qt::black);
    // The highlight takes the row's own background, so selecting a row does not hide whether it is
    // checked.
    option->palette.setColor(QPalette::Highlight, option->backgroundBrush.color());
  }
};

void addItem(QListWidget* list, const QString& text, bool checked) {
  // Passing the list appends the item at once, so the two setters below emit itemChanged unless
  // the caller has blocked the list's signals.
  auto* item = new QListWidgetItem(text, list);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool checked(const QListWidget* list, int row) { return list->item(row)->checkState() == Qt::Checked; }

// Row 0 is left out, so a list holding only "Все" has no office checked.
bool anyOffice(const QListWidget* list) {
  for (int k = 1; k < list->count(); ++k)
    if (checked(list, k)) return true;
  return false;
}

void setSummary(QLabel* panel, int level, const QListWidget* list) {
  if (panel) panel->setText(summaryText(level, list));
}

// Adds the offices of `level` + 1 that belong to the checked items of `parent`.
void addChildren(const CustomsDirectory& d, int level, const QListWidget* parent,
                 const QStringList& parentIds, QListWidget* child, QStringList* childIds,
                 const QStringList* saved) {
  for (int k = 1; k < parent->count(); ++k) {
    // A checked row beyond the end of the identifiers is passed over instead of being read out of
    // range.
    if (!checked(parent, k) || k - 1 >= parentIds.size()) continue;
    const QString& id = parentIds[k - 1];
    if (level == 0) {
      // Children are grouped by parent row: with rows 1 and 3 checked, all areas of row 1 come
      // before those of row 3, each group in directory order.
      for (int a = 0; a < d.cusobl_id.size(); ++a)
        if (d.cusobl_id_upr.value(a) == id) {
          addItem(child, d.cusobl_cod.value(a) + QLatin1Char(' ') + d.cusobl_name.value(a),
                  saved && saved->contains(d.cusobl_id[a]));
          childIds->append(d.cusobl_id[a]);
        }
    } else {
      for (int p = 0; p < d.cus_id.size(); ++p)
        if (d.cus_obl.value(p) == id && !id.isEmpty()) {
          addItem(child, d.cus_cod.value(p) + QLatin1Char(' ') + d.cus_name.value(p),
                  saved && saved->contains(d.cus_id[p]));
          childIds->append(d.cus_id[p]);
        }
    }
  }
}

}  // namespace

void prepareList(QListWidget* list) {
  // A view does not take ownership of its delegate, so the list is made its parent and deletes it.
  list->setItemDelegate(new CheckItemDelegate(list));
  list->setUniformItemSizes(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
}

void resetList(QListWidget* list, QStringList* ids) {
  const QSignalBlocker block(list);
  list->clear();
  addItem(list, QStringLiteral("Все"), true);
  // Identifiers go together with the rows; a leftover entry would shift the k - 1 pairing of the
  // rows added next.
  if (ids) ids->clear();
}

// The snapshot counts row 0 among the checks but not among the identifiers: three offices give
// four checks and three identifiers.
CheckLevel levelState(const QListWidget* list, const QStringList& ids) {
  CheckLevel c;
  c.ids = ids;
  for (int k = 0; k < list->count(); ++k) c.checked << checked(list, k);
  return c;
}

// One checked office gives the same wording as several; only the absence of checked offices gives
// "Все".
QString summaryText(int level, const QListWidget* list) {
  if (!anyOffice(list)) return QStringLiteral("Все");
  switch (level) {
    case 0:
      return QStringLiteral("Выбрано несколько управлений");
    case 1:
      return QStringLiteral("Выбрано несколько областей");
    default:
      return QStringLiteral("Выбрано несколько постов");
  }
}

void fillLists(const CustomsDirectory& d, const QString& base, QListWidget* const lists[3],
               QLabel* const panels[3], QStringList* const ids[3], const QStringList* const saved[3]) {
  // A filled directorates list stops the refill here, so to show another base the caller resets
  // the lists first.
  if (base.trimmed().isEmpty() || lists[0]->count() >= 2) return;
  QSignalBlocker b0(lists[0]), b1(lists[1]), b2(lists[2]);
  for (int l = 0; l < 3; ++l) resetList(lists[l], ids[l]);
  for (int u = 0; u < d.cusupr_id.size(); ++u) {
    if (d.cusupr_cnr.value(u) != base) continue;
    addItem(lists[0], d.cusupr_cod.value(u) + QLatin1Char(' ') + d.cusupr_name.value(u),
            saved[0] && saved[0]->contains(d.cusupr_id[u]));
    ids[0]->append(d.cusupr_id[u]);
  }
  // The levels go from top to bottom because each list is built from the checks just restored in
  // the one above. With no directorate checked, the areas and posts hold only "Все".
  for (int l = 0; l < 3; ++l) {
    if (l > 0 && anyOffice(lists[l - 1]))
      addChildren(d, l - 1, lists[l - 1], *ids[l - 1], lists[l], ids[l], saved[l]);
    lists[l]->item(0)->setCheckState(anyOffice(lists[l]) ? Qt::Unchecked : Qt::Checked);
    setSummary(panels[l], l, lists[l]);
  }
}

void rebuildBelow(const CustomsDirectory& d, int level, QListWidget* const lists[3],
                  QStringList* const ids[3]) {
  QListWidget* child = lists[level + 1];
  const QSignalBlocker block(child);
  resetList(child, ids[level + 1]);
  // Without saved identifiers every new row comes unchecked, which agrees with the checked "Все"
  // that resetList has put in.
  addChildren(d, level, lists[level], *ids[level], child, ids[level + 1], nullptr);
}

bool applyClickRule(QListWidget* list, int clicked) {
  if (list->count() == 0) return false;
  const QSignalBlocker block(list);
  // Checking row 0 clears the offices; a click on any other row, or one that unchecks row 0, goes
  // to the other branch.
  const bool all = clicked <= 0 && checked(list, 0);
  if (all) {
    for (int k = 1; k < list->count(); ++k) list->item(k)->setCheckState(Qt::Unchecked);
  } else {
    list->item(0)->setCheckState(Qt::Unchecked);
  }
  // Unchecking the last office, or "Все" itself, leaves nothing checked, so "Все" is put back. The
  // result is still false then, because `all` was settled before.
  bool any = false;
  for (int k = 0; k < list->count(); ++k) any = any || checked(list, k);
  if (!any) list->item(0)->setCheckState(Qt::Checked);
  return all;
}

}  // namespace customs

CustomsCheckLists::CustomsCheckLists(bool resetPostsOnAll, QObject* parent)
    : QObject(parent), resetPostsOnAll_(resetPostsOnAll) {}

// All three levels must be attached before a reset, a fill, a drop or a click, since these reach
// the other lists without a null test. The panel and the button may be null, the list and the
// identifiers may not.
void CustomsCheckLists::attach(int level, QListWidget* list, QLabel* panel, QAbstractButton* button,
                               QStringList* ids) {
  lists_[level] = list;
  panels_[level] = panel;
  ids_[level] = ids;
  customs::prepareList(list);
  list->setVisible(false);
  connect(list, &QListWidget::itemChanged, this,
          [this, level](QListWidgetItem* item) { itemChanged(level, item); });
  connect(list, &QListWidget::currentRowChanged, this, [this, level](int row) {
    // Moving to a row records it even when no check changes; -1, meaning no current row, is not
    // recorded.
    if (!busy_ && row >= 0) clicked_[level] = row;
  });
  if (auto* p = qobject_cast<ClickPanel*>(panel))
    connect(p, &ClickPanel::clicked, this, [this, level] { toggleDrop(level); });
  if (button) connect(button, &QAbstractButton::clicked, this, [this, level] { toggleDrop(level); });
}

void CustomsCheckLists::resetAll() {
  busy_ = true;
  for (int l = 0; l < 3; ++l) {
    customs::resetList(lists_[l], ids_[l]);
    if (panels_[l]) panels_[l]->setText(QStringLiteral("Все"));
    clicked_[l] = -1;
  }
  busy_ = false;
}

void CustomsCheckLists::fill(const CustomsDirectory& d, const QString& base,
                             const QStringList* const saved[3]) {
  busy_ = true;
  customs::fillLists(d, base, lists_, panels_, ids_, saved);
  busy_ = false;
}

void CustomsCheckLists::toggleDrop(int level) {
  QListWidget* list = lists_[level];
  // isHidden asks for the list's own flag, so the toggle does not depend on whether the parent
  // window is shown.
  const bool show = list->isHidden();
  for (int l = 0; l < 3; ++l)
    if (l != level) lists_[l]->setVisible(false);
  if (show && panels_[level] && list->parentWidget()) {
    QWidget* host = list->parentWidget();
    // This is the panel's lower left corner in the coordinates of the list's parent, which must be
    // an ancestor of the panel for mapTo.
    const QPoint at = panels_[level]->mapTo(host, QPoint(0, panels_[level]->height()));
    // A maximum height set on the list wins; otherwise it takes the room below the panel, but at
    // least 120. With a host 359 high, a panel ending at 60 gives 295, and one ending at 300 gives
    // 120 instead of 55.
    const int height = list->maximumHeight() < QWIDGETSIZE_MAX ? list->maximumHeight()
                                                               : qMax(120, host->height() - at.y() - 4);
    list->setGeometry(at.x(), at.y(), qMax(panels_[level]->width() + 24, 320), height);
    list->raise();
  }
  list->setVisible(show);
}

void CustomsCheckLists::itemChanged(int level, QListWidgetItem* item) {
  // Changes made by the steps below must not start the rule again.
  if (busy_) return;
  busy_ = true;
  QListWidget* list = lists_[level];
  clicked_[level] = list->row(item);
  const bool all = customs::applyClickRule(list, clicked_[level]);
  if (panels_[level]) panels_[level]->setText(customs::summaryText(level, list));
  if (level < 2 && directory) {
    customs::rebuildBelow(directory(), level, lists_, ids_);
    if (level == 0 && all && resetPostsOnAll_) {
      customs::resetList(lists_[2], ids_[2]);
      for (int l : {1, 2})
        if (panels_[l]) panels_[l]->setText(QStringLiteral("Все"));
    }
  }
  for (QListWidget* l : lists_) l->viewport()->update();
  busy_ = false;
  // The owner is told last, with the rule applied, the lower list rebuilt and busy_ off, so it can
  // read or change the lists.
  if (changed) changed(level);
}

}  // namespace tv
