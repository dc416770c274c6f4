/*
 * Turns an OpenType feature set into the bytes of a GSUB or GPOS table: header, script list,
 * feature list, lookup list and, for a variable font, feature variations. Each part is built in a
 * memory stream of its own, because the header's offsets depend on the sizes of the parts before
 * them, and the parts are then joined in that order. The lookup list is itself laid out from three
 * streams the writer keeps: lookup tables, subtables, and the real subtables of extended lookups.
 * Offsets are written before the data they lead to is complete, on sizes fHelper has worked out,
 * so the bytes produced are compared with that plan and a difference raises. Equal script,
 * language system and lookup tables are written once and pointed at several times.
 */
#include "font/lookups/io/feature_set_writer.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "font/container/font_container.h"
#include "font/layout/model/feature_variations.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/io/read_counted_bytes.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/lookup_types.h"
#include "font/primitives/opentype_registries.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

constexpr int64_t kMaxOffset16 = 0xFFFF;
// Two 16-bit version numbers and three 16-bit offsets; the 32-bit FeatureVariations offset of
// version 1.1 comes on top and makes 14.
constexpr int32_t kLayoutHeaderSize = 10;
// Format (2 bytes), wrapped lookup type (2) and a 32-bit offset (4).
constexpr int32_t kExtensionSubtableSize = 8;
constexpr uint16_t kGPOSExtensionType = 9;
constexpr uint16_t kGSUBExtensionType = 7;


// The tag's bytes as written; records go in their order.
std::string StoredTagBytes(uint32_t aSignature) { return LayoutTagBytes(StoredLayoutTag(aSignature)); }

void WriteTag(TStream& aStream, uint32_t aSignature) { aStream.WriteBuffer(StoredTagBytes(aSignature)); }

// TStream::Size is not const.
int64_t SizeOf(const TMemoryStream& aStream) { return const_cast<TMemoryStream&>(aStream).Size(); }

// Copies from the start of the source's memory, whatever the source's position is.
void AppendStream(TStream& aDest, const TMemoryStream& aSource) {
  if (SizeOf(aSource) > 0) aDest.WriteBuffer(aSource.Memory(), SizeOf(aSource));
}

// ---- the ScriptList builders

// The tag font tools give a language system's required feature. No shaper
// turns it on by its tag: a feature so tagged works only as the required one.
constexpr TOpenTypeFeatureTagRec kRequiredFeatureTag = FeatureTag(" RQD");

// One LangSys table: the required feature (the language system's first
// ' RQD' feature, which the reader lists first), then the ids of its other
// features.
struct TLangSysTable {
  // With features ' RQD' (id 4), id 1 and id 2, the table holds 0, 4, 2, 1, 2: ten bytes, the
  // required feature left out of both the count and the list.
  explicit TLangSysTable(const TOpenTypeFeatureLanguage& aLanguage) {
    const TOpenTypeFeatureReferenceList& features = aLanguage.Features();
    // Stays -1 when no feature has the required tag; no index equals it, so the loop below then
    // lists all the features.
    int32_t required = -1;
    for (int32_t i = 0; i < features.Count() && required < 0; ++i)
      if (features.Items(i)->Tag() == kRequiredFeatureTag) required = i;
    WriteUInt16BE(fStream, 0);
    // 0xFFFF is the format's mark for "no required feature".
    WriteUInt16BE(fStream, required >= 0 ? features.Items(required)->Id234() : 0xFFFF);
    WriteUInt16BE(fStream, features.Count() - (required >= 0 ? 1 : 0));
    for (int32_t i = 0; i < features.Count(); ++i)
      if (i != required) WriteUInt16BE(fStream, features.Items(i)->Id234());
  }
  // The table's bytes, read (and charged) once, to look the table up.
  std::string Bytes() const {
    return std::string(reinterpret_cast<const char*>(fStream.Memory()), static_cast<size_t>(fStream.ByteCount()));
  }
  int64_t Size() const { return fStream.ByteCount(); }
  // Read (and charged) once more as the table goes in its place.
  void AppendTo(TStream& aStream) const {
    if (fStream.ByteCount() > 0) aStream.WriteBuffer(fStream.Memory(), fStream.ByteCount());
  }

  // Counted from the start of the ScriptList; TScriptRecords::SaveToStream sets it before anything
  // is written.
  int64_t fOffset = 0;

 private:
  // Every read of a table's bytes is charged, wherever it is read from: a
  // table is looked up by its content, its bytes read once; a scan that
  // compared each table with every earlier one would read them again each
  // time, and pays for each read.
  TReadCountedBytes fStream{TWorkStep::ScriptListTables};
};

struct TLangSysRecord {
  TOpenTypeLanguageTag fTag;
  TLangSysTable* fLangSysTable = nullptr;
};

struct TScriptTable {
  // A 16-bit default offset and a 16-bit count, then a 4-byte tag and a 16-bit offset per record:
  // two records make 16 bytes.
  int64_t CalcSize() const { return 4 + 6 * static_cast<int64_t>(fLangSysRecords.size()); }
  // The same default table and the very same records, which only two
  // tables without records can have; charged as one comparison.
  bool Same(const TScriptTable& aOther) const {
    TWorkMeter::Charge(wkCompare, 1, TWorkStep::ScriptListTables);
    return fDefaultLangSysTable == aOther.fDefaultLangSysTable && fLangSysRecords.empty() &&
           aOther.fLangSysRecords.empty();
  }
  int64_t fOffset = 0;
  // Null when the script has no default language system, which is written as offset 0. The table
  // belongs to TScriptRecords and may serve several scripts.
  TLangSysTable* fDefaultLangSysTable = nullptr;
  std::vector<TLangSysRecord> fLangSysRecords;
};

class TScriptRecords {
 public:
  // Builds the script's table from shared LangSys tables, reduces it where it can, then either
  // reuses an equal script table or keeps the new one. Offsets are left to SaveToStream, since
  // later scripts can still add tables.
  void AddScript(TOpenTypeFeatureScript& aScript) {
    auto table = std::make_unique<TScriptTable>();
    if (const TOpenTypeFeatureLanguage* language = aScript.DefaultLanguage())
      table->fDefaultLangSysTable = ForceLangSys(*language);
    // The sort by tag below is stable, so this order decides between languages whose stored tags
    // are equal.
    aScript.Languages().SortByName();
    for (const TOpenTypeFeatureLanguage* language : aScript.Languages())
      table->fLangSysRecords.push_back({language->Tag(), ForceLangSys(*language)});
    // Readers search the records by tag: they go in tag order, whatever the
    // languages' names are.
    std::stable_sort(table->fLangSysRecords.begin(), table->fLangSysRecords.end(),
                     [](const TLangSysRecord& a, const TLangSysRecord& b) {
                       return StoredTagBytes(a.fTag.Signature) < StoredTagBytes(b.fTag.Signature);
                     });
    // A script whose language systems all say what its default says keeps
    // only the default.
    if (table->fDefaultLangSysTable != nullptr) {
      // Comparing pointers is enough, as ForceLangSys gives one table for equal bytes. One
      // differing record keeps them all, including those equal to the default: a reader that finds
      // no record falls back to the default, so all can go only when none says anything else.
      bool allDefault = true;
      for (const TLangSysRecord& record : table->fLangSysRecords)
        allDefault = allDefault && record.fLangSysTable == table->fDefaultLangSysTable;
      if (allDefault) table->fLangSysRecords.clear();
    }
    // Only two tables without records can be the same: those with the same
    // default table share one.
    TScriptTable* used = nullptr;
    // A null default is a key like any other, so scripts with neither a default nor records share
    // one table too.
    if (table->fLangSysRecords.empty()) {
      const auto found = fScriptTablesByDefault.find(table->fDefaultLangSysTable);
      if (found != fScriptTablesByDefault.end() && found->second->Same(*table)) used = found->second;
    }
    // When an earlier table is used, the new one is simply freed at the end of the method.
    if (used == nullptr) {
      fScriptTables.push_back(std::move(table));
      used = fScriptTables.back().get();
      if (used->fLangSysRecords.empty()) fScriptTablesByDefault.emplace(used->fDefaultLangSysTable, used);
    }
    fRecords.push_back({aScript.Tag(), used});
  }

  // Two passes: the first gives every table its offset, the second writes the tables in the very
  // same order, which must not differ. Two scripts sharing one table without records, whose
  // default lists one optional feature, give 2 + 12 = 14 for the script table and 14 + 4 = 18 for
  // the LangSys table; the default offset written is 18 - 14 = 4.
  void SaveToStream(TStream& aStream) {
    int64_t running = 2 + 6 * static_cast<int64_t>(fRecords.size());
    for (const std::unique_ptr<TScriptTable>& table : fScriptTables) {
      table->fOffset = running;
      running += table->CalcSize();
    }
    for (const std::unique_ptr<TLangSysTable>& table : fLangSysTables) {
      table->fOffset = running;
      running += table->Size();
    }
    // Sorting after the offsets are set does no harm: a record reaches its offset through its
    // table, and the tables themselves are not moved.
    std::stable_sort(fRecords.begin(), fRecords.end(), [](const TScriptRecord& a, const TScriptRecord& b) {
      return StoredTagBytes(a.fTag.Signature) < StoredTagBytes(b.fTag.Signature);
    });
    WriteUInt16BE(aStream, static_cast<int64_t>(fRecords.size()));
    for (const TScriptRecord& record : fRecords) {
      WriteTag(aStream, record.fTag.Signature);
      // No limit is tested here. The whole script list lies before the lookup list, so
      // SaveToStream's test of the lookup list offset covers these offsets and the ones in the
      // script tables.
      WriteUInt16BE(aStream, record.fScriptTable->fOffset);
    }
    for (const std::unique_ptr<TScriptTable>& table : fScriptTables) {
      const TLangSysTable* defaultTable = table->fDefaultLangSysTable;
      // Offsets to LangSys tables count from the script table that holds them, so one shared
      // LangSys table has a different offset in each script table.
      WriteUInt16BE(aStream, defaultTable != nullptr ? defaultTable->fOffset - table->fOffset : 0);
      WriteUInt16BE(aStream, static_cast<int64_t>(table->fLangSysRecords.size()));
      for (const TLangSysRecord& record : table->fLangSysRecords) {
        WriteTag(aStream, record.fTag.Signature);
        WriteUInt16BE(aStream, record.fLangSysTable->fOffset - table->fOffset);
      }
    }
    for (const std::unique_ptr<TLangSysTable>& table : fLangSysTables) table->AppendTo(aStream);
  }

 private:
  struct TScriptRecord {
    TOpenTypeScriptTag fTag;
    TScriptTable* fScriptTable = nullptr;
  };

  // An earlier table with the same bytes, else the new one.
  TLangSysTable* ForceLangSys(const TOpenTypeFeatureLanguage& aLanguage) {
    // The table has to be built before it can be looked up, its bytes being the key; it is dropped
    // if an equal one exists.
    auto table = std::make_unique<TLangSysTable>(aLanguage);
    std::string bytes = table->Bytes();
    const auto found = fLangSysTablesByBytes.find(bytes);
    if (found != fLangSysTablesByBytes.end()) {
      // The map compared the bytes: one comparison.
      TWorkMeter::Charge(wkCompare, 1, TWorkStep::ScriptListTables);
      return found->second;
    }
    fLangSysTables.push_back(std::move(table));
    // The map borrows the pointer. It stays valid as the vector grows, because the vector moves
    // the unique_ptr and not the table.
    fLangSysTablesByBytes.emplace(std::move(bytes), fLangSysTables.back().get());
    return fLangSysTables.back().get();
  }

  // One record per script added, while the two vectors below hold each distinct table once and own
  // it.
  std::vector<TScriptRecord> fRecords;
  std::vector<std::unique_ptr<TScriptTable>> fScriptTables;
  std::vector<std::unique_ptr<TLangSysTable>> fLangSysTables;
  std::unordered_map<const TLangSysTable*, TScriptTable*> fScriptTablesByDefault;
  std::unordered_map<std::string, TLangSysTable*> fLangSysTablesByBytes;
};

// Sets the optimizer's subtable start for one subtable and writes it at the
// stream's end; the bytes written.
int64_t WriteSubtable(TAbstractFeatureSetLookupSub& aSub, TStream& aStream, TTableOptimizer& aOptimizer) {
  aStream.Seek(0, soEnd);
  const int64_t start = aStream.Size();
  // Must come before SaveToFontStream, which works with the optimizer while it writes.
  aOptimizer.SetSubOffset(start);
  aSub.SaveToFontStream(aStream, aOptimizer);
  // The subtable may leave the position elsewhere; the next write has to go behind it. Callers
  // compare the size returned with the planned one.
  aStream.Seek(0, soEnd);
  return aStream.Size() - start;
}

}  // namespace

// What TGlyphClassReferenceList::AddUnique gives for the filter class of
// each lookup written, without comparing the class with every one listed
// before it: the listed classes are found by a hash of their glyphs, and
// the first listed with the same glyphs is the one taken. The lookups'
// list is only appended to while the writer runs.
class TFilterClassPositions {
 public:
  int32_t AddUnique(TGlyphClassReferenceList& aList, TGlyphClass& aClass) {
    // The positions hold for one list that only grows; another list, or a shorter one, means
    // indexing from the beginning.
    if (&aList != fList || aList.Count() < fIndexed) {
      fList = &aList;
      fIndexed = 0;
      fPositions.clear();
    }
    // Takes in what was appended since the last call, by whomever, so a class already listed is
    // found and not added again.
    for (; fIndexed < aList.Count(); ++fIndexed)
      if (const TGlyphClass* listed = aList.Items(fIndexed)) fPositions[GlyphsHash(*listed)].push_back(fIndexed);
    // Makes an empty entry when the hash is new, which then receives the added position.
    std::vector<int32_t>& same = fPositions[GlyphsHash(aClass)];
    for (const int32_t position : same) {
      // An equal hash is only a hint; Matches decides. Positions were stored in rising order, so
      // the first listed class wins.
      if (aList.Items(position)->Matches(aClass)) return position;
    }
    const int32_t added = aList.Add(&aClass);
    same.push_back(added);
    // Counts the class just added as indexed, or the next call would store its position twice.
    fIndexed = aList.Count();
    return added;
  }

 private:
  // Mixes the addresses of the glyph objects in list order, so a value has meaning only within
  // this run and is not to be stored.
  static uint64_t GlyphsHash(const TGlyphClass& aClass) {
    uint64_t hash = 1469598103934665603ull;
    for (int32_t i = 0; i < aClass.Glyphs().Count(); ++i)
      hash = (hash ^ reinterpret_cast<uintptr_t>(aClass.Glyphs().Items(i))) * 1099511628211ull;
    return hash;
  }

  const TGlyphClassReferenceList* fList = nullptr;
  int32_t fIndexed = 0;
  std::unordered_map<uint64_t, std::vector<int32_t>> fPositions;
};

TOpenTypeFeatureSetWriter::TOpenTypeFeatureSetWriter(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

// An overrun of 12 ends the message with "rules by 12 percent."; without a positive overrun it
// ends with "rules.".
void TOpenTypeFeatureSetWriter::RaiseTooManyFeatures() const {
  const int32_t overrun = fHelper.OverrunPercentage();
  const std::string by = overrun > 0 ? " by " + std::to_string(overrun) + " percent" : std::string();
  RaiseError(
      "The font contains too many OpenType features. Try to reduce the number of lookups, subtables, and "
      "rules%s.",
      {by});
}

void TOpenTypeFeatureSetWriter::SaveToStream(TStream& aStream) {
  // Comes before anything is read from the set, as the parts below are written from the prepared
  // state.
  fFeatureSet->PrepareForSave();
  // A set without a font is written as version 1.0.
  const TFontContainer* font = fFeatureSet->FontContainer();
  // Version 1.1 with FeatureVariations only for a variable font with records.
  const bool variations = font != nullptr && font->IsVariable() && fFeatureSet->Variations().Count() > 0;
  const int64_t headerSize = variations ? kLayoutHeaderSize + 4 : kLayoutHeaderSize;

  TMemoryStream featureVariations;
  TMemoryStream lookupList;
  TMemoryStream featureList;
  TMemoryStream scriptList;
  if (variations) WriteFeatureVariations(featureVariations);
  WriteLookupList(lookupList);
  WriteFeatureList(featureList);
  WriteScriptList(scriptList);

  // The 16-bit header offsets would wrap past 65,535.
  const int64_t featureListOffset = headerSize + scriptList.Size();
  // A script list of 200 bytes and a feature list of 1,000 after a 10-byte header give 210 and
  // 1,210. This is the largest of the three 16-bit offsets, so testing it covers the others.
  const int64_t lookupListOffset = featureListOffset + featureList.Size();
  if (lookupListOffset > kMaxOffset16) RaiseTooManyFeatures();

  // Joined in memory first, so the caller's stream receives nothing if a part raises.
  TMemoryStream table;
  WriteUInt16BE(table, 1);
  WriteUInt16BE(table, variations ? 1 : 0);
  WriteUInt16BE(table, headerSize);
  WriteUInt16BE(table, featureListOffset);
  WriteUInt16BE(table, lookupListOffset);
  // Needs no limit test like the others, being 32-bit; the variations may lie beyond 65,535.
  if (variations) WriteUInt32BE(table, lookupListOffset + lookupList.Size());
  // The order of these appends has to follow the sums above: scripts, features, lookups,
  // variations.
  AppendStream(table, scriptList);
  AppendStream(table, featureList);
  AppendStream(table, lookupList);
  if (variations) AppendStream(table, featureVariations);
  AppendStream(aStream, table);
}

void TOpenTypeFeatureSetWriter::WriteScriptList(TStream& aStream) {
  TScriptRecords records;
  for (TOpenTypeFeatureScript* script : fFeatureSet->Scripts()) records.AddScript(*script);
  records.SaveToStream(aStream);
}

// Leaves room for the count and the records, writes the feature tables behind it while noting
// their offsets, then goes back to fill the room. With two features the first table is at 2 + 12 =
// 14; if it has three lookups and no parameters it takes 10 bytes, and the second is at 24.
void TOpenTypeFeatureSetWriter::WriteFeatureList(TStream& aStream) {
  const TOpenTypeFeatureList& features = fFeatureSet->Features();
  const int64_t start = aStream.Position();
  std::vector<int64_t> offsets;
  aStream.SetSize(start + 2 + 6 * static_cast<int64_t>(features.Count()));
  aStream.Seek(0, soEnd);
  for (const TOpenTypeFeature* feature : features) {
    const int64_t offset = aStream.Position() - start;
    if (offset > kMaxOffset16) RaiseTooManyFeatures();
    offsets.push_back(offset);
    WriteFeatureTable(aStream, *feature);
  }
  const int64_t end = aStream.Position();
  aStream.SetPosition(start);
  WriteUInt16BE(aStream, features.Count());
  // Records and tables both follow the order of the set's list, so offsets[i] belongs to feature
  // i.
  for (int32_t i = 0; i < features.Count(); ++i) {
    WriteTag(aStream, features.Items(i)->Tag().Signature);
    WriteUInt16BE(aStream, offsets[static_cast<size_t>(i)]);
  }
  // Puts the position back behind the last table, where a caller would go on writing.
  aStream.SetPosition(end);
}

void TOpenTypeFeatureSetWriter::WriteFeatureVariations(TStream& aStream) {
  TOpenTypeFeatureVariationList& records = fFeatureSet->Variations();
  TTableOptimizer optimizer(aStream, 0);
  WriteUInt16BE(aStream, 1);
  WriteUInt16BE(aStream, 0);
  WriteUInt32BE(aStream, records.Count());
  for (TOpenTypeFeatureVariation* record : records) {
    // The position passed is that of the offset field about to be written, both offsets being
    // 32-bit.
    WriteUInt32BE(aStream, optimizer.OptStoreFeatVarConditionSet(aStream, aStream.Position(), ofuint32,
                                                                 record->Conditions()));
    WriteUInt32BE(aStream, optimizer.OptStoreFeatVarFeatureSubst(aStream, aStream.Position(), ofuint32,
                                                                 record->Substitutions()));
  }
  // Runs after the last record, since the records must follow one another without a gap.
  optimizer.ProcessAll(aStream, 0);
}

void TOpenTypeFeatureSetWriter::WriteFeatureTable(TStream& aStream, const TOpenTypeFeature& aFeature) {
  const TFeatureSetLookupReferenceList& lookups = aFeature.Lookups();
  const TMemoryStream& params = aFeature.FeatureParams();
  // The parameters follow the lookup indexes, and the offset counts from the start of this table:
  // three lookups give 4 + 6 = 10. Zero means there are none.
  WriteUInt16BE(aStream, SizeOf(params) > 0 ? 4 + 2 * lookups.Count() : 0);
  WriteUInt16BE(aStream, lookups.Count());
  for (const TAbstractFeatureSetLookup* lookup : lookups) WriteUInt16BE(aStream, lookup->Id234());
  AppendStream(aStream, params);
}



// Offset from a lookup table to the subtable that will be written next. The subtables follow all
// the lookup tables, so with 100 bytes of lookup tables, 40 bytes of subtables so far and the
// lookup at 20, it is 40 + 100 - 20 = 120. It reads the current size of fSubTableStream, so it has
// to be called before that subtable is added.
int64_t TOpenTypeFeatureSetWriter::SubtableOffset(int64_t aLookupPosition) const {
  const int64_t offset = SizeOf(fSubTableStream) + fLookupListSize - aLookupPosition;
  if (offset > kMaxOffset16) {
    ClassType().LogError("Offset overrun; should never happen!");
    RaiseTooManyFeatures();
  }
  return offset;
}

// Expects an empty stream, as the size test below counts from its start. The result is the header,
// the lookup tables, the subtable area and the extension data, in that order.
void TOpenTypeFeatureSetWriter::WriteLookupList(TStream& aStream) {
  fHelper.Build(*fFeatureSet);
  // Needed before the first lookup is written: SubtableOffset relies on the final size of all
  // lookup tables while they are still being made.
  fLookupListSize = fHelper.LookupHeaderSize();
  const int32_t lookupCount = fHelper.Count();
  const int64_t headerSize = 2 + 2 * static_cast<int64_t>(lookupCount);
  WriteUInt16BE(aStream, lookupCount);

  // One optimizer serves all lookups that are not extended; each extended lookup gets its own.
  TTableOptimizer optimizer(fSubTableStream, fSubTableStream.Size());
  TFilterClassPositions filterClasses;
  for (int32_t i = 0; i < lookupCount; ++i) {
    TLookup& record = fHelper.Items(i);
    if (record.Dupe() != nullptr) {
      // Both header entries then lead to the same lookup table. The twin must come earlier in the
      // list, or its offset would not be set yet.
      record.SetOffset(record.Dupe()->Offset());
    } else {
      // Counted from the end of the header, which is added when the offset is written: with three
      // lookups the header is 8 bytes, so a lookup at 20 is written as 28.
      record.SetOffset(static_cast<int32_t>(fLookupStream.Size()));
      WriteLookup(record, optimizer, filterClasses);
    }
    // The header's offsets are 16-bit as well.
    if (headerSize + record.Offset() > kMaxOffset16) RaiseTooManyFeatures();
    WriteUInt16BE(aStream, headerSize + record.Offset());
  }
  // Tested before ProcessAll, while the stream holds just the subtables and extension wrappers the
  // plan counted.
  if (fSubTableStream.Size() != fHelper.OptimizerOffset()) RaiseError("Feature Optimizer Mismatch.");
  optimizer.ProcessAll(fSubTableStream, 0);

  if (aStream.Size() != headerSize) RaiseError("Internal error: LookupListSize calculation failed");
  // A different size would shift every offset SubtableOffset has given.
  if (fLookupStream.Size() != fLookupListSize) RaiseError("Internal error: LookupSize calculation failed");

  AppendStream(aStream, fLookupStream);
  const int64_t subtableArea = aStream.Position();
  // Leaves a gap for the subtable area, because its extension wrappers are still blank; the gap is
  // filled below once they are written. Filling them overwrites bytes in place, so the size
  // reserved stays right.
  aStream.SetSize(subtableArea + fSubTableStream.Size());
  aStream.Seek(0, soEnd);
  AppendStream(aStream, fExtensionStream);
  WriteExtensionSubtables();
  const int64_t end = aStream.Position();
  aStream.SetPosition(subtableArea);
  AppendStream(aStream, fSubTableStream);
  aStream.SetPosition(end);
}

// Writes type, flags, count, one offset per subtable and, with a filter class, its index: three
// subtables and a filter take 6 + 6 + 2 = 14 bytes. The subtables go to the other streams on the
// way.
void TOpenTypeFeatureSetWriter::WriteLookup(TLookup& aRecord, TTableOptimizer& aOptimizer,
                                            TFilterClassPositions& aFilterClasses) {
  TAbstractFeatureSetLookup& lookup = *aRecord.Lookup();
  TStream& stream = fLookupStream;
  stream.Seek(0, soEnd);
  // The subtable offsets count from here, the start of this lookup table.
  const int64_t lookupPosition = stream.Position();

  uint16_t lookupType = OpenTypeLookupType(lookup.LookupKind());
  // An extended lookup shows the extension type here; its real type goes into each wrapper.
  if (aRecord.Extended()) lookupType = lookup.IsGPOS() ? kGPOSExtensionType : kGSUBExtensionType;
  WriteUInt16BE(stream, lookupType);
  // A mark attachment class read from a font is carried as the filter
  // class, so the attachment byte is always 0.
  lookup.UpdateFlags();
  WriteUInt16BE(stream, lookup.Flags() & 0x00FF);
  WriteUInt16BE(stream, aRecord.Count());

  if (!aRecord.Extended()) {
    for (int32_t i = 0; i < aRecord.Count(); ++i) {
      TLookupSub& sub = aRecord.Items(i);
      // The offset comes first: writing the subtable grows the stream the offset is measured from.
      WriteUInt16BE(stream, SubtableOffset(lookupPosition));
      if (WriteSubtable(*sub.LookupSub(), fSubTableStream, aOptimizer) != sub.Size())
        RaiseFontException("Lookup Size Mismatch!");
    }
  } else {
    // Taken after type, flags and count, so going back to these sizes keeps those six bytes and
    // removes only what the failed attempt added.
    const int64_t lookupSize = fLookupStream.Size();
    const int64_t subTableSize = fSubTableStream.Size();
    const int64_t extensionSize = fExtensionStream.Size();
    try {
      WriteExtensionLookupSubtables(aRecord, TExtensionMode::Shared, lookupPosition);
    } catch (const TableOptimizerOffsetException&) {
      // Pieces shared across the whole lookup are out of reach: share them
      // only within each subtable.
      fLookupStream.SetSize(lookupSize);
      fSubTableStream.SetSize(subTableSize);
      fExtensionStream.SetSize(extensionSize);
      fLookupStream.Seek(0, soEnd);
      fSubTableStream.Seek(0, soEnd);
      fExtensionStream.Seek(0, soEnd);
      // The offsets noted in each sub by the first attempt are overwritten here. An offset
      // exception from this second attempt is not caught and ends the saving.
      WriteExtensionLookupSubtables(aRecord, TExtensionMode::PerSubtable, lookupPosition);
    }
  }

  // Comes last because the format places this index behind the subtable offsets.
  if (TGlyphClass* filter = lookup.FilterClass()) {
    fLookupStream.Seek(0, soEnd);
    WriteUInt16BE(fLookupStream, aFilterClasses.AddUnique(lookup.FeatureSet()->FilterClasses(), *filter));
  }
}

// Gives each subtable an 8-byte wrapper in the subtable area and puts its real data in the
// extension stream, which 32-bit offsets reach. The 16-bit offset in the lookup leads to the
// wrapper only.
void TOpenTypeFeatureSetWriter::WriteExtensionLookupSubtables(TLookup& aRecord, TExtensionMode aMode,
                                                              int64_t aLookupPosition) {
  TTableOptimizer optimizer(fExtensionStream, fExtensionStream.Size());
  for (int32_t i = 0; i < aRecord.Count(); ++i) {
    TLookupSub& sub = aRecord.Items(i);
    fLookupStream.Seek(0, soEnd);
    WriteUInt16BE(fLookupStream, SubtableOffset(aLookupPosition));
    // Both positions are noted before their streams grow, so they are the starts of the wrapper
    // and of the data; WriteExtensionSubtables needs them later.
    sub.SetLookupOffset(static_cast<int32_t>(fSubTableStream.Size()));
    // The wrapper stays unfilled for now: the distance to its data depends on the final size of
    // the subtable area.
    fSubTableStream.SetSize(fSubTableStream.Size() + kExtensionSubtableSize);
    fSubTableStream.Seek(0, soEnd);
    sub.SetExtensionOffset(static_cast<int32_t>(fExtensionStream.Size()));
    if (WriteSubtable(*sub.LookupSub(), fExtensionStream, optimizer) != sub.Size())
      RaiseFontException("Lookup Size Mismatch!");
    if (aMode == TExtensionMode::PerSubtable) {
      // Finishes this subtable's pieces and empties the optimizer, so the next subtable shares
      // nothing with it and its pieces stay near.
      optimizer.ProcessAll(fExtensionStream, optimizer.Offset());
      optimizer.ClearFull();
    }
  }
  if (aMode == TExtensionMode::Shared) optimizer.ProcessAll(fExtensionStream, optimizer.Offset());
}

// Fills the wrappers reserved earlier. It must run once the subtable area has its final size,
// pieces from ProcessAll included, and before that area is copied out.
void TOpenTypeFeatureSetWriter::WriteExtensionSubtables() {
  const int64_t subtableAreaSize = fSubTableStream.Size();
  for (int32_t i = 0; i < fHelper.Count(); ++i) {
    const TLookup& record = fHelper.Items(i);
    // A duplicate has no wrappers of its own; its header entry leads to its twin's lookup table.
    if (!record.Extended() || record.Dupe() != nullptr) continue;
    const uint16_t wrappedType = OpenTypeLookupType(record.Lookup()->LookupKind());
    for (int32_t j = 0; j < record.Count(); ++j) {
      const TLookupSub& sub = record.Items(j);
      fSubTableStream.SetPosition(sub.LookupOffset());
      WriteUInt16BE(fSubTableStream, 1);
      WriteUInt16BE(fSubTableStream, wrappedType);
      // From the wrapper to the end of the subtable area, then on into the extension data: an area
      // of 500 bytes, a wrapper at 40 and data at 120 give 500 - 40 + 120 = 580.
      WriteUInt32BE(fSubTableStream, subtableAreaSize - sub.LookupOffset() + sub.ExtensionOffset());
    }
  }
  fSubTableStream.Seek(0, soEnd);
}

// ---- the set's side

void TOpenTypeFeatureSet::SaveToFontStream(TStream& aStream) {
  // A new writer for each table, since its streams are only added to and the size tests expect
  // them to start empty.
  TOpenTypeFeatureSetWriter writer(this);
  writer.SaveToStream(aStream);
}

}  // namespace quillane
