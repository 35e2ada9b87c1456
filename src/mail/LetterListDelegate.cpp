/*
 * Fills each cell with one background and draws one line of text over it, in colours chosen from
 * the read mark and status that the model gives under two user roles. The base class's painting is
 * not called.
 */
#include "mail/LetterListDelegate.h"

#include <QPainter>

#include "mail/MailList.h"

namespace tv::mail {

void LetterListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  const RowColours c =
      letterColours(index.data(Qt::UserRole).toBool(), index.data(Qt::UserRole + 1).toString(), selected,
                    option.palette.color(QPalette::Base));
  // The painter is shared with the other cells, so the pen and font set here must not outlast this
  // one.
  painter->save();
  painter->fillRect(option.rect, c.background);
  painter->setPen(c.text);
  painter->setFont(option.font);
  painter->drawText(option.rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
  painter->restore();
}

}  // namespace tv::mail
