// A font of numbered glyphs ("g0", "g1", ...) with a default master, and the
// helpers the GPOS tests share: classes, values, writing a subtable through
// an optimizer of base 0 and decoding it with fontTools.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/primitives/gpos_value.h"
#include "font/variation/font_masters.h"
#include "rtl/streams.h"
#include "support/test_support.h"

namespace quillane::gpos_test {

using TBytesVector = std::vector<uint8_t>;

class GposTest : public ::testing::Test {
 protected:
  explicit GposTest(int32_t aGlyphCount = 40) {
    fMaster = &fFont.FontMasters().AddDefault();
    for (int32_t i = 0; i < aGlyphCount; ++i) fFont.AddGlyph()->SetName("g" + std::to_string(i));
  }

  TOpenTypeFeatureSet& Set() { return fFont.GetFeatureSet(); }
  TGlyphClass* Glyph(int32_t aGlyphId) { return Set().GlyphClasses().ForceByGlyphId(aGlyphId); }
  TGlyphClass* Class(const std::string& aName, std::initializer_list<int32_t> aGlyphIds) {
    auto created = std::make_unique<TGlyphClass>(&Set(), gcsUser);
    created->SetName(aName);
    for (int32_t id : aGlyphIds) created->AddGlyphByID(id);
    TGlyphClassList& classes = Set().GlyphClasses();
    return classes.GetItem(classes.Add(std::move(created)));
  }
  // One layer of the default master.
  static void SetValue(TGPOSValueLayers& aLayers, int16_t aXAdvance, int16_t aXPlacement = 0) {
    aLayers.SetEmpty();
    aLayers.Items(0).Value().SetXAdvance(aXAdvance);
    aLayers.Items(0).Value().SetXPlacement(aXPlacement);
  }
  static int32_t XAdvanceOf(const TGPOSValueLayers& aLayers) {
    return aLayers.Count() == 0 ? 0 : aLayers.DefaultMaster()->Value().XAdvance();
  }

  // The subtable written at 0 of a new stream, its pieces placed after it.
  template <class Sub>
  TBytesVector Write(Sub& aSub) {
    TMemoryStream stream;
    TTableOptimizer optimizer(stream, 0);
    aSub.SaveToFontStream(stream, optimizer);
    optimizer.ProcessAll(stream, 0);
    return TBytesVector(stream.Memory(), stream.Memory() + stream.Size());
  }
  static uint16_t Word(const TBytesVector& aBytes, size_t aPosition) {
    return static_cast<uint16_t>((aBytes.at(aPosition) << 8) | aBytes.at(aPosition + 1));
  }
  template <class Sub>
  static void Read(Sub& aSub, const TBytesVector& aBytes) {
    TBytesStream stream{TBytes(aBytes)};
    aSub.LoadFromFontStream(stream);
  }

  // Runs a Python script that gets a TTFont of glyphs "g0".."g65535" as
  // `font` and the written files as `paths`; its output.
  std::string FontTools(const std::string& aBody, const std::vector<TBytesVector>& aTables) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("gpos_fonttools_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string arguments;
    for (size_t i = 0; i < aTables.size(); ++i) {
      const std::string file = (dir / ("table" + std::to_string(i) + ".bin")).string();
      SaveToFileAtomically(file, aTables[i].data(), aTables[i].size());
      arguments += " " + file;
    }
    const std::string script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "from fontTools.ttLib.tables import otTables\n"
        "from fontTools.ttLib.tables.otBase import OTTableReader\n"
        "font = TTFont()\n"
        "font.setGlyphOrder(['g%d' % i for i in range(65536)])\n"
        "paths = sys.argv[1:]\n"
        "def gid(name): return font.getGlyphID(name)\n"
        "def load(cls, path):\n"
        "    t = cls()\n"
        "    t.decompile(OTTableReader(open(path, 'rb').read()), font)\n"
        "    return t\n" +
        aBody;
    const std::string scriptFile = (dir / "check.py").string();
    SaveToFileAtomically(scriptFile, script.data(), script.size());
    std::string output = testing_support::RunCommand("/usr/bin/python3 " + scriptFile + arguments + " 2>&1");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return output;
  }

  // An edit of another font's layout model (a glyph into one of its classes
  // and out again), which no index of this font has to see.
  void EditAnotherFontsLayout() {
    if (fOtherFont == nullptr) {
      fOtherFont = std::make_unique<TFontContainer>();
      fOtherFont->AddGlyph()->SetName("other");
    }
    TGlyphClass& other = *fOtherFont->GetFeatureSet().GlyphClasses().ForceByGlyphId(0);
    other.Glyphs().Add(fOtherFont->Glyph(0));
    other.Glyphs().Delete(other.Glyphs().Count() - 1);
  }

  TFontContainer fFont;
  TFontMaster* fMaster = nullptr;
  std::unique_ptr<TFontContainer> fOtherFont;
};

}  // namespace quillane::gpos_test
