#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "common/myfunc.h"

namespace Tooltips {

namespace {

// A small top-most window: information icon, bold title, text; black on cream. It does
// not take the focus and stays until it is hidden.
class BalloonTip : public QFrame {
 public:
  BalloonTip(const QString& title, const QString& text)
      : QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("BalloonTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 251, 240));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    auto* head = new QLabel(title, this);
    head->setObjectName(QStringLiteral("BalloonTitle"));
    head->setTextFormat(Qt::PlainText);
    QFont bold = head->font();
    bold.setBold(true);
    head->setFont(bold);
    auto* body = new QLabel(text, this);
    body->setObjectName(QStringLiteral("BalloonText"));
    body->setTextFormat(Qt::PlainText);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(head, 1);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(8, 6, 8, 6);
    box->addLayout(top);
    box->addWidget(body);
  }
};

QPointer<BalloonTip>& current() {
  static QPointer<BalloonTip> tip;
  return tip;
}

}  // namespace

void ToolTipShow(QWidget* window, int xOffset, const QString& text, const QString& title) {
  if (!window) return;
  ToolTipHide(window);
  auto* tip = new BalloonTip(title, text);
  tip->adjustSize();
  // The balloon stands above the point (x offset, 0) of the control, or below the
  // control's top when there is no room above.
  const QPoint at = window->mapToGlobal(QPoint(xOffset, 0));
  QPoint pos(at.x(), at.y() - tip->height());
  if (const QScreen* s = window->screen()) {
    const QRect area = s->availableGeometry();
    if (pos.y() < area.top()) pos.setY(at.y() + window->height());
    pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - tip->width())));
  }
  tip->move(pos);
  tip->show();
  current() = tip;
}

void ToolTipHide(QWidget* /*window*/) {
  if (BalloonTip* tip = current().data()) tip->close();
  current() = nullptr;
}

}  // namespace Tooltips
