/*
 * Lists the installed fonts through fontconfig, either as bare file names or as faces with names
 * and format. Both functions load a fresh configuration, query it with an empty pattern and copy
 * the strings out of the result. The smart pointers free the fontconfig objects on every return
 * path.
 */
#include "platform/fontconfig_fonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace quillane {

// Only the file is asked for, and fontconfig merges equal results, so a collection holding several
// faces appears once. A failure at any step gives an empty list.
std::vector<std::string> FontconfigFontFiles() {
  std::vector<std::string> result;
  // A configuration of its own: the shared one keeps its font list for the
  // rescan interval and would miss a file installed a moment ago.
  std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(), FcConfigDestroy);
  if (!config) return result;
  // A pattern without properties matches every font; the object set names what is returned for
  // each.
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FILE, nullptr),
                                                                      FcObjectSetDestroy);
  if (!pattern || !objects) return result;
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(config.get(), pattern.get(), objects.get()), FcFontSetDestroy);
  if (!fonts) return result;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
      result.emplace_back(reinterpret_cast<const char*>(file));
  }
  return result;
}

// The list is cleared first, so a false result leaves it empty rather than holding old faces.
bool FontconfigFaces(std::vector<TFontconfigFace>& aFaces) {
  aFaces.clear();
  std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(), FcConfigDestroy);
  if (!config) return false;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FILE, FC_FULLNAME, FC_FONTFORMAT, nullptr), FcObjectSetDestroy);
  if (!pattern || !objects) return false;
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(config.get(), pattern.get(), objects.get()), FcFontSetDestroy);
  if (!fonts) return false;
  for (int i = 0; i < fonts->nfont; ++i) {
    // A property the font lacks leaves its field empty; the face is added all the same.
    TFontconfigFace face;
    FcChar8* text = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &text) == FcResultMatch && text != nullptr)
      face.File = reinterpret_cast<const char*>(text);
    // The index runs through the values of one property, and the first index past the last value
    // ends the loop. The strings belong to the font set, hence the copies.
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FULLNAME, n, &text) == FcResultMatch; ++n)
      if (text != nullptr) face.FullNames.emplace_back(reinterpret_cast<const char*>(text));
    if (FcPatternGetString(fonts->fonts[i], FC_FONTFORMAT, 0, &text) == FcResultMatch && text != nullptr)
      face.Format = reinterpret_cast<const char*>(text);
    aFaces.push_back(std::move(face));
  }
  return true;
}

}  // namespace quillane
