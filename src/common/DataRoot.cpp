/*
 * Chooses the documents folder: a non-empty TARVELIN_DATA_ROOT takes precedence over the
 * platform's standard location.
 */
#include "common/Seams.h"

#include <QStandardPaths>

namespace tv {

QString DataRootSource::documentsFolder() const {
  const QByteArray env = qgetenv("TARVELIN_DATA_ROOT");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

}  // namespace tv
