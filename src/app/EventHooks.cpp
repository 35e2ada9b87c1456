/*
 * Turns Qt event filters into plain callbacks. The helpers for clicks, keys and focus wrap their
 * handler in a lambda that tests the event type, and onEvent creates the hook, which installs
 * itself on the watched object. From then on Qt offers the object's events to the hook first, and
 * a true result keeps them from the object.
 */
#include "app/EventHooks.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "app/Guard.h"

namespace tv {

EventHook::EventHook(QObject* watched, QWidget* owner, std::function<bool(QEvent*)> handler)
    : QObject(watched), owner_(owner), handler_(std::move(handler)) {
  setObjectName(QStringLiteral("tvEventHook"));
  watched->installEventFilter(this);
}

bool EventHook::eventFilter(QObject*, QEvent* event) {
  // Stays false when the guard stops a failing handler, so the control still gets the event.
  bool consumed = false;
  runGuarded(owner_, [&] { consumed = handler_(event); });
  return consumed;
}

EventHook* onEvent(QObject* watched, QWidget* owner, std::function<bool(QEvent*)> handler) {
  return new EventHook(watched, owner, std::move(handler));
}

EventHook* onClick(QObject* control, QWidget* owner, std::function<void()> handler, bool passOn) {
  return onEvent(control, owner, [handler = std::move(handler), passOn](QEvent* e) {
    if (e->type() != QEvent::MouseButtonRelease) return false;
    handler();
    return !passOn;
  });
}

EventHook* onDoubleClick(QObject* control, QWidget* owner, std::function<void()> handler, bool passOn) {
  return onEvent(control, owner, [handler = std::move(handler), passOn](QEvent* e) {
    if (e->type() != QEvent::MouseButtonDblClick) return false;
    handler();
    return !passOn;
  });
}

EventHook* onFocusOut(QObject* control, QWidget* owner, std::function<void()> handler) {
  return onEvent(control, owner, [handler = std::move(handler)](QEvent* e) {
    if (e->type() == QEvent::FocusOut) handler();
    return false;
  });
}

EventHook* onKey(QObject* control, QWidget* owner, std::function<bool(QKeyEvent*)> handler) {
  return onEvent(control, owner, [handler = std::move(handler)](QEvent* e) {
    return e->type() == QEvent::KeyPress && handler(static_cast<QKeyEvent*>(e));
  });
}

void detachHooks(QWidget* window) {
  if (!window) return;
  // findChildren returns a finished list, so deleting hooks does not disturb the walk. The owner
  // test spares hooks that another window placed on these controls.
  for (EventHook* h : window->findChildren<EventHook*>())
    if (h->owner() == window) delete h;
}

}  // namespace tv
