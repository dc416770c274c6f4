// Fonts and a stand-in for the preparation and table steps, shared by the
// export road's and the export threads' tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/files/export/open_type_exporter.h"
#include "font/glyph/font_table.h"
#include "font/variation/variation_axis.h"

namespace quillane::export_testing {

// A raw table; aOnSave runs when it is written.
class TRawTable : public TStreamTable {
 public:
  TRawTable(const TTag& aTag, const std::string& aBytes, std::function<void()> aOnSave = {})
      : TStreamTable(aTag), fOnSave(std::move(aOnSave)) {
    MemoryStream().WriteBuffer(aBytes);
  }
  void SaveToStream(TStream& aStream) override {
    if (fOnSave) fOnSave();
    TStreamTable::SaveToStream(aStream);
  }

 private:
  std::function<void()> fOnSave;
};

// Stands in for the steps still to come: notes what it sees and adds four
// small tables when the tables are built.
struct TStandIn {
  std::vector<std::string> Masters;  // fMasterDst's name at each preparation
  std::vector<const TFontContainer*> Fonts;
  std::function<void(TExportTestContext&)> OnPreparation;
  std::function<void()> OnTableSave;
  int32_t HintExitCode = 0;

  TExportTestHook Hook() {
    return [this](TExportTestContext& aContext) {
      if (aContext.Step == TExportTestStep::Preparation) {
        Masters.push_back(aContext.MasterDst ? aContext.MasterDst->Name() : "<none>");
        Fonts.push_back(&aContext.FontContainer);
        if (OnPreparation) OnPreparation(aContext);
        return;
      }
      for (const char* tag : {"head", "hhea", "maxp", "name"})
        aContext.FontTables.Add(std::make_unique<TRawTable>(tag, std::string("data-") + tag, OnTableSave));
      if (HintExitCode != 0) {
        aContext.HintExitCode = HintExitCode;
        aContext.HintMessage = "bad";
      }
    };
  }
};

// A static font named "My Font-Pro".
inline void MakeStaticFont(TFontContainer& aFont) {
  aFont.Init(false, 0);
  aFont.GlobalMetrics().FontName.SetDefaultName("My Font-Pro");
}

// A weight axis 300 .. 700 with the default master "Regular" at 400 and
// masters "Light" (300) and "Bold" (700), each with a layer in every glyph.
inline void MakeVariableFont(TFontContainer& aFont) {
  MakeStaticFont(aFont);
  aFont.BeginUpdate();
  aFont.AddCharacterEx(0x41);
  aFont.EndUpdate(false);
  TVariationAxis& axis = aFont.AddVariationAxis(-1, false);
  axis.InitByTag("wght");
  axis.minValue = 300;
  axis.defaultValue = 400;
  axis.maxValue = 700;
  TFontMaster& regular = *aFont.FontMasters().DefaultMaster();
  TVarCoordinates at;
  at.Add(400);
  regular.SetCoordinates(at);
  regular.SetName("Regular");
  for (const float weight : {300.0f, 700.0f}) {
    TFontMaster& master = aFont.FontMasters().AddMaster();
    at.Clear();
    at.Add(weight);
    master.SetCoordinates(at);
    master.SetName(weight < 400 ? "Light" : "Bold");
    for (TGlyphContainer* glyph : aFont.Glyphs()) glyph->Layers().ForceMaster(&master, false);
  }
  aFont.MastersLocationChanged();
}

inline std::string FileText(const std::filesystem::path& aFile) {
  std::ifstream in(aFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quillane::export_testing
