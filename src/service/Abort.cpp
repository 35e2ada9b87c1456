/*
 * One process-wide atomic flag, stored with release and loaded with acquire, lets threads poll for
 * the program's end without a lock.
 */
#include "service/Abort.h"

#include <atomic>

namespace tv::service {
namespace {
std::atomic<bool> g_abort{false};
}

void abortAll() { g_abort.store(true, std::memory_order_release); }
bool aborting() { return g_abort.load(std::memory_order_acquire); }
void resetAbortForTests() { g_abort.store(false, std::memory_order_release); }

}  // namespace tv::service
