// malloc's own count of what this thread made (malloc_interposer.cpp).
#pragma once

#include <cstdint>

namespace quillane::malloc_count {

// Counts the thread's blocks from now on, from nothing.
void Start();
// Stops, and gives the most bytes the thread's blocks held since Start.
int64_t Stop();

}  // namespace quillane::malloc_count
