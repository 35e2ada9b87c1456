#include "app/Shutdown.h"

#include <atomic>

namespace tv {
namespace {
std::atomic<bool> g_shutdown{false};
}

bool shutdownRequested() { return g_shutdown.load(std::memory_order_acquire); }
void requestShutdown() { g_shutdown.store(true, std::memory_order_release); }
void resetShutdownForTests() { g_shutdown.store(false, std::memory_order_release); }

}  // namespace tv
