/*
 * Merges the values of several items into one record per property and answers whether a given
 * value matches the result. Add moves a state from nothing merged to one value, to several equal
 * values, and finally to mixed, which it leaves only through Init. Most plain types share one
 * merge helper; names, pairs and Panose records have their own steps because they combine several
 * parts. Call Init before reusing a record for another selection, as Add builds on what is already
 * there.
 */
#include "font/glyph/combined_properties.h"

#include <algorithm>

#include "font/primitives/geometry.h"
#include "rtl/exception.h"

namespace quillane {

namespace {

// The merge of one plain value: the first makes a single value, a differing
// one makes the field mixed and clears what it held.
template <class T, class Same>
void MergeValue(TCombinedProperty& aState, T& aStored, const T& aValue, Same aSame) {
  // Merging 5, 5 and 7 gives cpSingle with 5, cpSame with 5, then cpMultiple with 0. A further 5
  // changes nothing, because a mixed state is final.
  switch (aState) {
    case cpNone:
      aState = cpSingle;
      aStored = aValue;
      break;
    case cpSingle:
    case cpSame:
      aState = cpSame;
      if (!aSame(aStored, aValue)) {
        aState = cpMultiple;
        aStored = T{};
      }
      break;
    case cpMultiple:
      break;
  }
}

// A record in state cpNone or cpMultiple holds just a default value. Without this test a mixed
// string would equal the empty string, and a mixed integer would equal 0.
bool HasValue(TCombinedProperty aState) { return aState == cpSingle || aState == cpSame; }

void AddAxisValueTo(TAxesLocation& aLocation, int32_t aIndex, double aValue) {
  // Tested before the casts below, which would turn a negative index into a huge size.
  if (aIndex < 0) throw EArgumentOutOfRangeException("Argument out of range");
  // Entries skipped by the growth stay in state cpNone: index 3 on a location of two entries makes
  // four, and entry 2 has nothing merged.
  if (aLocation.size() < static_cast<size_t>(aIndex) + 1) aLocation.resize(static_cast<size_t>(aIndex) + 1);
  aLocation[static_cast<size_t>(aIndex)].Add(aValue);
}

}  // namespace

// ---- TCombinedString

void TCombinedString::Init() { *this = TCombinedString{}; }

void TCombinedString::Add(const std::string& aValue) {
  MergeValue(fCombined, fValue, aValue, [](const std::string& a, const std::string& b) { return a == b; });
}

bool TCombinedString::Equals(const std::string& aValue) const { return HasValue(fCombined) && fValue == aValue; }

// Compares the state as well, so "A" merged once differs from "A" merged twice, while two mixed
// strings are equal.
bool TCombinedString::Equals(const TCombinedString& aValue) const {
  return fCombined == aValue.fCombined && fValue == aValue.fValue;
}

bool TCombinedString::IgnoreUpdate(const std::string& aValue) const {
  // Has to come before Equals, which is false for a mixed field. In state cpNone even an empty
  // value is not ignored.
  if (fCombined == cpMultiple && aValue.empty()) return true;
  return Equals(aValue);
}

// ---- TCombinedName

void TCombinedName::Init() { *this = TCombinedName{}; }

void TCombinedName::Add(const TSingleNameList& aValue) {
  switch (fCombined) {
    case cpNone:
      fCombined = cpSingle;
      fHasDefault = aValue.ContainsDefault();
      fValue = aValue.DefaultName();
      break;
    case cpSingle:
    case cpSame:
      fCombined = cpSame;
      // Compares the default names only; other languages count through fNonDefaultCount, which
      // still describes the earlier lists here.
      if (fHasDefault != aValue.ContainsDefault() || fValue != aValue.DefaultName() || fNonDefaultCount > 0) {
        fCombined = cpMultiple;
        fValue.clear();
      }
      break;
    case cpMultiple:
      break;
  }
  // Raised after the switch, so a list's own other languages affect only later merges. Three lists
  // with the same default name and 0, 2 and 0 other entries give cpSingle, cpSame and cpMultiple.
  fNonDefaultCount = std::max(fNonDefaultCount, aValue.NonDefaultCount());
}

bool TCombinedName::Equals(const std::string& aValue) const { return HasValue(fCombined) && fValue == aValue; }

bool TCombinedName::IgnoreUpdate(const std::string& aValue) const {
  if (fCombined == cpMultiple && aValue.empty()) return true;
  return Equals(aValue);
}

// ---- TCombinedBoolean

void TCombinedBoolean::Init() { *this = TCombinedBoolean{}; }

void TCombinedBoolean::Add(bool aValue) {
  MergeValue(fCombined, fValue, aValue, [](bool a, bool b) { return a == b; });
}

bool TCombinedBoolean::Equals(bool aValue) const { return HasValue(fCombined) && fValue == aValue; }

// ---- TCombinedInteger

void TCombinedInteger::Init() { *this = TCombinedInteger{}; }

void TCombinedInteger::Add(int32_t aValue) {
  MergeValue(fCombined, fValue, aValue, [](int32_t a, int32_t b) { return a == b; });
}

bool TCombinedInteger::Equals(int32_t aValue) const { return HasValue(fCombined) && fValue == aValue; }

bool TCombinedInteger::Equals(const TCombinedInteger& aValue) const {
  return fCombined == aValue.fCombined && fValue == aValue.fValue;
}

// ---- TCombinedDouble

void TCombinedDouble::Init() { *this = TCombinedDouble{}; }

void TCombinedDouble::Add(double aValue) {
  // The exact comparison makes 1.0 and 1.00000001 a mixed field, although Equals on a field
  // holding 1.0 accepts 1.00000001.
  MergeValue(fCombined, fValue, aValue, [](double a, double b) { return a == b; });
}

bool TCombinedDouble::Equals(double aValue) const { return HasValue(fCombined) && SameValueFine(fValue, aValue); }

// ---- TCombinedFixed

void TCombinedFixed::Init() { *this = TCombinedFixed{}; }

void TCombinedFixed::Add(const TFixedRec& aValue) {
  MergeValue(fCombined, fValue, aValue, [](const TFixedRec& a, const TFixedRec& b) { return a == b; });
}

bool TCombinedFixed::Equals(const TFixedRec& aValue) const { return HasValue(fCombined) && fValue == aValue; }

// ---- TCombinedPair

void TCombinedPair::Init() { *this = TCombinedPair{}; }

void TCombinedPair::Add(int32_t aMain, int32_t aSub) {
  switch (fCombined) {
    case cpNone:
      fCombined = cpSingle;
      break;
    case cpSingle:
    case cpSame:
      // Must run before the members take the new values, as Equals reads what they held so far.
      fCombined = Equals(aMain, aSub) ? cpSame : cpMultiple;
      break;
    case cpMultiple:
      break;
  }
  // The members merge on their own: after (8, 1) and (8, 2) the pair is mixed, fMain is cpSame
  // with 8 and fSub is cpMultiple with 0.
  fMain.Add(aMain);
  fSub.Add(aSub);
}

bool TCombinedPair::Equals(int32_t aMain, int32_t aSub) const {
  return HasValue(fCombined) && fMain.Equals(aMain) && fSub.Equals(aSub);
}

bool TCombinedPair::Equals(const TCombinedPair& aValue) const {
  return fCombined == cpSame && fMain.Equals(aValue.fMain) && fSub.Equals(aValue.fSub);
}

// ---- TCombinedPanose

void TCombinedPanose::Init() { *this = TCombinedPanose{}; }

void TCombinedPanose::Add(const TPanose& aValue) {
  switch (fCombined) {
    case cpNone:
      // The record skips cpSingle, which is why both branches of Equals can rely on cpSame or
      // equal states; the ten members still start at cpSingle.
      fCombined = cpSame;
      break;
    case cpSingle:
    case cpSame:
      // Compares with the members before they are updated below. One differing byte makes the
      // whole record mixed, while the other nine members keep their values.
      if (!Equals(aValue)) fCombined = cpMultiple;
      break;
    case cpMultiple:
      break;
  }
  fFamilyType.Add(aValue.FamilyType);
  fSerifStyle.Add(aValue.SerifStyle);
  fWeight.Add(aValue.Weight);
  fProportion.Add(aValue.Proportion);
  fContrast.Add(aValue.Contrast);
  fStrokeVariation.Add(aValue.StrokeVariation);
  fArmStyle.Add(aValue.ArmStyle);
  fLetterform.Add(aValue.Letterform);
  fMidline.Add(aValue.Midline);
  fXHeight.Add(aValue.XHeight);
}

bool TCombinedPanose::Equals(const TPanose& aValue) const {
  return fCombined == cpSame && fFamilyType.Equals(int32_t{aValue.FamilyType}) &&
         fSerifStyle.Equals(int32_t{aValue.SerifStyle}) && fWeight.Equals(int32_t{aValue.Weight}) &&
         fProportion.Equals(int32_t{aValue.Proportion}) && fContrast.Equals(int32_t{aValue.Contrast}) &&
         fStrokeVariation.Equals(int32_t{aValue.StrokeVariation}) && fArmStyle.Equals(int32_t{aValue.ArmStyle}) &&
         fLetterform.Equals(int32_t{aValue.Letterform}) && fMidline.Equals(int32_t{aValue.Midline}) &&
         fXHeight.Equals(int32_t{aValue.XHeight});
}

// The members are compared with their states, so a record merged once differs from one that merged
// the same bytes twice, though both are cpSame themselves.
bool TCombinedPanose::Equals(const TCombinedPanose& aValue) const {
  return fCombined == aValue.fCombined && fFamilyType.Equals(aValue.fFamilyType) &&
         fSerifStyle.Equals(aValue.fSerifStyle) && fWeight.Equals(aValue.fWeight) &&
         fProportion.Equals(aValue.fProportion) && fContrast.Equals(aValue.fContrast) &&
         fStrokeVariation.Equals(aValue.fStrokeVariation) && fArmStyle.Equals(aValue.fArmStyle) &&
         fLetterform.Equals(aValue.fLetterform) && fMidline.Equals(aValue.fMidline) &&
         fXHeight.Equals(aValue.fXHeight);
}

// ---- aggregates

void TCombinedAxisProperties::Init() { *this = TCombinedAxisProperties{}; }

void TCombinedAxisValueProperties::Init() { *this = TCombinedAxisValueProperties{}; }

void TCombinedMasterProperties::Init(int32_t aUsedAxes) {
  *this = TCombinedMasterProperties{};
  // The assignment above has emptied the location, so each entry made here starts at cpNone. A
  // negative count is taken as 0, since the cast would make it a huge size.
  fAxesLocation.resize(static_cast<size_t>(std::max(aUsedAxes, 0)));
}

void TCombinedMasterProperties::AddAxisValue(int32_t aIndex, double aValue) {
  AddAxisValueTo(fAxesLocation, aIndex, aValue);
}

void TCombinedInstanceProperties::Init(int32_t aUsedAxes) {
  *this = TCombinedInstanceProperties{};
  fAxesLocation.resize(static_cast<size_t>(std::max(aUsedAxes, 0)));
}

void TCombinedInstanceProperties::AddAxisValue(int32_t aIndex, double aValue) {
  AddAxisValueTo(fAxesLocation, aIndex, aValue);
}

}  // namespace quillane
