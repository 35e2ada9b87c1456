#include "messenger/ChatView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace tv {

TChatView::TChatView(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
}

QVariant TChatView::loadResource(int, const QUrl&) { return QVariant(); }

void TChatView::mousePressEvent(QMouseEvent* event) {
  // A right press while the program's window is not the active one does not open the
  // view's menu: it is swallowed, as the original did.
  if (swallowRightPressWhenInactive && event->button() == Qt::RightButton && window() &&
      !window()->isActiveWindow()) {
    swallowed_ = true;
    event->accept();
    return;
  }
  swallowed_ = false;
  QTextBrowser::mousePressEvent(event);
}

void TChatView::contextMenuEvent(QContextMenuEvent* event) {
  if (swallowed_ && event->reason() == QContextMenuEvent::Mouse) {
    swallowed_ = false;
    event->accept();
    return;
  }
  QTextBrowser::contextMenuEvent(event);
}

}  // namespace tv
