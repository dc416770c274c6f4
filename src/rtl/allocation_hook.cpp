// The allocation functions of C++, replaced for every program, so that the
// memory an operation's data takes is counted whatever made it: while a work
// meter is current on the thread, every block allocated or freed is counted
// by the size asked for (a sized delete gives it back; an unsized one asks
// the allocator, malloc_usable_size, only while a meter is current). The
// count is a thread-local sum and a comparison with its bounds, inside an
// operation or outside; the meters take it when they are charged or read
// (rtl/work_meter.h).
//
// The functions never refuse: a block may be allocated in a destructor or a
// noexcept function, where an exception ends the program. The meter judges
// the count at its next charge (every loop a file can lengthen charges) and
// before the operation returns.
//
// The blocks come from malloc, so the sanitizers still see every block (an
// overflow or a use after free is reported as before; a new[] released by
// delete, of the same allocator now, is not).
//
// Blocks that C libraries allocate with malloc themselves (zlib, brotli,
// libpng, cairo, fontconfig) are not counted: the callers that hand such a
// library a large buffer charge it by hand.
#include <malloc.h>

#include <cstdlib>
#include <new>

#include "rtl/work_meter.h"

namespace quillane {
namespace {


// A block of aSize bytes (at least one), or nullptr.
void* TryAllocateBlock(std::size_t aSize, std::size_t aAlignment) noexcept {
  if (aSize == 0) aSize = 1;
  if (aAlignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return std::malloc(aSize);
  void* block = nullptr;
  return posix_memalign(&block, aAlignment, aSize) == 0 ? block : nullptr;
}

// When the allocator has refused: the new handler's help until it gives a
// block, or std::bad_alloc.
[[gnu::noinline, gnu::cold]] void* AllocateBlockWithHandler(std::size_t aSize, std::size_t aAlignment) {
  for (;;) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      TWorkMeter::CountFreed(static_cast<int64_t>(aSize));
      throw std::bad_alloc();
    }
    handler();
    if (void* block = TryAllocateBlock(aSize, aAlignment)) return block;
  }
}

// As the standard's operator new: a block of at least one byte, or the new
// handler's help, or std::bad_alloc. Counted as the size asked for, which a
// sized delete gives back.
void* AllocateBlock(std::size_t aSize, std::size_t aAlignment) {
  // (Counted first: nothing need be kept across the allocator's call.)
  TWorkMeter::CountAllocated(static_cast<int64_t>(aSize));
  void* block = TryAllocateBlock(aSize, aAlignment);
  if (block == nullptr) [[unlikely]]
    block = AllocateBlockWithHandler(aSize, aAlignment);
  return block;
}

void* AllocateBlockOrNull(std::size_t aSize, std::size_t aAlignment) noexcept {
  try {
    return AllocateBlock(aSize, aAlignment);
  } catch (...) {
    return nullptr;
  }
}

// aSize: the size the block was allocated with, as a sized delete gives it.
// (A null pointer comes with the size 0 of an empty container, and is
// counted so.)
void FreeSizedBlock(void* aBlock, std::size_t aSize) noexcept {
  TWorkMeter::CountFreed(static_cast<int64_t>(aSize));
  std::free(aBlock);
}

// The size unknown, the allocator says how large the block is (at least
// the size asked for: such a free may take a few bytes more off than were
// counted, never below nothing); asked only while a meter is current.
void FreeBlock(void* aBlock) noexcept {
  if (aBlock == nullptr) return;
  if (work_meter_detail::tState.Current != nullptr) [[unlikely]]
    TWorkMeter::CountFreed(static_cast<int64_t>(malloc_usable_size(aBlock)));
  std::free(aBlock);
}

}  // namespace
}  // namespace quillane

// The linker is told to keep this file (it is a member of a static library
// that nothing else need refer to when a shared library defines operator
// new first, as the sanitizers' runtime does).
extern "C" const int quillane_allocation_hook = 1;

using quillane::AllocateBlock;
using quillane::AllocateBlockOrNull;
using quillane::FreeBlock;
using quillane::FreeSizedBlock;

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

void operator delete(void* aBlock) noexcept { FreeBlock(aBlock); }
void operator delete[](void* aBlock) noexcept { FreeBlock(aBlock); }
void operator delete(void* aBlock, std::size_t aSize) noexcept { FreeSizedBlock(aBlock, aSize); }
void operator delete[](void* aBlock, std::size_t aSize) noexcept { FreeSizedBlock(aBlock, aSize); }
void operator delete(void* aBlock, const std::nothrow_t&) noexcept { FreeBlock(aBlock); }
void operator delete[](void* aBlock, const std::nothrow_t&) noexcept { FreeBlock(aBlock); }
void operator delete(void* aBlock, std::align_val_t) noexcept { FreeBlock(aBlock); }
void operator delete[](void* aBlock, std::align_val_t) noexcept { FreeBlock(aBlock); }
void operator delete(void* aBlock, std::size_t aSize, std::align_val_t) noexcept { FreeSizedBlock(aBlock, aSize); }
void operator delete[](void* aBlock, std::size_t aSize, std::align_val_t) noexcept { FreeSizedBlock(aBlock, aSize); }
void operator delete(void* aBlock, std::align_val_t, const std::nothrow_t&) noexcept { FreeBlock(aBlock); }
void operator delete[](void* aBlock, std::align_val_t, const std::nothrow_t&) noexcept { FreeBlock(aBlock); }
