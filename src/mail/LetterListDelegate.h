#pragma once
// The painting of the letters list (StringGrid4) over its model, mail/LetterListModel.h.
#include <QStyledItemDelegate>

namespace tv::mail {

// Paints each cell in the colours of its letter's read mark, status and selection.
class LetterListDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace tv::mail
