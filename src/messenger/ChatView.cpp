#include "messenger/ChatView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace tv {

TChatView::TChatView(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  // Keyboard activation: the cursor stands on the link.
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    const QString raw = textCursor().charFormat().anchorHref();
    emit linkClicked(raw.isEmpty() ? url.toString() : raw);
  });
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
  pressedAnchor_ = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
  QTextBrowser::mousePressEvent(event);
}

void TChatView::mouseReleaseEvent(QMouseEvent* event) {
  const QString anchor =
      event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
  if (!anchor.isEmpty() && anchor == pressedAnchor_) {
    pressedAnchor_.clear();
    event->accept();
    emit linkClicked(anchor);
    return;
  }
  pressedAnchor_.clear();
  QTextBrowser::mouseReleaseEvent(event);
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
