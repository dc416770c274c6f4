// The named instances of a font: places of the design space that the font
// offers by name (Bold, Light Condensed), with the names and the OS/2
// classification an instance gets when it is exported as a static font.
// The instance at the default master's location carries the names of the
// font itself; when there is none, the list's spare instance (Dummy) stands
// in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "font/glyph/combined_properties.h"
#include "font/glyph/localized_names.h"
#include "font/glyph/name_table.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "font/variation/object_lists.h"
#include "rtl/streams.h"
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
  bool Selected() const { return fSelected; }
  void SetSelected(bool aValue) { fSelected = aValue; }

  // Copies everything but the item index and the selection.
  void Assign(const TVarInstance& aSource);
  // Gives the style name (and the PostScript name, when there is one) its
  // name id; without a PostScript name its id becomes 0xFFFF.
  void AddToName(TNameList& aNameTable);
  // Takes the text as the style or PostScript name of that language when
  // the name id is one of the instance's; true when it did.
  bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aText);

  // The record of one instance in the list's project form (see
  // TVarInstances); the version decides which names are there.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveToProjectStream(TStream& aStream) const;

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
  // The number of instances exported into fvar.
  int32_t IncludesCount() const;

  // A new default instance, appended.
  TVarInstance& AddInstance();
  void DeleteInstance(int32_t aIndex) { Delete(aIndex); }
  // Empties the list, then appends a copy of every source instance.
  void Assign(const TVarInstances& aSource);
  // AddToName of every included instance, in list order.
  void AddToName(TNameList& aNameTable);
  // Offers the name to every instance; true when any took it.
  bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aText);
  // An included instance has a PostScript name id other than 6 and 0xFFFF
  // (fvar then carries the postScriptNameID field).
  bool IncludesPostScriptNames() const;
  // The position of the first instance at the coordinates (equal within
  // 1e-4), -1 when none.
  int32_t FindByCoordinates(const TVarCoordinates& aCoordinates) const;
  bool FindByCoordinates(const TVarCoordinates& aCoordinates, TVarInstance*& aInstance) const;
  // The instance at the coordinates, or a new one appended there.
  TVarInstance& ForceInstance(const TVarCoordinates& aCoordinates);
  // The first instance whose default style name is exactly aName.
  TVarInstance* FindBySubfamilyName(const std::string& aName) const;
  // Moves the instance at the coordinates to the front.
  void SetFirst(const TVarCoordinates& aCoordinates);
  // By coordinates, position by position, ascending.
  void SortByTags();

  // Keep every instance's coordinates in step with the same change of the
  // axes: insert 0 at aIndex (append when aIndex < 0), remove or move an
  // entry.
  void AddVariationAxis(int32_t aIndex);
  void DeleteVariationAxis(int32_t aIndex);
  void MoveVariationAxis(int32_t aFrom, int32_t aTo);
  // Derives the value maps of unmapped used wght and wdth axes from the
  // instances' weight and width classes.
  void ForceAxisMappings();

  void RebuildIds();
  void ClearSelection() { ClearSelectionFlags(*this); }
  // The selected instance when exactly one is selected.
  TVarInstance* SingleSelected() const;
  // Renumbers; with aToList the list receives the positions of the selected
  // instances, otherwise the listed positions become the selection.
  void SyncSelection(TIntegerList& aSelection, bool aToList);
  TCombinedInstanceProperties CalcCombinedProperties() const;

  // Little-endian: Int32 version 4, Int32 count, then every instance.
  // Reading replaces the list (older versions 0..3 are read too) and
  // renumbers; a damaged stream raises EReadError and changes nothing.
  void LoadFromProjectStream(TStream& aStream);
  void SaveToProjectStream(TStream& aStream) const;
  // The coordinates of every instance in list order, put back into the
  // existing instances in the same order.
  void LoadFromUndoStreamAxis(TStream& aStream);
  void SaveToUndoStreamAxis(TStream& aStream) const;

 private:
  TVariationAxes* fVariationAxes = nullptr;
  std::unique_ptr<TVarInstance> fDummy = std::make_unique<TVarInstance>();
};

}  // namespace quillane
