#pragma once
// Building named controls: every control the program or its tests look up carries its
// documented name as objectName.
#include <QString>
#include <QWidget>

namespace tv {

// A new control of type W under parent, named name; with a text, the text is set on
// controls that have one (labels, buttons, edits).
template <class W>
W* named(QWidget* parent, const char* name, const QString& text = QString()) {
  auto* w = new W(parent);
  w->setObjectName(QString::fromLatin1(name));
  if constexpr (requires { w->setText(text); })
    if (!text.isEmpty()) w->setText(text);
  return w;
}

}  // namespace tv
