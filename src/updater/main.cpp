#include <QApplication>

#include "Version.h"
#include "updater/Updater.h"

// The version marker that a later updater reads from this file; kept in the binary.
[[gnu::used]] static const char kEmbeddedVersionMarker[] = TV_VERSION_MARKER;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Update Corvantis"));
  tv::updater::TFormMain w(tv::updater::defaultPaths());
  w.show();
  return app.exec();
}
