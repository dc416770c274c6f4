#pragma once

// What the processor offers beyond the build's baseline, asked once. Code
// with wider lanes chooses them at run time from this; its narrow path gives
// the same results.

namespace quillane {

inline bool ProcessorHasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool has = [] {
    __builtin_cpu_init();  // also right when first asked before main
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

}  // namespace quillane
