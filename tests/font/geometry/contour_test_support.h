// Contours written as point tables, shared by the contour tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "font/geometry/contour.h"

namespace quillane::testing_support {

struct P {
  double x, y;
  bool on;
};

inline std::unique_ptr<TContour> MakeContour(TBezierCurve aCurve, const std::vector<P>& aPoints,
                                             bool aClosed = true) {
  auto contour = std::make_unique<TContour>(aCurve);
  for (const P& p : aPoints) contour->AddCopy(TTrueTypePoint({p.x, p.y}, p.on));
  contour->SetClosed(aClosed);
  return contour;
}

// "+" for an on-curve point, "-" for a control point, in list order.
inline std::string Pattern(const TContour& aContour) {
  std::string s;
  for (const TTrueTypePoint* p : aContour) s += p->OnCurve ? '+' : '-';
  return s;
}

}  // namespace quillane::testing_support
