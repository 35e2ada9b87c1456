#pragma once
// Paints the messenger's user list: the window colour (money green when selected), the
// online or offline picture and the name with the unread count in column 1, the plain
// text elsewhere; rows without a name stay empty.
#include <QImage>
#include <QStyledItemDelegate>

namespace tv {

class TUserListDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TUserListDelegate(const QImage* online, const QImage* offline, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static QColor moneyGreen() { return QColor(192, 220, 192); }

 private:
  const QImage* online_;
  const QImage* offline_;
};

}  // namespace tv
