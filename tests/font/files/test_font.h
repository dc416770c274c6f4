// A small one-master font built through the container, for the export,
// import and web-font tests: 1000 units per em, family "Quillane Test",
// style "Regular"; glyph 0 "A" (U+0041, two contours), "B" (U+0042), "C"
// (U+0043, quadratic curves), "D" (U+0044, C placed at (20, 0)) and "space"
// (U+0020, empty), with advances 600, 620, 640, 640 and 250. Also the
// export of a font into a file of the test's temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/export/open_type_exporter.h"
#include "font/geometry/contour.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "font/variation/var_instances.h"
#include "rtl/datetime.h"
#include "rtl/streams.h"

namespace quillane::test_font {

struct TPoint {
  double X;
  double Y;
  bool On = true;
};

inline std::unique_ptr<TContour> Contour(std::initializer_list<TPoint> aPoints) {
  auto contour = std::make_unique<TContour>(bcQuadraticTTF);
  for (const TPoint& p : aPoints) contour->AddCopy(TTrueTypePoint({p.X, p.Y}, p.On));
  return contour;
}

inline TOutlineBase& Outline(TGlyphContainer& aGlyph) { return *aGlyph.MainOutline(); }

// A glyph mapped to aCodepoint, named aName, with that advance.
inline TGlyphContainer& AddGlyph(TFontContainer& aFont, const std::string& aName, int32_t aCodepoint,
                                 double aAdvance) {
  TGlyphContainer& glyph = *aFont.AddGlyph();
  glyph.SetName(aName);
  if (aCodepoint >= 0) aFont.AddCharacter(aCodepoint, glyph.GlyphIndex());
  glyph.Layers().DefaultMaster()->Metrics().InitAW(aAdvance);
  return glyph;
}

// Places aPlaced in aGlyph at (aDx, aDy).
inline TCompositeMember& AddComponent(TGlyphContainer& aGlyph, TGlyphContainer& aPlaced, double aDx, double aDy) {
  TCompositeMember& member = Outline(aGlyph).Elements().AddComponent()->Component();
  member.ConnectGlyph(&aPlaced);
  member.offsetX = aDx;
  member.offsetY = aDy;
  return member;
}

inline void MakeTestFont(TFontContainer& aFont) {
  aFont.BeginUpdate();
  aFont.ClearAll();
  aFont.ForceDefaultInstance();
  TGlobalMetrics& metrics = aFont.GlobalMetrics();
  metrics.UnitsPerEm = 1000;
  metrics.FontRevision.Major = 1;
  metrics.FontRevision.Minor = 0;
  metrics.Created = DateTimeToLongDateTime(LocalToUTC(Now()));
  metrics.Modified = metrics.Created;
  metrics.FontName.SetDefaultName("Quillane Test");
  TVarInstance& instance = *aFont.GetDefaultVarInstance();
  instance.fPanose.FamilyType = 2;
  instance.fStyleName.SetDefaultName("Regular");
  instance.fNameFontFamily.SetDefaultName("Quillane Test");
  instance.fNameFontSubfamily.SetDefaultName("Regular");
  instance.fNameFullFontName.SetDefaultName("Quillane Test");
  instance.fNamePostScript.SetDefaultName("QuillaneTest-Regular");

  TGlyphContainer& a = AddGlyph(aFont, "A", 0x41, 600);
  Outline(a).Elements().AddPath(Contour({{50, 0}, {300, 700}, {550, 0}}));
  Outline(a).Elements().AddPath(Contour({{200, 200}, {400, 200}, {300, 450}}));
  TGlyphContainer& b = AddGlyph(aFont, "B", 0x42, 620);
  Outline(b).Elements().AddPath(Contour({{60, 0}, {60, 700}, {500, 700}, {560, 0}}));
  TGlyphContainer& c = AddGlyph(aFont, "C", 0x43, 640);
  Outline(c).Elements().AddPath(
      Contour({{580, 100}, {320, -20, false}, {60, 350, false}, {320, 720, false}, {580, 600}, {320, 620, false},
               {160, 350, false}, {320, 80, false}}));
  TGlyphContainer& d = AddGlyph(aFont, "D", 0x44, 640);
  AddComponent(d, c, 20, 0);
  AddGlyph(aFont, "space", 0x20, 250);
  aFont.EndUpdate(false);
}

// aFont exported to a stream with aOptions (at aLayer, when given) and
// written as aName into the test's temporary folder; the file's path.
inline std::string ExportedFile(TFontContainer& aFont, TAbstractTTFExportOptions& aOptions, const std::string& aName,
                                TBaseLayer* aLayer = nullptr) {
  TOpenTypeExporter exporter(aFont, aOptions, aLayer);
  TMemoryStream stream;
  exporter.ExportToStream(stream);
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / aName;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::streamsize>(stream.Size()));
  return path.string();
}

}  // namespace quillane::test_font
