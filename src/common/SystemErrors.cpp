/*
 * Translates failures into short Russian phrases and logs the original words with qWarning()
 * first, so that the detail is not lost. An error number goes straight to russian(), whereas a Qt
 * file device is matched by its error text to recover the number, with its error category as the
 * fallback. Library failures arrive with their phrase already chosen.
 */
#include "common/SystemErrors.h"

#include <QFileDevice>
#include <cerrno>
#include <cstring>

namespace tv {
namespace {

// The failures a user meets; every other one is named by its number.
constexpr int kKnown[] = {EACCES,  EPERM,  ENOENT, ENOSPC,    EDQUOT, EROFS,  EISDIR,
                          ENOTDIR, EEXIST, EBUSY,  ETXTBSY,   EMFILE, ENFILE, ENAMETOOLONG,
                          EIO,     EXDEV,  ELOOP,  ENOTEMPTY, EFBIG,  ENOMEM};

// Each number in kKnown needs a case here, or its text match would yield only the numbered
// default. A new case must also be added to kKnown, otherwise fileErrorText() cannot find it.
QString russian(int errnum) {
  switch (errnum) {
    case EACCES:
    case EPERM:
      return QStringLiteral("нет прав доступа");
    case ENOENT:
      return QStringLiteral("файл или папка не найдены");
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("на диске нет места");
    case EROFS:
      return QStringLiteral("диск доступен только для чтения");
    case EISDIR:
      return QStringLiteral("на месте файла папка");
    case ENOTDIR:
      return QStringLiteral("часть пути не папка");
    case EEXIST:
      return QStringLiteral("такой файл уже есть");
    case EBUSY:
    case ETXTBSY:
      return QStringLiteral("файл занят");
    case EMFILE:
    case ENFILE:
      return QStringLiteral("открыто слишком много файлов");
    case ENAMETOOLONG:
      return QStringLiteral("слишком длинное имя файла");
    case EIO:
      return QStringLiteral("ошибка чтения или записи диска");
    case EXDEV:
      return QStringLiteral("файл на другом диске");
    case ELOOP:
      return QStringLiteral("слишком много ссылок в пути");
    case ENOTEMPTY:
      return QStringLiteral("папка не пуста");
    case EFBIG:
      return QStringLiteral("файл слишком велик");
    case ENOMEM:
      return QStringLiteral("не хватает памяти");
    default:
      return QStringLiteral("системная ошибка %1").arg(errnum);
  }
}

}  // namespace

QString systemErrorText(int errnum) {
  // strerror() may reuse its buffer on a later call, so its text is copied into a QString at once.
  const QString words = QString::fromLocal8Bit(std::strerror(errnum));
  qWarning("system error %d: %s", errnum, qPrintable(words));
  return russian(errnum);
}

QString fileErrorText(const QFileDevice& file) {
  // QFileDevice offers no error number, so the text is compared with what Qt and the C library say
  // for each known one. If it equals the text for EROFS, for example, the user reads that the disk
  // is read-only.
  const QString words = file.errorString();
  qWarning("file %s: %s", qPrintable(file.fileName()), qPrintable(words));
  // Qt's text of a failed call is the system's text for its error number.
  for (const int e : kKnown)
    if (words == qt_error_string(e) || words == QString::fromLocal8Bit(std::strerror(e))) return russian(e);
  // Reached when the text matched no known number, for instance when Qt worded the message itself;
  // the category is coarser but still gives a Russian phrase.
  switch (file.error()) {
    case QFileDevice::PermissionsError:
      return QStringLiteral("нет прав доступа");
    case QFileDevice::ResourceError:
      return QStringLiteral("не хватает места на диске или ресурсов системы");
    case QFileDevice::ReadError:
      return QStringLiteral("ошибка чтения файла");
    case QFileDevice::WriteError:
      return QStringLiteral("ошибка записи файла");
    case QFileDevice::OpenError:
      return QStringLiteral("файл не открывается");
    case QFileDevice::RemoveError:
      return QStringLiteral("файл не удаляется");
    case QFileDevice::RenameError:
      return QStringLiteral("файл не переименовывается");
    case QFileDevice::CopyError:
      return QStringLiteral("файл не копируется");
    default:
      return QStringLiteral("ошибка файла");
  }
}

// The parameter named russian hides the function of that name here, so the caller's phrase is
// returned unchanged.
QString libraryErrorText(const char* what, const QString& words, const QString& russian) {
  qWarning("%s: %s", what, qPrintable(words));
  return russian;
}

}  // namespace tv
