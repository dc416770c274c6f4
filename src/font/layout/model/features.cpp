/*
 * Holds the path from script to language to feature to lookup, with copying, naming, sorting,
 * clean-up and project storage along the way. The feature list owns the features; a language holds
 * references to them, and a script owns its languages, with the default language in a slot of its
 * own beside the list. Reference counting, lookup walks and feature removal enter at the script
 * list and pass down through scripts and languages. When a set is copied or stored, a reference
 * becomes a position in the feature list, so the features must be copied or loaded before the
 * scripts.
 */
#include "font/layout/model/features.h"

#include <algorithm>

#include "font/layout/model/feature_set.h"
#include "font/layout/model/naming_counters.h"
#include "runtime/services/utilities.h"
#include "font/variation/project_streams.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// Tags in the order of their characters as they are written.
uint32_t TagOrderKey(uint32_t aSignature) { return SwapLongValue(StoredLayoutTag(aSignature)); }

}  // namespace

// --- TOpenTypeFeature ---------------------------------------------------------

TOpenTypeFeature::TOpenTypeFeature(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeatureTagRec aTag)
    : TAbstractFeatureSetObject(aFeatureSet),
      fTag(aTag),
      fFeatureParams(std::make_unique<TMemoryStream>()),
      fLookups(std::make_unique<TFeatureSetLookupReferenceList>(aFeatureSet)) {
  // The shaping plans of the language systems are made from it.
  fLookups->CountEditsIn(LayoutGenerationOf(aFeatureSet));
}

TOpenTypeFeature::~TOpenTypeFeature() = default;

// The order of the lookups does not matter, and name and feature parameters take no part. Tag and
// count are compared first, so the membership test, which searches the other list once per lookup,
// runs just for likely matches.
bool TOpenTypeFeature::Matches(const TOpenTypeFeature& aOther) const {
  TWorkMeter::Charge(wkCompare, 1, TWorkStep::FeatureComparisons);
  if (fTag != aOther.fTag || fLookups->Count() != aOther.fLookups->Count()) return false;
  for (const TAbstractFeatureSetLookup* lookup : *fLookups)
    if (!aOther.fLookups->Contains(lookup)) return false;
  return true;
}

// Starts a walk of its own from this one feature. The reference lists below pass a caller's walk
// instead, so that many features share one.
void TOpenTypeFeature::ReferenceLookups(bool aIncludeRev) {
  TLookupReferenceWalk walk(aIncludeRev);
  walk.ReachFeature(this);
  walk.Run();
}

// An unnamed feature shows the description of its tag in place of the name.
std::string TOpenTypeFeature::DisplayName() const {
  const std::string name = Name().empty() ? GetFeatureDescription(fTag) : Name();
  return name + " (" + FeatureTagToTrimmedString(fTag) + ")";
}

// Unlike DisplayName, this puts in the name as it stands, even when empty. The mark depends on the
// reference count, so it tells something about use once the references have been counted.
std::string TOpenTypeFeature::DisplayNameEx() const {
  std::string result = Name() + " (" + FeatureTagToTrimmedString(fTag) + ")";
  if (RefCount() == 0) result += " <- not used!";
  return result;
}

void TOpenTypeFeature::DoAssign(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetObject::DoAssign(aSource);
  // The cast is unchecked: the source must be a TOpenTypeFeature.
  const auto& source = static_cast<const TOpenTypeFeature&>(aSource);
  fTag = source.fTag;
  const int64_t size = source.fFeatureParams->GetSize();
  if (size > 0) fFeatureParams->Write(source.fFeatureParams->Memory(), size);
  fLookups->Assign(*source.fLookups);
}

// --- TOpenTypeFeatureReferenceList --------------------------------------------

TOpenTypeFeature* TOpenTypeFeatureReferenceList::FindByTag(TOpenTypeFeatureTagRec aTag) const {
  return FindItemByTag(*this, aTag);
}

TOpenTypeFeature* TOpenTypeFeatureReferenceList::FindByName(const std::string& aName) const {
  return FindItemByName(*this, aName);
}

// Carries references over to this feature set by position: a source feature with id 3 becomes the
// feature at index 3 here. This set's feature list must already be filled in the source's order,
// and the source's ids must equal its positions.
void TOpenTypeFeatureReferenceList::Assign(const TOpenTypeFeatureReferenceList& aSource) {
  Clear();
  const TOpenTypeFeatureList& features = FeatureSet()->Features();
  for (const TOpenTypeFeature* source : aSource) Add(features.Items(source->Id234()));
}

void TOpenTypeFeatureReferenceList::AddFeaturesByTagByRef(const TOpenTypeFeatureReferenceList& aFeatures,
                                                          TOpenTypeFeatureTagRec aTag) {
  for (TOpenTypeFeature* feature : aFeatures)
    if (feature->Tag() == aTag) Add(feature);
}

void TOpenTypeFeatureReferenceList::ReferenceLookups(TLookupReferenceWalk& aWalk) {
  for (TOpenTypeFeature* feature : *this) feature->ReferenceLookups(aWalk);
}

void TOpenTypeFeatureReferenceList::RemoveLookup(const TAbstractFeatureSetLookup* aLookup) {
  for (TOpenTypeFeature* feature : *this) feature->RemoveLookup(aLookup);
}

// --- TOpenTypeFeatureLanguage -------------------------------------------------

TOpenTypeFeatureLanguage::TOpenTypeFeatureLanguage(TOpenTypeFeatureSet* aFeatureSet,
                                                   TOpenTypeFeatureLanguageList* aParent, TOpenTypeLanguageTag aTag)
    : TAbstractFeatureSetObject(aFeatureSet),
      fFeatures(std::make_unique<TOpenTypeFeatureReferenceList>(aFeatureSet)),
      fTag(aTag),
      fParent(aParent) {
  // The list of features goes into the shaping plans just as the lookups of a feature do, so its
  // edits count in the same generation.
  fFeatures->CountEditsIn(LayoutGenerationOf(aFeatureSet));
}

// FindByDisplayName compares against this exact text, so a change of the format also changes which
// strings find a language.
std::string TOpenTypeFeatureLanguage::DisplayName() const {
  if (IsDefault()) return "Default";
  return GetLanguageName(fTag) + " (" + LanguageTagToTrimmedString(fTag) + ")";
}

void TOpenTypeFeatureLanguage::DoAssign(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetObject::DoAssign(aSource);
  const auto& source = static_cast<const TOpenTypeFeatureLanguage&>(aSource);
  fTag = source.fTag;
  // The references are resolved by position in this set's feature list, which therefore has to be
  // complete by now.
  fFeatures->Assign(*source.fFeatures);
}

// --- TOpenTypeFeatureLanguageList ---------------------------------------------

TOpenTypeFeatureLanguage* TOpenTypeFeatureLanguageList::FindByTag(TOpenTypeLanguageTag aTag) const {
  return FindItemByTag(*this, aTag);
}

// Returns the language with the tag, adding one when there is none. The default tag gets no
// special treatment here; ForceLanguage of the script sends it to its own slot before coming here.
TOpenTypeFeatureLanguage* TOpenTypeFeatureLanguageList::ForceByEnum(TOpenTypeLanguageTag aTag) {
  if (TOpenTypeFeatureLanguage* language = FindByTag(aTag)) return language;
  return Add(std::make_unique<TOpenTypeFeatureLanguage>(FeatureSet(), this, aTag));
}

TOpenTypeFeatureLanguage* TOpenTypeFeatureLanguageList::FindByDisplayName(const std::string& aText) const {
  for (TOpenTypeFeatureLanguage* language : *this)
    if (language->DisplayName() == aText) return language;
  return nullptr;
}

void TOpenTypeFeatureLanguageList::Assign(const TOpenTypeFeatureLanguageList& aSource) {
  Clear();
  for (const TOpenTypeFeatureLanguage* source : aSource) {
    // The copy gets this list as its parent; DoAssign copies tag and features but leaves the
    // parent alone.
    TOpenTypeFeatureLanguage* language =
        Add(std::make_unique<TOpenTypeFeatureLanguage>(FeatureSet(), this, source->Tag()));
    language->Assign(source);
  }
}

void TOpenTypeFeatureLanguageList::DeleteEmptyLanguages() {
  // Runs from the end because a deletion moves the later entries down. With entries 1 and 2 empty,
  // going up would delete 1, move the other to index 1 and step past it to 2.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i)->Empty()) Delete(i);
}

void TOpenTypeFeatureLanguageList::ReferenceFeatures() {
  for (TOpenTypeFeatureLanguage* language : *this) language->ReferenceFeatures();
}

void TOpenTypeFeatureLanguageList::ReferenceLookups(TLookupReferenceWalk& aWalk) {
  for (TOpenTypeFeatureLanguage* language : *this) language->ReferenceLookups(aWalk);
}

void TOpenTypeFeatureLanguageList::RemoveFeature(TOpenTypeFeature* aFeature) {
  for (TOpenTypeFeatureLanguage* language : *this) language->RemoveFeature(aFeature);
}

// Orders by tag, not by the displayed name: DEU comes before ENG, although German would follow
// English.
void TOpenTypeFeatureLanguageList::SortByName() {
  Sort([](const TOpenTypeFeatureLanguage& a, const TOpenTypeFeatureLanguage& b) {
    return TagOrderKey(a.Tag().Signature) < TagOrderKey(b.Tag().Signature);
  });
}

// --- TOpenTypeFeatureScript ---------------------------------------------------

TOpenTypeFeatureScript::TOpenTypeFeatureScript(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeScriptTag aTag)
    : TAbstractFeatureSetObject(aFeatureSet),
      fLanguages(std::make_unique<TOpenTypeFeatureLanguageList>(aFeatureSet, this)),
      fTag(aTag) {}

TOpenTypeFeatureScript::~TOpenTypeFeatureScript() = default;

// The tag decides where the language goes: the default tag fills the separate slot, any other is
// appended to the list. No search for an existing language is made here; ForceLanguage does that.
TOpenTypeFeatureLanguage* TOpenTypeFeatureScript::AddLanguage(TOpenTypeLanguageTag aTag) {
  auto language = std::make_unique<TOpenTypeFeatureLanguage>(FeatureSet(), fLanguages.get(), aTag);
  if (aTag == kDefaultLanguageTag) {
    // A default language already held is destroyed by this, so pointers to it must not be used
    // afterwards.
    fDefaultLanguage = std::move(language);
    return fDefaultLanguage.get();
  }
  return fLanguages->Add(std::move(language));
}

TOpenTypeFeatureLanguage* TOpenTypeFeatureScript::ForceLanguage(TOpenTypeLanguageTag aTag) {
  if (aTag == kDefaultLanguageTag) return fDefaultLanguage ? fDefaultLanguage.get() : AddLanguage(aTag);
  return fLanguages->ForceByEnum(aTag);
}

// Looks where AddLanguage stores: the default language is not in the list, so a search there would
// miss it.
bool TOpenTypeFeatureScript::ContainsLanguage(TOpenTypeLanguageTag aTag) const {
  if (aTag == kDefaultLanguageTag) return fDefaultLanguage != nullptr;
  return fLanguages->FindByTag(aTag) != nullptr;
}

bool TOpenTypeFeatureScript::ContainsFeature(const TOpenTypeFeature* aFeature) const {
  for (const TOpenTypeFeatureLanguage* language : AllLanguages())
    if (language->Features().Contains(aFeature)) return true;
  return false;
}

// Clears before it copies, so the source must be a different script. The features of this set must
// be in place already, since the languages look them up by position.
void TOpenTypeFeatureScript::Assign(const TOpenTypeFeatureScript& aSource) {
  Clear();
  fTag = aSource.fTag;
  fFeaturelessTables = aSource.fFeaturelessTables;
  fLanguages->Assign(*aSource.fLanguages);
  if (aSource.fDefaultLanguage) AddLanguage(aSource.fDefaultLanguage->Tag())->Assign(aSource.fDefaultLanguage.get());
}

// Drops the languages, the default one included, but keeps the tag and the featureless tables.
void TOpenTypeFeatureScript::Clear() {
  fLanguages->Clear();
  fDefaultLanguage.reset();
}

void TOpenTypeFeatureScript::DeleteEmptyLanguages() {
  if (fDefaultLanguage && fDefaultLanguage->Empty()) fDefaultLanguage.reset();
  fLanguages->DeleteEmptyLanguages();
}

void TOpenTypeFeatureScript::ReferenceFeatures() {
  for (TOpenTypeFeatureLanguage* language : AllLanguages()) language->ReferenceFeatures();
}

void TOpenTypeFeatureScript::ReferenceLookups(TLookupReferenceWalk& aWalk) {
  for (TOpenTypeFeatureLanguage* language : AllLanguages()) language->ReferenceLookups(aWalk);
}

void TOpenTypeFeatureScript::RemoveFeature(TOpenTypeFeature* aFeature) {
  for (TOpenTypeFeatureLanguage* language : AllLanguages()) language->RemoveFeature(aFeature);
}

// The default language comes first when there is one, then the list in its order. The vector is a
// snapshot of pointers the script still owns: removing features while looping over it is fine, but
// deleting a language leaves its pointer dangling.
std::vector<TOpenTypeFeatureLanguage*> TOpenTypeFeatureScript::AllLanguages() const {
  std::vector<TOpenTypeFeatureLanguage*> result;
  if (fDefaultLanguage) result.push_back(fDefaultLanguage.get());
  for (TOpenTypeFeatureLanguage* language : *fLanguages) result.push_back(language);
  return result;
}

std::string TOpenTypeFeatureScript::DisplayName() const {
  return GetScriptName(fTag) + " (" + ScriptTagToTrimmedString(fTag) + ")";
}

// --- TOpenTypeFeatureScriptList -----------------------------------------------

TOpenTypeFeatureScript* TOpenTypeFeatureScriptList::FindByTag(TOpenTypeScriptTag aTag) const {
  return FindItemByTag(*this, aTag);
}

// Returns the script with the tag or appends a new one without languages, so repeated calls with a
// tag give the same script.
TOpenTypeFeatureScript* TOpenTypeFeatureScriptList::ForceByEnum(TOpenTypeScriptTag aTag) {
  if (TOpenTypeFeatureScript* script = FindByTag(aTag)) return script;
  return Add(std::make_unique<TOpenTypeFeatureScript>(FeatureSet(), aTag));
}

TOpenTypeFeatureScript* TOpenTypeFeatureScriptList::FindByDisplayName(const std::string& aText) const {
  for (TOpenTypeFeatureScript* script : *this)
    if (script->DisplayName() == aText) return script;
  return nullptr;
}

void TOpenTypeFeatureScriptList::Assign(const TOpenTypeFeatureScriptList& aSource) {
  Clear();
  for (const TOpenTypeFeatureScript* source : aSource) {
    auto script = std::make_unique<TOpenTypeFeatureScript>(FeatureSet(), source->Tag());
    script->Assign(*source);
    Add(std::move(script));
  }
  // The ids are rebuilt once the list is complete, so that they fit the final positions.
  RebuildIds();
}

// By tag, as for the languages; the name shown to the user plays no part.
void TOpenTypeFeatureScriptList::SortByName() {
  Sort([](const TOpenTypeFeatureScript& a, const TOpenTypeFeatureScript& b) {
    return TagOrderKey(a.Tag().Signature) < TagOrderKey(b.Tag().Signature);
  });
}

void TOpenTypeFeatureScriptList::SortScriptLanguagesByName() {
  for (TOpenTypeFeatureScript* script : *this) script->Languages().SortByName();
}

void TOpenTypeFeatureScriptList::DeleteEmptyLanguages() {
  for (TOpenTypeFeatureScript* script : *this) script->DeleteEmptyLanguages();
}

void TOpenTypeFeatureScriptList::DeleteEmptyScripts() {
  // A script marked as featureless in some table stays although it is empty, because the mark
  // itself is information to keep. The loop runs backwards so that a deletion does not shift
  // entries still to be visited.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i)->Empty() && !Items(i)->FeaturelessInAnyTable()) Delete(i);
}

void TOpenTypeFeatureScriptList::ReferenceFeatures() {
  for (TOpenTypeFeatureScript* script : *this) script->ReferenceFeatures();
}

void TOpenTypeFeatureScriptList::ReferenceLookups(TLookupReferenceWalk& aWalk) {
  for (TOpenTypeFeatureScript* script : *this) script->ReferenceLookups(aWalk);
}

void TOpenTypeFeatureScriptList::RemoveFeature(TOpenTypeFeature* aFeature) {
  for (TOpenTypeFeatureScript* script : *this) script->RemoveFeature(aFeature);
}

// --- TOpenTypeFeatureList -----------------------------------------------------

std::string UniqueFeatureName(const std::vector<std::string>& aUsedNames, const std::string& aCandidate,
                              const std::string& aBase, int32_t aFirst, bool aForce) {
  // Names that differ just in case count as the same.
  const auto inUse = [&aUsedNames](const std::string& aName) {
    return std::any_of(aUsedNames.begin(), aUsedNames.end(),
                       [&aName](const std::string& aUsed) { return SameText(aUsed, aName); });
  };
  // A free candidate is returned unchanged. With aForce it is passed over even when free, so that
  // the result gets a number.
  if (!aCandidate.empty() && !inUse(aCandidate) && !aForce) return aCandidate;
  std::string base = aBase;
  // Keeps the number apart from a base that ends in a digit: ss01 gives ss01_1, where plain
  // joining would give ss011.
  if (!base.empty() && base.back() >= '0' && base.back() <= '9') base += "_";
  // Ends because the used names are finite. With liga and liga1 in use, the candidate liga is
  // taken, n = 1 gives liga1, also taken, and n = 2 gives liga2.
  for (int32_t n = aFirst;; ++n) {
    std::string name = Format("%s%d", {base, n});
    if (!inUse(name)) return name;
  }
}

TOpenTypeFeature* TOpenTypeFeatureList::FindByTag(TOpenTypeFeatureTagRec aTag) const {
  return FindItemByTag(*this, aTag);
}

TOpenTypeFeature* TOpenTypeFeatureList::FindByName(const std::string& aName) const {
  return FindItemByName(*this, aName);
}

bool TOpenTypeFeatureList::HasUniqueName(const TOpenTypeFeature& aFeature) const {
  return HasUniqueTrimmedName(*this, aFeature);
}

bool TOpenTypeFeatureList::IncludesLookup(const TAbstractFeatureSetLookup* aLookup) const {
  for (const TOpenTypeFeature* feature : *this)
    if (feature->Lookups().Contains(aLookup)) return true;
  return false;
}

void TOpenTypeFeatureList::ForceUniqueName(TOpenTypeFeature& aFeature) const {
  std::vector<std::string> used;
  // The feature's own name is left out, or it would collide with itself and be renumbered on each
  // call.
  for (const TOpenTypeFeature* feature : *this)
    if (feature != &aFeature) used.push_back(feature->Name());
  aFeature.SetName(UniqueFeatureName(used, aFeature.Name(), GetFeatureShortName(aFeature.Tag()), 1, false));
}

void TOpenTypeFeatureList::CreatePrettyNames(bool aForce) {
  TFeatureNamingCounter counter;
  // Counts the features per tag before naming any, so that the first of several already gets a
  // number: two unnamed features with the short name kern become kern1 and kern2, a single one
  // stays kern.
  for (const TOpenTypeFeature* feature : *this) counter.IncGetCount(feature->Tag().Signature);
  // Holds the names given so far in this pass, not those of later features, so the earlier feature
  // wins a clash. If the first takes kern and a later one with the short name liga is also called
  // kern, the later one becomes liga1.
  std::vector<std::string> used;
  for (TOpenTypeFeature* feature : *this) {
    const std::string shortName = GetFeatureShortName(feature->Tag());
    std::string name;
    if (aForce || Trim(feature->Name()).empty())
      name = UniqueFeatureName(used, shortName, shortName, 1, counter.GetCount(feature->Tag().Signature) > 1);
    else
      name = UniqueFeatureName(used, feature->Name(), shortName, 1, false);
    // Must come before the move in the next step, which leaves the string without a dependable
    // value.
    feature->SetName(name);
    used.push_back(std::move(name));
  }
}

void TOpenTypeFeatureList::ForceValidNames() {
  for (TOpenTypeFeature* feature : *this) feature->ForceValidName();
  // Runs after the names have been made valid, as that may change them; without force, names that
  // are filled and still free are kept.
  CreatePrettyNames(false);
}

void TOpenTypeFeatureList::Assign(const TOpenTypeFeatureList& aSource) {
  ClearAndOwn();
  for (const TOpenTypeFeature* source : aSource) {
    TOpenTypeFeature* feature = Add(std::make_unique<TOpenTypeFeature>(FeatureSet(), source->Tag()));
    feature->Assign(source);
  }
  // Reference lists find their counterparts by using the id as an index, so the ids must match the
  // positions before scripts are copied from this list.
  RebuildIds();
}

void TOpenTypeFeatureList::RemoveLookup(const TAbstractFeatureSetLookup* aLookup) {
  for (TOpenTypeFeature* feature : *this) feature->RemoveLookup(aLookup);
}

void TOpenTypeFeatureList::SortByTag() {
  Sort([](const TOpenTypeFeature& a, const TOpenTypeFeature& b) {
    return TagOrderKey(a.Tag().Signature) < TagOrderKey(b.Tag().Signature);
  });
}

void TOpenTypeFeatureList::SortByNaturalName() {
  Sort([](const TOpenTypeFeature& a, const TOpenTypeFeature& b) { return NaturalCompare(a.Name(), b.Name()) < 0; });
}


// --- stored forms ---------------------------------------------------------------

namespace {
// From this stream version on, a feature record ends with its parameters.
constexpr int32_t kFeatureParamsVersion = 9;
}  // namespace

// Reads in the order SaveToProjectStreamLL14 writes: the base fields, tag, lookups, then size and
// bytes of the parameters. A change to one must be made in both.
void TOpenTypeFeature::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  TAbstractFeatureSetObject::LoadFromProjectStreamLL13(aStream, aVersion);
  NeedStreamBytes(aStream, 4);
  fTag = TOpenTypeFeatureTagRec(static_cast<uint32_t>(ReadInt32(aStream)));
  fLookups->LoadFromProjectStream(aStream);
  // An older record ends here; reading a size would take the first bytes of the next record.
  if (aVersion < kFeatureParamsVersion) return;
  NeedStreamBytes(aStream, 4);
  const uint32_t size = ReadUInt32BE(aStream);
  // Has to return before the copy: CopyFrom takes a count of 0 as the whole stream, which the save
  // below relies on.
  if (size == 0) return;
  NeedStreamBytes(aStream, size);
  fFeatureParams->Clear();
  fFeatureParams->CopyFrom(aStream, size);
  // The copy leaves the position at the end, so it is set back for whoever reads the parameters
  // next.
  fFeatureParams->SetPosition(0);
}

void TOpenTypeFeature::SaveToProjectStreamLL14(TStream& aStream) {
  TAbstractFeatureSetObject::SaveToProjectStreamLL14(aStream);
  WriteInt32(aStream, static_cast<int32_t>(fTag.Signature));
  fLookups->SaveToProjectStream(aStream);
  // The size is written even when it is 0, so this form belongs to stream versions from 9 on. It
  // uses the big-endian writer, unlike the tag, and the loader reads it to match.
  WriteUInt32BE(aStream, static_cast<uint32_t>(fFeatureParams->Size()));
  // The count 0 asks for the whole parameter stream, not for nothing.
  if (fFeatureParams->Size() > 0) aStream.CopyFrom(*fFeatureParams, 0);
}

// The stream holds positions in the feature list, so the features must be loaded first. The
// references are added after those already held.
void TOpenTypeFeatureReferenceList::LoadFromProjectStream(TStream& aStream) {
  const int32_t count = ReadStreamCount(aStream, 4);
  const TOpenTypeFeatureList& features = FeatureSet()->Features();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = ReadInt32(aStream);
    // With five features the indexes 0 to 4 are accepted; -1 or 5 raises the feature set's error
    // instead of reaching Items.
    if (!features.ValidIndex(index)) FeatureSet()->RaiseError("Kerning feature index out of bounds (%d)", {index});
    Add(features.Items(index));
  }
}

// The tag given at construction is a placeholder that the stored one replaces, for the default
// language too.
void TOpenTypeFeatureLanguage::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  TAbstractFeatureSetObject::LoadFromProjectStreamLL13(aStream, aVersion);
  NeedStreamBytes(aStream, 4);
  fTag = TOpenTypeLanguageTag(static_cast<uint32_t>(ReadInt32(aStream)));
  fFeatures->LoadFromProjectStream(aStream);
}

void TOpenTypeFeatureLanguage::SaveToProjectStreamLL14(TStream& aStream) {
  TAbstractFeatureSetObject::SaveToProjectStreamLL14(aStream);
  WriteInt32(aStream, static_cast<int32_t>(fTag.Signature));
  fFeatures->SaveToProjectStream(aStream);
}

void TOpenTypeFeatureLanguageList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  // Name and comment counts, tag and feature count.
  const int32_t count = ReadStreamCount(aStream, 16);
  // Nothing is cleared here; the script empties its languages before it calls this.
  for (int32_t i = 0; i < count; ++i) {
    auto language = std::make_unique<TOpenTypeFeatureLanguage>(FeatureSet(), this, TOpenTypeLanguageTag());
    Add(std::move(language))->LoadFromProjectStreamLL13(aStream, aVersion);
  }
}

void TOpenTypeFeatureScript::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  Clear();
  // Four bytes each for the tag and the flag that tells whether a default language follows.
  NeedStreamBytes(aStream, 8);
  fTag = TOpenTypeScriptTag(static_cast<uint32_t>(ReadInt32(aStream)));
  // The default language's record stands between the flag and the list, so the flag must be read
  // even when no such record follows.
  if (ReadInt32(aStream) == 1) AddLanguage(kDefaultLanguageTag)->LoadFromProjectStreamLL13(aStream, aVersion);
  fLanguages->LoadFromProjectStream(aStream, aVersion);
}

// Does not call the base class as features and languages do, so a script record starts directly
// with its tag. Without languages it is 12 bytes long: tag, flag and a language count of 0.
void TOpenTypeFeatureScript::SaveToProjectStreamLL14(TStream& aStream) {
  WriteInt32(aStream, static_cast<int32_t>(fTag.Signature));
  WriteInt32(aStream, fDefaultLanguage ? 1 : 0);
  if (fDefaultLanguage) fDefaultLanguage->SaveToProjectStreamLL14(aStream);
  fLanguages->SaveToProjectStream(aStream);
}

void TOpenTypeFeatureScriptList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  Clear();
  // Tag, flag and language count.
  const int32_t count = ReadStreamCount(aStream, 12);
  // The script joins the list before its record is read; its languages resolve their features by
  // index as they load, so the feature list has to be ready.
  for (int32_t i = 0; i < count; ++i)
    Add(std::make_unique<TOpenTypeFeatureScript>(FeatureSet(), TOpenTypeScriptTag()))
        ->LoadFromProjectStreamLL13(aStream, aVersion);
}

void TOpenTypeFeatureList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  Clear();
  // Name and comment counts, tag and lookup count.
  const int32_t count = ReadStreamCount(aStream, 16);
  // The 16 bytes are four fields of four bytes, the least a record can take. The parameter size is
  // not among them, as records before version 9 do not have it.
  for (int32_t i = 0; i < count; ++i)
    Add(std::make_unique<TOpenTypeFeature>(FeatureSet(), TOpenTypeFeatureTagRec()))
        ->LoadFromProjectStreamLL13(aStream, aVersion);
}

}  // namespace quillane
