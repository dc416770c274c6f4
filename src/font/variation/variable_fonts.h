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

 private:
  std::string fName;
  std::string fFileName;
};

class TVFVariableFonts : public TOwningObjectList<TVFVariableFont> {};

}  // namespace quillane
