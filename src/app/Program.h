#pragma once
// The program block: single-instance guard, windows in their order, the message loop,
// and the end of the process.
#include <functional>

class TFormMain;
class QCoreApplication;

namespace tv {

struct ProgramHooks {
  // Called once the main window is shown (test programs start their own workers here).
  std::function<void(TFormMain&)> started;
};

// Runs the program; returns the process exit code.
//
// Environment: TARVELIN_DATA_ROOT (common/Seams.h) puts the data folder elsewhere;
// TARVELIN_TEST_AUTOCLOSE_MS closes the main window that many milliseconds after its
// start (the first show with the start-up steps) has finished; TARVELIN_UI_STDERR=1 writes every message box to standard error (one
// line "ui: <kind>: <title>: <text>") instead of showing it, answering questions with
// their default button. The last two exist for tests that run the program as a child.
int runProgram(int argc, char** argv, const ProgramHooks& hooks = {});

// Loads Qt's own Russian texts (qtbase_ru: question buttons, file dialogs, edit menus,
// the calendar) into the application, whatever the machine's language. False when the
// translations are not installed (Qt's English texts then stay).
bool installQtTranslations(QCoreApplication& app);

}  // namespace tv
