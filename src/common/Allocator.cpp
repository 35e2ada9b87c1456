/*
 * Uses glibc's mallopt and malloc_trim to limit the process's memory.
 */
#include "common/Allocator.h"

#include <malloc.h>

namespace tv {

void limitAllocatorPools() { mallopt(M_ARENA_MAX, 1); }

void releaseFreeMemory() { malloc_trim(0); }

}  // namespace tv
