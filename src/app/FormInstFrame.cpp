// The tools window as a frame: its pages, the status panel with its progress bar and
// the close button. The pages' contents are built by the code that owns each page.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/Windows.h"
#include "prices/PricesGlobals.h"
#include "app/Widgets.h"

namespace {

using tv::named;

QWidget* page(QTabWidget* pages, const char* name, const QString& caption) {
  auto* w = named<QWidget>(pages, name);
  new QVBoxLayout(w);
  pages->addTab(w, caption);
  return w;
}

void addToPage(QWidget* page, QWidget* w) {
  auto* l = static_cast<QVBoxLayout*>(page->layout());
  l->addWidget(w, 0, Qt::AlignLeft | Qt::AlignTop);
}

}  // namespace

void TFormInst::buildFrame() {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(1192, 645);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(13);
  setFont(f);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  PageControl1 = named<QTabWidget>(this, "PageControl1");
  PageControl1->setUsesScrollButtons(false);  // tabs in several rows rather than hidden behind arrows
  layout->addWidget(PageControl1, 1);

  TabSheet1 = page(PageControl1, "TabSheet1", QStringLiteral("Клиенты"));
  TabSheet2 = page(PageControl1, "TabSheet2", QStringLiteral("Посты"));
  TabSheet3 = page(PageControl1, "TabSheet3", QStringLiteral("Работа с почтой"));
  TabSheet4 = page(PageControl1, "TabSheet4", QStringLiteral("Не обработанные файлы"));
  TabSheet6 = page(PageControl1, "TabSheet6", QStringLiteral("Шаблоны"));
  Settings = page(PageControl1, "Settings", QStringLiteral("Настройки"));
  TabSheet8 = page(PageControl1, "TabSheet8", QStringLiteral("Дополнение"));
  PageControl1->setTabVisible(4, false);
  PageControl1->setTabVisible(6, false);
  PageControl1->setCurrentIndex(0);

  PageControl2 = named<QTabWidget>(Settings, "PageControl2");
  static_cast<QVBoxLayout*>(Settings->layout())->addWidget(PageControl2, 1);
  TabSheet7 = page(PageControl2, "TabSheet7", QStringLiteral("Общие"));

  // Controls that the openers and the timers of the main window reach; their pages'
  // owners build the rest around them.
  SpeedButton4 = named<QToolButton>(TabSheet1, "SpeedButton4", QStringLiteral("Выбрать"));
  connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
  addToPage(TabSheet1, SpeedButton4);
  SpeedButton6 = named<QToolButton>(TabSheet2, "SpeedButton6", QStringLiteral("Выбрать")) |
                 tv::visible(false) | tv::enabled(false);
  addToPage(TabSheet2, SpeedButton6);
  LoadMailBut = named<QPushButton>(TabSheet3, "LoadMailBut", QStringLiteral("Загрузить почту"));
  connect(LoadMailBut, &QPushButton::clicked, this, [this] { LoadMailButClick(); });
  addToPage(TabSheet3, LoadMailBut);
  EditTime = named<QLineEdit>(TabSheet7, "EditTime");
  addToPage(TabSheet7, EditTime);

  // bottom: the status panel on the left, the close button on the right
  auto* bottom = new QHBoxLayout;
  PanInfo = named<QLabel>(this, "PanInfo", QStringLiteral("Инфо")) | tv::width(715);
  PanInfo->setAutoFillBackground(true);
  PanInfo->setBackgroundRole(QPalette::ToolTipBase);
  PanInfo->setTextFormat(Qt::PlainText);
  bottom->addWidget(PanInfo);
  ProgressBar1 = named<QProgressBar>(this, "ProgressBar1") | tv::visible(false);
  bottom->addWidget(ProgressBar1, 1);
  bottom->addStretch();
  SpeedButton5 = named<QToolButton>(this, "SpeedButton5", QStringLiteral("Закрыть"));
  connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
  bottom->addWidget(SpeedButton5);
  layout->addLayout(bottom);
}

void TFormInst::FormCreate() {
  // The settings controls built as a page of their own go inside "Общие", where the
  // window keeps them.
  for (int i = PageControl1->count() - 1; i >= 0; --i) {
    QWidget* w = PageControl1->widget(i);
    if (w == TabSheet1 || w == TabSheet2 || w == TabSheet3 || w == TabSheet4 || w == TabSheet6 || w == Settings ||
        w == TabSheet8)
      continue;
    PageControl1->removeTab(i);
    static_cast<QVBoxLayout*>(TabSheet7->layout())->addWidget(w, 1);
  }
  PageControl1->setCurrentIndex(0);
  tv::prices().sync_its = false;
}

void TFormInst::SpeedButton5Click() { close(); }

void TFormInst::showEvent(QShowEvent* event) {
  // Centred on the main window each time it opens.
  if (TFormMain* main = tv::windows().FormMain) {
    const QRect m = main->frameGeometry();
    move(m.center() - QPoint(width() / 2, height() / 2));
  }
  QDialog::showEvent(event);
}
