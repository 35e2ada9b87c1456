#include "common/Seams.h"

namespace tv {

// Replaced by the real reachability check of the service layer.
bool ConnectivitySource::online() const { return true; }

}  // namespace tv
