#include "app/DirectoriesUi.h"

#include <QHeaderView>
#include <QMetaObject>
#include <QMutex>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QWaitCondition>
#include <memory>

#include "app/Guard.h"
#include "app/Shutdown.h"

namespace tv::directory {
namespace {

// Paints a row by its deleted flag: red whether selected or not; other selected cells
// light blue; the text in black, 2 pixels right of and below the cell's corner.
class FlagDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QAbstractItemModel* m = index.model();
    const bool deleted = m->index(index.row(), 8).data().toString() == QLatin1String("1");
    const bool selected = option.state & QStyle::State_Selected;
    p->save();
    if (deleted)
      p->fillRect(option.rect, QColor(255, 128, 128));
    else if (selected)
      p->fillRect(option.rect, QColor(151, 209, 249));
    else
      p->fillRect(option.rect, option.palette.base());
    p->setPen(Qt::black);
    p->drawText(option.rect.adjusted(2, 2, -1, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                index.data().toString());
    p->restore();
  }
};

}  // namespace

QToolButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(caption);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

QTableWidget* makeAddressGrid(QWidget* parent, int w0, int w1, int w2) {
  auto* g = new QTableWidget(0, 4, parent);
  g->setObjectName(QStringLiteral("StringGrid2"));
  g->setHorizontalHeaderLabels(
      {QString(), QStringLiteral("Доп. имя"), QStringLiteral("Доп. Email"), QString()});
  g->verticalHeader()->hide();
  g->setColumnWidth(0, w0);
  g->setColumnWidth(1, w1);
  g->setColumnWidth(2, w2);
  g->setColumnHidden(3, true);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return g;
}

QTableWidget* makeDirectoryGrid(QWidget* parent, const char* name, const int (&widths)[5]) {
  auto* g = new QTableWidget(1, 9, parent);
  g->setObjectName(QString::fromLatin1(name));
  g->horizontalHeader()->hide();  // the titles are labels above the grid
  g->verticalHeader()->hide();
  for (int c = 0; c < 5; ++c) g->setColumnWidth(c, widths[c]);
  for (int c = 5; c < 9; ++c) g->setColumnHidden(c, true);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setItemDelegate(new FlagDelegate(g));
  return g;
}

void runOnThreadOf(QObject* object, std::function<void()> step) {
  if (!object || QThread::currentThread() == object->thread()) {
    step();
    return;
  }
  if (shutdownRequested()) return;
  struct Done {
    QMutex mutex;
    QWaitCondition cond;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  // The call owns what it needs; whether it runs or is discarded, the waiter is freed.
  struct Notice {
    std::shared_ptr<Done> d;
    ~Notice() {
      QMutexLocker lock(&d->mutex);
      d->done = true;
      d->cond.wakeAll();
    }
  };
  auto notice = std::shared_ptr<Notice>(new Notice{done});
  QMetaObject::invokeMethod(
      object, [notice, step = std::move(step)] { runGuarded(nullptr, step); }, Qt::QueuedConnection);
  notice.reset();
  QMutexLocker lock(&done->mutex);
  while (!done->done) {
    if (shutdownRequested()) return;
    done->cond.wait(&done->mutex, 20);
  }
}

}  // namespace tv::directory
