#pragma once
// The C library's memory pools. By default every thread that allocates gets a pool of
// its own, and what a worker frees stays in its pool: a book read on a worker and then
// handed to the window thread leaves megabytes behind in the worker's pool for every
// run. The program keeps one pool and gives free memory back after its big jobs.
namespace tv {

// One pool for all threads; call at program start, before any thread exists.
void limitAllocatorPools();
// Returns the free memory of the pools to the system (after a big job).
void releaseFreeMemory();

}  // namespace tv
