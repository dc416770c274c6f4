// Files in which one structure is reached many ways: components placing a
// shared glyph, records naming one document, ranges covering the same
// characters. Each kind is built at three sizes, and the work meter (opened
// around the read or the save) must see the work, at least a unit per
// element the result holds, and must grow no faster than the file: a walk
// that follows a shared structure once per path grows with the paths, not
// with the bytes. An operation may also end refused by its budget.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/color_glyphs.h"
#include "font/container/glyph_container.h"
#include "font/files/cff/cff2_importer.h"
#include "font/files/cff/cff_font.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/import/open_type_importer.h"
#include "font/files/tables/cmap_table.h"
#include "font/files/tables/svg_table.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/name_table.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/item_variation_store.h"
#include "font/variation/variation_axis.h"
#include "rtl/work_meter.h"
#include "runtime/settings/application_settings.h"
#include "runtime/streams/compression.h"
#include "data_sharing_fixtures.h"
#include "shared_structure_cases.h"
#include "shared_structure_fixtures.h"
#include "sfnt_test_support.h"
#include "table_test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using sharing_fixtures::Bytes;
using sharing_fixtures::U16;
using sharing_fixtures::U32;
using sharing_fixtures::CmapOf;
using sharing_fixtures::FontWithTable;
using sharing_fixtures::FontWithTables;
using sharing_fixtures::OverlappingFormat4;
using sharing_fixtures::OverlappingGroups;
using sharing_fixtures::SavedFont;
using sharing_fixtures::SharedCmapSubtable;
using sharing_fixtures::SharedComponentsChain;
using sharing_fixtures::SharedComponentsFont;
using sharing_fixtures::SharedDefaultUVS;
using sharing_fixtures::SharedLayerRunFont;
using sharing_fixtures::SharedSvgDocument;
using sharing_fixtures::TFlattenSetting;
using sharing_cases::LoadTable;
using sharing_cases::TakeCounts;
using sharing_cases::TOutcome;
using sharing_cases::TSharingCase;

int64_t HeldElements(const TFontContainer& aFont) {
  int64_t held = 0;
  for (int32_t i = 0; i < aFont.GlyphCount(); ++i) {
    const TOutlineBase* outline = aFont.Glyph(i)->MainOutline();
    held += 1 + (outline != nullptr ? outline->NumberOfPoints() + outline->NumberOfComponentsElements() : 0);
  }
  return held;
}

int64_t CmapMappings(TTableCmap& aCmap) {
  int64_t held = 0;
  for (int32_t i = 0; i < aCmap.NumberOfEncodingTables(); ++i) {
    const TCmapEncodingSubTable& sub = *aCmap.CmapMappingTable.EncodingTableEntries.Items(i).CmapEncodingSubTable;
    held += sub.CharacterToGlyphIndexMappings.Count() + sub.UnicodeVariationSequences().Count();
  }
  return held;
}

TOutcome LoadCmap(const std::string& aCmap) { return LoadTable<TTableCmap>(aCmap, CmapMappings); }

int64_t SvgDocumentBytes(TTableSVG& aSvg) {
  int64_t held = 0;
  for (int32_t i = 0; i < aSvg.SVGDocuments.Count(); ++i) held += aSvg.SVGDocuments.Items(i).Document.Size();
  return held;
}

TOutcome LoadSvg(const std::string& aSvg) { return LoadTable<TTableSVG>(aSvg, SvgDocumentBytes); }

// Imports aFile under a counting meter (the import's own bounded one is
// opened inside it and may refuse); aHeld counts the result.
TOutcome ImportFile(const std::string& aFile, const std::function<int64_t(TFontContainer&)>& aHeld) {
  TOutcome outcome;
  outcome.FileBytes = static_cast<int64_t>(aFile.size());
  TFontContainer font;
  TMemoryStream stream;
  stream.WriteBuffer(aFile);
  stream.SetPosition(0);
  TWorkMeter work(TWorkMeter::Unbounded());
  try {
    TOpenTypeImporter(font).ImportFromStream(stream, TImportContext::Normal);
    outcome.Held = aHeld(font);
  } catch (const EWorkBudgetSpent&) {
    outcome.Refused = true;
  }
  TakeCounts(outcome, work);
  return outcome;
}

// The file imported, then saved with its components flattened under a
// counting meter; what the save writes is counted as the components each
// flattened glyph places (2^k for c_k, k >= 2; c1 is kept).
TOutcome FlattenedSave(const std::string& aFile, int aDepth) {
  TOutcome outcome;
  outcome.FileBytes = static_cast<int64_t>(aFile.size());
  TFontContainer font;
  TMemoryStream stream;
  stream.WriteBuffer(aFile);
  stream.SetPosition(0);
  TOpenTypeImporter(font).ImportFromStream(stream, TImportContext::Normal);
  for (int k = 1; k <= aDepth; ++k) outcome.Held += int64_t{1} << k;
  const TFlattenSetting flatten(true);
  TWorkMeter work(TWorkMeter::Unbounded());
  try {
    SavedFont(font);
  } catch (const EWorkBudgetSpent&) {
    outcome.Refused = true;
  }
  TakeCounts(outcome, work);
  return outcome;
}

using sharing_fixtures::NestedSubroutineCff;
using sharing_fixtures::NestedSubroutineCff2;
using sharing_fixtures::OverlappingFDSelectCff;
using sharing_fixtures::OverlappingPalettes;
using sharing_fixtures::OverlappingTemplateRanges;
using sharing_fixtures::SharedComponentsProject;
using sharing_fixtures::SharedGvarTuplesFont;
using sharing_fixtures::SharedNameString;
using sharing_fixtures::SharedSubroutineCff;
using sharing_fixtures::SharedSubroutineCff2;
using sharing_fixtures::SharedVarData;

// The CFF data read alone, every glyph drawn; the glyphs, the points drawn
// and the glyphs' FDs.
TOutcome LoadCff(const std::string& aCff) {
  TOutcome outcome;
  outcome.FileBytes = static_cast<int64_t>(aCff.size());
  TFontContainer font;
  test_font::MakeTestFont(font);
  TGlyphLayerMaster& layer = *font.Glyph(4)->Layers().DefaultMaster();
  TWorkMeter work(TWorkMeter::Unbounded());
  TCFFFont cff;
  cff.SetUnitsPerEm(1000);
  cff.LoadFromBytes(std::vector<uint8_t>(aCff.begin(), aCff.end()));
  TCFFFontEntry& entry = cff.GetItem(0);
  for (int32_t g = 0; g < entry.GlyphCount(); ++g) {
    layer.Outline().Clear();
    entry.GetGlyphOutline(g, nullptr, layer);
    outcome.Held += 1 + layer.Outline().NumberOfPoints();
  }
  outcome.Held += entry.FDSelect().Count();
  TakeCounts(outcome, work);
  return outcome;
}

// aBytes read by aRead under a counting meter (the operation's own bounded
// one, if it opens one, may refuse); aRead counts what the result holds.
TOutcome ReadStream(const std::string& aBytes, const std::function<int64_t(TStream&)>& aRead) {
  TOutcome outcome;
  outcome.FileBytes = static_cast<int64_t>(aBytes.size());
  TMemoryStream stream;
  stream.WriteBuffer(aBytes);
  stream.SetPosition(0);
  TWorkMeter work(TWorkMeter::Unbounded());
  try {
    outcome.Held = aRead(stream);
  } catch (const EWorkBudgetSpent&) {
    outcome.Refused = true;
  }
  TakeCounts(outcome, work);
  return outcome;
}

// CFF2 data read into a font of its glyphs and one axis; the glyphs and
// the points drawn.
TOutcome LoadCff2(const std::string& aCff2) {
  const auto* data = reinterpret_cast<const uint8_t*>(aCff2.data());
  const int64_t size = static_cast<int64_t>(aCff2.size());
  TFontContainer font;
  TVariationAxis& axis = font.AddVariationAxis(-1, false);
  axis.InitByTag("wght");
  axis.minValue = 200;
  axis.defaultValue = 200;
  axis.maxValue = 900;
  for (int64_t g = 0; g < TCFF2Importer::CharStringCount(data, size); ++g) font.AddGlyph();
  return ReadStream(aCff2, [&](TStream&) {
    TCFF2Importer(font).LoadFromCFF2Table(data, size);
    int64_t held = 0;
    for (int32_t g = 0; g < font.GlyphCount(); ++g) {
      const TGlyphLayerMaster* layer = font.Glyph(g)->Layers().DefaultMaster();
      held += 1 + (layer != nullptr ? layer->Outline().NumberOfPoints() : 0);
    }
    return held;
  });
}

// An item variation store of one axis; the deltas it holds.
TOutcome LoadStore(const std::string& aStore) {
  return ReadStream(aStore, [](TStream& aStream) {
    TItemVariationStore store;
    store.LoadFromStream(aStream, 1);
    int64_t held = 0;
    for (int32_t s = 0; s < store.ItemVariationDataSubtables().Count(); ++s) {
      const TItemVariationDataSubtable& subtable = store.ItemVariationDataSubtables().Items(s);
      held += int64_t{subtable.DeltaSets.Count()} * subtable.RegionIndexes.Count();
    }
    return held;
  });
}

TOutcome LoadProject(const std::string& aProject) {
  return ReadStream(aProject, [](TStream& aStream) {
    TFontContainer font;
    font.LoadFromProjectStreamEx(aStream);
    return HeldElements(font);
  });
}

// A template document; the characters it lists.
TOutcome LoadTemplate(const std::string& aDocument) {
  return ReadStream(aDocument, [](TStream& aStream) {
    TFontTemplate fontTemplate;
    fontTemplate.LoadFromStream(aStream);
    return int64_t{fontTemplate.Characters.Count()};
  });
}

int64_t NameBytes(TTableName& aName) {
  int64_t held = 0;
  const TNameList& names = aName.NameList();
  for (int32_t p = 0; p < names.Count(); ++p)
    for (int32_t l = 0; l < names.Get(p).Count(); ++l)
      for (int32_t f = 0; f < names.Get(p).Get(l).Count(); ++f)
        held += 2 * static_cast<int64_t>(names.Get(p).Get(l).Get(f).NameString().size());
  return held;
}

// The points of every glyph's layers.
int64_t LayerPoints(TFontContainer& aFont) {
  int64_t held = 0;
  for (int32_t i = 0; i < aFont.GlyphCount(); ++i)
    for (TGlyphLayerMaster* layer : aFont.Glyph(i)->Layers()) held += 1 + layer->Outline().NumberOfPoints();
  return held;
}

int64_t PaletteColours(TFontContainer& aFont) {
  int64_t held = 0;
  for (int32_t p = 0; p < aFont.Palettes().Count(); ++p) held += aFont.Palettes().Items(p).Count();
  return held;
}

std::vector<TSharingCase> SharingCases() {
  const auto withComponents = [](TFontContainer& aFont) { return HeldElements(aFont); };
  return {
      {"glyf components (depth), import", {4, 8, 13},
       [=](int aDepth) { return ImportFile(SharedComponentsFont(aDepth), withComponents); }},
      {"glyf components (depth), flattened save", {4, 6, 8},
       [](int aDepth) { return FlattenedSave(SharedComponentsFont(aDepth), aDepth); }, true},
      {"cmap 4 overlapping segments", {32, 64, 128},
       [](int aSegments) { return LoadCmap(CmapOf(OverlappingFormat4(aSegments, 64))); }},
      {"cmap 12 overlapping groups", {16, 32, 64},
       [](int aGroups) { return LoadCmap(CmapOf(OverlappingGroups(12, aGroups, 256), 3, 10)); }},
      {"cmap 13 overlapping groups", {16, 32, 64},
       [](int aGroups) { return LoadCmap(CmapOf(OverlappingGroups(13, aGroups, 256), 3, 10)); }},
      {"cmap 14 shared default table", {16, 32, 64},
       [](int aSelectors) { return LoadCmap(CmapOf(SharedDefaultUVS(aSelectors, 256), 0, 5)); }},
      {"COLR base glyphs sharing a layer run", {256, 512, 1024},
       [](int aRecords) {
         return ImportFile(SharedLayerRunFont(aRecords, 32), [](TFontContainer& aFont) {
           int64_t layers = 0;
           for (int32_t i = 0; i < aFont.GlyphCount(); ++i) layers += aFont.Glyph(i)->ColorGlyphs().Count();
           return layers;
         });
       }},
      {"SVG records sharing a document", {64, 128, 256},
       [](int aRecords) { return LoadSvg(SharedSvgDocument(aRecords, 1024)); }},
      {"CFF local subroutine called by every glyph", {16, 32, 64},
       [](int aGlyphs) { return LoadCff(SharedSubroutineCff(aGlyphs, 16, 32, false)); }},
      {"CFF global subroutine called by every glyph", {16, 32, 64},
       [](int aGlyphs) { return LoadCff(SharedSubroutineCff(aGlyphs, 16, 32, true)); }},
      // The glyph's outline holds a point per path: the work follows it.
      {"CFF subroutines calling the next twice (depth)", {4, 6, 8},
       [](int aDepth) { return LoadCff(NestedSubroutineCff(aDepth, false)); }, true},
      {"CFF global subroutines calling the next twice (depth)", {4, 6, 8},
       [](int aDepth) { return LoadCff(NestedSubroutineCff(aDepth, true)); }, true},
      {"CFF2 local subroutine called by every glyph", {16, 32, 64},
       [](int aGlyphs) { return LoadCff2(SharedSubroutineCff2(aGlyphs, 16, 32, false)); }},
      {"CFF2 global subroutine called by every glyph", {16, 32, 64},
       [](int aGlyphs) { return LoadCff2(SharedSubroutineCff2(aGlyphs, 16, 32, true)); }},
      {"CFF2 subroutines calling the next twice (depth)", {4, 6, 8},
       [](int aDepth) { return LoadCff2(NestedSubroutineCff2(aDepth, false)); }, true},
      {"CFF2 global subroutines calling the next twice (depth)", {4, 6, 8},
       [](int aDepth) { return LoadCff2(NestedSubroutineCff2(aDepth, true)); }, true},
      {"CFF FDSelect and charset ranges over the same glyphs", {64, 128, 256},
       [](int aGlyphs) { return LoadCff(OverlappingFDSelectCff(aGlyphs, aGlyphs)); }},
      // Each palette holds its own copy of its colours, each VarData
      // subtable of its rows, each name record of its string: the work
      // follows what the result holds (and the import's budget bounds it).
      {"CPAL palettes sharing their colour records", {16, 32, 64},
       [](int aPalettes) {
         return ImportFile(FontWithTable("CPAL", OverlappingPalettes(aPalettes, aPalettes)), PaletteColours);
       },
       true},
      // A peak named by many variations makes one master; each variation
      // is a layer of its glyph, holding the glyph's points.
      {"gvar variations naming shared peaks and shared point numbers", {4, 8, 16},
       [](int aTuples) { return ImportFile(SharedGvarTuplesFont(aTuples), LayerPoints); }, true},
      {"item variation store subtables sharing a VarData", {16, 32, 64},
       [](int aSubtables) { return LoadStore(SharedVarData(aSubtables, aSubtables, 16)); }, true},
      {"name records sharing a string", {16, 32, 64},
       [](int aRecords) { return LoadTable<TTableName>(SharedNameString(aRecords, 64 * aRecords), NameBytes); },
       true},
      {"project components (depth)", {4, 8, 13},
       [](int aDepth) { return LoadProject(SharedComponentsProject(aDepth)); }},
      // The character list keeps each range's characters, repeated or not.
      {"template character ranges over the same characters", {4, 8, 16},
       [](int aRanges) { return LoadTemplate(OverlappingTemplateRanges(aRanges, 1024)); }, true},
  };
}

TEST(SharedStructureWork, EveryKindOfSharingIsSeenAndGrowsNoFasterThanTheFile) {
  std::vector<TSharingCase> cases = SharingCases();
  for (TSharingCase& layout : sharing_cases::LayoutSharingCases()) cases.push_back(std::move(layout));
  for (const TSharingCase& sharing : cases) {
    SCOPED_TRACE(sharing.Name);
    std::array<TOutcome, 3> outcomes;
    for (size_t i = 0; i < 3; ++i) outcomes[i] = sharing.Run(sharing.Sizes[i]);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(sharing.Sizes[i]);
      if (outcomes[i].Refused) continue;
      EXPECT_GT(outcomes[i].Held, 0);
      EXPECT_GE(outcomes[i].Units, outcomes[i].Held) << "the meter sees each element the result holds";
    }
    const TOutcome& small = outcomes[0];
    const TOutcome& large = outcomes[2];
    ASSERT_FALSE(small.Refused);
    if (large.Refused) continue;
    const double grown = sharing.GrowsWithResult ? static_cast<double>(large.Held) / static_cast<double>(small.Held)
                                                 : static_cast<double>(large.FileBytes) /
                                                       static_cast<double>(small.FileBytes);
    EXPECT_LE(static_cast<double>(large.Units), 2.0 * static_cast<double>(small.Units) * grown)
        << "work " << small.Units << " -> " << large.Units << ", file " << small.FileBytes << " -> "
        << large.FileBytes;
  }
}

// A document named by many records is inflated once: the bytes inflated
// are the document's, whatever number of records share it.
TEST(SharedStructureWork, ASharedCompressedDocumentIsInflatedOnce) {
  const TOutcome outcome = LoadSvg(SharedSvgDocument(64, 4096));
  EXPECT_EQ(outcome.Held, 64 * 4096);
  EXPECT_EQ(outcome.Counts[wkInflatedByte], 4096);
}

// A glyph reached along many paths is asked once per question, and the
// answers are those of the plain walk, also where components form a cycle.
TEST(SharedStructureWork, ComponentQuestionsAskEachGlyphOnce) {
  TFontContainer font;
  constexpr int kDepth = 40;
  TGlyphContainer* below = &SharedComponentsChain(font, kDepth, true);
  TGlyphContainer& square = *font.Glyph(below->GlyphIndex() - kDepth);
  font.BeginUpdate();
  TGlyphContainer& x = test_font::AddGlyph(font, "x", 0xE100, 500);
  TGlyphContainer& y = test_font::AddGlyph(font, "y", 0xE101, 500);
  test_font::AddComponent(x, y, 0, 0);
  test_font::AddComponent(x, square, 0, 0);
  test_font::AddComponent(y, x, 0, 0);
  test_font::AddComponent(y, square, 0, 0);
  font.EndUpdate(false);

  const TOutlineBase& top = test_font::Outline(*below);
  TWorkMeter work(TWorkMeter::Unbounded());
  EXPECT_EQ(top.NumberOfComponentDepth(), kDepth);
  // 4 x 2^40 points along the paths: the count stops at what 32 bits hold.
  EXPECT_EQ(top.NumberOfCompositePoints(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(top.NumberOfCompositeContours(), std::numeric_limits<int32_t>::max());
  EXPECT_TRUE(top.HasOutlines());
  EXPECT_FALSE(top.ComponentsFormCycle());
  EXPECT_TRUE(test_font::Outline(*below).UsesGlyph(square.GlyphIndex()));
  EXPECT_FALSE(test_font::Outline(*below).UsesGlyph(x.GlyphIndex()));
  EXPECT_FALSE(below->Layers().HasChangingDependancy().Contains(gsChanging));
  // Each question visits each glyph's two components once (a few other
  // searches are counted as visits too): a number of the order of the
  // glyphs, where the paths number 2^40.
  EXPECT_LE(work.Count(wkVisit), 32 * (kDepth + 1));

  // x places y and the square, y places x and the square: a glyph met again
  // below itself adds nothing, as in the plain walk.
  EXPECT_EQ(test_font::Outline(x).NumberOfCompositePoints(), 8);
  EXPECT_EQ(test_font::Outline(y).NumberOfCompositePoints(), 8);
  EXPECT_EQ(test_font::Outline(x).NumberOfCompositeContours(), 2);
  EXPECT_EQ(test_font::Outline(x).NumberOfComponentDepth(), 2);
  EXPECT_TRUE(test_font::Outline(x).ComponentsFormCycle());
  EXPECT_TRUE(test_font::Outline(x).UsesGlyph(y.GlyphIndex()));

  // The fixture of the import: its last glyph places the square 2^6 times.
  TFontContainer imported;
  TMemoryStream stream;
  stream.WriteBuffer(SharedComponentsFont(6));
  stream.SetPosition(0);
  TOpenTypeImporter(imported).ImportFromStream(stream, TImportContext::Normal);
  const TGlyphContainer& last = *imported.Glyph(imported.GlyphCount() - 1);
  EXPECT_EQ(last.MainOutline()->NumberOfCompositePoints(), 4 << 6);
  EXPECT_EQ(last.MainOutline()->NumberOfComponentDepth(), 6);
}

// The files of the findings, rebuilt: each ends, accepted within its budget
// or refused by it. (Each is timed from outside, one case at a time.)
struct TFoundFile {
  const char* Name;
  std::function<std::string()> Make;
  bool Save = false;  // the import, then the save with components flattened
};

class SharedStructureFoundFile : public ::testing::TestWithParam<TFoundFile> {};

TEST_P(SharedStructureFoundFile, EndsWithinItsBudgetOrRefusedByIt) {
  const std::string file = GetParam().Make();
  TFontContainer font;
  TMemoryStream stream;
  stream.WriteBuffer(file);
  stream.SetPosition(0);
  TWorkMeter work(TWorkMeter::Unbounded());
  try {
    TOpenTypeImporter(font).ImportFromStream(stream, TImportContext::Normal);
    if (GetParam().Save) {
      const TFlattenSetting flatten(true);
      SavedFont(font);
    }
    EXPECT_LE(work.Units(), 2 * TWorkMeter::BudgetFor(static_cast<int64_t>(file.size())));
  } catch (const EWorkBudgetSpent&) {
    SUCCEED() << "refused by its budget";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Findings, SharedStructureFoundFile,
    ::testing::Values(TFoundFile{"components_depth_20", [] { return SharedComponentsFont(20); }, true},
                    TFoundFile{"components_depth_24", [] { return SharedComponentsFont(24); }, true},
                    TFoundFile{"components_depth_28", [] { return SharedComponentsFont(28); }, false},
                    TFoundFile{"svg_330_records", [] { return FontWithTable("SVG ", SharedSvgDocument(330, 300 << 10)); }},
                    TFoundFile{"svg_500_records", [] { return FontWithTable("SVG ", SharedSvgDocument(500, 530 << 10)); }},
                    TFoundFile{"cmap_shared_overlapping", [] { return FontWithTable("cmap", SharedCmapSubtable()); }}),
    [](const ::testing::TestParamInfo<TFoundFile>& aInfo) { return std::string(aInfo.param.Name); });

// cmap tables whose mappings pass the memory bound of their few bytes: four
// records sharing a subtable of overlapping segments, read for a font of
// 65,535 glyphs (every character names a glyph), and one format 13 group
// over all of Unicode into glyph 1. The reader asks before its list of
// mappings doubles, so the lists it leaves stay within the bound; a list that
// doubled first, and was filled, held up to five times the bound before the
// next charge refused it (fresh pages: a tenth to half a second here).
TEST(SharedStructureWork, CmapMappingsPastTheMemoryBoundAreRefusedBeforeTheListGrows) {
  const std::string allUnicodeGroup = Bytes({U16(13), U16(0), U32(28), U32(0), U32(1), U32(0), U32(0x10FFFF), U32(1)});
  const struct {
    const char* name;
    std::string table;
    int32_t glyphs;
  } cases[] = {{"shared overlapping segments", SharedCmapSubtable(), 0xFFFF},
               {"one group over all of Unicode", CmapOf(allUnicodeGroup, 3, 10), 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto size = static_cast<int64_t>(c.table.size());
    TTableCmap cmap;
    cmap.InitializeNumGlyphs(c.glyphs);
    TBytesStream stream(TBytes(c.table.begin(), c.table.end()));
    {
      const TWorkMeter work("font", size);
      EXPECT_THROW(cmap.LoadFromStream(stream), EWorkBudgetSpent);
    }
    int64_t mappings = 0;
    int64_t bytes = 0;
    for (int32_t i = 0; i < cmap.NumberOfEncodingTables(); ++i) {
      const auto& list = cmap.GetCmapEncodingTableEntry(i).CmapEncodingSubTable->CharacterToGlyphIndexMappings
                             .CharacterToGlyphIndexMappingsList();
      mappings += static_cast<int64_t>(list.size());
      bytes += static_cast<int64_t>(list.capacity() * sizeof(list[0]));
    }
    EXPECT_GT(mappings, 100000);
    EXPECT_LE(bytes, TWorkMeter::MemoryFor(size));
  }
}

// A project whose glyph records would overlap (an end naming the start of
// an earlier record, so that the glyphs after it read that record again)
// is refused as damaged, and the font keeps what it held.
TEST(SharedStructureWork, AProjectOfOverlappingGlyphRecordsIsRefused) {
  TMemoryStream stream;
  stream.WriteBuffer(sharing_fixtures::ProjectRereadingAGlyph(8, 64));
  stream.SetPosition(0);
  TFontContainer font;
  test_font::MakeTestFont(font);
  const int32_t glyphs = font.GlyphCount();
  EXPECT_THROW(font.LoadFromProjectStreamEx(stream), EReadError);
  EXPECT_EQ(font.GlyphCount(), glyphs);
  EXPECT_EQ(font.Glyph(0)->Name(), "A");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
