/*
 * Keeps the ordered list of anchor classes, which either owns its classes or only points at them,
 * along with separate cursive classes. An index of 0 or more means a position in the list, -1 the
 * entry and exit class, and -2 downwards the cursive classes. Classes are made by name or under a
 * generated free name, whose search relies on a cache of taken numbers; code that changes the list
 * has to reset fTakenKnown. Deleting leaves the remaining Ids alone, so RebuildIds has to follow
 * where Ids must equal positions. The stream methods store names and the number of cursive
 * classes, from which the Ids are made again.
 */
#include "font/glyph/anchor_classes.h"

#include <algorithm>
#include <climits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "font/container/project_stream.h"
#include "font/container/unicode/unicode_names.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/object_lists.h"
#include "font/variation/project_streams.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// n when aName is "Anchor_" and n as std::to_string writes a positive
// int32_t; else 0.
int32_t UniqueNameNumber(const std::string& aName) {
  static const std::string kPrefix = "Anchor_";
  // At most ten digits are let through, as many as INT32_MAX has. A leading zero is refused
  // because the generated names never have one, so "Anchor_07" blocks nothing.
  if (aName.size() <= kPrefix.size() || aName.size() > kPrefix.size() + 10 ||
      aName.compare(0, kPrefix.size(), kPrefix) != 0 || aName[kPrefix.size()] == '0')
    return 0;
  // Ten digits can reach 9999999999, which needs 64 bits; a value above INT32_MAX is turned into 0
  // at the end.
  int64_t value = 0;
  for (size_t i = kPrefix.size(); i < aName.size(); ++i) {
    if (aName[i] < '0' || aName[i] > '9') return 0;
    value = 10 * value + (aName[i] - '0');
  }
  return value <= INT32_MAX ? static_cast<int32_t>(value) : 0;
}

}  // namespace

// A list that does not own its classes relies on whoever does to keep them alive, except for those
// it makes itself.
TAnchorClassList::TAnchorClassList(bool aOwnsObjects) : fOwnsObjects(aOwnsObjects) {}

TAnchorClassList::~TAnchorClassList() { Clear(); }

TAnchorClass* TAnchorClassList::Items(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError();
  return fItems[static_cast<size_t>(aIndex)];
}

int32_t TAnchorClassList::IndexOf(const TAnchorClass* aClass) const {
  const auto it = std::find(fItems.begin(), fItems.end(), aClass);
  return it == fItems.end() ? -1 : static_cast<int32_t>(it - fItems.begin());
}

int32_t TAnchorClassList::Add(TAnchorClass* aClass) {
  fTakenKnown = false;
  // An owning list is responsible for the class from the moment of the call: if push_back throws,
  // the guard deletes it.
  std::unique_ptr<TAnchorClass> guard(fOwnsObjects ? aClass : nullptr);
  fItems.push_back(aClass);
  guard.release();
  return Count() - 1;
}

void TAnchorClassList::Delete(int32_t aIndex) {
  fTakenKnown = false;
  // Items checks the range before anything is erased. Later classes keep their Ids: after the
  // first of three goes, those left still carry 1 and 2.
  TAnchorClass* item = Items(aIndex);
  fItems.erase(fItems.begin() + aIndex);
  if (fOwnsObjects) delete item;
}

// Removes many classes in one pass and keeps the order of the rest. Pointers in aGone that are not
// in the list have no effect.
void TAnchorClassList::DeleteClasses(const std::unordered_set<const TAnchorClass*>& aGone) {
  fTakenKnown = false;
  std::vector<TAnchorClass*> kept;
  for (TAnchorClass* item : fItems) {
    if (aGone.count(item) == 0)
      kept.push_back(item);
    else if (fOwnsObjects)
      delete item;
  }
  fItems = std::move(kept);
}

TAnchorClassCursive* TAnchorClassList::CursiveClasses(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= CursiveClassCount()) RaiseListIndexError();
  return fCursiveClasses[static_cast<size_t>(aIndex)].get();
}

TAnchorClassCursive* TAnchorClassList::CreateCursiveClass() {
  auto created = std::make_unique<TAnchorClassCursive>();
  // The Id comes from the count before the class is added: -2 for the first, -3 for the second.
  // FindClassByIndex relies on this.
  created->SetId(-2 - CursiveClassCount());
  fCursiveClasses.push_back(std::move(created));
  return fCursiveClasses.back().get();
}

void TAnchorClassList::TrimCursiveClasses(int32_t aCount) {
  // Cutting from the end leaves the remaining Ids right. A count that is negative or not smaller
  // changes nothing.
  if (aCount >= 0 && aCount < CursiveClassCount()) fCursiveClasses.resize(static_cast<size_t>(aCount));
}

// The counter for generated names is not reset, so numbers used before are not handed out again.
void TAnchorClassList::Clear() {
  fTakenKnown = false;
  fCursiveClasses.clear();
  while (!fItems.empty()) {
    TAnchorClass* item = fItems.back();
    fItems.pop_back();
    if (fOwnsObjects) delete item;
  }
}

// Makes a class even if the name is taken; ForceClass is the one that looks first. The Id is the
// position the class is about to get.
TAnchorClass* TAnchorClassList::CreateClass(const std::string& aName) {
  fTakenKnown = false;
  TWorkMeter::Charge(wkObject, 1, TWorkStep::AnchorClasses);
  auto anchorClass = std::make_unique<TAnchorClass>();
  anchorClass->SetName(aName);
  anchorClass->SetId(Count());
  TAnchorClass* result = anchorClass.get();
  fItems.push_back(result);
  // A list that owns nothing keeps the classes it made alive with itself.
  if (fOwnsObjects)
    anchorClass.release();
  else
    fCreated.push_back(std::move(anchorClass));
  return result;
}

// Only a name "Anchor_<n>" with n above the counter can turn a number
// down, and the counter never goes back: the numbers such names take are
// gathered in one look at the classes, and kept until the list or any
// class name changes other than by the classes made here.
TAnchorClass* TAnchorClassList::CreateUniqueClass() {
  if (!fTakenKnown || fTakenStamp != TAnchorClass::NameChanges()) CollectTakenNumbers();
  int64_t tried = 0;
  // Since fTaken is sorted and the counter only rises, fTakenNext moves one way. From counter 0
  // with 1, 2 and 4 taken, the first call gives 3 and the next gives 5.
  do {
    ++fAnchorCounter;
    ++tried;
    while (fTakenNext < fTaken.size() && fTaken[fTakenNext] < fAnchorCounter) ++fTakenNext;
  } while (fTakenNext < fTaken.size() && fTaken[fTakenNext] == fAnchorCounter);
  TWorkMeter::Charge(wkVisit, tried, TWorkStep::AnchorClassNames);
  const uint64_t stamp = fTakenStamp;
  TAnchorClass* result = CreateClass("Anchor_" + std::to_string(fAnchorCounter));
  // The new name takes the counter's own number, which no later call
  // looks at; any other rename meanwhile means looking again.
  if (TAnchorClass::NameChanges() == stamp + 1) {
    fTakenKnown = true;
    fTakenStamp = stamp + 1;
  }
  return result;
}

void TAnchorClassList::CollectTakenNumbers() {
  fTaken.clear();
  fTakenNext = 0;
  fTakenStamp = TAnchorClass::NameChanges();
  for (const TAnchorClass* item : fItems) {
    const int32_t number = UniqueNameNumber(item->Name());
    // Numbers up to the counter can no longer be met, and other names give 0, so both are left
    // out.
    if (number > fAnchorCounter) fTaken.push_back(number);
  }
  TWorkMeter::Charge(wkIndexEntry, Count(), TWorkStep::AnchorClassNames);
  std::sort(fTaken.begin(), fTaken.end());
  fTakenKnown = true;
}

TAnchorClass* TAnchorClassList::FindClass(const std::string& aName) const {
  const int32_t found =
      ChargedSearch(fItems.begin(), fItems.end(), [&aName](const TAnchorClass* aItem) { return aItem->Name() == aName; });
  return found >= 0 ? fItems[static_cast<size_t>(found)] : nullptr;
}

TAnchorClass* TAnchorClassList::ForceClass(const std::string& aName) {
  TAnchorClass* result = FindClass(aName);
  return result != nullptr ? result : CreateClass(aName);
}

// Undoes the Id scheme: -3 gives -2 + 3 = 1, the second cursive class. Unlike Items, it answers an
// unknown index with null instead of raising.
TAnchorClass* TAnchorClassList::FindClassByIndex(int32_t aIndex) const {
  if (aIndex == -1) return fEntryExitClass.get();
  if (aIndex < -1) {
    const int64_t cursive = -2 - int64_t{aIndex};
    return cursive < CursiveClassCount() ? fCursiveClasses[static_cast<size_t>(cursive)].get() : nullptr;
  }
  if (aIndex >= 0 && aIndex < Count()) return fItems[static_cast<size_t>(aIndex)];
  return nullptr;
}

// In a list that does not own its classes this renumbers objects other lists may share.
void TAnchorClassList::RebuildIds() {
  for (int32_t i = 0; i < Count(); ++i) fItems[static_cast<size_t>(i)]->SetId(i);
}

void TAnchorClassList::ForceValidNames() {
  for (TAnchorClass* item : fItems) item->ForceValidName();
}

void TAnchorClassList::ClearReferences() {
  for (TAnchorClass* item : fItems) item->ClearReferences();
}

void TAnchorClassList::Assign(const TAnchorClassList& aSource) {
  // Without this test Clear would empty the source before it is copied.
  if (&aSource == this) return;
  Clear();
  fTakenKnown = false;
  for (TAnchorClass* source : aSource.fItems) {
    // A list that owns nothing takes over the pointers, so the classes have to outlive it. An
    // owning list makes new classes with the same name and Id.
    if (!fOwnsObjects) {
      fItems.push_back(source);
      continue;
    }
    auto copy = std::make_unique<TAnchorClass>();
    copy->SetName(source->Name());
    copy->SetId(source->Id());
    fItems.push_back(copy.release());
  }
  if (fOwnsObjects)
    while (CursiveClassCount() < aSource.CursiveClassCount()) CreateCursiveClass();
}

// Joins by name, so a class found in both lists stays single and new ones get Ids of this list.
// Cursive classes have no names to match, so only their number is raised to the larger of the two.
void TAnchorClassList::Merge(const TAnchorClassList& aSource) {
  for (int32_t i = 0; i < aSource.Count(); ++i) ForceClass(aSource.Items(i)->Name());
  while (CursiveClassCount() < aSource.CursiveClassCount()) CreateCursiveClass();
}

// Compares the pointers, not the names, and in order. An owning copy of a list that has classes
// does not match its source.
bool TAnchorClassList::Matches(const TAnchorClassList& aOther) const {
  // The positions compared are what the comparison costs: two lists of
  // thousands of classes are not one comparison.
  if (fItems.size() != aOther.fItems.size()) {
    TWorkMeter::Charge(wkVisit, 1, TWorkStep::AnchorClassComparisons);
    return false;
  }
  // This form of std::mismatch does not check the end of the second range, so the sizes have to be
  // equal by here.
  const auto differ = std::mismatch(fItems.begin(), fItems.end(), aOther.fItems.begin());
  TWorkMeter::Charge(wkVisit, 1 + (differ.first - fItems.begin()), TWorkStep::AnchorClassComparisons);
  return differ.first == fItems.end();
}

// Each word found anywhere in the name sets its bit, so a word outweighs all those after it
// together. "topright" holds "top" and "right", giving 32768 + 4096 = 36864, and ranks above plain
// "top" at 32768.
int32_t AnchorClassImportance(const std::string& aName) {
  static const struct {
    const char* Word;
    int32_t Bit;
  } kWords[] = {{"stacked", 20}, {"top", 15},    {"bottom", 14}, {"left", 13}, {"right", 12}, {"cedilla", 11},
                {"ogonek", 10},  {"horn", 9},    {"hook", 8},    {"ring", 7},  {"caron", 6},  {"overlay", 5}};
  int32_t result = 0;
  for (const auto& word : kWords)
    if (aName.find(word.Word) != std::string::npos) result |= int32_t{1} << word.Bit;
  return result;
}

void TAnchorClassRefs::SortByImportance() {
  Sort([](const TAnchorClass* a, const TAnchorClass* b) {
    return AnchorClassImportance(a->Name()) > AnchorClassImportance(b->Name());
  });
}


// Chooses classes by the way Unicode says a mark combines: U+0301, of class 230, gets "top" on
// both sides. Only classes already in the list are used, so a name that is not there gives null.
TMarkAnchorClasses TAnchorClassList::GetMarkAnchorClasses(int32_t aCodePoint) const {
  TMarkAnchorClasses result;
  const TUnicodeMapping* info = UnicodeCodePointInfo(aCodePoint);
  if (info == nullptr || info->GeneralCategory != gcNonspacingMark) return result;
  switch (info->CanonicalCombiningClass) {
    case 1:
      result.AnchorClassMark = FindClass("center");
      break;
    case 202:
      if (aCodePoint == 0x0327) {
        result.AnchorClassBase = FindClass("cedilla");
        result.AnchorClassMark = FindClass("cedilla");
      } else if (aCodePoint == 0x0328) {
        result.AnchorClassMark = FindClass("ogonek");
      } else {
        result.AnchorClassMark = FindClass("bottom");
      }
      break;
    case 216:
      result.AnchorClassMark = FindClass("horn");
      break;
    case 220:
      result.AnchorClassBase = FindClass("bottom");
      result.AnchorClassMark = FindClass("bottom");
      break;
    case 230:
      result.AnchorClassBase = FindClass("top");
      result.AnchorClassMark = FindClass("top");
      break;
    case 232:
      result.AnchorClassMark = FindClass("topright");
      break;
    default:
      break;
  }
  return result;
}

void TAnchorClassList::LoadFromStreamLL14(TStream& aStream) {
  // Clear drops the cursive classes too, so LoadCursiveClasses must not run before this.
  Clear();
  const int32_t count = ReadStreamCount(aStream, 2);
  for (int32_t i = 0; i < count; ++i) CreateClass(ReadUTF16BEStringChecked(aStream));
  RebuildIds();
}

void TAnchorClassList::SaveToStreamLL14(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (const TAnchorClass* item : fItems) WriteUTF16BEStringPrefixed(aStream, item->Name());
}

void TAnchorClassList::LoadCursiveClasses(TStream& aStream) {
  fCursiveClasses.clear();
  // A class costs no bytes of its own, but every one is used by a set of
  // at least nine bytes.
  const int32_t count = ReadStreamCount(aStream, 9);
  for (int32_t i = 0; i < count; ++i) CreateCursiveClass();
}

void TAnchorClassList::SaveCursiveClasses(TStream& aStream) const { WriteInt32(aStream, CursiveClassCount()); }

// Does not clear first, so the classes read are added to those already there. The count includes
// the dropped entry 0: a count of 3 gives two classes, with Ids 0 and 1.
void TAnchorClassList::LoadFromStreamLL13(TStream& aStream) {
  NeedStreamBytes(aStream, 4);
  const int32_t count = ReadInt32(aStream);
  if (count <= 0) return;
  CheckStreamCount(aStream, count, 4);
  // Entry 0 names nothing of ours.
  ReadUnicodeString(aStream);
  for (int32_t i = 1; i < count; ++i) {
    TAnchorClass* item = CreateClass(std::string());
    item->SetId(i - 1);
    const int64_t start = aStream.Position();
    NeedStreamBytes(aStream, 4);
    // A length of zero means the default name, taken from a fresh class. Otherwise the position
    // goes back, because ReadUnicodeString reads the length itself.
    if (ReadInt32(aStream) == 0) {
      item->SetName(TAnchorClass().Name());
      continue;
    }
    aStream.SetPosition(start);
    item->SetName(ReadUnicodeString(aStream));
  }
}

}  // namespace quillane
