// The style attributes of a font (its STAT data): axis values that name
// positions or ranges on the axes (Bold at weight 700, Condensed from width
// 70 to 80, a value linked to another, or a combination of several axes) and
// the elided fallback name. The font owns one, built over its axes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "font/glyph/combined_properties.h"
#include "font/glyph/localized_names.h"
#include "font/glyph/name_table.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "font/variation/object_lists.h"
#include "rtl/streams.h"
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

  TVariationAxes* VariationAxes() const { return fVariationAxes; }

  TAxisItem& AddAxisValue(TVariationAxis* aAxis, double aValue);
  // Empties the list, then copies every source item onto the axis of the
  // same item index in this list's axes; the selection is not copied.
  void Assign(const TAxisCombinations& aSource);
  // The first item whose axis has exactly that tag.
  TAxisItem* FindByTag(const TTag& aTag) const;
  // The item of the axis's tag gets the value; one is added when missing.
  void ForceAxisValue(TVariationAxis* aAxis, double aValue);
  // An item refers to that very axis.
  bool IncludesAxis(const TVariationAxis* aAxis) const;
  // Replaces the items by aCount STAT AxisValueRecords (uint16 axisIndex
  // into aAxes, Fixed value); an index outside aAxes raises the list index
  // error.
  void LoadFromStream(TStream& aStream, int32_t aCount, const TObjectRefList<TVariationAxis>& aAxes);

  void ClearSelection();
  // With aToList the list receives the positions of the selected items,
  // otherwise the listed positions become the selection.
  void SyncSelection(TIntegerList& aSelection, bool aToList);

  // Int32 count, then per item the axis's item index (Int32) and the value
  // (Double). Loading replaces the items; a damaged stream or an unknown
  // axis raises EReadError and changes nothing.
  void LoadFromProjectStream(TStream& aStream);
  void SaveToProjectStream(TStream& aStream) const;

 private:
  TVariationAxes* fVariationAxes = nullptr;
};

class TStatAxisValue : public TObjectEx {
  QUILLANE_CLASS(TStatAxisValue, TObjectExClass)
 public:
  // Empty names and combination, both flags false, format 0.
  explicit TStatAxisValue(TVariationAxes* aVariationAxes) : axisCombinations(aVariationAxes) {}
  TStatAxisValue(const TStatAxisValue&) = delete;
  TStatAxisValue& operator=(const TStatAxisValue&) = delete;

  int32_t ItemIndex() const { return fItemIndex; }
  void SetItemIndex(int32_t aValue) { fItemIndex = aValue; }
  bool Selected() const { return fSelected; }
  void SetSelected(bool aValue) { fSelected = aValue; }
  // Bit 0 older sibling font, bit 1 elidable; writing drops other bits.
  uint16_t Flags() const;
  void SetFlags(uint16_t aValue);

  TAxisItem& AddAxisValue(TVariationAxis* aAxis, double aValue) { return axisCombinations.AddAxisValue(aAxis, aValue); }
  // Copies everything but the name id, the item index and the selection.
  void Assign(const TStatAxisValue& aSource);
  // An item's axis has that item index.
  bool ContainsAxis(int32_t aIndex) const;
  bool ContainsAxisMarkedForDeletion() const;
  // The value names this single-axis position (formats 1 to 3).
  bool InRange(double aValue) const;
  // Whether the value survives cutting the used axes to the ranges given
  // per location index; a range value is narrowed to the new range.
  bool SubSet(const TVarCoordinates& aMinimum, const TVarCoordinates& aMaximum);
  bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aText);

  std::string FormatToString() const;
  std::string FlagsToString() const;
  std::string LinkedToString() const;
  // "wght 700 [600 - 800]".
  std::string ValuesToString() const;

  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveToProjectStream(TStream& aStream) const;

  bool fOlderSiblingFont = false;
  bool fElidable = false;
  bool fSelected = false;
  // The STAT axis value format, 1 to 4 (0 in a new value).
  uint16_t format = 0;
  uint16_t valueNameID = 0;
  TSingleNameList ValueNames;
  // The smallest Fixed means no lower limit, the largest no upper limit.
  TFixedRec rangeMinValue;
  TFixedRec rangeMaxValue;
  double linkedValue = 0;
  TAxisCombinations axisCombinations;

 private:
  int32_t fItemIndex = 0;
};

class TStatAxisValues : public TOwningObjectList<TStatAxisValue> {
 public:
  explicit TStatAxisValues(TVariationAxes* aVariationAxes) : fVariationAxes(aVariationAxes) {}

  TVariationAxes* VariationAxes() const { return fVariationAxes; }

  TStatAxisValue& AddStatAxisValue() { return Add(std::make_unique<TStatAxisValue>(fVariationAxes)); }
  TStatAxisValue& InsertStatAxisValue(int32_t aIndex) {
    return Insert(aIndex, std::make_unique<TStatAxisValue>(fVariationAxes));
  }
  // Empties the list, then appends a copy of every source value.
  void Assign(const TStatAxisValues& aSource);
  // Deletes every value on the axis of that item index.
  void DeleteVariationAxis(int32_t aIndex);
  // Of the values with a single item on that axis, the one nearest to
  // aValue (the earlier one on a tie); nullptr when none.
  TStatAxisValue* GetBestValue(const TVariationAxis* aAxis, double aValue) const;
  // Deletes every value that does not survive the cut.
  void SubSet(const TVarCoordinates& aMinimum, const TVarCoordinates& aMaximum);

  void RebuildIds();
  void ClearSelection() { ClearSelectionFlags(*this); }
  // By position, without renumbering.
  void SyncSelection(TIntegerList& aSelection, bool aToList);
  TCombinedAxisValueProperties CalcCombinedProperties() const;

  // Int32 count, then every value record. Loading replaces the values; a
  // damaged stream raises EReadError and changes nothing.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveToProjectStream(TStream& aStream) const;
  // The values on axes marked for deletion with their positions, so that
  // undoing the deletion puts them back where they were.
  void LoadFromUndoStreamAxis(TStream& aStream);
  void SaveToUndoStreamAxis(TStream& aStream) const;

 private:
  TVariationAxes* fVariationAxes = nullptr;
};

class TStyleAttributes : public TObjectEx {
  QUILLANE_CLASS(TStyleAttributes, TObjectExClass)
 public:
  explicit TStyleAttributes(TVariationAxes* aVariationAxes) : StatAxisValues(aVariationAxes) {}
  TStyleAttributes(const TStyleAttributes&) = delete;
  TStyleAttributes& operator=(const TStyleAttributes&) = delete;

  // Copies the axis values and the elided fallback names (not the name id).
  void Assign(const TStyleAttributes& aSource);
  // Empties the axis values only.
  void Clear() { StatAxisValues.Clear(); }
  // Gives the elided fallback name ("Regular" when it has no default) and
  // every value's name a name id; equal names share one.
  void AddToName(TNameList& aNameTable);
  bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aText);

  // Little-endian: Int32 version 2, the axis values, the elided fallback
  // names. Loading replaces both; a damaged stream raises EReadError and
  // changes nothing.
  void LoadFromProjectStream(TStream& aStream);
  void SaveToProjectStream(TStream& aStream) const;

  TStatAxisValues StatAxisValues;
  int32_t ElidedFallbackNameID = -1;
  TSingleNameList ElidedFallbackNames;
};

// The tags of a font's STAT design-axis records in file order.
class TDesignAxes : public TValueList<TTag> {};

}  // namespace quillane
