// The allocation functions of C++, replaced for every program, so that the
// memory an operation's data takes is counted whatever made it: while a work
// meter is current on the thread, every block allocated or freed is counted
// by the size the allocator holds for it (HeldSize: the same at the
// allocation and at the free). Outside an operation a block costs one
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
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "rtl/work_meter.h"

namespace quillane {
namespace {

// The allocator's block of aBytes, or nullptr.
void* TryAllocateBlock(std::size_t aBytes, std::size_t aAlignment) noexcept {
  if (aAlignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return std::malloc(aBytes);
  void* block = nullptr;
  return posix_memalign(&block, aAlignment, aBytes) == 0 ? block : nullptr;
}

// When the allocator has refused: the new handler's help until it gives a
// block, or std::bad_alloc.
[[gnu::noinline, gnu::cold]] void* AllocateBlockWithHandler(std::size_t aBytes, std::size_t aAlignment) {
  for (;;) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
    if (void* block = TryAllocateBlock(aBytes, aAlignment)) return block;
  }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUILLANE_ALLOCATOR_OF_A_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLANE_ALLOCATOR_OF_A_SANITIZER 1
#endif

// The size of aBlock as the allocator holds it, the same at its allocation
// and at its free. glibc keeps it in the word before the block: the chunk's
// size (with that word), whose low three bits are flags, read there without
// a call into the library. The sanitizers' allocators keep it elsewhere,
// and are asked (malloc_usable_size).
inline std::size_t HeldSize(void* aBlock) noexcept {
#if defined(QUILLANE_ALLOCATOR_OF_A_SANITIZER) || !defined(__GLIBC__)
  return malloc_usable_size(aBlock);
#else
  return static_cast<const std::size_t*>(aBlock)[-1] & ~std::size_t{7};
#endif
}

// As the standard's operator new: a block of at least one byte, or the new
// handler's help, or std::bad_alloc.
void* AllocateBlock(std::size_t aSize, std::size_t aAlignment) {
  const std::size_t bytes = aSize == 0 ? 1 : aSize;
  void* block = TryAllocateBlock(bytes, aAlignment);
  if (block == nullptr) [[unlikely]]
    block = AllocateBlockWithHandler(bytes, aAlignment);
  if (TWorkMeter::Current() != nullptr) [[unlikely]]
    TWorkMeter::CountAllocated(static_cast<int64_t>(HeldSize(block)));
  return block;
}

void* AllocateBlockOrNull(std::size_t aSize, std::size_t aAlignment) noexcept {
  try {
    return AllocateBlock(aSize, aAlignment);
  } catch (...) {
    return nullptr;
  }
}

void FreeBlock(void* aBlock) noexcept {
  if (aBlock == nullptr) return;
  if (TWorkMeter::Current() != nullptr) [[unlikely]]
    TWorkMeter::CountFreed(static_cast<int64_t>(HeldSize(aBlock)));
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
