// How the allocation functions (rtl/allocation_hook.cpp) learn the size of
// a block they count. glibc's malloc keeps a block's chunk size in the word
// before the block, which is read there without a call; another allocator
// (one put in by LD_PRELOAD, valgrind's memcheck, a sanitizer's) keeps
// something else there, or nothing readable, and is asked instead
// (malloc_usable_size). Which of the two holds is decided once a process,
// before the first meter counts, from a few blocks of different sizes.
#pragma once

#include <cstddef>

namespace quillane::allocation_hook_detail {

// One block the decision looked at: the bytes asked of malloc, what
// malloc_usable_size says of it, and the word before it (read only where
// the usable size is the one glibc gives such a request; 0 otherwise).
struct TBlockSample {
  std::size_t Requested;
  std::size_t Usable;
  std::size_t WordBefore;
};

// The usable size glibc's malloc gives a request of aRequested bytes on a
// 64-bit machine (a chunk of 16-byte granules, at least 32 bytes, of which
// the size word is not the caller's).
constexpr std::size_t GlibcUsableSize(std::size_t aRequested) {
  const std::size_t chunk = (aRequested + 8 + 15) & ~std::size_t{15};
  return (chunk < 32 ? 32 : chunk) - 8;
}

// Whether aUsable is a usable size glibc's malloc may give a request of
// aRequested bytes: the request's own chunk, or a larger one (a free chunk
// whose rest would be too small to stand alone is handed out whole, so a
// heap that has served other requests gives 25 bytes a chunk of 64 and 100
// bytes one of 128).
constexpr bool HasGlibcsShape(std::size_t aRequested, std::size_t aUsable) {
  const std::size_t least = GlibcUsableSize(aRequested);
  return aUsable >= least && (aUsable - least) % 16 == 0;
}

// Whether the samples are glibc's chunks (each usable size one glibc may
// give its request, each word the size of a chunk not mapped on its own,
// matching that usable size): then the word before a block gives its size.
bool ChunkWordsGiveSizes(const TBlockSample* aSamples, std::size_t aCount) noexcept;

// Decides, once a process, how the allocation functions read a block's
// size; called as a meter opens, before it counts anything.
void DecideHowSizesAreRead() noexcept;

// Whether the allocation functions read the chunk word (after the decision).
bool SizesReadFromChunkWords() noexcept;

// The usable size of aBlock, a block of malloc's, as the allocation
// functions read it (after the decision): from the chunk word where they
// read it, otherwise as malloc_usable_size says.
std::size_t UsableSizeAsCounted(void* aBlock) noexcept;

}  // namespace quillane::allocation_hook_detail
