#pragma once
// A panel of the status line: a label that draws its text on one line within its own
// text width, cut with "…" when longer, the whole text then in its tooltip. Controls
// placed over the panel (the mail text, the progress bars) are not drawn over: the text
// stops at textRight() when that is set.
#include <QLabel>

namespace tv {

class StatusPanel : public QLabel {
 public:
  using QLabel::QLabel;
  // The x where the text must end; 0: the panel's own right edge.
  void setTextRight(int x) {
    textRight_ = x;
    update();
  }
  int textRight() const { return textRight_; }
  // The text as drawn now (elided to the text width).
  QString shownText() const;
  // The tooltip for the text as it is now: the whole text when it is cut, else none.
  // Painting and hovering call it; a caller that changed the text may call it at once.
  void syncToolTip();
  // A long text does not widen the window: the panel takes the width it is given.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
  QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* e) override;

 private:
  QRect textRect() const;
  QString oneLine() const;
  int textRight_ = 0;
};

}  // namespace tv
