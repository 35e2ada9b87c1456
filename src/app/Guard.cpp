/*
 * Rethrows a captured exception to read its message, with a generic fallback.
 */
#include "app/Guard.h"

#include <stdexcept>

namespace tv {

QString currentErrorText(std::exception_ptr error) {
  try {
    // Rethrowing a null pointer is undefined, hence the test.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? QStringLiteral("Неизвестная ошибка") : text;
  } catch (...) {
  }
  return QStringLiteral("Неизвестная ошибка");
}

}  // namespace tv
