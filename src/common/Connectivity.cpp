#include <QCoreApplication>
#include <QNetworkInformation>
#include <QThread>
#include <mutex>

#include "common/Seams.h"

namespace tv {

// The system's reachability where a network-information backend loads; "connected"
// where none does or where it cannot tell. Only "disconnected" counts as offline: a
// service on the local network is as good as one on the internet. The backend is
// loaded on the application's thread (its object lives there); a worker that asks
// before that gets "connected".
bool ConnectivitySource::online() const {
  static std::once_flag once;
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
      std::call_once(once, [] { QNetworkInformation::loadDefaultBackend(); });
      info = QNetworkInformation::instance();
    }
  }
  if (!info) return true;
  return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

}  // namespace tv
