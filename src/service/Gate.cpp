/*
 * Decides whether a request may start: InetTrue passes a loopback host at once while the default
 * connectivity source is in use, and otherwise returns the state read from the Connectivity seam.
 */
#include "service/Gate.h"

#include <QHostAddress>
#include <typeinfo>

#include "common/Seams.h"
#include "service/ServiceAddress.h"

namespace tv::service {

bool isLoopbackHost(const QString& host) {
  QString h = host.trimmed();
  // "[::1]" becomes "::1", the form that QHostAddress parses.
  if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
  // A fully qualified name may end in a dot: "localhost." matches too.
  if (h.endsWith(QLatin1Char('.'))) h.chop(1);
  if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  // setAddress parses address literals and looks up no names, so any name other than "localhost"
  // gives false here.
  return address.setAddress(h) && address.isLoopback();
}

}  // namespace tv::service

namespace myfunc {
namespace {

// The program's own source: the default one, not one that a test installed.
bool programSourceInUse() {
  const tv::ConnectivitySource& source = tv::SeamSlot<tv::ConnectivitySource>::get();
  return typeid(source) == typeid(tv::ConnectivitySource::Default) ||
         typeid(source) == typeid(tv::ConnectivitySource);
}

}  // namespace

bool IsConnectedToInternet(std::uint32_t& flags) {
  const bool online = tv::Connectivity::online();
  flags = online ? 0x02u : 0x20u;
  return online;
}

bool InetTrue(const QString& serviceHost) {
  if (programSourceInUse() && tv::service::isLoopbackHost(serviceHost)) return true;
  std::uint32_t flags = 7;
  return IsConnectedToInternet(flags);
}

bool InetTrue() { return InetTrue(tv::serviceAddress().my_connect); }

}  // namespace myfunc
