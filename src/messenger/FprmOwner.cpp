/*
 * Draws and runs the about window: a painted picture above a clickable strip that shows the site
 * address. The constructor builds both labels, wires their clicks to the handlers and fills the
 * strip through FormCreate. FormCreate reads the setting anew at each call, so calling it before
 * showing the window again picks up a changed address.
 */
#include "messenger/FprmOwner.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "app/EventHooks.h"
#include "app/FitCaptions.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "app/Widgets.h"

namespace {

// The program's own picture: its name on a calm gradient.
QPixmap aboutPicture(const QSize& size) {
  QPixmap p(size);
  QPainter g(&p);
  QLinearGradient grad(0, 0, 0, size.height());
  grad.setColorAt(0, QColor(236, 242, 250));
  grad.setColorAt(1, QColor(180, 200, 228));
  g.fillRect(p.rect(), grad);
  QFont f = g.font();
  f.setPointSize(28);
  f.setBold(true);
  g.setFont(f);
  g.setPen(QColor(40, 60, 100));
  // The two rectangles are cut by 80 pixels at opposite ends, so the title's centre moves 40
  // pixels up and the subtitle's 40 down, which sets them 80 apart.
  g.drawText(p.rect().adjusted(0, 0, 0, -80), Qt::AlignCenter, QStringLiteral("Tarvelin Онлайн"));
  f.setPointSize(12);
  f.setBold(false);
  g.setFont(f);
  g.drawText(p.rect().adjusted(0, 80, 0, 0), Qt::AlignCenter,
             QStringLiteral("Рабочее место декларанта ЕАЭС"));
  return p;
}

}  // namespace

TFprmOwner::TFprmOwner(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FprmOwner"));
  setWindowTitle(QStringLiteral("О нас"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(639, 478);
  QFont f(QStringLiteral("Sans Serif"));
  setFont(f);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  Image1 = tv::named<QLabel>(this, "Image1");
  Image1->setAlignment(Qt::AlignCenter);
  // The picture takes 450 of the fixed 478 pixels of height, which leaves 28 for the strip below.
  Image1->setPixmap(aboutPicture(QSize(639, 450)));
  tv::onClick(
      Image1, this, [this] { Image1Click(); }, /*passOn=*/true);
  PanelInfo = tv::named<QLabel>(this, "PanelInfo");
  PanelInfo->setTextFormat(Qt::PlainText);
  PanelInfo->setAutoFillBackground(true);
  PanelInfo->setBackgroundRole(QPalette::ToolTipBase);
  PanelInfo->setContentsMargins(2, 4, 2, 4);
  PanelInfo->setCursor(Qt::PointingHandCursor);
  tv::onClick(
      PanelInfo, this, [this] { PanelInfoClick(); }, /*passOn=*/true);
  l->addWidget(Image1, 1);
  l->addWidget(PanelInfo);
  FormCreate();
  tv::fitCaptions(this);
}

TFprmOwner::~TFprmOwner() { tv::detachHooks(this); }

void TFprmOwner::FormCreate() {
  PanelInfo->setText(QStringLiteral("Перейти на сайт компании: ") + tv::shell().settings.site);
}

void TFprmOwner::PanelInfoClick() {
  // Trimmed, so that a setting of blanks counts as no site; the window closes either way.
  const QString site = tv::shell().settings.site.trimmed();
  if (!site.isEmpty()) tv::Ui::openUrl(site);
  close();
}

void TFprmOwner::Image1Click() { close(); }
