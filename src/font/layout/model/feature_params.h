// TFeatureParams: the feature parameters of a layout model ('size', the
// stylistic-set names and the character variants), kept apart from the
// name ids of any one font. This holds the optical size and the life-cycle
// operations the feature set uses; reading, naming and writing the
// parameters come with the parameter tables themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

  // Everything but the subfamily name id back to 0.
  void Clear();
  // Everything but the subfamily name id.
  void Assign(const TFeatureParamOpticalSize& aSource);
  // A design size of 0 means no content.
  bool IncludesContent() const { return fDesignSize != 0; }

 private:
  uint16_t fDesignSize = 0;
  uint16_t fSubfamilyValue = 0;
  uint16_t fUISubfamilyNameID = 0;
  uint16_t fRangeStartAfter = 0;
  uint16_t fRangeEndAt = 0;
};

class TFeatureParams : public TObjectEx {
  QUILLANE_CLASS(TFeatureParams, TObjectExClass)
 public:
  TFeatureParams() : fOpticalSize(std::make_unique<TFeatureParamOpticalSize>()) {}

  TFeatureParamOpticalSize& OTLFFeatureParamOpticalSize() const { return *fOpticalSize; }

  void Clear() { fOpticalSize->Clear(); }
  void Assign(const TFeatureParams& aSource) { fOpticalSize->Assign(*aSource.fOpticalSize); }
  // No parameter strings are kept yet: nothing is added and no naming
  // record is taken.
  void AddToName(TNameList& /*aNameTable*/, TOpenTypeFeatureList& /*aFeatures*/) {}
  bool ProcessNaming(int32_t /*aLanguageID*/, int32_t /*aNameID*/, const std::string& /*aNameString*/) {
    return false;
  }

 private:
  std::unique_ptr<TFeatureParamOpticalSize> fOpticalSize;
};

inline void TFeatureParamOpticalSize::Clear() {
  fDesignSize = 0;
  fSubfamilyValue = 0;
  fRangeStartAfter = 0;
  fRangeEndAt = 0;
}

inline void TFeatureParamOpticalSize::Assign(const TFeatureParamOpticalSize& aSource) {
  fDesignSize = aSource.fDesignSize;
  fSubfamilyValue = aSource.fSubfamilyValue;
  fRangeStartAfter = aSource.fRangeStartAfter;
  fRangeEndAt = aSource.fRangeEndAt;
}

}  // namespace quillane
