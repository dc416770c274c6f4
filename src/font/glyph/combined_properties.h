// Combined properties: when several masters, axes, named instances or STAT
// axis values are selected at once, a property panel shows one field per
// property, a value when all selected items agree and a mixed state when
// they do not. Each record holds a merged value and the state of the merge;
// the list classes build one aggregate record by merging their selected
// items one by one.
//
// Merging (Add) compares exactly (a Double differs from everything but its
// own value, NaN from everything); asking (Equals with a value) compares
// Doubles within 1e-7.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font/glyph/localized_names.h"
#include "font/primitives/font_records.h"

namespace quillane {

enum TCombinedProperty : uint8_t {
  cpNone,     // nothing merged yet
  cpSingle,   // one value merged
  cpSame,     // several values, all equal
  cpMultiple  // several values, not all equal
};

struct TCombinedString {
  TCombinedProperty fCombined = cpNone;
  std::string fValue;

  void Init();
  void Add(const std::string& aValue);
  bool Equals(const std::string& aValue) const;
  // Same state and same value.
  bool Equals(const TCombinedString& aValue) const;
  // A mixed field left empty must not overwrite the items, and an unchanged
  // single value need not be written back.
  bool IgnoreUpdate(const std::string& aValue) const;
};

struct TCombinedName {
  TCombinedProperty fCombined = cpNone;
  // The merged name lists contain the default language.
  bool fHasDefault = false;
  // Their default name.
  std::string fValue;
  // The largest number of non-default entries seen: once a merged list had
  // other languages, every further merge is mixed.
  int32_t fNonDefaultCount = 0;

  void Init();
  void Add(const TSingleNameList& aValue);
  bool Equals(const std::string& aValue) const;
  bool IgnoreUpdate(const std::string& aValue) const;
};

struct TCombinedBoolean {
  TCombinedProperty fCombined = cpNone;
  bool fValue = false;

  void Init();
  void Add(bool aValue);
  bool Equals(bool aValue) const;
};

struct TCombinedInteger {
  TCombinedProperty fCombined = cpNone;
  int32_t fValue = 0;

  void Init();
  void Add(int32_t aValue);
  bool Equals(int32_t aValue) const;
  // Same state and same value.
  bool Equals(const TCombinedInteger& aValue) const;
};

struct TCombinedDouble {
  TCombinedProperty fCombined = cpNone;
  double fValue = 0;

  void Init();
  void Add(double aValue);
  // Within 1e-7.
  bool Equals(double aValue) const;
};

struct TCombinedFixed {
  TCombinedProperty fCombined = cpNone;
  TFixedRec fValue;

  void Init();
  // Values differ unless both 16-bit halves are equal.
  void Add(const TFixedRec& aValue);
  bool Equals(const TFixedRec& aValue) const;
};

struct TCombinedPair {
  TCombinedProperty fCombined = cpNone;
  TCombinedInteger fMain;
  TCombinedInteger fSub;

  void Init();
  void Add(int32_t aMain, int32_t aSub);
  bool Equals(int32_t aMain, int32_t aSub) const;
  // This pair is cpSame and both members equal the other's members in
  // state and value (the other pair's own state is not compared).
  bool Equals(const TCombinedPair& aValue) const;
};

// The own state goes from cpNone straight to cpSame; the ten members merge
// the ten bytes of the record.
struct TCombinedPanose {
  TCombinedProperty fCombined = cpNone;
  TCombinedInteger fFamilyType;
  TCombinedInteger fSerifStyle;
  TCombinedInteger fWeight;
  TCombinedInteger fProportion;
  TCombinedInteger fContrast;
  TCombinedInteger fStrokeVariation;
  TCombinedInteger fArmStyle;
  TCombinedInteger fLetterform;
  TCombinedInteger fMidline;
  TCombinedInteger fXHeight;

  void Init();
  void Add(const TPanose& aValue);
  bool Equals(const TPanose& aValue) const;
  bool Equals(const TCombinedPanose& aValue) const;
};

// One entry per used variation axis, at the axis' location index.
using TAxesLocation = std::vector<TCombinedDouble>;

struct TCombinedAxisProperties {
  TCombinedString fTag;
  TCombinedName fName;
  TCombinedInteger fOrdering;
  TCombinedBoolean fAxisUse;
  TCombinedBoolean fAxisHidden;
  TCombinedBoolean fAxisDiscrete;
  TCombinedString fAxisMappings;

  void Init();
};

struct TCombinedAxisValueProperties {
  TCombinedInteger fFormat;
  TCombinedName fName;
  TCombinedInteger fAxisIndex;
  TCombinedFixed fValueMin;
  TCombinedDouble fValueDefault;
  TCombinedFixed fValueMax;
  TCombinedDouble fValueLinked;
  TCombinedBoolean fElidable;
  TCombinedBoolean fOlderSiblingFont;

  void Init();
};

struct TCombinedMasterProperties {
  TCombinedBoolean fInterpolated;
  TCombinedString fName;
  TCombinedBoolean fIncludeMetrics;
  TAxesLocation fAxesLocation;
  TCombinedInteger fTypoAscender;
  TCombinedInteger fTypoDescender;
  TCombinedInteger fTypoLineGap;
  TCombinedInteger fWinAscent;
  TCombinedInteger fWinDescent;
  TCombinedInteger fVertTypoAscender;
  TCombinedInteger fVertTypoDescender;
  TCombinedInteger fVertTypoLineGap;
  TCombinedInteger fCapHeight;
  TCombinedInteger fxHeight;
  TCombinedDouble fCaretSlope;
  TCombinedInteger fCaretOffset;
  TCombinedDouble fVertCaretSlope;
  TCombinedInteger fVertCaretOffset;
  TCombinedInteger fSubscriptXSize;
  TCombinedInteger fSubscriptYSize;
  TCombinedInteger fSubscriptXOffset;
  TCombinedInteger fSubscriptYOffset;
  TCombinedInteger fSuperscriptXSize;
  TCombinedInteger fSuperscriptYSize;
  TCombinedInteger fSuperscriptXOffset;
  TCombinedInteger fSuperscriptYOffset;
  TCombinedInteger fStrikeoutSize;
  TCombinedInteger fStrikeoutPosition;
  TCombinedInteger fUnderlineThickness;
  TCombinedInteger fUnderlinePosition;
  TCombinedInteger fGaspRange0;
  TCombinedInteger fGaspRange1;
  TCombinedInteger fGaspRange2;
  TCombinedInteger fGaspRange3;
  TCombinedInteger fGaspRange4;
  TCombinedInteger fGaspRange5;
  TCombinedInteger fGaspRange6;
  TCombinedInteger fGaspRange7;
  TCombinedInteger fGaspRange8;
  TCombinedInteger fGaspRange9;
  TCombinedInteger fAscender;
  TCombinedInteger fDescender;
  TCombinedInteger fLineGap;
  TCombinedDouble fItalicAngle;
  TCombinedString fNote;

  // Resets every member; aUsedAxes location entries in state cpNone.
  void Init(int32_t aUsedAxes);
  // Lengthens the location to aIndex + 1 entries when it is shorter, then
  // merges the value into entry aIndex; a negative index raises
  // EArgumentOutOfRangeException.
  void AddAxisValue(int32_t aIndex, double aValue);
};

struct TCombinedInstanceProperties {
  TCombinedBoolean fInclude;
  TAxesLocation fAxesLocation;
  TCombinedName fName;
  TCombinedName fNamePostscript;
  TCombinedName fNameTypographicFamily;
  TCombinedName fNameTypographicSubfamily;
  TCombinedName fNameFontFamily;
  TCombinedName fNameFontSubfamily;
  TCombinedName fNameUniqueFontID;
  TCombinedName fNameFullFontName;
  TCombinedName fNameVersion;
  TCombinedName fNameWWSFamily;
  TCombinedName fNameWWSSubfamily;
  TCombinedName fNamePostScriptCIDFindfontName;
  TCombinedName fNameCompatibleFull;
  TCombinedInteger fWeightClass;
  TCombinedInteger fWidthClass;
  TCombinedPanose fPanose;
  TCombinedPair fFamilyClass;

  void Init(int32_t aUsedAxes);
  void AddAxisValue(int32_t aIndex, double aValue);
};

}  // namespace quillane
