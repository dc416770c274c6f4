// TFeatureParams: the feature parameters of a layout model ('size', the
// stylistic-set names and the character variants), kept apart from the
// name ids of any one font: the values, the naming strings per language
// and the characters of each variant, with the project form of all three.
// A font's parameter tables name their strings by name id: reading keeps
// those ids, and the font's naming records offered to `ProcessNaming` turn
// them into strings by role; writing allocates fresh ids.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/glyph/localized_names.h"
#include "font/primitives/character_selection.h"
#include "font/primitives/value_lists.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TNameList;
class TOpenTypeFeatureList;

class TFeatureParamOpticalSize : public TObjectEx {
  QUILLANE_CLASS(TFeatureParamOpticalSize, TObjectExClass)
 public:
  uint16_t DesignSize() const { return fDesignSize; }
  void SetDesignSize(uint16_t aValue) { fDesignSize = aValue; }
  uint16_t SubfamilyValue() const { return fSubfamilyValue; }
  void SetSubfamilyValue(uint16_t aValue) { fSubfamilyValue = aValue; }
  uint16_t UISubfamilyNameID() const { return fUISubfamilyNameID; }
  void SetUISubfamilyNameID(uint16_t aValue) { fUISubfamilyNameID = aValue; }
  uint16_t RangeStartAfter() const { return fRangeStartAfter; }
  void SetRangeStartAfter(uint16_t aValue) { fRangeStartAfter = aValue; }
  uint16_t RangeEndAt() const { return fRangeEndAt; }
  void SetRangeEndAt(uint16_t aValue) { fRangeEndAt = aValue; }

  // The subfamily name per language (name id 0).
  TNameInfoList& Names() { return fNames; }
  const TNameInfoList& Names() const { return fNames; }

  // Everything but the subfamily name id back to 0, no names.
  void Clear();
  // Everything but the subfamily name id.
  void Assign(const TFeatureParamOpticalSize& aSource);
  // A design size of 0 means no content.
  bool IncludesContent() const { return fDesignSize != 0; }
  // Appends (language, 0, text) unless the names hold (language, aNameID).
  bool AddNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
  // The subfamily name of a font with a subfamily.
  bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
  // With a 'size' feature: a fresh name id for the subfamily name when the
  // font has a subfamily, and the 'size' parameters in every such feature.
  void AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures);

  // The four values as UInt16 BE (not the name id), then the names.
  void LoadFromProjectStream(TStream& aStream);
  void SaveToProjectStream(TStream& aStream) const;

 private:
  TNameInfoList fNames;
  uint16_t fDesignSize = 0;
  uint16_t fSubfamilyValue = 0;
  uint16_t fUISubfamilyNameID = 0;
  uint16_t fRangeStartAfter = 0;
  uint16_t fRangeEndAt = 0;
};

// The names of the stylistic sets: a record's name id is the set number 1
// to 20. The name ids read from a font (-1 when unset) are not copied or
// stored.
class TFeatureParamStylisticSets : public TObjectEx {
  QUILLANE_CLASS(TFeatureParamStylisticSets, TObjectExClass)
 public:
  TFeatureParamStylisticSets();

  TIntegerList& Ids() { return fIds; }
  TNameInfoList& Names() { return fNames; }
  const TNameInfoList& Names() const { return fNames; }

  void Clear() { fNames.Clear(); }
  void Assign(const TFeatureParamStylisticSets& aSource) { fNames.Assign(aSource.fNames); }
  // Appends (language, set, text) unless that record exists.
  bool AddNaming(int32_t aLanguageID, int32_t aSetNumber, const std::string& aNameString);
  // The name of every set whose id read from the font is aNameID.
  bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
  // AddNaming of every record of aNames under the set number.
  void AddSet(int32_t aSetNumber, const TNameInfoList& aNames);
  // The records of the set, the very objects of this list (a view: the
  // caller frees nothing).
  void GetNamesByStylisticSet(int32_t aSetNumber, std::vector<TNameInfo*>& aNames) const;
  bool IncludesStylisticSet(int32_t aSetNumber) const;
  // Per set with a feature: a fresh name id under which its names go, and
  // the parameters in every feature of the set when it has names.
  void AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures);

 private:
  TIntegerList fIds;
  TNameInfoList fNames;
};

// One character variant: its naming strings (name id 1 label, 2 tooltip,
// 3 sample text, 100 + k the label of named parameter k) and the
// characters it has glyphs for.
class TCharacterVariant : public TObjectEx {
  QUILLANE_CLASS(TCharacterVariant, TObjectExClass)
 public:
  TNameInfoList& Names() { return fNames; }
  const TNameInfoList& Names() const { return fNames; }
  TCharacterSelection& Characters() { return fCharacters; }
  const TCharacterSelection& Characters() const { return fCharacters; }

  // Names and characters only.
  void Assign(const TCharacterVariant& aSource);
  // Names and characters emptied; the name ids stay.
  void Clear();
  bool IsEmpty() const { return fNames.Count() == 0 && fCharacters.Count() == 0; }
  // The names' stream form, then the characters' (Int32 count and values).
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;

  uint16_t FeatUiLabelNameId = 0;
  bool IsAvailable = false;
  uint16_t NumberOfNamedParameters = 0;
  uint16_t FirstParamUiLabelNamedId = 0;
  uint16_t FeatUiTooltipNameId = 0;
  uint16_t SampleTextNameId = 0;

 private:
  TNameInfoList fNames;
  TCharacterSelection fCharacters;
};

// Exactly 99 variants: entry i is 'cv' i + 1.
class TFeatureParamCharacterVariants : public TObjectEx {
  QUILLANE_CLASS(TFeatureParamCharacterVariants, TObjectExClass)
 public:
  static constexpr int32_t kCount = 99;
  TFeatureParamCharacterVariants();

  TCharacterVariant& Items(int32_t aIndex) const;
  void Clear();
  void Assign(const TFeatureParamCharacterVariants& aSource);
  // False outside 0 .. 98; else the variant has names or characters.
  bool IncludesCharacterVariant(int32_t aIndex) const;
  // A 'cvXX' parameter table at the stream's position into variant aIndex:
  // its name ids and counts, the characters appended, the variant marked
  // available. Fields past the end of the stream read as 0 and no more
  // characters are taken than the bytes left hold.
  void LoadFeatureParamsFromStream(int32_t aIndex, TStream& aStream);
  // The string of every variant whose label, tooltip, sample-text or
  // parameter-label id is aNameID, under that role.
  bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
  // Per variant with a feature: fresh name ids by the names' roles, and
  // the parameters in every feature of the variant when it has names.
  void AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures);

 private:
  std::vector<std::unique_ptr<TCharacterVariant>> fItems;
};

class TFeatureParams : public TObjectEx {
  QUILLANE_CLASS(TFeatureParams, TObjectExClass)
 public:
  TFeatureParams()
      : fCharacterVariants(std::make_unique<TFeatureParamCharacterVariants>()),
        fOpticalSize(std::make_unique<TFeatureParamOpticalSize>()),
        fStylisticSets(std::make_unique<TFeatureParamStylisticSets>()) {}

  TFeatureParamCharacterVariants& OTLFFeatureParamCharacterVariants() const { return *fCharacterVariants; }
  TFeatureParamOpticalSize& OTLFFeatureParamOpticalSize() const { return *fOpticalSize; }
  TFeatureParamStylisticSets& OTLFFeatureParamStylisticSets() const { return *fStylisticSets; }

  void Clear() {
    fCharacterVariants->Clear();
    fOpticalSize->Clear();
    fStylisticSets->Clear();
  }
  void Assign(const TFeatureParams& aSource) {
    fCharacterVariants->Assign(*aSource.fCharacterVariants);
    fOpticalSize->Assign(*aSource.fOpticalSize);
    fStylisticSets->Assign(*aSource.fStylisticSets);
  }
  // The project form: the optical size, the stylistic-set names, then per
  // variant its names and characters. Loading clears first; a damaged
  // stream raises EReadError.
  void LoadFromProjectStream(TStream& aStream);
  void SaveToProjectStream(TStream& aStream) const;
  // The older generation's form: a skipped Boolean before the optical size
  // and before the stylistic sets, then a big-endian marker; only 0x04DC
  // brings the character variants. Nothing is cleared first.
  void LoadFromProjectStreamLL13(TStream& aStream);
  // The strings go into the name table under fresh font-specific ids
  // (platform 3, encoding 1), character variants first, and each matching
  // feature's parameter bytes name those ids.
  void AddToName(TNameList& aNameTable, TOpenTypeFeatureList& aFeatures);
  // A naming record of the font is offered to all three kinds; true when
  // any kept it. Name id 0 names nothing of theirs.
  bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);

 private:
  std::unique_ptr<TFeatureParamCharacterVariants> fCharacterVariants;
  std::unique_ptr<TFeatureParamOpticalSize> fOpticalSize;
  std::unique_ptr<TFeatureParamStylisticSets> fStylisticSets;
};

inline void TFeatureParamOpticalSize::Clear() {
  fDesignSize = 0;
  fSubfamilyValue = 0;
  fRangeStartAfter = 0;
  fRangeEndAt = 0;
  fNames.Clear();
}

inline void TFeatureParamOpticalSize::Assign(const TFeatureParamOpticalSize& aSource) {
  fDesignSize = aSource.fDesignSize;
  fSubfamilyValue = aSource.fSubfamilyValue;
  fRangeStartAfter = aSource.fRangeStartAfter;
  fRangeEndAt = aSource.fRangeEndAt;
  fNames.Assign(aSource.fNames);
}

}  // namespace quillane
