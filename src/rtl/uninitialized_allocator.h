#pragma once

// std::allocator, except that an element made without a value is left
// unset: resize() of a std::vector with it does not zero what it adds, for
// stores whose maker writes every element before any is read. assign() and
// the other calls that name a value still write it.

#include <memory>
#include <new>
#include <utility>

namespace quillane {

template <class T>
struct TUninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TUninitializedAllocator<U>;
  };
  TUninitializedAllocator() = default;
  template <class U>
  TUninitializedAllocator(const TUninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* aPlace) noexcept {
    ::new (static_cast<void*>(aPlace)) U;
  }
  template <class U, class... TArgs>
  void construct(U* aPlace, TArgs&&... aArgs) {
    ::new (static_cast<void*>(aPlace)) U(std::forward<TArgs>(aArgs)...);
  }
};

}  // namespace quillane
