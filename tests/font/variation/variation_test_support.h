// Builders shared by the variation tests.
#pragma once

#include <initializer_list>

#include "font/container/font_container.h"
#include "font/primitives/value_lists.h"
#include "font/variation/variation_axes.h"

namespace quillane::variation_test {

inline TVarTuple Tuple(std::initializer_list<double> aValues) {
  TVarTuple tuple;
  tuple.AddRange(aValues);
  return tuple;
}

// Appends an axis (the caller renumbers the axes).
inline TVariationAxis& AddAxis(TVariationAxes& aAxes, const char* aTag, double aMin, double aDefault, double aMax) {
  TVariationAxis& axis = aAxes.AddVariationAxis(-1);
  axis.InitByTag(aTag);
  axis.minValue = aMin;
  axis.defaultValue = aDefault;
  axis.maxValue = aMax;
  return axis;
}

}  // namespace quillane::variation_test
