#include <QApplication>

#include "Version.h"
#include "updater/Updater.h"

// The updater's own version marker, by which the main program knows a new updater before
// it puts it in place; kept in the binary. It is not the main program's marker, so this
// file is never taken for the main program.
[[gnu::used]] static const char kEmbeddedVersionMarker[] = TV_UPDATER_MARKER;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Update Corvantis"));
  tv::updater::TFormMain w(tv::updater::defaultPaths());
  w.show();
  return app.exec();
}
