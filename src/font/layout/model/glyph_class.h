// Glyph classes of the layout model.
//
// TGlyphClass: a named, ordered list of glyphs of the layout model's font,
// through which every lookup item, rule, mark set and filter names its
// glyphs. A glyph may occur more than once; the glyphs are not owned. One
// glyph on its own is a single-glyph class (gcsSingle), shared by every user
// of that glyph.
//
// TGlyphClassList: all classes of a feature set, with class0 (the glyphs no
// other class of a class-based rule holds), which has id -1 and is never an
// item. Classes are named uniquely by their list; the fast glyph-id mode
// finds single-glyph classes through a table of 65,536 entries that is
// rebuilt when the outermost mode opens and trusted only while it is open.
// Single-glyph classes made other than by ForceByGlyphId are not entered;
// a class that leaves the list leaves the table too. While a single-glyph
// index is open (TSingleGlyphIndexScope), FindByGlyph and ForceByGlyph find
// a glyph's single-glyph class through an index by glyph, made at the first
// look-up, instead of going through every class: breaking class rules into
// glyph-level rules asks for one per glyph of every rule it makes.
//
// TGlyphClassReferenceList: an ordered list of classes owned elsewhere
// (sequences, class sets, mark attachment class lists).
//
// The set tests (overlap, containment, duplicates, uniqueness) count
// through the glyphs' shared reference counters and run in linear time;
// they must not be interleaved with any other user of those counters.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "font/container/glyph_container.h"
#include "font/container/glyph_lists.h"
#include "font/primitives/glyph_class_types.h"
#include "font/primitives/match_hash.h"
#include "font/primitives/opentype_common.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFontContainer;
class TGlyphClass;
class TStream;
class TGlyphClassReferenceList;
class TOpenTypeCoverageTable;
class TOpenTypeFeatureSet;
class TOTLFExplorerGroup;

enum TClassUniqueState : uint8_t { cusUnknown, cusYes, cusNo };

// While one lives, every glyph class whose reference count goes from 0 to 1
// on this thread is appended to aClasses: which classes a walk referenced,
// without going through every class afterwards. They nest; the innermost
// hears.
class TGlyphClassFirstReferences {
 public:
  explicit TGlyphClassFirstReferences(std::vector<TGlyphClass*>& aClasses);
  ~TGlyphClassFirstReferences();
  TGlyphClassFirstReferences(const TGlyphClassFirstReferences&) = delete;
  TGlyphClassFirstReferences& operator=(const TGlyphClassFirstReferences&) = delete;

 private:
  std::vector<TGlyphClass*>* fOuter;
};

class TGlyphClass : public TObjectEx {
  QUILLANE_CLASS(TGlyphClass, TObjectExClass)
 public:
  // No glyphs, no flags, uniqueness unknown.
  TGlyphClass(TOpenTypeFeatureSet* aFeatureSet, TGlyphClassSource aSource);
  ~TGlyphClass() override;
  TGlyphClass(const TGlyphClass&) = delete;
  TGlyphClass& operator=(const TGlyphClass&) = delete;

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  virtual std::string Name() const { return fName; }
  void SetName(std::string aValue) {
    if (IsSingleClass()) {
      fName = std::move(aValue);
      return;
    }
    std::string oldName = std::exchange(fName, std::move(aValue));
    NamesChanged(oldName, true);
  }
  const std::string& Comment() const { return fComment; }
  void SetComment(std::string aValue) { fComment = std::move(aValue); }
  int32_t Id() const { return fId; }
  void SetId(int32_t aValue) { fId = aValue; }
  int32_t ReferenceCount() const { return fReferenceCount; }
  // Out of line: a TGlyphClassFirstReferences on the thread hears of it.
  void Reference();
  void ClearReferences() { fReferenceCount = 0; }
  TGlyphClassFlags Flags() const { return fFlags; }
  TGlyphClassReferenceList& SubClasses() const { return *fSubClasses; }
  TGlyphClassSource Source() const { return fSource; }
  // A change of kind counts as an edit of the layout model (the lookups'
  // indexes tell single-glyph classes apart) and a change of the class
  // lists' names.
  void SetSource(TGlyphClassSource aValue) {
    const bool wasNamed = !IsSingleClass();
    fSource = aValue;
    KindEdited();
    NamesChanged(fName, wasNamed);
  }
  TGlyphContainerList& Glyphs() { return fGlyphs; }
  const TGlyphContainerList& Glyphs() const { return fGlyphs; }

  // The glyph's name for a single-glyph class, else "@" and the class name.
  std::string DisplayName() const;
  bool Empty() const { return fGlyphs.Count() == 0; }
  bool IsSingleClass() const { return fSource == gcsSingle; }
  // The first glyph; an empty class raises "Internal error: Glyph class
  // "%s" is empty?".
  TGlyphContainer* PrimaryGlyph() const;
  // -1 for an empty class.
  int32_t PrimaryGlyphIndex() const;

  // A single-glyph class of that glyph.
  bool Matches(const TGlyphContainer* aGlyph) const;
  // The same glyphs at the same positions.
  bool Matches(const TGlyphClass& aClass) const;
  // Feeds the hash what Matches(const TGlyphClass&) compares.
  void AddMatchHash(TMatchHash& aHash) const { fGlyphs.AddMatchHash(aHash); }
  bool OverlapsWith(const TGlyphClass& aClass) const;
  // Every glyph of aClass is in this class.
  bool Contains(const TGlyphClass& aClass) const;
  // Some glyph is pending deletion.
  bool Deleting() const;
  // No glyph occurs twice; when the test runs and fails aInfo gets the name
  // of the first repeated glyph. The answer is cached.
  bool GetIsUnique(std::string& aInfo);
  // Keeps the first occurrence of each glyph.
  void RemoveDupes();

  void AddByClass(const TGlyphClass& aClass);
  // An id the font does not hold stands for glyph 0.
  void AddGlyphByID(int32_t aGlyphId);
  void AddGlyphByIDs(const TGlyphIdList& aGlyphIds);
  // The glyphs at the ids the font holds, in the list's order: an id it
  // does not hold is left out (a glyph the font does not have never
  // matches). How many ids were left out.
  int32_t AddKnownGlyphsByIDs(const TGlyphIdList& aGlyphIds);
  void AddUniqueByGlyph(TGlyphContainer* aGlyph);
  void AddUniqueByClass(const TGlyphClass& aClass);
  void AddUniqueGlyphByID(int32_t aGlyphId);
  // The name, and this font's glyphs at aSource's glyph indexes (a range
  // error for an index this font lacks).
  void AssignByValue(const TGlyphClass& aSource);
  // Name, comment, source and the very same glyphs (same font).
  void Assign(const TGlyphClass& aSource);
  void GetGlyphIdList(TGlyphIdList& aList) const;
  // The coverage of the class: its glyph indexes, sorted ascending.
  void BuildCoverageTable(TOpenTypeCoverageTable& aCoverage) const;
  // The glyphs at the table's ids in table order; an id the font does not
  // hold stands for glyph 0.
  void BuildFromCoverageTable(const TOpenTypeCoverageTable& aCoverage);
  void GetRecursiveGlyphsList(TGlyphContainerList& aList) const;

  void CalculateClassDeletionFlags();
  void RemoveDeletingGlyphs();
  // Sets aFlag on the first aCount glyphs that lack it; how many changed.
  int32_t MarkGlyphFlags(TGlyphContainerFlag aFlag, int32_t aCount);
  int32_t MarkGlyphFlagsAll(TGlyphContainerFlag aFlag);
  void SetOTTypeCalc(TGlyphOpenTypeType aOTType, int32_t aLigaCompCount);
  void SortByCodePoint() { fGlyphs.SortByCodePoint(); }
  void SortByGlyphId() { fGlyphs.SortByGlyphId(); }

  // Project form (little-endian): name, comment, the source as one byte,
  // the glyph count and every glyph index. Reading appends the font's
  // glyphs at those indexes (a range error for an index the font lacks).
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveToProjectStream(TStream& aStream) const;
  // Undo form of a glyph deletion: the glyphs pending deletion with their
  // positions; reading puts them back there.
  void SaveToUndoStream(TStream& aStream) const;
  void LoadFromUndoStream(TStream& aStream);

 private:
  TGlyphContainer* GlyphById(int32_t aGlyphId) const;
  // A change of the name or source of a class other than a single-glyph
  // one (aOldName and aWasNamed: its name before and whether it was a named
  // class then): counted in the font's class-names generation, after which
  // the name indexes of the lists that view the class are made again; the
  // list that owns it updates its index at once.
  void NamesChanged(const std::string& aOldName, bool aWasNamed);
  // The glyph list counts its edits in the layout model's generation, and
  // so does a change of kind.
  void KindEdited() const { CountEditIn(fGlyphs.EditGeneration()); }

  TOpenTypeFeatureSet* fFeatureSet = nullptr;
  std::string fName;
  std::string fComment;
  int32_t fId = 0;
  int32_t fReferenceCount = 0;
  TGlyphClassFlags fFlags;
  std::unique_ptr<TGlyphClassReferenceList> fSubClasses;
  TGlyphClassSource fSource = gcsUndefined;
  TClassUniqueState fUniqueState = cusUnknown;
  TGlyphContainerList fGlyphs;
  // The owning list that holds the class, which keeps its name index up to
  // date with the class's name; nil outside an owning list.
  TGlyphClassList* fOwnerList = nullptr;
  friend class TGlyphClassList;
};

// The classes of a feature set (owning) or a view of them.
class TGlyphClassList {
 public:
  TGlyphClassList(TOpenTypeFeatureSet* aFeatureSet, bool aOwnsObjects);
  TGlyphClassList(const TGlyphClassList&) = delete;
  TGlyphClassList& operator=(const TGlyphClassList&) = delete;
  virtual ~TGlyphClassList();

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  bool OwnsObjects() const { return fOwnsObjects; }
  // Stops owning for good; the classes listed now stay alive.
  void DisableOwnership();
  TGlyphClass* Class0() const { return fClass0.get(); }
  bool IsReadOnly() const { return fIsReadOnly; }
  void SetIsReadOnly(bool aValue) { fIsReadOnly = aValue; }

  // The number of classes.
  int32_t ItemCount() const { return static_cast<int32_t>(fItems.size()); }
  // -1: class0; else the item (EArgumentOutOfRangeException outside).
  TGlyphClass* GetItem(int32_t aIndex) const;
  void SetItem(int32_t aIndex, TGlyphClass* aClass);
  int32_t IndexOf(const TGlyphClass* aClass) const;
  // Appends; an owning list takes the class over. The class's index.
  int32_t Add(TGlyphClass* aClass);
  int32_t Add(std::unique_ptr<TGlyphClass> aClass) { return Add(aClass.release()); }
  // Removes the class at the index; an owning list frees it.
  void Delete(int32_t aIndex);
  // Delete of every listed class of aClasses, in one pass over the list.
  void DeleteClasses(const TGlyphClassSet& aClasses);
  // Removes every class; an owning list frees them. Class0 and the naming
  // counters stay.
  void Clear();
  // Every class's id becomes its index.
  void RebuildIds();

  // Project form: the count, every class's form, then every class's
  // sub-class list. Reading clears first; below version 5 a class of one
  // glyph that is neither a font nor a user class becomes single.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveToProjectStream(TStream& aStream) const;
  // Undo form of a glyph deletion: the classes losing glyphs, whole for a
  // class that goes, else the glyphs it loses.
  void SaveToUndoStream(TStream& aStream) const;
  void LoadFromUndoStream(TStream& aStream);

  // This list's class with aClass's id.
  TGlyphClass* GetClass(const TGlyphClass& aClass) const { return GetItem(aClass.Id()); }
  // "class0" (exactly) gives class0; else the first non-single class of
  // that name (case-sensitive); nil when none.
  TGlyphClass* GetClassByName(const std::string& aName) const;
  // The same with "@" before the names.
  TGlyphClass* GetClassByFullName(const std::string& aName) const;
  // The first non-single class whose name equals aName with ASCII case
  // folded; never class0.
  TGlyphClass* GetClassByNameCI(const std::string& aName) const;
  bool FindByGlyph(const TGlyphContainer* aGlyph, TGlyphClass*& aClass) const;
  bool FindByGlyphId(int32_t aGlyphId, TGlyphClass*& aClass) const;
  bool FindByGlyphName(const std::string& aGlyphName, TGlyphClass*& aClass) const;
  // The first class of any source holding the glyph; nil when none.
  TGlyphClass* FindClassByGlyph(const TGlyphContainer* aGlyph) const;
  // The first non-single class with the same glyphs in the same order.
  bool FindByClass(const TGlyphClass& aSearchClass, TGlyphClass*& aFoundClass) const;
  // aClass is a new class, not in the list, which the list takes over. An
  // equal class found: aClass is freed and replaced by it, false. Otherwise
  // aClass is appended, true. Refused by the work budget: aClass is freed.
  bool ForceByClass(TGlyphClass*& aClass);
  TGlyphClass* ForceByGlyph(TGlyphContainer* aGlyph);
  // An id the font does not hold stands for glyph 0.
  TGlyphClass* ForceByGlyphId(int32_t aGlyphId);
  // The class of the glyphs at the ids the font holds (AddKnownGlyphsByIDs;
  // aLeftOut, when given, gets how many ids were left out), as
  // ForceByClass finds or appends it.
  bool ForceByGlyphIds(const TGlyphIdList& aGlyphIds, TGlyphClass*& aClass, int32_t* aLeftOut = nullptr);
  // False when the font has no glyph of that name.
  bool ForceByGlyphName(const std::string& aGlyphName, TGlyphClass*& aClass);
  TGlyphClass* ForceByName(const std::string& aName);
  bool ForceFullByName(const std::string& aName, TGlyphClass*& aClass);
  // A new class of that source and name, not appended.
  std::unique_ptr<TGlyphClass> AddGlyphClass(TGlyphClassSource aSource, const std::string& aName) const;
  // Removes the class when nothing refers to it.
  void RemoveUnreferenced(TGlyphClass* aClass);

  // Naming. aCounter, when given, holds the number the search starts from
  // (1 for 0) and receives the number used.
  void CreateUniqueClassName(TGlyphClass& aClass, const std::string& aPrefix, int32_t* aCounter = nullptr) const;
  // "FIGS" replaces the prefix for a class of ten glyphs whose first nine
  // carry U+0030..U+0038; aCounter serves aPrefix alone.
  void CreateUniqueAutoClassName(TGlyphClass& aClass, const std::string& aPrefix, int32_t* aCounter = nullptr) const;
  // Appends aClass named as CreateUniqueAutoClassName names it once the
  // classes before it are listed. For a run of classes named from one
  // prefix: the numbers go on from aCounter (0 at first) instead of from 1,
  // which gives the same names as long as no class leaves the list
  // meanwhile, and the name index takes the new name in rather than being
  // made again.
  TGlyphClass* AddAutoNamed(std::unique_ptr<TGlyphClass> aClass, const std::string& aPrefix, int32_t& aCounter);
  void CreateUniqueContextClassName(TGlyphClass& aClass) const;
  void CreateUniqueM2XClassName(TGlyphClass& aClass, bool aM2B, bool aBase);
  // A non-single class whose name equals an earlier class's with ASCII case
  // folded gets "_" and the first number that makes it unique.
  void ForceUniqueCI();

  // The glyph entries of all classes.
  int32_t GetCount() const;
  int32_t NonAutoCount() const;
  // Copies of aSource's classes for this feature set's font.
  void Assign(const TGlyphClassList& aSource);
  void AssignByRef(const TGlyphClassList& aList);
  void AssignReferenced(const TGlyphClassList& aList);
  void Merge(const TGlyphClassList& aSource);
  void ReferenceClasses();
  void ClearReferences();
  void CalculateClassDeletionFlags();
  // With gcfDeleteMarked: drops the classes marked for deletion and the
  // pending glyphs of the others. Without it: counts the uses through
  // aReferenceUsers (which lets every lookup reference the classes it uses)
  // and drops the unused single-glyph classes, or every unused class
  // without gcfSingleOnly.
  void CleanClasses(TGlyphClassCleanFlags aCleanFlags, const std::function<void()>& aReferenceUsers = {});

  // A class node under aGroup for every class other than a single-glyph
  // class that holds the glyph, in list order (the layout explorer).
  void BuildExplorer(TOTLFExplorerGroup& aGroup, const TGlyphContainer* aGlyph) const;

  void BeginFastGlyphId();
  void EndFastGlyphId();
  bool IsInFastGlyphId() const { return fSinglesInSync > 0; }
  void RebuildSingles();

  // The index finds what the search would (the first single-glyph class of
  // the glyph): classes added through the list enter it, and removing one
  // makes it again at the next look-up. The glyphs of the listed classes
  // must not change while it is open.
  void BeginSingleGlyphIndex() { ++fSingleGlyphIndexDepth; }
  void EndSingleGlyphIndex();

 private:
  TFontContainer& Font() const;
  TGlyphClass* NewSingle(TGlyphContainer* aGlyph);
  // Clears the fast table's entry when it names the class.
  void ForgetSingle(const TGlyphClass* aClass);
  // The single-glyph index is made again at its next look-up.
  void DropSingleGlyphIndex() const;
  // The class-names generation of the list's font (a list holds classes of
  // its own font).
  uint64_t NamesGeneration() const;
  // The name index kept up to date with a class that joins the list, leaves
  // it, or changes its name or kind (owning lists only).
  void IndexName(TGlyphClass* aClass) const;
  void UnindexName(TGlyphClass* aClass, const std::string& aName) const;
  void ClassRenamed(TGlyphClass& aClass, const std::string& aOldName, bool aWasNamed);
  friend class TGlyphClass;
  // The class joins this list as its owner (an owning list).
  void TakeOwnership(TGlyphClass* aClass);
  // A class left the list: out of the indexes.
  void Forget(TGlyphClass* aClass);

  TOpenTypeFeatureSet* fFeatureSet = nullptr;
  bool fOwnsObjects = true;
  std::vector<TGlyphClass*> fItems;
  std::unique_ptr<TGlyphClass> fClass0;
  int32_t fM2BBCounter = 0;
  int32_t fM2BMCounter = 0;
  int32_t fM2MBCounter = 0;
  int32_t fM2MMCounter = 0;
  int32_t fSinglesInSync = 0;
  std::unique_ptr<std::array<TGlyphClass*, 65536>> fSingles;
  int32_t fSingleGlyphIndexDepth = 0;
  // Made by the first look-up of an open index; cleared when a class leaves.
  mutable bool fSingleGlyphIndexMade = false;
  mutable std::unordered_map<const TGlyphContainer*, TGlyphClass*> fSingleGlyphIndex;
  // GetClassByName's index: the non-single classes of each name in list
  // order. Made at the first look-up; then a class added, removed, renamed
  // or changing kind updates it. An owning list hears of its classes'
  // renames and keeps it from then on; a view makes it again when the names
  // generation of the list's font moved (other fonts' renames leave it be).
  mutable bool fNameIndexMade = false;
  mutable uint64_t fNameIndexVersion = 0;
  mutable std::unordered_map<std::string, std::vector<TGlyphClass*>> fNameIndex;
  bool fIsReadOnly = false;
};

// Keeps a class list's single-glyph index open for its lifetime.
class TSingleGlyphIndexScope {
 public:
  explicit TSingleGlyphIndexScope(TGlyphClassList& aList) : fList(aList) { fList.BeginSingleGlyphIndex(); }
  ~TSingleGlyphIndexScope() { fList.EndSingleGlyphIndex(); }
  TSingleGlyphIndexScope(const TSingleGlyphIndexScope&) = delete;
  TSingleGlyphIndexScope& operator=(const TSingleGlyphIndexScope&) = delete;

 private:
  TGlyphClassList& fList;
};

// Keeps a class list in fast glyph-id mode for its lifetime.
class TFastGlyphIdScope {
 public:
  explicit TFastGlyphIdScope(TGlyphClassList& aList) : fList(aList) { fList.BeginFastGlyphId(); }
  ~TFastGlyphIdScope() { fList.EndFastGlyphId(); }
  TFastGlyphIdScope(const TFastGlyphIdScope&) = delete;
  TFastGlyphIdScope& operator=(const TFastGlyphIdScope&) = delete;

 private:
  TGlyphClassList& fList;
};

class TGlyphClassReferenceList : public TObjectRefList<TGlyphClass> {
 public:
  // The index of a listed class with the same glyphs, else aClass appended.
  int32_t AddUnique(TGlyphClass* aClass);
  int32_t FindEqualClass(const TGlyphClass& aClass) const;
  // The same count and, at each position, classes of the same glyphs (an
  // empty entry matches nothing).
  bool Matches(const TGlyphClassReferenceList& aList) const;
  // Feeds the hash what Matches compares.
  void AddMatchHash(TMatchHash& aHash) const;
  TGlyphClass* FindClassByGlyph(const TGlyphContainer* aGlyph) const;
  // A listed class other than class0 holds the glyph.
  bool ContainsGlyph(const TGlyphContainer* aGlyph) const;
  // Some entry is a class of aClasses.
  bool ListsAnyOf(const TGlyphClassSet& aClasses) const;
  // Every entry of a class of aClasses goes; the others keep their order.
  void RemoveClasses(const TGlyphClassSet& aClasses);
  // Class0 at aIndex: neither this list nor aIncludes holds the glyph in
  // another class. Otherwise whether the class at aIndex holds it.
  bool ClassContainsGlyph(int32_t aIndex, const TGlyphClassReferenceList& aIncludes,
                          const TGlyphContainer* aGlyph) const;
  TGlyphContainer* FirstGlyph() const;
  int32_t FirstGlyphIndex() const;
  int32_t GetTotalGlyphCount() const;
  // The union of the classes' flags, with kgfMarkedForDeletionFull when the
  // first class is marked for deletion or the list is empty.
  TGlyphClassFlags Flags() const;
  void GetFlatClass(TGlyphClass& aClass, bool aUniqueOnly) const;
  // This feature set's classes with aSource's ids.
  void AssignLL14(const TGlyphClassReferenceList& aSource, const TGlyphClassList& aClasses);
  // Project form: the count and every class's id (class0 -1). Reading
  // clears first and takes the classes of aClasses at those ids.
  void LoadFromProjectStream(TStream& aStream, const TGlyphClassList& aClasses);
  void SaveToProjectStream(TStream& aStream) const;
  // Undo form: the listed classes marked for deletion with their
  // positions; reading puts aClasses' classes at those ids back.
  void SaveToUndoStream(TStream& aStream) const;
  void LoadFromUndoStream(TStream& aStream, const TGlyphClassList& aClasses);
  void DeleteMarkedGlyphs();
  bool Deleting() const;
  std::string Description() const;
  std::string DescriptionRev() const;
  void ReferenceClasses(bool aIncludeSingle);
  void ClearReferences();
  // Orders the classes by primary glyph index (empty classes last), then
  // moves the first of the largest classes to the front.
  void Sort4PairAdjustmentFormat2();
  // By primary glyph name (ordinal), then index; every class must hold a
  // glyph.
  void SortByGlyphName();
};

}  // namespace quillane
