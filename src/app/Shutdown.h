#pragma once
// The program-wide "shutting down" flag. The main window raises it when it closes;
// from then on workers should end, long transfers (service requests, mail sessions)
// poll it and give up, and window messages sent from workers are no longer delivered
// (sendMessage returns at once), so that nothing can block the window thread's wait
// for its workers.
namespace tv {

bool shutdownRequested();
void requestShutdown();
// Lowers the flag again; only tests that run several starts in one process need it.
void resetShutdownForTests();

}  // namespace tv
