/*
 * Builds the buttons and grids of the directory pages and editors, and lets other threads run a
 * step on a widget's thread. Both kinds of grid are read-only, select one whole row at a time and
 * keep record data in hidden columns. In a directory grid the last hidden column drives the
 * painting: a delegate reads it from the model whenever a cell is drawn, so the colour follows the
 * flag without being stored anywhere.
 */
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
#include <utility>

#include "app/Guard.h"
#include "app/Shutdown.h"

namespace tv::directory {
namespace {

// A removed row (its flag column holding the flag text) red, whether selected or not; a
// selected cell of another row light blue; the text in black, 2 pixels right of and
// below the cell's corner.
class RemovedRowDelegate : public QStyledItemDelegate {
 public:
  RemovedRowDelegate(QObject* parent, int flagColumn, QString flag)
      : QStyledItemDelegate(parent), column_(flagColumn), flag_(std::move(flag)) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The flag is looked up in the row of the cell being painted, whatever its column, so the
    // whole row turns red. Hiding a column does not remove its data from the model.
    const bool removed = index.model()->index(index.row(), column_).data().toString() == flag_;
    p->save();
    if (removed)
      p->fillRect(option.rect, QColor(255, 128, 128));
    else if (option.state & QStyle::State_Selected)
      p->fillRect(option.rect, QColor(151, 209, 249));
    else
      p->fillRect(option.rect, option.palette.base());
    p->setPen(Qt::black);
    p->drawText(option.rect.adjusted(2, 2, -1, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                index.data().toString());
    p->restore();
  }

 private:
  int column_;
  QString flag_;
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

void paintRemovedRows(QTableWidget* grid, int flagColumn, const QString& flag) {
  // setItemDelegate does not take ownership, so the grid is also made the delegate's parent and
  // destroys it.
  grid->setItemDelegate(new RemovedRowDelegate(grid, flagColumn, flag));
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
  paintRemovedRows(g, 8, QStringLiteral("1"));
  return g;
}

void runOnThreadOf(QObject* object, std::function<void()> step) {
  // A queued call to the current thread could not run until this function returned, so waiting for
  // it here would hold up the very thread that has to run it.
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
  // Shared, because the waiter can leave on shutdown while the queued call still has to lock this
  // mutex later.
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
  // Leaves the queued call as the last holder. Otherwise the destructor of Notice could not run
  // while the loop below waits, and the loop would go on until shutdown.
  notice.reset();
  QMutexLocker lock(&done->mutex);
  while (!done->done) {
    if (shutdownRequested()) return;
    // Waits in slices of 20 ms, so that a shutdown is noticed even when the object's thread no
    // longer handles events.
    done->cond.wait(&done->mutex, 20);
  }
}

}  // namespace tv::directory
