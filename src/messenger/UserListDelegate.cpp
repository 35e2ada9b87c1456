/*
 * Draws one cell of the user list at a time and reads the other columns of its row as needed:
 * column 1 decides whether the row is drawn at all, column 2 selects the picture and column 4
 * supplies the unread count.
 */
#include "messenger/UserListDelegate.h"

#include <QPainter>

namespace tv {

TUserListDelegate::TUserListDelegate(const QImage* online, const QImage* offline, QObject* parent)
    : QStyledItemDelegate(parent), online_(online), offline_(offline) {}

void TUserListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const QRect r = option.rect;
  const QColor window = option.palette.color(QPalette::Base);
  painter->save();
  painter->fillRect(r, window);
  auto cell = [&](int column) { return index.sibling(index.row(), column).data().toString(); };
  const QString name = cell(1);
  if (!name.trimmed().isEmpty()) {
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(r, selected ? moneyGreen() : window);
    painter->setPen(Qt::black);
    painter->setFont(option.font);
    // Column 1 starts its text 24 pixels in, which leaves room for the picture drawn 3 pixels from
    // the left edge.
    const QRect textArea = r.adjusted(index.column() == 1 ? 24 : 2, 2, 0, 0);
    QString text = index.data().toString();
    if (index.column() == 1) {
      const QImage* picture = cell(2).contains(QStringLiteral("В сети")) ? online_ : offline_;
      if (picture && !picture->isNull()) painter->drawImage(QPoint(r.left() + 3, r.top() + 3), *picture);
      const QString count = cell(4);
      // A count of "3" is appended to the name as "(3)"; "0" or an empty count adds nothing.
      if (count != QStringLiteral("0") && !count.isEmpty()) text += u'(' + count + u')';
    }
    painter->drawText(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  }
  painter->restore();
}

}  // namespace tv
