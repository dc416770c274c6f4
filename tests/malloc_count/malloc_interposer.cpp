// malloc and its family, replaced for this program by glibc's own functions
// with a count: while a thread's count is on, every block it is given or
// gives back counts by the bytes malloc holds for it (malloc_usable_size,
// the same on both ways), and the most those bytes reached is kept. This is
// malloc's view of what the thread made, whatever made it (operator new, a C
// library's own malloc, a callback handed to one): the work meter's count is
// measured against it. It replaces what a sanitizer replaces, so the program
// exists only in the builds without one.
#include "malloc_count/malloc_interposer.h"

#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(size_t aSize);
void* __libc_calloc(size_t aCount, size_t aSize);
void* __libc_realloc(void* aBlock, size_t aSize);
void* __libc_memalign(size_t aAlignment, size_t aSize);
void __libc_free(void* aBlock);
}

namespace quillane::malloc_count {
namespace {

// (Plain thread-local values: no constructor runs as a thread starts.)
thread_local bool tCounting = false;
thread_local int64_t tLive = 0;
thread_local int64_t tPeak = 0;
thread_local int64_t tBlocks = 0;

void Made(void* aBlock) {
  if (!tCounting || aBlock == nullptr) return;
  ++tBlocks;
  tLive += static_cast<int64_t>(malloc_usable_size(aBlock));
  if (tLive > tPeak) tPeak = tLive;
}

void GivenBack(void* aBlock) {
  if (tCounting && aBlock != nullptr) tLive -= static_cast<int64_t>(malloc_usable_size(aBlock));
}

}  // namespace

void Start() {
  tLive = 0;
  tPeak = 0;
  tBlocks = 0;
  tCounting = true;
}

int64_t Stop() {
  tCounting = false;
  return tPeak;
}

int64_t BlocksMade() { return tBlocks; }

}  // namespace quillane::malloc_count

using quillane::malloc_count::GivenBack;
using quillane::malloc_count::Made;

extern "C" {

void* malloc(size_t aSize) {
  void* block = __libc_malloc(aSize);
  Made(block);
  return block;
}

void* calloc(size_t aCount, size_t aSize) {
  void* block = __libc_calloc(aCount, aSize);
  Made(block);
  return block;
}

void* realloc(void* aBlock, size_t aSize) {
  GivenBack(aBlock);
  void* block = __libc_realloc(aBlock, aSize);
  // A failed realloc keeps the old block.
  Made(block != nullptr || aSize == 0 ? block : aBlock);
  return block;
}

void free(void* aBlock) {
  GivenBack(aBlock);
  __libc_free(aBlock);
}

void* memalign(size_t aAlignment, size_t aSize) {
  void* block = __libc_memalign(aAlignment, aSize);
  Made(block);
  return block;
}

void* aligned_alloc(size_t aAlignment, size_t aSize) { return memalign(aAlignment, aSize); }

int posix_memalign(void** aBlock, size_t aAlignment, size_t aSize) {
  if (aAlignment < sizeof(void*) || (aAlignment & (aAlignment - 1)) != 0) return EINVAL;
  void* block = memalign(aAlignment, aSize);
  if (block == nullptr) return ENOMEM;
  *aBlock = block;
  return 0;
}

void* valloc(size_t aSize) { return memalign(4096, aSize); }

void* pvalloc(size_t aSize) { return memalign(4096, (aSize + 4095) & ~size_t{4095}); }

}  // extern "C"
