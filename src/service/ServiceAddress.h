#pragma once
// The web service's address: scheme, host, port and the TLS switch. The settings page
// writes it on the window thread while pollers build requests on other threads, so it
// is read and written as one consistent snapshot.
#include <QString>

namespace tv {

struct ServiceAddress {
  QString http_type = QStringLiteral("http://");  // "http://" or "https://"
  QString my_connect;                             // host of the web service
  QString http_port = QStringLiteral("80");       // port, used for TLS
  bool ssl_true = false;                          // talk to the service over TLS
};

// The host the service has when no setting names one: a setting of the build, which
// the environment variable TARVELIN_SERVICE_HOST replaces (tests point it at loopback).
QString defaultServiceHost();
// The central bank's rate service host when no setting names one; the environment
// variable TARVELIN_RATE_HOST replaces it.
QString defaultRateServiceHost();

ServiceAddress serviceAddress();
void setServiceAddress(const ServiceAddress& address);

}  // namespace tv
