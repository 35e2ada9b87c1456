#pragma once
// A filled circle, the status line's service lamp. No colour until the first check.
#include <QColor>
#include <QPainter>
#include <QWidget>

namespace tv {

class TShape : public QWidget {
  Q_OBJECT
 public:
  explicit TShape(QWidget* parent = nullptr) : QWidget(parent) {}
  void setBrushColor(const QColor& c) {
    color_ = c;
    update();
  }
  QColor brushColor() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(color_.isValid() ? QBrush(color_) : QBrush(Qt::NoBrush));
    p.drawEllipse(rect().adjusted(0, 0, -1, -1));
  }

 private:
  QColor color_;
};

}  // namespace tv
