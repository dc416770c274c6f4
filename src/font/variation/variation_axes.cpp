/*
 * Manages the list of variation axes and converts locations between user space, design space and
 * normalized tuples. Coordinates and tuples hold one value per used axis, at the location index
 * that RebuildIds hands out. The conversions use these indexes as they stand, so RebuildIds must
 * have run since the last change to the list or to an axisUsed flag. They walk the axes in list
 * order and leave the arithmetic to each axis. Loading from a project stream appends axes and then
 * renumbers.
 */
#include "font/variation/variation_axes.h"

#include <algorithm>
#include <vector>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "font/primitives/value_formatting.h"
#include "font/variation/font_masters.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

constexpr int32_t kAxesStreamVersion = 3;

// Calls aValueOf for every used axis in list order and appends the result.
template <class ValueOf>
void FillCoordinates(const TVariationAxes& aAxes, TVarCoordinates& aCoordinates, ValueOf aValueOf) {
  // The target is emptied before any value is computed, so a callback must not read from the list
  // being filled. Appending in list order puts each value at its axis's location index, as
  // RebuildIds counts the same way.
  aCoordinates.Clear();
  for (int32_t i = 0; i < aAxes.Count(); ++i) {
    const TVariationAxis& axis = aAxes.Items(i);
    if (axis.axisUsed) aCoordinates.Add(static_cast<float>(aValueOf(axis)));
  }
}

}  // namespace

TVariationAxis& TVariationAxes::AddVariationAxis(int32_t aIndex) {
  auto axis = std::make_unique<TVariationAxis>();
  // Taken before the axis is added, so the new axis comes last in the ordering wherever it is
  // inserted: with three axes present it gets 3.
  axis->axisOrdering = static_cast<uint16_t>(Count());
  TVariationAxis& added = aIndex < 0 ? Add(std::move(axis)) : Insert(aIndex, std::move(axis));
  RebuildIds();
  return added;
}

void TVariationAxes::Assign(TVariationAxes& aSource) {
  // Clearing the list would also destroy the source if both were the same object.
  if (&aSource == this) return;
  Clear();
  aSource.RebuildIds();
  for (int32_t i = 0; i < aSource.Count(); ++i) AddVariationAxis(-1).Assign(aSource.Items(i));
}

void TVariationAxes::RebuildIds() {
  int32_t location = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TVariationAxis& axis = Items(i);
    axis.fItemIndex = i;
    // Unused axes take no slot: used, unused, used gives 0, -1, 1. Callers therefore test axisUsed
    // before they index with the location.
    axis.fLocationIndex = axis.axisUsed ? location++ : -1;
  }
}

int32_t TVariationAxes::Used() const {
  int32_t used = 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).axisUsed) ++used;
  return used;
}

int32_t TVariationAxes::IndexByTag(const TTag& aTag) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).AxisTag == aTag) return i;
  return -1;
}

TVariationAxis* TVariationAxes::FindByTag(const TTag& aTag) const {
  const int32_t index = IndexByTag(aTag);
  return index < 0 ? nullptr : &Items(index);
}

bool TVariationAxes::FindUsedByTag(const TTag& aTag, TVariationAxis*& aAxis) const {
  aAxis = FindByTag(aTag);
  // The out parameter is written in both cases; an unused axis counts as not found and leaves it
  // null.
  if (aAxis != nullptr && !aAxis->axisUsed) aAxis = nullptr;
  return aAxis != nullptr;
}

int32_t TVariationAxes::IndexByName(const std::string& aName) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).Names.DefaultName() == aName) return i;
  return -1;
}

TVariationAxis* TVariationAxes::FindByName(const std::string& aName) const {
  const int32_t index = IndexByName(aName);
  return index < 0 ? nullptr : &Items(index);
}

int32_t TVariationAxes::IndexByInternalName(const std::string& aName) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).InternalName() == aName) return i;
  return -1;
}

TVariationAxis* TVariationAxes::AxisByOrder(int32_t aOrder) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).axisOrdering == aOrder) return &Items(i);
  return nullptr;
}

TVariationAxis* TVariationAxes::FirstUsed() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).axisUsed) return &Items(i);
  return nullptr;
}

bool TVariationAxes::HasValidOrdering() const {
  std::vector<int32_t> orders;
  for (int32_t i = 0; i < Count(); ++i) orders.push_back(Items(i).axisOrdering);
  // Once sorted, a valid ordering reads 0, 1, 2 and so on without gaps. Duplicates fail as well:
  // 0, 1, 1 has 1 where 2 is needed. An empty list is valid.
  std::sort(orders.begin(), orders.end());
  for (size_t i = 0; i < orders.size(); ++i)
    if (orders[i] != static_cast<int32_t>(i)) return false;
  return true;
}

void TVariationAxes::FixOrder() {
  if (HasValidOrdering()) return;
  // One gap or duplicate discards the whole ordering in favour of list order: 5, 0, 2 becomes 0,
  // 1, 2, though the second axis came first before.
  for (int32_t i = 0; i < Count(); ++i) Items(i).axisOrdering = static_cast<uint16_t>(i);
}

void TVariationAxes::ZeroCoordinates(TVarCoordinates& aCoordinates) const {
  FillCoordinates(*this, aCoordinates, [](const TVariationAxis&) { return 0.0; });
}

void TVariationAxes::DefaultCoordinates(TVarCoordinates& aCoordinates) const {
  FillCoordinates(*this, aCoordinates, [](const TVariationAxis& a) { return a.DesignSpaceDef(); });
}

void TVariationAxes::SetDSMin(TVarCoordinates& aCoordinates) const {
  FillCoordinates(*this, aCoordinates, [](const TVariationAxis& a) { return a.DesignSpaceMin(); });
}

void TVariationAxes::SetDSMax(TVarCoordinates& aCoordinates) const {
  FillCoordinates(*this, aCoordinates, [](const TVariationAxis& a) { return a.DesignSpaceMax(); });
}

void TVariationAxes::SetUSMin(TVarCoordinates& aCoordinates) const {
  // User-space limits are read straight from the axis fields, while SetDSMin and SetDSMax get
  // theirs through the axis's design-space methods.
  FillCoordinates(*this, aCoordinates, [](const TVariationAxis& a) { return a.minValue; });
}

void TVariationAxes::SetUSMax(TVarCoordinates& aCoordinates) const {
  FillCoordinates(*this, aCoordinates, [](const TVariationAxis& a) { return a.maxValue; });
}

void TVariationAxes::DefaultTuple(TVarTuple& aTuple) const {
  aTuple.Clear();
  // Zero is the normalized position of the default on an axis, so one zero per used axis describes
  // the default location.
  for (int32_t i = Used(); i > 0; --i) aTuple.Add(0);
}

void TVariationAxes::UserToDesignSpace(const TVarCoordinates& aCoordinatesUser,
                                       TVarCoordinates& aCoordinatesDS) const {
  // A separate result lets the caller pass the same list as input and output; filling the target
  // directly would clear the input before it is read.
  TVarCoordinates result;
  FillCoordinates(*this, result, [&](const TVariationAxis& a) {
    return a.UserToDesignSpace(aCoordinatesUser[a.LocationIndex()]);
  });
  aCoordinatesDS.Assign(result);
}

void TVariationAxes::DesignSpaceToUser(const TVarCoordinates& aCoordinatesDS,
                                       TVarCoordinates& aCoordinatesUser) const {
  TVarCoordinates result;
  FillCoordinates(*this, result, [&](const TVariationAxis& a) {
    return a.DesignSpaceToUser(aCoordinatesDS[a.LocationIndex()]);
  });
  aCoordinatesUser.Assign(result);
}

void TVariationAxes::SetTuple(TVarTuple& aTuple, const TVarCoordinates& aCoordinates) const {
  TVarTuple result;
  for (int32_t i = 0; i < Count(); ++i) {
    const TVariationAxis& axis = Items(i);
    // Values are read at the location index and appended in list order, so the tuple keeps the
    // slots of the coordinates.
    if (axis.axisUsed) result.Add(axis.DesignSpaceToNormalized(aCoordinates[axis.LocationIndex()]));
  }
  aTuple.Assign(result);
}

void TVariationAxes::SetCoordinates(TVarCoordinates& aCoordinates, const TVarTuple& aTuple,
                                    bool aAllowExtrapolation) const {
  TVarCoordinates result;
  FillCoordinates(*this, result, [&](const TVariationAxis& a) {
    // The flag goes to each axis unchanged and decides whether tuple values may lead outside the
    // axis range.
    return a.NormalizedToDesignSpace(aTuple[a.LocationIndex()], aAllowExtrapolation);
  });
  aCoordinates.Assign(result);
}

bool TVariationAxes::IsDefault(const TVarCoordinates& aCoordinates) {
  // The indexes are refreshed first, which is why this query is not const.
  RebuildIds();
  for (int32_t i = 0; i < Count(); ++i) {
    const TVariationAxis& axis = Items(i);
    // The comparison has a tolerance because coordinates pass through float: a default of 0.1
    // would not come back exactly equal. Testing axisUsed first also keeps an index of -1 away
    // from the list.
    if (axis.axisUsed && !SameValueCoarse(axis.DesignSpaceDef(), aCoordinates[axis.LocationIndex()])) return false;
  }
  return true;
}

void TVariationAxes::NeutralizeTuple(TVarTuple& aTuple) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TVariationAxis& axis = Items(i);
    if (!axis.axisUsed) continue;
    const double v = aTuple[axis.LocationIndex()];
    // Removes movement towards a side the axis does not have. With minimum 400, default 400 and
    // maximum 900, -0.5 becomes 0 while 0.5 stays. The tuple keeps its length, as entries are
    // replaced in place.
    if ((v < 0 && SameValueFine(axis.minValue, axis.defaultValue)) ||
        (v > 0 && SameValueFine(axis.defaultValue, axis.maxValue)))
      aTuple.Put(axis.LocationIndex(), 0);
  }
}

void TVariationAxes::SetLocation(TDSLocation& aLocation, const TBaseLayer& aBaseLayer) const {
  aLocation.Clear();
  aLocation.SetName(aBaseLayer.Name());
  for (int32_t i = 0; i < Count(); ++i) {
    const TVariationAxis& axis = Items(i);
    if (!axis.axisUsed) continue;
    // A master brings its own design-space coordinates; another layer has only a normalized tuple,
    // which is converted without extrapolation. Both branches yield design-space values, matching
    // the luDesign given below.
    const double value = aBaseLayer.IsMaster()
                             ? double{aBaseLayer.AsMaster()->Coordinates()[axis.LocationIndex()]}
                             : axis.NormalizedToDesignSpace(aBaseLayer.Tuple()[axis.LocationIndex()], false);
    aLocation.AddAxisValue(axis.AxisTag, value, luDesign, psNone);
  }
}

void TVariationAxes::AddToName(TNameList& aNameTable) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).AddToName(aNameTable);
}

bool TVariationAxes::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
  bool taken = false;
  // The loop goes on after a match, so axes that share a name id all receive the text.
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).ProcessNaming(aLanguageID, aNameID, aNameString)) taken = true;
  return taken;
}

std::string TVariationAxes::DisplayName(const TVarCoordinates& aCoordinates) const {
  std::string text;
  for (int32_t i = 0; i < aCoordinates.Count(); ++i) {
    std::string tag;
    // Searches for the used axis that owns this slot, since list position and location index
    // differ once an unused axis comes earlier. If no axis owns it, the tag stays empty and the
    // number is still shown.
    for (int32_t k = 0; k < Count(); ++k) {
      const TVariationAxis& axis = Items(k);
      if (axis.axisUsed && axis.LocationIndex() == i) {
        tag = std::string(axis.AxisTag.Bytes());
        break;
      }
    }
    text += " " + tag + " " + FloatToDisplayText(aCoordinates[i], false);
  }
  // Each entry starts with a space, so the text begins with one that has to go: " wght 400 wdth
  // 100" becomes "wght 400 wdth 100".
  return Trim(text);
}

std::string TVariationAxes::DisplayName(const TVarTuple& aTuple) const {
  TVarCoordinates coordinates;
  // Extrapolation is allowed here, unlike in SetLocation.
  SetCoordinates(coordinates, aTuple, true);
  return DisplayName(coordinates);
}

std::string TVariationAxes::DisplayName(const TBaseLayer& aLayer) const {
  if (aLayer.IsMaster()) return aLayer.Name();
  return DisplayName(aLayer.Tuple());
}

bool TVariationAxes::HasAxisValueMaps() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).HasAxisValueMaps()) return true;
  return false;
}

void TVariationAxes::Optimize() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).AxisValueMaps.Optimize();
}

void TVariationAxes::ClearSelection() { ClearSelectionFlags(*this); }

void TVariationAxes::SyncSelection(TIntegerList& aSelection, bool aToList) {
  // Positions must be current before they are exchanged with the selection list.
  RebuildIds();
  SyncSelectionFlags(*this, aSelection, aToList);
}

TCombinedAxisProperties TVariationAxes::CalcCombinedProperties() const {
  TCombinedAxisProperties result;
  result.Init();
  for (int32_t i = 0; i < Count(); ++i) {
    const TVariationAxis& axis = Items(i);
    // Only selected axes contribute; with none selected the result stays as Init left it.
    if (!axis.Selected()) continue;
    result.fTag.Add(std::string(axis.AxisTag.Bytes()));
    result.fName.Add(axis.Names);
    result.fOrdering.Add(axis.axisOrdering);
    result.fAxisUse.Add(axis.axisUsed);
    result.fAxisHidden.Add(axis.axisHidden);
    result.fAxisDiscrete.Add(axis.axisDiscrete);
    result.fAxisMappings.Add(axis.MappingsString());
  }
  return result;
}

void TVariationAxes::LoadFromProjectStream(TStream& aStream) {
  // The 8 bytes are the version and the count, both Int32.
  if (aStream.Size() - aStream.Position() < 8) throw EReadError("Stream read error");
  const int32_t version = ReadInt32(aStream);
  const int32_t count = ReadInt32(aStream);
  // An axis takes at least one byte, so a count above the remaining bytes can't be true. Refusing
  // it here avoids a long loop on a damaged count.
  if (count < 0 || count > aStream.Size() - aStream.Position()) throw EReadError("Invalid number of axes");
  std::vector<std::unique_ptr<TVariationAxis>> read;
  for (int32_t i = 0; i < count; ++i) {
    auto axis = std::make_unique<TVariationAxis>();
    axis->LoadFromProjectStream(aStream, version);
    read.push_back(std::move(axis));
  }
  // The list changes only after every axis has been read; if a read throws, the axes collected so
  // far are freed and the list stays as it was.
  for (auto& axis : read) Add(std::move(axis));
  RebuildIds();
}

void TVariationAxes::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, kAxesStreamVersion);
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToProjectStream(aStream);
}

void TVariationAxesRef::SortByOrder() {
  Sort([](const TVariationAxis& a, const TVariationAxis& b) {
    // Equal orderings fall back to the location index, which keeps the result definite. Unused
    // axes have -1 there and so precede used ones of the same ordering.
    if (a.axisOrdering != b.axisOrdering) return a.axisOrdering < b.axisOrdering;
    return a.LocationIndex() < b.LocationIndex();
  });
}

}  // namespace quillane
