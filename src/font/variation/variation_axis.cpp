/*
 * Converts the values of one axis between user, design and normalised space, and reads and writes
 * the axis in its avar and project stream forms. Both directions between user and design space
 * rest on one piecewise-linear lookup, MapValue, which takes the first fitting segment and so
 * needs entries that already ascend. Normalising then measures a mapped value against the mapped
 * minimum, default and maximum, so the range fields and the maps must both be in place first.
 * Reading avar is the exception: it needs only the range, because the maps are what it builds.
 * Project loading, SubSet and SetMappingsString build their result aside and touch the axis only
 * once it is complete.
 */
#include "font/variation/variation_axis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "font/glyph/warning_collector.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "font/primitives/known_tables.h"
#include "font/primitives/text_helpers.h"
#include "font/primitives/value_formatting.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

// One 2.14 step of a normalised coordinate.
constexpr double kF2Dot14Step = 1.0 / 16384;

// Piecewise-linear lookup over the entries; aForward maps from -> to.
double MapValue(const std::vector<TAxisValueMap>& e, double x, bool aForward) {
  // The segment used ends at the first entry, from the second on, whose input reaches x. Below the
  // first entry that is the first segment and above the last entry it is the last one, which is
  // how values outside the map are extrapolated. With (100, 100), (400, 300), (900, 900), a
  // forward lookup of 650 uses the last segment: 300 + 250 / 500 * 600 = 600.
  const int32_t n = static_cast<int32_t>(e.size());
  if (n <= 1) return x;
  const auto in = [&](int32_t i) { return aForward ? e[size_t(i)].fromCoordinate : e[size_t(i)].toCoordinate; };
  const auto out = [&](int32_t i) { return aForward ? e[size_t(i)].toCoordinate : e[size_t(i)].fromCoordinate; };
  int32_t i = n - 1;
  for (int32_t k = 1; k < n; ++k) {
    if (in(k) >= x) {
      i = k;
      break;
    }
  }
  if (SameValueCoarse(in(i), x)) return out(i);
  // A segment without input width would divide by zero below. This can occur in the design-to-user
  // direction, where two user values may share one design value; the earlier entry's output is
  // taken.
  if (SameValueCoarse(in(i), in(i - 1))) return out(i - 1);
  const double a0 = in(i - 1), b0 = out(i - 1), a1 = in(i), b1 = out(i);
  return b0 + (x - a0) / (a1 - a0) * (b1 - b0);
}

std::string AxisTagText(const TTag& aTag) { return std::string(aTag.Bytes()); }

// Raises the stream's read error unless aCount more bytes are there.
void NeedAxisBytes(TStream& aStream, int64_t aCount) {
  // Comparing the bytes left, rather than adding aCount to the position, keeps the check free of
  // overflow.
  if (aStream.Size() - aStream.Position() < aCount) throw EReadError("Stream read error");
}

// A value of a project's axis. NaN or an infinity would pass every check
// here and fail only at export: refused when the project is read.
double ReadAxisValue(TStream& aStream, const char* aField) {
  const double value = ReadDouble(aStream);
  if (!std::isfinite(value)) throw EReadError(Format("The axis value %s is not a finite number", {aField}));
  return value;
}

}  // namespace

// ---- TAxisValueMaps

void TAxisValueMaps::Assign(const TAxisValueMaps& aSource) {
  // Clear would empty the source as well if a list were assigned to itself.
  if (&aSource == this) return;
  Clear();
  for (const TAxisValueMap& m : aSource) Add(m);
}

void TAxisValueMaps::FixOrder() {
  // The comparisons are exact on purpose: equality within a tolerance is not transitive, and a
  // sort needs a consistent order.
  Sort([](const TAxisValueMap& a, const TAxisValueMap& b) {
    if (a.fromCoordinate != b.fromCoordinate) return a.fromCoordinate < b.fromCoordinate;
    return a.toCoordinate < b.toCoordinate;
  });
}

void TAxisValueMaps::Optimize() {
  // RemoveRepeats compares neighbours only, so the sort has to come first to bring equal entries
  // together.
  FixOrder();
  RemoveRepeats();
  if (!NonLinear()) Clear();
}

void TAxisValueMaps::RemoveRepeats() {
  // Running downwards means a deletion shifts only entries already checked. A run of repeats
  // shrinks to its first entry.
  for (int32_t i = Count() - 1; i >= 1; --i) {
    const TAxisValueMap& m = Get(i);
    const TAxisValueMap& p = Get(i - 1);
    if (SameValueFine(m.fromCoordinate, p.fromCoordinate) && SameValueFine(m.toCoordinate, p.toCoordinate))
      Delete(i);
  }
}

bool TAxisValueMaps::NonLinear() const {
  // The test is against the identity, not against a straight line: a map of (100, 200) and (900,
  // 1000) is straight but still shifts values, so it counts and Optimize keeps it.
  return std::any_of(begin(), end(), [](const TAxisValueMap& m) {
    return std::fabs(m.fromCoordinate - m.toCoordinate) > cCoarseTolerance;
  });
}

void TAxisValueMaps::DropIdentity() {
  // LoadValueMapsFromStream calls this only after it has met the pairs for -1, 0 and +1. Three
  // entries are then no more than those fixed points, which bend nothing.
  if (Count() < 4) Clear();
}

double TAxisValueMaps::FromTo(double aValue) const { return MapValue(fItems, aValue, true); }

double TAxisValueMaps::ToFrom(double aValue) const { return MapValue(fItems, aValue, false); }

void TAxisValueMaps::LoadFromProjectStream(TStream& aStream) {
  NeedAxisBytes(aStream, 4);
  const int32_t count = ReadInt32(aStream);
  // An entry takes 16 bytes, two Doubles. The product is formed in 64 bits so that a huge count
  // cannot wrap around and pass the check.
  if (count < 0 || int64_t{count} * 16 > aStream.Size() - aStream.Position())
    throw EReadError("Invalid number of axis value maps");
  for (int32_t i = 0; i < count; ++i) {
    // A value that is not finite raises after earlier entries were already appended. The axis' own
    // loader is unaffected, since it reads into a temporary axis.
    const double from = ReadAxisValue(aStream, "fromCoordinate");
    const double to = ReadAxisValue(aStream, "toCoordinate");
    AddMap(from, to);
  }
}

void TAxisValueMaps::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (const TAxisValueMap& m : *this) {
    WriteDouble(aStream, m.fromCoordinate);
    WriteDouble(aStream, m.toCoordinate);
  }
}

// ---- TVariationAxis

std::string TVariationAxis::MappingsString() const {
  std::string text;
  for (int32_t i = 0; i < AxisValueMaps.Count(); ++i) {
    const TAxisValueMap& m = AxisValueMaps[i];
    if (i > 0) text += " | ";
    text += FloatToDisplayText(m.fromCoordinate, true) + " " + FloatToDisplayText(m.toCoordinate, true);
  }
  return text;
}

void TVariationAxis::SetMappingsString(const std::string& aValue) {
  // Parsing goes into a separate list, so a bad piece in the middle can simply return with the
  // present maps intact. An empty text skips the loop and assigns the empty list, which clears
  // them.
  TAxisValueMaps parsed;
  if (!aValue.empty()) {
    size_t start = 0;
    while (true) {
      const size_t bar = aValue.find('|', start);
      const std::string piece =
          Trim(std::string_view(aValue).substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      std::string left, right;
      double from = 0, to = 0;
      if (!SplitAtText(piece, " ", left, right) || !TryTextToFloat(left, from) || !TryTextToFloat(right, to))
        return;
      parsed.AddMap(from, to);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  AxisValueMaps.Assign(parsed);
}

void TVariationAxis::Assign(const TVariationAxis& aSource) {
  if (&aSource == this) return;
  // The numbering is copied too, so it describes the source's set. A copy placed in another set
  // needs that set's RebuildIds before its LocationIndex is used.
  fItemIndex = aSource.fItemIndex;
  fLocationIndex = aSource.fLocationIndex;
  AxisTag = aSource.AxisTag;
  axisNameID = aSource.axisNameID;
  Names.Assign(aSource.Names);
  axisOrdering = aSource.axisOrdering;
  axisUsed = aSource.axisUsed;
  minValue = aSource.minValue;
  defaultValue = aSource.defaultValue;
  maxValue = aSource.maxValue;
  axisHidden = aSource.axisHidden;
  axisDiscrete = aSource.axisDiscrete;
  AxisValueMaps.Assign(aSource.AxisValueMaps);
}

void TVariationAxis::InitByTag(const TTag& aTag) {
  AxisTag = aTag;
  std::string name;
  if (!TryGetAxisName(AxisTag, name)) name = TagToString(AxisTag);
  Names.SetDefaultName(name);
}

void TVariationAxis::AddToName(TNameList& aNameTable) {
  // fvar and STAT name their axes from the font-specific ids only: an axis
  // named as the style ("Italic") must not take the subfamily's id 2.
  axisNameID = static_cast<uint16_t>(aNameTable.ForceNameString(Names, vniFontSpecific));
}

bool TVariationAxis::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
  // The match relies on axisNameID being set beforehand, by AddToName or by whoever read the axis.
  if (aNameID != axisNameID) return false;
  Names.ForceName(aLanguageID, aNameString);
  return true;
}

bool TVariationAxis::InRange(double aValue) const {
  return !axisUsed || (minValue <= aValue && aValue <= maxValue);
}

bool TVariationAxis::HasAxisValueMaps() const { return AxisValueMaps.Count() >= 3 && DefaultMapIndex() != -1; }

int32_t TVariationAxis::DefaultMapIndex() const {
  // The default must split a map into two sides, which takes at least three entries;
  // SaveValueMapsToStream uses the index found here as that split.
  if (AxisValueMaps.Count() <= 2) return -1;
  for (int32_t i = 0; i < AxisValueMaps.Count(); ++i)
    if (SameValueCoarse(AxisValueMaps[i].fromCoordinate, defaultValue)) return i;
  return -1;
}

double TVariationAxis::DesignSpaceToNormalized(double aValue) const {
  // The range ends are mapped through the same maps as the value, so all four numbers are in
  // design space. For a range of 100, 400, 900 without maps, 650 gives 250 / 500 = 0.5 and 250
  // gives -150 / 300 = -0.5.
  const double dsMin = DesignSpaceMin(), dsDef = DesignSpaceDef(), dsMax = DesignSpaceMax();
  if (SameValueCoarse(dsMin, dsDef) && SameValueCoarse(dsDef, dsMax)) return 0;
  if (SameValueCoarse(aValue, dsDef)) return 0;
  if (aValue > dsDef) {
    // A side of zero width: the whole range is the unit beyond it.
    if (SameValueCoarse(dsMax, dsDef)) return (aValue - dsDef) / (dsMax - dsMin) + 1;
    return (aValue - dsDef) / (dsMax - dsDef);
  }
  // The same rule for a minimum that equals the default. With 100, 100, 900, the value 20 gives
  // -80 / 800 - 1 = -1.1, and NormalizedToDesignSpace turns -1.1 back into 20.
  if (SameValueCoarse(dsDef, dsMin)) return (aValue - dsDef) / (dsMax - dsMin) - 1;
  return (aValue - dsDef) / (dsDef - dsMin);
}

double TVariationAxis::NormalizedToDesignSpace(double aValue, bool aAllowExtrapolation) const {
  const double dsMin = DesignSpaceMin(), dsDef = DesignSpaceDef(), dsMax = DesignSpaceMax();
  double v = aValue;
  if (!aAllowExtrapolation) v = std::clamp(v, -1.0, 1.0);
  if (SameValueFine(v, 0)) return dsDef;
  if (v > 0) {
    // This undoes the zero-width case of DesignSpaceToNormalized, so the two must change together.
    // From 0 to 1 such a side has only the default to offer, and the formula below yields just
    // that.
    if (GreaterValue(v, 1) && SameValueFine(dsMax, dsDef)) return dsMax + (dsMax - dsMin) * (v - 1);
    return dsDef + (dsMax - dsDef) * v;
  }
  if (LessValue(v, -1) && SameValueFine(dsDef, dsMin)) return dsMin + (dsMax - dsMin) * (v + 1);
  return dsDef + (dsDef - dsMin) * v;
}

double TVariationAxis::AxisValueToDesignSpace(const TAxisValue& aAxisValue) const {
  double v = aAxisValue.Value;
  switch (aAxisValue.UnitType) {
    case luUser: v = UserToNormalized(v); break;
    case luDesign: v = DesignSpaceToNormalized(v); break;
    case luNormalized: break;
  }
  // The step is added in normalised space, whatever unit the value came in, so it places the
  // coordinate just beyond the given position. From a default of 400 with a maximum of 900, psPlus
  // gives 400 + 500 / 16384, about 400.03.
  if (aAxisValue.PositionSpecifier == psPlus) v += kF2Dot14Step;
  if (aAxisValue.PositionSpecifier == psMinus) v -= kF2Dot14Step;
  return NormalizedToDesignSpace(v, true);
}

double TVariationAxis::LinearNormalizedToUser(double aValue) const {
  double user;
  // Each side is scaled by its own width: with a range of 100, 400, 900, -0.5 becomes 250 and 0.5
  // becomes 650.
  if (SameValueCoarse(aValue, 0))
    user = defaultValue;
  else if (aValue < 0)
    user = defaultValue + (defaultValue - minValue) * aValue;
  else
    user = defaultValue + (maxValue - defaultValue) * aValue;
  return RoundUserValue(user);
}

double TVariationAxis::DesignCoordinateToUser(float aDesign) const {
  const double user = DesignSpaceToUser(aDesign);
  // Outside the 16.16 range there is nothing to choose from.
  if (!std::isfinite(user) || std::fabs(user) >= 32767) return user;
  // A single-precision coordinate near 1000 spans a few 16.16 steps, and
  // the maps can stretch it further; 64 steps either side cover any map of
  // a usable slope.
  constexpr int64_t kSearchSteps = 64;
  // The search runs on whole 16.16 numbers, so a step of one is 1/65536 of a user unit.
  const int64_t nearest = std::llround(user * 65536.0);
  int64_t best = nearest;
  int bestZeros = -1;
  for (int64_t step = 0; step <= kSearchSteps; ++step) {
    for (const int64_t candidate : {nearest - step, nearest + step}) {
      // The candidate goes through the same single-precision rounding on the way in and out as a
      // stored coordinate does, so the exact comparison below asks whether it would read back
      // unchanged.
      const float read = static_cast<float>(candidate / 65536.0);
      if (static_cast<float>(UserToDesignSpace(read)) != aDesign) continue;
      // Trailing zero bits measure how round a number is: 500 is 125 * 4 * 65536 and has 18, while
      // its direct neighbours have none. The cast keeps the trailing zeros of a negative number.
      const int zeros = candidate == 0 ? 64 : std::countr_zero(static_cast<uint64_t>(candidate));
      // The strict comparison lets the candidate nearest the mapping win among equally round ones,
      // since the search moves outwards.
      if (zeros > bestZeros) {
        best = candidate;
        bestZeros = zeros;
      }
    }
  }
  return bestZeros < 0 ? user : static_cast<double>(best) / 65536.0;
}

double TVariationAxis::RoundUserValue(double aValue) const {
  // The normalised range from -1 to +1 holds 32768 steps of 2.14. For a range of 800 the step is
  // about 0.024, so 399.99 rounds to 400, while 87.5 misses by 0.5 at n = 1 and stays 87.5 at n =
  // 10.
  const double step = (maxValue - minValue) / 32768;
  double n = 1;
  while (true) {
    const double scaled = n * aValue;
    // The bound on n also ends the loop for a range of no width, where the step is 0 and the
    // strict comparison can never hold.
    if (std::fabs(std::nearbyint(scaled) - scaled) < n * step || n >= 1000000) break;
    n *= 10;
  }
  return std::nearbyint(n * aValue) / n;
}

void TVariationAxis::LoadValueMapsFromStream(TStream& aStream) {
  const int64_t available = aStream.Size() - aStream.Position();
  if (available < 2) {
    TWarningCollector::AddFmt("The avar segment map of axis '%s' is cut short", {AxisTagText(AxisTag)});
    AxisValueMaps.Clear();
    return;
  }
  const uint16_t count = ReadUInt16BE(aStream);
  // A pair takes 4 bytes, two 2.14 numbers.
  if (int64_t{count} * 4 > available - 2) {
    TWarningCollector::AddFmt("The avar segment map of axis '%s' is cut short", {AxisTagText(AxisTag)});
    // Nothing after a record of unknown length can be located, so the rest is skipped; the next
    // axis then finds no bytes and takes the short-stream path above.
    aStream.Seek(0, soEnd);
    AxisValueMaps.Clear();
    return;
  }
  bool firstMark = false, middleMark = false, lastMark = false;
  double prevFrom = 0, prevTo = 0;
  for (int32_t i = 0; i < count; ++i) {
    const double from = ReadF2Dot14(aStream);
    const double to = ReadF2Dot14(aStream);
    // The marks look at the raw pair, kept or not.
    if (i == 0 && from == -1 && to == -1)
      firstMark = true;
    else if (i == count - 1 && count >= 2 && from == 1 && to == 1)
      lastMark = true;
    else if (from == 0 && to == 0)
      middleMark = true;
    // Both halves of the pair go straight onto the user range without the maps, which are still
    // being filled here. The second half, placed this way, serves as the design-space value.
    const double input = LinearNormalizedToUser(from);
    double output = LinearNormalizedToUser(to);
    bool keep = true;
    if (i > 0) {
      if (prevFrom >= from || prevTo > to) {
        keep = false;
        TWarningCollector::AddFmt("The avar segment map of axis '%s' has pair %d out of order; it was dropped",
                                  {AxisTagText(AxisTag), i});
      } else if (to == prevTo) {
        // Keeps the design-space values strictly ascending.
        output += 0.0002;
      }
    }
    if (keep) AddMap(input, output);
    // The raw pair becomes the reference even when it was dropped, so the order check looks at
    // neighbours in the record, not at entries kept.
    prevFrom = from;
    prevTo = to;
  }
  // This is decided only after the whole record was read, so the stream stands at the next axis'
  // record whatever the outcome. Clearing also removes entries the axis held before the call.
  if (firstMark && middleMark && lastMark)
    AxisValueMaps.DropIdentity();
  else
    AxisValueMaps.Clear();
}

void TVariationAxis::SaveValueMapsToStream(TStream& aStream) const {
  // The maps are written ordered and without repeats, whatever state an
  // edit left them in.
  TVariationAxis ordered;
  // Only the tag, the default and the maps are copied: the default for finding the split entry,
  // the tag for the messages.
  ordered.AxisTag = AxisTag;
  ordered.defaultValue = defaultValue;
  ordered.AxisValueMaps.Assign(AxisValueMaps);
  ordered.AxisValueMaps.FixOrder();
  ordered.AxisValueMaps.RemoveRepeats();
  const TAxisValueMaps& maps = ordered.AxisValueMaps;

  if (!ordered.HasAxisValueMaps()) {
    WriteUInt16BE(aStream, 0);
    return;
  }
  // At most the entries and the two closing pairs; the count is 16 bits.
  if (maps.Count() + 2 > 0xFFFF)
    RaiseFontExceptionFmt("The avar map of axis '%s' has too many entries", {AxisTagText(AxisTag)});
  // The number of pairs is known only after the loop, as some may be left out, so a zero holds its
  // place until the end.
  const int64_t countPosition = aStream.Position();
  WriteUInt16BE(aStream, 0);
  WriteF2Dot14(aStream, -1);
  WriteF2Dot14(aStream, -1);
  // The (-1, -1) pair just written is already counted.
  int32_t written = 1;
  int16_t lastFrom = DoubleToF2Dot14(-1);
  int16_t lastTo = lastFrom;

  const int32_t n = maps.Count();
  const int32_t g = ordered.DefaultMapIndex();
  const TAxisValueMap& first = maps[0];
  const TAxisValueMap& last = maps[n - 1];
  const TAxisValueMap& def = maps[g];
  // A side without width has no scale, so its ratio is 0 instead of a division by zero.
  const auto ratio = [](double aValue, double aHigh, double aLow) {
    return SameValueCoarse(aHigh, aLow) ? 0.0 : aValue / (aHigh - aLow);
  };
  const auto writePair = [&](int16_t aFrom, int16_t aTo) {
    WriteInt16BE(aStream, aFrom);
    WriteInt16BE(aStream, aTo);
    lastFrom = aFrom;
    lastTo = aTo;
    ++written;
  };
  for (int32_t i = 0; i < n; ++i) {
    double from, to;
    // The default is tested before the end entries, so (0, 0) is written even when the default is
    // the first or last entry. The other ends are skipped, because the fixed (-1, -1) and (+1, +1)
    // pairs stand for them.
    if (i == g) {
      from = 0;
      to = 0;
    } else if (i == 0 || i == n - 1) {
      continue;
    } else {
      const TAxisValueMap& m = maps[i];
      if (i < g) {
        from = ratio(m.fromCoordinate - def.fromCoordinate, def.fromCoordinate, first.fromCoordinate);
        to = ratio(m.toCoordinate - def.toCoordinate, def.toCoordinate, first.toCoordinate);
      } else {
        // For maps (100, 100), (400, 400), (650, 600), (900, 900), the third entry gives from =
        // 250 / 500 = 0.5 and to = 200 / 500 = 0.4. The record then holds four pairs: (-1, -1),
        // (0, 0), (0.5, 0.4), (+1, +1).
        from = ratio(m.fromCoordinate - def.fromCoordinate, last.fromCoordinate, def.fromCoordinate);
        to = ratio(m.toCoordinate - def.toCoordinate, last.toCoordinate, def.toCoordinate);
      }
    }
    // The order is checked on the rounded 2.14 numbers, since two distinct inputs can fall on the
    // same step.
    const int16_t from14 = DoubleToF2Dot14(from);
    const int16_t to14 = DoubleToF2Dot14(to);
    // The order a reader insists on: inputs strictly ascending and outputs
    // never descending, with the (0, 0) and (+1, +1) pairs still to come
    // written whatever comes before them.
    const int16_t upper = i < g ? 0 : DoubleToF2Dot14(1);
    if (i != g && (from14 <= lastFrom || to14 < lastTo || from14 >= upper || to14 > upper)) {
      TWarningCollector::AddFmt("The avar map of axis '%s' has the pair %s %s out of order; it was not written",
                                {AxisTagText(AxisTag), FloatToInvariantText(maps[i].fromCoordinate),
                                 FloatToInvariantText(maps[i].toCoordinate)});
      continue;
    }
    writePair(from14, to14);
  }
  writePair(DoubleToF2Dot14(1), DoubleToF2Dot14(1));

  // The count is patched in place and the position returns to the end of the stream, so this
  // record must be the last thing in it for the next axis to follow directly.
  aStream.SetPosition(countPosition);
  WriteUInt16BE(aStream, written);
  aStream.Seek(0, soEnd);
}

bool TVariationAxis::SubSet(double aMin, double aDef, double aMax) {
  if (SameValueCoarse(aMin, aDef) && SameValueCoarse(aDef, aMax)) return false;
  // Without maps user and design space are equal over any range, so there is nothing to cut.
  if (AxisValueMaps.Count() == 0) return true;

  // This is a reference to the live maps, not a copy. They must stay unchanged until the last
  // FromTo below has run.
  const TAxisValueMaps& old = AxisValueMaps;
  TAxisValueMaps result;
  // Appends only what keeps the new map ascending.
  const auto append = [&result](double aFrom, double aTo) {
    if (result.Count() > 0) {
      const TAxisValueMap& prev = result.Last();
      if (LessOrSameValue(aFrom, prev.fromCoordinate) || LessValue(aTo, prev.toCoordinate)) return;
    }
    result.AddMap(aFrom, aTo);
  };
  // The new ends are read off the old map, so the curve keeps its shape. Cutting (100, 100), (400,
  // 300), (900, 900) to 200..600 with default 500 gives about (200, 166.67), (400, 300), (500,
  // 420), (600, 540).
  append(aMin, old.FromTo(aMin));
  bool metDefault = false;
  for (const TAxisValueMap& m : old) {
    // The new first entry stands for everything at or below the new minimum.
    if (LessOrSameValue(m.fromCoordinate, aMin)) continue;
    if (!metDefault) {
      if (GreaterOrSameValue(m.fromCoordinate, aDef)) {
        metDefault = true;
        // A default lying between two old entries gets an entry of its own, without which
        // DefaultMapIndex would find none and the maps would count as unusable.
        if (GreaterValue(m.fromCoordinate, aDef)) append(aDef, old.FromTo(aDef));
        // Entries from the new maximum on are left to the closing append after the loop.
        if (GreaterOrSameValue(m.fromCoordinate, aMax)) break;
      }
      append(m.fromCoordinate, m.toCoordinate);
    } else {
      if (GreaterOrSameValue(m.fromCoordinate, aMax)) break;
      append(m.fromCoordinate, m.toCoordinate);
    }
  }
  // No old entry past the new minimum reached the new default, so the map has no bend to offer
  // there and is cleared rather than extended.
  if (metDefault) {
    append(aMax, old.FromTo(aMax));
    AxisValueMaps.Assign(result);
  } else {
    AxisValueMaps.Clear();
  }
  return true;
}

void TVariationAxis::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  // All reading goes into a temporary axis, because any of the reads may raise; the fields are
  // copied over only after the last one succeeded.
  TVariationAxis read;
  NeedAxisBytes(aStream, 4);
  read.AxisTag = ReadTag(aStream);
  read.Names.LoadFromStream(aStream, aVersion < 2);
  // One check covers the fixed fields after the names: ordering, used flag, three Doubles, hidden
  // flag and, from version 3 on, the discrete flag. That makes 30 or 31 bytes.
  NeedAxisBytes(aStream, 4 + 1 + 3 * 8 + 1 + (aVersion >= 3 ? 1 : 0));
  // The ordering is stored in 32 bits but kept in 16; higher bits are lost.
  read.axisOrdering = static_cast<uint16_t>(ReadInt32(aStream));
  read.axisUsed = ReadBoolean(aStream);
  read.minValue = ReadAxisValue(aStream, "minValue");
  read.defaultValue = ReadAxisValue(aStream, "defaultValue");
  read.maxValue = ReadAxisValue(aStream, "maxValue");
  read.axisHidden = ReadBoolean(aStream);
  read.axisDiscrete = aVersion >= 3 ? ReadBoolean(aStream) : false;
  read.AxisValueMaps.LoadFromProjectStream(aStream);

  AxisTag = read.AxisTag;
  Names.Assign(read.Names);
  axisOrdering = read.axisOrdering;
  axisUsed = read.axisUsed;
  minValue = read.minValue;
  defaultValue = read.defaultValue;
  maxValue = read.maxValue;
  axisHidden = read.axisHidden;
  axisDiscrete = read.axisDiscrete;
  // Entries are added to those already present, unlike the other fields, which are replaced.
  for (const TAxisValueMap& m : read.AxisValueMaps) AxisValueMaps.Add(m);
}

void TVariationAxis::SaveToProjectStream(TStream& aStream) const {
  WriteTag(aStream, AxisTag);
  Names.SaveToStream(aStream);
  WriteInt32(aStream, axisOrdering);
  WriteBoolean(aStream, axisUsed);
  WriteDouble(aStream, minValue);
  WriteDouble(aStream, defaultValue);
  WriteDouble(aStream, maxValue);
  WriteBoolean(aStream, axisHidden);
  // The discrete flag is always written, so the result can be read back only with version 3 or
  // later.
  WriteBoolean(aStream, axisDiscrete);
  AxisValueMaps.SaveToProjectStream(aStream);
}

}  // namespace quillane
