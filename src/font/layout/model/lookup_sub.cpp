#include "font/layout/model/lookup_sub.h"

#include <algorithm>

#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/model/lookup.h"
#include "rtl/format.h"

namespace quillane {

std::unique_ptr<TAbstractFeatureSetLookupSub> TFeatureSetLookupSubClass::Create(
    TAbstractFeatureSetLookup* /*aParent*/) const {
  throw EAbstractError(Format("Abstract Error: %s cannot be created", {std::string(ClassName())}));
}

// --- TAbstractFeatureSetLookupSub -------------------------------------------

TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub(TAbstractFeatureSetLookup* aParent)
    : TAbstractFeatureSetObject(aParent != nullptr ? aParent->FeatureSet() : nullptr), fParent(aParent) {}

std::string TAbstractFeatureSetLookupSub::DisplayName() const {
  const int32_t items = ItemCount();
  if (items < 0) return Name();
  const int32_t full = FullItemCount();
  if (full < 0) return Format("%s (%d)", {Name(), items});
  return Format("%s (%d/%d)", {Name(), items, full});
}

bool TAbstractFeatureSetLookupSub::IsGPOS() const { return fParent->IsGPOS(); }
bool TAbstractFeatureSetLookupSub::IsGSUB() const { return fParent->IsGSUB(); }

void TAbstractFeatureSetLookupSub::BreakReferencedClasses() {
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  classes.ClearReferences();
  ReferenceClasses(false);
  // Breaking may add single-glyph classes behind the current one; they are
  // never broken.
  for (int32_t i = 0; i < classes.ItemCount(); ++i) {
    TGlyphClass* glyphClass = classes.GetItem(i);
    if (glyphClass->ReferenceCount() > 0 && !glyphClass->IsSingleClass()) BreakClass(glyphClass);
  }
  SortItems();
}

// --- TFeatureSetLookupSubList -----------------------------------------------

void TFeatureSetLookupSubList::Assign(const TFeatureSetLookupSubList& aSource) {
  Clear();
  for (const TAbstractFeatureSetLookupSub* source : aSource) {
    TAbstractFeatureSetLookupSub* sub = Add(fParent->CreateSubTable());
    sub->AssignLL14(*source);
  }
}

TAbstractFeatureSetLookupSub* TFeatureSetLookupSubList::FindByName(const std::string& aName) const {
  return FindItemByName(*this, aName);
}

bool TFeatureSetLookupSubList::Matches(const TFeatureSetLookupSubList& aList) const {
  if (Count() != aList.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!Items(i)->Matches(*aList.Items(i))) return false;
  return true;
}

int32_t TFeatureSetLookupSubList::ItemCount() const {
  int32_t count = 0;
  for (const TAbstractFeatureSetLookupSub* sub : *this) count += sub->ItemCount();
  return count;
}

int32_t TFeatureSetLookupSubList::FullItemCount() const {
  int32_t count = -1;
  for (const TAbstractFeatureSetLookupSub* sub : *this) {
    const int32_t full = sub->FullItemCount();
    if (full < 0) break;
    count = (count < 0 ? 0 : count) + full;
  }
  return count;
}

int32_t TFeatureSetLookupSubList::MaxContext() const {
  int32_t result = 0;
  for (const TAbstractFeatureSetLookupSub* sub : *this) result = std::max(result, sub->MaxContext());
  return result;
}

int32_t TFeatureSetLookupSubList::MarkGlyphFlags() {
  int32_t count = 0;
  for (TAbstractFeatureSetLookupSub* sub : *this) count += sub->MarkGlyphFlags();
  return count;
}

bool TFeatureSetLookupSubList::GetSuggestedGlyphNameInfo(TGlyphNameData& aNameData) {
  for (TAbstractFeatureSetLookupSub* sub : *this)
    if (sub->GetSuggestedGlyphNameInfo(aNameData)) return true;
  return false;
}

bool TFeatureSetLookupSubList::GetInputClass(int32_t aIndex, TGlyphClass& aClass) {
  for (TAbstractFeatureSetLookupSub* sub : *this)
    if (!sub->GetInputClass(aIndex, aClass)) return false;
  return true;
}

int32_t TFeatureSetLookupSubList::SplitLargeSubTables() {
  for (int32_t i = 0; i < Count(); ++i) Items(i)->SplitLargeSubTable();
  return Count();
}

void TFeatureSetLookupSubList::PrepareForFontSave() {
  for (int32_t i = Count() - 1; i >= 0; --i) Items(i)->PrepareForFontSave();
}

void TFeatureSetLookupSubList::RemoveEmptySubTables() {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i)->Empty()) Delete(i);
}

// The forwarding passes: the same operation on every subtable, first to last.
#define QUILLANE_SUB_PASS(Name, Params, Args)                           \
  void TFeatureSetLookupSubList::Name Params {                          \
    for (TAbstractFeatureSetLookupSub* sub : *this) sub->Name Args;     \
  }

QUILLANE_SUB_PASS(ForceDefault, (TFontMaster * aMaster), (aMaster))
QUILLANE_SUB_PASS(ForceIntersections, (), ())
QUILLANE_SUB_PASS(DeleteVarLayers, (), ())
QUILLANE_SUB_PASS(DeleteMaster, (const TFontMaster* aMaster), (aMaster))
QUILLANE_SUB_PASS(Reinterpolate, (TFontMaster * aMaster), (aMaster))
QUILLANE_SUB_PASS(BreakClass, (TGlyphClass * aClass), (aClass))
QUILLANE_SUB_PASS(RemoveClass, (TGlyphClass * aClass), (aClass))
QUILLANE_SUB_PASS(AutoClass, (), ())
QUILLANE_SUB_PASS(CalculateDeletionFlags, (), ())
QUILLANE_SUB_PASS(ClearValues, (), ())
QUILLANE_SUB_PASS(DeleteMarkedGlyphs, (), ())
QUILLANE_SUB_PASS(CheckRanges, (), ())
QUILLANE_SUB_PASS(RemoveInvalidItems, (), ())
QUILLANE_SUB_PASS(ReferenceAnchors, (), ())
QUILLANE_SUB_PASS(ReferenceClasses, (bool aIncludeSingle), (aIncludeSingle))
QUILLANE_SUB_PASS(ReferenceLookups, (bool aIncludeRev), (aIncludeRev))
QUILLANE_SUB_PASS(RemoveAnchorClass, (TAnchorClass * aAnchorClass), (aAnchorClass))
QUILLANE_SUB_PASS(ReplaceAnchorClass, (TAnchorClass * aOld, TAnchorClass* aNew), (aOld, aNew))
QUILLANE_SUB_PASS(ReplaceLookup, (TAbstractFeatureSetLookup * aOld, TAbstractFeatureSetLookup* aNew), (aOld, aNew))
QUILLANE_SUB_PASS(ResolveReferences, (const TLookupList* aLookups), (aLookups))
QUILLANE_SUB_PASS(MoveCodepoints, (), ())
QUILLANE_SUB_PASS(SortItems, (), ())
QUILLANE_SUB_PASS(BreakReferencedClasses, (), ())

#undef QUILLANE_SUB_PASS

}  // namespace quillane
