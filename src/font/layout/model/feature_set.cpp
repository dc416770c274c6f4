/*
 * Builds the OpenType layout model and carries out the edits on it, while copying, optimizing,
 * shaping and saving are only declared in the header. Features, scripts and lookups are owned by
 * their lists here, and language systems, variations and other lookups merely refer to them.
 * Adding therefore takes two steps, creating the object in its owning list and then listing it
 * where it is used. Deleting goes the other way, dropping the references before the object is
 * freed, and ends in Changed, which recounts references when no update bracket is open. The lookup
 * counts are shared working state: the counting pass, glyph marking and the glyph-name search each
 * clear and refill them.
 */
#include "font/layout/model/feature_set.h"

#include "font/layout/model/glyph_class.h"

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/glyph_name_data.h"
#include "font/layout/model/glyph_name_sources.h"
#include "font/layout/context/context_lookup.h"
#include "font/layout/context/reverse_chaining.h"
#include "font/lookups/chained_context.h"
#include "font/lookups/extension_lookup.h"
#include "font/lookups/gpos/cursive_pos.h"
#include "font/lookups/gpos/mark_pos.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/gpos/single_pos.h"
#include "font/lookups/gsub/gsub_alternate.h"
#include "font/lookups/gsub/gsub_ligature.h"
#include "font/lookups/gsub/gsub_multiple.h"
#include "font/lookups/gsub/gsub_single.h"
#include "font/lookups/unknown_lookup.h"
#include "rtl/format.h"

namespace quillane {

const ExceptionClass& TOpenTypeFeatureSetClass::GetExceptionClass() const {
  return ExceptionClassOf<EFeatureSetException>();
}

namespace {

constexpr TOpenTypeScriptTag kLatinScript = ScriptTag("latn");
constexpr TOpenTypeScriptTag kDefaultScript = ScriptTag("DFLT");

// The place of a suffix in the order of preference for glyph-name
// suffixes: the preferred tags, then ss00..ss99, then cv01..cv99; -1 for a
// tag not in that order.
int32_t FeatureSuffixPreference(const std::string& aSuffix) {
  // The preferred list is searched first, so a tag that stands in it gets its index there even if
  // it also looks like ssNN or cvNN.
  for (size_t i = 0; i < PreferredFeatureSuffixes.size(); ++i)
    if (aSuffix == PreferredFeatureSuffixes[i]) return static_cast<int32_t>(i);
  const int32_t preferred = static_cast<int32_t>(PreferredFeatureSuffixes.size());
  // The length test comes first and guards the reads of characters 2 and 3; a tag that was trimmed
  // to fewer than four characters ends here as not numbered.
  const bool digits = aSuffix.size() == 4 && aSuffix[2] >= '0' && aSuffix[2] <= '9' && aSuffix[3] >= '0' &&
                      aSuffix[3] <= '9';
  if (!digits) return -1;
  const int32_t number = (aSuffix[2] - '0') * 10 + (aSuffix[3] - '0');
  if (aSuffix.compare(0, 2, "ss") == 0) return preferred + number;
  // With n preferred tags, ss03 gives n + 3, ss99 gives n + 99, cv01 gives n + 100 and cv99 gives
  // n + 198, so the two ranges do not overlap. cv00 has no place and falls through to -1.
  if (aSuffix.compare(0, 2, "cv") == 0 && number >= 1) return preferred + 100 + number - 1;
  return -1;
}

// The one of two different suffixes that comes first in the order of
// preference; aCurrent when neither is in it.
std::string PreferredSuffix(const std::string& aCurrent, const std::string& aCandidate) {
  const int32_t current = FeatureSuffixPreference(aCurrent);
  const int32_t candidate = FeatureSuffixPreference(aCandidate);
  // An unranked candidate must be turned away before the comparison below, because its -1 would
  // otherwise count as smaller than every real place and win.
  if (candidate < 0) return aCurrent;
  if (current < 0 || candidate < current) return aCandidate;
  return aCurrent;
}

}  // namespace

// ---- life cycle

TEditGeneration* LayoutGenerationOf(TOpenTypeFeatureSet* aFeatureSet) {
  return aFeatureSet == nullptr ? nullptr : &aFeatureSet->LayoutGeneration();
}

// The lists receive this set while it is still being constructed, so their constructors can keep
// the pointer but cannot count on members declared after them. Only fLookups is tied to the edit
// counter; fTempRevLookups is not.
TOpenTypeFeatureSet::TOpenTypeFeatureSet(TFontContainer* aFontContainer)
    : fFontContainer(aFontContainer),
      fScripts(std::make_unique<TOpenTypeFeatureScriptList>(this)),
      fFeatures(std::make_unique<TOpenTypeFeatureList>(this)),
      fLookups(std::make_unique<TFeatureSetLookupList>(this)),
      fVarFeatures(std::make_unique<TOpenTypeFeatureList>(this)),
      fVariations(std::make_unique<TOpenTypeFeatureVariationList>(this)),
      fTempRevLookups(std::make_unique<TFeatureSetLookupList>(this)),
      fAnchors(std::make_unique<TGlyphAnchors>(this)),
      fAnchorClasses(std::make_unique<TAnchorClassList>(true)),
      fGlyphClasses(std::make_unique<TGlyphClassList>(this, true)),
      fAttachClasses(std::make_unique<TGlyphClassReferenceList>()),
      fFilterClasses(std::make_unique<TGlyphClassReferenceList>()),
      fFeatureParams(std::make_unique<TFeatureParams>()) {
  // The shaping plans of the language systems are made from it.
  fLookups->CountEditsIn(&fLayoutGeneration);
}

// The explicit resets replace the default order, the reverse of declaration, which would free the
// anchor classes before the anchors that point at them. In the same way the attach and filter
// class lists go before the glyph classes, scripts before features, and features before lookups.
// Keep that order when adding a member.
TOpenTypeFeatureSet::~TOpenTypeFeatureSet() {
  fFeatureParams.reset();
  fAnchors.reset();
  fAnchorClasses.reset();
  fAttachClasses.reset();
  fFilterClasses.reset();
  fGlyphClasses.reset();
  fScripts.reset();
  fFeatures.reset();
  fLookups.reset();
  fVariations.reset();
  fVarFeatures.reset();
  fTempRevLookups.reset();
}

void TOpenTypeFeatureSet::SetIsReadOnly(bool aValue) {
  fIsReadOnly = aValue;
  fGlyphClasses->SetIsReadOnly(aValue);
}

void TOpenTypeFeatureSet::Clear(bool aFull) {
  // The variation-only features stay, but the lookups they listed are
  // freed now: they must not point at them.
  for (TOpenTypeFeature* feature : *fVarFeatures) feature->Lookups().Clear();
  fLookups->Clear();
  fFeatureParams->Clear();
  fFeatures->Clear();
  fScripts->Clear();
  fVariations->Clear();
  fGlyphClasses->Clear();
  fAttachClasses->Clear();
  fFilterClasses->Clear();
  if (aFull) {
    // The anchors go first because their sets point at the anchor classes freed next.
    fAnchors->Clear();
    fAnchorClasses->Clear();
  }
}

// Only these seven lists decide. Variation records, variation-only features, feature parameters
// and anchors are not looked at, so a set holding nothing else still counts as empty.
bool TOpenTypeFeatureSet::IsEmpty() const {
  return fScripts->Count() == 0 && fFeatures->Count() == 0 && fLookups->Count() == 0 &&
         fGlyphClasses->ItemCount() == 0 && fAttachClasses->Count() == 0 && fFilterClasses->Count() == 0 &&
         fAnchorClasses->Count() == 0;
}

// Brackets nest: after two BeginUpdate calls the first EndUpdate takes the count from 2 to 1 and
// recounts nothing, the second takes it to 0 and recounts once. Each call needs its BeginUpdate,
// since an extra one would leave the count at -1, and Changed acts only at exactly 0.
void TOpenTypeFeatureSet::EndUpdate() {
  --fUpdateCount;
  Changed();
}

void TOpenTypeFeatureSet::Changed() {
  if (fUpdateCount == 0) UpdateReferenceCounters();
}

// ---- ids and references

void TOpenTypeFeatureSet::RebuildIds() {
  fScripts->RebuildIds();
  fFeatures->RebuildIds();
  fLookups->RebuildIds();
  fGlyphClasses->RebuildIds();
  fAnchorClasses->RebuildIds();
  fVariations->RebuildIds();
  // The variation axes belong to the font, not to the set, so a set without a font skips them.
  if (fFontContainer != nullptr) fFontContainer->VariationAxes().RebuildIds();
}

void TOpenTypeFeatureSet::ClearReferences() {
  fLookups->ClearReferences();
  fFeatures->ClearReferences();
  fGlyphClasses->ClearReferences();
}

// Everything is cleared before any counting starts, because the counting steps add to what is
// there. Features get their counts from the scripts and variations that list them, not from their
// place in fFeatures, so a feature that nobody lists ends at 0.
void TOpenTypeFeatureSet::UpdateReferenceCounters() {
  fFeatures->ClearReferences();
  fLookups->ClearReferences();
  fGlyphClasses->ClearReferences();
  fAnchors->ClearReferences();
  fScripts->ReferenceFeatures();
  fVariations->ReferenceFeatures();
  ReferenceAllLookups();
  ReferenceAnchors();
}

// Adds to the lookup counts without clearing them, so the caller clears first, as
// UpdateReferenceCounters and MarkGlyphFlags do.
void TOpenTypeFeatureSet::ReferenceAllLookups() {
  // One walk for every language system and variation: a feature listed by
  // many of them is expanded once.
  TLookupReferenceWalk walk(true);
  fScripts->ReferenceLookups(walk);
  fVariations->ReferenceLookups(walk);
  walk.Run();
}

// Redoes the anchor counts alone; the counts of features, lookups and glyph classes are not
// cleared.
void TOpenTypeFeatureSet::UpdateReferenceAnchorCounters() {
  fAnchors->ClearReferences();
  ReferenceAnchors();
}

void TOpenTypeFeatureSet::ReferenceAnchors() { fLookups->ReferenceAnchors(); }

void TOpenTypeFeatureSet::MarkGlyphFlags(bool aRecalcOTType) {
  if (fFontContainer != nullptr) {
    fFontContainer->ClearFlags({gfOTLFGPOS, gfOTLFGSUB});
    fFontContainer->InitOTTypeCalc(aRecalcOTType);
  }
  // The lookup counts are made afresh here whatever the update bracket says, since the marking
  // below depends on which lookups are in use. Feature counts are left as they were.
  fLookups->ClearReferences();
  ReferenceAllLookups();
  // The work is done in the condition: each call is one pass over the lookups, and the first pass
  // that returns 0 ends the loop. One pass may not be enough, as a glyph reached by a later lookup
  // can be input for an earlier one.
  while (fLookups->MarkGlyphFlags() != 0) {
  }
}

// ---- adding

TOpenTypeFeatureScript* TOpenTypeFeatureSet::AddScript(TOpenTypeScriptTag aTag) {
  // The list takes ownership and hands back a plain pointer. It is kept before the sort because
  // the script's place may change. No check is made for a script that already has this tag.
  TOpenTypeFeatureScript* script = fScripts->Add(std::make_unique<TOpenTypeFeatureScript>(this, aTag));
  fScripts->SortByName();
  return script;
}

std::vector<TOpenTypeFeatureScript*> TOpenTypeFeatureSet::AddScripts(const std::vector<TOpenTypeScriptTag>& aTags) {
  std::vector<TOpenTypeFeatureScript*> added;
  added.reserve(aTags.size());
  for (const TOpenTypeScriptTag tag : aTags) added.push_back(fScripts->Add(std::make_unique<TOpenTypeFeatureScript>(this, tag)));
  // Sorting once at the end spares a sort per script, which calling AddScript in a loop would
  // cost.
  if (!added.empty()) fScripts->SortByName();
  return added;
}

TOpenTypeFeatureLanguage* TOpenTypeFeatureSet::AddLanguage(TOpenTypeFeatureScript& aScript,
                                                           TOpenTypeLanguageTag aTag) {
  return aScript.AddLanguage(aTag);
}

// Only puts the feature in the owning list. Until a language system or variation lists it as well,
// it has no users and counts as unreferenced.
TOpenTypeFeature* TOpenTypeFeatureSet::AddFeature(TOpenTypeFeatureTagRec aTag, bool aAtFront) {
  auto feature = std::make_unique<TOpenTypeFeature>(this, aTag);
  return fFeatures->Insert(aAtFront ? 0 : fFeatures->Count(), std::move(feature));
}

// These features are kept apart from fFeatures, so a pass over fFeatures does not meet them. Code
// that must reach both lists has to visit both, as RemoveLookup does.
TOpenTypeFeature* TOpenTypeFeatureSet::AddVarFeature(TOpenTypeFeatureTagRec aTag) {
  return fVarFeatures->Add(std::make_unique<TOpenTypeFeature>(this, aTag));
}

// The test is on the tag, not on the object: a second call with the same feature adds nothing, and
// a language system with another feature of this tag keeps its own.
void TOpenTypeFeatureSet::AddFeatureToAll(TOpenTypeFeature* aFeature) {
  for (TOpenTypeFeatureScript* script : *fScripts)
    for (TOpenTypeFeatureLanguage* language : script->AllLanguages())
      if (!language->ContainsFeature(aFeature->Tag())) language->Features().Add(aFeature);
}

TAbstractFeatureSetLookup* TOpenTypeFeatureSet::AddLookup(const TFeatureSetLookupClass& aLookupClass) {
  return fLookups->Add(aLookupClass.Create(this));
}

TAbstractFeatureSetLookup* TOpenTypeFeatureSet::AddLookup(int32_t aLookupKind) {
  return AddLookup(LookupClassOfKind(aLookupKind));
}

TAbstractFeatureSetLookup* TOpenTypeFeatureSet::AddTempRevLookup(const TFeatureSetLookupClass& aLookupClass) {
  return fTempRevLookups->Add(aLookupClass.Create(this));
}

void TOpenTypeFeatureSet::MoveRevToActualLookups() {
  // The lookups change hands one by one, so none is ever unowned.
  while (fTempRevLookups->Count() > 0) fLookups->Add(fTempRevLookups->Extract(0));
}

TOpenTypeFeature* TOpenTypeFeatureSet::AddNamedFeature(TOpenTypeFeatureTagRec aTag) {
  TOpenTypeFeature* feature = AddFeature(aTag, false);
  fFeatures->ForceUniqueName(*feature);
  return feature;
}

void TOpenTypeFeatureSet::AttachLookup(TOpenTypeFeature& aFeature, TAbstractFeatureSetLookup* aLookup,
                                       bool aReplace) {
  // Clearing drops the feature's references only; the lookups themselves stay in fLookups.
  if (aReplace) aFeature.Lookups().Clear();
  aFeature.Lookups().AddUnique(aLookup);
}

// Steps for one script: the default language system's feature with the tag
// gets the lookup (created when missing); the other language systems get
// it through their own feature with the tag, or else through the new
// feature (shared) or a new feature each (when the default language
// system had the feature already). aFeature receives the default language
// system's feature; when it comes in set, it is the feature to share
// instead of creating one.
void TOpenTypeFeatureSet::AddLookupToFeatureOfScript(TOpenTypeFeatureScript& aScript,
                                                     TOpenTypeFeatureTagRec aFeatureTag,
                                                     TAbstractFeatureSetLookup* aLookup, bool aReplace,
                                                     TOpenTypeFeature*& aFeature) {
  TOpenTypeFeatureLanguage* defaultLanguage = aScript.ForceLanguage(kDefaultLanguageTag);
  TOpenTypeFeature* found = defaultLanguage->Features().FindByTag(aFeatureTag);
  // Remembered before anything is added, as it decides how the other language systems without the
  // tag are served. Suppose the default system has feature K, one language has its own K2 and
  // another has none: K and K2 get the lookup, and the third gets a new feature holding just this
  // lookup. Sharing K would also hand it K's other lookups. If the default system had none, a
  // single feature would serve both it and the third.
  const bool shared = found == nullptr;
  if (found != nullptr) {
    AttachLookup(*found, aLookup, aReplace);
    if (aFeature == nullptr) aFeature = found;
  } else {
    // A feature that comes in set already carries the lookup from the script handled before, so it
    // is only listed here, not attached again.
    if (aFeature == nullptr) {
      aFeature = AddNamedFeature(aFeatureTag);
      AttachLookup(*aFeature, aLookup, aReplace);
    }
    defaultLanguage->Features().Add(aFeature);
  }
  for (TOpenTypeFeatureLanguage* language : aScript.Languages()) {
    if (TOpenTypeFeature* own = language->Features().FindByTag(aFeatureTag)) {
      // The same feature may be listed by several language systems and so be met more than once.
      // That does no harm: AddUnique lists the lookup once, and clearing and adding again ends in
      // the same single entry.
      AttachLookup(*own, aLookup, aReplace);
    } else if (shared) {
      language->Features().Add(aFeature);
    } else {
      TOpenTypeFeature* feature = AddNamedFeature(aFeatureTag);
      language->Features().Add(feature);
      AttachLookup(*feature, aLookup, aReplace);
    }
  }
}

void TOpenTypeFeatureSet::AddLookupToFeature(TOpenTypeScriptTag aScriptTag, TOpenTypeFeatureTagRec aFeatureTag,
                                             TAbstractFeatureSetLookup* aLookup, bool aReplace) {
  TOpenTypeFeatureScript* script = fScripts->ForceByEnum(aScriptTag);
  TOpenTypeFeature* feature = nullptr;
  AddLookupToFeatureOfScript(*script, aFeatureTag, aLookup, aReplace, feature);
  if (aScriptTag == kLatinScript) {
    // DFLT is looked up, not created: a font without that script gets no such script from a Latin
    // attachment.
    if (TOpenTypeFeatureScript* defaultScript = fScripts->FindByTag(kDefaultScript)) {
      // DFLT shares the feature just attached when its default language
      // system has none with the tag.
      AddLookupToFeatureOfScript(*defaultScript, aFeatureTag, aLookup, aReplace, feature);
    }
  }
}

void TOpenTypeFeatureSet::AddLookupToFeature(TOpenTypeFeatureTagRec aFeatureTag, TAbstractFeatureSetLookup* aLookup,
                                             bool aDirectionFilter) {
  TOpenTypeFeature* created = nullptr;
  for (TOpenTypeFeatureScript* script : *fScripts) {
    if (!ScriptPassesDirectionFilter(script->Tag(), aDirectionFilter ? 2 : 0)) continue;
    // Makes sure the script has a default language system, so that the loop below has at least one
    // place to attach the lookup, even in a script that had no language systems.
    script->ForceLanguage(kDefaultLanguageTag);
    for (TOpenTypeFeatureLanguage* language : script->AllLanguages()) {
      TOpenTypeFeature* feature = language->Features().FindByTag(aFeatureTag);
      if (feature == nullptr) {
        // Created at the first language system that lacks the tag and then shared by every later
        // one, across scripts. If all of them have the feature already, none is made.
        if (created == nullptr) created = AddNamedFeature(aFeatureTag);
        feature = created;
        language->Features().Add(feature);
      }
      feature->Lookups().AddUnique(aLookup);
    }
  }
}

TOpenTypeFeature* TOpenTypeFeatureSet::FindFeature(TOpenTypeScriptTag aScriptTag, TOpenTypeLanguageTag aLanguageTag,
                                                   TOpenTypeFeatureTagRec aFeatureTag) {
  TOpenTypeFeatureScript* script = fScripts->FindByTag(aScriptTag);
  if (script == nullptr) return nullptr;
  return script->ForceLanguage(aLanguageTag)->Features().FindByTag(aFeatureTag);
}

// One right-to-left script listing the feature is enough; it may be listed by left-to-right
// scripts as well.
bool TOpenTypeFeatureSet::FeatureInRTL(const TOpenTypeFeature* aFeature) const {
  for (const TOpenTypeFeatureScript* script : *fScripts)
    if (IsRightToLeftScript(script->Tag()) && script->ContainsFeature(aFeature)) return true;
  return false;
}

// ---- deleting and replacing

void TOpenTypeFeatureSet::DeleteFeature(TOpenTypeFeature* aFeature) {
  for (TOpenTypeFeatureScript* script : *fScripts)
    for (TOpenTypeFeatureLanguage* language : script->AllLanguages()) language->Features().RemoveAll(aFeature);
  fVariations->DeleteFeature(aFeature);
  // This frees the feature, so it comes after the language systems and variations have let go of
  // it and before the recount, and aFeature must not be used afterwards.
  fFeatures->Remove(aFeature);
  Changed();
}

// Takes the feature out of the scripts only. It stays in fFeatures and in the variation records,
// so the pointer remains usable, unlike after DeleteFeature.
void TOpenTypeFeatureSet::RemoveFeature(TOpenTypeFeature* aFeature) {
  fScripts->RemoveFeature(aFeature);
  Changed();
}

void TOpenTypeFeatureSet::ReplaceFeature(TOpenTypeFeature* aOld, TOpenTypeFeature* aNew) {
  for (TOpenTypeFeatureScript* script : *fScripts) {
    for (TOpenTypeFeatureLanguage* language : script->AllLanguages()) {
      TOpenTypeFeatureReferenceList& features = language->Features();
      // Remove gives the old place, or a negative number when the feature was not listed. So a,
      // old, c becomes a, new, c, while new, old becomes just new, since a feature must not be
      // listed twice. The old feature stays owned by fFeatures.
      const int32_t index = features.Remove(aOld);
      if (index >= 0 && !features.Contains(aNew)) features.Insert(index, aNew);
    }
  }
  fVariations->ReplaceFeature(aOld, aNew);
}

void TOpenTypeFeatureSet::DeleteLookup(TAbstractFeatureSetLookup* aLookup) {
  // The references go first, because the next line frees the lookup and any list still naming it
  // would hold a dangling pointer.
  RemoveLookup(aLookup);
  fLookups->Remove(aLookup);
}

void TOpenTypeFeatureSet::DeleteLookup(const std::string& aName) {
  if (TAbstractFeatureSetLookup* lookup = fLookups->FindByName(aName)) DeleteLookup(lookup);
}

void TOpenTypeFeatureSet::RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
  fFeatures->RemoveLookup(aLookup);
  // The variation-only features must not keep a lookup that may be freed
  // next.
  fVarFeatures->RemoveLookup(aLookup);
  // Not the same as Remove: this drops the lookup from other lookups that refer to it, but leaves
  // it owned by fLookups, so the pointer is still good after this method.
  fLookups->RemoveLookup(aLookup);
  Changed();
}

void TOpenTypeFeatureSet::ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew,
                                        bool aRecursive, bool aSwap) {
  // Both places come from IndexOf, so with aSwap both lookups are expected to be in fLookups. The
  // exchange lets the new lookup take the old one's position in the list as well as its
  // references.
  if (aSwap) fLookups->Exchange(fLookups->IndexOf(aOld), fLookups->IndexOf(aNew));
  for (TOpenTypeFeature* feature : *fFeatures) {
    TFeatureSetLookupReferenceList& lookups = feature->Lookups();
    // The new lookup takes the old one's place in the feature, or the old one is simply dropped
    // when the new one is listed already. aOld is not freed; the caller can still use or delete
    // it.
    const int32_t index = lookups.Remove(aOld);
    if (index >= 0 && !lookups.Contains(aNew)) lookups.Insert(index, aNew);
  }
  if (aRecursive) fLookups->ReplaceLookup(aOld, aNew);
}

void TOpenTypeFeatureSet::DeleteScript(TOpenTypeFeatureScript* aScript) {
  // A script that is not in the set changes nothing and causes no recount. The features of a
  // deleted script stay in fFeatures, now with fewer users.
  if (fScripts->Remove(aScript) >= 0) Changed();
}

void TOpenTypeFeatureSet::DeleteLanguage(TOpenTypeFeatureLanguage* aLanguage) {
  // Read before the removal, because the language system may be gone after it.
  TOpenTypeFeatureLanguageList* parent = aLanguage->Parent();
  // A negative result means the list does not hold it. It may then be the default language system,
  // which the script keeps apart from its list and has to delete itself.
  if (parent->Remove(aLanguage) < 0) {
    TOpenTypeFeatureScript* script = parent->Parent();
    if (script != nullptr && script->DefaultLanguage() == aLanguage) script->DeleteDefaultLanguage();
  }
  Changed();
}

void TOpenTypeFeatureSet::DeleteVariation(TOpenTypeFeatureVariation* aVariation) {
  if (fVariations->Remove(aVariation) >= 0) Changed();
}

void TOpenTypeFeatureSet::RemoveAnchorClass(TAnchorClass* aAnchorClass) { fLookups->RemoveAnchorClass(aAnchorClass); }

void TOpenTypeFeatureSet::ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew) {
  fLookups->ReplaceAnchorClass(aOld, aNew);
}

void TOpenTypeFeatureSet::RemoveEmptyLookups() {
  // Subtables go first so that a lookup whose subtables were all empty is itself empty by the next
  // line and is deleted in the same call.
  fLookups->DeleteEmptySubTables();
  fLookups->DeleteEmptyLookups();
}

void TOpenTypeFeatureSet::PrepareForGlyphDeletion() {
  RebuildIds();
  fGlyphClasses->CalculateClassDeletionFlags();
  fLookups->CalculateDeletionFlags();
}

void TOpenTypeFeatureSet::DeleteMarkedGlyphs() {
  fLookups->DeleteMarkedGlyphs();
  fGlyphClasses->CleanClasses({gcfDeleteMarked});
  fAnchors->DeleteMarkedGlyphs();
}

// ---- lookup kinds

const TFeatureSetLookupClass& TOpenTypeFeatureSet::LookupClassOfKind(int32_t aLookupKind) const {
  // Each lookup kind is mapped here as its lookup class is built.
  switch (aLookupKind) {
    case 1:
      return TGPOSSingleLookup::Class();
    case 2:
      return TGPOSPairLookup::Class();
    // Mark and cursive attachment.
    case 3:
      return TGPOSMarkToXXXLookup::Class();
    case 4:
      return TGPOSMarkToMarkLookup::Class();
    case 6:
      return TGPOSMarkToLigatureLookup::Class();
    case 7:
      return TGPOSCursiveLookup::Class();
    case 11:
      return TGSUBSingleLookup::Class();
    case 12:
      return TGSUBMultipleLookup::Class();
    case 13:
      return TGSUBAlternateLookup::Class();
    case 14:
      return TGSUBLigatureLookup::Class();
    // Context lookups: context and chained context are one kind.
    case 5:
      return TGPOSChainedContextLookup::Class();
    case 15:
      return TGSUBChainedContextLookup::Class();
    case 17:
      return TGSUBRevChainingContextLookup::Class();
    default:
      RaiseError("Unsupported Lookup type \"%d\"", {aLookupKind});
  }
}

// Takes the type number stored in a GPOS table and never raises: type 10, for example, gives the
// unknown lookup class. Plain and chained context stay separate classes here, unlike in
// LookupClassOfKind.
const TFeatureSetLookupClass& TOpenTypeFeatureSet::GetGPOSLookupType(uint16_t aLookupType) const {
  switch (aLookupType) {
    case 1:
      return TGPOSSingleLookup::Class();
    case 2:
      return TGPOSPairLookup::Class();
    // Cursive and mark attachment.
    case 3:
      return TGPOSCursiveLookup::Class();
    case 4:
      return TGPOSMarkToXXXLookup::Class();
    case 5:
      return TGPOSMarkToLigatureLookup::Class();
    case 6:
      return TGPOSMarkToMarkLookup::Class();
    // Context lookups.
    case 7:
      return TGPOSContextLookup::Class();
    case 8:
      return TGPOSChainedContextLookup::Class();
    case 9:
      return TGPOSExtensionLookup::Class();
    default:
      // Types without a class of their own are read as unknown lookups.
      return TGPOSUnknownLookup::Class();
  }
}

// The same number means something else than in GPOS: type 5 is a context lookup here and mark to
// ligature there, so the caller must pick the method that matches the table.
const TFeatureSetLookupClass& TOpenTypeFeatureSet::GetGSUBLookupType(uint16_t aLookupType) const {
  switch (aLookupType) {
    case 1:
      return TGSUBSingleLookup::Class();
    case 2:
      return TGSUBMultipleLookup::Class();
    case 3:
      return TGSUBAlternateLookup::Class();
    case 4:
      return TGSUBLigatureLookup::Class();
    // Context lookups.
    case 5:
      return TGSUBContextLookup::Class();
    case 6:
      return TGSUBChainedContextLookup::Class();
    case 7:
      return TGSUBExtensionLookup::Class();
    case 8:
      return TGSUBRevChainingContextLookup::Class();
    default:
      return TGSUBUnknownLookup::Class();
  }
}

// ---- passes over all lookups

// ---- masters

namespace {

// The action runs while the lookup and subtable lists are being walked, so it may change a
// subtable's contents but must not add or remove subtables or lookups.
template <class Action>
void ForEachSubTable(const TFeatureSetLookupList& aLookups, Action aAction) {
  for (TAbstractFeatureSetLookup* lookup : aLookups)
    for (TAbstractFeatureSetLookupSub* subTable : lookup->SubTables()) aAction(*subTable);
}

}  // namespace

void TOpenTypeFeatureSet::ForceDefault(TFontMaster* aMaster) {
  ForEachSubTable(*fLookups, [aMaster](TAbstractFeatureSetLookupSub& aSub) { aSub.ForceDefault(aMaster); });
  fAnchors->ForceDefault(aMaster);
}

void TOpenTypeFeatureSet::ForceIntersections() {
  ForEachSubTable(*fLookups, [](TAbstractFeatureSetLookupSub& aSub) { aSub.ForceIntersections(); });
  // The masters are read from the font, so the set must belong to one when this is called.
  TFontMasters& masters = fFontContainer->FontMasters();
  for (int32_t i = 0; i < masters.Count(); ++i) fAnchors->ForceDefault(&masters.Items(i));
}

void TOpenTypeFeatureSet::DeleteMaster(const TFontMaster* aMaster) {
  fAnchors->DeleteMaster(aMaster);
  ForEachSubTable(*fLookups, [aMaster](TAbstractFeatureSetLookupSub& aSub) { aSub.DeleteMaster(aMaster); });
}

void TOpenTypeFeatureSet::DeleteVarLayers() {
  fAnchors->DeleteVarLayers();
  ForEachSubTable(*fLookups, [](TAbstractFeatureSetLookupSub& aSub) { aSub.DeleteVarLayers(); });
  // Clears the records only; the features in fVarFeatures remain.
  fVariations->Clear();
}

void TOpenTypeFeatureSet::Optimize() {
  fLookups->Optimize();
  Changed();
}

void TOpenTypeFeatureSet::ForceFeatureLookupOrder() {
  // With lookups a, b, c in the set, a feature listing c, a comes out as a, c. Call it again after
  // lookups have been moved within fLookups.
  for (TOpenTypeFeature* feature : *fFeatures) feature->Lookups().ForceFeatureLookupOrder(*fLookups);
}

// ---- names

void TOpenTypeFeatureSet::ForceValidNames() {
  fFeatures->ForceValidNames();
  fLookups->ForceValidNames();
  fAnchorClasses->ForceValidNames();
}

void TOpenTypeFeatureSet::CreatePrettyNamesEx(bool aForce, bool aSort) {
  // Sorting precedes the naming so that names are given in the final order. The lookups are not
  // sorted, because OpenType applies them in lookup-list order and moving them would change the
  // shaping.
  if (aSort) {
    fScripts->SortByName();
    fScripts->SortScriptLanguagesByName();
    fFeatures->SortByNaturalName();
  }
  fFeatures->CreatePrettyNames(aForce);
  fLookups->CreatePrettyNames(aForce);
}

bool TOpenTypeFeatureSet::GetSuggestedGlyphNameInfo(TGlyphNameData& aGlyphNameData) {
  bool result = false;
  for (TAbstractFeatureSetLookup* lookup : *fLookups) {
    if (!lookup->GetSuggestedGlyphNameInfo(aGlyphNameData)) continue;
    result = true;
    // Has to follow directly on the lookup that added its sources, before the next lookup adds
    // more, so that each gets the suffix of its own lookup. The call also overwrites the reference
    // counts of all lookups; a caller that needs them afterwards has to recount.
    aGlyphNameData.SetSuffix(GlyphNameSuffixOfLookup(*this, *lookup));
  }
  aGlyphNameData.SortByPreferredPrefix();
  return result;
}

std::string GlyphNameSuffixOfLookup(TOpenTypeFeatureSet& aFeatureSet, TAbstractFeatureSetLookup& aLookup) {
  std::string suffix;
  for (TOpenTypeFeature* feature : aFeatureSet.Features()) {
    // Counting starts from zero for each feature, so a count above 0 below means that this very
    // feature reaches the lookup, directly or through another lookup. After the loop the counts
    // are those of the last feature alone.
    aFeatureSet.Lookups().ClearReferences();
    feature->ReferenceLookups(true);
    if (aLookup.RefCount() <= 0) continue;
    const std::string candidate = FeatureTagToTrimmedString(feature->Tag());
    if (suffix.empty())
      suffix = candidate;
    else if (suffix != candidate)
      suffix = PreferredSuffix(suffix, candidate);
  }
  return suffix;
}

// ---- font tables

void TOpenTypeFeatureSet::DoLoadFromFontStream(TStream& /*aStream*/) {
  // Layout tables are read by the layout table reader; the set itself
  // loads nothing.
}

}  // namespace quillane
