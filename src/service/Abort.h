#pragma once
// Program end: every service request in progress gives up within a fraction of a
// second once abortAll() is called (the transfer loop polls the flag), and requests
// started after it fail at once. The shell calls abortAll() when it starts closing.
namespace tv::service {

void abortAll();
bool aborting();
// Lowers the flag again; only tests that run several program ends in one process need it.
void resetAbortForTests();

}  // namespace tv::service
