#include "app/Messages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>
#include <memory>

#include "app/Guard.h"
#include "app/Shutdown.h"

namespace tv {
namespace {

struct Slot {
  MessageWindow* window = nullptr;
  QPointer<QObject> object;
};

QMutex& registryMutex() {
  static QMutex m;
  return m;
}

Slot& slot(Target target) {
  static Slot table[3];
  return table[static_cast<int>(target)];
}

// The sender's side of one delivery: set when the handler has run or the queued call
// was dropped (its window went away).
struct Delivery {
  QMutex mutex;
  QWaitCondition cond;
  bool done = false;
  void finish() {
    QMutexLocker lock(&mutex);
    done = true;
    cond.wakeAll();
  }
};

// Owned by the queued call only: whether the call runs or is discarded, destroying
// it releases the sender.
struct DeliveryNotice {
  explicit DeliveryNotice(std::shared_ptr<Delivery> d) : delivery(std::move(d)) {}
  DeliveryNotice(const DeliveryNotice&) = delete;
  DeliveryNotice& operator=(const DeliveryNotice&) = delete;
  ~DeliveryNotice() { delivery->finish(); }
  std::shared_ptr<Delivery> delivery;
};

void deliver(MessageWindow* window, const WindowMessage& message) {
  runGuarded(nullptr, [&] { window->dispatch(message); });
}

}  // namespace

MessageWindow::~MessageWindow() {
  if (!registered_) return;
  QMutexLocker lock(&registryMutex());
  Slot& s = slot(target_);
  if (s.window == this) {
    s.window = nullptr;
    s.object = nullptr;
  }
}

void MessageWindow::registerTarget(Target target, QObject* object) {
  QMutexLocker lock(&registryMutex());
  Slot& s = slot(target);
  s.window = this;
  s.object = object;
  target_ = target;
  registered_ = true;
}

void sendMessage(Target target, int number, const QString& text, qint64 value) {
  sendMessageWhile(target, number, text, value, nullptr);
}

void sendMessageWhile(Target target, int number, const QString& text, qint64 value,
                      const std::function<bool()>& wanted) {
  MessageWindow* window = nullptr;
  QObject* object = nullptr;
  {
    QMutexLocker lock(&registryMutex());
    window = slot(target).window;
    object = slot(target).object.data();
  }
  if (!window || !object) return;
  // The text is copied into the message, so the sender's own text may go away as
  // soon as the call returns (and even while it waits).
  WindowMessage message{number, QString(text.constData(), text.size()), value};
  if (QThread::currentThread() == object->thread()) {
    if (!wanted || wanted()) deliver(window, message);
    return;
  }
  if (shutdownRequested()) return;

  auto delivery = std::make_shared<Delivery>();
  auto notice = std::make_shared<DeliveryNotice>(delivery);
  QMetaObject::invokeMethod(
      object,
      [notice, target, message, object, wanted]() {
        if (wanted && !wanted()) return;
        MessageWindow* current = nullptr;
        {
          QMutexLocker lock(&registryMutex());
          if (slot(target).object.data() == object) current = slot(target).window;
        }
        if (current) deliver(current, message);
      },
      Qt::QueuedConnection);
  notice.reset();  // from here on only the queued call holds it

  QMutexLocker lock(&delivery->mutex);
  while (!delivery->done) {
    if (shutdownRequested()) return;
    delivery->cond.wait(&delivery->mutex, 20);
  }
}

void runOnWindowThread(const std::function<void()>& fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    runGuarded(nullptr, fn);
    return;
  }
  if (shutdownRequested()) return;
  auto delivery = std::make_shared<Delivery>();
  auto notice = std::make_shared<DeliveryNotice>(delivery);
  QMetaObject::invokeMethod(app, [notice, fn]() { runGuarded(nullptr, fn); }, Qt::QueuedConnection);
  notice.reset();
  QMutexLocker lock(&delivery->mutex);
  while (!delivery->done) {
    if (shutdownRequested()) return;
    delivery->cond.wait(&delivery->mutex, 20);
  }
}

void sendMessage(Target target, int number, const QString& text) { sendMessage(target, number, text, 0); }

void sendMessage(Target target, int number, qint64 value) { sendMessage(target, number, QString(), value); }

}  // namespace tv
