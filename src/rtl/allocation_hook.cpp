// The allocation functions of C++, replaced for every program, so that the
// memory an operation's data takes is counted whatever made it: while a work
// meter is current on the thread, every block allocated or freed is counted
// by the size asked for (a sized delete gives it back; an unsized one asks
// the allocator, malloc_usable_size). Outside an operation the count is one
// thread-local load and a branch.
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


// As the standard's operator new: a block of at least one byte, or the new
// handler's help, or std::bad_alloc.
void* AllocateBlock(std::size_t aSize, std::size_t aAlignment) {
  if (aSize == 0) aSize = 1;
  for (;;) {
    void* block = nullptr;
    if (aAlignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      block = std::malloc(aSize);
    } else if (posix_memalign(&block, aAlignment, aSize) != 0) {
      block = nullptr;
    }
    if (block != nullptr) [[likely]] {
      if (work_meter_detail::tCurrent != nullptr) [[unlikely]]
        TWorkMeter::CountAllocated(static_cast<int64_t>(aSize));
      return block;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateBlockOrNull(std::size_t aSize, std::size_t aAlignment) noexcept {
  try {
    return AllocateBlock(aSize, aAlignment);
  } catch (...) {
    return nullptr;
  }
}

// aSize: the size the block was allocated with, as a sized delete gives it;
// 0 when unknown, and the allocator says how large the block is (at least
// that size: such a free may take a few bytes more off than were counted,
// never below nothing).
void FreeBlock(void* aBlock, std::size_t aSize = 0) noexcept {
  if (aBlock == nullptr) return;
  if (work_meter_detail::tCurrent != nullptr) [[unlikely]]
    TWorkMeter::CountFreed(static_cast<int64_t>(aSize != 0 ? aSize : malloc_usable_size(aBlock)));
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
void operator delete(void* aBlock, std::size_t aSize) noexcept { FreeBlock(aBlock, aSize); }
void operator delete[](void* aBlock, std::size_t aSize) noexcept { FreeBlock(aBlock, aSize); }
void operator delete(void* aBlock, const std::nothrow_t&) noexcept { FreeBlock(aBlock); }
void operator delete[](void* aBlock, const std::nothrow_t&) noexcept { FreeBlock(aBlock); }
void operator delete(void* aBlock, std::align_val_t) noexcept { FreeBlock(aBlock); }
void operator delete[](void* aBlock, std::align_val_t) noexcept { FreeBlock(aBlock); }
void operator delete(void* aBlock, std::size_t aSize, std::align_val_t) noexcept { FreeBlock(aBlock, aSize); }
void operator delete[](void* aBlock, std::size_t aSize, std::align_val_t) noexcept { FreeBlock(aBlock, aSize); }
void operator delete(void* aBlock, std::align_val_t, const std::nothrow_t&) noexcept { FreeBlock(aBlock); }
void operator delete[](void* aBlock, std::align_val_t, const std::nothrow_t&) noexcept { FreeBlock(aBlock); }
