// Cutting a copy of a variable font down to what one exported file holds:
// a static font at one master, a variable font over part of the design
// space, or the whole design space without what lies outside the axes'
// ranges.
#include <string>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/layout/model/features.h"
#include "font/layout/model/lookup.h"
#include "font/primitives/geometry.h"
#include "rtl/exception.h"
#include "rtl/format.h"

namespace quillane {

namespace {

// Outside the box: a different number of coordinates, or below the
// minimum or above the maximum on some axis by more than 1e-7.
bool OutsideBox(const TVarCoordinates& aCoordinates, const TVarCoordinates& aMinimum,
                const TVarCoordinates& aMaximum) {
  if (aCoordinates.Count() != aMinimum.Count() || aCoordinates.Count() != aMaximum.Count()) return true;
  for (int32_t i = 0; i < aCoordinates.Count(); ++i)
    if (LessValue(aCoordinates[i], aMinimum[i]) || GreaterValue(aCoordinates[i], aMaximum[i])) return true;
  return false;
}

// Runs from the end of the list, so a deletion shifts only entries already checked. The bounds and
// the instances' coordinates must be in the same units; both callers pass design space limits.
void DeleteInstancesOutside(TVarInstances& aInstances, const TVarCoordinates& aMinimum,
                            const TVarCoordinates& aMaximum) {
  for (int32_t i = aInstances.Count() - 1; i >= 0; --i)
    if (OutsideBox(aInstances.Items(i).fCoordinates, aMinimum, aMaximum)) aInstances.DeleteInstance(i);
}

}  // namespace

// The feature set and the glyph layers are switched while the master list still reports the old
// default; the list itself follows last.
void TFontContainer::ForceDefault(TFontMaster& aMaster) {
  fFeatureSet->ForceDefault(&aMaster);
  for (TGlyphContainer* glyph : *fGlyphs) glyph->Layers().ForceMaster(&aMaster, true);
  fFontMasters->SetDefaultMaster(&aMaster);
}

// Looks up the GSUB replacement record that holds at the layer's location and has each subtable of
// the replacing features' lookups move its code points. Without such a record nothing changes.
void TFontContainer::ApplyVariations(const TBaseLayer& aLayer) {
  const TOpenTypeFeatureVariation* record = fFeatureSet->Variations().FindReplacement(aLayer, ltGSUB);
  if (record == nullptr) return;
  for (const TVarFeatureSubstitution* substitution : record->Substitutions())
    for (TAbstractFeatureSetLookup* lookup : substitution->FeatureTo()->Lookups())
      for (TAbstractFeatureSetLookupSub* subTable : lookup->SubTables()) subTable->MoveCodepoints();
}

void TFontContainer::ForceSingleInstance() {
  fFeatureSet->DeleteVarLayers();
  for (TGlyphContainer* glyph : *fGlyphs) glyph->Layers().DeleteVarLayers();
}

// Reduces the font to its default master, keeping at most the one instance that lies there. The
// axes turn global last, so that the instance lookup and the conversion to user space still run
// with the axes in use.
void TFontContainer::RemoveVar() {
  fFontMasters->DeleteNonDefault();
  fFontMasters->RebuildIds();
  fFontMasters->InvalidateInstance();
  TFontMaster* master = fFontMasters->DefaultMaster();
  // An index of -1 matches no entry, so without a default master the loop below deletes all
  // instances.
  const int32_t kept = master != nullptr ? fVarInstances->FindByCoordinates(master->Coordinates()) : -1;
  for (int32_t i = fVarInstances->Count() - 1; i >= 0; --i)
    if (i != kept) fVarInstances->DeleteInstance(i);
  if (master != nullptr) {
    TVarCoordinates user;
    fVariationAxes->DesignSpaceToUser(master->Coordinates(), user);
    // The same point as lower and upper limit cuts the style attribute values down to that single
    // location.
    fStyleAttributes->StatAxisValues.SubSet(user, user);
  }
  ForceGlobalAxes();
}

// Builds a minimum, default and maximum location in user units, one coordinate per used axis, and
// hands them to SubSetToRange. For an axis of 100 to 900 with default 400, a subset that holds
// only a maximum of 700 gives 100, 400, 700. An axis without a subset gives 400, 400, 400 and is
// thereby pinned.
void TFontContainer::SubSet(const TVFVariableFont& aVariableFont) {
  // Without masters there is no default location to cut around.
  if (fFontMasters->Count() == 0) throw FontException(Format("No masters found in subset %s", {aVariableFont.Name()}));
  fVariationAxes->RebuildIds();
  TVarCoordinates minimum;
  TVarCoordinates defaultLocation;
  TVarCoordinates maximum;
  fVariationAxes->ZeroCoordinates(minimum);
  fVariationAxes->ZeroCoordinates(defaultLocation);
  fVariationAxes->ZeroCoordinates(maximum);
  for (int32_t i = 0; i < fVariationAxes->Count(); ++i) {
    const TVariationAxis& axis = fVariationAxes->Items(i);
    if (!axis.axisUsed) continue;
    const TVFSubset* subset = aVariableFont.FindSubset(axis.Names.DefaultName());
    double lo = axis.defaultValue;
    double def = axis.defaultValue;
    double hi = axis.defaultValue;
    if (subset != nullptr && subset->Includes().Contains(siUserValue)) {
      lo = def = hi = subset->UserValue();
    } else if (subset != nullptr && !axis.axisDiscrete) {
      const TVFSubsetIncludes includes = subset->Includes();
      lo = includes.Contains(siUserMinimum) ? subset->UserMinimum() : axis.minValue;
      def = includes.Contains(siUserDefault) ? subset->UserDefault() : axis.defaultValue;
      hi = includes.Contains(siUserMaximum) ? subset->UserMaximum() : axis.maxValue;
    }
    // Coordinates are stored by position among the used axes, which differs from i as soon as a
    // global axis comes earlier in the list.
    const int32_t location = axis.LocationIndex();
    minimum.Put(location, static_cast<float>(lo));
    defaultLocation.Put(location, static_cast<float>(def));
    maximum.Put(location, static_cast<float>(hi));
  }
  SubSetToRange(minimum, defaultLocation, maximum);
  // The cut deletes masters, so the count is checked again before the font is named.
  if (fFontMasters->Count() == 0) throw FontException(Format("No masters found in subset %s", {aVariableFont.Name()}));
  fVarInstances->Dummy().fStyleName.SetDefaultName(aVariableFont.Name());
}

// Cuts masters, instances, feature variations and style attributes to the box, then retires the
// axes that no longer vary. The arguments hold user values indexed by LocationIndex, and a default
// master must exist on entry. Discrete axes are settled first, because each of them selects
// masters instead of limiting a range.
void TFontContainer::SubSetToRange(const TVarCoordinates& aMinimumUser, const TVarCoordinates& aDefaultUser,
                                   const TVarCoordinates& aMaximumUser) {
  fVariationAxes->RebuildIds();
  TVarCoordinates minimum;
  TVarCoordinates defaultDesign;
  TVarCoordinates maximum;
  // Masters, instances and feature variations are compared in design space. The user values are
  // still needed below for the style attributes and the axes' own limits.
  fVariationAxes->UserToDesignSpace(aMinimumUser, minimum);
  fVariationAxes->UserToDesignSpace(aDefaultUser, defaultDesign);
  fVariationAxes->UserToDesignSpace(aMaximumUser, maximum);

  // Starts at the old default master and replaces only the discrete coordinates, so the new
  // default is the master that matches the old one on the continuous axes.
  TVarCoordinates defaultLocation;
  defaultLocation.Assign(fFontMasters->DefaultMaster()->Coordinates());
  bool discrete = false;
  for (int32_t a = 0; a < fVariationAxes->Count(); ++a) {
    const TVariationAxis& axis = fVariationAxes->Items(a);
    if (!axis.axisUsed || !axis.axisDiscrete) continue;
    discrete = true;
    const int32_t location = axis.LocationIndex();
    const double value = defaultDesign[location];
    // ProcessFontMasters falls back to this name when all parts of a master's name are elided, so
    // a font cut at a nonzero ital reads "Italic" there.
    if (axis.AxisTag == TTag("ital") && !SameValueFine(value, 0)) {
      fStyleAttributes->ElidedFallbackNames.Clear();
      fStyleAttributes->ElidedFallbackNames.SetDefaultName("Italic");
    }
    defaultLocation.Put(location, static_cast<float>(value));
    // Only masters at the chosen position survive: with ital at 0, a master at ital 1 goes.
    // Counting down keeps the remaining indices valid.
    for (int32_t m = fFontMasters->Count() - 1; m >= 0; --m)
      if (!SameValueFine(fFontMasters->Items(m).Coordinates()[location], value)) DeleteMaster(m);
  }
  // The loop above may have deleted the old default master, so a new one is looked up, and the cut
  // stops with an exception when none lies there.
  if (discrete) {
    TFontMaster* master = nullptr;
    if (!fFontMasters->FindByCoordinates(defaultLocation, master))
      throw Exception(Format("No default master defined at location (%s) for variable font with discrete axis.",
                             {fVariationAxes->DisplayName(defaultLocation)}));
    fFontMasters->SetDefaultMaster(master);
  }
  if (fFontMasters->Count() == 0) return;

  // Intersections are forced while the masters outside the box still exist; the deletion further
  // down removes those. The masters go first, then the glyph layers and the features.
  fFontMasters->ForceIntersections(minimum, defaultDesign, maximum);
  for (TGlyphContainer* glyph : *fGlyphs) glyph->Layers().ForceIntersections();
  fFeatureSet->ForceIntersections();
  TFontMaster* atDefault = nullptr;
  // The default moves before the deletion, so that it does not stay on a master about to go. If no
  // master lies at the new default, the present one is kept.
  if (fFontMasters->FindByCoordinates(defaultDesign, atDefault)) fFontMasters->SetDefaultMaster(atDefault);

  for (int32_t m = fFontMasters->Count() - 1; m >= 0; --m)
    if (OutsideBox(fFontMasters->Items(m).Coordinates(), minimum, maximum)) DeleteMaster(m);
  DeleteInstancesOutside(*fVarInstances, minimum, maximum);

  TVarInstance* instance = nullptr;
  if (!fVarInstances->FindByCoordinates(fFontMasters->DefaultMaster()->Coordinates(), instance)) {
    TVarInstance& fallback = fVarInstances->Dummy();
    fallback.fCoordinates.Assign(aDefaultUser);
    UpdateAxisValues(fallback);
  }
  fFeatureSet->Variations().SubSet(minimum, maximum);
  fStyleAttributes->StatAxisValues.SubSet(aMinimumUser, aMaximumUser);

  // Axes pinned to one value become global; their coordinates leave every
  // coordinate list, so that the axes still used keep reading their own.
  std::vector<int32_t> pinned;
  for (int32_t a = 0; a < fVariationAxes->Count(); ++a) {
    TVariationAxis& axis = fVariationAxes->Items(a);
    if (!axis.axisUsed) continue;
    // The ids are not rebuilt in this loop, so locations still refer to the argument lists
    // although earlier axes may have just turned global.
    const int32_t location = axis.LocationIndex();
    if (axis.axisDiscrete ||
        !axis.SubSet(aMinimumUser[location], aDefaultUser[location], aMaximumUser[location])) {
      axis.axisUsed = false;
      pinned.push_back(location);
    }
  }
  // When all coordinates are pinned the lists are left as they are, so masters and instances keep
  // a location.
  if (static_cast<int32_t>(pinned.size()) < aDefaultUser.Count()) {
    // Highest location first: with 0 and 2 pinned, deleting 0 first would shift the coordinate at
    // 2 to 1, and the wrong one would go next.
    for (auto it = pinned.rbegin(); it != pinned.rend(); ++it) {
      DeleteAxisCoordinates(*it);
      TVarCoordinates& fallback = fVarInstances->Dummy().fCoordinates;
      // The dummy instance's list is edited on its own and may not reach this index.
      if (fallback.ValidIndex(*it)) fallback.Delete(*it);
    }
  }
  MastersChanged();
}

// Leaves the masters and axes alone and trims only what refers to places beyond the axes' limits.
// The limits are fetched in both units: design space for instances and feature variations, user
// space for the style attributes.
void TFontContainer::TruncateVariableFont() {
  fVariationAxes->RebuildIds();
  TVarCoordinates minimumUser;
  TVarCoordinates maximumUser;
  TVarCoordinates minimum;
  TVarCoordinates maximum;
  fVariationAxes->SetUSMin(minimumUser);
  fVariationAxes->SetUSMax(maximumUser);
  fVariationAxes->SetDSMin(minimum);
  fVariationAxes->SetDSMax(maximum);
  DeleteInstancesOutside(*fVarInstances, minimum, maximum);
  fFeatureSet->Variations().SubSet(minimum, maximum);
  fStyleAttributes->StatAxisValues.SubSet(minimumUser, maximumUser);
}

}  // namespace quillane
