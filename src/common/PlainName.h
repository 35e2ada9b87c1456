#pragma once
// Names that come from outside (a peer's archive, the service's lists) become parts of
// local paths only when they are plain file names: one path component, nothing that
// could climb out of the folder or be read as a device, drive or address.
#include <QString>

namespace tv {

// Not empty, not "." or "..", and free of "/", "\", ":", "?", "#", NUL and every other
// control character.
bool isPlainFileName(const QString& name);

}  // namespace tv
