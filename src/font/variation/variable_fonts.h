// The variable-font export definitions of a project: each names one
// variable font file the exporter makes, the style name of its default
// instance and, per axis (by the axis's default name), whether the axis
// stays variable with an optionally narrowed range or is pinned at one
// value.
#pragma once

#include <cstdint>
#include <string>

#include "font/variation/object_lists.h"
#include "rtl/enum_set.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

enum TVFSubsetInclude : uint8_t { siUserValue, siUserMinimum, siUserMaximum, siUserDefault };
using TVFSubsetIncludes = TEnumSet<TVFSubsetInclude>;

class TVFSubset : public TObjectEx {
  QUILLANE_CLASS(TVFSubset, TObjectExClass)
 public:
  const std::string& Name() const { return fName; }
  void SetName(std::string aValue) { fName = std::move(aValue); }
  TVFSubsetIncludes Includes() const { return fIncludes; }
  void SetIncludes(TVFSubsetIncludes aValue) { fIncludes = aValue; }
  // Writing a value also includes it.
  double UserValue() const { return fUserValue; }
  void SetUserValue(double aValue) { Store(fUserValue, aValue, siUserValue); }
  double UserMinimum() const { return fUserMinimum; }
  void SetUserMinimum(double aValue) { Store(fUserMinimum, aValue, siUserMinimum); }
  double UserMaximum() const { return fUserMaximum; }
  void SetUserMaximum(double aValue) { Store(fUserMaximum, aValue, siUserMaximum); }
  double UserDefault() const { return fUserDefault; }
  void SetUserDefault(double aValue) { Store(fUserDefault, aValue, siUserDefault); }

  // Copies the name, the four values and the includes.
  void Assign(const TVFSubset& aSource);
  // Name (Int32 count of UTF-16 units and the units), the value, minimum,
  // maximum and default (Doubles) and the includes (Int32 bit mask).
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;

 private:
  void Store(double& aField, double aValue, TVFSubsetInclude aInclude) {
    aField = aValue;
    fIncludes.Include(aInclude);
  }

  std::string fName;
  double fUserValue = 0;
  double fUserMinimum = 0;
  double fUserMaximum = 0;
  double fUserDefault = 0;
  TVFSubsetIncludes fIncludes;
};

class TVFVariableFont : public TOwningObjectList<TVFSubset> {
 public:
  const std::string& Name() const { return fName; }
  void SetName(std::string aValue) { fName = std::move(aValue); }
  const std::string& FileName() const { return fFileName; }
  void SetFileName(std::string aValue) { fFileName = std::move(aValue); }

  TVFSubset& AddSubset() { return Add(std::make_unique<TVFSubset>()); }
  // The last subset of that name (exact case), nullptr when none.
  TVFSubset* FindSubset(const std::string& aName) const;
  // Empties the list, copies the names, then appends a copy of every
  // source subset.
  void Assign(const TVFVariableFont& aSource);
  // Name, file name, Int32 count, then every subset. Loading replaces the
  // subsets; a damaged stream raises EReadError and changes nothing.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;

 private:
  std::string fName;
  std::string fFileName;
};

class TVFVariableFonts : public TOwningObjectList<TVFVariableFont> {
 public:
  TVFVariableFont& AddVariableFont() { return Add(std::make_unique<TVFVariableFont>()); }
  // Empties the list, then appends a copy of every source definition.
  void Assign(const TVFVariableFonts& aSource);
  // Little-endian: Int32 version 1, Int32 count, then every definition.
  // Loading appends; a stream of a later version is not read past its
  // version field and leaves the list as it was; a damaged stream raises
  // EReadError and appends nothing.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;
};

}  // namespace quillane
