// Reads a GSUB or GPOS table into the layout model. The two tables of a
// font are read one after the other into the same set: the second appends
// its features and lookups behind the first's and merges its scripts and
// language systems into the existing ones.
//
// A bad part costs only itself: a subtable that raises is dropped, a lookup
// of an unknown type or one that cannot be read leaves a placeholder so the
// indexes of the features stay aligned, and invalid indexes are skipped.
// Counts are never trusted beyond the bytes the stream holds, and one table
// reads at most (its size / 2) subtables in all, so a table whose lookup
// entries all point at one large Lookup table cannot keep the reader busy.
// A Feature table listing a lookup index again, and a LangSys table listing
// a feature index again, keep the first of each: a repetition changes
// nothing a shaper does, and would multiply the paths from language systems
// to lookups that later steps go down.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "font/layout/model/feature_set.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

// A warning and whether reading goes on (true on entry).
using TOnOTLFTableReaderWarning = std::function<void(const std::string& aMsg, bool& aContinue)>;

struct TReaderLookup {
  int64_t fOffset = 0;
  // Nil for a placeholder; the lookup belongs to the feature set.
  TAbstractFeatureSetLookup* fLookup = nullptr;
};

class TOpenTypeFeatureSetReader : public TObjectEx {
  QUILLANE_CLASS(TOpenTypeFeatureSetReader, TObjectExClass)
 public:
  // How many script, language system and feature records a table of
  // aTableSize bytes may read or search in all.
  static int64_t RecordBudgetFor(int64_t aTableSize);
  explicit TOpenTypeFeatureSetReader(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

  // Reads the table that begins at the stream's position.
  void LoadFromStream(TStream& aStream);
  void SetOnWarning(TOnOTLFTableReaderWarning aHandler) { fOnWarning = std::move(aHandler); }
  // The stand-by tag of a blank record: the index's digits after as many
  // underscores as make four characters ("___3").
  static std::string IndexToTag(int32_t aIndex);
  const std::vector<TReaderLookup>& LookupList() const { return fLookupList; }
  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }

 protected:
  virtual const TFeatureSetLookupClass& GetLookupClass(uint16_t aLookupType) const = 0;
  // The table read: GSUB or GPOS.
  virtual TLookupType TableKind() const = 0;
  virtual void ReadLookupList(TStream& aStream);
  virtual void ReadLookup(TStream& aStream);
  virtual void ReadFeatureList(TStream& aStream);
  virtual void ReadFeatureTable(TStream& aStream, TOpenTypeFeature& aFeature);
  virtual void ReadScriptList(TStream& aStream);
  virtual void ReadScriptTable(TStream& aStream, TOpenTypeFeatureScript& aScript);
  virtual void ReadLangSysTable(TStream& aStream, TOpenTypeFeatureLanguage& aLanguage);
  virtual void ReadFeatureVariations(TStream& aStream);
  virtual void ReadConditionSet(TStream& aStream, TOpenTypeFeatureVariation& aVariation);
  // A record whose featureIndex names no feature is skipped.
  virtual void ReadFeatureTableSubstitution(TStream& aStream, TOpenTypeFeatureVariation& aVariation);
  // Gives the warning to the warning collector and to the handler, which
  // may stop the reading.
  void DoWarning(const std::string& aMessage);

 private:
  // aCount records of aRecordSize bytes from the stream's position, the
  // count cut to what the bytes left can begin; bytes past the end are 0.
  std::vector<uint8_t> ReadRecords(TStream& aStream, uint32_t& aCount, int64_t aRecordSize) const;
  void ReadFeatureParams(TStream& aStream, TOpenTypeFeatureTagRec aTag);
  // Counts aCount script, language system or feature records read or
  // searched against fRecordBudget; raises the reading limit's error when
  // they do not fit. They have a budget of their own, beside the one the
  // lookups' subtables share, so that a table with large lookups keeps its
  // feature records.
  void TakeRecords(int64_t aCount);
  void MergeScript(TOpenTypeFeatureScript& aExisting, TOpenTypeFeatureScript& aNew);
  // No language system of the script lists a feature with a lookup.
  static bool ScriptLeadsToNoLookup(const TOpenTypeFeatureScript& aScript);
  void AddPlaceholder(int64_t aOffset) { fLookupList.push_back({aOffset, nullptr}); }
  // True the first time a 16-bit index of the list being read comes: the
  // later ones are left out. ForgetIndexes starts the next list.
  bool FirstOfIndex(uint16_t aIndex);
  void ForgetIndexes();

  TOpenTypeFeatureSet* fFeatureSet = nullptr;
  int32_t fFeatureOffset = 0;
  bool fScriptLangCheck = false;
  TOnOTLFTableReaderWarning fOnWarning;
  std::vector<TReaderLookup> fLookupList;
  // Subtables this table may still read.
  int64_t fSubTableBudget = 0;
  int64_t fRecordBudget = 0;
  // The indexes met in the list being read: a mark per index, and the
  // indexes marked, so that forgetting them costs what the list held.
  std::vector<uint8_t> fIndexMet;
  std::vector<uint16_t> fIndexesMet;
};

class TGSUBOpenTypeFeatureSetReader : public TOpenTypeFeatureSetReader {
  QUILLANE_CLASS(TGSUBOpenTypeFeatureSetReader, TObjectExClass)
 public:
  using TOpenTypeFeatureSetReader::TOpenTypeFeatureSetReader;

 protected:
  const TFeatureSetLookupClass& GetLookupClass(uint16_t aLookupType) const override;
  TLookupType TableKind() const override { return ltGSUB; }
};

class TGPOSOpenTypeFeatureSetReader : public TOpenTypeFeatureSetReader {
  QUILLANE_CLASS(TGPOSOpenTypeFeatureSetReader, TObjectExClass)
 public:
  using TOpenTypeFeatureSetReader::TOpenTypeFeatureSetReader;

 protected:
  const TFeatureSetLookupClass& GetLookupClass(uint16_t aLookupType) const override;
  TLookupType TableKind() const override { return ltGPOS; }
};

}  // namespace quillane
