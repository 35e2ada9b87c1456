#include "common/Seams.h"

namespace tv {

QString IdentitySource::volumeSerial() const { return QString(); }
QString IdentitySource::adapterAddress() const { return QString(); }
QString IdentitySource::userName() const { return QString(); }

}  // namespace tv
