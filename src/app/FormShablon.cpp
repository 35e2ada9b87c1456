/*
 * Builds a fixed-size modeless-capable dialog with a clients tab and a posts tab, entirely in the
 * constructor. Two local helpers make the grids and buttons that the constructor lays out and
 * stores in the public pointers. Those pointers own nothing: Qt's parent chain deletes the
 * widgets. The grids start without rows.
 */
#include "app/FormShablon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/FitCaptions.h"
#include "app/FormMain.h"
#include "app/Widgets.h"
#include "app/Windows.h"

namespace {

// The titles also set the column count, so headers and columns cannot disagree: four titles give
// four columns, and two empty strings give two columns with blank headers instead of Qt's default
// numbers.
QTableWidget* grid(QWidget* parent, const char* name, const QStringList& titles) {
  auto* g = new QTableWidget(0, titles.size(), parent);
  g->setObjectName(QString::fromLatin1(name));
  g->setHorizontalHeaderLabels(titles);
  g->verticalHeader()->setVisible(false);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return g;
}

QToolButton* button(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(caption);
  return b;
}

}  // namespace

TFormShablon::TFormShablon(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormShablon"));
  setWindowTitle(QStringLiteral("Шаблоны данных Excel"));
  // Replaces the whole flag set, so buttons not listed here are not requested. Calling it on a
  // visible window would hide it.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(636, 448);

  auto* layout = new QVBoxLayout(this);
  PageControl1 = tv::named<QTabWidget>(this, "PageControl1");
  layout->addWidget(PageControl1);
  auto* clients = tv::named<QWidget>(PageControl1, "TabSheet1");
  auto* posts = tv::named<QWidget>(PageControl1, "TabSheet2");
  PageControl1->addTab(clients, QStringLiteral("Клиенты"));
  PageControl1->addTab(posts, QStringLiteral("Посты"));

  auto* cl = new QGridLayout(clients);
  cl->addWidget(new QLabel(QStringLiteral("Клиенты"), clients), 0, 0);
  StringGrid1 = grid(clients, "StringGrid1", {QString(), QString()});
  // Spans rows 1 to 3 of column 0, beside the two other grids and the button row.
  cl->addWidget(StringGrid1, 1, 0, 3, 1);
  StringGrid2 = grid(clients, "StringGrid2",
                     {QStringLiteral("Id"), QStringLiteral("Имя шаблона"), QStringLiteral("Дата создания"),
                      QStringLiteral("Работник")});
  cl->addWidget(StringGrid2, 1, 1);
  StringGrid3 = grid(clients, "StringGrid3",
                     {QStringLiteral("Id"), QStringLiteral("Имя поля"), QStringLiteral("Значение поля"),
                      QStringLiteral("Столбец")});
  cl->addWidget(StringGrid3, 2, 1);
  // Has no parent until addLayout() below hands it to the grid layout.
  auto* buttons = new QHBoxLayout;
  SpeedButton2 = button(clients, "SpeedButton2", QStringLiteral("Добавить"));
  SpeedButton3 = button(clients, "SpeedButton3", QStringLiteral("Удалить"));
  SpeedButton4 = button(clients, "SpeedButton4", QStringLiteral("Выбрать"));
  SpeedButton1 = button(clients, "SpeedButton1", QStringLiteral("Закрыть"));
  for (QToolButton* b : {SpeedButton2, SpeedButton3, SpeedButton4}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(SpeedButton1);
  cl->addLayout(buttons, 3, 1);
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  tv::fitCaptions(this);
}

// QDialog treats close() as a rejection; the object survives unless WA_DeleteOnClose is set.
void TFormShablon::SpeedButton1Click() { close(); }
