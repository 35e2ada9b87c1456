/*
 * Delivers Qt events inside runGuarded; a handler that throws leaves the result false.
 */
#include "app/Application.h"

#include "app/Guard.h"

namespace tv {

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool result = false;
  runGuarded(nullptr, [&] { result = QApplication::notify(receiver, event); });
  return result;
}

}  // namespace tv
