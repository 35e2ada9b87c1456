// The exchange-rate panel of the client tab: "Пара EUR/USD" with the cross rate beside
// it; a double click loads the day's rates again.
#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include "app/FormMain.h"
#include "app/ServiceWait.h"
#include "app/ShellGlobals.h"
#include "app/Widgets.h"
#include "app/WindowThread.h"
#include "invoices/ExchangeRates.h"
#include "invoices/InvoiceOptions.h"

namespace {

const QColor kInfoBk(0xFF, 0xFF, 0xE1);      // the hint background
const QColor kMoneyGreen(0xC0, 0xDC, 0xC0);  // under the mouse

class RatePanel : public QLabel {
 public:
  RatePanel(QWidget* parent, TFormMain* main) : QLabel(parent), main_(main) {
    setObjectName(QStringLiteral("Panel33"));
    setText(QStringLiteral("Пара EUR/USD"));
    setToolTip(QStringLiteral("Двойной клик загрузит актуальный кросс-курс с сайта  ЦБ"));
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setColour(kInfoBk);
  }
  QColor colour() const { return palette().color(QPalette::Window); }
  void setColour(const QColor& c) {
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
  }

 protected:
  void enterEvent(QEnterEvent*) override { setColour(kMoneyGreen); }
  void leaveEvent(QEvent*) override {
    if (colour() == kMoneyGreen) setColour(kInfoBk);
  }
  void mouseDoubleClickEvent(QMouseEvent*) override { main_->ReadValutaRate(); }

 private:
  TFormMain* main_;
};

// Panel33 and EditCross on the client tab, made once.
QLineEdit* crossEdit(TFormMain* main) {
  QWidget* page = main->TabSheet4;
  if (QLineEdit* e = page->findChild<QLineEdit*>(QStringLiteral("EditCross"))) return e;
  auto* panel = new RatePanel(page, main);
  auto* edit = tv::named<QLineEdit>(page, "EditCross");
  edit->setAlignment(Qt::AlignCenter);
  edit->setText(tv::valutaRates().sum_input);
  tv::installNumberField(edit, QStringLiteral("1"), &tv::valutaRates().sum_input, true);
  if (page->layout()) {
    page->layout()->addWidget(panel);
    page->layout()->addWidget(edit);
  }
  return edit;
}

}  // namespace

void TFormMain::ReadValutaRate() {
  TV_WINDOW_THREAD();
  QLineEdit* edit = crossEdit(this);
  tv::ValutaRates& rates = tv::valutaRates();
  // Asked again from the shown window (a double click on the rates), the request runs
  // on a pool thread over a copy of the rates while the windows stay live; the window's
  // first load, before it shows, runs in place.
  if (isVisible() && tv::waitingOnWorker()) return;
  const QString host = tv::shell().settings.cbr_host;
  struct Loaded {
    tv::RateLoad load;
    tv::ValutaRates rates;
  };
  auto fetch = [host, from = rates] {
    Loaded l{tv::RateLoad{}, from};
    l.load = tv::loadValutaRates(host, l.rates);
    return l;
  };
  const Loaded got = isVisible() ? tv::waitOnWorker(fetch) : fetch();
  // the fetched rates only: the cross rate's text may have been edited meanwhile
  rates.usd = got.rates.usd;
  rates.eur = got.rates.eur;
  rates.usd_cur = got.rates.usd_cur;
  rates.eur_cur = got.rates.eur_cur;
  const tv::RateLoad& load = got.load;
  if (load.requested) QCoreApplication::processEvents();
  if (!load.status.isEmpty()) PanelInfo->setText(load.status);
  if (!load.crossText.isEmpty()) {
    edit->setText(load.crossText);
    rates.sum_input = edit->text();
  }
}
