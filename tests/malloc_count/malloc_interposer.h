// malloc's own count of what this thread made (malloc_interposer.cpp).
#pragma once

#include <cstdint>

namespace quillane::malloc_count {

// Counts the thread's blocks from now on, from nothing.
void Start();
// Stops, and gives the most bytes the thread's blocks held since Start.
int64_t Stop();
// The blocks the thread was given between Start and Stop (a realloc that
// gives one counts).
int64_t BlocksMade();

}  // namespace quillane::malloc_count
