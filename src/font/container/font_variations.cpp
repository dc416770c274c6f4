// The axis, master and instance edits of the container that keep the
// coordinates of masters, instances and the shown layer in step with the
// axes, the OS/2 values of an instance, and the names of masters and
// layers.
#include <cmath>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/primitives/geometry.h"
#include "font/primitives/text_helpers.h"
#include "font/primitives/value_formatting.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

// A style word for one exact axis value. An empty word marks the position that adds nothing to a
// name.
struct TLocationWord {
  double Value;
  const char* Word;
};

// Matched by equality and not by nearest value, so a weight of 450 finds no word here.
constexpr TLocationWord kWeightWords[] = {{100, "Thin"},      {200, "ExtraLight"}, {300, "Light"},
                                          {400, ""},          {500, "Medium"},     {600, "SemiBold"},
                                          {700, "Bold"},      {800, "ExtraBold"},  {900, "Black"},
                                          {1000, "ExtraBlack"}};
// Widths in percent of normal, the units of a wdth axis, and not OS/2 width classes.
constexpr TLocationWord kWidthWords[] = {{50, "UltraCondensed"}, {62.5, "ExtraCondensed"}, {75, "Condensed"},
                                         {87.5, "SemiCondensed"}, {100, ""},                {112.5, "SemiExpanded"},
                                         {125, "Expanded"},       {150, "ExtraExpanded"},   {200, "UltraExpanded"}};
constexpr TLocationWord kItalicWords[] = {{0, ""}, {1, "Italic"}};

// The result says whether the value is listed, apart from the word itself: 400 in the weight table
// returns true with an empty word, 450 returns false and leaves aWord untouched.
template <size_t N>
bool FindWord(const TLocationWord (&aWords)[N], double aValue, std::string& aWord) {
  for (const TLocationWord& entry : aWords) {
    if (!SameValueFine(entry.Value, aValue)) continue;
    aWord = entry.Word;
    return true;
  }
  return false;
}

// The axes in naming order: by ordering value when those are exactly
// 0 .. n-1, else in list order.
std::vector<TVariationAxis*> AxesInOrder(const TVariationAxes& aAxes) {
  std::vector<TVariationAxis*> result;
  const bool byOrdering = aAxes.HasValidOrdering();
  for (int32_t i = 0; i < aAxes.Count(); ++i) result.push_back(byOrdering ? aAxes.AxisByOrder(i) : &aAxes.Items(i));
  return result;
}

}  // namespace

// A global axis gets no coordinate, so masters, instances and the shown layer change only for a
// used one. axisUsed must be set before RebuildIds, because the location index depends on it.
TVariationAxis& TFontContainer::AddVariationAxis(int32_t aIndex, bool aIsGlobal) {
  TVariationAxis& axis = fVariationAxes->AddVariationAxis(aIndex);
  axis.axisUsed = !aIsGlobal;
  fVariationAxes->RebuildIds();
  if (aIsGlobal) return axis;
  // The new coordinate goes where the axis's entry lies among the used
  // axes, which differs from the list position once a global axis stands
  // before it.
  const int32_t location = axis.LocationIndex();
  fFontMasters->AddVariationAxis(location);
  fVarInstances->AddVariationAxis(location);
  fLayerInstance->AddVariationAxis(location);
  return axis;
}

// Takes a position among the used axes, not a list index. All three coordinate lists must lose the
// same position together, or the later axes would read each other's values.
void TFontContainer::DeleteAxisCoordinates(int32_t aLocationIndex) {
  fFontMasters->DeleteVariationAxis(aLocationIndex);
  fVarInstances->DeleteVariationAxis(aLocationIndex);
  fLayerInstance->DeleteVariationAxis(aLocationIndex);
}

// A bad index raises before anything changes. The style attributes and feature variations go by
// item index and the coordinates by location index, so both are read while the axis is still in
// the list. A global axis has no coordinates to remove.
void TFontContainer::DeleteVariationAxis(int32_t aIndex) {
  if (!fVariationAxes->ValidIndex(aIndex)) RaiseListIndexError();
  fVariationAxes->RebuildIds();
  TVariationAxis& axis = fVariationAxes->Items(aIndex);
  fStyleAttributes->StatAxisValues.DeleteVariationAxis(axis.ItemIndex());
  if (axis.axisUsed) {
    DeleteAxisCoordinates(axis.LocationIndex());
    fFeatureSet->Variations().DeleteVariationAxis(axis.ItemIndex());
  }
  fVariationAxes->Delete(aIndex);
  // The axes behind the deleted one have moved up, so their ids need renewing.
  fVariationAxes->RebuildIds();
}

// Remembers the used axes in their old order, moves the axis, then replays the change on the
// coordinates. A move that only passes global axes leaves the coordinates as they were.
void TFontContainer::MoveVariationAxis(int32_t aIndexFrom, int32_t aIndexTo) {
  std::vector<const TVariationAxis*> oldOrder;
  for (int32_t i = 0; i < fVariationAxes->Count(); ++i) {
    const TVariationAxis& axis = fVariationAxes->Items(i);
    if (axis.axisUsed) oldOrder.push_back(&axis);
  }
  fVariationAxes->Move(aIndexFrom, aIndexTo);
  fVariationAxes->RebuildIds();
  // Bring every coordinate list from the old order of the used axes to the
  // new one, one move per misplaced axis.
  for (int32_t location = 0; location < static_cast<int32_t>(oldOrder.size()); ++location) {
    // Places before this location are already settled, so the search starts here. It ends because
    // each location below the count belongs to one of the used axes. For A, B, C becoming C, A, B,
    // the first round finds C at 2 and moves it to 0; the other rounds then find nothing to do.
    int32_t current = location;
    while (oldOrder[static_cast<size_t>(current)]->LocationIndex() != location) ++current;
    if (current == location) continue;
    fFontMasters->MoveVariationAxis(current, location);
    fVarInstances->MoveVariationAxis(current, location);
    fLayerInstance->MoveVariationAxis(current, location);
    // oldOrder repeats the move just made on the coordinates, so the next round searches the lists
    // as they now stand.
    const TVariationAxis* moved = oldOrder[static_cast<size_t>(current)];
    oldOrder.erase(oldOrder.begin() + current);
    oldOrder.insert(oldOrder.begin() + location, moved);
  }
  FontSettingsChanged();
}

// The new instance starts at the axes' default location, so its coordinate list fits the axes from
// the beginning.
TVarInstance& TFontContainer::AddVarInstance() {
  TVarInstance& instance = fVarInstances->AddInstance();
  fVariationAxes->DefaultCoordinates(instance.fCoordinates);
  return instance;
}

// Glyph layers and features refer to the master by pointer and must let go of it before the list
// deletes it. An invalid index raises before that.
void TFontContainer::DeleteMaster(int32_t aIndex) {
  if (!fFontMasters->ValidIndex(aIndex)) RaiseListIndexError();
  TFontMaster* master = &fFontMasters->Items(aIndex);
  for (TGlyphContainer* glyph : *fGlyphs) glyph->Layers().DeleteMaster(master);
  fFeatureSet->DeleteMaster(master);
  // Compared before the deletion, while the pointer still refers to a live master.
  const bool shown = fLayerInstance->Layer() == master;
  // The last master is not deleted singly; the whole list is cleared.
  if (fFontMasters->Count() == 1)
    fFontMasters->ClearFull();
  else
    fFontMasters->DeleteMaster(aIndex);
  // The shown layer would otherwise still refer to the deleted master.
  if (shown) fLayerInstance->SetLayer(fFontMasters->DefaultMaster());
}

// Only the flags change: ids and coordinate lists stay as they are, and the caller sees to them.
void TFontContainer::ForceGlobalAxes() {
  for (int32_t i = 0; i < fVariationAxes->Count(); ++i) fVariationAxes->Items(i).axisUsed = false;
}

// Derives weight and width class from the instance's coordinates: a wght of 412.6 gives weight
// class 413. An axis that is missing or global leaves its class as it was.
void TFontContainer::UpdateAxisValues(TVarInstance& aVarInstance) const {
  for (int32_t i = 0; i < fVariationAxes->Count(); ++i) {
    const TVariationAxis& axis = fVariationAxes->Items(i);
    if (!axis.axisUsed) continue;
    if (axis.AxisTag == TTag("wght"))
      aVarInstance.fWeightClass = static_cast<int32_t>(std::lrint(aVarInstance.fCoordinates[axis.LocationIndex()]));
    else if (axis.AxisTag == TTag("wdth"))
      aVarInstance.fWidthClass = WidthPercentToWidthClass(aVarInstance.fCoordinates[axis.LocationIndex()]);
  }
  // The digits after the family type mean different things in different families, so the weight
  // digit is written only for types 2 to 4. It follows the weight class even when no wght axis set
  // it.
  TPanose& panose = aVarInstance.fPanose;
  if (panose.FamilyType >= 2 && panose.FamilyType <= 4)
    panose.Weight = static_cast<uint8_t>(WeightClassToIndex(aVarInstance.fWeightClass));
}

// Gives a word where the tables have one, which may be empty as for wght 400, and otherwise tag
// and value, such as "wght=450".
std::string TFontContainer::AxisLocationName(const TVariationAxis& aAxis, double aValue) {
  std::string word;
  const TTag& tag = aAxis.AxisTag;
  if ((tag == TTag("wght") && FindWord(kWeightWords, aValue, word)) ||
      (tag == TTag("wdth") && FindWord(kWidthWords, aValue, word)) ||
      (tag == TTag("ital") && FindWord(kItalicWords, aValue, word)))
    return word;
  return Format("%s=%s", {TagToString(tag), FloatToDisplayText(aValue, false)});
}

// Names only the masters that have no name yet. An instance at the same location lends its style
// name; otherwise the name is put together axis by axis. With no style attribute values, wght 700
// and wdth 100 give " Bold" and a blank, trimmed to "Bold".
void TFontContainer::ProcessFontMasters() {
  fVariationAxes->RebuildIds();
  const std::vector<TVariationAxis*> axes = AxesInOrder(*fVariationAxes);
  TStatAxisValues& values = fStyleAttributes->StatAxisValues;
  for (int32_t m = 0; m < fFontMasters->Count(); ++m) {
    TFontMaster& master = fFontMasters->Items(m);
    if (!master.Name().empty()) continue;
    std::string name;
    TVarInstance* instance = nullptr;
    if (fVarInstances->FindByCoordinates(master.Coordinates(), instance)) {
      name = instance->fStyleName.DefaultName();
    } else {
      bool allElided = true;
      for (const TVariationAxis* axis : axes) {
        if (axis == nullptr) continue;
        // A global axis has no coordinate in the master, so its style attribute value is looked up
        // at 0.
        if (!axis->axisUsed) {
          const TStatAxisValue* value = values.GetBestValue(axis, 0);
          if (value != nullptr && !value->fElidable) {
            name += " " + value->ValueNames.DefaultName();
            allElided = false;
          }
          continue;
        }
        const double c = master.Coordinates()[axis->LocationIndex()];
        const TStatAxisValue* value = values.GetBestValue(axis, c);
        // The best value found need not cover this coordinate, so its range is checked before its
        // name is used.
        if (value != nullptr && value->InRange(c)) {
          if (!value->fElidable) {
            name += " " + value->ValueNames.DefaultName();
            allElided = false;
          }
        } else {
          // A blank goes in even before an empty word (wght 400).
          name += " " + AxisLocationName(*axis, c);
          allElided = false;
        }
      }
      // Nothing was added: the axes were elided, or were global without a value.
      if (name.empty()) {
        if (!IsVariable())
          name = GetDefaultVarInstance()->fStyleName.DefaultName();
        else if (allElided)
          name = fStyleAttributes->ElidedFallbackNames.DefaultName();
        else
          name = fVariationAxes->DisplayName(master.Coordinates());
      }
    }
    // Each part was added with a blank in front, so the ends are trimmed.
    master.SetName(Trim(name));
  }
  // Two masters can end up with the same words, so uniqueness is settled once all of them are
  // named.
  fFontMasters->ForceUniqueNames();
  fFontMasters->ForceColors();
}

// Tries the master's own name, an instance at the location, a master at the same tuple, and at
// last the location as text. A master without a name goes on to the tuple lookup.
std::string TFontContainer::GetLayerName(const TBaseLayer& aLayer) const {
  std::string name;
  if (aLayer.IsMaster()) {
    name = aLayer.Name();
  } else {
    // Instances are found by coordinates while the layer holds a tuple, so the tuple is converted
    // first.
    TVarCoordinates coordinates;
    fVariationAxes->SetCoordinates(coordinates, aLayer.Tuple(), true);
    TVarInstance* instance = nullptr;
    if (fVarInstances->FindByCoordinates(coordinates, instance)) name = instance->fStyleName.DefaultName();
  }
  if (!name.empty()) return name;
  TFontMaster* master = nullptr;
  if (fFontMasters->FindByTuple(aLayer.Tuple(), master)) return master->Name();
  return fVariationAxes->DisplayName(aLayer.Tuple());
}

// Pairs glyphs by index, so the source must hold at least as many glyphs, in the same order.
void TFontContainer::AssignOtherFields(const TFontContainer& aSource) {
  for (int32_t i = 0; i < GlyphCount(); ++i) Glyph(i)->SetOTTypeCalc(aSource.Glyph(i)->OTTypeCalc());
}

}  // namespace quillane
