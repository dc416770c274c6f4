#include "rtl/allocation_hook.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using allocation_hook_detail::ChunkWordsGiveSizes;
using allocation_hook_detail::GlibcUsableSize;
using allocation_hook_detail::TBlockSample;

constexpr std::size_t kRequests[] = {1, 24, 25, 100, 1000, 4000};

// What glibc gives the requests: its usable sizes, and words of the chunk's
// size with aFlags (1: the chunk before is in use; 4: a thread's arena).
std::vector<TBlockSample> GlibcSamples(std::size_t aFlags) {
  std::vector<TBlockSample> samples;
  for (const std::size_t requested : kRequests) {
    const std::size_t usable = GlibcUsableSize(requested);
    samples.push_back({requested, usable, (usable + 8) | aFlags});
  }
  return samples;
}

// The decision is fed what other allocators answer: only glibc's chunks,
// every one of them, let the word before a block stand for its size.
TEST(AllocationHook, OnlyGlibcsChunksLetTheWordBeforeABlockGiveItsSize) {
  struct TCase {
    const char* Allocator;
    std::vector<TBlockSample> Samples;
    bool ChunkWords;
  };
  std::vector<TBlockSample> oneMapped = GlibcSamples(1);
  oneMapped[3].WordBefore |= 2;
  std::vector<TBlockSample> oneOff = GlibcSamples(1);
  oneOff[4].WordBefore += 16;
  // A heap that has served other requests hands out a free chunk whole
  // when its rest could not stand alone: 25 bytes get 56, 100 get 120.
  std::vector<TBlockSample> larger = GlibcSamples(1);
  larger[2] = {25, 56, 64 | 1};
  larger[3] = {100, 120, 128 | 1};
  std::vector<TBlockSample> largerWordOff = larger;
  largerWordOff[3].WordBefore = 112 | 1;
  std::vector<TBlockSample> notAGranule = larger;
  notAGranule[3] = {100, 112, 120 | 1};
  std::vector<TCase> cases = {
      {"glibc, main arena", GlibcSamples(1), true},
      {"glibc, a thread's arena", GlibcSamples(1 | 4), true},
      {"glibc, a block mapped on its own", oneMapped, false},
      {"glibc's usable sizes, a word that is not the chunk's", oneOff, false},
      {"glibc, larger chunks than the requests", larger, true},
      {"larger chunks, a word that is not the chunk's", largerWordOff, false},
      {"a usable size off glibc's granules", notAGranule, false},
      // memcheck: the usable size is the request, the word a red zone
      // (never read).
      {"memcheck", {}, false},
      // Size classes of 8, 16, 32 ... bytes (jemalloc, tcmalloc, mimalloc).
      {"size classes", {{1, 8, 0}, {24, 32, 0}, {25, 32, 0}, {100, 112, 0}, {1000, 1024, 0}, {4000, 4096, 0}}, false},
      {"no block", {}, false},
  };
  for (TCase& c : cases)
    if (std::string_view(c.Allocator) == "memcheck")
      for (const std::size_t requested : kRequests) c.Samples.push_back({requested, requested, 0});
  for (const TCase& c : cases)
    EXPECT_EQ(ChunkWordsGiveSizes(c.Samples.data(), c.Samples.size()), c.ChunkWords) << c.Allocator;
}

// In this program the decision reads the real allocator: glibc's, whose
// words are read, except under a sanitizer, whose allocator is asked.
TEST(AllocationHook, ThisProgramsAllocatorIsReadAsItIs) {
  const TWorkMeter meter(TWorkMeter::Unbounded());
  bool expected = false;
#if defined(__GLIBC__) && defined(__LP64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  expected = true;
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  expected = false;
#endif
#endif
#endif
  EXPECT_EQ(allocation_hook_detail::SizesReadFromChunkWords(), expected);
}

// Whichever way sizes are read, a block's is the one the allocator holds
// for it, for requests of every granule, those the heap often serves with
// a larger chunk among them.
TEST(AllocationHook, TheSizeReadOfABlockIsItsUsableSize) {
  const TWorkMeter meter(TWorkMeter::Unbounded());
  for (const std::size_t requested : {1, 8, 24, 25, 40, 56, 100, 120, 500, 1000, 4000, 20000}) {
    // Blocks of the size freed between others first, so that some of the
    // requests reuse chunks freed before.
    std::vector<void*> blocks;
    for (int i = 0; i < 24; ++i) blocks.push_back(std::malloc(requested + static_cast<std::size_t>(i % 3) * 16));
    for (std::size_t i = 0; i < blocks.size(); i += 2) std::free(blocks[i]);
    for (std::size_t i = 0; i < blocks.size(); i += 2) blocks[i] = std::malloc(requested);
    for (void* block : blocks) {
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(allocation_hook_detail::UsableSizeAsCounted(block), malloc_usable_size(block)) << requested;
    }
    for (void* block : blocks) std::free(block);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
