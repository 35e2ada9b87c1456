#include "Version.h"
#include "app/Program.h"

// The version marker that the updater reads from this program's file; kept in the
// binary although nothing reads it here.
[[gnu::used]] static const char kEmbeddedVersionMarker[] = TV_VERSION_MARKER;

int main(int argc, char** argv) { return tv::runProgram(argc, argv); }
