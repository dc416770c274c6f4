// The ordered set of design axes of one font. It keeps two numberings of its
// axes: by list position (ItemIndex) and by position among the used axes
// (LocationIndex, -1 for an unused axis), which is where an axis' entry
// lies in every tuple and coordinate list. Every operation that writes
// tuples or coordinates trusts LocationIndex: after adding, deleting,
// moving or changing the used flag of an axis, RebuildIds must run before
// anything is converted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "font/glyph/combined_properties.h"
#include "font/glyph/name_table.h"
#include "font/primitives/value_lists.h"
#include "font/variation/base_layer.h"
#include "font/variation/ds_location.h"
#include "font/variation/object_lists.h"
#include "font/variation/variation_axis.h"
#include "rtl/streams.h"

namespace quillane {

class TVariationAxes : public TOwningObjectList<TVariationAxis> {
 public:
  // Creates an axis whose ordering value is the number of axes before the
  // call, appends it (aIndex < 0) or inserts it at aIndex, renumbers.
  TVariationAxis& AddVariationAxis(int32_t aIndex);
  // Copies of the source's axes, with the source's numbering (the source is
  // renumbered first).
  void Assign(TVariationAxes& aSource);
  void RebuildIds();
  // The number of used axes.
  int32_t Used() const;
  // 0 <= aIndex < Used.
  bool ValidAxisId(int32_t aIndex) const { return aIndex >= 0 && aIndex < Used(); }

  // Lookups return the first match in list order. Tags compare exactly
  // (at most four characters, case-sensitive); names by the default name,
  // case-sensitive.
  int32_t IndexByTag(const TTag& aTag) const;
  TVariationAxis* FindByTag(const TTag& aTag) const;
  // The axis of that tag when it is used; false and nil otherwise.
  bool FindUsedByTag(const TTag& aTag, TVariationAxis*& aAxis) const;
  int32_t IndexByName(const std::string& aName) const;
  TVariationAxis* FindByName(const std::string& aName) const;
  int32_t IndexByInternalName(const std::string& aName) const;
  TVariationAxis* AxisByOrder(int32_t aOrder) const;
  TVariationAxis* FirstUsed() const;

  // The ordering values, sorted, are exactly 0..n-1 (true for no axes).
  bool HasValidOrdering() const;
  // Renumbers the ordering values by list position when they are not valid.
  void FixOrder();

  // Each clears its target, then writes one entry per used axis at the
  // axis' LocationIndex. Coordinate lists hold Singles. A tuple or list
  // shorter than the used axes raises EArgumentOutOfRangeException.
  void ZeroCoordinates(TVarCoordinates& aCoordinates) const;
  void DefaultCoordinates(TVarCoordinates& aCoordinates) const;
  void SetDSMin(TVarCoordinates& aCoordinates) const;
  void SetDSMax(TVarCoordinates& aCoordinates) const;
  void SetUSMin(TVarCoordinates& aCoordinates) const;
  void SetUSMax(TVarCoordinates& aCoordinates) const;
  void DefaultTuple(TVarTuple& aTuple) const;
  void UserToDesignSpace(const TVarCoordinates& aCoordinatesUser, TVarCoordinates& aCoordinatesDS) const;
  void DesignSpaceToUser(const TVarCoordinates& aCoordinatesDS, TVarCoordinates& aCoordinatesUser) const;
  // Design-space coordinates to a normalised tuple.
  void SetTuple(TVarTuple& aTuple, const TVarCoordinates& aCoordinates) const;
  // A normalised tuple to design-space coordinates.
  void SetCoordinates(TVarCoordinates& aCoordinates, const TVarTuple& aTuple, bool aAllowExtrapolation) const;
  // Renumbers, then: every used axis' design-space default lies within 1e-4
  // of the coordinate.
  bool IsDefault(const TVarCoordinates& aCoordinates);
  // Zeroes the entries that point to a side of an axis without range.
  void NeutralizeTuple(TVarTuple& aTuple) const;
  // Clears the location and fills it with the layer's name and one
  // design-space entry per used axis (a master's own coordinates, else its
  // tuple converted without extrapolation).
  void SetLocation(TDSLocation& aLocation, const TBaseLayer& aBaseLayer) const;

  // Every axis' AddToName.
  void AddToName(TNameList& aNameTable);
  // Offers the name to every axis; true when at least one took it.
  bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
  // " tag value" per coordinate (the user's "0.##"), trimmed:
  // "wght 400 wdth 100".
  std::string DisplayName(const TVarCoordinates& aCoordinates) const;
  // The tuple converted to coordinates with extrapolation.
  std::string DisplayName(const TVarTuple& aTuple) const;
  // A master's own name; the text of the tuple for any other layer.
  std::string DisplayName(const TBaseLayer& aLayer) const;

  // Some axis has usable value maps.
  bool HasAxisValueMaps() const;
  // Every axis' AxisValueMaps.Optimize.
  void Optimize();
  void ClearSelection();
  // Renumbers; with aToList the list receives the positions of the selected
  // axes, otherwise the listed positions become the selection (a position
  // outside the set raises EArgumentOutOfRangeException).
  void SyncSelection(TIntegerList& aSelection, bool aToList);
  TCombinedAxisProperties CalcCombinedProperties() const;

  // Little-endian: Int32 version 3, Int32 count, then every axis. Loading
  // appends (read with the stream's version) and renumbers; a damaged
  // stream raises EReadError and appends nothing.
  void LoadFromProjectStream(TStream& aStream);
  void SaveToProjectStream(TStream& aStream) const;
};

// A list of axis references that can be ordered by ordering value.
class TVariationAxesRef : public TObjectRefList<TVariationAxis> {
 public:
  // By axisOrdering, ties by LocationIndex (an unused axis first).
  void SortByOrder();
};

}  // namespace quillane
