#include "service/KeptConnection.h"

#include <curl/curl.h>

namespace tv::service {
namespace {

// One thread uses its store alone, so it needs no lock functions.
thread_local CURLSH* t_share = nullptr;

}  // namespace

KeptConnection::KeptConnection() {
  if (t_share) return;
  CURLSH* share = curl_share_init();
  if (!share) return;  // then every request opens its own connection, as without
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  share_ = share;
  t_share = share;
}

KeptConnection::~KeptConnection() {
  if (!share_) return;
  t_share = nullptr;
  curl_share_cleanup(static_cast<CURLSH*>(share_));  // every request's handle is gone by now
}

void* keptConnectionShare() { return t_share; }

}  // namespace tv::service
