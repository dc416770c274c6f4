// Converters from flat positioning rules (one rule per glyph or glyph pair)
// to rules on glyph classes: many rules with one value collapse into one
// class rule, and the written tables shrink. A subtable's AutoClass runs
// the converter of its kind on itself.
#pragma once

#include <memory>
#include <vector>

#include "rtl/exception.h"

namespace quillane {

class TAbstractFeatureSetLookup;
class TFontContainer;
class TGPOSPairLookupSub;
class TGPOSSingle;
class TGPOSSingleLookupSub;
class TOpenTypeFeatureSet;
class TOTGPOSValue;

QUILLANE_EXCEPTION(EKernConverterException, Exception);

class TAbstractKernConverter {
 public:
  explicit TAbstractKernConverter(TOpenTypeFeatureSet* aFeatureSet);
  virtual ~TAbstractKernConverter() = default;
  TAbstractKernConverter(const TAbstractKernConverter&) = delete;
  TAbstractKernConverter& operator=(const TAbstractKernConverter&) = delete;

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  TFontContainer* FontContainer() const { return fFontContainer; }

  // ConvertLookups, then AfterConvert.
  void Convert();
  // Every single (kind 1) and pair (kind 2) adjustment lookup of the set, in
  // list order, is converted and then has its items sorted.
  virtual void ConvertLookups();
  virtual void AfterConvert() {}
  virtual void ConvertPairLookupSub(TGPOSPairLookupSub& /*aSubTable*/) {}
  virtual void ConvertSingleLookupSub(TGPOSSingleLookupSub& /*aSubTable*/) {}
  virtual void ConvertPairLookup(TAbstractFeatureSetLookup& aLookup);
  virtual void ConvertSingleLookup(TAbstractFeatureSetLookup& aLookup);

 private:
  TOpenTypeFeatureSet* fFeatureSet = nullptr;
  TFontContainer* fFontContainer = nullptr;
};

// Single adjustment: the rules of one default-master value, four or more of
// them, become one rule on a class of their glyphs (named from
// "SingleClass", or an equal existing class). The new rule keeps only the
// default master's value.
class TAdvancedSingleToClassKernConverter : public TAbstractKernConverter {
 public:
  using TAbstractKernConverter::TAbstractKernConverter;
  void ConvertSingleLookupSub(TGPOSSingleLookupSub& aSubTable) override;
};

}  // namespace quillane
