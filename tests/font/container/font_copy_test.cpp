// The whole-font copy: every part of the font, glyph by glyph, with colour
// layers on the copy's own glyphs, and the current layer.
#include <gtest/gtest.h>

#include <string>

#include "container_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/anchor_classes.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_anchors.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/variation/variation_axis.h"
#include "rtl/exception.h"
#include "rtl/streams.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::AddBox;

// Takes the whole content from the start of the stream's memory, with an explicit length, so NUL
// bytes in it do not cut the result short.
std::string Bytes(TMemoryStream& aStream) {
  return std::string(reinterpret_cast<const char*>(aStream.Memory()), static_cast<size_t>(aStream.Size()));
}

// The text goes in without a length or terminator, so Bytes gives back exactly what was written.
void WriteText(TMemoryStream& aStream, const std::string& aText) { aStream.WriteBuffer(aText); }

// A small font with something in every part the copy takes.
void MakeRichFont(TFontContainer& aFont) {
  // Init supplies glyphs 0 and 1, so A becomes glyph 2 and B glyph 3. The tests address them by
  // these numbers, and a glyph added earlier would shift them.
  aFont.Init(false, 0);
  aFont.BeginUpdate();
  aFont.AddDefaultPalette();
  TGlyphContainer* a = aFont.AddCharacterEx(0x41);
  AddBox(*a, 10, 0, 500, 700);
  a->SetGlyphNote("note");
  a->TagObject().SetTagIndex(2);
  a->SetOTType(gotBase);
  a->SetLigaCompCount(3);
  a->SetExportOptions({eoWeb});
  a->SetAutoAttach(true);
  a->SetExpressionLSB("=B");
  a->SetExpressionAH("1000");
  TGlyphContainer* b = aFont.AddCharacterEx(0x42);
  AddBox(*b, 0, 0, 100, 100);
  // B shows A through palette entry 3. This link from glyph to glyph has to be redirected when the
  // font is copied.
  aFont.AddColorLayer(b->GlyphIndex(), a->GlyphIndex(), 3);
  WriteText(b->ColorSVGDocument(), "<svg/>");
  // The variation sequence points at B, a second kind of glyph reference that the copy must
  // redirect to its own glyph.
  aFont.UniVarSequences().AddSequence(0x41, 0xFE00, b);
  // Init has already made one range, and this one ends up after it, so it is the last in the list.
  aFont.GaspRanges().AddGaspRange(8, 2);
  TMemoryStream table;
  table.WriteBuffer(std::string("raw"));
  // The list takes ownership of the new table and returns a reference to it, through which the
  // content is loaded.
  aFont.UnknownTables().Add(std::make_unique<TTableUnknown>("ABCD")).LoadFromStream(table);
  aFont.HintingTables().Add(std::make_unique<TTableHinting>("fpgm")).LoadFromStream(table);
  aFont.GlobalMetrics().FontName.SetDefaultName("Rich");
  aFont.EndUpdate(false);
}

TEST(FontCopy, CopiesEveryPartAndStaysApartFromItsSource) {
  TFontContainer source;
  MakeRichFont(source);
  TFontContainer copy;
  // The target is given content first, so the counts compared below also show that copying
  // replaces what was there instead of adding to it.
  copy.Init(false, 0);
  copy.AssignLL14(source);

  ASSERT_EQ(copy.GlyphCount(), source.GlyphCount());
  // The copy takes over the source's id, so the id does not tell a copy from its original.
  EXPECT_EQ(copy.FontId(), source.FontId());
  EXPECT_EQ(copy.GlobalMetrics().FontName.DefaultName(), "Rich");
  EXPECT_EQ(copy.Palettes().Count(), 1);
  EXPECT_EQ(copy.FontMasters().Count(), 1);
  EXPECT_EQ(copy.VarInstances().Count(), source.VarInstances().Count());
  // The current layer has to be the copy's own master; a pointer into the source would dangle once
  // the source is gone.
  EXPECT_EQ(copy.LayerInstance().Layer(), copy.FontMasters().DefaultMaster());
  const TGlyphContainer& a = *copy.Glyph(2);
  EXPECT_EQ(a.Name(), source.Glyph(2)->Name());
  EXPECT_EQ(a.GlyphNote(), "note");
  EXPECT_EQ(a.TagObject().TagIndex(), 2);
  EXPECT_EQ(a.OTType(), gotBase);
  EXPECT_EQ(a.LigaCompCount(), 3);
  EXPECT_EQ(a.ExportOptions(), TGlyphExportOptions({eoWeb}));
  EXPECT_TRUE(a.AutoAttach());
  EXPECT_EQ(a.ExpressionLSB(), "=B");
  EXPECT_EQ(a.ExpressionAH(), "1000");
  ASSERT_NE(a.MainOutline(), nullptr);
  EXPECT_EQ(a.MainOutline()->Elements().Count(), 1);
  EXPECT_EQ(container_test::CodePointsOf(a), std::vector<int32_t>{0x41});
  EXPECT_EQ(copy.Characters().Count(), source.Characters().Count());

  // The colour layer shows the copy's glyph, not the source's.
  const TGlyphContainer& b = *copy.Glyph(3);
  ASSERT_EQ(b.ColorGlyphs().Count(), 1);
  // Comparing addresses proves the redirection. Comparing names would not, since A has the same
  // name in both fonts.
  EXPECT_EQ(b.ColorGlyphs().GetItem(0).Glyph(), copy.Glyph(2));
  EXPECT_EQ(b.ColorGlyphs().GetItem(0).PaletteEntryIndex(), 3);
  EXPECT_EQ(Bytes(b.ColorSVGDocument()), "<svg/>");
  ASSERT_EQ(copy.UniVarSequences().Count(), 1);
  EXPECT_EQ(copy.UniVarSequences().Items(0).Glyph, copy.Glyph(3));
  ASSERT_EQ(copy.GaspRanges().Count(), source.GaspRanges().Count());
  // The range the fixture added has kept its place behind the one from Init.
  EXPECT_EQ(copy.GaspRanges().Items(copy.GaspRanges().Count() - 1).RangeMaxPPEM, 8);
  ASSERT_EQ(copy.UnknownTables().Count(), 1);
  EXPECT_EQ(Bytes(copy.UnknownTables().Items(0).MemoryStream()), "raw");
  ASSERT_EQ(copy.HintingTables().Count(), 1);

  // Changing the copy leaves the source alone.
  copy.BeginUpdate();
  copy.Glyph(2)->SetName("changed");
  // Emptying the outline changes the content behind the glyph, so an outline shared between the
  // fonts would show in the source's element count below.
  copy.Glyph(2)->MainOutline()->Elements().Clear();
  copy.EndUpdate(false);
  EXPECT_NE(source.Glyph(2)->Name(), "changed");
  EXPECT_EQ(source.Glyph(2)->MainOutline()->Elements().Count(), 1);
}

TEST(FontCopy, TheSvgDocumentIsAppendedToTheGlyphsOwn) {
  TFontContainer source;
  MakeRichFont(source);
  TFontContainer target;
  target.Init(false, 0);
  TGlyphContainer* glyph = target.AddGlyph();
  target.BeginUpdate();
  // The target's document has content before the assignment, which tells appending from replacing.
  WriteText(glyph->ColorSVGDocument(), "<a/>");
  // Glyph 3 is the fixture's B, the one with an SVG document. It is copied into a glyph of another
  // font.
  glyph->AssignLL14(*source.Glyph(3));
  target.EndUpdate(false);
  EXPECT_EQ(Bytes(glyph->ColorSVGDocument()), "<a/><svg/>");
}

TEST(FontCopy, TheCurrentLayerIsAMasterByNameOrAnInterpolatedPlace) {
  TFontContainer source;
  TVariationAxis& axis = source.VariationAxes().AddVariationAxis(-1);
  axis.InitByTag("wght");
  axis.minValue = 100;
  axis.defaultValue = 400;
  axis.maxValue = 900;
  source.VariationAxes().RebuildIds();
  source.ForceDefaultInstance();
  // On the normalized scale 1 is the axis maximum, so the second master stands at the far end from
  // the default.
  TVarTuple boldTuple;
  boldTuple.Add(1);
  TFontMaster& bold = source.FontMasters().AddMaster(boldTuple);
  // The name distinguishes this master, since the current layer is carried over by finding the
  // master of the same name in the copy.
  bold.SetName("Bold");
  source.MastersChanged();

  source.LayerInstance().SetLayer(&bold);
  TFontContainer copy;
  copy.AssignLL14(source);
  ASSERT_EQ(copy.FontMasters().Count(), 2);
  ASSERT_NE(copy.LayerInstance().Layer(), nullptr);
  // The second master of the copy itself is expected, not the source's object of the same name.
  EXPECT_EQ(copy.LayerInstance().Layer(), &copy.FontMasters().Items(1));

  TVarTuple half;
  // Neither master stands at 0.5, so the layer is an interpolated one that the layer instance
  // owns, not a pointer to a master.
  half.Add(0.5);
  source.LayerInstance().SetInstance(half);
  // The same copy is assigned again, so the bold master chosen by the first assignment has to give
  // way to the interpolated place.
  copy.AssignLL14(source);
  TBaseLayer* layer = copy.LayerInstance().Layer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->LayerType(), ltInterpolated);
  EXPECT_TRUE(copy.LayerInstance().OwnsLayer());
  ASSERT_EQ(layer->Tuple().Count(), 1);
  EXPECT_FLOAT_EQ(layer->Tuple()[0], 0.5f);
}

// A static font with one glyph per code point (named after it) plus
// unmapped named glyphs, each a box of the given width.
void MakeSourceFont(TFontContainer& aFont, const std::string& aMasterName,
                    std::initializer_list<std::pair<int32_t, double>> aMapped,
                    std::initializer_list<std::pair<std::string, double>> aNamed) {
  aFont.Init(false, 0);
  aFont.BeginUpdate();
  aFont.FontMasters().DefaultMaster()->SetName(aMasterName);
  aFont.FontMasters().DefaultMaster()->SetNote(aMasterName + " note");
  // The boxes start at x = 0, so the right edge of the ink equals the given width. That number
  // identifies a glyph's outline after an import.
  for (const auto& [codepoint, width] : aMapped) AddBox(*aFont.AddCharacterEx(codepoint), 0, 0, width, 100);
  for (const auto& [name, width] : aNamed) {
    TGlyphContainer* glyph = aFont.AddGlyph();
    glyph->SetName(name);
    AddBox(*glyph, 0, 0, width, 100);
  }
  aFont.EndUpdate(false);
}

// Gives the right edge of the ink in the layer of this master, which is the width for boxes
// starting at 0. A missing layer and an empty outline both give -1, so callers cannot tell the two
// apart.
double WidthAt(TGlyphContainer& aGlyph, TFontMaster& aMaster) {
  TGlyphLayerMaster* layer = aGlyph.Layers().FindByMaster(&aMaster);
  if (layer == nullptr || layer->Outline().IsEmpty()) return -1;
  return aGlyph.BoundingBoxInk(&aMaster).Right;
}

TEST(FontCopy, ImportMasterCopiesAnEmptyFontThenFillsOnlyEmptyLayers) {
  // The font has an axis but no masters or glyphs, so the first import copies the source whole,
  // code points and size ranges included.
  TFontContainer font;
  TVariationAxis& axis = font.VariationAxes().AddVariationAxis(-1);
  axis.InitByTag("wght");
  axis.minValue = 100;
  axis.defaultValue = 400;
  axis.maxValue = 900;
  font.VariationAxes().RebuildIds();

  TFontContainer regular;
  MakeSourceFont(regular, "Regular", {{0x41, 500}, {0x42, 510}}, {{"x.alt", 520}});
  TVarCoordinates at400;
  at400.Add(400);
  font.ImportMaster(regular, at400);
  ASSERT_EQ(font.FontMasters().Count(), 1);
  TFontMaster& first = *font.FontMasters().DefaultMaster();
  EXPECT_EQ(first.Name(), "Regular");
  EXPECT_EQ(first.Note(), "Regular note");
  ASSERT_EQ(font.GlyphCount(), regular.GlyphCount());
  EXPECT_EQ(font.Characters().Count(), regular.Characters().Count());
  EXPECT_EQ(font.GaspRanges().Count(), regular.GaspRanges().Count());
  ASSERT_EQ(font.VarInstances().Count(), 1);
  // The import also adds an instance at the location given to it, in the axis's own units.
  EXPECT_EQ(font.VarInstances().Items(0).fCoordinates[0], 400);

  // The second import: A by code point, x.alt by name; B has no source
  // glyph, "zzz" no counterpart; the unmapped "A" finds A's layer filled.
  TFontContainer bold;
  // Every width differs, so a number found later names the source glyph it came from.
  MakeSourceFont(bold, "Bold", {{0x41, 700}}, {{"x.alt", 720}, {"zzz", 730}, {"A", 740}});
  TVarCoordinates at700;
  at700.Add(700);
  font.ImportMaster(bold, at700);
  ASSERT_EQ(font.FontMasters().Count(), 2);
  TFontMaster& second = font.FontMasters().Items(1);
  EXPECT_EQ(second.Name(), "Bold");
  EXPECT_EQ(second.Coordinates()[0], 700);
  // The source's "zzz" is not added: a later import fills layers of existing glyphs but makes no
  // new ones.
  EXPECT_EQ(font.GlyphCount(), regular.GlyphCount());
  TGlyphContainer* a = nullptr;
  TGlyphContainer* b = nullptr;
  TGlyphContainer* alt = nullptr;
  ASSERT_TRUE(font.GlyphByCodepoint(0x41, a));
  ASSERT_TRUE(font.GlyphByCodepoint(0x42, b));
  ASSERT_TRUE(font.GlyphByName("x.alt", alt));
  // 700 is the outline of the mapped glyph. 740 would mean that the unmapped "A" had overwritten
  // it.
  EXPECT_EQ(WidthAt(*a, second), 700);
  EXPECT_EQ(WidthAt(*a, first), 500);
  EXPECT_EQ(WidthAt(*alt, second), 720);
  // B exists in the font but has no outline for the new master, which the helper reports as -1.
  EXPECT_EQ(WidthAt(*b, second), -1);
  ASSERT_EQ(font.VarInstances().Count(), 2);
  EXPECT_EQ(font.VarInstances().Items(1).fCoordinates[0], 700);
}

// A kerning lookup "Kern" with A V at aKern and A's "top" anchor at aTop.
void AddKernAndAnchor(TFontContainer& aFont, int16_t aKern, int16_t aTop) {
  TOpenTypeFeatureSet& set = aFont.GetFeatureSet();
  TGlyphContainer* a = nullptr;
  TGlyphContainer* v = nullptr;
  // A failing ASSERT leaves only this helper; the test that called it goes on.
  ASSERT_TRUE(aFont.GlyphByCodepoint(0x41, a));
  ASSERT_TRUE(aFont.GlyphByCodepoint(0x56, v));
  // Anchors and classes travel between fonts by glyph name.
  a->SetName("A");
  v->SetName("V");
  TAbstractFeatureSetLookup* kern = set.AddLookup(2);
  kern->SetName("Kern");
  // The cast is not checked at run time. It relies on the lookup type 2 requested above,
  // OpenType's pair adjustment.
  auto* sub = static_cast<TGPOSPairLookupSub*>(kern->AddSubTable());
  TGPOSPair& pair = sub->AddPair(set.GlyphClasses().ForceByGlyph(a), set.GlyphClasses().ForceByGlyph(v));
  pair.LayersFirst().SetEmpty();
  // The advance is written to the first layer entry, so SetEmpty must leave one entry to hold it.
  pair.LayersFirst().Items(0).Value().SetXAdvance(aKern);
  pair.LayersSecond().SetEmpty();
  // The class and the anchor are created on demand, and the anchor is tied to the default master,
  // the only one in these source fonts.
  TOTGPOSAnchor& top =
      set.Anchors().ForceAnchor(a, set.AnchorClasses().ForceClass("top"), false, 0, aFont.FontMasters().DefaultMaster());
  top.SetXCoord(250);
  top.SetYCoord(aTop);
}

TEST(FontCopy, ImportMasterTakesTheLayoutValuesOfTheNewMaster) {
  TFontContainer font;
  TVariationAxis& axis = font.VariationAxes().AddVariationAxis(-1);
  axis.InitByTag("wght");
  axis.minValue = 100;
  axis.defaultValue = 400;
  axis.maxValue = 900;
  font.VariationAxes().RebuildIds();
  TFontContainer regular;
  MakeSourceFont(regular, "Regular", {{0x41, 500}, {0x56, 500}}, {});
  AddKernAndAnchor(regular, -40, 700);
  TVarCoordinates at400;
  at400.Add(400);
  font.ImportMaster(regular, at400);

  TFontContainer bold;
  MakeSourceFont(bold, "Bold", {{0x41, 700}, {0x56, 700}}, {});
  // Kerning and anchor height both differ from the regular font's -40 and 700, so each value below
  // shows which master it came from.
  AddKernAndAnchor(bold, -80, 760);
  TVarCoordinates at700;
  at700.Add(700);
  font.ImportMaster(bold, at700);

  ASSERT_EQ(font.FontMasters().Count(), 2);
  TFontMaster& first = font.FontMasters().Items(0);
  TFontMaster& second = font.FontMasters().Items(1);
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  // Both sources bring a lookup named "Kern", yet only one may remain: the second import adds its
  // values to the existing lookup.
  ASSERT_EQ(set.Lookups().Count(), 1);
  const auto& kern = static_cast<const TGPOSPairLookupSub&>(*set.Lookups().Items(0)->SubTables().Items(0));
  ASSERT_EQ(kern.Items().Count(), 1);
  const TGPOSValueLayers& values = kern.Items().Items(0).LayersFirst();
  // The new master needs its own entry before its value can be read. The same pair then holds -40
  // for the first master and -80 for the second.
  ASSERT_NE(values.FindByLayer(&second), nullptr);
  EXPECT_EQ(values.FindByLayer(&first)->Value().XAdvance(), -40);
  EXPECT_EQ(values.FindByLayer(&second)->Value().XAdvance(), -80);
  TGlyphContainer* a = nullptr;
  ASSERT_TRUE(font.GlyphByCodepoint(0x41, a));
  TAnchorClass* top = set.AnchorClasses().FindClass("top");
  ASSERT_NE(top, nullptr);
  ASSERT_NE(set.Anchors().FindAnchor(a, top, false, 0, &second), nullptr);
  EXPECT_EQ(set.Anchors().FindAnchor(a, top, false, 0, &second)->YCoord(), 760);
  EXPECT_EQ(set.Anchors().FindAnchor(a, top, false, 0, &first)->YCoord(), 700);
  // The class "top" of both sources has become one class, with an anchor for each master.
  ASSERT_EQ(set.AnchorClasses().Count(), 1);
}

TEST(FontCopy, TheLayoutModelIsCopiedWithTheFont) {
  TFontContainer source;
  source.Init(false, 0);
  source.GetFeatureSet().AddFeature(FeatureTag("liga"));
  TFontContainer copy;
  copy.AssignLL14(source);
  // The copy must close every update it opens; a count left above zero would keep later changes
  // pending.
  EXPECT_EQ(copy.UpdateCount(), 0u);
  ASSERT_EQ(copy.GetFeatureSet().Features().Count(), 1);
  EXPECT_EQ(copy.GetFeatureSet().Features().Items(0)->Tag(), FeatureTag("liga"));
  // An equal tag with a different address shows that the feature was copied and is not shared
  // between the fonts.
  EXPECT_NE(copy.GetFeatureSet().Features().Items(0), source.GetFeatureSet().Features().Items(0));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
