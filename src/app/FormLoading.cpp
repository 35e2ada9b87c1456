/*
 * Draws a ring of dots in code and plays it as an animation in a frameless dialog. The constructor
 * renders the pictures once into a list, and each timer tick puts the next one on the label. The
 * show and hide events start and stop the timer, so a caller needs only to show and hide the
 * window.
 */
#include "app/FormLoading.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include "app/FitCaptions.h"
#include "app/Widgets.h"

namespace {

constexpr int kPictures = 12;

// A ring of twelve dots with one of them dark: picture n darkens dot n.
QImage picture(int n) {
  QImage img(100, 100, QImage::Format_RGB888);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < kPictures; ++i) {
    // The quarter turn taken off puts dot 0 at the top, at (50, 14). As y grows downwards the dots
    // run clockwise, with dot 3 at (86, 50).
    const double a = 2 * M_PI * i / kPictures - M_PI / 2;
    p.setBrush(i == n ? QColor(0, 90, 160) : QColor(190, 205, 225));
    p.drawEllipse(QPointF(50 + 36 * qCos(a), 50 + 36 * qSin(a)), 7, 7);
  }
  return img;
}

}  // namespace

TFormLoading::TFormLoading(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormLoading"));
  setWindowTitle(QStringLiteral("Загрузка данных"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);  // the white around the picture is not drawn
  setFixedSize(100, 100);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Image1 = tv::named<QLabel>(this, "Image1");
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setScaledContents(true);
  layout->addWidget(Image1);
  // The list must be full before FormCreate takes its picture 11 from it.
  for (int i = 0; i < kPictures; ++i) ImageList1.append(picture(i));
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(250);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  FormCreate();
  tv::fitCaptions(this);
}

void TFormLoading::FormCreate() { Image1->setPixmap(QPixmap::fromImage(ImageList1.value(11))); }

void TFormLoading::FormShow() {
  limg = 0;
  Timer1->start();
}

void TFormLoading::FormClose() { Timer1->stop(); }

void TFormLoading::Timer1Timer() {
  QCoreApplication::processEvents();
  // With twelve pictures, limg 10 shows picture 10 and becomes 11; the next tick turns 11 back to
  // 0.
  if (limg >= ImageList1.size() - 1) limg = 0;
  Image1->setPixmap(QPixmap::fromImage(ImageList1.value(limg).convertToFormat(QImage::Format_RGB888)));
  ++limg;
}

void TFormLoading::showEvent(QShowEvent* event) {
  if (QWidget* owner = parentWidget()) move(owner->frameGeometry().center() - rect().center());
  QDialog::showEvent(event);
  FormShow();
}

// Stops the ticks while nothing can be seen.
void TFormLoading::hideEvent(QHideEvent* event) {
  FormClose();
  QDialog::hideEvent(event);
}
