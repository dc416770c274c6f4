// Design-space locations: one point of the design space named axis by axis,
// by tag, each value with the space it is given in and an optional nudge of
// one 2.14 step. The universal (clipboard) streams of layers and anchors
// record the place of a master or layer in this form. What the units and
// nudges mean numerically is the variation axis' business
// (TVariationAxis::AxisValueToDesignSpace).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "font/primitives/font_records.h"
#include "font/variation/object_lists.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

// Streamed by ordinal: keep the order.
enum TLocationUnit : uint8_t {
  luUser,        // the units of the axis minimum, default and maximum
  luDesign,      // user units passed through the axis value maps
  luNormalized   // -1 at the design-space minimum, 0 at the default, +1 at the maximum
};

enum TPositionSpecifier : uint8_t {
  psNone,   // the value itself
  psPlus,   // one 2.14 step (1/16384 of a normalised unit) above the value
  psMinus   // one 2.14 step below it
};

// One axis entry of a location.
class TAxisValue : public TObjectEx {
  QUILLANE_CLASS(TAxisValue, TObjectExClass)
 public:
  TTag Tag;
  double Value = 0;
  TLocationUnit UnitType = luUser;
  TPositionSpecifier PositionSpecifier = psNone;
};

// Nothing is enforced: a tag may appear twice (lookups take the first), axes
// may be missing (readers put them at the axis default) and tags may name no
// axis of the font (readers ignore them).
class TDSLocation : public TOwningObjectList<TAxisValue> {
 public:
  const std::string& Name() const { return fName; }
  void SetName(std::string aName) { fName = std::move(aName); }

  // Appends an entry; the tag keeps at most its first four characters. An
  // entry of that tag already there stays.
  TAxisValue& AddAxisValue(const TTag& aTag, double aValue, TLocationUnit aUnitType,
                           TPositionSpecifier aPositionSpecifier);
  // The first entry whose tag is exactly aTag (same length, same
  // characters, case-sensitive); nil when there is none.
  TAxisValue* FindAxis(const TTag& aTag) const;

  // Little-endian: the name (Int32 count of UTF-16 units and the units), an
  // Int32 entry count, then per entry the tag as 4 bytes padded with blanks,
  // the value as Double and the unit as one byte. The position specifier is
  // not stored: entries read back with psNone. Loading sets the name and
  // appends the entries to those present. A count or unit the stream cannot
  // hold raises EReadError and leaves the location as it was.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;

 private:
  std::string fName;
};

}  // namespace quillane
