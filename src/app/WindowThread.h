#pragma once
// The window-thread check. Members of the main window (and of the other windows) that
// touch widgets must run on the window thread; workers reach the window only through
// sendMessage or queued calls. TV_WINDOW_THREAD() at the top of such a member reports a
// call from any other thread. It is compiled into test and debug builds (TV_THREAD_CHECKS,
// every build type but Release) and costs nothing in the release build.
namespace tv {

// True on the thread of the application object (and when there is none yet).
bool isWindowThread();

// What happens on a call from another thread: by default the program stops with the
// member's name (qFatal), so that such a call cannot go unnoticed in a test run. A test
// that provokes one on purpose installs a handler of its own (which may throw, so that
// the member's body does not run) and puts the previous one back.
using WindowThreadViolationHandler = void (*)(const char* where);
WindowThreadViolationHandler setWindowThreadViolationHandler(WindowThreadViolationHandler handler);
void windowThreadViolation(const char* where);

}  // namespace tv

#ifdef TV_THREAD_CHECKS
#define TV_WINDOW_THREAD()                                                 \
  do {                                                                     \
    if (!::tv::isWindowThread()) ::tv::windowThreadViolation(Q_FUNC_INFO); \
  } while (false)
#else
#define TV_WINDOW_THREAD() \
  do {                     \
  } while (false)
#endif
