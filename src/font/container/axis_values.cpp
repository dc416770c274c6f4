// STAT axis values: one operation per format, the standard values of the
// registered and common axes, values derived from the words of the
// instances' style names, and named instances built from the values.
#include "font/container/axis_values.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/primitives/text_helpers.h"
#include "font/variation/font_masters.h"
#include "font/variation/style_attributes.h"
#include "font/variation/var_instances.h"
#include "font/variation/variation_axes.h"
#include "font/variation/variation_axis.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

// Absorbs rounding from conversions between design and user space: 400.00005 counts as 400, while
// 400.001 does not.
constexpr double kValueTolerance = 1e-4;

bool Near(double a, double b) { return std::fabs(a - b) <= kValueTolerance; }

// The axes by ordering value when those are exactly 0 .. n-1, else in list
// order.
std::vector<TVariationAxis*> OrderedAxes(const TVariationAxes& aAxes) {
  // The pointers are borrowed from aAxes. The vector is the caller's own, so entries can be
  // dropped from it without touching the font.
  std::vector<TVariationAxis*> result;
  const bool byOrdering = aAxes.HasValidOrdering();
  for (int32_t i = 0; i < aAxes.Count(); ++i) result.push_back(byOrdering ? aAxes.AxisByOrder(i) : &aAxes.Items(i));
  return result;
}

std::string JoinWords(TWordList::const_iterator aFirst, TWordList::const_iterator aLast) {
  std::string result;
  for (auto it = aFirst; it != aLast; ++it) {
    if (!result.empty()) result += ' ';
    result += *it;
  }
  return result;
}

// A midpoint rounded to one decimal, halves to even.
double RoundedMidpoint(double a, double b) { return std::nearbyint((a + b) / 2 * 10) / 10; }

// Null for a value without items, which then matches no real axis.
TVariationAxis* FirstItemAxis(const TStatAxisValue& aValue) {
  return aValue.axisCombinations.Count() > 0 ? aValue.axisCombinations.Items(0).axis : nullptr;
}

}  // namespace

// ---- the working objects

TWordList SplitWords(const std::string& aText) {
  // Runs of spaces and spaces at either end give no empty words: " Semi  Bold " becomes "Semi" and
  // "Bold". Other white space stays part of a word.
  TWordList result;
  std::string word;
  for (const char c : aText) {
    if (c == ' ') {
      if (!word.empty()) result.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) result.push_back(word);
  return result;
}

// Counts equal words from the start and stops at the first difference: "Bold Italic" and "Bold
// Condensed" give 1.
int32_t MatchingWordCount(const TWordList& aWords1, const TWordList& aWords2) {
  const size_t limit = std::min(aWords1.size(), aWords2.size());
  size_t count = 0;
  while (count < limit && aWords1[count] == aWords2[count]) ++count;
  return static_cast<int32_t>(count);
}

// FindMatching measures the others against the front member, and the default instance may have an
// empty name. Putting it last keeps it from being the yardstick unless it is alone.
void TVarAxisValueGroup::SortDefaultLast() {
  std::stable_sort(fVarInstanceNamesRef.begin(), fVarInstanceNamesRef.end(),
                   [](const TVarInstanceName* a, const TVarInstanceName* b) { return !a->fIsDefault && b->fIsDefault; });
}

// Finds how many leading words all members share and leaves their names untouched. "Bold Italic"
// and "Bold" give fMatchCount 1, and a group of one matches on its whole name.
bool TVarAxisValueGroup::FindMatching() {
  SortDefaultLast();
  fMatchingWords.clear();
  fMatchCount = 0;
  if (fVarInstanceNamesRef.empty()) return false;
  fMatchingWords = SplitWords(fVarInstanceNamesRef.front()->fName);
  fMatchCount = static_cast<int32_t>(fMatchingWords.size());
  for (size_t i = 1; i < fVarInstanceNamesRef.size(); ++i) {
    const TVarInstanceName* member = fVarInstanceNamesRef[i];
    // An empty name on the default instance means its words were left out, so it does not lower
    // the count. An empty name on another member brings the count to 0.
    if (member->fIsDefault && member->fName.empty()) continue;
    fMatchCount = std::min(fMatchCount, MatchingWordCount(fMatchingWords, SplitWords(member->fName)));
  }
  return fMatchCount > 0;
}

// Moves the first fMatchCount words from the members to the group's name. The members keep the
// rest, which is what the next axis will see. ProcessAxis may have lowered the count since
// FindMatching.
void TVarAxisValueGroup::SplitMatching() {
  if (fMatchCount <= 0) return;
  const TWordList shared(fMatchingWords.begin(), fMatchingWords.begin() + fMatchCount);
  const std::string words = JoinWords(shared.begin(), shared.end());
  fName = fName.empty() ? words : fName + ' ' + words;
  for (TVarInstanceName* member : fVarInstanceNamesRef) {
    const TWordList own = SplitWords(member->fName);
    // Passes over the default member with an empty name, which FindMatching let through and which
    // has no words to give up.
    if (MatchingWordCount(shared, own) < fMatchCount) continue;
    member->fName = JoinWords(own.begin() + fMatchCount, own.end());
  }
}

void TVarAxisValueGroups::AddByValue(double aValue, TVarInstanceName* aVarInstanceName) {
  // Compares with the value that opened the group. That value does not move as members join, so a
  // chain of small steps cannot stretch a group.
  for (const auto& group : fItems) {
    if (Near(group->fValue, aValue)) {
      group->fVarInstanceNamesRef.push_back(aVarInstanceName);
      return;
    }
  }
  auto group = std::make_unique<TVarAxisValueGroup>();
  group->fValue = aValue;
  group->fVarInstanceNamesRef.push_back(aVarInstanceName);
  fItems.push_back(std::move(group));
}

// Ascending order also matters to the caller, which takes the groups on either side as neighbours
// when it builds optical size ranges.
void TVarAxisValueGroups::SortByValue() {
  std::stable_sort(fItems.begin(), fItems.end(),
                   [](const auto& a, const auto& b) { return a->fValue < b->fValue; });
}

void TVarAxisValueGroups::SplitMatching() {
  for (const auto& group : fItems) group->SplitMatching();
}

void TVarInstanceNames::AddInstance(TVarInstance* aVarInstance, bool aIsDefault) {
  auto name = std::make_unique<TVarInstanceName>();
  name->fVarInstance = aVarInstance;
  name->fIsDefault = aIsDefault;
  // Words are taken off this copy as axes are processed, while the instance keeps its full style
  // name.
  name->fName = aVarInstance->fStyleName.DefaultName();
  fItems.push_back(std::move(name));
}

// Groups the instances by their place on one axis and tries to explain each group by words its
// members share. On false the instance names are unchanged, so the axis can be tried again later;
// on true the words have moved into the groups.
bool TVarInstanceNames::ProcessAxis(const TVariationAxis& aVariationAxis) {
  TVarAxisValueGroups& groups = fVarAxisValueGroups;
  groups.Clear();
  const TTag& tag = aVariationAxis.AxisTag;
  for (const auto& name : fItems) {
    // An unused axis with no rule below leaves 0 for every instance, which puts them all in one
    // group.
    double value = 0;
    if (aVariationAxis.axisUsed) {
      const TVarCoordinates& coordinates = name->fVarInstance->fCoordinates;
      const int32_t location = aVariationAxis.LocationIndex();
      if (location >= 0 && location < coordinates.Count())
        value = aVariationAxis.DesignSpaceToUser(coordinates[location]);
    } else if (tag == TTag("wght")) {
      value = name->fVarInstance->fWeightClass;
    } else if (tag == TTag("wdth")) {
      value = WidthClassToPercent(name->fVarInstance->fWidthClass);
    } else if (tag == TTag("ital") && name->fName == "Italic") {
      // The whole remaining name must be "Italic", so this works once other axes have taken their
      // words away.
      value = 1;
    }
    groups.AddByValue(value, name.get());
  }
  groups.SortByValue();
  int32_t matching = 0;
  for (int32_t i = 0; i < groups.Count(); ++i)
    if (groups.Items(i).FindMatching()) ++matching;
  // One group may be without shared words, as its style word is left out of the names. Of three
  // groups two must match, and a single group passes in any case.
  if (matching < groups.Count() - 1) return false;
  if (groups.Count() >= 2) {
    // A trailing word every group shares (a width word shared by every
    // weight) is left to another axis.
    for (;;) {
      // For "Light Condensed" and "Bold Condensed" both counts start at 2, drop to 1 because
      // "Condensed" is shared, and stop there because "Light" and "Bold" differ. A count of 0 in
      // any group also ends the loop.
      bool shared = true;
      const TVarAxisValueGroup& first = groups.Items(0);
      for (int32_t i = 0; i < groups.Count() && shared; ++i) {
        const TVarAxisValueGroup& group = groups.Items(i);
        shared = group.fMatchCount > 0 && first.fMatchCount > 0 &&
                 group.fMatchingWords[group.fMatchCount - 1] == first.fMatchingWords[first.fMatchCount - 1];
      }
      if (!shared) break;
      for (int32_t i = 0; i < groups.Count(); ++i) --groups.Items(i).fMatchCount;
    }
  }
  groups.SplitMatching();
  // Members such as "Italic Text" and "Italic Display" got 0 above, because neither name is
  // exactly "Italic". The split shows that the word belongs to all of them, so the group moves to
  // 1.
  if (!aVariationAxis.axisUsed && groups.Count() == 1 && tag == TTag("ital") && groups.Items(0).fName == "Italic")
    groups.Items(0).fValue = 1;
  return true;
}

// ---- adding values

TStatAxisValue* TFontContainer::AddAxisValue(TVariationAxis& aVariationAxis, double aValue, const std::string& aName,
                                             bool aElided) {
  // A value off the axis adds nothing and returns null. The generators rely on this to offer whole
  // lists of standard values: on a width axis starting at 75, the entries 50 and 62.5 drop out.
  if (!aVariationAxis.InRange(aValue)) return nullptr;
  TStatAxisValue& value = fStyleAttributes->StatAxisValues.AddStatAxisValue();
  value.format = 1;
  value.AddAxisValue(&aVariationAxis, aValue);
  value.ValueNames.SetDefaultName(aName);
  value.fElidable = aElided;
  return &value;
}

TStatAxisValue* TFontContainer::AddAxisValueRange(TVariationAxis& aVariationAxis, TFixedRec aMin, double aValue,
                                                  TFixedRec aMax, const std::string& aName, bool aElided) {
  // Only aValue is checked against the axis; the bounds are stored as given and may reach beyond
  // it.
  TStatAxisValue* value = AddAxisValue(aVariationAxis, aValue, aName, aElided);
  if (value == nullptr) return nullptr;
  value->format = 2;
  value->rangeMinValue = aMin;
  value->rangeMaxValue = aMax;
  return value;
}

TStatAxisValue* TFontContainer::AddAxisValueLinked(TVariationAxis& aVariationAxis, double aValue, double aLinkedValue,
                                                   const std::string& aName, bool aElided) {
  TStatAxisValue* value = AddAxisValue(aVariationAxis, aValue, aName, aElided);
  // A link to a place the axis does not reach is dropped, but the value stays as format 1. On a
  // weight axis ending at 600, "Regular" at 400 is kept without its link to 700.
  if (value != nullptr && aVariationAxis.InRange(aLinkedValue)) {
    value->format = 3;
    value->linkedValue = aLinkedValue;
  }
  return value;
}

TStatAxisValue* TFontContainer::AddAxisValueCombi(TVariationAxis& aVariationAxis1, double aValue1,
                                                  TVariationAxis& aVariationAxis2, double aValue2,
                                                  const std::string& aName, bool aElided) {
  // The range check covers the first axis. The caller has to pick an aValue2 that suits the
  // second.
  TStatAxisValue* value = AddAxisValue(aVariationAxis1, aValue1, aName, aElided);
  if (value == nullptr) return nullptr;
  value->format = 4;
  value->AddAxisValue(&aVariationAxis2, aValue2);
  return value;
}

// ---- the standard values

void TFontContainer::GenerateDefaultAxisValues() {
  struct TEntry {
    double Value;
    const char* Name;
    bool Elided;
  };
  const auto addAll = [this](TVariationAxis& aAxis, std::initializer_list<TEntry> aEntries) {
    for (const TEntry& e : aEntries) AddAxisValue(aAxis, e.Value, e.Name, e.Elided);
  };
  // Gives null for a tag without a used axis, so each block below is skipped when the font lacks
  // that axis.
  const auto used = [this](const char* aTag) {
    TVariationAxis* axis = nullptr;
    fVariationAxes->FindUsedByTag(TTag(aTag), axis);
    return axis;
  };

  if (TVariationAxis* wght = used("wght")) {
    // An axis reaching below 75 needs one more name at the light end, so the names shift: 50, 100,
    // 200 and 300 become Thin, ExtraLight, Light and SemiLight. Otherwise 100, 200 and 300 are
    // Thin, ExtraLight and Light. From 400 on both agree.
    const bool light = wght->minValue < 75;
    if (light) AddAxisValue(*wght, 50, "Thin", false);
    addAll(*wght, {{100, light ? "ExtraLight" : "Thin", false}, {200, light ? "Light" : "ExtraLight", false}});
    AddAxisValue(*wght, 300, light ? "SemiLight" : "Light", false);
    // The link names 700 as the bold partner of the regular weight, and the name is elidable so
    // that it drops out of composed style names.
    AddAxisValueLinked(*wght, 400, 700, "Regular", true);
    addAll(*wght, {{500, "Medium", false},
                   {600, "SemiBold", false},
                   {700, "Bold", false},
                   {800, "ExtraBold", false},
                   {900, "Black", false},
                   {1000, "ExtraBlack", false}});
  }
  if (TVariationAxis* wdth = used("wdth")) {
    addAll(*wdth, {{50, "UltraCondensed", false},
                   {62.5, "ExtraCondensed", false},
                   {75, "Condensed", false},
                   {87.5, "SemiCondensed", false},
                   {100, "Normal", true},
                   {112.5, "SemiExpanded", false},
                   {125, "Expanded", false},
                   {150, "ExtraExpanded", false},
                   {200, "UltraExpanded", false}});
  }
  if (TVariationAxis* opsz = used("opsz")) {
    addAll(*opsz, {{8, "8pt", false},
                   {12, "12pt", false},
                   {18, "18pt", false},
                   {24, "24pt", false},
                   {36, "36pt", false},
                   {48, "48pt", false},
                   {72, "72pt", false},
                   {96, "96pt", false}});
  }
  // This axis is looked up even when unused, because a font with one fixed posture can still state
  // which it is.
  if (TVariationAxis* ital = fVariationAxes->FindByTag(TTag("ital"))) {
    if (ital->axisUsed) {
      AddAxisValueLinked(*ital, 0, 1, "Roman", true);
      AddAxisValue(*ital, 1, "Italic", false);
    } else {
      // With no range to describe, the italic angle of the default master decides. Without a
      // master the font is taken as upright.
      const TFontMaster* master = fFontMasters->DefaultMaster();
      if (master == nullptr || Near(master->MetricsEx().ItalicAngle(), 0))
        AddAxisValueLinked(*ital, 0, 1, "Roman", true);
      else
        AddAxisValue(*ital, 1, "Italic", false);
    }
  }
  if (TVariationAxis* casl = used("CASL")) addAll(*casl, {{0, "Linear", true}, {1, "Casual", false}});
  if (TVariationAxis* slnt = used("slnt")) {
    TVariationAxis* crsv = used("CRSV");
    // Here a style depends on both axes at once, so each value is a format 4 combination. Without
    // a negative slant there is nothing to combine and the plain values below are used.
    if (crsv != nullptr && slnt->minValue < 0) {
      AddAxisValueCombi(*slnt, 0, *crsv, 0.5, "Upright", true);
      AddAxisValueCombi(*slnt, slnt->minValue, *crsv, 1, "Italic", false);
    } else {
      if (slnt->minValue < 0) {
        AddAxisValue(*slnt, slnt->minValue, "Slanted", false);
        AddAxisValueLinked(*slnt, 0, slnt->minValue, "Upright", true);
      } else {
        AddAxisValue(*slnt, 0, "Upright", false);
      }
      if (slnt->maxValue > 0) AddAxisValue(*slnt, slnt->maxValue, "Backslanted", false);
    }
  }
  if (TVariationAxis* fill = used("FILL")) addAll(*fill, {{0, "Normal", true}, {1, "Fill", false}});
  if (TVariationAxis* mono = used("MONO")) addAll(*mono, {{0, "Proportional", true}, {1, "Mono", false}});
  if (TVariationAxis* wonk = used("WONK")) addAll(*wonk, {{0, "Normal", true}, {1, "Wonky", false}});
}

// ---- values from the instances

void TFontContainer::GenerateAxisValuesFromInstances() {
  TVarInstanceNames names;
  TVarCoordinates defaults;
  fVariationAxes->DefaultCoordinates(defaults);
  for (int32_t i = 0; i < fVarInstances->Count(); ++i) {
    TVarInstance& instance = fVarInstances->Items(i);
    // The default instance is marked because its name may lack words the others have, and the
    // grouping makes allowance for that.
    if (instance.fInclude) names.AddInstance(&instance, instance.fCoordinates.Equals(defaults));
  }
  std::vector<TVariationAxis*> order = OrderedAxes(*fVariationAxes);
  const std::string elidedFallback = fStyleAttributes->ElidedFallbackNames.DefaultName();
  size_t position = 0;
  // A success takes words off the instance names, which can make an axis that failed before
  // solvable, so the search starts again from the front. The loop ends because each success
  // removes an axis and each failure moves on. Axes that fail to the end get no values.
  while (position < order.size()) {
    TVariationAxis& axis = *order[position];
    if (!names.ProcessAxis(axis)) {
      ++position;
      continue;
    }
    const TTag& tag = axis.AxisTag;
    // Refers to working data that the next ProcessAxis call clears, so the values must be added
    // before going on.
    const TVarAxisValueGroups& groups = names.Groups();
    for (int32_t g = 0; g < groups.Count(); ++g) {
      const TVarAxisValueGroup& group = groups.Items(g);
      const double value = group.fValue;
      std::string name = group.fName;
      bool elided = false;
      if (!name.empty()) {
        // A name found in the style names is elidable just at weight 400, and then if it equals
        // the fallback used when all names are elided.
        elided = tag == TTag("wght") && Near(value, 400) && name == elidedFallback;
      } else {
        // No words were left for this position, so the instances leave it unsaid. It gets a
        // customary name for its axis and is elidable, which keeps composed names as they were.
        name = "Regular";
        if (tag == TTag("wdth") && Near(value, 100)) name = "Normal";
        if (tag == TTag("ital") && Near(value, 0)) name = "Roman";
        if (tag == TTag("YTDE")) name = "Default";
        elided = true;
      }
      if (tag == TTag("wght") && Near(value, 400)) {
        AddAxisValueLinked(axis, 400, 700, name, elided);
      } else if (tag == TTag("ital") && Near(value, 0)) {
        AddAxisValueLinked(axis, 0, 1, name, elided);
      } else if (tag == TTag("opsz")) {
        TFixedRec low, high;
        // Neighbouring ranges meet at the rounded midpoint. For sizes 8, 12 and 18, the value 12
        // covers 10 to 15, and the last range is open upwards. Between 8.5 and 12 the midpoint
        // 10.25 rounds to 10.2.
        if (g > 0) low.SetDouble(RoundedMidpoint(groups.Items(g - 1).fValue, value));
        if (g + 1 < groups.Count())
          high.SetDouble(RoundedMidpoint(value, groups.Items(g + 1).fValue));
        else
          high.SetIsMax();
        AddAxisValueRange(axis, low, value, high, name, elided);
      } else {
        AddAxisValue(axis, value, name, elided);
      }
    }
    // Drops the pointer from the local order; the axis itself stays in the font.
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(position));
    position = 0;
  }
}

// ---- instances from the values

namespace {

// Walks the axes recursively, picks one axis value per level and makes an instance at the end of
// each path. Two weights and three widths give six paths.
struct TInstanceBuilder {
  TFontContainer& Font;
  TVarInstances& Instances;
  std::vector<TVariationAxis*> Order;
  // One set of coordinates written in place during the whole walk, while name and classes are
  // passed by value, so a deeper level cannot change those of its caller.
  TVarCoordinates Location;

  void SetCoordinate(const TVariationAxis& aAxis, double aUserValue) {
    const int32_t location = aAxis.LocationIndex();
    // An axis without a place in the coordinates is ignored. Axis values are in user units and
    // instances store design units, hence the conversion.
    if (location >= 0 && location < Location.Count())
      Location.Put(location, static_cast<float>(aAxis.UserToDesignSpace(aUserValue)));
  }

  // Weight and width classes follow the used wght and wdth axes.
  void Apply(const TAxisItem& aItem, int32_t& aWeight, int32_t& aWidth) {
    const TVariationAxis& axis = *aItem.axis;
    // An unused axis may still add its word to the name, but it moves neither the classes nor the
    // coordinates.
    if (!axis.axisUsed) return;
    if (axis.AxisTag == TTag("wght"))
      aWeight = static_cast<int32_t>(std::nearbyint(aItem.value));
    else if (axis.AxisTag == TTag("wdth"))
      aWidth = WidthPercentToWidthClass(aItem.value);
    SetCoordinate(axis, aItem.value);
  }

  static std::string NextName(const std::string& aName, const TStatAxisValue& aValue) {
    // Elidable names add no word, so a path made up of them reaches Leaf with an empty name.
    if (aValue.fElidable) return aName;
    return Trim(aName + ' ' + aValue.ValueNames.DefaultName());
  }

  void Add(size_t aPosition, const std::string& aName, int32_t aWeight, int32_t aWidth, const TPanose& aPanose) {
    if (aPosition == Order.size()) {
      Leaf(aName, aWeight, aWidth, aPanose);
      return;
    }
    TVariationAxis* axis = Order[aPosition];
    const TStatAxisValues& values = Font.StyleAttributes().StatAxisValues;
    bool found = false;
    for (int32_t i = 0; i < values.Count(); ++i) {
      const TStatAxisValue& value = values.Items(i);
      // Values for this axis alone come first. Once one is found, combined values are not looked
      // at for the axis.
      if (value.format < 1 || value.format > 3 || FirstItemAxis(value) != axis) continue;
      found = true;
      Apply(value.axisCombinations.Items(0), aWeight, aWidth);
      Add(aPosition + 1, NextName(aName, value), aWeight, aWidth, aPanose);
    }
    if (!found) {
      for (int32_t i = 0; i < values.Count(); ++i) {
        const TStatAxisValue& value = values.Items(i);
        if (value.format != 4 || !value.axisCombinations.IncludesAxis(axis)) continue;
        found = true;
        std::string name = aName;
        // The first axis of a combined value sets all its coordinates and adds its name. Its other
        // axes just pass through, or the word would appear twice.
        if (FirstItemAxis(value) == axis) {
          for (int32_t k = 0; k < value.axisCombinations.Count(); ++k)
            if (value.axisCombinations.Items(k).axis != nullptr) Apply(value.axisCombinations.Items(k), aWeight, aWidth);
          name = NextName(aName, value);
        }
        // Passing through repeats the rest of the walk once per combined value. Two values over
        // the same two axes give four paths but two locations, and Leaf drops the repeats.
        Add(aPosition + 1, Trim(name), aWeight, aWidth, aPanose);
      }
    }
    if (!found) {
      // An axis without any value stays at its default and adds nothing to the name.
      if (axis->axisUsed) SetCoordinate(*axis, axis->defaultValue);
      Add(aPosition + 1, Trim(aName), aWeight, aWidth, aPanose);
    }
  }

  void Leaf(const std::string& aName, int32_t aWeight, int32_t aWidth, const TPanose& aPanose) {
    // The first path to reach a location names it, so the order of the axis values decides between
    // repeats.
    if (Instances.FindByCoordinates(Location) >= 0) return;
    std::string name = aName;
    // An empty name means all parts were elided. The font's fallback name comes first, then the
    // name of a master at this location, then "Regular".
    if (name.empty()) name = Font.StyleAttributes().ElidedFallbackNames.DefaultName();
    if (name.empty()) {
      TFontMaster* master = nullptr;
      if (Font.FontMasters().FindByCoordinates(Location, master)) name = master->Name();
    }
    if (name.empty()) name = "Regular";
    TVarInstance& instance = Instances.AddInstance();
    instance.fInclude = true;
    instance.fStyleName.SetDefaultName(name);
    instance.fWeightClass = aWeight;
    instance.fWidthClass = aWidth;
    instance.fPanose = aPanose;
    // For these family types the weight digit follows the instance's own weight class; for others
    // the given Panose is kept whole.
    if (aPanose.FamilyType >= 2 && aPanose.FamilyType <= 4)
      instance.fPanose.Weight = static_cast<uint8_t>(WeightClassToIndex(aWeight));
    instance.fCoordinates.Assign(Location);
  }
};

}  // namespace

void TFontContainer::GenerateInstancesFromAxisValues(TVarInstances& aVarInstances) {
  // Copied before the list is cleared, because the default instance may be one of those removed.
  const TPanose panose = GetDefaultVarInstance()->fPanose;
  aVarInstances.Clear();
  fVariationAxes->RebuildIds();
  TInstanceBuilder builder{*this, aVarInstances, OrderedAxes(*fVariationAxes), {}};
  // Location starts out empty and SetCoordinate skips an index beyond its count, so it has to be
  // filled before the walk begins.
  fVariationAxes->ZeroCoordinates(builder.Location);
  // Weight 400 and width class 5 are the normal ones, and they stand when no used axis sets
  // another.
  builder.Add(0, "", 400, 5, panose);
  aVarInstances.SortByTags();
}

}  // namespace quillane
