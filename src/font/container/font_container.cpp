/*
 * Holds a font in memory, its glyphs, character map, masters and tables, and keeps them consistent
 * while they are edited. Edits raise fHave flags and glyph states; the outermost EndUpdate then
 * takes out deleted glyphs, renumbers the rest, refreshes usage, attachment and linked metrics,
 * and reports the changes through the event manager. Glyphs taken out are parked until that point
 * and then handed to the garbage collector. Glyph indexes may be stale while fDirtyGlyphIndexes is
 * set, so lookups call UpdateIndexes first. Name lookups scan the glyph list unless an open scope
 * has built the shared name index.
 */
#include "font/container/font_container.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "font/container/character_map_work.h"
#include "font/container/glyph_container.h"
#include "font/container/unicode/unicode_names.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/glyph_name_rules.h"
#include "font/primitives/single_byte_encodings.h"
#include "rtl/datetime.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/work_meter.h"
#include "runtime/services/garbage_collector.h"

namespace quillane {

namespace {

// Where aValue goes among the distinct values of aSorted, in order: the
// first position whose value is not less. Looked for at aFrom, then
// outwards from it in steps that double: a value where it was expected is
// found in one step, and one far away in about twice the steps of a search
// of the whole. Every value compared counts to aSteps.
size_t LowerBoundNear(const std::vector<int32_t>& aSorted, size_t aFrom, int32_t aValue, int64_t& aSteps) {
  const size_t count = aSorted.size();
  if (aFrom < count) {
    ++aSteps;
    if (aSorted[aFrom] == aValue) return aFrom;
  }
  size_t low = 0;
  size_t high = count;
  // Forward search. In {10, 20, 30, 40, 50, 60, 70, 80} from position 1 for 65, the probes at 2, 3
  // and 5 are all less, the next one at 9 is past the end, and positions 6 to 8 are left, where 70
  // at 6 is the answer.
  if (aFrom < count && aSorted[aFrom] < aValue) {
    low = aFrom + 1;
    for (size_t gap = 1;; gap *= 2) {
      const size_t probe = aFrom + gap;
      if (probe >= count) break;
      ++aSteps;
      if (aSorted[probe] >= aValue) {
        high = probe;
        break;
      }
      low = probe + 1;
    }
  } else {
    // Backward search, also taken when aFrom is past the end. Each probe is measured from the
    // lowered high, so the strides add up: from 8 in the same list for 35, the probes are 7, 5 and
    // 1, which leaves 2 to 5. If no smaller value is met, low stays 0.
    high = std::min(aFrom, count);
    for (size_t gap = 1; gap <= high; gap *= 2) {
      const size_t probe = high - gap;
      ++aSteps;
      if (aSorted[probe] < aValue) {
        low = probe + 1;
        break;
      }
      high = probe;
    }
  }
  // Charges the binary search below by halving the remaining span: a span of 3 counts two steps,
  // an empty one none.
  for (size_t span = high - low; span > 0; span /= 2) ++aSteps;
  return static_cast<size_t>(std::lower_bound(aSorted.begin() + static_cast<std::ptrdiff_t>(low),
                                              aSorted.begin() + static_cast<std::ptrdiff_t>(high), aValue) -
                             aSorted.begin());
}

// Frees every entry of the map as TCharacterList::Clear does, with the same
// code points left on every glyph. Freed one by one, each entry searches
// its glyph's code points from the front, and the last entry of a glyph
// mapped from many code points is found last: quadratic, beyond minutes
// for a cmap mapping all of Unicode to one glyph. Instead, per glyph, the
// code points that stay are worked out in one pass, the glyph's list is
// emptied while its entries go (each finds nothing to take), and then
// refilled. aCodepointsOf gives a glyph's own list. The pass looks for each
// code point of the list among the entries' next to where it found the
// one before: a list in order, or made of a few runs in order (one for
// each subtable of a cmap), is walked in linear time.
template <class CodepointsOf>
void ClearCharacterMapInBulk(TCharacterList& aCharacters, CodepointsOf aCodepointsOf) {
  // One glyph's share of the map: Count is filled by the first walk and sizes the allocation,
  // Codepoints by the second.
  struct TTaken {
    size_t Count = 0;
    std::vector<int32_t> Codepoints;
  };
  std::unordered_map<TGlyphContainer*, TTaken> taken;
  // The entries of a glyph mapped from many code points mostly follow each
  // other: its record is looked up once for them. Counted first, so that
  // each glyph's code points are taken in one allocation.
  const auto eachEntry = [&aCharacters, &taken](auto aVisit) {
    TGlyphContainer* glyph = nullptr;
    // Kept across iterations although the map may grow: an unordered_map does not move its
    // elements when it rehashes, so the pointer stays good.
    TTaken* record = nullptr;
    for (int32_t i = 0; i < aCharacters.Count(); ++i) {
      const TCharacterContainer& entry = aCharacters.GetItem(i);
      // Entries outside the 32-bit range or holding -1 have no counterpart in a glyph's list of
      // int32_t values, so they take nothing from it.
      if (entry.Codepoint() < 0 || entry.Codepoint() > INT32_MAX) continue;
      if (record == nullptr || entry.Glyph() != glyph) {
        glyph = entry.Glyph();
        record = &taken[glyph];
      }
      aVisit(*record, static_cast<int32_t>(entry.Codepoint()));
    }
  };
  eachEntry([](TTaken& aTaken, int32_t) { ++aTaken.Count; });
  for (auto& [glyph, record] : taken) record.Codepoints.reserve(record.Count);
  eachEntry([](TTaken& aTaken, int32_t aCodepoint) { aTaken.Codepoints.push_back(aCodepoint); });
  int64_t steps = 0;
  std::vector<std::pair<TGlyphContainer*, std::vector<int32_t>>> kept;
  for (auto& [glyph, record] : taken) {
    // The entries' distinct code points in order, and how many entries
    // carry each.
    std::vector<int32_t>& values = record.Codepoints;
    // Map entries often come in code point order already; the linear test then saves the sort.
    if (!std::is_sorted(values.begin(), values.end())) std::sort(values.begin(), values.end());
    std::vector<int32_t> carried;
    carried.reserve(values.size());
    size_t distinct = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      // Duplicates are squeezed out in place. distinct never runs ahead of i, so no unread value
      // is overwritten: {65, 65, 97} becomes {65, 97} with carried {2, 1}.
      if (distinct > 0 && values[distinct - 1] == values[i]) {
        ++carried.back();
        continue;
      }
      values[distinct++] = values[i];
      carried.push_back(1);
    }
    values.resize(distinct);
    TIntegerList& list = aCodepointsOf(glyph);
    // Each entry takes the first occurrence of its code point: of every
    // value, as many first occurrences go as entries carry it.
    std::vector<int32_t> stay;
    bool removed = false;
    // Where the next code point is expected: after the last one found.
    size_t next = 0;
    for (const int32_t codepoint : list) {
      const size_t at = LowerBoundNear(values, next, codepoint, steps);
      const bool found = at < values.size() && values[at] == codepoint;
      // After a miss the expected place is where the value would have gone, so a list in ascending
      // order keeps moving forward through values.
      next = found ? at + 1 : at;
      // With 65 carried twice and 97 once, the list {65, 97, 65, 65} loses its first three values
      // and keeps the last 65.
      if (found && carried[at] > 0) {
        --carried[at];
        removed = true;
      } else {
        stay.push_back(codepoint);
      }
    }
    // Nothing was taken from this glyph, so its list can stay as it is and needs no refill.
    if (!removed) continue;
    list.Clear();
    // The remaining code points wait here until the entries are gone. Put back before that, they
    // would be searched, and possibly taken, by entries still being freed.
    kept.emplace_back(glyph, std::move(stay));
  }
  CountCharacterMapSearchSteps(steps);
  // Has to come after every affected list was emptied and before the refill below.
  aCharacters.Clear();
  for (auto& [glyph, stay] : kept) {
    TIntegerList& list = aCodepointsOf(glyph);
    for (const int32_t codepoint : stay) list.Add(codepoint);
  }
}

// 0.6 em, the advance of a new letter.
int32_t DefaultAdvance(const TGlobalMetrics& aGlobalMetrics) {
  // With 1000 units per em this gives 600.
  return static_cast<int32_t>(Round(0.6 * aGlobalMetrics.UnitsPerEm));
}

// Every character a hexadecimal digit; -1 otherwise.
int64_t HexValue(std::string_view aText) {
  if (aText.empty()) return -1;
  // There is no overflow check. The callers here pass at most six digits, which stay below 2^24;
  // "0041" runs through 0, 0, 4 and ends at 65.
  int64_t value = 0;
  for (const char c : aText) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Raises the update depth for a scope, so that state changes made by the
// closing work count as inside an update.
class TRaisedUpdateCount {
 public:
  // Holds a reference to the counter, so the counter must outlive the scope. While it is raised,
  // GlyphIndexesChanged only sets its flags and InOwnUpdate opens no update of its own, which
  // keeps the closing work from starting another dispatch.
  explicit TRaisedUpdateCount(uint32_t& aCount) : fCount(aCount) { ++fCount; }
  TRaisedUpdateCount(const TRaisedUpdateCount&) = delete;
  TRaisedUpdateCount& operator=(const TRaisedUpdateCount&) = delete;
  ~TRaisedUpdateCount() { --fCount; }

 private:
  uint32_t& fCount;
};

}  // namespace

// Members are initialised in the order the class declares them, not in the order written here.
// fVariationAxes therefore has to be declared before the masters, instances and style attributes,
// which are given its raw pointer.
TFontContainer::TFontContainer()
    : fFontId(GetTickCount()),
      fGlyphs(std::make_unique<TGlyphListEx>(true)),
      fEvents(std::make_unique<TFontContainerEventManager>(this)),
      fCharacters(std::make_unique<TCharacterList>(this)),
      fUniVarSequences(std::make_unique<TUniVarSequences>(this)),
      fPalettes(std::make_unique<TPalettesList>()),
      fGlobalMetrics(std::make_unique<TGlobalMetrics>()),
      fGaspRanges(std::make_unique<TGaspRanges>()),
      fUnknownTables(std::make_unique<TUnknownTables>()),
      fHintingTables(std::make_unique<THintingTables>()),
      fFeatureSet(std::make_unique<TOpenTypeFeatureSet>(this)),
      fTags(std::make_unique<TTagSettings>()),
      fLayerInstance(std::make_unique<TBaseLayerInstance>()),
      fVariationAxes(std::make_unique<TVariationAxes>()),
      fFontMasters(std::make_unique<TFontMasters>(fVariationAxes.get())),
      fVarInstances(std::make_unique<TVarInstances>(fVariationAxes.get())),
      fStyleAttributes(std::make_unique<TStyleAttributes>(fVariationAxes.get())),
      fItemVariationStore(std::make_unique<TItemVariationStore>()),
      fVariableFonts(std::make_unique<TVFVariableFonts>()) {}

// The character map goes before the glyphs: every glyph's code points are
// gone when it is freed.
TFontContainer::~TFontContainer() {
  fGlyphNameIndex.clear();
  // Conditions of the feature variations point at axes, so the feature set goes before
  // fVariationAxes.
  fFeatureSet.reset();
  fTags.reset();
  fLayerInstance.reset();
  fVariableFonts.reset();
  fFontMasters.reset();
  fVariationAxes.reset();
  fVarInstances.reset();
  fStyleAttributes.reset();
  fItemVariationStore.reset();
  fHintingTables.reset();
  fUnknownTables.reset();
  fGaspRanges.reset();
  fGlobalMetrics.reset();
  fPalettes.reset();
  fUniVarSequences.reset();
  ClearCharacterMapInBulk(*fCharacters, [](TGlyphContainer* aGlyph) -> TIntegerList& { return aGlyph->fCodepoints; });
  fCharacters.reset();
  fDeletedCharacters.reset();
  fEvents.reset();
  fGlyphs.reset();
  fDeletedGlyphList.reset();
}

// ---- whole-font operations

void TFontContainer::ClearAll() {
  // Whatever refers to glyphs is emptied first and the glyph list goes last. The global metrics
  // and fIsSymbol are not reset here; Init sets the ones it needs afterwards.
  fFeatureSet->Clear(true);
  fPalettes->Clear();
  ClearCharacterMapInBulk(*fCharacters, [](TGlyphContainer* aGlyph) -> TIntegerList& { return aGlyph->fCodepoints; });
  fUniVarSequences->Clear();
  fGaspRanges->Clear();
  fHintingTables->Clear();
  fUnknownTables->Clear();
  fVariationAxes->Clear();
  // The layer instance may show a master that goes now.
  fLayerInstance->SetLayer(nullptr);
  fFontMasters->ClearFull();
  fVarInstances->Clear();
  fStyleAttributes->Clear();
  fVariableFonts->Clear();
  fTags->Reset();
  fItemVariationStore->Clear();
  // A name search must not answer with a freed glyph.
  fGlyphNameIndex.clear();
  fGlyphs->Clear();
}

// Unlike ClearAll, this keeps the glyphs, masters, axes and metrics. The glyphs lose the code
// points that the map's entries carried.
void TFontContainer::Empty() {
  fFeatureSet->Clear(true);
  fPalettes->Clear();
  ClearCharacterMapInBulk(*fCharacters, [](TGlyphContainer* aGlyph) -> TIntegerList& { return aGlyph->fCodepoints; });
  fUniVarSequences->Clear();
}

// Builds a minimal new font inside one update, so that the added glyphs and other changes are
// reported together by the closing EndUpdate. A failure still closes the update before it is
// passed on.
void TFontContainer::Init(bool aIsSymbol, int32_t aFontEmbedding) {
  BeginUpdate();
  try {
    ClearAll();
    fIsSymbol = aIsSymbol;
    // Has to precede the two steps that rely on it: GetDefaultVarInstance below would otherwise
    // return the dummy instance, and the new glyphs take their layer from the default master.
    ForceDefaultInstance();

    TGlobalMetrics& metrics = *fGlobalMetrics;
    metrics.UnitsPerEm = 2048;
    metrics.FontRevision.Major = 1;
    metrics.FontRevision.Minor = 0;
    metrics.Created = DateTimeToLongDateTime(LocalToUTC(Now()));
    metrics.Modified = metrics.Created;
    metrics.FontEmbedding = aFontEmbedding;

    TVarInstance& instance = *GetDefaultVarInstance();
    instance.fPanose = TPanose();
    if (aIsSymbol) {
      instance.fPanose.FamilyType = 5;
      instance.fPanose.Weight = 1;
      instance.fPanose.Contrast = 1;
      metrics.CodePageRange1 = 0x80000000u;
    } else {
      instance.fPanose.FamilyType = 2;
    }
    metrics.VendID = TTag("OV  ");

    // The order of the two glyphs matters. ClearAll has emptied the list, so .notdef gets index 0,
    // which GetMinMaxIndexValues leaves out, and the space gets index 1, which the AddCharacter
    // calls below name.
    TGlyphContainer* notdef = AddGlyph();
    notdef->SetName(".notdef");
    notdef->Layers().DefaultMaster()->AddMissingGlyphOutlines(1024, 1280, 32, 180);
    TGlyphContainer* space = AddGlyph();
    space->SetName("space");
    space->Layers().DefaultMaster()->Metrics().InitMetrics(0, 550, false);
    if (aIsSymbol) {
      // A symbol font maps its space at 0xF000 + 0x20 only; other fonts map both the space and the
      // no-break space to the same glyph.
      AddCharacter(0xF020, 1);
    } else {
      AddCharacter(0x0020, 1);
      AddCharacter(0x00A0, 1);
    }

    metrics.FontName.SetDefaultName("New Font");
    instance.fNameTypographicSubfamily.SetDefaultName("Regular");
    // Grey-scale and symmetric smoothing at every size.
    fGaspRanges->AddGaspRange(0xFFFF, 0x0002 | 0x0008);
    fFontMasters->DefaultMaster()->Metrics().SetGasp(0, 0xFFFF);
  } catch (...) {
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

// ---- the glyph list

TGlyphContainer* TFontContainer::AddGlyph() { return InsertGlyph(GlyphCount()); }

TGlyphContainer* TFontContainer::InsertGlyph(int32_t aGlyphIndex) {
  // An index equal to the count is allowed and appends.
  if (aGlyphIndex < 0 || aGlyphIndex > GlyphCount()) RaiseListIndexError();
  // The new glyph needs a font master for its first layer, so a font without masters gets the
  // default one before the glyph is made.
  if (fFontMasters->Count() == 0) fFontMasters->AddDefault();
  auto glyph = std::make_unique<TGlyphContainer>(*this);
  glyph->Layers().AddMaster(fFontMasters->DefaultMaster());
  TGlyphContainer* result = glyph.get();
  // From here the list owns the glyph; the pointer returned to the caller is borrowed.
  fGlyphs->Insert(aGlyphIndex, glyph.release());
  // The count already includes the new glyph. At the end no other glyph has shifted, so setting
  // its own index is enough; anywhere else the glyphs behind it move up, and outside an update
  // GlyphIndexesChanged reports that at once.
  if (aGlyphIndex == GlyphCount() - 1) {
    result->SetGlyphIndex(aGlyphIndex);
  } else {
    GlyphIndexesChanged();
  }
  return result;
}

TGlyphContainer* TFontContainer::InsertGlyphEx(int32_t aGlyphIndex) {
  TGlyphContainer* glyph = InsertGlyph(aGlyphIndex);
  // The name is made from the position at insertion: index 12 gives "_12". A later move of the
  // glyph does not change it here.
  glyph->SetName(Format("_%d", {aGlyphIndex}));
  glyph->Layers().DefaultMaster()->Metrics().InitAW(DefaultAdvance(*fGlobalMetrics));
  return glyph;
}

std::unique_ptr<TGlyphContainer> TFontContainer::CreateTempGlyph() {
  // The glyph belongs to the caller and is not entered in fGlyphs, so it gets no index and takes
  // no part in the loops over the font's glyphs.
  return std::make_unique<TGlyphContainer>(*this, true);
}

// Appends aCount glyphs numbered from 0, so the list has to be empty beforehand for positions and
// indexes to agree. Unlike InsertGlyph, it gives the glyphs no master layer.
void TFontContainer::SetGlyphCount(int32_t aCount) {
  fGlyphs->Reserve(aCount);
  for (int32_t i = 0; i < aCount; ++i) {
    const int64_t before = TWorkMeter::CountedBytes();
    auto glyph = std::make_unique<TGlyphContainer>(*this);
    // Records how much the counted bytes grew while the glyph was built; should the counter have
    // fallen meanwhile, 0 is recorded.
    glyph->fHeld.Set(std::max<int64_t>(0, TWorkMeter::CountedBytes() - before));
    glyph->SetGlyphIndex(i);
    fGlyphs->Add(glyph.release());
  }
  fDirtyGlyphIndexes = false;
}

void TFontContainer::MoveGlyph(int32_t aCurIndex, int32_t aNewIndex) {
  fGlyphs->Move(aCurIndex, aNewIndex);
  // The renumbering is left to the next UpdateIndexes, so that a series of moves costs a single
  // pass over the glyphs.
  fDirtyGlyphIndexes = true;
}

void TFontContainer::MoveGlyphsPendingDeletionToTheEnd() {
  if (fGlyphs->MovePickedToTheEnd(
          [](const TGlyphContainer* aGlyph) { return aGlyph->States().Contains(gsDeletePending); }))
    fDirtyGlyphIndexes = true;
}

void TFontContainer::UpdateIndexes() {
  // Returns at once when nothing has moved, which makes it cheap enough to call at the start of
  // each lookup.
  if (!fDirtyGlyphIndexes) return;
  fDirtyGlyphIndexes = false;
  for (int32_t i = 0; i < GlyphCount(); ++i) Glyph(i)->SetGlyphIndex(i);
}

// ---- the character map

TGlyphContainer* TFontContainer::AddCharacterEx(int32_t aCodepoint) {
  TGlyphContainer* glyph = AddGlyph();
  if (fIsSymbol) {
    // The lower-case form of the fallback glyph names.
    glyph->SetName(LowerCase(Format("u%.4x", {aCodepoint})));
  } else {
    glyph->SetName(GlyphNameOfCodepointEx(aCodepoint, ""));
    if (const TUnicodeMapping* info = UnicodeCodePointInfo(aCodepoint)) {
      // A nonspacing mark keeps the advance it was created with; other known characters become
      // base glyphs with the default letter advance. A code point without Unicode data gets
      // neither a type nor a width here.
      if (info->GeneralCategory == gcNonspacingMark) {
        glyph->SetOTType(gotMark);
      } else {
        glyph->SetOTType(gotBase);
        glyph->Layers().DefaultMaster()->Metrics().InitAW(DefaultAdvance(*fGlobalMetrics));
      }
    }
  }
  // AddGlyph appended the glyph, so it is the last one.
  AddCharacter(aCodepoint, GlyphCount() - 1);
  return glyph;
}

void TFontContainer::AddCharacter(int32_t aCodepoint, int32_t aGlyphIndex) { fCharacters->Add(aCodepoint, aGlyphIndex); }

void TFontContainer::AddCharacters(const TIntegerList& aCodepoints, int32_t aGlyphIndex) {
  for (const int32_t codepoint : aCodepoints) AddCharacter(codepoint, aGlyphIndex);
}

TCharacterContainer* TFontContainer::CharacterByCodepoint(int32_t aCodepoint) const {
  int32_t index = 0;
  // The entry still belongs to the map. The null return means that the code point is not mapped.
  return fCharacters->Find(aCodepoint, index) ? &fCharacters->GetItem(index) : nullptr;
}

template <class Work>
void TFontContainer::InOwnUpdate(Work aWork) {
  // Inside an update the work joins it, and an exception is left to whoever opened that update.
  // Outside, the work gets an update of its own, which it needs because fDeletedCharacters is
  // created by BeginUpdate and given away by EndUpdate.
  if (fUpdateCount != 0) {
    aWork();
    return;
  }
  BeginUpdate();
  try {
    aWork();
  } catch (...) {
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

// The parked entry holds -1, so freeing it later leaves its glyph alone.
void TFontContainer::RemoveCharacter(TCharacterContainer* aCharacterContainer) {
  InOwnUpdate([this, aCharacterContainer] {
    aCharacterContainer->ChangeCodepoint(-1);
    std::unique_ptr<TCharacterContainer> entry = fCharacters->Extract(aCharacterContainer);
    // Parked instead of freed, so a pointer to the entry stays usable until the update ends.
    // Nothing is parked when Extract yields no entry.
    if (entry != nullptr) fDeletedCharacters->Add(std::move(entry));
  });
}

void TFontContainer::DeleteCharactersByCodepoint(const TIntegerList& aCodepoints) {
  // The nested RemoveCharacter calls find an update open and join it, so the whole list is
  // reported once. Code points without an entry are passed over.
  InOwnUpdate([this, &aCodepoints] {
    for (const int32_t codepoint : aCodepoints)
      if (TCharacterContainer* entry = CharacterByCodepoint(codepoint)) RemoveCharacter(entry);
  });
}

void TFontContainer::DeleteByGlyph(TGlyphContainer* aGlyph) {
  // Entries are marked first and removed in one sweep afterwards, so the positions do not shift
  // under this loop.
  for (int32_t i = 0; i < fCharacters->Count(); ++i)
    if (fCharacters->GetItem(i).Glyph() == aGlyph) fCharacters->GetItem(i).MarkForDeletion();
  // Emptied before the entries go, so that none of them has to search the glyph's list for its own
  // code point.
  aGlyph->fCodepoints.Clear();
  fCharacters->DeleteMarkedForDeletion();
}

void TFontContainer::GetMinMaxIndexValues(int32_t& aFirstIndex, int32_t& aLastIndex, int32_t& aFirstCharIndexIndex,
                                          int32_t& aLastCharIndexIndex) {
  // These values stand when no entry counts: code points 0 and glyph indexes -1.
  aFirstIndex = 0;
  aLastIndex = 0;
  aFirstCharIndexIndex = -1;
  aLastCharIndexIndex = -1;
  // In a sorted map the first counting entry from the front has the lowest code point and the
  // first from the back the highest.
  fCharacters->EnsureSorted();
  // The test below compares glyph indexes, which must be current.
  UpdateIndexes();
  const auto counts = [](const TCharacterContainer& aEntry) {
    // Entries of glyph 0 do not count. If none of the code points is an ignored one, 0x20 on glyph
    // 0, 0x41 on glyph 5 and 0x5A on glyph 9 give 0x41 and 0x5A with indexes 5 and 9.
    return aEntry.Codepoint() >= 0 && aEntry.Codepoint() <= INT32_MAX && aEntry.Glyph()->GlyphIndex() > 0 &&
           !IsIgnoredCodepoint(static_cast<int32_t>(aEntry.Codepoint()));
  };
  for (int32_t i = 0; i < fCharacters->Count(); ++i) {
    const TCharacterContainer& entry = fCharacters->GetItem(i);
    if (!counts(entry)) continue;
    aFirstIndex = static_cast<int32_t>(entry.Codepoint());
    aFirstCharIndexIndex = entry.Glyph()->GlyphIndex();
    break;
  }
  for (int32_t i = fCharacters->Count() - 1; i >= 0; --i) {
    const TCharacterContainer& entry = fCharacters->GetItem(i);
    if (!counts(entry)) continue;
    aLastIndex = static_cast<int32_t>(entry.Codepoint());
    aLastCharIndexIndex = entry.Glyph()->GlyphIndex();
    break;
  }
}

void TFontContainer::DeleteMarkedGlyphs() {
  // Clears the marked glyphs out of their users. The glyphs themselves stay in fGlyphs until
  // ExtractDeletedGlyphs takes them out.
  fCharacters->DeleteMarkedGlyphs();
  fFeatureSet->DeleteMarkedGlyphs();
  fUniVarSequences->DeleteMarkedGlyphs();
}

void TFontContainer::RemoveDeletedGlyphsFromColor() {
  // Has to run while the marked glyphs still exist: a colour layer holds a plain pointer to its
  // glyph, and the glyph's mark is read through it.
  for (TGlyphContainer* glyph : *fGlyphs) glyph->RemoveDeletedGlyphsFromColor();
}

void TFontContainer::SetIsSymbol(bool aValue) {
  // Setting the current value again must not convert the code points a second time.
  if (aValue == fIsSymbol) return;
  InOwnUpdate([this, aValue] {
    fIsSymbol = aValue;
    fHaveGlyphIndexesChanged = true;
    ConvertCodepoints(aValue);
  });
}

void TFontContainer::ConvertCodepoints(bool aToSymbol) {
  // Walked from the end because RemoveCharacter takes entries out of the list; the positions still
  // to be visited stay the same.
  for (int32_t i = fCharacters->Count() - 1; i >= 0; --i) {
    TCharacterContainer& entry = fCharacters->GetItem(i);
    const int64_t codepoint = entry.Codepoint();
    int32_t converted = -1;
    // The converters take 32-bit values. An entry outside that range keeps converted at -1 and is
    // removed, as is one that converts to 0.
    if (codepoint >= 0 && codepoint <= INT32_MAX) {
      converted = aToSymbol ? UnicodeToSymbolCode(static_cast<int32_t>(codepoint))
                            : AnsiCodeToUnicode(static_cast<int32_t>(codepoint));
    }
    if (converted <= 0) {
      RemoveCharacter(&entry);
    } else {
      entry.ChangeCodepoint(converted);
    }
  }
  fHaveEncodingChanged = true;
  // The values were changed in place, so the old order may no longer hold and entries may now
  // share a code point. The list is marked unsorted before the duplicates are looked for.
  fCharacters->MarkUnsorted();
  fCharacters->RemoveDuplicates();
}

// ---- lookups

bool TFontContainer::GlyphByCodepoint(int32_t aCodePoint, TGlyphContainer*& aGlyph) {
  aGlyph = nullptr;
  // Brings the indexes up to date so that callers such as GlyphIndexByCodepoint can read
  // GlyphIndex from the result.
  UpdateIndexes();
  int32_t index = 0;
  if (fCharacters->Find(aCodePoint, index)) aGlyph = fCharacters->GetItem(index).Glyph();
  return aGlyph != nullptr;
}

int32_t TFontContainer::GlyphIndexByCodepoint(int32_t aCodepoint) {
  TGlyphContainer* glyph = nullptr;
  return GlyphByCodepoint(aCodepoint, glyph) ? glyph->GlyphIndex() : -1;
}

bool TFontContainer::GlyphByName(const std::string& aName, TGlyphContainer*& aGlyph) {
  return GlyphByNameEx(aName, nullptr, aGlyph);
}

bool TFontContainer::GlyphByNameEx(const std::string& aName, const TGlyphContainer* aCurrentGlyph,
                                   TGlyphContainer*& aGlyph) {
  // aGlyph is null after each failed search. A non-null aCurrentGlyph asks for another glyph of
  // that name, which tells whether the name is already in use elsewhere.
  aGlyph = nullptr;
  // Only the text searched for is trimmed; glyph names are compared as they stand.
  const std::string name = Trim(aName);
  if (name.empty()) return false;
  UpdateIndexes();
  if (fFastGlyphNameSearchCount > 0 || fGlyphNameIndexDepth > 0) {
    const auto it = fGlyphNameIndex.find(name);
    if (it != fGlyphNameIndex.end()) {
      const auto& [first, second] = it->second;
      // A fast search answers with the first glyph of the name, whichever
      // glyph asks.
      aGlyph = fFastGlyphNameSearchCount > 0 || first != aCurrentGlyph ? first : second;
    }
    return aGlyph != nullptr;
  }
  // Without an index the list is scanned up to the first match, and the glyphs visited are charged
  // as work.
  int64_t visited = 0;
  for (TGlyphContainer* glyph : *fGlyphs) {
    ++visited;
    if (glyph != aCurrentGlyph && glyph->Name() == name) {
      aGlyph = glyph;
      break;
    }
  }
  TWorkMeter::Charge(wkVisit, visited, TWorkStep::GlyphNames);
  return aGlyph != nullptr;
}

int32_t TFontContainer::GlyphIndexByName(const std::string& aName) {
  TGlyphContainer* glyph = nullptr;
  return GlyphByName(aName, glyph) ? glyph->GlyphIndex() : -1;
}

bool TFontContainer::GlyphFromDefinition(const std::string& aText, TGlyphContainer*& aGlyph) {
  aGlyph = nullptr;
  const std::string text = Trim(aText);
  if (text.empty()) return false;
  // A glyph's own name wins over every other reading: "65" means code point 65 only if no glyph is
  // called "65".
  if (GlyphByName(text, aGlyph)) return true;
  int64_t codepoint = CodepointOfGlyphName(text);
  if (codepoint < 0) codepoint = UnicodeFromAGLName(text);
  if (codepoint < 0) {
    int32_t value = 0;
    // A negative number is accepted by the parser but rejected by the range test below.
    if (TryStrToInt(text, value)) {
      codepoint = value;
    } else if (text.size() == 7 && text.compare(0, 3, "uni") == 0) {
      // Exactly four digits follow the prefix: "uni0041" is read as 0x41. A character that is no
      // digit gives -1 and so no glyph.
      codepoint = HexValue(std::string_view(text).substr(3));
    } else if (text.size() >= 5 && text.size() <= 7 && text[0] == 'u') {
      // Four to six digits: "u1F600" is read as 0x1F600.
      codepoint = HexValue(std::string_view(text).substr(1));
    }
  }
  // Keeps the cast within range and refuses numbers that are no character, since six hexadecimal
  // digits reach up to 0xFFFFFF.
  if (codepoint < 0 || codepoint > INT32_MAX || !IsValidScalarValue(static_cast<int32_t>(codepoint))) return false;
  return GlyphByCodepoint(static_cast<int32_t>(codepoint), aGlyph);
}

void TFontContainer::BeginFastGlyphNameSearch() {
  // Fast searches and name index scopes are counted separately but share one index. Whichever
  // scope opens first builds it, and it is dropped when both counts are back at zero.
  if (fFastGlyphNameSearchCount++ == 0 && fGlyphNameIndexDepth == 0) MakeGlyphNameIndex();
}

void TFontContainer::EndFastGlyphNameSearch() {
  // An unmatched call is ignored, so the count cannot fall below zero.
  if (fFastGlyphNameSearchCount > 0 && --fFastGlyphNameSearchCount == 0 && fGlyphNameIndexDepth == 0)
    DropGlyphNameIndex();
}

void TFontContainer::BeginGlyphNameIndex() {
  // Differs from a fast search in its answers: GlyphByNameEx still leaves out the asking glyph
  // here, unless a fast search is open as well.
  if (fGlyphNameIndexDepth++ == 0 && fFastGlyphNameSearchCount == 0) MakeGlyphNameIndex();
}

void TFontContainer::EndGlyphNameIndex() {
  if (fGlyphNameIndexDepth > 0 && --fGlyphNameIndexDepth == 0 && fFastGlyphNameSearchCount == 0) DropGlyphNameIndex();
}

void TFontContainer::MakeGlyphNameIndex() {
  // Walks the glyphs in list order, so the first glyph kept for a name is the one a scan would
  // find first.
  UpdateIndexes();
  fGlyphNameIndex.clear();
  fGlyphNameIndex.reserve(static_cast<size_t>(GlyphCount()));
  for (TGlyphContainer* glyph : *fGlyphs) {
    std::array<TGlyphContainer*, 2>& entry = fGlyphNameIndex.try_emplace(glyph->Name(), std::array<TGlyphContainer*, 2>{}).first->second;
    // Two glyphs per name are enough, as a lookup leaves out at most one; a third glyph of the
    // same name is not recorded.
    if (entry[0] == nullptr) {
      entry[0] = glyph;
    } else if (entry[1] == nullptr) {
      entry[1] = glyph;
    }
  }
  TWorkMeter::Charge(wkVisit, GlyphCount(), TWorkStep::GlyphNames);
}

void TFontContainer::DropGlyphNameIndex() {
  fGlyphNameIndex.clear();
  // clear() may leave the bucket array at its full size; rehash(0) lets it shrink.
  fGlyphNameIndex.rehash(0);
}

// ---- per-glyph bulk operations

void TFontContainer::ClearFlags(TGlyphContainerFlags aFlags) {
  for (TGlyphContainer* glyph : *fGlyphs) {
    // An empty set stands for all flags, not for none.
    if (aFlags.Empty()) {
      glyph->ClearFlags();
    } else {
      glyph->DoFlagChange({}, aFlags);
    }
  }
}

void TFontContainer::ClearReferences() {
  for (TGlyphContainer* glyph : *fGlyphs) glyph->ClearReferences();
}

void TFontContainer::ClearValidationIssues() {
  // Leads to fsValidation in the next dispatch; no event is sent from here.
  fHaveValidationChanged = true;
  for (TGlyphContainer* glyph : *fGlyphs) glyph->SetHasValidationIssues(false);
}

void TFontContainer::InvalidateValidationIssues() {
  for (TGlyphContainer* glyph : *fGlyphs) glyph->Layers().InvalidateValidationIssues();
}

void TFontContainer::CalcCombinedStates() {
  for (TGlyphContainer* glyph : *fGlyphs) glyph->Layers().CalcCombinedStates();
}

void TFontContainer::DoProgress(const std::string& aActivity, int32_t aPercentage) {
  if (fOnProgress) fOnProgress(this, aActivity, aPercentage, false);
}

// ---- the update protocol

void TFontContainer::BeginUpdate() {
  // The outermost update creates the two parking lists. Nested calls only raise the count.
  if (fUpdateCount == 0) {
    if (fDeletedGlyphList == nullptr) fDeletedGlyphList = std::make_unique<TGlyphListEx>(true);
    if (fDeletedCharacters == nullptr) fDeletedCharacters = std::make_unique<TCharacterList>(this);
  }
  ++fUpdateCount;
  fIsUpdating = true;
}

// Closes one level. On the outermost level the order is fixed: deleted glyphs out, indexes
// renewed, changes dispatched, then glyph states reset, since the dispatch reads them.
void TFontContainer::EndUpdate(bool aDispatch) {
  if (fUpdateCount == 0) RaiseFontException("EndUpdate without a matching BeginUpdate");
  --fUpdateCount;
  if (fUpdateCount > 0) return;

  // An exception is held back until the clean-up below is done and is then thrown again.
  std::exception_ptr failure;
  try {
    ExtractDeletedGlyphs();
    UpdateIndexes();
    // Without dispatch the fHave flags stay set and are reported by a later dispatch, whereas the
    // glyph states are lost in the reset below.
    if (aDispatch) {
      fEvents->BeginDispatch();
      try {
        DispatchChanges(*fDeletedGlyphList);
      } catch (...) {
        fEvents->EndDispatch();
        throw;
      }
      fEvents->EndDispatch();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Whatever happened above, the update ends here: states reset, the
  // parked objects handed over, the font out of its update.
  for (TGlyphContainer* glyph : *fGlyphs) glyph->ResetStates();
  if (fDeletedGlyphList != nullptr) TGarbageCollector::Collect(std::move(fDeletedGlyphList));
  if (fDeletedCharacters != nullptr) TGarbageCollector::Collect(std::move(fDeletedCharacters));
  fDeletedGlyphList.reset();
  fDeletedCharacters.reset();
  fIsUpdating = false;
  if (failure) std::rethrow_exception(failure);
}

// A deleted glyph that still holds code points loses its entries first, so
// that no entry points at a glyph the collector frees.
void TFontContainer::ExtractDeletedGlyphs() {
  bool any = false;
  for (const TGlyphContainer* glyph : *fGlyphs) any = any || glyph->States().Contains(gsDeletePending);
  // Leaves early so that an update without deletions keeps its indexes valid.
  if (!any) return;
  // A kept glyph whose layers place a glyph that goes has those components
  // decomposed first, so that none points at a freed glyph.
  for (TGlyphContainer* glyph : *fGlyphs) {
    if (glyph->States().Contains(gsDeletePending) || !glyph->Layers().HasComponentsMarkedForDeletion()) continue;
    // Covers each master layer of the kept glyph, since any of them may place a glyph that goes.
    for (TGlyphLayerMaster* layer : glyph->Layers()) layer->DecomposeComponentsMarkedForDeletion();
    glyph->Layers().InvalidateInstance();
  }
  // Extraction shifts the glyphs behind it, so the walk goes from the end. The parked list
  // therefore holds the deleted glyphs in falling order of position: 7 before 3.
  for (int32_t i = GlyphCount() - 1; i >= 0; --i) {
    TGlyphContainer* glyph = Glyph(i);
    if (!glyph->States().Contains(gsDeletePending)) continue;
    if (glyph->MapCount() > 0) DeleteByGlyph(glyph);
    // Ownership passes from the font's list to the parked list, which keeps the glyphs alive
    // through the dispatch.
    fDeletedGlyphList->Add(fGlyphs->Extract(i));
  }
  // The remaining glyphs have moved up; EndUpdate renumbers them right after this call.
  fDirtyGlyphIndexes = true;
}

void TFontContainer::DispatchChanges(TGlyphListEx& aDeletedGlyphs) {
  // Comes first, while the deleted glyphs still exist in the parked list and handlers can look at
  // them.
  if (aDeletedGlyphs.Count() > 0) fEvents->DispatchGlyphsDeleted(aDeletedGlyphs);

  const bool deleted = aDeletedGlyphs.Count() > 0;
  // First pass: decides which derived data has to be refreshed. A new glyph asks for usage flags
  // and types, a property or anchor change also for attachment, and an outline change for usage
  // and attachment without the types.
  bool usageUpdate = deleted || fHaveEncodingChanged || fHaveValidationChanged || fHaveOpenTypeFeaturesChanged;
  bool autoAttach = deleted || fHaveOpenTypeFeaturesChanged;
  bool recalcOTType = false;
  for (TGlyphContainer* glyph : *fGlyphs) {
    const TLayerStates layerStates = glyph->Layers().CalcCombinedStates();
    const TGlyphContainerStates states = glyph->States();
    if (states.Contains(gsNew)) usageUpdate = recalcOTType = true;
    if (states.Contains(gsPropertyChanged) || states.Contains(gsAnchorChanged))
      usageUpdate = autoAttach = recalcOTType = true;
    if (layerStates.Contains(lsOutlineChanged)) usageUpdate = autoAttach = true;
  }
  if (usageUpdate) {
    UpdateUsageFlags(recalcOTType);
    for (TGlyphContainer* glyph : *fGlyphs) glyph->Layers().HasChangedDependancy();
    if (autoAttach) {
      // EndUpdate has already lowered the count to zero, so it is raised again for the attachment
      // work.
      const TRaisedUpdateCount raised(fUpdateCount);
      ProcessAutoAttach();
    }
  }

  // These lists only borrow the glyphs, which fGlyphs goes on owning.
  TGlyphListEx inserted(false);
  TGlyphListEx changed(false);
  TGlyphListEx properties(false);
  TGlyphListEx selection(false);
  // Second pass, made after the attachment because that step may have changed further glyphs. The
  // combined layer states are therefore computed again.
  for (TGlyphContainer* glyph : *fGlyphs) {
    const TLayerStates layerStates = glyph->Layers().CalcCombinedStates();
    bool memberChanges = glyph->ColorGlyphs().HasMemberChanges();
    // The call stands on the left of the || so that it is made for each layer, even when a change
    // was already found.
    for (TGlyphLayerMaster* layer : glyph->Layers()) memberChanges = layer->Outline().HasMemberChanges() || memberChanges;
    const TGlyphContainerStates states = glyph->States();
    // A new glyph is reported as inserted and not also as changed or as having new properties. It
    // can still appear in the selection list.
    if (states.Contains(gsNew)) {
      inserted.Add(glyph);
    } else {
      if (layerStates.Contains(lsOutlineChanged) || memberChanges) {
        // An outline or member change makes the computed instance stale; an anchor change alone is
        // reported without discarding it. A glyph with changed outline and changed name lands in
        // both changed and properties.
        glyph->Layers().InvalidateInstance();
        changed.Add(glyph);
      } else if (states.Contains(gsAnchorChanged)) {
        changed.Add(glyph);
      }
      if (states.Contains(gsPropertyChanged) || states.Contains(gsTagChanged)) properties.Add(glyph);
    }
    if (layerStates.Contains(lsSelectionChanged) || states.Contains(gsAnchorSelectionChanged)) selection.Add(glyph);
  }

  TFontChangeStates fontStates;
  if (fHaveOptionsChanged) fontStates.Include(fsOptions);
  if (fHaveSettingsChanged) fontStates.Include(fsSettings);
  if (fHaveGlyphIndexesChanged) fontStates.Include(fsIndexes);
  if (fHaveEncodingChanged) fontStates.Include(fsEncoding);
  if (fHaveOpenTypeFeaturesChanged) fontStates.Include(fsOpenTypeFeatures);
  if (fHaveValidationChanged) fontStates.Include(fsValidation);
  // A change of masters or of axes is reported as a change of the settings too.
  if (fHaveMastersChanged) fontStates = fontStates | TFontChangeStates{fsMasters, fsSettings};
  if (fHaveAxesChanged) fontStates = fontStates | TFontChangeStates{fsAxes, fsSettings};
  if (!fontStates.Empty()) fEvents->DispatchFontChanged(fontStates);
  // Reset even when no event was sent. The glyph selection flag is not among these; it has its own
  // event at the end.
  fHaveOptionsChanged = fHaveSettingsChanged = fHaveGlyphIndexesChanged = fHaveEncodingChanged = false;
  fHaveOpenTypeFeaturesChanged = fHaveMastersChanged = fHaveAxesChanged = fHaveValidationChanged = false;

  if (inserted.Count() > 0) fEvents->DispatchGlyphsInserted(inserted);
  if (changed.Count() > 0) fEvents->DispatchGlyphsChanged(changed);
  if (properties.Count() > 0) fEvents->DispatchGlyphPropertiesChanged(properties);
  if (selection.Count() > 0) fEvents->DispatchGlyphOutlineSelectionChanged(selection);
  if (fHaveGlyphSelectionChanged) {
    fEvents->DispatchGlyphSyncSelection();
    fHaveGlyphSelectionChanged = false;
  }
}

void TFontContainer::OpenTypeFeaturesChanged() {
  fHaveOpenTypeFeaturesChanged = true;
  // The conditions of feature variations take part in the axis ranges, so a change of features can
  // widen or narrow an axis.
  AxesChanged();
}

void TFontContainer::GlyphIndexesChanged() {
  fDirtyGlyphIndexes = true;
  fHaveGlyphIndexesChanged = true;
  // In an update the flags are enough, as EndUpdate does the rest. Outside, the indexes are
  // renewed and the change is dispatched right away, with an empty list because nothing was
  // deleted.
  if (fUpdateCount != 0) return;
  UpdateIndexes();
  TGlyphListEx none(false);
  fEvents->BeginDispatch();
  try {
    DispatchChanges(none);
  } catch (...) {
    fEvents->EndDispatch();
    throw;
  }
  fEvents->EndDispatch();
}

// ---- axes, masters and instances

void TFontContainer::ForceDefaultInstance() {
  TFontMaster& master = fFontMasters->AddDefault();
  master.SetNameFromCoordinates();
  TVarInstance* instance = nullptr;
  // An instance already at the default master's coordinates is used again; otherwise one is added
  // at the axes' default coordinates.
  if (!fVarInstances->FindByCoordinates(master.Coordinates(), instance)) {
    instance = &fVarInstances->AddInstance();
    // The new instance is included only while no axis is in use.
    instance->fInclude = fVariationAxes->Used() == 0;
    instance->SubfamilyNameID = 17;
    instance->PostScriptNameID = 6;
    fVariationAxes->DefaultCoordinates(instance->fCoordinates);
  }
  instance->fSelected = true;
  fLayerInstance->SetLayer(&master);
}

TVarInstance* TFontContainer::GetDefaultVarInstance() const {
  TVarInstance* instance = nullptr;
  const TFontMaster* master = fFontMasters->DefaultMaster();
  if (master != nullptr && fVarInstances->FindByCoordinates(master->Coordinates(), instance)) return instance;
  // The result is not null: without a matching instance callers get the list's dummy, and what
  // they write goes there and not into an instance of the font.
  return &fVarInstances->Dummy();
}

void TFontContainer::InvalidateVariations() {
  fFontMasters->InvalidateInstance();
  // The glyphs' computed instances and compatibility results rest on the same axes and masters as
  // the font's, so both levels are dropped together.
  for (TGlyphContainer* glyph : *fGlyphs) {
    glyph->Layers().InvalidateInstance();
    glyph->Layers().InvalidateCompatibility();
  }
}

void TFontContainer::AxesChanged() {
  // Reported by the next dispatch; this method sends no event itself.
  fHaveAxesChanged = true;
  InvalidateVariations();
  UpdateAxesValues();
}

void TFontContainer::MastersChanged() {
  fHaveMastersChanged = true;
  // Points the shown layer at the default master, so that it does not go on referring to a master
  // that is no longer in the list.
  fLayerInstance->SetLayer(fFontMasters->DefaultMaster());
  InvalidateVariations();
  UpdateAxesValues();
}

void TFontContainer::MastersLocationChanged() {
  // Unlike MastersChanged, this raises no flag and leaves the shown layer alone: the masters are
  // the same and only their positions moved.
  InvalidateVariations();
  UpdateAxesValues();
}

// Derives each used axis's range from the ends of its value maps, the masters' positions and the
// feature conditions. Masters at user values 400 (the default) and 700 with a condition from 600
// to 900 give minimum 400, default 400 and maximum 900.
void TFontContainer::UpdateAxesValues() {
  fVariationAxes->RebuildIds();
  for (int32_t a = 0; a < fVariationAxes->Count(); ++a) {
    TVariationAxis& axis = fVariationAxes->Items(a);
    if (!axis.axisUsed) continue;
    bool empty = true;
    double minimum = 0;
    double maximum = 0;
    const auto widen = [&](double aValue) {
      // The first value sets both ends, so the initial zeros do not pull the range down to 0.
      minimum = empty ? aValue : std::min(minimum, aValue);
      maximum = empty ? aValue : std::max(maximum, aValue);
      empty = false;
    };
    if (axis.AxisValueMaps.Count() > 0) {
      widen(axis.AxisValueMaps.First().fromCoordinate);
      widen(axis.AxisValueMaps.Last().fromCoordinate);
    }
    const int32_t location = axis.LocationIndex();
    for (int32_t m = 0; m < fFontMasters->Count(); ++m) {
      const TFontMaster& master = fFontMasters->Items(m);
      // A master without a coordinate for this axis says nothing about its range.
      if (!master.Coordinates().ValidIndex(location)) continue;
      // Masters are placed in design coordinates, while the range is kept in user values, so the
      // position is converted first.
      const double value = axis.DesignSpaceToUser(master.Coordinates()[location]);
      widen(value);
      if (&master == fFontMasters->DefaultMaster()) axis.defaultValue = value;
    }
    // Without value maps and masters the axis keeps its former range; conditions only widen a
    // range and do not start one.
    if (empty) continue;
    // The feature variations' conditions on the axis widen the range.
    for (const TOpenTypeFeatureVariation* record : fFeatureSet->Variations())
      for (const TVarCondition* condition : record->Conditions()) {
        if (condition->Axis() != &axis) continue;
        widen(condition->Min());
        widen(condition->Max());
      }
    axis.minValue = minimum;
    axis.maxValue = maximum;
  }
  // Comes last, once the ranges and defaults are set: a tuple holds normalised positions, which
  // SlantData turns back with NormalizedToUser.
  for (int32_t m = 0; m < fFontMasters->Count(); ++m) fFontMasters->Items(m).RecalcTuple();
}

// ---- slant

TSlantData TFontContainer::SlantData(const TBaseLayer* aLayer) const {
  TSlantData result;
  // A null layer stands for the default master. Without any master the result keeps its initial
  // values.
  const TBaseLayer* layer = aLayer != nullptr ? aLayer : fFontMasters->DefaultMaster();
  if (layer == nullptr || fFontMasters->Count() == 0) return result;
  double angle = 0;
  {
    const std::unique_ptr<TMetricsInstance> metrics = fFontMasters->MetricsNeeded(*layer);
    // The offset comes from the layer's metrics in every case; only the angle can be replaced by
    // the axis below.
    result.SlantOffset = metrics->Metrics().CaretOffset();
    angle = metrics->MetricsEx().ItalicAngle();
  }
  TVariationAxis* slant = nullptr;
  // A used slant axis overrides the italic angle, provided the layer's tuple has a position for
  // it.
  if (fVariationAxes->FindUsedByTag(TTag("slnt"), slant)) {
    const int32_t location = slant->LocationIndex();
    if (location >= 0 && location < layer->Tuple().Count()) angle = slant->NormalizedToUser(layer->Tuple()[location]);
  }
  // Limits the slant to 60 degrees either way: 75 becomes 60.
  result.SlantAngle = std::clamp(angle, -60.0, 60.0);
  return result;
}

// ---- composites, attachment and usage

void TFontContainer::MoveCompositeMembers(const TGlyphContainer* aGlyph, double aDiffX) {
  for (TGlyphContainer* glyph : *fGlyphs) {
    // The glyph itself is left out; the main outlines of the others are asked to shift their uses
    // of it, horizontally only.
    if (glyph == aGlyph) continue;
    if (TOutlineBase* outline = glyph->MainOutline()) outline->MoveGlyph(aGlyph, aDiffX, 0);
  }
}

void TFontContainer::ProcessAutoAttach() {
  // Starts from a clean slate: anchor flags are cleared, and every glyph is marked changing and
  // loses its processed marks. LinkedMetricsPasses relies on those changing marks.
  fFeatureSet->Anchors().ClearInternalFlags();
  for (TGlyphContainer* glyph : *fGlyphs)
    glyph->DoStateChange({gsChanging}, {gsAutoAttachProcessed, gsProcessedLinkedMetrics});
  // Attachment and linked metrics may look up glyphs by name; the index spares a scan of the list
  // per lookup. It is closed on failure too, or it would stay in force.
  BeginFastGlyphNameSearch();
  try {
    for (TGlyphContainer* glyph : *fGlyphs)
      if (glyph->AutoAttach()) glyph->DoPositionGlyphMembers();
    // Runs after the members were positioned, and only if the font updates linked metrics by
    // itself.
    if (fAutoUpdateLinkedMetrics) LinkedMetricsPasses();
  } catch (...) {
    EndFastGlyphNameSearch();
    throw;
  }
  EndFastGlyphNameSearch();
}

// A changing glyph waits until nothing it depends on is changing any more:
// members are done before the composites that use them. Glyphs in a
// dependency cycle stay changing.
void TFontContainer::LinkedMetricsPasses() {
  // With C using B and B using A, listed as C, B, A, the first pass settles A, the second B and
  // the third C; a fourth finds nothing and ends the loop. Listed as A, B, C, one pass settles all
  // three.
  bool processed = true;
  while (processed) {
    processed = false;
    for (TGlyphContainer* glyph : *fGlyphs) {
      if (!glyph->States().Contains(gsChanging)) continue;
      if (glyph->Layers().HasChangingDependancy().Contains(gsChanging)) continue;
      glyph->UpdateLinkedMetrics(glyph->HasMemberChanges());
      glyph->MarkChanged();
      processed = true;
    }
  }
}

void TFontContainer::InitOTTypeCalc(bool aRecalcOTType) {
  BeginFastGlyphNameSearch();
  try {
    for (TGlyphContainer* glyph : *fGlyphs) glyph->InitOTTypeCalc(aRecalcOTType);
  } catch (...) {
    EndFastGlyphNameSearch();
    throw;
  }
  EndFastGlyphNameSearch();
}

void TFontContainer::UpdateUsageFlags(bool aRecalcOTType) {
  fFeatureSet->MarkGlyphFlags(aRecalcOTType);
  UpdateGlyphMemberFlags();
}

void TFontContainer::UpdateGlyphMemberFlags() {
  // Cleared for all glyphs before any is set again, so that a glyph no longer used as a member
  // loses its flag. Clearing inside the next loop would wipe flags just set by earlier glyphs.
  ClearFlags({gfIsCompositeGlyphMember, gfIsColorGlyphMember, gfUVS});
  for (TGlyphContainer* glyph : *fGlyphs) glyph->UpdateGlyphMemberFlags();
  for (int32_t i = 0; i < fUniVarSequences->Count(); ++i)
    if (TGlyphContainer* glyph = fUniVarSequences->Items(i).Glyph) glyph->DoFlagChange({gfUVS}, {});
}

}  // namespace quillane
