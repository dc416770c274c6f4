// FreeType's advances of a variable font against another's (the source it
// was exported from) at the places a variable font is judged: every named
// instance, the lower and the upper ends of all axes, and the default.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_ADVANCES_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rtl/format.h"

namespace quillane::variable_advances {

// Per code point, the advance FreeType gives at the design coordinates
// (none: the default instance).
inline std::map<FT_ULong, FT_Fixed> AdvancesAt(FT_Face aFace, const std::vector<FT_Fixed>& aCoordinates) {
  std::map<FT_ULong, FT_Fixed> result;
  std::vector<FT_Fixed> coordinates = aCoordinates;
  if (coordinates.empty())
    FT_Set_Var_Design_Coordinates(aFace, 0, nullptr);
  else
    FT_Set_Var_Design_Coordinates(aFace, static_cast<FT_UInt>(coordinates.size()), coordinates.data());
  FT_UInt glyph = 0;
  for (FT_ULong c = FT_Get_First_Char(aFace, &glyph); glyph != 0; c = FT_Get_Next_Char(aFace, c, &glyph)) {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(aFace, glyph, FT_LOAD_NO_SCALE, &advance) == 0) result[c] = advance;
  }
  return result;
}

// For each place, the code points from U+0020 up whose advance in aOurs
// differs from aSource's (at most three named) and their number; "" when
// none.
inline std::string VariableAdvanceProblems(const std::string& aSource, const std::string& aOurs) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return "no FreeType";
  FT_Face source = nullptr, ours = nullptr;
  FT_MM_Var* axes = nullptr;
  std::string result;
  if (FT_New_Face(library, aSource.c_str(), 0, &source) != 0 || FT_New_Face(library, aOurs.c_str(), 0, &ours) != 0 ||
      FT_Get_MM_Var(source, &axes) != 0) {
    result = "not opened as variable fonts";
  } else {
    std::vector<std::pair<std::string, std::vector<FT_Fixed>>> places;
    for (FT_UInt n = 0; n < axes->num_namedstyles; ++n)
      places.push_back({"instance " + std::to_string(n),
                        {axes->namedstyle[n].coords, axes->namedstyle[n].coords + axes->num_axis}});
    std::vector<FT_Fixed> low, high;
    for (FT_UInt a = 0; a < axes->num_axis; ++a) {
      low.push_back(axes->axis[a].minimum);
      high.push_back(axes->axis[a].maximum);
    }
    places.push_back({"lower ends", low});
    places.push_back({"upper ends", high});
    places.push_back({"default", {}});
    for (const auto& [place, coordinates] : places) {
      const std::map<FT_ULong, FT_Fixed> expected = AdvancesAt(source, coordinates);
      const std::map<FT_ULong, FT_Fixed> got = AdvancesAt(ours, coordinates);
      int32_t differing = 0;
      std::string named;
      for (const auto& [c, advance] : expected) {
        if (c < 0x20) continue;
        const auto found = got.find(c);
        if (found != got.end() && found->second == advance) continue;
        if (differing++ < 3)
          named += " U+" + Format("%.4X", {static_cast<int64_t>(c)}) + " " +
                   (found == got.end() ? std::string("missing") : std::to_string(found->second)) + " (" +
                   std::to_string(advance) + ")";
      }
      if (differing > 0) result += place + ": " + std::to_string(differing) + " advances differ:" + named + "\n";
    }
  }
  if (axes) FT_Done_MM_Var(library, axes);
  if (ours) FT_Done_Face(ours);
  if (source) FT_Done_Face(source);
  FT_Done_FreeType(library);
  return result;
}

}  // namespace quillane::variable_advances
