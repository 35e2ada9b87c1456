#include "app/StatusLineWidgets.h"

#include <QEvent>
#include <QPainter>

namespace tv {

QRect StatusPanel::textRect() const {
  QRect r = contentsRect().adjusted(2, 0, -2, 0);
  if (textRight_ > 0 && textRight_ - 2 < r.right()) r.setRight(textRight_ - 2);
  return r;
}

QString StatusPanel::oneLine() const {
  QString t = text();
  t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return t;
}

QString StatusPanel::shownText() const {
  return fontMetrics().elidedText(oneLine(), Qt::ElideRight, std::max(0, textRect().width()));
}

void StatusPanel::syncToolTip() {
  // the whole text is one hover away whenever it does not fit
  const QString tip = shownText() == oneLine() ? QString() : text();
  if (toolTip() != tip) setToolTip(tip);
}

void StatusPanel::paintEvent(QPaintEvent*) {
  syncToolTip();
  QPainter p(this);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  p.setFont(font());
  const int align = int(alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask));
  p.drawText(textRect(), align | Qt::TextSingleLine, shownText());
}

bool StatusPanel::event(QEvent* e) {
  // a text changed since the last paint: the tooltip follows it before it shows
  if (e->type() == QEvent::ToolTip) syncToolTip();
  return QLabel::event(e);
}

}  // namespace tv
