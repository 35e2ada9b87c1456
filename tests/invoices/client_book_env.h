#pragma once
// Shared set-up of the client tab's tests: the window-test environment (a private data
// folder with the settings database made from the schema, fresh globals, a recording Ui).
#include "support/WindowEnv.h"

namespace tv::test {

using ClientEnv = WindowEnv;

}  // namespace tv::test
