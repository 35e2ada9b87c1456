/*
 * Holds the process-wide service address behind a mutex and hands out copies, so a reader cannot
 * get the host of one save with the port of another.
 */
#include "service/ServiceAddress.h"

#include <QtGlobal>
#include <mutex>

#ifndef TV_DEFAULT_SERVICE_HOST
#define TV_DEFAULT_SERVICE_HOST "tarvelin.local"
#endif

namespace tv {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}

ServiceAddress& stored() {
  // Filled on first use, which both callers reach while holding lock().
  static ServiceAddress a = [] {
    ServiceAddress d;
    d.my_connect = defaultServiceHost();
    return d;
  }();
  return a;
}

}  // namespace

QString defaultServiceHost() {
  // A variable that is set but empty counts as not set.
  const QString env = qEnvironmentVariable("TARVELIN_SERVICE_HOST");
  return env.isEmpty() ? QStringLiteral(TV_DEFAULT_SERVICE_HOST) : env;
}

QString defaultRateServiceHost() {
  const QString env = qEnvironmentVariable("TARVELIN_RATE_HOST");
  return env.isEmpty() ? QStringLiteral("www.cbr.ru") : env;
}

ServiceAddress serviceAddress() {
  std::lock_guard<std::mutex> g(lock());
  return stored();
}

void setServiceAddress(const ServiceAddress& address) {
  std::lock_guard<std::mutex> g(lock());
  stored() = address;
}

}  // namespace tv
