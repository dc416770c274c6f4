// The allocation functions of C++, replaced for every program, so that the
// memory an operation's data takes is counted whatever made it: while a work
// meter is current on the thread, every block allocated or freed is counted
// by the size the allocator holds for it (HeldSize: the same at the
// allocation and at the free; rtl/allocation_hook.h says how it is read). Outside an operation a block costs one
// thread-local load and a branch more than malloc: shaping and drawing pay
// nothing else. The meters take the count when they are charged or read
// (rtl/work_meter.h), which also says what the count lets through.
//
// The blocks carry nothing of the meter's: a block made outside an operation
// and freed inside one, or made on another thread, is counted at its free as
// any other (a meter's live bytes never go below nothing).
//
// The functions never refuse: a block may be allocated in a destructor or a
// noexcept function, where an exception ends the program. The meter judges
// the count at its next charge (every loop a file can lengthen charges) and
// before the operation returns.
//
// The blocks come from malloc, so the sanitizers still see every block (an
// overflow or a use after free is reported as before).
//
// The C libraries an operation uses are handed CountedMalloc and CountedFree
// (the same blocks); what other libraries allocate with malloc themselves
// (libpng, cairo, fontconfig) is not counted.
#include "rtl/allocation_hook.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <new>

#include "rtl/work_meter.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUILLANE_ALLOCATOR_OF_A_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLANE_ALLOCATOR_OF_A_SANITIZER 1
#endif
// Where glibc's chunk word may be read at all (a sanitizer's allocator is
// glibc's in name only, and reading before its blocks is an error there).
#if defined(__GLIBC__) && defined(__LP64__) && !defined(QUILLANE_ALLOCATOR_OF_A_SANITIZER)
#define QUILLANE_CHUNK_WORDS 1
#endif

namespace quillane {

namespace allocation_hook_detail {
namespace {
// Set once, before the first meter is current (so before any count reads
// it: a thread counts only after its meter opened, which waits for the
// decision), and never changed: a block is sized the same way at its
// allocation and at its free.
bool gChunkWords = false;
}  // namespace

bool ChunkWordsGiveSizes(const TBlockSample* aSamples, std::size_t aCount) noexcept {
  // glibc's flag of a chunk mapped on its own (whose word counts its header
  // twice); the blocks asked for here are too small to be.
  constexpr std::size_t kMapped = 2;
  if (aCount == 0) return false;
  for (std::size_t i = 0; i < aCount; ++i) {
    const TBlockSample& sample = aSamples[i];
    if (!HasGlibcsShape(sample.Requested, sample.Usable)) return false;
    if ((sample.WordBefore & kMapped) != 0) return false;
    if ((sample.WordBefore & ~std::size_t{7}) != sample.Usable + sizeof(std::size_t)) return false;
  }
  return true;
}

void DecideHowSizesAreRead() noexcept {
#if defined(QUILLANE_CHUNK_WORDS)
  static const bool decided = [] {
    // Sizes of different granules, one of them glibc's smallest chunk; none
    // near the size from which glibc maps a block on its own.
    constexpr std::size_t kRequests[] = {1, 24, 25, 100, 1000, 4000};
    constexpr std::size_t kCount = std::size(kRequests);
    void* blocks[kCount] = {};
    TBlockSample samples[kCount] = {};
    bool glibcSizes = true;
    for (std::size_t i = 0; i < kCount; ++i) {
      blocks[i] = std::malloc(kRequests[i]);
      const std::size_t usable = blocks[i] != nullptr ? malloc_usable_size(blocks[i]) : 0;
      samples[i] = {kRequests[i], usable, 0};
      glibcSizes = glibcSizes && HasGlibcsShape(kRequests[i], usable);
    }
    // The words are read only where every block has a size glibc could give
    // its request: another allocator may have nothing readable there.
    for (std::size_t i = 0; i < kCount && glibcSizes; ++i)
      samples[i].WordBefore = static_cast<const std::size_t*>(blocks[i])[-1];
    for (void* block : blocks) std::free(block);
    gChunkWords = ChunkWordsGiveSizes(samples, kCount);
    return true;
  }();
  static_cast<void>(decided);
#endif
}

bool SizesReadFromChunkWords() noexcept { return gChunkWords; }
}  // namespace allocation_hook_detail

namespace {

using allocation_hook_detail::gChunkWords;
using work_meter_detail::tState;

// The size of aBlock as the allocator holds it, the same at its allocation
// and at its free: glibc's chunk size, which it keeps in the word before
// the block with three flags in the low bits, read without a call into the
// library (ChunkSize); or what the allocator says (malloc_usable_size,
// called from the cold functions below). Either is settled before the
// first block is counted, and never changes.
inline bool SizesInChunkWords() noexcept {
#if defined(QUILLANE_CHUNK_WORDS)
  return gChunkWords;
#else
  return false;
#endif
}

inline std::size_t ChunkSize(void* aBlock) noexcept {
  // (The compiler is not to reason about the word before a block it knows
  // malloc made: it is the allocator's, written.)
  asm("" : "+r"(aBlock));
  return static_cast<const std::size_t*>(aBlock)[-1] & ~std::size_t{7};
}

}  // namespace

std::size_t allocation_hook_detail::UsableSizeAsCounted(void* aBlock) noexcept {
  if (SizesInChunkWords()) return ChunkSize(aBlock) - sizeof(std::size_t);
  return malloc_usable_size(aBlock);
}

namespace {

// The meters take the count now (it left its bounds); aBlock passes through,
// so that the caller keeps nothing across the call.
[[gnu::noinline, gnu::cold]] void* TakeCountFor(void* aBlock) noexcept {
  TWorkMeter::TakeCounted();
  return aBlock;
}

[[gnu::noinline, gnu::cold]] void TakeCountAndFree(void* aBlock) noexcept {
  TWorkMeter::TakeCounted();
  std::free(aBlock);
}

// The count of a block of aBytes made, or freed, while a meter is current:
// whether the count left its bounds (the meters are to take it).
inline bool CountMadeBytes(std::size_t aBytes) noexcept {
  work_meter_detail::TThreadState& counted = tState;
  counted.Sum += static_cast<int64_t>(aBytes);
  return counted.Sum > counted.Ceiling;
}

inline bool CountFreedBytes(std::size_t aBytes) noexcept {
  work_meter_detail::TThreadState& counted = tState;
  counted.Sum -= static_cast<int64_t>(aBytes);
  return counted.Sum < counted.Floor;
}

// Where the allocator is not glibc's: aBlock counted by what it says.
[[gnu::noinline, gnu::cold]] void* CountMadeAsking(void* aBlock) noexcept {
  return CountMadeBytes(malloc_usable_size(aBlock)) ? TakeCountFor(aBlock) : aBlock;
}

[[gnu::noinline, gnu::cold]] void CountAndFreeAsking(void* aBlock) noexcept {
  if (CountFreedBytes(malloc_usable_size(aBlock))) TWorkMeter::TakeCounted();
  std::free(aBlock);
}

// aBlock, made while a meter is current, counted.
inline void* CountMade(void* aBlock) noexcept {
  if (!SizesInChunkWords()) [[unlikely]]
    return CountMadeAsking(aBlock);
  if (CountMadeBytes(ChunkSize(aBlock))) [[unlikely]]
    return TakeCountFor(aBlock);
  return aBlock;
}

// The allocator's block of aBytes, or nullptr.
void* TryAllocateBlock(std::size_t aBytes, std::size_t aAlignment) noexcept {
  if (aAlignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return std::malloc(aBytes);
  void* block = nullptr;
  return posix_memalign(&block, aAlignment, aBytes) == 0 ? block : nullptr;
}

// When the allocator has given no block: a block of at least one byte (an
// allocator may give none for nothing), or the new handler's help until it
// gives one, or std::bad_alloc.
[[gnu::noinline, gnu::cold]] void* AllocateBlockWithHandler(std::size_t aSize, std::size_t aAlignment) {
  const std::size_t bytes = aSize == 0 ? 1 : aSize;
  void* block = TryAllocateBlock(bytes, aAlignment);
  while (block == nullptr) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
    block = TryAllocateBlock(bytes, aAlignment);
  }
  return tState.Current != nullptr ? CountMade(block) : block;
}

// As the standard's operator new: a block of at least one byte (glibc's
// malloc gives a block of its own for nothing), or the new handler's help,
// or std::bad_alloc. Outside an operation this is malloc, a thread-local
// load and a branch.
inline void* AllocateBlock(std::size_t aSize, std::size_t aAlignment) {
  void* block = TryAllocateBlock(aSize, aAlignment);
  if (block == nullptr) [[unlikely]]
    return AllocateBlockWithHandler(aSize, aAlignment);
  if (tState.Current != nullptr) [[unlikely]]
    return CountMade(block);
  return block;
}

void* AllocateBlockOrNull(std::size_t aSize, std::size_t aAlignment) noexcept {
  try {
    return AllocateBlock(aSize, aAlignment);
  } catch (...) {
    return nullptr;
  }
}

// Outside an operation this is free, a thread-local load and a branch.
inline void FreeBlock(void* aBlock) noexcept {
  if (tState.Current != nullptr && aBlock != nullptr) [[unlikely]] {
    if (!SizesInChunkWords()) [[unlikely]]
      return CountAndFreeAsking(aBlock);
    if (CountFreedBytes(ChunkSize(aBlock))) [[unlikely]]
      return TakeCountAndFree(aBlock);
  }
  std::free(aBlock);
}

}  // namespace

void* CountedMalloc(std::size_t aSize) noexcept {
  // (A library's request of nothing gets a block of its own, as malloc's.)
  return AllocateBlockOrNull(aSize, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
}

void CountedFree(void* aBlock) noexcept { FreeBlock(aBlock); }

void* CountedZAlloc(void* /*aOpaque*/, unsigned aItems, unsigned aSize) noexcept {
  return CountedMalloc(std::size_t{aItems} * aSize);
}

void CountedZFree(void* /*aOpaque*/, void* aBlock) noexcept { CountedFree(aBlock); }

void* CountedAlloc(void* /*aOpaque*/, std::size_t aSize) noexcept { return CountedMalloc(aSize); }

void CountedFree(void* /*aOpaque*/, void* aBlock) noexcept { CountedFree(aBlock); }

}  // namespace quillane

// The linker is told to keep this file (it is a member of a static library
// that nothing else need refer to when a shared library defines operator
// new first, as the sanitizers' runtime does).
extern "C" const int quillane_allocation_hook = 1;

using quillane::AllocateBlock;
using quillane::AllocateBlockOrNull;
using quillane::FreeBlock;

void* operator new(std::size_t aSize) { return AllocateBlock(aSize, __STDCPP_DEFAULT_NEW_ALIGNMENT__); }
void* operator new[](std::size_t aSize) { return AllocateBlock(aSize, __STDCPP_DEFAULT_NEW_ALIGNMENT__); }
void* operator new(std::size_t aSize, const std::nothrow_t&) noexcept {
  return AllocateBlockOrNull(aSize, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
}
void* operator new[](std::size_t aSize, const std::nothrow_t&) noexcept {
  return AllocateBlockOrNull(aSize, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
}
void* operator new(std::size_t aSize, std::align_val_t aAlignment) {
  return AllocateBlock(aSize, static_cast<std::size_t>(aAlignment));
}
void* operator new[](std::size_t aSize, std::align_val_t aAlignment) {
  return AllocateBlock(aSize, static_cast<std::size_t>(aAlignment));
}
void* operator new(std::size_t aSize, std::align_val_t aAlignment, const std::nothrow_t&) noexcept {
  return AllocateBlockOrNull(aSize, static_cast<std::size_t>(aAlignment));
}
void* operator new[](std::size_t aSize, std::align_val_t aAlignment, const std::nothrow_t&) noexcept {
  return AllocateBlockOrNull(aSize, static_cast<std::size_t>(aAlignment));
}

// (Every block, aligned or not, is malloc's: free takes each, and the size
// counted is the allocator's, whatever size a sized delete gives.)
void operator delete(void* aBlock) noexcept { FreeBlock(aBlock); }
void operator delete[](void* aBlock) noexcept { FreeBlock(aBlock); }
void operator delete(void* aBlock, std::size_t) noexcept { FreeBlock(aBlock); }
void operator delete[](void* aBlock, std::size_t) noexcept { FreeBlock(aBlock); }
void operator delete(void* aBlock, const std::nothrow_t&) noexcept { FreeBlock(aBlock); }
void operator delete[](void* aBlock, const std::nothrow_t&) noexcept { FreeBlock(aBlock); }
void operator delete(void* aBlock, std::align_val_t) noexcept { FreeBlock(aBlock); }
void operator delete[](void* aBlock, std::align_val_t) noexcept { FreeBlock(aBlock); }
void operator delete(void* aBlock, std::size_t, std::align_val_t) noexcept { FreeBlock(aBlock); }
void operator delete[](void* aBlock, std::size_t, std::align_val_t) noexcept { FreeBlock(aBlock); }
void operator delete(void* aBlock, std::align_val_t, const std::nothrow_t&) noexcept { FreeBlock(aBlock); }
void operator delete[](void* aBlock, std::align_val_t, const std::nothrow_t&) noexcept { FreeBlock(aBlock); }

#undef QUILLANE_ALLOCATOR_OF_A_SANITIZER
#undef QUILLANE_CHUNK_WORDS
