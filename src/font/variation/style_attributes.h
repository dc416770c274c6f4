// The style attributes of a font (its STAT data): axis values that name
// positions or ranges on the axes (Bold at weight 700, Condensed from width
// 70 to 80, a value linked to another, or a combination of several axes) and
// the elided fallback name. The font owns one, built over its axes.
#pragma once

#include <cstdint>
#include <memory>

#include "font/glyph/localized_names.h"
#include "font/primitives/font_records.h"
#include "font/variation/object_lists.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TVariationAxes;
class TVariationAxis;

// One axis with a value (user space).
struct TAxisItem {
  bool Selected = false;
  TVariationAxis* axis = nullptr;
  double value = 0;
};

class TAxisCombinations : public TOwningObjectList<TAxisItem> {
 public:
  explicit TAxisCombinations(TVariationAxes* aVariationAxes) : fVariationAxes(aVariationAxes) {}

  TAxisItem& AddAxisValue(TVariationAxis* aAxis, double aValue);
  // An item refers to that very axis.
  bool IncludesAxis(const TVariationAxis* aAxis) const;

 private:
  TVariationAxes* fVariationAxes = nullptr;
};

class TStatAxisValue : public TObjectEx {
  QUILLANE_CLASS(TStatAxisValue, TObjectExClass)
 public:
  explicit TStatAxisValue(TVariationAxes* aVariationAxes) : axisCombinations(aVariationAxes) {}
  TStatAxisValue(const TStatAxisValue&) = delete;
  TStatAxisValue& operator=(const TStatAxisValue&) = delete;

  bool fOlderSiblingFont = false;
  bool fElidable = false;
  bool fSelected = false;
  // The STAT axis value format, 1 to 4 (0 in a new value).
  uint16_t format = 0;
  uint16_t valueNameID = 0;
  TSingleNameList ValueNames;
  TFixedRec rangeMinValue;
  TFixedRec rangeMaxValue;
  double linkedValue = 0;
  TAxisCombinations axisCombinations;
};

class TStatAxisValues : public TOwningObjectList<TStatAxisValue> {
 public:
  explicit TStatAxisValues(TVariationAxes* aVariationAxes) : fVariationAxes(aVariationAxes) {}

  TStatAxisValue& AddStatAxisValue() { return Add(std::make_unique<TStatAxisValue>(fVariationAxes)); }

 private:
  TVariationAxes* fVariationAxes = nullptr;
};

class TStyleAttributes : public TObjectEx {
  QUILLANE_CLASS(TStyleAttributes, TObjectExClass)
 public:
  explicit TStyleAttributes(TVariationAxes* aVariationAxes) : StatAxisValues(aVariationAxes) {}
  TStyleAttributes(const TStyleAttributes&) = delete;
  TStyleAttributes& operator=(const TStyleAttributes&) = delete;

  // Empties the axis values only.
  void Clear() { StatAxisValues.Clear(); }

  TStatAxisValues StatAxisValues;
  int32_t ElidedFallbackNameID = -1;
  TSingleNameList ElidedFallbackNames;
};

}  // namespace quillane
