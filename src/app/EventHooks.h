#pragma once
// Event hooks: a window's handler for chosen events of one of its controls, in place of
// one-off event-filter classes (beside tv::named, app/Widgets.h).
//
//   tv::onClick(PanPostSel, this, [this] { PanPostSelClick(); });
//   tv::onKey(Edit3, this, [this](QKeyEvent* k) { ...; return handled; });
//
// A hook is a child of the object it watches, so it goes with it. Its handler runs
// through the error guard (runGuarded) with the owning window for the error box. A window
// that has hooks calls detachHooks(this) first thing in its destructor: its hooks are
// removed before the base class destroys the controls, so that no handler of the window
// runs on a window that is half destroyed (a control going sends events on its way out).
#include <QObject>
#include <functional>

class QEvent;
class QKeyEvent;
class QWidget;

namespace tv {

class EventHook : public QObject {
  Q_OBJECT
 public:
  // `handler` sees every event of `watched`; true consumes the event.
  EventHook(QObject* watched, QWidget* owner, std::function<bool(QEvent*)> handler);
  QWidget* owner() const { return owner_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* owner_;
  std::function<bool(QEvent*)> handler_;
};

// Every event of `watched`; the handler says whether it consumed it.
EventHook* onEvent(QObject* watched, QWidget* owner, std::function<bool(QEvent*)> handler);
// A mouse release on `control` (a click on a label or a panel); consumed unless `passOn`.
EventHook* onClick(QObject* control, QWidget* owner, std::function<void()> handler, bool passOn = false);
// A double click on `control`; consumed unless `passOn`.
EventHook* onDoubleClick(QObject* control, QWidget* owner, std::function<void()> handler,
                         bool passOn = false);
// `control` loses the focus (the event goes on).
EventHook* onFocusOut(QObject* control, QWidget* owner, std::function<void()> handler);
// A key press on `control`; the handler says whether it handled the key (the control then
// does nothing more with it).
EventHook* onKey(QObject* control, QWidget* owner, std::function<bool(QKeyEvent*)> handler);

// Removes every hook owned by `window` among its descendants (and on itself) without
// running it. Called at the top of the destructor of every window that has hooks.
void detachHooks(QWidget* window);

}  // namespace tv
