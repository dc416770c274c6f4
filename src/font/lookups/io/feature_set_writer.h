// The GSUB or GPOS table of a feature set. Which of the two results depends
// only on the lookups of the set: the exporter splits the font's set into a
// GSUB-only and a GPOS-only set and writes each. The subtables serialise
// themselves through the subtable optimizer; the writer lays the table out
// around them: the header, the ScriptList with shared Script and LangSys
// tables, the FeatureList, and the LookupList with shared Lookup tables and
// extension lookups where a 16-bit offset would not reach.
//
// Everything is assembled in memory and appended at once, so a failed
// writing leaves the table's stream as it was. Writing changes the model:
// the set is prepared for saving, each script's language systems are
// sorted and the filter classes of the lookups are entered into the set's
// filter-class list.
#pragma once

#include <cstdint>
#include <memory>

#include "font/layout/model/feature_set.h"
#include "font/lookups/io/lookup_records.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFilterClassPositions;
class TTableOptimizer;

class TOpenTypeFeatureSetWriter : public TObjectEx {
  QUILLANE_CLASS(TOpenTypeFeatureSetWriter, TObjectExClass)
 public:
  explicit TOpenTypeFeatureSetWriter(TOpenTypeFeatureSet* aFeatureSet);

  // Appends the whole table at the stream's position.
  void SaveToStream(TStream& aStream);
  // A Feature table: featureParamsOffset (4 + 2 x lookups when it has
  // parameters), the lookup count and ids, then the parameter bytes.
  static void WriteFeatureTable(TStream& aStream, const TOpenTypeFeature& aFeature);

 private:
  enum class TExtensionMode { Shared, PerSubtable };

  void WriteScriptList(TStream& aStream);
  void WriteFeatureList(TStream& aStream);
  void WriteFeatureVariations(TStream& aStream);
  void WriteLookupList(TStream& aStream);
  void WriteLookup(TLookup& aRecord, TTableOptimizer& aOptimizer, TFilterClassPositions& aFilterClasses);
  void WriteExtensionLookupSubtables(TLookup& aRecord, TExtensionMode aMode, int64_t aLookupPosition);
  void WriteExtensionSubtables();
  // The offset from a Lookup table at aLookupPosition to the subtable area's
  // end; one past 65,535 ends the writing.
  int64_t SubtableOffset(int64_t aLookupPosition) const;
  [[noreturn]] void RaiseTooManyFeatures() const;

  TOpenTypeFeatureSet* fFeatureSet = nullptr;
  TLookupObjectList fHelper;
  TOpenTypeFeatureFontStream fLookupStream;
  TOpenTypeFeatureFontStream fSubTableStream;
  TOpenTypeFeatureFontStream fExtensionStream;
  int32_t fLookupListSize = 0;
};

}  // namespace quillane
