/*
 * Keeps the named instances of a variable font: for each, a position on the used axes, its name
 * lists and its style classes. Name texts and name IDs are tied in both directions: AddToName
 * turns texts into IDs of a name table, and ProcessNaming files a text under the instances whose
 * IDs match. Coordinates are indexed by used axis, so adding, deleting or moving an axis has to be
 * repeated on each instance through the matching method here. Project streams carry a version and
 * store whole instances, while the undo stream stores coordinates alone and relies on an unchanged
 * list.
 */
#include "font/variation/var_instances.h"

#include <algorithm>
#include <array>
#include <vector>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/text_helpers.h"
#include "font/variation/project_streams.h"
#include "font/variation/variation_axes.h"
#include "rtl/format.h"

namespace quillane {

namespace {

// Saving writes this version and loading accepts 0 up to it. A new field in the record needs a
// higher number and a version test in LoadFromProjectStream, or older projects would be read out
// of step.
constexpr int32_t kInstancesStreamVersion = 4;
// flags, an empty coordinate list and two empty name lists.
constexpr int64_t kMinInstanceRecordSize = 2 + 4 + 4 + 4;

// The eleven name lists after the PostScript name, in stream order; the
// first two (the typographic names) are missing before version 4.
template <class Instance>
auto FurtherNames(Instance& aInstance) {
  // The order is part of the stream format, so reordering breaks saved projects. Assign pairs the
  // arrays of two instances by index, and the loader skips the first two entries by position. The
  // template serves const and non-const instances alike, yielding pointers of matching constness.
  return std::array{&aInstance.fNameTypographicFamily, &aInstance.fNameTypographicSubfamily,
                    &aInstance.fNameFontFamily,        &aInstance.fNameFontSubfamily,
                    &aInstance.fNameUniqueFontID,      &aInstance.fNameFullFontName,
                    &aInstance.fNameVersion,           &aInstance.fNameCompatibleFull,
                    &aInstance.fNamePostScriptCIDFindfontName, &aInstance.fNameWWSFamily,
                    &aInstance.fNameWWSSubfamily};
}

// A map point per instance on an unmapped used axis of that tag.
template <class InputOf>
void ForceMappingsOf(TVarInstances& aInstances, const TVariationAxes& aAxes, const char* aTag, InputOf aInputOf) {
  TVariationAxis* axis = nullptr;
  // An axis that already has map points is left untouched, so existing mappings win over those
  // derived from instances.
  if (!aAxes.FindUsedByTag(aTag, axis) || axis->AxisValueMaps.Count() > 0) return;
  for (int32_t i = 0; i < aInstances.Count(); ++i) {
    const TVarInstance& instance = aInstances.Items(i);
    // The input is the instance's class value and the output its coordinate on this axis: weight
    // class 700 at coordinate 650 adds the point 700 to 650. LocationIndex gives the axis's place
    // among the coordinates.
    axis->AddMap(aInputOf(instance), instance.fCoordinates[axis->LocationIndex()]);
  }
  axis->AxisValueMaps.Optimize();
}

}  // namespace

// ---- TVarInstance

void TVarInstance::Assign(const TVarInstance& aSource) {
  if (&aSource == this) return;
  SubfamilyNameID = aSource.SubfamilyNameID;
  PostScriptNameID = aSource.PostScriptNameID;
  flags = aSource.flags;
  fInclude = aSource.fInclude;
  fCoordinates.Assign(aSource.fCoordinates);
  fStyleName.Assign(aSource.fStyleName);
  fNamePostScript.Assign(aSource.fNamePostScript);
  // Both arrays list the same members in the same order, so equal indices name the same list. A
  // name list added to FurtherNames is copied here without further change.
  const auto target = FurtherNames(*this);
  const auto source = FurtherNames(aSource);
  for (size_t i = 0; i < target.size(); ++i) target[i]->Assign(*source[i]);
  fWeightClass = aSource.fWeightClass;
  fWidthClass = aSource.fWidthClass;
  fFamilyClass = aSource.fFamilyClass;
  fPanose = aSource.fPanose;
  fSelection = aSource.fSelection;
}

// Overwrites both IDs with those the name table returns. An instance without a default PostScript
// name gets 0xFFFF, the value that IncludesPostScriptNames treats as no name.
void TVarInstance::AddToName(TNameList& aNameTable) {
  SubfamilyNameID = aNameTable.ForceNameString(fStyleName, vniSubfamily);
  if (!fNamePostScript.DefaultName().empty())
    PostScriptNameID = aNameTable.ForceNameString(fNamePostScript, vniPostScript);
  else
    PostScriptNameID = 0xFFFF;
}

// The two tests are independent because both IDs may be equal, in which case the text goes into
// both lists. The result tells whether either list took it.
bool TVarInstance::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aText) {
  bool taken = false;
  if (aNameID == SubfamilyNameID) {
    fStyleName.ForceName(aLanguageID, aText);
    taken = true;
  }
  if (aNameID == PostScriptNameID) {
    fNamePostScript.ForceName(aLanguageID, aText);
    taken = true;
  }
  return taken;
}

// Reads the fields in the order SaveToProjectStream writes them, leaving out what the given
// version lacks. Fields that are left out keep the values the instance already has.
void TVarInstance::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  NeedStreamBytes(aStream, 2);
  flags = ReadUInt16BE(aStream);
  fCoordinates.LoadFromStreamLL14(aStream);
  fStyleName.LoadFromStream(aStream, aVersion < 2);
  fNamePostScript.LoadFromStream(aStream, aVersion < 2);
  if (aVersion < 3) return;
  const auto names = FurtherNames(*this);
  // Version 3 has neither the include flag nor the typographic names, so it reads entries 2 to 10,
  // nine lists; version 4 reads the flag and then all eleven.
  size_t first = 2;
  if (aVersion >= 4) {
    NeedStreamBytes(aStream, 1);
    fInclude = ReadBoolean(aStream);
    first = 0;
  }
  for (size_t i = first; i < names.size(); ++i) names[i]->LoadFromStream(aStream);
  NeedStreamBytes(aStream, 8);
  fWeightClass = ReadInt32(aStream);
  fWidthClass = ReadInt32(aStream);
  // Ten bytes of Panose digits and the four-byte family class.
  NeedStreamBytes(aStream, 10 + 4);
  fPanose = ReadPanose(aStream);
  fFamilyClass = ReadInt32(aStream);
}

// Writes the layout of the newest version only; any change of order must be made in
// LoadFromProjectStream too. The two name IDs are not stored.
void TVarInstance::SaveToProjectStream(TStream& aStream) const {
  WriteUInt16BE(aStream, flags);
  fCoordinates.SaveToStreamLL14(aStream);
  fStyleName.SaveToStream(aStream);
  fNamePostScript.SaveToStream(aStream);
  WriteBoolean(aStream, fInclude);
  for (const TSingleNameList* names : FurtherNames(*this)) names->SaveToStream(aStream);
  WriteInt32(aStream, fWeightClass);
  WriteInt32(aStream, fWidthClass);
  WritePanose(aStream, fPanose);
  WriteInt32(aStream, fFamilyClass);
}

// ---- TVarInstances

TVarInstance& TVarInstances::AddInstance() { return Add(std::make_unique<TVarInstance>()); }

int32_t TVarInstances::IncludesCount() const {
  int32_t count = 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).fInclude) ++count;
  return count;
}

void TVarInstances::Assign(const TVarInstances& aSource) {
  // Without this test, Clear would empty the source before it is copied.
  if (&aSource == this) return;
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) AddInstance().Assign(aSource.Items(i));
}

// Instances that are not included add no names to the table, and their IDs stay as they were.
void TVarInstances::AddToName(TNameList& aNameTable) {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).fInclude) Items(i).AddToName(aNameTable);
}

bool TVarInstances::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aText) {
  bool taken = false;
  // The loop does not stop at the first match, since several instances may share one name ID and
  // each needs the text.
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).ProcessNaming(aLanguageID, aNameID, aText)) taken = true;
  return taken;
}

// Looks at the IDs, not the name texts, so after a name edit the answer is current only once
// AddToName has run. ID 6 is the font's own PostScript name and 0xFFFF means none, so neither
// counts as a name particular to an instance.
bool TVarInstances::IncludesPostScriptNames() const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TVarInstance& instance = Items(i);
    if (instance.fInclude && instance.PostScriptNameID != 6 && instance.PostScriptNameID != 0xFFFF) return true;
  }
  return false;
}

// Returns the first match when several instances share a position, and -1 when there is none.
int32_t TVarInstances::FindByCoordinates(const TVarCoordinates& aCoordinates) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).fCoordinates.Equals(aCoordinates)) return i;
  return -1;
}

bool TVarInstances::FindByCoordinates(const TVarCoordinates& aCoordinates, TVarInstance*& aInstance) const {
  const int32_t index = FindByCoordinates(aCoordinates);
  aInstance = index >= 0 ? &Items(index) : nullptr;
  return aInstance != nullptr;
}

// An instance already at this position is returned as it is, with its names and classes. Otherwise
// a new one is appended with only its coordinates set, leaving the rest to the caller.
TVarInstance& TVarInstances::ForceInstance(const TVarCoordinates& aCoordinates) {
  TVarInstance* instance = nullptr;
  if (FindByCoordinates(aCoordinates, instance)) return *instance;
  TVarInstance& added = AddInstance();
  added.fCoordinates.Assign(aCoordinates);
  return added;
}

// Compares default names only, and the first match wins. An empty aName finds the first instance
// whose default style name is empty.
TVarInstance* TVarInstances::FindBySubfamilyName(const std::string& aName) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).fStyleName.DefaultName() == aName) return &Items(i);
  return nullptr;
}

void TVarInstances::SetFirst(const TVarCoordinates& aCoordinates) {
  const int32_t index = FindByCoordinates(aCoordinates);
  // Index 0 is already in place and -1 means no match, so both leave the order alone.
  if (index > 0) Move(index, 0);
}

// Orders by the first axis, then by the next where those are equal: (400, 75) comes before (400,
// 100), and both before (700, 75).
void TVarInstances::SortByTags() {
  Sort([](const TVarInstance& a, const TVarInstance& b) {
    const TVarCoordinates& ca = a.fCoordinates;
    const TVarCoordinates& cb = b.fCoordinates;
    const int32_t common = std::min(ca.Count(), cb.Count());
    for (int32_t i = 0; i < common; ++i)
      if (ca[i] != cb[i]) return ca[i] < cb[i];
    // A shorter list first keeps the order strict when one list is a prefix
    // of the other.
    return ca.Count() < cb.Count();
  });
}

// A negative index appends the new axis. The added coordinate is 0 in each instance, whatever the
// range of the axis, so a caller wanting another position must set it afterwards.
void TVarInstances::AddVariationAxis(int32_t aIndex) {
  for (int32_t i = 0; i < Count(); ++i) {
    TVarCoordinates& coordinates = Items(i).fCoordinates;
    if (aIndex < 0)
      coordinates.Add(0);
    else
      coordinates.Insert(aIndex, 0);
  }
}

void TVarInstances::DeleteVariationAxis(int32_t aIndex) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).fCoordinates.Delete(aIndex);
}

// aTo counts positions after the removal: moving 0 to 2 in (10, 20, 30) first leaves (20, 30) and
// then gives (20, 30, 10). The value is read before Delete, which would otherwise lose it.
void TVarInstances::MoveVariationAxis(int32_t aFrom, int32_t aTo) {
  for (int32_t i = 0; i < Count(); ++i) {
    TVarCoordinates& coordinates = Items(i).fCoordinates;
    const float value = coordinates[aFrom];
    coordinates.Delete(aFrom);
    coordinates.Insert(aTo, value);
  }
}

// Does nothing without an axis list. Excluded instances contribute map points too, as fInclude is
// not tested.
void TVarInstances::ForceAxisMappings() {
  if (fVariationAxes == nullptr) return;
  ForceMappingsOf(*this, *fVariationAxes, "wght",
                  [](const TVarInstance& aInstance) { return static_cast<double>(aInstance.fWeightClass); });
  ForceMappingsOf(*this, *fVariationAxes, "wdth",
                  [](const TVarInstance& aInstance) { return WidthClassToPercent(aInstance.fWidthClass); });
}

void TVarInstances::RebuildIds() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).SetItemIndex(i);
}

// Returns null both when nothing is selected and when two or more are, so null does not mean an
// empty selection.
TVarInstance* TVarInstances::SingleSelected() const {
  TVarInstance* found = nullptr;
  for (int32_t i = 0; i < Count(); ++i) {
    if (!Items(i).Selected()) continue;
    if (found != nullptr) return nullptr;
    found = &Items(i);
  }
  return found;
}

void TVarInstances::SyncSelection(TIntegerList& aSelection, bool aToList) {
  // Renumbers first so that item indices agree with list positions when the flags are
  // synchronised.
  RebuildIds();
  SyncSelectionFlags(*this, aSelection, aToList);
}

// Feeds the values of each selected instance into one combined record; with nothing selected, only
// Init has touched it.
TCombinedInstanceProperties TVarInstances::CalcCombinedProperties() const {
  TCombinedInstanceProperties result;
  result.Init(fVariationAxes != nullptr ? fVariationAxes->Used() : 0);
  for (int32_t i = 0; i < Count(); ++i) {
    const TVarInstance& instance = Items(i);
    if (!instance.Selected()) continue;
    if (fVariationAxes != nullptr) {
      // k counts used axes while a counts all of them, since coordinates exist for used axes only.
      // With axes used, unused, used, a = 2 reads coordinate 1. Advancing k for an unused axis
      // would shift the values that follow.
      int32_t k = 0;
      for (int32_t a = 0; a < fVariationAxes->Count(); ++a) {
        if (!fVariationAxes->Items(a).axisUsed) continue;
        result.AddAxisValue(k, instance.fCoordinates[k]);
        ++k;
      }
    }
    result.fInclude.Add(instance.fInclude);
    result.fName.Add(instance.fStyleName);
    result.fNamePostscript.Add(instance.fNamePostScript);
    result.fNameTypographicFamily.Add(instance.fNameTypographicFamily);
    result.fNameTypographicSubfamily.Add(instance.fNameTypographicSubfamily);
    result.fNameFontFamily.Add(instance.fNameFontFamily);
    result.fNameFontSubfamily.Add(instance.fNameFontSubfamily);
    result.fNameUniqueFontID.Add(instance.fNameUniqueFontID);
    result.fNameFullFontName.Add(instance.fNameFullFontName);
    result.fNameVersion.Add(instance.fNameVersion);
    result.fNameWWSFamily.Add(instance.fNameWWSFamily);
    result.fNameWWSSubfamily.Add(instance.fNameWWSSubfamily);
    result.fNamePostScriptCIDFindfontName.Add(instance.fNamePostScriptCIDFindfontName);
    result.fNameCompatibleFull.Add(instance.fNameCompatibleFull);
    result.fWeightClass.Add(instance.fWeightClass);
    result.fWidthClass.Add(instance.fWidthClass);
    result.fPanose.Add(instance.fPanose);
    // Splits the family class into its high byte, the class, and its low byte, the subclass: 2053
    // gives 8 and 5.
    result.fFamilyClass.Add(instance.fFamilyClass / 256, instance.fFamilyClass % 256);
  }
  return result;
}

void TVarInstances::LoadFromProjectStream(TStream& aStream) {
  NeedStreamBytes(aStream, 4);
  const int32_t version = ReadInt32(aStream);
  if (version < 0 || version > kInstancesStreamVersion)
    throw EReadError(Format("Unsupported named instance list version %d", {version}));
  const int32_t count = ReadStreamCount(aStream, kMinInstanceRecordSize);
  // Instances are collected aside first, so a read that throws midway leaves the current list
  // unchanged. Clear runs only after the last record was read.
  std::vector<std::unique_ptr<TVarInstance>> read;
  for (int32_t i = 0; i < count; ++i) {
    auto instance = std::make_unique<TVarInstance>();
    instance->LoadFromProjectStream(aStream, version);
    read.push_back(std::move(instance));
  }
  Clear();
  for (auto& instance : read) Add(std::move(instance));
  RebuildIds();
}

void TVarInstances::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, kInstancesStreamVersion);
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToProjectStream(aStream);
}

// The stream holds no count, so the list must have as many instances, in the same order, as when
// SaveToUndoStreamAxis wrote it. All coordinates are read before the first is assigned, so a
// failed read changes no instance.
void TVarInstances::LoadFromUndoStreamAxis(TStream& aStream) {
  std::vector<TVarCoordinates> read(static_cast<size_t>(Count()));
  for (TVarCoordinates& coordinates : read) coordinates.LoadFromStreamLL14(aStream);
  for (int32_t i = 0; i < Count(); ++i) Items(i).fCoordinates.Assign(read[static_cast<size_t>(i)]);
}

void TVarInstances::SaveToUndoStreamAxis(TStream& aStream) const {
  for (int32_t i = 0; i < Count(); ++i) Items(i).fCoordinates.SaveToStreamLL14(aStream);
}

}  // namespace quillane
