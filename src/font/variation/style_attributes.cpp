/*
 * Keeps the named values on variation axes, copies, selects and narrows them, and moves them
 * through project and undo streams. Items pairing an axis with a value sit inside an axis value,
 * axis values sit in a list, and the style attributes join that list with the fallback names.
 * Items point at axes they do not own, and project streams store an axis as its item index, so the
 * axes must be in place before a load. Project and undo loads parse into temporaries and change
 * the model last. AddToName stores the name ids that ProcessNaming later matches texts against.
 */
#include "font/variation/style_attributes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "font/primitives/value_formatting.h"
#include "font/variation/project_streams.h"
#include "font/variation/variation_axes.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

// Written by each project save. Loads take versions 0 to 2 and tell the name lists when the
// version is below 2; the undo stream carries no version and is read as this one.
constexpr int32_t kStyleAttributesStreamVersion = 2;
// Two flags, the format, an empty name list, the range, the linked value
// and an empty combination.
constexpr int64_t kMinValueRecordSize = 1 + 1 + 2 + 4 + 4 + 4 + 8 + 4;
// The axis's item index and the value.
constexpr int64_t kCombinationItemSize = 4 + 8;

// The upper half is signed, the lower half is not: -0.5 is stored as FFFF8000 and read as Major -1
// and Minor 8000 hex, that is -1 + 0.5.
void ReadFixedRec(TStream& aStream, TFixedRec& aValue) {
  const auto raw = static_cast<uint32_t>(ReadInt32BE(aStream));
  aValue.Major = static_cast<int16_t>(static_cast<uint16_t>(raw >> 16));
  aValue.Minor = static_cast<uint16_t>(raw & 0xFFFF);
}

void WriteFixedRec(TStream& aStream, const TFixedRec& aValue) {
  const uint32_t raw = (static_cast<uint32_t>(static_cast<uint16_t>(aValue.Major)) << 16) | aValue.Minor;
  WriteInt32BE(aStream, static_cast<int32_t>(raw));
}

// The used axis of an item, with its location index; nullptr for an
// unused axis.
const TVariationAxis* UsedAxis(const TAxisItem& aItem) {
  // SubSet uses LocationIndex as an index into its coordinates, so an axis with a negative one
  // must not get through.
  const TVariationAxis* axis = aItem.axis;
  return axis != nullptr && axis->axisUsed && axis->LocationIndex() >= 0 ? axis : nullptr;
}

}  // namespace

// ---- TAxisCombinations

TAxisItem& TAxisCombinations::AddAxisValue(TVariationAxis* aAxis, double aValue) {
  auto item = std::make_unique<TAxisItem>();
  item->axis = aAxis;
  item->value = aValue;
  return Add(std::move(item));
}

void TAxisCombinations::Assign(const TAxisCombinations& aSource) {
  if (&aSource == this) return;
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) {
    const TAxisItem& item = aSource.Items(i);
    // Without axes of its own the list keeps the source's axis.
    TVariationAxis* axis = item.axis;
    // The axis is matched by position, so the list's own axes must have the same axis at that item
    // index. Only axis and value are carried over, not the Selected flag.
    if (axis != nullptr && fVariationAxes != nullptr) axis = &fVariationAxes->Items(axis->ItemIndex());
    AddAxisValue(axis, item.value);
  }
}

TAxisItem* TAxisCombinations::FindByTag(const TTag& aTag) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).axis != nullptr && Items(i).axis->AxisTag == aTag) return &Items(i);
  return nullptr;
}

// The match is by tag, not by object: an existing item gets the new value but keeps its own axis
// pointer. aAxis must not be null.
void TAxisCombinations::ForceAxisValue(TVariationAxis* aAxis, double aValue) {
  if (TAxisItem* item = FindByTag(aAxis->AxisTag))
    item->value = aValue;
  else
    AddAxisValue(aAxis, aValue);
}

// Compares axis objects, unlike FindByTag; a null aAxis finds an item without an axis.
bool TAxisCombinations::IncludesAxis(const TVariationAxis* aAxis) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).axis == aAxis) return true;
  return false;
}

void TAxisCombinations::LoadFromStream(TStream& aStream, int32_t aCount, const TObjectRefList<TVariationAxis>& aAxes) {
  // Items go straight into the cleared list, so an index outside aAxes raises with the items
  // before it already added. Each item takes six bytes: a 16-bit index and a 16.16 value, 00018000
  // being 1.5.
  Clear();
  for (int32_t i = 0; i < aCount; ++i) {
    const uint16_t axisIndex = ReadUInt16BE(aStream);
    const double value = FixedToDouble(ReadInt32BE(aStream));
    AddAxisValue(aAxes.Items(axisIndex), value);
  }
}

void TAxisCombinations::ClearSelection() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Selected = false;
}

void TAxisCombinations::SyncSelection(TIntegerList& aSelection, bool aToList) {
  if (aToList) {
    aSelection.Clear();
    for (int32_t i = 0; i < Count(); ++i)
      if (Items(i).Selected) aSelection.Add(i);
    return;
  }
  for (int32_t index : aSelection)
    if (!ValidIndex(index)) RaiseListIndexError();
  ClearSelection();
  for (int32_t index : aSelection) Items(index).Selected = true;
}

void TAxisCombinations::LoadFromProjectStream(TStream& aStream) {
  const int32_t count = ReadStreamCount(aStream, kCombinationItemSize);
  // Axes and values wait here until all items have been read; an invalid index then raises with
  // the old items still in the list.
  std::vector<std::pair<TVariationAxis*, double>> read;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t axisIndex = ReadInt32(aStream);
    const double value = ReadDouble(aStream);
    if (fVariationAxes == nullptr || !fVariationAxes->ValidIndex(axisIndex))
      throw EReadError(Format("Invalid axis index %d", {axisIndex}));
    read.emplace_back(&fVariationAxes->Items(axisIndex), value);
  }
  Clear();
  for (const auto& [axis, value] : read) AddAxisValue(axis, value);
}

void TAxisCombinations::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) {
    const TAxisItem& item = Items(i);
    WriteInt32(aStream, item.axis != nullptr ? item.axis->ItemIndex() : -1);
    WriteDouble(aStream, item.value);
  }
}

// ---- TStatAxisValue

uint16_t TStatAxisValue::Flags() const {
  // Bit 0 is the older sibling, bit 1 elidable. SetFlags drops other bits, so setting 7 reads back
  // as 3.
  return static_cast<uint16_t>((fOlderSiblingFont ? 1 : 0) | (fElidable ? 2 : 0));
}

void TStatAxisValue::SetFlags(uint16_t aValue) {
  fOlderSiblingFont = (aValue & 1) != 0;
  fElidable = (aValue & 2) != 0;
}

// The name id, selection and item index stay those of the target; AddToName sets the id anew.
void TStatAxisValue::Assign(const TStatAxisValue& aSource) {
  if (&aSource == this) return;
  fOlderSiblingFont = aSource.fOlderSiblingFont;
  fElidable = aSource.fElidable;
  format = aSource.format;
  ValueNames.Assign(aSource.ValueNames);
  rangeMinValue = aSource.rangeMinValue;
  rangeMaxValue = aSource.rangeMaxValue;
  linkedValue = aSource.linkedValue;
  axisCombinations.Assign(aSource.axisCombinations);
}

bool TStatAxisValue::ContainsAxis(int32_t aIndex) const {
  for (int32_t i = 0; i < axisCombinations.Count(); ++i) {
    const TVariationAxis* axis = axisCombinations.Items(i).axis;
    if (axis != nullptr && axis->ItemIndex() == aIndex) return true;
  }
  return false;
}

bool TStatAxisValue::ContainsAxisMarkedForDeletion() const {
  for (int32_t i = 0; i < axisCombinations.Count(); ++i) {
    const TVariationAxis* axis = axisCombinations.Items(i).axis;
    if (axis != nullptr && axis->MarkedForDeletion()) return true;
  }
  return false;
}

bool TStatAxisValue::InRange(double aValue) const {
  // Values that combine several axes have no single coordinate to test and never match.
  if (axisCombinations.Count() != 1) return false;
  switch (format) {
    case 1:
    case 3:
      return SameValueFine(axisCombinations.Items(0).value, aValue);
    case 2:
      // An open minimum leaves only the upper end to test: with a maximum of 400, 300 is in, 400
      // too, and 500 is out.
      if (rangeMinValue.IsMin()) return rangeMaxValue.IsMax() || aValue <= rangeMaxValue.AsDouble();
      if (rangeMaxValue.IsMax()) return aValue >= rangeMinValue.AsDouble();
      return rangeMinValue.AsDouble() <= aValue && aValue <= rangeMaxValue.AsDouble();
    default:
      return false;
  }
}

// Returns false when the value lies outside the limits, and narrows a format 2 range on the way. A
// false result may leave the range already changed; TStatAxisValues::SubSet deletes such a value.
bool TStatAxisValue::SubSet(const TVarCoordinates& aMinimum, const TVarCoordinates& aMaximum) {
  if (format == 4) {
    for (int32_t i = 0; i < axisCombinations.Count(); ++i) {
      const TAxisItem& item = axisCombinations.Items(i);
      const TVariationAxis* axis = UsedAxis(item);
      if (axis == nullptr) continue;
      const double lo = aMinimum[axis->LocationIndex()];
      const double hi = aMaximum[axis->LocationIndex()];
      if (GreaterValue(item.value, hi) || LessValue(item.value, lo)) return false;
    }
    return true;
  }
  if (format < 1 || format > 3 || axisCombinations.Count() != 1) return true;
  const TAxisItem& item = axisCombinations.Items(0);
  const TVariationAxis* axis = UsedAxis(item);
  if (axis == nullptr) return true;
  const double lo = aMinimum[axis->LocationIndex()];
  const double hi = aMaximum[axis->LocationIndex()];
  if (format != 2) return !(GreaterValue(item.value, hi) || LessValue(item.value, lo));
  // Limits 400 to 700 turn a range of 300 to 500 into 400 to 500. A range of 100 to 300 gets
  // minimum 400 and maximum 300, and as 300 is below 400 the result is false. Open ends stay open
  // rather than taking the limit.
  if (!rangeMinValue.IsMin()) {
    const double minimum = std::max(rangeMinValue.AsDouble(), lo);
    rangeMinValue.SetDouble(minimum);
    if (GreaterValue(minimum, hi)) return false;
  }
  if (rangeMaxValue.IsMax()) return true;
  const double maximum = std::min(rangeMaxValue.AsDouble(), hi);
  rangeMaxValue.SetDouble(maximum);
  return !LessValue(maximum, lo);
}

bool TStatAxisValue::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aText) {
  if (aNameID != valueNameID) return false;
  ValueNames.ForceName(aLanguageID, aText);
  return true;
}

std::string TStatAxisValue::FormatToString() const {
  switch (format) {
    case 1: return "Value";
    case 2: return "Range";
    case 3: return "Linked";
    case 4: return "Multiple";
    default: return "Unknown";
  }
}

std::string TStatAxisValue::FlagsToString() const {
  if (fOlderSiblingFont && fElidable) return "Older sibling & Elided";
  if (fOlderSiblingFont) return "Older sibling";
  if (fElidable) return "Elided";
  return "";
}

std::string TStatAxisValue::LinkedToString() const {
  return format == 3 ? FloatToDisplayText(linkedValue, true) : std::string();
}

std::string TStatAxisValue::ValuesToString() const {
  std::string text;
  for (int32_t i = 0; i < axisCombinations.Count(); ++i) {
    const TAxisItem& item = axisCombinations.Items(i);
    if (item.axis != nullptr) text += std::string(item.axis->AxisTag.Bytes());
    text += " " + FloatToDisplayText(item.value, true) + " ";
  }
  if (format == 2) text += "[" + FixedToDisplayText(rangeMinValue) + " - " + FixedToDisplayText(rangeMaxValue) + "]";
  return Trim(text);
}

void TStatAxisValue::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  NeedStreamBytes(aStream, 1 + 1 + 2);
  const bool olderSibling = ReadBoolean(aStream);
  const bool elidable = ReadBoolean(aStream);
  const uint16_t readFormat = ReadUInt16BE(aStream);
  TSingleNameList names;
  names.LoadFromStream(aStream, aVersion < 2);
  NeedStreamBytes(aStream, 4 + 4 + 8);
  TFixedRec rangeMin;
  TFixedRec rangeMax;
  ReadFixedRec(aStream, rangeMin);
  ReadFixedRec(aStream, rangeMax);
  const double linked = ReadDouble(aStream);
  TAxisCombinations combinations(axisCombinations.VariationAxes());
  combinations.LoadFromProjectStream(aStream);
  // From here nothing more is read; a stream error before this point leaves the value untouched.
  fOlderSiblingFont = olderSibling;
  fElidable = elidable;
  format = readFormat;
  ValueNames.Assign(names);
  rangeMinValue = rangeMin;
  rangeMaxValue = rangeMax;
  linkedValue = linked;
  axisCombinations.Clear();
  while (combinations.Count() > 0) axisCombinations.Add(combinations.Extract(0));
}

void TStatAxisValue::SaveToProjectStream(TStream& aStream) const {
  // The order is the one LoadFromProjectStream reads. A new field needs a stream version of its
  // own, and kMinValueRecordSize must stay no larger than the smallest record of any version read.
  WriteBoolean(aStream, fOlderSiblingFont);
  WriteBoolean(aStream, fElidable);
  WriteUInt16BE(aStream, format);
  ValueNames.SaveToStream(aStream);
  WriteFixedRec(aStream, rangeMinValue);
  WriteFixedRec(aStream, rangeMaxValue);
  WriteDouble(aStream, linkedValue);
  axisCombinations.SaveToProjectStream(aStream);
}

// ---- TStatAxisValues

void TStatAxisValues::Assign(const TStatAxisValues& aSource) {
  if (&aSource == this) return;
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) AddStatAxisValue().Assign(aSource.Items(i));
}

void TStatAxisValues::DeleteVariationAxis(int32_t aIndex) {
  // Going down keeps the indexes still to visit valid when a value is deleted. ContainsAxis reads
  // the item index through the axis pointers, so the axes must still exist.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).ContainsAxis(aIndex)) Delete(i);
}

// Compares the single stored value, not the range, and takes the first of equals: for 400, the
// earlier of 300 and 500 wins.
TStatAxisValue* TStatAxisValues::GetBestValue(const TVariationAxis* aAxis, double aValue) const {
  TStatAxisValue* best = nullptr;
  double bestDistance = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TStatAxisValue& value = Items(i);
    if (value.axisCombinations.Count() != 1 || value.axisCombinations.Items(0).axis != aAxis) continue;
    const double distance = std::fabs(value.axisCombinations.Items(0).value - aValue);
    if (best == nullptr || distance < bestDistance) {
      best = &value;
      bestDistance = distance;
    }
  }
  return best;
}

void TStatAxisValues::SubSet(const TVarCoordinates& aMinimum, const TVarCoordinates& aMaximum) {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (!Items(i).SubSet(aMinimum, aMaximum)) Delete(i);
}

void TStatAxisValues::RebuildIds() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).SetItemIndex(i);
}

void TStatAxisValues::SyncSelection(TIntegerList& aSelection, bool aToList) {
  if (aToList) {
    aSelection.Clear();
    for (int32_t i = 0; i < Count(); ++i)
      if (Items(i).Selected()) aSelection.Add(i);
    return;
  }
  for (int32_t index : aSelection)
    if (!ValidIndex(index)) RaiseListIndexError();
  ClearSelection();
  for (int32_t index : aSelection) Items(index).SetSelected(true);
}

TCombinedAxisValueProperties TStatAxisValues::CalcCombinedProperties() const {
  TCombinedAxisValueProperties result;
  result.Init();
  for (int32_t i = 0; i < Count(); ++i) {
    const TStatAxisValue& value = Items(i);
    if (!value.Selected()) continue;
    result.fFormat.Add(value.format);
    result.fName.Add(value.ValueNames);
    // Only the first pair stands for a value, so the other axes of a combination do not show. A
    // value without pairs adds neither axis nor default, while an item without an axis counts as
    // index -1.
    if (value.axisCombinations.Count() > 0) {
      const TAxisItem& item = value.axisCombinations.Items(0);
      result.fAxisIndex.Add(item.axis != nullptr ? item.axis->ItemIndex() : -1);
      result.fValueDefault.Add(item.value);
    }
    result.fValueMin.Add(value.rangeMinValue);
    result.fValueMax.Add(value.rangeMaxValue);
    result.fValueLinked.Add(value.linkedValue);
    result.fElidable.Add(value.fElidable);
    result.fOlderSiblingFont.Add(value.fOlderSiblingFont);
  }
  return result;
}

void TStatAxisValues::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  // A record takes at least 28 bytes, so a count of 10 with fewer than 280 bytes left is refused
  // before any record is read.
  const int32_t count = ReadStreamCount(aStream, kMinValueRecordSize);
  std::vector<std::unique_ptr<TStatAxisValue>> read;
  for (int32_t i = 0; i < count; ++i) {
    auto value = std::make_unique<TStatAxisValue>(fVariationAxes);
    value->LoadFromProjectStream(aStream, aVersion);
    read.push_back(std::move(value));
  }
  Clear();
  for (auto& value : read) Add(std::move(value));
}

void TStatAxisValues::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToProjectStream(aStream);
}

void TStatAxisValues::LoadFromUndoStreamAxis(TStream& aStream) {
  const int32_t count = ReadStreamCount(aStream, 4 + kMinValueRecordSize);
  std::vector<std::pair<int32_t, std::unique_ptr<TStatAxisValue>>> read;
  for (int32_t i = 0; i < count; ++i) {
    NeedStreamBytes(aStream, 4);
    const int32_t position = ReadInt32(aStream);
    // Each value goes back where it was once the ones before it are back.
    if (position < 0 || position > Count() + i) throw EReadError(Format("Invalid axis value position %d", {position}));
    auto value = std::make_unique<TStatAxisValue>(fVariationAxes);
    value->LoadFromProjectStream(aStream, kStyleAttributesStreamVersion);
    read.emplace_back(position, std::move(value));
  }
  // Inserting in stream order, lowest position first as saved, rebuilds the old list: with A and C
  // left, B at 1 and D at 3 give A, B, C, D. This holds only if the list is as it was right after
  // the deletion.
  for (auto& [position, value] : read) Insert(position, std::move(value));
}

// Must run before the marked values are deleted, since the positions are those in the full list.
void TStatAxisValues::SaveToUndoStreamAxis(TStream& aStream) const {
  // The number of marked values is not known yet, so a zero holds its place and is overwritten at
  // the end; the stream must allow going back.
  const int64_t countPosition = aStream.Position();
  WriteInt32(aStream, 0);
  int32_t count = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    if (!Items(i).ContainsAxisMarkedForDeletion()) continue;
    WriteInt32(aStream, i);
    Items(i).SaveToProjectStream(aStream);
    ++count;
  }
  const int64_t end = aStream.Position();
  aStream.SetPosition(countPosition);
  WriteInt32(aStream, count);
  // Back to the end, or the next write would overwrite the first record.
  aStream.SetPosition(end);
}

// ---- TStyleAttributes

void TStyleAttributes::Assign(const TStyleAttributes& aSource) {
  if (&aSource == this) return;
  StatAxisValues.Assign(aSource.StatAxisValues);
  ElidedFallbackNames.Assign(aSource.ElidedFallbackNames);
}

void TStyleAttributes::AddToName(TNameList& aNameTable) {
  // A missing default name is filled in for good, in the model itself and not just in the name
  // table.
  if (!ElidedFallbackNames.ContainsDefault()) ElidedFallbackNames.SetDefaultName("Regular");
  ElidedFallbackNameID = aNameTable.ForceNameString(ElidedFallbackNames, vniAll);
  for (int32_t i = 0; i < StatAxisValues.Count(); ++i) {
    TStatAxisValue& value = StatAxisValues.Items(i);
    // Axis values too take font-specific ids only (readers refuse others).
    value.valueNameID = static_cast<uint16_t>(aNameTable.ForceNameString(value.ValueNames, vniFontSpecific));
  }
}

bool TStyleAttributes::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aText) {
  bool taken = false;
  if (aNameID == ElidedFallbackNameID) {
    ElidedFallbackNames.SetDefaultName(aText);
    taken = true;
  }
  // The search goes on after a match, because the fallback and several values may carry the same
  // id, and each must get the text.
  for (int32_t i = 0; i < StatAxisValues.Count(); ++i)
    if (StatAxisValues.Items(i).ProcessNaming(aLanguageID, aNameID, aText)) taken = true;
  return taken;
}

void TStyleAttributes::LoadFromProjectStream(TStream& aStream) {
  NeedStreamBytes(aStream, 4);
  const int32_t version = ReadInt32(aStream);
  if (version < 0 || version > kStyleAttributesStreamVersion)
    throw EReadError(Format("Unsupported style attributes version %d", {version}));
  // Values and names are both read before either is replaced, so an error in the names keeps the
  // old values too.
  TStatAxisValues read(StatAxisValues.VariationAxes());
  read.LoadFromProjectStream(aStream, version);
  TSingleNameList names;
  names.LoadFromStream(aStream, version < 2);
  StatAxisValues.Clear();
  while (read.Count() > 0) StatAxisValues.Add(read.Extract(0));
  ElidedFallbackNames.Assign(names);
}

void TStyleAttributes::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, kStyleAttributesStreamVersion);
  StatAxisValues.SaveToProjectStream(aStream);
  ElidedFallbackNames.SaveToStream(aStream);
}

}  // namespace quillane
