#pragma once
// The drawing of the tools window's local template list: a deleted template's row (its
// hidden column 6 holds "True") in red with white text, the selected row in light blue.
#include <QStyledItemDelegate>

namespace tv {

class ShablonListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace tv
