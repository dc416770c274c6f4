// The allocation functions of C++, replaced for every program, so that the
// memory an operation's data takes is counted whatever made it: while a work
// meter is current on the thread, every block allocated or freed is counted
// by the bytes asked of the allocator. The count is a thread-local sum and a
// comparison with its bounds, inside an operation or outside; the meters take
// it when they are charged or read (rtl/work_meter.h).
//
// Each block starts with a header of 16 bytes (as many as its alignment, if
// more): its size, and the serial of the meter it was made under, so that a
// free gives back what was counted and counts only for the meters that saw
// the block made (freeing what an operation found buys it nothing).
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
// The C libraries an operation uses are handed CountedMalloc and CountedFree
// (the same blocks); what other libraries allocate with malloc themselves
// (libpng, cairo, fontconfig) is not counted.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "rtl/work_meter.h"

namespace quillane {
namespace {

struct TBlockHeader {
  int64_t Bytes;  // asked of the allocator, the header included
  uint64_t Tag;   // TWorkMeter::BlockTag() as the block was made
};
static_assert(sizeof(TBlockHeader) == __STDCPP_DEFAULT_NEW_ALIGNMENT__);

constexpr std::size_t HeaderRoom(std::size_t aAlignment) {
  return aAlignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? __STDCPP_DEFAULT_NEW_ALIGNMENT__ : aAlignment;
}

TBlockHeader& HeaderOf(void* aBlock) { return static_cast<TBlockHeader*>(aBlock)[-1]; }

// The allocator's block of aBytes, or nullptr.
void* TryAllocateBlock(std::size_t aBytes, std::size_t aAlignment) noexcept {
  if (aAlignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return std::malloc(aBytes);
  void* block = nullptr;
  return posix_memalign(&block, aAlignment, aBytes) == 0 ? block : nullptr;
}

// The block handed out: after its header, which is filled.
void* HandOut(void* aAllocated, std::size_t aBytes, std::size_t aAlignment) noexcept {
  void* block = static_cast<char*>(aAllocated) + HeaderRoom(aAlignment);
  HeaderOf(block) = {static_cast<int64_t>(aBytes), TWorkMeter::BlockTag()};
  return block;
}

// When the allocator has refused: the new handler's help until it gives a
// block, or std::bad_alloc.
[[gnu::noinline, gnu::cold]] void* AllocateBlockWithHandler(std::size_t aBytes, std::size_t aAlignment) {
  for (;;) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      TWorkMeter::CountFreed(static_cast<int64_t>(aBytes), TWorkMeter::BlockTag());
      throw std::bad_alloc();
    }
    handler();
    if (void* block = TryAllocateBlock(aBytes, aAlignment)) return block;
  }
}

// As the standard's operator new: a block of at least one byte, or the new
// handler's help, or std::bad_alloc. Counted as the bytes asked of the
// allocator, which its free gives back.
void* AllocateBlock(std::size_t aSize, std::size_t aAlignment) {
  const std::size_t room = HeaderRoom(aAlignment);
  if (aSize > PTRDIFF_MAX - room) [[unlikely]]
    throw std::bad_alloc();
  const std::size_t bytes = aSize + room;
  // (Counted first: nothing need be kept across the allocator's call.)
  TWorkMeter::CountAllocated(static_cast<int64_t>(bytes));
  void* allocated = TryAllocateBlock(bytes, aAlignment);
  if (allocated == nullptr) [[unlikely]]
    allocated = AllocateBlockWithHandler(bytes, aAlignment);
  return HandOut(allocated, bytes, aAlignment);
}

void* AllocateBlockOrNull(std::size_t aSize, std::size_t aAlignment) noexcept {
  try {
    return AllocateBlock(aSize, aAlignment);
  } catch (...) {
    return nullptr;
  }
}

void FreeBlock(void* aBlock, std::size_t aAlignment) noexcept {
  if (aBlock == nullptr) return;
  const TBlockHeader& header = HeaderOf(aBlock);
  TWorkMeter::CountFreed(header.Bytes, header.Tag);
  std::free(static_cast<char*>(aBlock) - HeaderRoom(aAlignment));
}

}  // namespace

void* CountedMalloc(std::size_t aSize) noexcept {
  // (A library's request of nothing gets a block of its own, as malloc's.)
  return AllocateBlockOrNull(aSize, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
}

void CountedFree(void* aBlock) noexcept { FreeBlock(aBlock, __STDCPP_DEFAULT_NEW_ALIGNMENT__); }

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

namespace {
constexpr std::size_t kNewAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
}  // namespace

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

// (The header says the size: a sized delete's is the one the block was
// made with.)
void operator delete(void* aBlock) noexcept { FreeBlock(aBlock, kNewAlignment); }
void operator delete[](void* aBlock) noexcept { FreeBlock(aBlock, kNewAlignment); }
void operator delete(void* aBlock, std::size_t) noexcept { FreeBlock(aBlock, kNewAlignment); }
void operator delete[](void* aBlock, std::size_t) noexcept { FreeBlock(aBlock, kNewAlignment); }
void operator delete(void* aBlock, const std::nothrow_t&) noexcept { FreeBlock(aBlock, kNewAlignment); }
void operator delete[](void* aBlock, const std::nothrow_t&) noexcept { FreeBlock(aBlock, kNewAlignment); }
void operator delete(void* aBlock, std::align_val_t aAlignment) noexcept {
  FreeBlock(aBlock, static_cast<std::size_t>(aAlignment));
}
void operator delete[](void* aBlock, std::align_val_t aAlignment) noexcept {
  FreeBlock(aBlock, static_cast<std::size_t>(aAlignment));
}
void operator delete(void* aBlock, std::size_t, std::align_val_t aAlignment) noexcept {
  FreeBlock(aBlock, static_cast<std::size_t>(aAlignment));
}
void operator delete[](void* aBlock, std::size_t, std::align_val_t aAlignment) noexcept {
  FreeBlock(aBlock, static_cast<std::size_t>(aAlignment));
}
void operator delete(void* aBlock, std::align_val_t aAlignment, const std::nothrow_t&) noexcept {
  FreeBlock(aBlock, static_cast<std::size_t>(aAlignment));
}
void operator delete[](void* aBlock, std::align_val_t aAlignment, const std::nothrow_t&) noexcept {
  FreeBlock(aBlock, static_cast<std::size_t>(aAlignment));
}
