#pragma once
// Requests of the messenger and of support. On the window thread a request runs on a
// worker while the window keeps painting (user input waits until it is done); on any
// other thread it runs right there.
#include "service/ServiceRequest.h"

namespace tv::mess {

service::Result runRequest(const service::Request& request);
// A POST of form fields to "/logmess.php", the reply read as text.
service::Request messRequest(const QStringList& fields, int readTimeoutMs, const QString& acceptCharset);

}  // namespace tv::mess
