/*
 * Keeps the attachment anchors of a font's glyphs and finds, creates, deletes, merges, selects and
 * stores them. TGlyphAnchors holds a container per glyph; its TVarAnchorSetList holds sets keyed
 * by anchor class and side, and a set holds layers per master, each with a list of anchors by
 * component. The Find methods walk down that path and give null where a step is missing, while the
 * Force methods create what is missing. Two lookup caches sit beside the lists, one from glyph to
 * container position under a lock, one from class and side to set checked by an edit counter.
 * Removing anchors or masters can leave empty sets and containers, which the Compact methods then
 * drop. Undo saving selects by deletion marks, so it has to run before the marked glyphs or
 * masters are removed.
 */
#include "font/glyph/glyph_anchors.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/anchor_classes.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/layer_selection.h"
#include "font/layout/model/feature_set.h"
#include "font/variation/font_masters.h"
#include "font/variation/project_streams.h"
#include "runtime/streams/stream_helpers.h"
#include "rtl/work_meter.h"

namespace quillane {

// TVarAnchorSet

TVarAnchorSet::TVarAnchorSet(TVarAnchorSetList* aParent, TAnchorClass* aAnchorClass, bool aMark)
    : fParent(aParent),
      fMark(aMark),
      fAnchorsLayers(std::make_unique<TVarAnchorLayers>(aParent->Parent()->FeatureSet())),
      fAnchorClass(aAnchorClass) {}

// The class is half of the key a set is found by, so changing it counts as an edit: an index made
// earlier would still file the set under its old class.
void TVarAnchorSet::SetAnchorClass(TAnchorClass* aValue) {
  fAnchorClass = aValue;
  CountEditIn(fGeneration);
}

// One flag serves both kinds of class: the mark side of a cursive class is its entry and the other
// side its exit. With fMark true a cursive class gives atEntry, any other class atMark. A set
// without a class is treated as not cursive.
TAnchorType TVarAnchorSet::AnchorType() const {
  if (fAnchorClass != nullptr && fAnchorClass->IsCursive()) return fMark ? atEntry : atExit;
  return fMark ? atMark : atBase;
}

std::string TVarAnchorSet::AnchorClassTypeName() const {
  switch (AnchorType()) {
    case atEntry:
      return "Entry";
    case atExit:
      return "Exit";
    case atBase:
      return "Base";
    case atMark:
      return "Mark";
  }
  return {};
}

// Null means that the set has no layer for aLayer. aIndex is a position in that layer's list and
// goes to Items as it is, so the caller has to know that it exists.
TOTGPOSAnchor* TVarAnchorSet::FindAnchor(int32_t aIndex, const TBaseLayer* aLayer) const {
  TVarAnchorLayerPrimary* layer = fAnchorsLayers->FindByLayer(aLayer);
  if (layer == nullptr) return nullptr;
  return &layer->Anchors().Items(aIndex);
}

// TVarAnchorSetList

namespace {

// Lists up to this long are scanned: most glyphs have a handful of sets.
constexpr int32_t kScannedSets = 8;

}  // namespace

// Lookup cache of one list, trusted only while Valid is set and At equals the list's edit counter.
// It points at sets the list owns, so an entry must not be used once the list was edited.
struct TVarAnchorSetList::TSetIndex {
  bool Valid = false;
  // The generation of the list's edits the index was made at.
  uint64_t At = 0;
  // Per side (the mark side at 1) the first set of each class.
  std::unordered_map<const TAnchorClass*, TVarAnchorSet*> First[2];
};

// The list's edits are counted in its own fEdits, the counter CurrentIndex compares its stamp
// with.
TVarAnchorSetList::TVarAnchorSetList(TAnchorContainer* aParent) : fParent(aParent) { CountEditsIn(&fEdits); }

TVarAnchorSetList::~TVarAnchorSetList() = default;

// Gives the index, made again first if edits have passed it by, or null when the list's edits are
// not counted in fEdits. On null FindAnchorSet falls back to scanning.
TVarAnchorSetList::TSetIndex* TVarAnchorSetList::CurrentIndex() const {
  if (fIndex == nullptr) fIndex = std::make_unique<TSetIndex>();
  // Edits counted elsewhere would leave the index behind unseen.
  if (EditGeneration() != &fEdits) {
    fIndex->Valid = false;
    return nullptr;
  }
  // An index stamped 12 is used while the counter reads 12; one edit takes it to 13 and the next
  // lookup fills the index again.
  if (fIndex->Valid && fIndex->At == fEdits.Value()) return fIndex.get();
  // Filling writes to the index although the method is const, so a lookup that has to rebuild must
  // not run while another thread uses the list.
  assert(!fEdits.UsedByAnotherThread());
  for (auto& first : fIndex->First) first.clear();
  // emplace keeps the first set of a class and side.
  for (int32_t i = 0; i < Count(); ++i) {
    TVarAnchorSet& set = Items(i);
    fIndex->First[set.Mark() ? 1 : 0].emplace(set.AnchorClass(), &set);
  }
  TWorkMeter::Charge(wkIndexEntry, Count(), TWorkStep::AnchorSets);
  // Stamped only after the filling: if an exception broke that off, the old stamp would still
  // differ from the counter and the next lookup would start again.
  fIndex->At = fEdits.Value();
  fIndex->Valid = true;
  return fIndex.get();
}

// Finds the first set in list order with this class and side, by either way. Up to 8 sets are
// compared one by one; from 9 on the index answers, if there is one. Null when no set matches.
TVarAnchorSet* TVarAnchorSetList::FindAnchorSet(const TAnchorClass* aClass, bool aMark) const {
  if (Count() > kScannedSets) {
    if (const TSetIndex* index = CurrentIndex()) {
      TWorkMeter::Charge(wkVisit, 1, TWorkStep::AnchorSets);
      const auto& first = index->First[aMark ? 1 : 0];
      const auto found = first.find(aClass);
      return found == first.end() ? nullptr : found->second;
    }
  }
  int32_t i = 0;
  while (i < Count() && !(Items(i).AnchorClass() == aClass && Items(i).Mark() == aMark)) ++i;
  // Charges the sets actually looked at: a match at position 2 costs 3 visits, a miss in a list of
  // 5 costs 5.
  TWorkMeter::Charge(wkVisit, i < Count() ? i + 1 : i, TWorkStep::AnchorSets);
  return i < Count() ? &Items(i) : nullptr;
}

// The set found or appended belongs to the list. At most one set per class and side comes about
// this way, because the lookup precedes the append.
TVarAnchorSet& TVarAnchorSetList::ForceAnchorSet(TAnchorClass* aClass, bool aMark) {
  if (TVarAnchorSet* set = FindAnchorSet(aClass, aMark)) return *set;
  // Read before Add, so that the test below can tell the append was the only edit since. With 12
  // here and 13 afterwards, an index stamped 12 lacks just the new set; any other difference
  // leaves it to be rebuilt.
  const uint64_t before = fEdits.Value();
  TVarAnchorSet& added = Add(std::make_unique<TVarAnchorSet>(this, aClass, aMark));
  // The class had no set on that side, so the one appended is its first:
  // an index up to date before the append takes it in, instead of being
  // made again at the next lookup.
  if (fIndex != nullptr && fIndex->Valid && fIndex->At == before && fEdits.Value() == before + 1) {
    fIndex->First[aMark ? 1 : 0].emplace(aClass, &added);
    fIndex->At = fEdits.Value();
  }
  return added;
}

// Compacts the layers of each set first, then drops the set if nothing is left in them. Going from
// the back keeps the positions still to be visited unchanged by Delete.
void TVarAnchorSetList::Compact() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    Items(i).AnchorsLayers().Compact();
    if (Items(i).AnchorsLayers().IsNull()) Delete(i);
  }
}

// Removes the sets of the class on both sides, by pointer, again from the back because Delete
// moves the later sets down.
void TVarAnchorSetList::DeleteClassReferences(const TAnchorClass* aClass) {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).AnchorClass() == aClass) Delete(i);
}

// Unlike DeleteMaster, this compacts straight away, so references to sets of this list may be gone
// afterwards.
void TVarAnchorSetList::DeleteLayer(const TBaseLayer* aLayer) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).AnchorsLayers().DeleteMaster(aLayer);
  Compact();
}

// Leaves emptied sets in place. TGlyphAnchors::DeleteMaster calls this for each glyph and then
// runs CompactAll, which can drop whole containers too.
void TVarAnchorSetList::DeleteMaster(const TBaseLayer* aMaster) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).AnchorsLayers().DeleteMaster(aMaster);
}

void TVarAnchorSetList::DeleteVarLayers() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).AnchorsLayers().DeleteVarLayers();
}

void TVarAnchorSetList::ForceDefault(TFontMaster* aMaster) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).AnchorsLayers().ForceDefault(aMaster);
}

void TVarAnchorSetList::ForceIntersections() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).AnchorsLayers().ForceIntersections();
}

void TVarAnchorSetList::Reinterpolate(TFontMaster* aMaster) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).AnchorsLayers().Reinterpolate(aMaster);
}

void TVarAnchorSetList::ClearInternalFlags() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).AnchorsLayers().ClearInternalFlags();
}

void TVarAnchorSetList::ClearReferences() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).AnchorsLayers().ClearReferences();
}

// Asks for the anchor type, not the Mark flag: the entry set of a cursive class has the flag as
// well but does not make the glyph a mark. The set's existence is enough; its anchors are not
// looked at.
bool TVarAnchorSetList::HasMarkAnchors() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).AnchorType() == atMark) return true;
  return false;
}

// Compares through the class pointers, so the sets need a class before sorting. Ids 3, -1, 0 end
// up as -1, 0, 3, which puts cursive classes with their negative ids first.
void TVarAnchorSetList::SortByAnchorClass() {
  Sort([](const TVarAnchorSet& a, const TVarAnchorSet& b) { return a.AnchorClass()->Id() < b.AnchorClass()->Id(); });
}

// Translates a class of another font into one of this font, creating it if needed. Cursive classes
// are matched by id, the others by name, since the id of an ordinary class is its position in its
// own font's list and may mean another class here.
TAnchorClass* TVarAnchorSetList::ResolveClass(const TAnchorClass* aSourceClass) const {
  TAnchorClassList& classes = fParent->FeatureSet()->AnchorClasses();
  // Id -1 is the entry/exit class. For a further id the loop creates cursive classes until one has
  // that id, so it relies on CreateCursiveClass reaching the id in the end.
  if (aSourceClass->IsCursive()) {
    // A further cursive class goes to the one of the same id here.
    if (aSourceClass->Id() == -1) return classes.EntryExitClass();
    while (classes.FindClassByIndex(aSourceClass->Id()) == nullptr) classes.CreateCursiveClass();
    return classes.FindClassByIndex(aSourceClass->Id());
  }
  return classes.ForceClass(aSourceClass->Name());
}

// The test for the same object is needed because Clear would empty the source before Merge reads
// it.
void TVarAnchorSetList::Assign(const TVarAnchorSetList& aSource) {
  if (&aSource == this) return;
  Clear();
  Merge(aSource);
}

// Sets found only here stay as they are. Where both lists have a class and side, the set here is
// kept and its layers are assigned from the source.
void TVarAnchorSetList::Merge(const TVarAnchorSetList& aSource) {
  for (int32_t i = 0; i < aSource.Count(); ++i) {
    const TVarAnchorSet& source = aSource.Items(i);
    ForceAnchorSet(ResolveClass(source.AnchorClass()), source.Mark()).AnchorsLayers().Assign(source.AnchorsLayers());
  }
}

// TGlyphAnchors

TAnchorClassList& TGlyphAnchors::AnchorClasses() const { return fFeatureSet->AnchorClasses(); }

// For lookups a null layer stands for the font's default master. MasterOrDefault applies the same
// rule when layers are created, so both reach the same layer.
const TBaseLayer* TGlyphAnchors::LayerOrDefault(const TBaseLayer* aLayer) const {
  if (aLayer != nullptr) return aLayer;
  return fFeatureSet->FontContainer()->FontMasters().DefaultMaster();
}

TFontMaster* TGlyphAnchors::MasterOrDefault(TFontMaster* aMaster) const {
  if (aMaster != nullptr) return aMaster;
  return fFeatureSet->FontContainer()->FontMasters().DefaultMaster();
}

// Gives the position of the glyph's first container, or -1. The lock is needed because a const
// lookup may fill the index, and several readers can arrive at once. It covers the index only: the
// position returned holds until containers are added, removed or sorted by someone else.
int32_t TGlyphAnchors::IndexOfGlyph(const TGlyphContainer* aGlyph) const {
  std::lock_guard<std::mutex> lock(fGlyphIndexLock);
  if (!fGlyphIndexValid) {
    fGlyphIndex.clear();
    fGlyphIndex.reserve(static_cast<size_t>(Count()));
    // emplace keeps the first container of a glyph.
    for (int32_t i = 0; i < Count(); ++i) fGlyphIndex.emplace(Items(i).Glyph(), i);
    fGlyphIndexValid = true;
  }
  const auto it = fGlyphIndex.find(aGlyph);
  return it == fGlyphIndex.end() ? -1 : it->second;
}

// Needed whenever containers move or go, since the index stores positions: after deleting position
// 2, the container from 3 sits at 2 while the index would still say 3.
void TGlyphAnchors::DropGlyphIndex() {
  // Only marked: the next lookup empties and fills it again.
  std::lock_guard<std::mutex> lock(fGlyphIndexLock);
  fGlyphIndexValid = false;
}

// An append moves no other container, so a valid index is extended instead of dropped: the sixth
// container is entered at 5. The lock is held across the inherited Add, which therefore must not
// call IndexOfGlyph or DropGlyphIndex, as std::mutex cannot be taken twice by one thread.
TAnchorContainer& TGlyphAnchors::Add(std::unique_ptr<TAnchorContainer> aItem) {
  std::lock_guard<std::mutex> lock(fGlyphIndexLock);
  TAnchorContainer& added = TOwningObjectList<TAnchorContainer>::Add(std::move(aItem));
  // A glyph that has a container already keeps finding that one.
  if (fGlyphIndexValid) fGlyphIndex.emplace(added.Glyph(), Count() - 1);
  return added;
}

TAnchorContainer* TGlyphAnchors::ByGlyph(const TGlyphContainer* aGlyph) const {
  const int32_t index = IndexOfGlyph(aGlyph);
  return index < 0 ? nullptr : &Items(index);
}

// aList is set in either case, to null on a miss, so an old value does not survive a failed
// lookup.
bool TGlyphAnchors::FindByGlyph(const TGlyphContainer* aGlyph, TVarAnchorSetList*& aList) const {
  TAnchorContainer* container = ByGlyph(aGlyph);
  aList = container == nullptr ? nullptr : &container->VarAnchorSetList();
  return aList != nullptr;
}

// Negative ids name cursive classes and are searched for; ids from 0 up are positions in the class
// list. An unknown negative id raises a list index error instead of giving null, which matters for
// ids read from a stream.
TAnchorClass* TGlyphAnchors::ClassById(int32_t aId) const {
  if (aId < 0) {
    TAnchorClass* cursive = AnchorClasses().FindClassByIndex(aId);
    if (cursive == nullptr) RaiseListIndexError();
    return cursive;
  }
  return AnchorClasses().Items(aId);
}

TVarAnchorSet* TGlyphAnchors::FindAnchorSet(const TGlyphContainer* aGlyph, const TAnchorClass* aClass,
                                            bool aMark) const {
  TVarAnchorSetList* list = nullptr;
  return FindByGlyph(aGlyph, list) ? list->FindAnchorSet(aClass, aMark) : nullptr;
}

// Null means that the glyph lacks the set; an unknown cursive id raises in ClassById before the
// search starts.
TVarAnchorSet* TGlyphAnchors::FindAnchorSet(const TBaseGlyphLayer& aLayer, int32_t aClassId, bool aMark) const {
  return FindAnchorSet(aLayer.GetGlyph(), ClassById(aClassId), aMark);
}

TVarAnchorSet* TGlyphAnchors::FindAnchorSetBase(const TGlyphContainer* aGlyph, const TAnchorClass* aClass) const {
  return FindAnchorSet(aGlyph, aClass, false);
}

TVarAnchorSet* TGlyphAnchors::FindAnchorSetMark(const TGlyphContainer* aGlyph, const TAnchorClass* aClass) const {
  return FindAnchorSet(aGlyph, aClass, true);
}

// Entry is the mark side of the entry/exit class and exit the other side, matching AnchorType.
// Sets of further cursive classes are not considered here.
TVarAnchorSet* TGlyphAnchors::FindAnchorSetEntry(const TGlyphContainer* aGlyph) const {
  return FindAnchorSet(aGlyph, AnchorClasses().EntryExitClass(), true);
}

TVarAnchorSet* TGlyphAnchors::FindAnchorSetExit(const TGlyphContainer* aGlyph) const {
  return FindAnchorSet(aGlyph, AnchorClasses().EntryExitClass(), false);
}

// Gives only what is stored for the layer, with null for the default master. For values at a place
// without a stored layer use InstanceNeededEx.
TOTGPOSAnchorList* TGlyphAnchors::FindAnchorList(const TGlyphContainer* aGlyph, const TAnchorClass* aClass,
                                                 bool aMark, const TBaseLayer* aLayer) const {
  TVarAnchorSet* set = FindAnchorSet(aGlyph, aClass, aMark);
  if (set == nullptr) return nullptr;
  TVarAnchorLayerPrimary* layer = set->AnchorsLayers().FindByLayer(LayerOrDefault(aLayer));
  return layer == nullptr ? nullptr : &layer->Anchors();
}

TOTGPOSAnchorList* TGlyphAnchors::FindBaseAnchors(const TGlyphContainer* aGlyph, const TAnchorClass* aClass,
                                                  const TBaseLayer* aLayer) const {
  return FindAnchorList(aGlyph, aClass, false, aLayer);
}

// Null may mean a missing container, set, layer or component; the caller cannot tell which.
TOTGPOSAnchor* TGlyphAnchors::FindAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                                         int32_t aComponentIndex, const TBaseLayer* aLayer) const {
  TOTGPOSAnchorList* list = FindAnchorList(aGlyph, aClass, aMark, aLayer);
  return list == nullptr ? nullptr : list->FindAnchor(aComponentIndex);
}

TOTGPOSAnchor* TGlyphAnchors::FindAnchor(const TGlyphContainer* aGlyph, int32_t aClassId, bool aMark,
                                         int32_t aComponentIndex, const TBaseLayer* aLayer) const {
  return FindAnchor(aGlyph, ClassById(aClassId), aMark, aComponentIndex, aLayer);
}

TOTGPOSAnchor* TGlyphAnchors::FindEntry(const TGlyphContainer* aGlyph, const TBaseLayer* aLayer) const {
  return FindAnchor(aGlyph, AnchorClasses().EntryExitClass(), true, 0, aLayer);
}

TOTGPOSAnchor* TGlyphAnchors::FindExit(const TGlyphContainer* aGlyph, const TBaseLayer* aLayer) const {
  return FindAnchor(aGlyph, AnchorClasses().EntryExitClass(), false, 0, aLayer);
}

// Adds to aMasters without emptying it first, so the masters of several glyphs can be gathered in
// one list.
void TGlyphAnchors::CollectMasters(const TGlyphContainer* aGlyph, TFontMasterReferenceList& aMasters) const {
  TVarAnchorSetList* list = nullptr;
  if (!FindByGlyph(aGlyph, list)) return;
  for (int32_t i = 0; i < list->Count(); ++i) list->Items(i).AnchorsLayers().CollectMasters(aMasters);
}

bool TGlyphAnchors::GlyphHasMarkAnchors(const TGlyphContainer* aGlyph) const {
  TVarAnchorSetList* list = nullptr;
  return FindByGlyph(aGlyph, list) && list->HasMarkAnchors();
}

// A glyph without the set gets a fresh instance for aLayer instead of null. The caller owns the
// result, and anchors taken from it last only as long as it does.
std::unique_ptr<TVarAnchorLayerInstance> TGlyphAnchors::InstanceNeededEx(const TGlyphContainer* aGlyph,
                                                                         const TAnchorClass* aClass, bool aMark,
                                                                         TBaseLayer& aLayer) const {
  if (TVarAnchorSet* set = FindAnchorSet(aGlyph, aClass, aMark)) return set->AnchorsLayers().InstanceNeededEx(aLayer);
  return std::make_unique<TVarAnchorLayerInstance>(aLayer);
}

std::unique_ptr<TVarAnchorLayerInstance> TGlyphAnchors::InstanceNeededEntry(const TGlyphContainer* aGlyph,
                                                                            TBaseLayer& aLayer) const {
  return InstanceNeededEx(aGlyph, AnchorClasses().EntryExitClass(), true, aLayer);
}

std::unique_ptr<TVarAnchorLayerInstance> TGlyphAnchors::InstanceNeededExit(const TGlyphContainer* aGlyph,
                                                                           TBaseLayer& aLayer) const {
  return InstanceNeededEx(aGlyph, AnchorClasses().EntryExitClass(), false, aLayer);
}

// Appends an empty container when the glyph has none. One that is not filled afterwards stays
// until a compaction removes it.
TVarAnchorSetList& TGlyphAnchors::ForceByGlyph(TGlyphContainer* aGlyph) {
  if (TAnchorContainer* container = ByGlyph(aGlyph)) return container->VarAnchorSetList();
  return Add(std::make_unique<TAnchorContainer>(fFeatureSet, aGlyph)).VarAnchorSetList();
}

TVarAnchorSet& TGlyphAnchors::ForceAnchorSet(TGlyphContainer* aGlyph, TAnchorClass* aClass, bool aMark) {
  return ForceByGlyph(aGlyph).ForceAnchorSet(aClass, aMark);
}

TVarAnchorSet& TGlyphAnchors::ForceAnchorSetEntry(TGlyphContainer* aGlyph) {
  return ForceAnchorSet(aGlyph, AnchorClasses().EntryExitClass(), true);
}

TVarAnchorSet& TGlyphAnchors::ForceAnchorSetExit(TGlyphContainer* aGlyph) {
  return ForceAnchorSet(aGlyph, AnchorClasses().EntryExitClass(), false);
}

// Creates container, set and master layer as far as they are missing, so merely asking can change
// the font. To look without changing anything, use FindAnchorList.
TOTGPOSAnchorList& TGlyphAnchors::ForceAnchors(TGlyphContainer* aGlyph, TAnchorClass* aClass, bool aMark,
                                               TFontMaster* aMaster) {
  TVarAnchorSet& set = ForceAnchorSet(aGlyph, aClass, aMark);
  return set.AnchorsLayers().ForceMaster(MasterOrDefault(aMaster), false).Anchors();
}

TOTGPOSAnchor& TGlyphAnchors::ForceAnchor(TGlyphContainer* aGlyph, TAnchorClass* aClass, bool aMark,
                                          int32_t aComponentIndex, TFontMaster* aMaster) {
  return ForceAnchors(aGlyph, aClass, aMark, aMaster).ForceAnchor(aComponentIndex);
}

TOTGPOSAnchor& TGlyphAnchors::ForceAnchor(const TGlyphLayerMaster& aLayer, TAnchorClass* aClass, bool aMark,
                                          int32_t aComponentIndex) {
  return ForceAnchor(aLayer.GetGlyph(), aClass, aMark, aComponentIndex, aLayer.Master());
}

TOTGPOSAnchor& TGlyphAnchors::ForceEntry(TGlyphContainer* aGlyph, TFontMaster* aMaster) {
  return ForceAnchor(aGlyph, AnchorClasses().EntryExitClass(), true, 0, aMaster);
}

TOTGPOSAnchor& TGlyphAnchors::ForceExit(TGlyphContainer* aGlyph, TFontMaster* aMaster) {
  return ForceAnchor(aGlyph, AnchorClasses().EntryExitClass(), false, 0, aMaster);
}

// Does nothing if the set or the layer is missing; the layer has to be named, as no default master
// is put in here. CompactGlyph may destroy the set and the layer, so neither pointer is used after
// it, and the glyph is told last, when its anchors are in their final state.
void TGlyphAnchors::DeleteAnchor(TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                                 int32_t aComponentIndex, const TBaseLayer* aLayer) {
  TVarAnchorSet* set = FindAnchorSet(aGlyph, aClass, aMark);
  if (set == nullptr) return;
  TVarAnchorLayerPrimary* layer = set->AnchorsLayers().FindByLayer(aLayer);
  if (layer == nullptr) return;
  layer->Anchors().DeleteAnchor(aComponentIndex);
  CompactGlyph(aGlyph);
  aGlyph->AnchorsChanged();
}

// Drops the container too once its last set has gone. Pointers from FindByGlyph or FindAnchorSet
// for this glyph must not be used afterwards.
void TGlyphAnchors::CompactGlyph(const TGlyphContainer* aGlyph) {
  const int32_t index = IndexOfGlyph(aGlyph);
  if (index < 0) return;
  Items(index).VarAnchorSetList().Compact();
  if (Items(index).VarAnchorSetList().Count() == 0) Delete(index);
}

// Runs from the back so that deleting a container does not make the loop skip its neighbour.
void TGlyphAnchors::CompactAll() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    Items(i).VarAnchorSetList().Compact();
    if (Items(i).VarAnchorSetList().Count() == 0) Delete(i);
  }
}

void TGlyphAnchors::DeleteByGlyph(const TGlyphContainer* aGlyph) {
  const int32_t index = IndexOfGlyph(aGlyph);
  if (index >= 0) Delete(index);
}

// Reads the mark from the glyphs themselves, so the glyphs must still exist. SaveToUndoStream
// picks containers by the same mark and has to run before this.
void TGlyphAnchors::DeleteMarkedGlyphs() {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).Glyph()->States().Contains(gsDeletePending)) Delete(i);
}

// The first loop may run forwards, because it removes sets inside the containers and no container;
// CompactAll then takes out the containers left empty.
void TGlyphAnchors::DeleteClassReferences(const TAnchorClass* aClass) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).VarAnchorSetList().DeleteClassReferences(aClass);
  CompactAll();
}

// SaveToUndoStreamMasters has to come before this, while the layers of the marked master are still
// there to be saved.
void TGlyphAnchors::DeleteMaster(const TBaseLayer* aMaster) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).VarAnchorSetList().DeleteMaster(aMaster);
  CompactAll();
}

void TGlyphAnchors::DeleteVarLayers() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).VarAnchorSetList().DeleteVarLayers();
}

// CompactGlyph comes after the loop since it can delete the container that list points into.
void TGlyphAnchors::RemoveInheritedAnchors(const TGlyphContainer* aGlyph) {
  TVarAnchorSetList* list = nullptr;
  if (!FindByGlyph(aGlyph, list)) return;
  for (int32_t i = 0; i < list->Count(); ++i) list->Items(i).AnchorsLayers().RemoveInheritedAnchors();
  CompactGlyph(aGlyph);
}

void TGlyphAnchors::ForceDefault(TFontMaster* aMaster) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).VarAnchorSetList().ForceDefault(aMaster);
}

void TGlyphAnchors::ForceIntersections() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).VarAnchorSetList().ForceIntersections();
}

void TGlyphAnchors::Reinterpolate(TFontMaster* aMaster) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).VarAnchorSetList().Reinterpolate(aMaster);
}

void TGlyphAnchors::ClearInternalFlags() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).VarAnchorSetList().ClearInternalFlags();
}

void TGlyphAnchors::ClearReferences() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).VarAnchorSetList().ClearReferences();
}

void TGlyphAnchors::ReferenceAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark,
                                    int32_t aComponentIndex) {
  if (TVarAnchorSet* set = FindAnchorSet(aGlyph, aClass, aMark)) set->AnchorsLayers().ReferenceAnchor(aComponentIndex);
}

void TGlyphAnchors::LockAnchors(const TGlyphContainer* aGlyph, bool aLock) {
  TVarAnchorSetList* list = nullptr;
  if (!FindByGlyph(aGlyph, list)) return;
  for (int32_t i = 0; i < list->Count(); ++i) list->Items(i).AnchorsLayers().LockAnchors(aLock);
}

// Transforms the anchors stored for this one layer; sets without it are skipped and the layers of
// other masters keep their values.
void TGlyphAnchors::TransMatrix(const TGlyphContainer* aGlyph, const TBaseLayer* aLayer, const TCM& aMatrix) {
  TVarAnchorSetList* list = nullptr;
  if (!FindByGlyph(aGlyph, list)) return;
  for (int32_t i = 0; i < list->Count(); ++i)
    if (TVarAnchorLayerPrimary* layer = list->Items(i).AnchorsLayers().FindByLayer(aLayer))
      layer->Anchors().TransMatrix(aMatrix);
}

// Gives the sets of aFrom to aTo and keeps one set per glyph and side. The loop runs from the
// back, so the last set wins: with a base set of aTo at 0 and one of aFrom at 1, the set at 1 is
// renamed and kept and the one at 0 deleted. The anchors of a deleted set are not merged into the
// other.
void TGlyphAnchors::ReplaceAnchorClass(const TAnchorClass* aFrom, TAnchorClass* aTo) {
  for (int32_t c = 0; c < Count(); ++c) {
    TVarAnchorSetList& list = Items(c).VarAnchorSetList();
    bool seenMark = false;
    bool seenBase = false;
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
      TVarAnchorSet& set = list.Items(i);
      if (set.AnchorClass() == aFrom) set.SetAnchorClass(aTo);
      // Tested after the renaming, so that renamed sets and those that had aTo before are counted
      // together.
      if (set.AnchorClass() != aTo) continue;
      bool& seen = set.Mark() ? seenMark : seenBase;
      if (seen)
        list.Delete(i);
      else
        seen = true;
    }
  }
}

// Does for many classes in one pass what ReplaceAnchorClass does for one, with the same rule that
// the last set of a class and side stays. A set is looked up once: if the map sends A to B and B
// to C, a set of A ends at B. The map should therefore name the final class directly.
void TGlyphAnchors::ReplaceAnchorClasses(const std::unordered_map<const TAnchorClass*, TAnchorClass*>& aMerged) {
  // Only classes that something is merged into can gain duplicates by this, so sets of other
  // classes are left out of the check.
  std::unordered_set<const TAnchorClass*> targets;
  for (const auto& merge : aMerged) targets.insert(merge.second);
  std::unordered_set<const TAnchorClass*> seenMark;
  std::unordered_set<const TAnchorClass*> seenBase;
  // Filled in falling order by the loop from the back: 5, 2, 0 has to be turned into 0, 2, 5 for
  // DeleteAscending.
  std::vector<int32_t> duplicates;
  for (int32_t c = 0; c < Count(); ++c) {
    TVarAnchorSetList& list = Items(c).VarAnchorSetList();
    seenMark.clear();
    seenBase.clear();
    duplicates.clear();
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
      TVarAnchorSet& set = list.Items(i);
      if (const auto merged = aMerged.find(set.AnchorClass()); merged != aMerged.end())
        set.SetAnchorClass(merged->second);
      if (targets.count(set.AnchorClass()) == 0) continue;
      // insert reports false when the class was already seen on that side, which makes the set at
      // i the duplicate.
      if (!(set.Mark() ? seenMark : seenBase).insert(set.AnchorClass()).second) duplicates.push_back(i);
    }
    // Deleted in one go: one by one, a glyph with a set of each of many
    // merged classes moved its list once per set.
    std::reverse(duplicates.begin(), duplicates.end());
    list.DeleteAscending(duplicates);
  }
}

void TGlyphAnchors::Assign(const TGlyphAnchors& aSource) {
  if (&aSource == this) return;
  Clear();
  Merge(aSource);
}

// Matches glyphs by index, so both fonts need the same glyph order; ImportMaster is the one that
// matches by name. A glyph with a container here has the source's sets merged into it, and other
// glyphs get a new one.
void TGlyphAnchors::Merge(const TGlyphAnchors& aSource) {
  TFontContainer& font = *fFeatureSet->FontContainer();
  for (int32_t i = 0; i < aSource.Count(); ++i) {
    const TAnchorContainer& source = aSource.Items(i);
    TGlyphContainer* glyph = font.Glyph(source.Glyph()->GlyphIndex());
    if (TAnchorContainer* existing = ByGlyph(glyph)) {
      existing->VarAnchorSetList().Merge(source.VarAnchorSetList());
      continue;
    }
    Add(std::make_unique<TAnchorContainer>(fFeatureSet, glyph)).VarAnchorSetList().Assign(source.VarAnchorSetList());
  }
}

// Orders containers by glyph index and the sets within each by class id. Positions obtained before
// the call no longer hold.
void TGlyphAnchors::SortEx() {
  Sort([](const TAnchorContainer& a, const TAnchorContainer& b) {
    return a.Glyph()->GlyphIndex() < b.Glyph()->GlyphIndex();
  });
  for (int32_t i = 0; i < Count(); ++i) Items(i).VarAnchorSetList().SortByAnchorClass();
}

// ---- anchor selection

bool TGlyphAnchors::AnchorsInRectangle(const TBaseGlyphLayer& aLayer, TDoubleRect aRect,
                                       TAnchorSelection* aSelection) const {
  // Cleared before the early return, so a glyph without anchors also leaves an empty selection
  // instead of the previous one.
  if (aSelection != nullptr) aSelection->Clear();
  TVarAnchorSetList* sets = nullptr;
  TBaseLayer* layer = aLayer.BaseLayer();
  if (!FindByGlyph(aLayer.GetGlyph(), sets) || layer == nullptr) return false;
  // The corners may come in either order: Left 300 and Right 100 become 100 and 300. aRect is a
  // copy, so the caller's rectangle stays as it was.
  if (aRect.Left > aRect.Right) std::swap(aRect.Left, aRect.Right);
  if (aRect.Top > aRect.Bottom) std::swap(aRect.Top, aRect.Bottom);
  bool found = false;
  for (int32_t s = 0; s < sets->Count(); ++s) {
    TVarAnchorSet& set = sets->Items(s);
    // The anchors tested are those of an instance for this layer. The list below refers into the
    // instance, which has to live until the inner loop is done.
    const std::unique_ptr<TVarAnchorLayerInstance> instance = set.AnchorsLayers().InstanceNeededEx(*layer);
    const TOTGPOSAnchorList& anchors = instance->Layer().Anchors();
    for (int32_t i = 0; i < anchors.Count(); ++i) {
      const TOTGPOSAnchor* anchor = anchors.FindAnchor(i);
      if (!IsValidAnchor(anchor)) continue;
      const double x = anchor->XCoord();
      const double y = anchor->YCoord();
      // Points on the edge count as inside: with Left 100, an anchor at x 100 is a hit.
      if (x < aRect.Left || x > aRect.Right || y < aRect.Top || y > aRect.Bottom) continue;
      found = true;
      // Without a selection to fill only yes or no is wanted, and the first hit settles it.
      if (aSelection == nullptr) return true;
      const int32_t classId = set.AnchorClass() != nullptr ? set.AnchorClass()->Id() : -1;
      aSelection->AddSelection(TAnchorSelectionItem{classId, set.Mark(), i});
    }
  }
  return found;
}

// Drops selected items whose class, set, layer or anchor has gone or is no longer valid, going
// from the back so that Delete does not shift items still to be checked. A null aLayer means the
// default master.
void TGlyphAnchors::ValidateSelection(TGlyphContainer* aGlyph, const TBaseLayer* aLayer) const {
  if (aGlyph == nullptr) return;
  TAnchorSelection& selection = aGlyph->AnchorSelection();
  for (int32_t i = selection.Count() - 1; i >= 0; --i) {
    const TAnchorSelectionItem item = selection[i];
    // Looked up with FindClassByIndex and not ClassById, because a class deleted since the
    // selection was made is expected here and must not raise.
    const TAnchorClass* anchorClass = AnchorClasses().FindClassByIndex(item.AnchorClassIndex);
    const TOTGPOSAnchor* anchor =
        anchorClass == nullptr ? nullptr : FindAnchor(aGlyph, anchorClass, item.Mark, item.ComponentIndex, aLayer);
    if (!IsValidAnchor(anchor)) selection.Delete(i);
  }
}

// ---- stored forms

namespace {

// Five bytes, a 4-byte class id and a 1-byte side. The loaders ask for that many before reading
// and take them in this order, so both ends must change together. The set needs a class.
void WriteSetHead(TStream& aStream, const TVarAnchorSet& aSet) {
  WriteInt32(aStream, aSet.AnchorClass()->Id());
  WriteBoolean(aStream, aSet.Mark());
}

// 0: no layer of a master marked for deletion; 1: one; 2: no layer at all.
int32_t ContainsMasterMarkedForDeletion(const TVarAnchorSet& aSet) {
  const TVarAnchorLayers& layers = aSet.AnchorsLayers();
  // Answered separately because a set without layers has no master to ask. SaveToUndoStreamMasters
  // saves for any result but 0, so such sets are saved as well.
  if (layers.Count() == 0) return 2;
  for (int32_t i = 0; i < layers.Count(); ++i)
    if (layers.Items(i).Master()->MarkedForDeletion()) return 1;
  return 0;
}

// The index comes from a stream, so it is checked before use; one outside the font raises a list
// index error.
TGlyphContainer* StoredGlyph(const TOpenTypeFeatureSet& aFeatureSet, int32_t aIndex) {
  TFontContainer& font = *aFeatureSet.FontContainer();
  if (!font.ValidGlyphId(aIndex)) RaiseListIndexError();
  return font.Glyph(aIndex);
}

}  // namespace

// The class is stored as an id, so the reader needs the class list already in place with the same
// ids.
void TVarAnchorSetList::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) {
    WriteSetHead(aStream, Items(i));
    Items(i).AnchorsLayers().SaveToProjectStream(aStream);
  }
}

// Adds to the sets already here, since it does not clear the list. The 9 is the least a set takes:
// 4 bytes of id, 1 of side and 4 of layer count.
void TVarAnchorSetList::LoadFromStreamLL14(TStream& aStream) {
  const TGlyphAnchors& anchors = fParent->FeatureSet()->Anchors();
  // Class id, side and layer count per set.
  const int32_t count = ReadStreamCount(aStream, 9);
  for (int32_t i = 0; i < count; ++i) {
    NeedStreamBytes(aStream, 5);
    TAnchorClass* anchorClass = anchors.ClassById(ReadInt32(aStream));
    const bool mark = ReadBoolean(aStream);
    ForceAnchorSet(anchorClass, mark).AnchorsLayers().LoadFromStreamLL14(aStream);
  }
}

void TGlyphAnchors::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) {
    WriteInt32(aStream, Items(i).Glyph()->GlyphIndex());
    Items(i).VarAnchorSetList().SaveToProjectStream(aStream);
  }
}

// The project form and the undo form have the same layout and differ only in which glyphs were
// written, so one reader serves both once the list is empty.
void TGlyphAnchors::LoadFromStreamLL14(TStream& aStream) {
  Clear();
  LoadFromUndoStream(aStream);
}

// Writes only the containers of glyphs marked for deletion, in the layout LoadFromUndoStream
// reads.
void TGlyphAnchors::SaveToUndoStream(TStream& aStream) const {
  const int64_t countAt = aStream.Position();
  // Holds the place of the count, which is known only after the loop: with 3 of 200 containers
  // marked, this 0 is overwritten by 3 at the end. The stream must allow writing at an earlier
  // position.
  WriteInt32(aStream, 0);
  int32_t count = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TAnchorContainer& container = Items(i);
    if (!container.Glyph()->States().Contains(gsDeletePending)) continue;
    WriteInt32(aStream, container.Glyph()->GlyphIndex());
    container.VarAnchorSetList().SaveToProjectStream(aStream);
    ++count;
  }
  WriteStreamAt(aStream, &count, sizeof(count), countAt);
}

// Puts containers back beside those present. The glyphs must be in the font again at their saved
// indices first, or StoredGlyph raises or the anchors go to another glyph.
void TGlyphAnchors::LoadFromUndoStream(TStream& aStream) {
  // A glyph index and a set count per container.
  const int32_t count = ReadStreamCount(aStream, 8);
  for (int32_t i = 0; i < count; ++i) {
    NeedStreamBytes(aStream, 4);
    ForceByGlyph(StoredGlyph(*fFeatureSet, ReadInt32(aStream))).LoadFromStreamLL14(aStream);
  }
}

// Writes one entry per set instead of per glyph, repeating the glyph index: a glyph with two
// affected sets gives two entries. The masters must already be marked and not yet deleted.
void TGlyphAnchors::SaveToUndoStreamMasters(TStream& aStream) const {
  const int64_t countAt = aStream.Position();
  WriteInt32(aStream, 0);
  int32_t count = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TAnchorContainer& container = Items(i);
    const TVarAnchorSetList& sets = container.VarAnchorSetList();
    for (int32_t j = 0; j < sets.Count(); ++j) {
      if (ContainsMasterMarkedForDeletion(sets.Items(j)) == 0) continue;
      WriteInt32(aStream, container.Glyph()->GlyphIndex());
      WriteSetHead(aStream, sets.Items(j));
      // The whole set is handed over for saving, not just the layer of the marked master.
      sets.Items(j).AnchorsLayers().SaveToProjectStream(aStream);
      ++count;
    }
  }
  WriteStreamAt(aStream, &count, sizeof(count), countAt);
}

// The least size of an entry is 13 bytes: glyph index 4, class id 4, side 1 and layer count 4. The
// first three make the 9 asked for before each entry is read. Containers and sets dropped by the
// deletion are created again.
void TGlyphAnchors::LoadFromUndoStreamMasters(TStream& aStream) {
  // Glyph index, class id, side and layer count per entry.
  const int32_t count = ReadStreamCount(aStream, 13);
  for (int32_t i = 0; i < count; ++i) {
    NeedStreamBytes(aStream, 9);
    TGlyphContainer* glyph = StoredGlyph(*fFeatureSet, ReadInt32(aStream));
    TAnchorClass* anchorClass = ClassById(ReadInt32(aStream));
    const bool mark = ReadBoolean(aStream);
    ForceByGlyph(glyph).ForceAnchorSet(anchorClass, mark).AnchorsLayers().LoadFromStreamLL14(aStream);
  }
}

// ---- master import -----------------------------------------------------------

void TVarAnchorSetList::ImportMaster(TFontMaster* aMaster, const TVarAnchorSetList& aSource, TFontMaster* aSrcMaster) {
  // Brings the anchors of one source master into aMaster, creating sets and classes that are
  // missing here. Layers of other masters are not assigned to.
  for (int32_t i = 0; i < aSource.Count(); ++i) {
    TVarAnchorSet& source = aSource.Items(i);
    TVarAnchorSet& target = ForceAnchorSet(ResolveClass(source.AnchorClass()), source.Mark());
    TVarAnchorLayerPrimary& layer = target.AnchorsLayers().ForceMaster(aMaster, false);
    // An instance is taken instead of the stored layer, so that a source set without a layer of
    // its own for aSrcMaster can be read too. Its anchors are assigned before it is destroyed at
    // the end of the pass.
    const std::unique_ptr<TVarAnchorLayerInstance> instance = source.AnchorsLayers().InstanceNeededEx(*aSrcMaster);
    layer.Anchors().Assign(instance->Layer().Anchors());
  }
}

// Gives the sets already here a layer for the new master first, so glyphs that the source does not
// have are covered as well; the second loop then brings in the source's anchors.
void TGlyphAnchors::ImportMaster(TFontMaster* aMaster, const TGlyphAnchors& aSource, TFontMaster* aSrcMaster) {
  for (int32_t i = 0; i < Count(); ++i) {
    TVarAnchorSetList& sets = Items(i).VarAnchorSetList();
    for (int32_t k = 0; k < sets.Count(); ++k) sets.Items(k).AnchorsLayers().ForceMaster(aMaster, false);
  }
  TFontContainer* font = fFeatureSet->FontContainer();
  for (int32_t i = 0; i < aSource.Count(); ++i) {
    const TAnchorContainer& source = aSource.Items(i);
    TGlyphContainer* glyph = nullptr;
    // Glyphs are matched by name because the two fonts may order them differently. A source glyph
    // whose name is not found here is skipped with its anchors.
    if (font == nullptr || !font->GlyphByName(source.Glyph()->Name(), glyph)) continue;
    ForceByGlyph(glyph).ImportMaster(aMaster, source.VarAnchorSetList(), aSrcMaster);
  }
}

}  // namespace quillane
