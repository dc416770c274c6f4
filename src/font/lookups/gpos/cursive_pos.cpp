/*
 * Reads, writes and applies cursive attachment, which joins the exit anchor of one glyph to the
 * entry anchor of the next. Exit glyphs are kept in fBases and entry glyphs in fMarks, while the
 * anchors themselves live in the feature set under an anchor class, so a subtable is the two lists
 * plus that class. Loading settles which class holds the anchors; saving and shaping reach them
 * through AnchorClass(). Shaping tests glyphs against a cached index of both lists, which is
 * checked again when the lookup pass changes and rebuilt if the lists did.
 */
#include "font/lookups/gpos/cursive_pos.h"

#include <cassert>
#include <memory>
#include <vector>

#include "font/glyph/anchor_classes.h"
#include "font/glyph/anchor_layers.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/context/glyph_keyed_index.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/shaping/script_segment.h"
#include "font/lookups/io/reading_limit.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/project_streams.h"

namespace quillane {

namespace {

// A glyph and the side (entry or exit) a cursive subtable read an anchor of.
struct TCursiveReadSide {
  TGlyphContainer* Glyph;
  bool Entry;
};

// The same masters in the same order, with the same anchors.
bool CursiveSetsAgree(const TVarAnchorSet& aOne, const TVarAnchorSet& aOther) {
  const TVarAnchorLayers& one = aOne.AnchorsLayers();
  const TVarAnchorLayers& other = aOther.AnchorsLayers();
  if (!one.SameEx(other)) return false;
  for (int32_t i = 0; i < one.Count(); ++i)
    if (one.Items(i).Master() != other.Items(i).Master()) return false;
  return true;
}

// Whether the class gives none of the glyphs other anchors on its side than
// aRead does.
bool CursiveClassAgrees(const TGlyphAnchors& aAnchors, const TAnchorClass* aClass, const TAnchorClass* aRead,
                        const std::vector<TCursiveReadSide>& aSides) {
  for (const TCursiveReadSide& side : aSides) {
    // Each comparison counts against the reading limit, since the work grows with the number of
    // glyph sides times the number of cursive classes.
    TLayoutReadingLimit::Take(1);
    const TVarAnchorSet* theirs = aAnchors.FindAnchorSet(side.Glyph, aClass, side.Entry);
    // A side the class has no anchors for is no conflict; the loader can move the read set there.
    if (theirs == nullptr) continue;
    const TVarAnchorSet* ours = aAnchors.FindAnchorSet(side.Glyph, aRead, side.Entry);
    if (ours == nullptr || !CursiveSetsAgree(*ours, *theirs)) return false;
  }
  return true;
}

// Removes the sets of aRead from the glyphs.
void DropCursiveReadSets(TGlyphAnchors& aAnchors, const TAnchorClass* aRead,
                         const std::vector<TCursiveReadSide>& aSides) {
  for (const TCursiveReadSide& side : aSides) {
    TVarAnchorSetList* sets = nullptr;
    // The glyph's other sets stay, as they may belong to other subtables.
    if (aAnchors.FindByGlyph(side.Glyph, sets)) sets->DeleteClassReferences(aRead);
  }
}

}  // namespace

TAnchorClass* TGPOSCursiveLookupSub::AnchorClass() const {
  // A null field stands for the entry/exit class, so callers go through this method and do not
  // read the field.
  return fAnchorClass != nullptr ? fAnchorClass : FeatureSet()->AnchorClasses().EntryExitClass();
}

void TGPOSCursiveLookupSub::SetAnchorClass(TAnchorClass* aValue) {
  // Null, a class that is not cursive and the class with id -1 are all stored as null, which
  // leaves one form for the default.
  fAnchorClass = aValue != nullptr && aValue->IsCursive() && aValue->Id() != -1 ? aValue : nullptr;
}

void TGPOSCursiveLookupSub::LoadFromFontStream(TStream& aStream) {
  const int64_t start = aStream.Position();
  if (ReadUInt16BE(aStream) != 1) return;
  const uint16_t coverageOffset = ReadUInt16BE(aStream);
  const int32_t count = ReadUInt16BE(aStream);
  TOpenTypeCoverageTable coverage(FeatureSet());
  ReadCoverageAt(aStream, start + coverageOffset, coverage);
  // Records carry no glyph; record i belongs to coverage entry i, so the counts have to match.
  if (count != coverage.Count())
    RaiseError("Expecting coverage table to be the same size as number of EntryExit records");
  // The records start after three 16-bit fields and take four bytes each: three records need 12
  // bytes from start + 6. This is checked before the anchor class is created, so a failure here
  // has nothing to undo.
  CheckWithin(aStream, start + 6, 4 * static_cast<int64_t>(count), "EntryExit records");
  // Read into a class of their own first: another cursive subtable may have
  // given a glyph other anchors, and shaping applies each subtable's.
  TAnchorClassList& classes = FeatureSet()->AnchorClasses();
  TGlyphAnchors& anchors = FeatureSet()->Anchors();
  // Taken before the new class is made, this is both the count to trim back to and the end of the
  // search for an agreeing class.
  const int32_t readIndex = classes.CursiveClassCount();
  TAnchorClass* read = classes.CreateCursiveClass();
  std::vector<TCursiveReadSide> sides;
  try {
    for (int32_t i = 0; i < count; ++i) {
      aStream.SetPosition(start + 6 + 4 * static_cast<int64_t>(i));
      const uint16_t entry = ReadUInt16BE(aStream);
      const uint16_t exit = ReadUInt16BE(aStream);
      // A glyph with neither anchor enters neither list.
      if (entry == 0 && exit == 0) continue;
      TGlyphClass* single = ReadSingleClass(coverage[i]);
      if (entry != 0) {
        aStream.SetPosition(start + entry);
        // The side is noted before its anchor is read, so that if ReadAnchor raises, the handler
        // below also visits this glyph.
        sides.push_back({single->PrimaryGlyph(), true});
        ReadAnchor(aStream, single->PrimaryGlyph(), read, true);
        fMarks.Add(single);
      }
      if (exit != 0) {
        aStream.SetPosition(start + exit);
        sides.push_back({single->PrimaryGlyph(), false});
        ReadAnchor(aStream, single->PrimaryGlyph(), read, false);
        fBases.Add(single);
      }
    }
    // The first class that agrees takes the anchors it lacks; the read
    // class stays only when none does.
    for (int32_t c = -1; c < readIndex; ++c) {
      // c = -1: the entry/exit class, id -1; else the further class c.
      TAnchorClass* candidate = classes.FindClassByIndex(-2 - c);
      // With readIndex 2, c runs over -1, 0 and 1 and the ids tried are -1, -2 and -3; the class
      // just read is not compared with itself.
      if (!CursiveClassAgrees(anchors, candidate, read, sides)) continue;
      for (const TCursiveReadSide& side : sides) {
        TVarAnchorSet* ours = anchors.FindAnchorSet(side.Glyph, read, side.Entry);
        // Only sides the candidate lacks are moved to it. Where it already has a set, that set
        // agrees with the read one, and the read copy is dropped next.
        if (ours != nullptr && anchors.FindAnchorSet(side.Glyph, candidate, side.Entry) == nullptr)
          ours->SetAnchorClass(candidate);
      }
      // This must come after the move, which takes the needed sets out of the read class, and
      // before the trim, so that no glyph still refers to the class when the list is cut back.
      DropCursiveReadSets(anchors, read, sides);
      classes.TrimCursiveClasses(readIndex);
      SetAnchorClass(candidate);
      return;
    }
  } catch (...) {
    // The same undo order as above: first the glyphs' references, then the class.
    DropCursiveReadSets(anchors, read, sides);
    classes.TrimCursiveClasses(readIndex);
    throw;
  }
  // No earlier class agreed on all sides, so the subtable keeps the class it was read into.
  SetAnchorClass(read);
}

void TGPOSCursiveLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
  const int64_t start = aStream.Position();
  aOptimizer.SetSubOffset(start);
  TGlyphClass exits(FeatureSet(), gcsAuto);
  TGlyphClass entries(FeatureSet(), gcsAuto);
  fBases.GetFlatClass(exits, true);
  fMarks.GetFlatClass(entries, true);
  TGlyphClass all(FeatureSet(), gcsAuto);
  // A glyph on both sides is added once, so it gets one coverage entry and one record.
  all.AddUniqueByClass(exits);
  all.AddUniqueByClass(entries);
  // The records below follow this list and the coverage is built from it, so it must be sorted
  // before either and left unchanged after.
  all.SortByGlyphId();
  TOpenTypeCoverageTable coverage(FeatureSet());
  all.BuildCoverageTable(coverage);

  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, aOptimizer.OptStoreCoverage(aStream, aStream.Position(), ofuint16, coverage));
  WriteUInt16BE(aStream, all.Glyphs().Count());
  const TAnchorClass* anchorClass = AnchorClass();
  for (int32_t i = 0; i < all.Glyphs().Count(); ++i) {
    const TGlyphContainer* glyph = all.Glyphs().Items(i);
    // The entry offset comes before the exit offset, the order in which the loader reads them.
    for (const bool entrySide : {true, false}) {
      // The lists decide, not the anchors: a glyph listed only in fMarks gets an entry offset and
      // then 0, even if it has an exit anchor.
      const bool listed = (entrySide ? entries : exits).Glyphs().Contains(glyph);
      const int64_t field = aStream.Position();
      WriteUInt16BE(aStream, listed ? aOptimizer.OptStoreAnchorEx(aStream, field, ofuint16, *FeatureSet(), glyph,
                                                                  anchorClass, entrySide, 0, true)
                                    : 0);
    }
  }
}

bool TGPOSCursiveLookupSub::Matches(const TAbstractFeatureSetLookupSub& aSubTable) const {
  if (&aSubTable == this) return false;
  const auto* other = dynamic_cast<const TGPOSCursiveLookupSub*>(&aSubTable);
  // Comparing through AnchorClass() makes two subtables without a class of their own agree.
  return other != nullptr && Parent()->LookupKind() == other->Parent()->LookupKind() &&
         fBases.Matches(other->fBases) && fMarks.Matches(other->fMarks) && AnchorClass() == other->AnchorClass();
}

void TGPOSCursiveLookupSub::AssignLL14(const TAbstractFeatureSetObject& aSource) {
  TGPOSXXXLookupSub::AssignLL14(aSource);
  const TAnchorClass* source = static_cast<const TGPOSCursiveLookupSub&>(aSource).AnchorClass();
  // The class is found again by id in this object's own feature set, as the source's pointer may
  // belong to another set.
  SetAnchorClass(FeatureSet()->AnchorClasses().FindClassByIndex(source->Id()));
}

void TGPOSCursiveLookupSub::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  TGPOSXXXLookupSub::LoadFromProjectStreamLL13(aStream, aVersion);
  // Older projects hold no id, and null makes them use the entry/exit class.
  fAnchorClass = nullptr;
  if (aVersion < kCursiveClassesProjectVersion) return;
  NeedStreamBytes(aStream, 4);
  const int32_t id = ReadInt32(aStream);
  // A listed class is no cursive class.
  if (id < 0) SetAnchorClass(FeatureSet()->AnchorClasses().FindClassByIndex(id));
}

void TGPOSCursiveLookupSub::SaveToProjectStreamLL14(TStream& aStream) {
  TGPOSXXXLookupSub::SaveToProjectStreamLL14(aStream);
  // The version test has to match the loader's. The id is written for the default class too, so
  // the four bytes the loader asks for are present.
  if (FeatureSet()->ProjectFormVersion() >= kCursiveClassesProjectVersion) WriteInt32(aStream, AnchorClass()->Id());
}

// Reports the anchors this subtable uses: entry anchors for the glyphs in fMarks, exit anchors for
// those in fBases. Sides that are not listed are not reported.
void TGPOSCursiveLookupSub::ReferenceAnchors() {
  TGlyphAnchors& anchors = FeatureSet()->Anchors();
  const TAnchorClass* anchorClass = AnchorClass();
  for (const bool entrySide : {true, false}) {
    const TGlyphClassReferenceList& list = entrySide ? fMarks : fBases;
    for (int32_t c = 0; c < list.Count(); ++c)
      for (int32_t g = 0; g < list.Items(c)->Glyphs().Count(); ++g)
        anchors.ReferenceAnchor(list.Items(c)->Glyphs().Items(g), anchorClass, entrySide, 0);
  }
}

// A snapshot of both class lists together with the lookup structures made from it. The copies let
// UpToDate find a change by comparing contents, without the classes having to know about the
// index.
struct TGPOSCursiveLookupSub::TCursiveGlyphIndex {
  // ---- made from: the classes of each side and their glyphs
  std::vector<const TGlyphClass*> Classes[2];
  // Glyphs[side][k] is what Classes[side][k] held at build time; a null class gets an empty entry
  // to keep the positions aligned.
  std::vector<std::vector<const TGlyphContainer*>> Glyphs[2];
  // The lookup pass in which it was last found up to date (0: none), and
  // the layout model's generation then.
  uint64_t CheckedPass = 0;
  uint64_t CheckedEdits = 0;

  // ---- the index: [0] exit glyphs (fBases), [1] entry glyphs (fMarks)
  TGlyphKeyedIndex<uint8_t> Holds[2];
  // In list order; a glyph that is in two entry classes appears twice.
  std::vector<const TGlyphContainer*> EntryGlyphs;

  static bool SideUpToDate(const TGlyphClassReferenceList& aList, const std::vector<const TGlyphClass*>& aClasses,
                           const std::vector<std::vector<const TGlyphContainer*>>& aGlyphs) {
    if (static_cast<size_t>(aList.Count()) != aClasses.size()) return false;
    for (int32_t i = 0; i < aList.Count(); ++i) {
      const size_t k = static_cast<size_t>(i);
      // Classes are compared by pointer and in order, so reordering the list also causes a
      // rebuild.
      if (aList.Items(i) != aClasses[k]) return false;
      if (aClasses[k] != nullptr && !GlyphsStillAre(aClasses[k]->Glyphs(), aGlyphs[k])) return false;
    }
    return true;
  }
  bool UpToDate(const TGlyphClassReferenceList& aBases, const TGlyphClassReferenceList& aMarks) const {
    return SideUpToDate(aBases, Classes[0], Glyphs[0]) && SideUpToDate(aMarks, Classes[1], Glyphs[1]);
  }
  // Appends to the vectors, so it is meant for a freshly made object.
  void Build(const TGlyphClassReferenceList& aBases, const TGlyphClassReferenceList& aMarks) {
    for (int32_t side = 0; side < 2; ++side) {
      const TGlyphClassReferenceList& list = side == 0 ? aBases : aMarks;
      std::vector<TGlyphKeyedIndex<uint8_t>::TEntry> entries;
      for (int32_t i = 0; i < list.Count(); ++i) {
        const TGlyphClass* glyphClass = list.Items(i);
        Classes[side].push_back(glyphClass);
        std::vector<const TGlyphContainer*> copy;
        if (glyphClass != nullptr) {
          const TGlyphContainerList& glyphs = glyphClass->Glyphs();
          for (int32_t g = 0; g < glyphs.Count(); ++g) {
            copy.push_back(glyphs.Items(g));
            entries.emplace_back(glyphs.Items(g), uint8_t{1});
            if (side == 1) EntryGlyphs.push_back(glyphs.Items(g));
          }
        }
        Glyphs[side].push_back(std::move(copy));
      }
      Holds[side].Assign(std::move(entries));
    }
  }
};

// Finds the cheapest proof that the index is current. The same nonzero pass returns at once; an
// unchanged edit generation is trusted next; only after an edit are the lists compared, and only a
// real difference leads to a rebuild.
std::shared_ptr<const TGPOSCursiveLookupSub::TCursiveGlyphIndex> TGPOSCursiveLookupSub::GlyphIndex(
    const TScriptSegment& aSegment) {
  const uint64_t pass = aSegment.LookupPass();
  if (fGlyphIndex != nullptr && pass != 0 && fGlyphIndex->CheckedPass == pass) return fGlyphIndex;
  TEditGeneration& generation = FeatureSet()->LayoutGeneration();
  const uint64_t edits = generation.Value();
  // Debug builds compare the lists even when the generation is unchanged, to catch an edit that
  // did not raise it.
  assert((fGlyphIndex == nullptr || fGlyphIndex->CheckedEdits != edits || fGlyphIndex->UpToDate(fBases, fMarks)) &&
         "an edit of the classes was not counted");
  if (fGlyphIndex == nullptr || (fGlyphIndex->CheckedEdits != edits && !fGlyphIndex->UpToDate(fBases, fMarks))) {
    assert(!generation.UsedByAnotherThread() && "a cursive index was built while another thread shapes");
    // A new object replaces the old one and is not refilled, so a caller still holding the old
    // pointer keeps a complete index.
    fGlyphIndex = std::make_shared<TCursiveGlyphIndex>();
    fGlyphIndex->Build(fBases, fMarks);
  }
  // An index that was kept is stamped as well, which spares later calls in this pass the
  // comparison.
  fGlyphIndex->CheckedPass = pass;
  fGlyphIndex->CheckedEdits = edits;
  return fGlyphIndex;
}

std::shared_ptr<const void> TGPOSCursiveLookupSub::StartGlyphs(const TScriptSegment& aSegment,
                                                              std::vector<const TGlyphContainer*>* aGlyphs) {
  std::shared_ptr<const TCursiveGlyphIndex> index = GlyphIndex(aSegment);
  // Only entry glyphs are offered, because ApplyAt is called at the entry glyph and looks back for
  // the exit glyph.
  if (aGlyphs != nullptr) aGlyphs->insert(aGlyphs->end(), index->EntryGlyphs.begin(), index->EntryGlyphs.end());
  // The returned pointer keeps this index alive for as long as the caller holds it.
  return index;
}

bool TGPOSCursiveLookupSub::ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t /*aAlternateIndex*/) {
  // The first glyph of a run has nothing before it to attach to.
  if (aSegment.AtBreakPoint() || aRunIndex <= 0) return false;
  // Both glyphs must be listed, the entry glyph on the mark side and the
  // exit glyph on the base side; most glyphs of a run are not the first.
  const uint64_t pass = aSegment.LookupPass();
  // The repeated pass test avoids copying a shared pointer per glyph. In the other branch the
  // temporary pointer ends with the statement, but fGlyphIndex still owns the object, so the
  // reference stays valid.
  const TCursiveGlyphIndex& index = fGlyphIndex != nullptr && pass != 0 && fGlyphIndex->CheckedPass == pass
                                        ? *fGlyphIndex
                                        : *GlyphIndex(aSegment);
  // Tested before the backward search, so glyphs that cannot be an entry cost one lookup.
  if (aSegment.ValidIndex(aRunIndex) && index.Holds[1].Find(aSegment.GlyphAt(aRunIndex)) == nullptr) return false;
  const TAbstractFeatureSetLookup& lookup = *Parent();
  // The search depends on the lookup's flags and filter class, so the glyph found need not be at
  // aRunIndex - 1.
  const int32_t previous = aSegment.GetPrecedingBaseGlyph(aRunIndex, lookup.Flags(), lookup.FilterClass(), 7);
  if (previous < 0) return false;
  TGlyphContainer* exitGlyph = aSegment.GlyphAt(previous);
  TGlyphContainer* entryGlyph = aSegment.GlyphAt(aRunIndex);
  if (index.Holds[0].Find(exitGlyph) == nullptr || index.Holds[1].Find(entryGlyph) == nullptr) return false;
  TBaseLayer& layer = aSegment.ShapingLayer();
  const TGlyphAnchors& anchors = FeatureSet()->Anchors();
  const TAnchorClass* anchorClass = AnchorClass();
  // The boolean picks the side: false asks for the exit anchors, true for the entry anchors.
  const auto exitAnchors = anchors.InstanceNeededEx(exitGlyph, anchorClass, false, layer);
  const auto entryAnchors = anchors.InstanceNeededEx(entryGlyph, anchorClass, true, layer);
  // The exit glyph takes the first position and the entry glyph the second. Flag bit 0x0001 is
  // OpenType's right-to-left flag, which applies to cursive attachment.
  aSegment.StoreMark(previous, aRunIndex, nullptr, nullptr, exitGlyph, entryGlyph, 0,
                     ValidAnchorOf(*exitAnchors, 0), ValidAnchorOf(*entryAnchors, 0), true,
                     (lookup.Flags() & 0x0001) != 0);
  return true;
}

}  // namespace quillane
