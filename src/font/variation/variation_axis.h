// One design axis of a variable font with its axis value maps, and every
// conversion between the three coordinate spaces of the system:
// - user space: the units of the axis' minValue, defaultValue and maxValue
//   (100..900 for a weight axis);
// - design space: user values bent by the axis value maps (equal to user
//   space when the axis has no maps); DesignSpaceMin/Def/Max is the range;
// - normalised space: -1, 0, +1 at the design-space minimum, default and
//   maximum, linear on each side of the default.
// Tuples (TVarTuple) hold normalised coordinates, master coordinates
// (TVarCoordinates) design-space ones.
//
// The axis also reads and writes its own segment map of an 'avar' table
// (version 1.0); the table's header belongs to the table's reader and
// writer, which call LoadValueMapsFromStream / SaveValueMapsToStream once
// per axis.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "font/glyph/localized_names.h"
#include "font/glyph/name_table.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "font/variation/ds_location.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

// One point of a value map: a user value and the design-space value it maps
// to.
struct TAxisValueMap {
  double fromCoordinate = 0;
  double toCoordinate = 0;
  bool operator==(const TAxisValueMap&) const = default;
};

// In its ordinary state the entries ascend by fromCoordinate and the first
// and last lie at the axis minimum and maximum. The conversions search the
// list in order and never sort it; AddMap appends, FixOrder sorts.
class TAxisValueMaps : public TValueList<TAxisValueMap> {
 public:
  void AddMap(double aInput, double aOutput) { Add(TAxisValueMap{aInput, aOutput}); }
  void Assign(const TAxisValueMaps& aSource);
  // Ascending by fromCoordinate, ties by toCoordinate (exact comparisons).
  void FixOrder();
  // FixOrder, RemoveRepeats, then clears a map that is not NonLinear.
  void Optimize();
  // From the last entry down to the second, deletes an entry whose two
  // coordinates lie within 1e-7 of its predecessor's.
  void RemoveRepeats();
  // Some entry's two coordinates differ by more than 1e-4.
  bool NonLinear() const;
  // Clears a map of fewer than 4 entries (used after reading 'avar').
  void DropIdentity();
  // User to design and design to user, piecewise linear; values outside the
  // map are extrapolated along its end segments. A map of at most one entry
  // is the identity.
  double FromTo(double aValue) const;
  double ToFrom(double aValue) const;

  // Little-endian Int32 count, then per entry two Doubles (from, to);
  // loading appends. A count the stream cannot hold raises EReadError and
  // appends nothing.
  void LoadFromProjectStream(TStream& aStream);
  void SaveToProjectStream(TStream& aStream) const;
};

class TVariationAxis : public TObjectEx {
  QUILLANE_CLASS(TVariationAxis, TObjectExClass)
 public:
  // Used, with empty names and maps; all else zero or false.
  TVariationAxis() = default;
  TVariationAxis(const TVariationAxis&) = delete;
  TVariationAxis& operator=(const TVariationAxis&) = delete;

  // Kept by the axis set's RebuildIds: the position in the set, and the
  // position among the used axes (-1 for an unused axis), which is the
  // index of this axis' entry in tuples and coordinate lists.
  int32_t ItemIndex() const { return fItemIndex; }
  int32_t LocationIndex() const { return fLocationIndex; }
  // A free name for lookups; neither copied nor streamed.
  const std::string& InternalName() const { return fInternalName; }
  void SetInternalName(std::string aValue) { fInternalName = std::move(aValue); }
  bool Selected() const { return fSelected; }
  void SetSelected(bool aValue) { fSelected = aValue; }
  bool MarkedForDeletion() const { return fMarkedForDeletion; }
  void MarkForDeletion() { fMarkedForDeletion = true; }

  TTag AxisTag;
  uint16_t axisNameID = 0;
  // The axis name per language; the default name is language 1033.
  TSingleNameList Names;
  // A valid set numbers its axes 0..n-1, each value once.
  uint16_t axisOrdering = 0;
  // Takes part in tuples and coordinate lists.
  bool axisUsed = true;
  double minValue = 0;
  double defaultValue = 0;
  double maxValue = 0;
  bool axisHidden = false;
  // Pinned when a variable font is cut to a range.
  bool axisDiscrete = false;
  TAxisValueMaps AxisValueMaps;

  // The 'fvar' axis flags: bit 0 for a hidden axis.
  int32_t Flags() const { return axisHidden ? 1 : 0; }
  double DesignSpaceMin() const { return UserToDesignSpace(minValue); }
  double DesignSpaceDef() const { return UserToDesignSpace(defaultValue); }
  double DesignSpaceMax() const { return UserToDesignSpace(maxValue); }

  // The maps as text: every entry as "from to" in the user's "0.#####",
  // entries joined by " | "; empty without maps.
  std::string MappingsString() const;
  // Parses pieces separated by "|", each trimmed and split at its first
  // blank into two numbers in the user's format; when every piece parses
  // the maps become the entries in the order given (no sorting, no checks),
  // otherwise they stay as they were. The empty text clears the maps.
  void SetMappingsString(const std::string& aValue);

  // Copies everything but the internal name, the selection and the
  // deletion mark; names and maps deeply.
  void Assign(const TVariationAxis& aSource);
  // The tag (at most four characters) and, as default name, the registered
  // name of a known axis or else the tag padded with blanks.
  void InitByTag(const TTag& aTag);
  // Stores the names in the name table and keeps the id it gives them.
  void AddToName(TNameList& aNameTable);
  // Takes a name of the axis' own name id for that language.
  bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
  void AddMap(double aInput, double aOutput) { AxisValueMaps.AddMap(aInput, aOutput); }

  // True for any value on an unused axis; else minValue <= v <= maxValue.
  bool InRange(double aValue) const;
  // At least 3 entries, one of them at the default.
  bool HasAxisValueMaps() const;
  // -1 for a map of at most 2 entries; else the first entry whose input
  // lies within 1e-4 of defaultValue, or -1.
  int32_t DefaultMapIndex() const;

  double UserToDesignSpace(double aValue) const { return AxisValueMaps.FromTo(aValue); }
  double DesignSpaceToUser(double aValue) const { return AxisValueMaps.ToFrom(aValue); }
  // The user value, as a 16.16 number, of a design coordinate kept in single
  // precision (an instance's): of the 16.16 numbers near its mapping whose
  // design value reads back as that same coordinate, the one with the
  // fewest fraction bits. A coordinate read from fvar comes back as it was
  // (500, not 500.0000153, one 16.16 step off after the maps and the single
  // precision); the mapping itself when no 16.16 number reads back so.
  double DesignCoordinateToUser(float aDesign) const;
  // Not clamped: values outside the range normalise beyond -1..+1.
  double DesignSpaceToNormalized(double aValue) const;
  // Without extrapolation the value is clamped to -1..+1 first. Beyond a
  // side of zero width the whole range is the unit of extrapolation.
  double NormalizedToDesignSpace(double aValue, bool aAllowExtrapolation) const;
  double UserToNormalized(double aValue) const { return DesignSpaceToNormalized(UserToDesignSpace(aValue)); }
  // Never leaves the axis range.
  double NormalizedToUser(double aValue) const { return DesignSpaceToUser(NormalizedToDesignSpace(aValue, false)); }
  double NormalizedToUserRounded(double aValue) const { return RoundUserValue(NormalizedToUser(aValue)); }
  // The design-space coordinate of one location entry (its tag is not
  // checked), extrapolated where it lies outside the range.
  double AxisValueToDesignSpace(const TAxisValue& aAxisValue) const;
  // Straight onto the user range without the maps, rounded by
  // RoundUserValue; not clamped.
  double LinearNormalizedToUser(double aValue) const;
  // Rounds to the fewest decimals (at most six) that stay closer to the
  // value than one 2.14 step of the axis range.
  double RoundUserValue(double aValue) const;

  // Reads one 'avar' SegmentMaps record (big-endian) and appends its pairs
  // as user/design entries; the axis range must be set. Pairs out of order
  // are dropped (with a warning); a record without the (-1, -1), (0, 0) and
  // (+1, +1) pairs, an identity record, and a record the stream cannot hold
  // leave the axis without maps.
  void LoadValueMapsFromStream(TStream& aStream);
  // Writes the maps as one SegmentMaps record: positionMapCount 0 without
  // usable maps. The maps are written in order and without repeats, each
  // side normalised against the map's own first, default and last entries;
  // a pair that would still break the order of the record is left out,
  // with a warning. The maps themselves are not changed.
  void SaveValueMapsToStream(TStream& aStream) const;

  // Cuts the maps to the user range aMin..aMax with default aDef (the range
  // fields are not changed). False, with nothing changed, for a range of no
  // width; the caller then marks the axis unused. The new map ascends.
  bool SubSet(double aMin, double aDef, double aMax);

  // Little-endian project form: tag, names (the older name-list form below
  // version 2), ordering as Int32, used as one byte, the three range values
  // as Doubles, hidden as one byte, discrete as one byte (from version 3
  // on), then the maps (appended on reading). A damaged stream raises
  // EReadError and leaves the axis as it was.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveToProjectStream(TStream& aStream) const;

 private:
  friend class TVariationAxes;
  int32_t fItemIndex = 0;
  int32_t fLocationIndex = 0;
  std::string fInternalName;
  bool fSelected = false;
  bool fMarkedForDeletion = false;
};

}  // namespace quillane
