// The named instances of a font: places of the design space that the font
// offers by name (Bold, Light Condensed), with the names and the OS/2
// classification an instance gets when it is exported as a static font.
// The instance at the default master's location carries the names of the
// font itself; when there is none, the list's spare instance (Dummy) stands
// in.
#pragma once

#include <cstdint>
#include <memory>

#include "font/glyph/localized_names.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "font/variation/object_lists.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TVariationAxes;

class TVarInstance : public TObjectEx {
  QUILLANE_CLASS(TVarInstance, TObjectExClass)
 public:
  // Weight class 400, width class 5, name ids -1, no coordinates.
  TVarInstance() = default;
  TVarInstance(const TVarInstance&) = delete;
  TVarInstance& operator=(const TVarInstance&) = delete;

  int32_t ItemIndex() const { return fItemIndex; }
  void SetItemIndex(int32_t aValue) { fItemIndex = aValue; }

  // Exported into fvar.
  bool fInclude = false;
  bool fSelected = false;
  // One design-space value per used axis, at the axis's location index.
  TVarCoordinates fCoordinates;
  TSingleNameList fStyleName;
  TSingleNameList fNamePostScript;
  TSingleNameList fNameTypographicFamily;
  TSingleNameList fNameTypographicSubfamily;
  TSingleNameList fNameFontFamily;
  TSingleNameList fNameFontSubfamily;
  TSingleNameList fNameUniqueFontID;
  TSingleNameList fNameFullFontName;
  TSingleNameList fNameVersion;
  TSingleNameList fNameCompatibleFull;
  TSingleNameList fNamePostScriptCIDFindfontName;
  TSingleNameList fNameWWSFamily;
  TSingleNameList fNameWWSSubfamily;
  int32_t fWeightClass = 400;
  int32_t fWidthClass = 5;
  // Class in the high byte, subclass in the low byte.
  int32_t fFamilyClass = 0;
  TPanose fPanose;
  int32_t fSelection = 0;
  int32_t SubfamilyNameID = -1;
  // 0xFFFF when the instance has no PostScript name.
  int32_t PostScriptNameID = -1;
  uint16_t flags = 0;

 private:
  int32_t fItemIndex = 0;
};

class TVarInstances : public TOwningObjectList<TVarInstance> {
 public:
  explicit TVarInstances(TVariationAxes* aVariationAxes) : fVariationAxes(aVariationAxes) {}

  TVariationAxes* VariationAxes() const { return fVariationAxes; }
  // The spare instance that stands for the default instance when no
  // instance lies at the default master's location.
  TVarInstance& Dummy() const { return *fDummy; }

  // A new default instance, appended.
  TVarInstance& AddInstance();
  void DeleteInstance(int32_t aIndex) { Delete(aIndex); }
  // The position of the first instance at the coordinates (equal within
  // 1e-4), -1 when none.
  int32_t FindByCoordinates(const TVarCoordinates& aCoordinates) const;
  bool FindByCoordinates(const TVarCoordinates& aCoordinates, TVarInstance*& aInstance) const;
  void RebuildIds();

 private:
  TVariationAxes* fVariationAxes = nullptr;
  std::unique_ptr<TVarInstance> fDummy = std::make_unique<TVarInstance>();
};

}  // namespace quillane
