#pragma once
// Errors never escape into the window system's event loop: each event handler step
// runs through runGuarded(), which shows the standard error box ("Ошибка" and the
// error's text) when the step throws, and reports whether it finished.
#include <QString>
#include <exception>
#include <utility>

#include "app/Ui.h"

class QWidget;

namespace tv {

// The text of the exception being handled (UTF-8 what(), or a generic Russian text).
QString currentErrorText(std::exception_ptr error);

template <class F>
bool runGuarded(QWidget* owner, F&& step) {
  try {
    std::forward<F>(step)();
    return true;
  } catch (...) {
    Ui::error(currentErrorText(std::current_exception()), owner);
    return false;
  }
}

}  // namespace tv
