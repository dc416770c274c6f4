// The whole-set copy, the comparison, the project forms of the layout
// model (three readers for the generations of the frame) and its undo data.
#include <array>
#include <functional>
#include <vector>

#include "font/glyph/anchor_classes.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/feature_variations.h"
#include "font/layout/model/features.h"
#include "font/primitives/geometry.h"
#include "font/variation/variation_axes.h"
#include "font/layout/model/glyph_class.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/project_streams.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace quillane {

namespace {

// Copies, stores, compares and restores a feature set by handing each of its lists to that list's
// own routine. SaveSection and LoadSection map a section number to that routine; the project
// writers, the two later readers and the comparison go through them. RebuildIds runs before the
// set is copied, compared or written to a project stream, because references travel as ids. The
// copy and the project readers sit between BeginUpdate and EndUpdate, also when they throw.
// SplitOverlappingVariations stands apart: it cuts variation records at each other's axis limits,
// then joins those whose conditions match.
constexpr int32_t kFeatureProjectVersion = 12;
// The form of a set with further cursive classes.
constexpr int32_t kCursiveClassesVersion = kCursiveClassesProjectVersion;
// The one version that stores the sections back to back without an offset table; 2 to 10 go to the
// LL13 reader.
constexpr int32_t kProjectVersionLL14 = 11;
constexpr int32_t kOldestProjectVersion = 2;
// First version of the LL13 form that carries feature parameters: a version 8 stream ends with the
// scripts, a version 9 stream goes on.
constexpr int32_t kOldParamsVersion = 9;

// The sections of the frame, in stored order.
enum TFeatureProjectSection : int32_t {
  // The values are stored layout: they index the offset table and give the order of the form
  // without one, so moving or inserting a section breaks existing projects.
  psAnchorClasses,
  psAnchors,
  psGlyphClasses,
  psLookups,
  psFeatures,
  psScripts,
  psFeatureParams,
  psVariations,
  // Sizes the offset table: 8 entries of 4 bytes, 32 bytes in all.
  psCount
};

}  // namespace

void TOpenTypeFeatureSet::AssignLL14(const TOpenTypeFeatureSet& aSource) {
  // CopyFrom clears the target first, so copying a set onto itself would empty it.
  if (&aSource == this) return;
  CopyFrom(aSource, false);
}

// Only anchor classes and anchors are merged; the other lists of this set are replaced by the
// source's, just as in AssignLL14.
void TOpenTypeFeatureSet::Merge(const TOpenTypeFeatureSet& aSource) {
  if (&aSource == this) return;
  CopyFrom(aSource, true);
}

void TOpenTypeFeatureSet::CopyFrom(const TOpenTypeFeatureSet& aSource, bool aMergeAnchors) {
  BeginUpdate();
  try {
    // The copies re-bind their references by id, so the source's ids must
    // be its list positions.
    const_cast<TOpenTypeFeatureSet&>(aSource).RebuildIds();
    // Emptied first: the attach and filter class lists and the
    // variation-only features would otherwise keep pointing at freed
    // classes and lookups. None of them is copied. Merged anchors keep
    // this set's anchor classes and anchors.
    Clear(!aMergeAnchors);
    // Objects are copied before anything that refers to them by id.
    if (aMergeAnchors)
      fAnchorClasses->Merge(*aSource.fAnchorClasses);
    else
      fAnchorClasses->Assign(*aSource.fAnchorClasses);
    fGlyphClasses->Assign(*aSource.fGlyphClasses);
    fLookups->Assign(*aSource.fLookups);
    fFeatures->Assign(*aSource.fFeatures);
    fScripts->Assign(*aSource.fScripts);
    fFeatureParams->Assign(*aSource.fFeatureParams);
    fVariations->Assign(*aSource.fVariations);
    if (aMergeAnchors)
      fAnchors->Merge(*aSource.fAnchors);
    else
      fAnchors->Assign(*aSource.fAnchors);
  } catch (...) {
    // Balances BeginUpdate before the exception goes on. The set has been cleared by then and may
    // hold only part of the source.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---- project forms

namespace {

// Writes one section of the set.
void SaveSection(TOpenTypeFeatureSet& aSet, int32_t aSection, TStream& aStream) {
  switch (aSection) {
    case psAnchorClasses:
      aSet.AnchorClasses().SaveToStreamLL14(aStream);
      // Follows the same test that picks the version number in SaveToProjectStreamEx, so the
      // stored number tells the reader whether this extra block is there.
      if (aSet.ProjectFormVersion() >= kCursiveClassesVersion) aSet.AnchorClasses().SaveCursiveClasses(aStream);
      break;
    case psAnchors:
      aSet.Anchors().SaveToProjectStream(aStream);
      break;
    case psGlyphClasses:
      aSet.GlyphClasses().SaveToProjectStream(aStream);
      break;
    case psLookups:
      aSet.Lookups().SaveToProjectStream(aStream);
      break;
    case psFeatures:
      aSet.Features().SaveToProjectStream(aStream);
      break;
    case psScripts:
      aSet.Scripts().SaveToProjectStream(aStream);
      break;
    case psFeatureParams:
      aSet.FeatureParams().SaveToProjectStream(aStream);
      break;
    case psVariations:
      aSet.Variations().SaveToProjectStream(aStream);
      break;
    default:
      break;
  }
}

// Must read exactly what SaveSection wrote for the same section: in the form without offsets, the
// next section starts wherever this one stops reading.
void LoadSection(TOpenTypeFeatureSet& aSet, int32_t aSection, TStream& aStream, int32_t aVersion) {
  switch (aSection) {
    case psAnchorClasses:
      aSet.AnchorClasses().LoadFromStreamLL14(aStream);
      // The version from the stream decides here, not ProjectFormVersion, which depends on the
      // cursive classes still to be loaded.
      if (aVersion >= kCursiveClassesVersion) aSet.AnchorClasses().LoadCursiveClasses(aStream);
      break;
    case psAnchors:
      aSet.Anchors().LoadFromStreamLL14(aStream);
      break;
    case psGlyphClasses:
      aSet.GlyphClasses().LoadFromProjectStream(aStream, aVersion);
      break;
    case psLookups:
      aSet.Lookups().LoadFromProjectStream(aStream, aVersion);
      break;
    case psFeatures:
      aSet.Features().LoadFromProjectStream(aStream, aVersion);
      break;
    case psScripts:
      aSet.Scripts().LoadFromProjectStream(aStream, aVersion);
      break;
    case psFeatureParams:
      aSet.FeatureParams().LoadFromProjectStream(aStream);
      break;
    case psVariations:
      aSet.Variations().LoadFromProjectStream(aStream, aVersion);
      break;
    default:
      break;
  }
}

// Whether the current form writes the section: only lists with content,
// the feature parameters always.
bool SectionWritten(const TOpenTypeFeatureSet& aSet, int32_t aSection) {
  switch (aSection) {
    case psAnchorClasses:
      // Cursive classes alone are enough: without the second test a set that has no other anchor
      // classes would lose them on saving.
      return aSet.AnchorClasses().Count() > 0 || aSet.AnchorClasses().CursiveClassCount() > 0;
    case psAnchors:
      return aSet.Anchors().Count() > 0;
    case psGlyphClasses:
      return aSet.GlyphClasses().ItemCount() > 0;
    case psLookups:
      return aSet.Lookups().Count() > 0;
    case psFeatures:
      return aSet.Features().Count() > 0;
    case psScripts:
      return aSet.Scripts().Count() > 0;
    case psVariations:
      return aSet.Variations().Count() > 0;
    default:
      // Reached by psFeatureParams, the section without a content test.
      return true;
  }
}

}  // namespace

// Sets without cursive classes keep the number 12, so the higher one appears only where the extra
// block is really stored.
int32_t TOpenTypeFeatureSet::ProjectFormVersion() const {
  return fAnchorClasses->CursiveClassCount() > 0 ? kCursiveClassesVersion : kFeatureProjectVersion;
}

void TOpenTypeFeatureSet::SaveToProjectStreamEx(TStream& aStream) {
  WriteInt32(aStream, ProjectFormVersion());
  SaveToProjectStreamRecent(aStream);
}

void TOpenTypeFeatureSet::SaveToProjectStreamRecent(TStream& aStream) {
  RebuildIds();
  // Offsets count from the start of the table, after the version number, so the form can lie
  // anywhere inside a larger stream.
  const int64_t base = aStream.Position();
  std::array<int32_t, psCount> offsets{};
  // Reserves the table with zeros; the real values are known only after the sections are written.
  // The first section written therefore gets offset 32, which leaves 0 free to mean "not stored".
  for (int32_t offset : offsets) WriteInt32(aStream, offset);
  for (int32_t section = 0; section < psCount; ++section) {
    if (!SectionWritten(*this, section)) continue;
    offsets[static_cast<size_t>(section)] = static_cast<int32_t>(aStream.Position() - base);
    SaveSection(*this, section, aStream);
  }
  const int64_t end = aStream.Position();
  // Goes back to fill in the table, then returns to the end so that the caller can go on writing
  // behind the set. The stream must allow seeking.
  aStream.SetPosition(base);
  for (int32_t offset : offsets) WriteInt32(aStream, offset);
  aStream.SetPosition(end);
}

// Writes neither a version nor offsets, and empty sections too: the layout
// LoadFromProjectStreamLL14 walks through, which cannot skip any.
void TOpenTypeFeatureSet::SaveToProjectStream(TStream& aStream) {
  RebuildIds();
  for (int32_t section = 0; section < psCount; ++section) SaveSection(*this, section, aStream);
}

// The version selects the reader: 7 goes to LL13, 11 to LL14, 12 to the form with offsets. An
// unknown number throws before anything in the set is touched.
void TOpenTypeFeatureSet::LoadFromProjectStreamEx(TStream& aStream) {
  NeedStreamBytes(aStream, 4);
  const int32_t version = ReadInt32(aStream);
  if (version >= kOldestProjectVersion && version < kProjectVersionLL14)
    LoadFromProjectStreamLL13(aStream, version);
  else if (version == kProjectVersionLL14)
    LoadFromProjectStreamLL14(aStream, version);
  else if (version == kFeatureProjectVersion || version == kCursiveClassesVersion)
    LoadFromProjectStreamRecent(aStream, version);
  else
    throw EFeatureSetException(Format("Unsupported OpenType feature format %.8x", {version}));
}

// This form has no sections for anchors, anchor classes or variations, and its order is fixed by
// these calls rather than by the section enum.
void TOpenTypeFeatureSet::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  BeginUpdate();
  try {
    fGlyphClasses->LoadFromProjectStream(aStream, aVersion);
    fLookups->LoadFromProjectStream(aStream, aVersion);
    fFeatures->LoadFromProjectStream(aStream, aVersion);
    fScripts->LoadFromProjectStream(aStream, aVersion);
    if (aVersion >= kOldParamsVersion) fFeatureParams->LoadFromProjectStreamLL13(aStream);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TOpenTypeFeatureSet::LoadFromProjectStreamLL14(TStream& aStream, int32_t aVersion) {
  BeginUpdate();
  try {
    // References are resolved against lists loaded earlier, so nothing of the former content may
    // remain.
    Clear(true);
    for (int32_t section = 0; section < psCount; ++section) LoadSection(*this, section, aStream, aVersion);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TOpenTypeFeatureSet::LoadFromProjectStreamRecent(TStream& aStream, int32_t aVersion) {
  const int64_t base = aStream.Position();
  NeedStreamBytes(aStream, 4 * psCount);
  std::array<int32_t, psCount> offsets{};
  for (int32_t& offset : offsets) offset = ReadInt32(aStream);
  // The whole table is checked before Clear, so an offset past the end of the stream leaves the
  // set as it was. An error inside a section comes later and leaves it partly loaded.
  for (int32_t offset : offsets)
    if (offset > 0 && base + offset > aStream.Size()) throw EReadError("Stream read error");
  BeginUpdate();
  try {
    Clear(true);
    for (int32_t section = 0; section < psCount; ++section) {
      const int32_t offset = offsets[static_cast<size_t>(section)];
      // Sections that were empty on saving have offset 0 and stay as Clear left them.
      if (offset <= 0) continue;
      // Each section is found by its own offset, so it does not matter where the reader of the
      // previous one stopped.
      aStream.SetPosition(base + offset);
      LoadSection(*this, section, aStream, aVersion);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---- comparison

bool TOpenTypeFeatureSet::EqualContent(TOpenTypeFeatureSet& aSource) {
  RebuildIds();
  aSource.RebuildIds();
  // Each section fills fresh streams, so the order has no effect on the result, only on how soon a
  // difference ends the comparison.
  static constexpr std::array<int32_t, psCount> kOrder = {psAnchorClasses, psAnchors,       psGlyphClasses,
                                                          psFeatures,      psScripts,       psFeatureParams,
                                                          psVariations,    psLookups};
  for (int32_t section : kOrder) {
    TMemoryStream theirs;
    TMemoryStream ours;
    SaveSection(aSource, section, theirs);
    SaveSection(*this, section, ours);
    if (!SameStreamContent(theirs, ours)) return false;
  }
  return true;
}

// ---- undo data

void TOpenTypeFeatureSet::SaveToUndoStream(TStream& aStream) {
  PrepareForGlyphDeletion();
  fGlyphClasses->SaveToUndoStream(aStream);
  // No lookup count is written here. Loading walks the current list, so the set must then hold the
  // same lookups in the same order as now.
  for (TAbstractFeatureSetLookup* lookup : *fLookups) lookup->SaveToUndoStream(aStream);
  fAnchors->SaveToUndoStream(aStream);
}

void TOpenTypeFeatureSet::LoadFromUndoStream(TStream& aStream) {
  fGlyphClasses->LoadFromUndoStream(aStream);
  for (TAbstractFeatureSetLookup* lookup : *fLookups) lookup->LoadFromUndoStream(aStream);
  fAnchors->LoadFromUndoStream(aStream);
}

void TOpenTypeFeatureSet::SaveToUndoStreamMasters(TStream& aStream) {
  RebuildIds();
  for (TAbstractFeatureSetLookup* lookup : *fLookups) lookup->SaveToUndoStreamMasters(aStream);
  fAnchors->SaveToUndoStreamMasters(aStream);
}

// Reads in the order SaveToUndoStreamMasters wrote: the lookups of the current list one by one,
// then the anchors.
void TOpenTypeFeatureSet::LoadFromUndoStreamMasters(TStream& aStream) {
  RebuildIds();
  for (TAbstractFeatureSetLookup* lookup : *fLookups) lookup->LoadFromUndoStreamMasters(aStream);
  fAnchors->LoadFromUndoStreamMasters(aStream);
}

// ---- copies

TAbstractFeatureSetLookup* TOpenTypeFeatureSet::CloneLookup(TAbstractFeatureSetLookup& aLookup) {
  // Starts as an empty lookup of the same kind; the list takes ownership on Insert, and the
  // pointer returned to the caller does not own it.
  std::unique_ptr<TAbstractFeatureSetLookup> created = LookupClassOfKind(aLookup.LookupKind()).Create(this);
  const int32_t index = fLookups->IndexOf(&aLookup);
  TAbstractFeatureSetLookup* copy = fLookups->Insert(index + 1, std::move(created));
  copy->Clone(aLookup);
  // Comes after Clone, so that the name checked is the one the copy ends up with.
  fLookups->ForceUniqueName(*copy, false);
  Changed();
  return copy;
}


// ---- overlapping variation records

namespace {

// The lookups a record stands for: those of the replacement feature of its
// first substitution; nil without one.
TFeatureSetLookupReferenceList* RecordLookups(const TOpenTypeFeatureVariation& aRecord) {
  if (aRecord.Substitutions().Count() == 0) return nullptr;
  TOpenTypeFeature* to = aRecord.Substitutions().Items(0)->FeatureTo();
  return to != nullptr ? &to->Lookups() : nullptr;
}

// aTarget takes aSource's lookups, duplicates included.
void TakeLookups(const TOpenTypeFeatureVariation& aTarget, const TOpenTypeFeatureVariation& aSource) {
  TFeatureSetLookupReferenceList* target = RecordLookups(aTarget);
  TFeatureSetLookupReferenceList* source = RecordLookups(aSource);
  if (target == nullptr || source == nullptr) return;
  // Works from a copy of the list: if both records use the same replacement feature, adding would
  // change the list being walked.
  const std::vector<TAbstractFeatureSetLookup*> lookups(source->begin(), source->end());
  for (TAbstractFeatureSetLookup* lookup : lookups) target->Add(lookup);
}

void SetRange(TVarCondition& aCondition, double aMin, double aMax) {
  aCondition.SetMin(aMin);
  aCondition.SetMax(aMax);
}

}  // namespace

// Ranges are cut at each other's limits, and the record left with the shared part takes the
// other's lookups. P [0, 0.6] and Q [0.4, 1] become P [0, 0.4], Q [0.4, 0.6] with the lookups of
// both, and a new record [0.6, 1] with Q's alone.
void TOpenTypeFeatureSet::SplitOverlappingVariations() {
  TVariationAxes& axes = fFontContainer->VariationAxes();
  // The record with aSource's conditions and the axis range [aMin, aMax],
  // found or made, takes aSource's lookups.
  auto piece = [this](const TOpenTypeFeatureVariation& aSource, const TVariationAxis* aAxis, double aMin,
                      double aMax) {
    if (aSource.Substitutions().Count() == 0) return;
    TVarConditions conditions(this);
    conditions.Assign(aSource.Conditions());
    // The axis condition must exist; the loop below has found one in both records before it calls
    // this.
    SetRange(*conditions.FindByAxis(aAxis), aMin, aMax);
    // A record that already has these conditions is reused and gains the lookups.
    TOpenTypeFeatureVariation* record = fVariations->FindByConditions(conditions);
    if (record == nullptr) {
      record = fVariations->AddVariation();
      record->Conditions().Assign(conditions);
      const TVarFeatureSubstitution& first = *aSource.Substitutions().Items(0);
      // The new record gets a feature of its own with the same tag. Sharing aSource's feature
      // would make later lookup additions to one record show up in the other.
      TOpenTypeFeature* feature = AddFeature(first.FeatureTo()->Tag());
      fFeatures->ForceUniqueName(*feature);
      record->Substitutions().AddSubstitution(first.FeatureFrom(), feature);
    }
    TakeLookups(*record, aSource);
  };
  // Count() is read on every turn, because piece can add records while the loops run.
  for (int32_t p = 0; p < fVariations->Count(); ++p) {
    for (int32_t q = p + 1; q < fVariations->Count(); ++q) {
      for (int32_t a = 0; a < axes.Count(); ++a) {
        const TVariationAxis* axis = &axes.Items(a);
        TOpenTypeFeatureVariation& recordP = *fVariations->Items(p);
        TOpenTypeFeatureVariation& recordQ = *fVariations->Items(q);
        TVarCondition* condP = recordP.Conditions().FindByAxis(axis);
        TVarCondition* condQ = recordQ.Conditions().FindByAxis(axis);
        // A record without a condition on this axis is not cut along it.
        if (condP == nullptr || condQ == nullptr || !condP->Overlaps(*condQ)) continue;
        // The four limits are copied because SetRange changes the conditions while the original
        // values are still needed.
        const double a0 = condP->Min();
        const double b0 = condP->Max();
        const double c0 = condQ->Min();
        const double d0 = condQ->Max();
        if (SameValueFine(a0, c0)) {
          // Identical ranges need no cut; if all conditions match, the last loop joins the
          // records.
          if (SameValueFine(b0, d0)) continue;
          if (d0 > b0) {
            // Same start, Q longer: P [0, 0.5] and Q [0, 1] leave Q with [0.5, 1], while P keeps
            // its range and adds Q's lookups.
            SetRange(*condQ, b0, d0);
            TakeLookups(recordP, recordQ);
          } else {
            SetRange(*condP, d0, b0);
            TakeLookups(recordQ, recordP);
          }
        } else if (c0 > a0) {
          if (SameValueFine(b0, d0)) {
            // Same end, P starts earlier: P keeps only the part before Q, and Q's whole range now
            // stands for both.
            SetRange(*condP, a0, c0);
            TakeLookups(recordQ, recordP);
          } else if (d0 < b0) {
            // Q lies inside P: P [0, 1] and Q [0.25, 0.5] give a new record [0.5, 1] with P's
            // lookups, P [0, 0.25], and Q with both.
            piece(recordP, axis, d0, b0);
            SetRange(*condP, a0, c0);
            TakeLookups(recordQ, recordP);
          } else {
            // Only Q covers [b, d]: its piece is made from Q, as in the
            // mirrored case.
            piece(recordQ, axis, b0, d0);
            // The piece had to be made first: once Q has taken P's lookups, a piece made from Q
            // would carry them into a range P never covered.
            SetRange(*condQ, c0, b0);
            SetRange(*condP, a0, c0);
            TakeLookups(recordQ, recordP);
          }
        } else {
          if (SameValueFine(b0, d0)) {
            SetRange(*condQ, c0, a0);
            TakeLookups(recordP, recordQ);
          } else if (d0 > b0) {
            // P lies inside Q: Q's tail becomes a new record, Q keeps the part before P, and P
            // takes Q's lookups.
            piece(recordQ, axis, b0, d0);
            SetRange(*condQ, c0, a0);
            TakeLookups(recordP, recordQ);
          } else {
            // Q starts and ends earlier: Q [0, 0.6] and P [0.4, 1] become Q [0, 0.4], P [0.4, 0.6]
            // with both, and a new record [0.6, 1] with P's lookups.
            piece(recordP, axis, d0, b0);
            SetRange(*condP, a0, d0);
            SetRange(*condQ, c0, a0);
            TakeLookups(recordP, recordQ);
          }
        }
      }
    }
  }
  for (int32_t p = 0; p < fVariations->Count(); ++p) {
    // Runs downwards so that deleting q does not shift the records still to be compared. The
    // earlier record survives and takes the lookups before the later one goes.
    for (int32_t q = fVariations->Count() - 1; q > p; --q) {
      if (!fVariations->Items(q)->Conditions().Matches(fVariations->Items(p)->Conditions())) continue;
      TakeLookups(*fVariations->Items(p), *fVariations->Items(q));
      fVariations->Delete(q);
    }
  }
}

}  // namespace quillane
