// The item variation store of a variable font: variation regions and item
// variation data subtables, shared by the tables whose values vary (HVAR,
// MVAR, GDEF). The font owns one. This holds no data yet; the store's
// regions, subtables and queries come with the variation data.
#pragma once

#include "runtime/threads/object_ex.h"

namespace quillane {

class TItemVariationStore : public TObjectEx {
  QUILLANE_CLASS(TItemVariationStore, TObjectExClass)
 public:
  TItemVariationStore() = default;
  TItemVariationStore(const TItemVariationStore&) = delete;
  TItemVariationStore& operator=(const TItemVariationStore&) = delete;

  bool IsEmpty() const { return true; }
  void Clear() {}
};

}  // namespace quillane
