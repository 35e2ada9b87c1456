#include "app/Shutdown.h"

#include <atomic>

#include "service/Abort.h"

namespace tv {
namespace {
std::atomic<bool> g_shutdown{false};
}

bool shutdownRequested() { return g_shutdown.load(std::memory_order_acquire); }

// Closing the program also gives up every service request in progress, so that no
// worker stays blocked on a server that never answers.
void requestShutdown() {
  g_shutdown.store(true, std::memory_order_release);
  service::abortAll();
}

void resetShutdownForTests() {
  g_shutdown.store(false, std::memory_order_release);
  service::resetAbortForTests();
}

}  // namespace tv
