#pragma once
// Building named controls: every control the program or its tests look up carries its
// documented name as objectName. named<W>() is the one maker; the few settings that
// nearly every control gets at birth chain onto it:
//
//   CBRsk = named<QCheckBox>(group, "CBRsk", QStringLiteral("По рискам")) | tip(hint);
//   auto* b = named<QToolButton>(bar, "SBSave", QStringLiteral("Сохранить")) | enabled(false);
//
// Runs of alike controls are built from a local table walked by one loop. The event
// hooks of controls are in app/EventHooks.h.
#include <QGroupBox>
#include <QString>
#include <QWidget>
#include <concepts>
#include <functional>

namespace tv {

// A new control of type W under parent, named name; with a text, the text is set on
// controls that have one (labels, buttons, edits) and as the title of a group box.
template <class W>
W* named(QWidget* parent, const char* name, const QString& text = QString()) {
  auto* w = new W(parent);
  w->setObjectName(QString::fromLatin1(name));
  if (!text.isEmpty()) {
    if constexpr (requires { w->setText(text); })
      w->setText(text);
    else if constexpr (std::derived_from<W, QGroupBox>)
      w->setTitle(text);
  }
  return w;
}

// The setters that chain onto named() with `|`; each gives back the control itself.
struct Setter {
  std::function<void(QWidget*)> apply;
};

inline Setter tip(const QString& text) {  // an empty text leaves no hint
  return {[text](QWidget* w) {
    if (!text.isEmpty()) w->setToolTip(text);
  }};
}
inline Setter enabled(bool on) {
  return {[on](QWidget* w) { w->setEnabled(on); }};
}
inline Setter visible(bool on) {
  return {[on](QWidget* w) { w->setVisible(on); }};
}
inline Setter width(int px) {  // a fixed width
  return {[px](QWidget* w) { w->setFixedWidth(px); }};
}
inline Setter minWidth(int px) {
  return {[px](QWidget* w) { w->setMinimumWidth(px); }};
}

template <std::derived_from<QWidget> W>
W* operator|(W* w, const Setter& s) {
  s.apply(w);
  return w;
}

}  // namespace tv
