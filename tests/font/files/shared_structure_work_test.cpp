// Files in which one structure is reached many ways: components placing a
// shared glyph, records naming one document, ranges covering the same
// characters. Each kind is built at three sizes and names the step its
// sharing makes work for (the kind of work and the name the step charges it
// under): the work meter (opened around the read or the save) must count at
// least what the step has to do at each size, and the step's count, and the
// work as a whole, must grow no faster than the file between two
// neighbouring sizes that end (or than the result, where the row says the
// result is what the file declares): a walk that follows a shared structure
// once per path grows with the paths, not with the bytes. An operation may
// end refused by its budget; two sizes at least end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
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
#include "layout_sharing_fixtures.h"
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
using sharing_fixtures::HybridComponentsProject;
using sharing_fixtures::OverlappingFormat4;
using sharing_fixtures::OverlappingGroups;
using sharing_fixtures::SavedFont;
using sharing_fixtures::RecordsSharingACmapSubtable;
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
using sharing_cases::TStep;
using sharing_cases::TStepBound;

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
  } catch (const EWorkBudgetSpent& e) {
    outcome.Refused = true;
    outcome.Refusal = e.what();
  }
  TakeCounts(outcome, work);
  return outcome;
}

// aFont saved (its components flattened with aFlatten) under a counting
// meter; what it did goes into aOutcome.
TOutcome CountedSave(TFontContainer& aFont, TOutcome aOutcome, bool aFlatten) {
  const TFlattenSetting flatten(aFlatten);
  TWorkMeter work(TWorkMeter::Unbounded());
  try {
    SavedFont(aFont);
  } catch (const EWorkBudgetSpent&) {
    aOutcome.Refused = true;
  }
  TakeCounts(aOutcome, work);
  return aOutcome;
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
  return CountedSave(font, outcome, true);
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
  sharing_fixtures::TCountedCffReading reading(aCff);
  TCFFFontEntry& entry = reading.Entry();
  TGlyphLayerMaster& layer = reading.Layer();
  for (int32_t g = 0; g < entry.GlyphCount(); ++g) {
    layer.Outline().Clear();
    entry.GetGlyphOutline(g, nullptr, layer);
    outcome.Held += 1 + layer.Outline().NumberOfPoints();
  }
  outcome.Held += entry.FDSelect().Count();
  TakeCounts(outcome, reading.Work());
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

// The project loaded, then saved (its components flattened with aFlatten)
// under a counting meter; aHeld is what the save holds.
TOutcome SavedProject(const std::string& aProject, int64_t aHeld, bool aFlatten) {
  TOutcome outcome;
  outcome.FileBytes = static_cast<int64_t>(aProject.size());
  outcome.Held = aHeld;
  TFontContainer font;
  TMemoryStream stream;
  stream.WriteBuffer(aProject);
  stream.SetPosition(0);
  font.LoadFromProjectStreamEx(stream);
  return CountedSave(font, outcome, aFlatten);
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
    return int64_t{fontTemplate.Characters().Count()};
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

// The file imported, then saved under a counting meter; aHeld is what the
// save holds, aDeclaredBytes the bytes of the tables that declare it.
TOutcome SavedImport(const std::string& aFile, int64_t aHeld, int64_t aDeclaredBytes) {
  TOutcome outcome;
  outcome.FileBytes = aDeclaredBytes;
  TFontContainer font;
  TMemoryStream stream;
  stream.WriteBuffer(aFile);
  stream.SetPosition(0);
  TOpenTypeImporter(font).ImportFromStream(stream, TImportContext::Normal);
  outcome.Held = aHeld;
  return CountedSave(font, outcome, AppSettings().FontExportFlattenComponents);
}

// The test font made variable on one axis, whose GDEF holds a store of
// aRegions regions (one row, a delta in each) and whose GPOS has aValues
// single adjustments that all vary by that row, saved; the GDEF's and
// GPOS's bytes are the file's.
TOutcome SavedValuesSharingRegions(int aValues, int aRegions) {
  const std::string fvar = Bytes({U16(1), U16(0), U16(16), U16(2), U16(1), U16(20), U16(0), U16(8), U32(0x77676874),
                                  U32(100 << 16), U32(400 << 16), U32(900 << 16), U16(0), U16(2)});
  const std::string gdef = Bytes({U32(0x00010003), U16(0), U16(0), U16(0), U16(0), U16(0), U32(18)}) +
                           SharedVarData(1, 1, aRegions);
  const std::string gpos = layout_fixtures::DeviceSharedBySubtablesGPOS(aValues);
  return SavedImport(FontWithTables({{"fvar", fvar}, {"GDEF", gdef}, {"GPOS", gpos}}), aValues,
                     static_cast<int64_t>(gdef.size() + gpos.size()));
}

// What the glyphs place with their components flattened: the points of
// every glyph, each component's as often as it is placed.
int64_t FlattenedPoints(const TFontContainer& aFont) {
  int64_t held = 0;
  for (int32_t i = 0; i < aFont.GlyphCount(); ++i) {
    const TOutlineBase* outline = aFont.Glyph(i)->MainOutline();
    if (outline != nullptr) held += 1 + std::max<int64_t>(outline->NumberOfPoints(), outline->NumberOfCompositePoints());
  }
  return held;
}

std::vector<TSharingCase> SharingCases() {
  const auto flattened = [](TFontContainer& aFont) { return FlattenedPoints(aFont); };
  const auto atLeastSize = [](const TOutcome&, int aSize) { return int64_t{aSize}; };
  constexpr TStep kWalks{wkVisit, TWorkStep::ComponentWalks};
  constexpr TStep kMappings{wkIndexEntry, TWorkStep::CmapMappings};
  constexpr TStep kOperators{wkVisit, TWorkStep::CharstringOperators};
  return {
      // The import draws each composite's outline, every component as often
      // as it is placed: the work follows the points the composites
      // declare (what the font's limits on composite points bound).
      // Each level's box is found by flattening the glyphs below it, and
      // each flattening charges the points it copies: the result is held
      // as the points each level copies again.
      {"glyf components (depth), import", {4, 8, 13},
       [=](int aDepth) {
         const auto pointsCopiedForTheBoxes = [=](TFontContainer& aFont) { return flattened(aFont) * (1 + aDepth); };
         return ImportFile(SharedComponentsFont(aDepth), pointsCopiedForTheBoxes);
       },
       kWalks, atLeastSize, true,
       // Whether a composite places more points than a glyph holds is asked
       // of every glyph in one pass: each level's count once, not again
       // for every glyph above it (as the maxp counts, which ask glyph by
       // glyph, do: the square of the depth).
       {{{wkVisit, TWorkStep::CompositePointCounts}, atLeastSize,
         [](const TOutcome&, int aDepth) { return int64_t{aDepth} * aDepth + 8 * int64_t{aDepth} + 8; }}}},
      {"glyf components (depth), flattened save", {4, 6, 8},
       [](int aDepth) { return FlattenedSave(SharedComponentsFont(aDepth), aDepth); },
       {wkObject, TWorkStep::FlattenedComponents},
       // A component placed, and the contour each path of c0 copies.
       [](const TOutcome& aOutcome, int aDepth) { return aOutcome.Held + aDepth; }, true,
       // The component walk flattens each path, its cycle check walks each
       // glyph below once.
       {{kWalks, [](const TOutcome&, int aDepth) { return int64_t{aDepth} - 1; }}}},
      // Each level of hybrid glyphs (a triangle and two components of the
      // level below) is flattened by the save, every triangle copied along
      // each of its paths (2^depth - 1 of them in c_depth), then
      // decomposed into the contours of its paths, as the file declares
      // (2^(k+1) - 1 in c_k).
      {"hybrid components (depth), project saved flattened", {4, 6, 8},
       [](int aDepth) {
         return SavedProject(HybridComponentsProject(aDepth), (int64_t{4} << aDepth) - 4 - aDepth, true);
       },
       {wkObject, TWorkStep::DecomposedComponents}, {}, true,
       {{{wkObject, TWorkStep::FlattenedContours},
         [](const TOutcome&, int aDepth) { return 3 * ((int64_t{1} << aDepth) - 1); }}}},
      {"cmap 4 overlapping segments", {32, 64, 128},
       [](int aSegments) { return LoadCmap(CmapOf(OverlappingFormat4(aSegments, 64))); }, kMappings},
      {"cmap 12 overlapping groups", {16, 32, 64},
       [](int aGroups) { return LoadCmap(CmapOf(OverlappingGroups(12, aGroups, 256), 3, 10)); }, kMappings},
      {"cmap 13 overlapping groups", {16, 32, 64},
       [](int aGroups) { return LoadCmap(CmapOf(OverlappingGroups(13, aGroups, 256), 3, 10)); }, kMappings},
      // Each record keeps its own copy of the subtable's mappings: the
      // copies are made as the first reading made them, and counted so.
      {"cmap records sharing a subtable", {2, 4, 8},
       [](int aRecords) { return LoadCmap(RecordsSharingACmapSubtable(aRecords, 256)); }, kMappings, {}, true},
      {"cmap 14 shared default table", {16, 32, 64},
       [](int aSelectors) { return LoadCmap(CmapOf(SharedDefaultUVS(aSelectors, 256), 0, 5)); }, kMappings},
      {"COLR base glyphs sharing a layer run", {256, 512, 1024},
       [](int aRecords) {
         return ImportFile(SharedLayerRunFont(aRecords, 32), [](TFontContainer& aFont) {
           int64_t layers = 0;
           for (int32_t i = 0; i < aFont.GlyphCount(); ++i) layers += aFont.Glyph(i)->ColorGlyphs().Count();
           return layers;
         });
       },
       {wkObject, TWorkStep::ColourLayers}},
      // Each record holds its own copy of the document, as the file declares.
      {"SVG records sharing a document", {64, 128, 256},
       [](int aRecords) { return LoadSvg(SharedSvgDocument(aRecords, 1024)); }, {wkVisit, TWorkStep::SvgDocuments}, {}, true},
      // The document, a kilobyte a record, is inflated once.
      {"SVG records sharing a compressed document", {8, 32, 128},
       [](int aRecords) { return LoadSvg(SharedSvgDocument(aRecords, 1024 * aRecords)); },
       {wkInflatedByte, TWorkStep::BytesInflated}, [](const TOutcome&, int aRecords) { return int64_t{1024} * aRecords; }},
      {"CFF local subroutine called by every glyph", {16, 32, 64},
       [](int aGlyphs) { return LoadCff(SharedSubroutineCff(aGlyphs, 16, 32, false)); }, kOperators},
      {"CFF global subroutine called by every glyph", {16, 32, 64},
       [](int aGlyphs) { return LoadCff(SharedSubroutineCff(aGlyphs, 16, 32, true)); }, kOperators},
      // The glyph's outline holds a point per path: the work follows it.
      {"CFF subroutines calling the next twice (depth)", {4, 6, 8},
       [](int aDepth) { return LoadCff(NestedSubroutineCff(aDepth, false)); }, kOperators, {}, true},
      {"CFF global subroutines calling the next twice (depth)", {4, 6, 8},
       [](int aDepth) { return LoadCff(NestedSubroutineCff(aDepth, true)); }, kOperators, {}, true},
      {"CFF2 local subroutine called by every glyph", {16, 32, 64},
       [](int aGlyphs) { return LoadCff2(SharedSubroutineCff2(aGlyphs, 16, 32, false)); }, kOperators},
      {"CFF2 global subroutine called by every glyph", {16, 32, 64},
       [](int aGlyphs) { return LoadCff2(SharedSubroutineCff2(aGlyphs, 16, 32, true)); }, kOperators},
      {"CFF2 subroutines calling the next twice (depth)", {4, 6, 8},
       [](int aDepth) { return LoadCff2(NestedSubroutineCff2(aDepth, false)); }, kOperators, {}, true},
      {"CFF2 global subroutines calling the next twice (depth)", {4, 6, 8},
       [](int aDepth) { return LoadCff2(NestedSubroutineCff2(aDepth, true)); }, kOperators, {}, true},
      {"CFF FDSelect and charset ranges over the same glyphs", {64, 128, 256},
       [](int aGlyphs) { return LoadCff(OverlappingFDSelectCff(aGlyphs, aGlyphs)); }, {wkIndexEntry, TWorkStep::FDSelectRanges},
       atLeastSize},
      // Each palette holds its own copy of its colours, each VarData
      // subtable of its rows, each name record of its string: the work
      // follows what the result holds, as the file declares (and the
      // import's budget bounds it).
      {"CPAL palettes sharing their colour records", {16, 32, 64},
       [](int aPalettes) {
         return ImportFile(FontWithTable("CPAL", OverlappingPalettes(aPalettes, aPalettes)), PaletteColours);
       },
       {wkObject, TWorkStep::PaletteColours}, {}, true},
      // A peak named by many variations makes one master; each variation
      // is a layer of its glyph, holding the glyph's points.
      {"gvar variations naming shared peaks and shared point numbers", {4, 8, 16},
       [](int aTuples) { return ImportFile(SharedGvarTuplesFont(aTuples), LayerPoints); },
       {wkGlyphLayer, TWorkStep::GlyphLayers}, atLeastSize, true,
       // A master a peak, each found by a search of the places there are.
       {{{wkObject, TWorkStep::FontMasters}, atLeastSize},
        {{wkIndexEntry, TWorkStep::SearchesOfPlaces}, atLeastSize},
        {{wkVisit, TWorkStep::SearchesOfPlaces}, atLeastSize}}},
      // Past 16 peaks, the masters' places are hashed: the index's
      // entries are the places and the entries moved as it grows.
      {"gvar variations naming many shared peaks", {8, 32, 128},
       [](int aTuples) { return ImportFile(SharedGvarTuplesFont(aTuples), LayerPoints); },
       {wkObject, TWorkStep::FontMasters}, atLeastSize, true,
       {{{wkIndexEntry, TWorkStep::SearchesOfPlaces},
         [](const TOutcome&, int aTuples) { return sharing_cases::HashedPlaces(aTuples + 1); }}}},
      {"item variation store subtables sharing a VarData", {16, 32, 64},
       [](int aSubtables) { return LoadStore(SharedVarData(aSubtables, aSubtables, 16)); },
       {wkVisit, TWorkStep::VariationDeltas}, {}, true,
       // A row of 16 deltas a delta set.
       {{{wkObject, TWorkStep::VariationDeltaSets}, [](const TOutcome& aOutcome, int) { return aOutcome.Held / 16; }}}},
      // Every value's regions are found in the store being written, each a
      // search of the regions found before.
      {"item variation store regions shared by the values saved", {16, 64, 256},
       [](int aValues) { return SavedValuesSharingRegions(aValues, 16); }, {wkCompare, TWorkStep::VariationRegions}, {}},
      {"name records sharing a string", {16, 32, 64},
       [](int aRecords) { return LoadTable<TTableName>(SharedNameString(aRecords, 64 * aRecords), NameBytes); },
       {wkInflatedByte, TWorkStep::NameStrings}, {}, true},
      // Each glyph's question walks the glyphs below it once, at most 64
      // levels down: the walks grow as the square of the depth up to that
      // nesting, and with the glyphs beyond it; a walk per path, as 2^depth.
      {"project components (depth)", {6, 9, 13},
       [](int aDepth) { return LoadProject(SharedComponentsProject(aDepth)); }, kWalks, atLeastSize},
      // The character list keeps each range's characters, repeated or not,
      // as the file declares.
      {"template character ranges over the same characters", {4, 8, 16},
       [](int aRanges) { return LoadTemplate(OverlappingTemplateRanges(aRanges, 1024)); },
       {wkIndexEntry, TWorkStep::CharacterRanges}, {}, true},
  };
}

TEST(SharedStructureWork, EveryKindOfSharingIsSeenAndGrowsNoFasterThanTheFile) {
  std::vector<TSharingCase> cases = SharingCases();
  for (TSharingCase& layout : sharing_cases::LayoutSharingCases()) cases.push_back(std::move(layout));
  for (const TSharingCase& sharing : cases) {
    SCOPED_TRACE(std::string(sharing.Name) + " (" + WorkStepName(sharing.Step.What) + ", " + TWorkMeter::KindName(sharing.Step.Kind) +
                 ")");
    std::array<TOutcome, 3> outcomes;
    for (size_t i = 0; i < 3; ++i) outcomes[i] = sharing.Run(sharing.Sizes[i]);
    int ended = 0;
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(sharing.Sizes[i]);
      if (outcomes[i].Refused) continue;
      ++ended;
      const int64_t seen = outcomes[i].Count(sharing.Step);
      const int64_t needed = sharing.AtLeast ? sharing.AtLeast(outcomes[i], sharing.Sizes[i]) : outcomes[i].Held;
      EXPECT_GT(outcomes[i].Held, 0);
      EXPECT_GT(needed, 0);
      EXPECT_GE(seen, needed) << "the meter sees the step's work";
      for (const TStepBound& also : sharing.Also) {
        SCOPED_TRACE(std::string(WorkStepName(also.Step.What)) + ", " + TWorkMeter::KindName(also.Step.Kind));
        const int64_t count = outcomes[i].Count(also.Step);
        EXPECT_GE(count, also.AtLeast(outcomes[i], sharing.Sizes[i])) << "the meter sees the step's work";
        if (also.AtMost) {
          EXPECT_LE(count, also.AtMost(outcomes[i], sharing.Sizes[i])) << "each glyph walked once";
        }
      }
    }
    ASSERT_FALSE(outcomes[0].Refused);
    ASSERT_GE(ended, 2) << "two sizes at least end";
    for (size_t i = 0; i + 1 < 3; ++i) {
      const TOutcome& small = outcomes[i];
      const TOutcome& large = outcomes[i + 1];
      if (small.Refused || large.Refused) continue;
      SCOPED_TRACE(std::to_string(sharing.Sizes[i]) + " -> " + std::to_string(sharing.Sizes[i + 1]));
      const double grown = sharing.GrowsWithResult
                               ? static_cast<double>(large.Held) / static_cast<double>(small.Held)
                               : static_cast<double>(large.FileBytes) / static_cast<double>(small.FileBytes);
      const auto within = [grown](int64_t aSmall, int64_t aLarge) {
        return static_cast<double>(aLarge) <= 2.0 * static_cast<double>(std::max<int64_t>(aSmall, 1)) * grown;
      };
      std::vector<TStep> steps{sharing.Step};
      for (const TStepBound& also : sharing.Also) steps.push_back(also.Step);
      for (const TStep& step : steps)
        EXPECT_TRUE(within(small.Count(step), large.Count(step)))
            << WorkStepName(step.What) << ": the step's count " << small.Count(step) << " -> " << large.Count(step) << ", file "
            << small.FileBytes << " -> " << large.FileBytes << ", held " << small.Held << " -> " << large.Held;
      // The work as a whole follows the file, or the result where it grows
      // faster (a copy made per record is not the step's).
      const double result = static_cast<double>(large.Held) / static_cast<double>(small.Held);
      EXPECT_LE(static_cast<double>(large.Units), 2.0 * static_cast<double>(small.Units) * std::max(grown, result))
          << "work " << small.Units << " -> " << large.Units << ", file " << small.FileBytes << " -> "
          << large.FileBytes << ", held " << small.Held << " -> " << large.Held;
    }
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
  } catch (const FontException& e) {
    // Composites placing more points than a glyph holds are refused as
    // they are read, before any work is done on them.
    EXPECT_NE(std::string(e.what()).find("more than a glyph can hold"), std::string::npos) << e.what();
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

// cmap tables of a few bytes that name a million mappings. Four records
// sharing a subtable of overlapping segments, read for a font of 65,535
// glyphs, name more mappings than a subtable has code points: refused
// before a mapping is made. One format 13 group over all of Unicode into
// glyph 1 is a legal font's (a blank fallback font): its code points are
// admitted to the mappings, which hold what the file's size alone would
// refuse, and it is read within the bounds with room to spare.
TEST(SharedStructureWork, CmapRangesPastTheirDomainAreRefusedAndAGroupOverAllOfUnicodeIsAdmitted) {
  const std::string allUnicodeGroup = Bytes({U16(13), U16(0), U32(28), U32(0), U32(1), U32(0), U32(0x10FFFF), U32(1)});
  const struct {
    const char* name;
    std::string table;
    int32_t glyphs;
    bool refused;
  } cases[] = {{"shared overlapping segments", SharedCmapSubtable(), 0xFFFF, true},
               {"one group over all of Unicode", CmapOf(allUnicodeGroup, 3, 10), 5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto size = static_cast<int64_t>(c.table.size());
    TTableCmap cmap;
    cmap.InitializeNumGlyphs(c.glyphs);
    TBytesStream stream(TBytes(c.table.begin(), c.table.end()));
    const TWorkMeter work("font", size);
    if (c.refused) {
      EXPECT_THROW(cmap.LoadFromStream(stream), EWorkBudgetSpent);
      EXPECT_LE(work.Memory(), TWorkMeter::MemoryFor(size));
      EXPECT_EQ(CmapMappings(cmap), 0);
      continue;
    }
    cmap.LoadFromStream(stream);
    EXPECT_EQ(CmapMappings(cmap), cCmapMaxMappingsPerSubTable);
    EXPECT_GT(work.Memory(), TWorkMeter::MemoryFor(size));
    EXPECT_LE(4 * work.Units(), work.Budget());
    EXPECT_LE(4 * work.JudgedMemory(), work.MemoryBudget());
  }
}

// ---- mark-to-base fonts whose cmap maps every plane

// One format 13 group over every plane onto aGlyph.
std::string EveryPlaneGroup(uint32_t aGlyph) {
  return Bytes({U16(13), U16(0), U32(28), U32(0), U32(1), U32(0), U32(0x10FFFF), U32(aGlyph)});
}

// The test font's cmap with a record (platform, encoding) added for each of
// aSubtables, in that order, each naming its own subtable after the font's.
std::string TestFontCmapWith(const std::vector<std::tuple<int, int, std::string>>& aSubtables) {
  TMemoryStream font;
  font.WriteBuffer(FontWithTables({}));
  std::string own = *sfnt_testing::TSfnt::From(font).Find("cmap");
  const auto value = [&own](size_t aAt, int aBytes) {
    uint32_t v = 0;
    for (int i = 0; i < aBytes; ++i) v = (v << 8) | static_cast<uint8_t>(own[aAt + static_cast<size_t>(i)]);
    return v;
  };
  const uint32_t records = value(2, 2);
  const auto added = static_cast<uint32_t>(aSubtables.size());
  std::string table = Bytes({U16(value(0, 2)), U16(records + added)});
  for (uint32_t i = 0; i < records; ++i)
    table += Bytes({U16(value(4 + 8 * i, 2)), U16(value(6 + 8 * i, 2)), U32(value(8 + 8 * i, 4) + 8 * added)});
  uint32_t offset = static_cast<uint32_t>(own.size()) + 8 * added;
  for (const auto& [platform, encoding, subtable] : aSubtables) {
    table += Bytes({U16(platform), U16(encoding), U32(offset)});
    offset += static_cast<uint32_t>(subtable.size());
  }
  table += own.substr(4 + 8 * records);
  for (const auto& entry : aSubtables) table += std::get<2>(entry);
  return table;
}

// The test font (5 glyphs) with a GPOS whose mark-to-base lookup lists one
// subtable of 100 anchor classes 400 times (2 KB: refused by memory with
// its own cmap), and a cmap of the font's own subtables and aSubtables.
std::string AnchorClassesFontWithCmap(const std::vector<std::tuple<int, int, std::string>>& aSubtables) {
  return FontWithTables({{"GPOS", layout_fixtures::MarkToBaseGPOS(400, 100, false)},
                         {"cmap", TestFontCmapWith(aSubtables)}});
}

// The same font without its GPOS: its cmap imported alone.
std::string CmapAloneFont(const std::vector<std::tuple<int, int, std::string>>& aSubtables) {
  return FontWithTables({{"cmap", TestFontCmapWith(aSubtables)}});
}

struct TCmapFixture {
  const char* Name;
  std::vector<std::tuple<int, int, std::string>> Subtables;
  // Refused by its own memory, as with its own cmap (the groups that map
  // every plane onto glyph 1 admit the bytes of the mappings and characters
  // they make, which the anchor classes may hold too: refused by the work
  // its size allows).
  bool RefusedByItsOwnMemory;
};

// (A glyph the font lacks: it has 5.)
constexpr uint32_t kMissingGlyph = 1000;

std::vector<TCmapFixture> EveryPlaneCmapFixtures() {
  const std::tuple<int, int, std::string> everyPlane{3, 10, EveryPlaneGroup(1)};
  return {{"own cmap", {}, true},
          {"a group over every plane", {everyPlane}, false},
          {"and three groups onto a missing glyph",
           {everyPlane,
            {0, 3, EveryPlaneGroup(kMissingGlyph)},
            {0, 4, EveryPlaneGroup(kMissingGlyph)},
            {0, 6, EveryPlaneGroup(kMissingGlyph)}},
           false},
          {"one group onto a missing glyph", {{3, 10, EveryPlaneGroup(kMissingGlyph)}}, true}};
}

// The mark-to-base font above with cmaps that map every plane (written as
// they are to fuzz/findings_fixed, font_import and font_road). A cmap pays
// for the mappings and characters it makes and for nothing else: the work
// past what the same cmap imported alone takes is what the file's size
// allows, and groups onto a glyph the font lacks are cut without a mapping
// made and admit nothing, so that with one the font is refused by its own
// memory, as with its own cmap. (The groups grew the bounds of the whole
// import, which the anchor classes spent for seconds.)
TEST(SharedStructureWork, AGroupOverEveryPlanePaysForWhatItMakesAndNothingElse) {
  for (const TCmapFixture& f : EveryPlaneCmapFixtures()) {
    SCOPED_TRACE(f.Name);
    const std::string file = AnchorClassesFontWithCmap(f.Subtables);
    const auto characters = [](TFontContainer& aFont) -> int64_t { return aFont.Characters().Count(); };
    const TOutcome alone = ImportFile(CmapAloneFont(f.Subtables), characters);
    ASSERT_FALSE(alone.Refused) << alone.Refusal;
    EXPECT_EQ(alone.Held, f.RefusedByItsOwnMemory ? 5 : 0x110000);
    const TOutcome counted = ImportFile(file, characters);
    // Refused naming the anchor classes' steps, the work past the cmap's
    // what the file's size allows.
    EXPECT_TRUE(counted.Refusal.starts_with("The font needs more ")) << counted.Refusal;
    EXPECT_TRUE(counted.Refusal.ends_with("than its size allows (anchor classes)") ||
                counted.Refusal.ends_with("than its size allows (anchor layers)") ||
                counted.Refusal.ends_with("than its size allows (layout objects)"))
        << counted.Refusal;
    EXPECT_LE(counted.Units, alone.Units + TWorkMeter::BudgetFor(counted.FileBytes) + 64 * 1024);
    if (!f.RefusedByItsOwnMemory) continue;
    EXPECT_NE(counted.Refusal.find("more memory"), std::string::npos) << counted.Refusal;
    EXPECT_LE(counted.Memory, alone.Memory + TWorkMeter::MemoryFor(counted.FileBytes) + (1 << 20));
  }
}

// The characters a cmap maps are work of their own beyond the mappings
// read: the import finds each in the map, makes it and places it in its
// glyph's code points; the save makes a mapping of it in each record's
// subtable. The meter sees each character, also where a group of twelve
// bytes makes thousands.
TEST(SharedStructureWork, TheCharactersOfACmapAreCountedByTheImportAndTheSave) {
  const int32_t characters = 4096;
  TMemoryStream stream;
  stream.WriteBuffer(FontWithTable("cmap", CmapOf(OverlappingGroups(13, 1, characters), 3, 10)));
  stream.SetPosition(0);
  TFontContainer font;
  {
    const TWorkMeter counting(TWorkMeter::Unbounded());
    TOpenTypeImporter(font).ImportFromStream(stream, TImportContext::Normal);
    ASSERT_EQ(font.Characters().Count(), characters);
    // A mapping read and a character made, each.
    EXPECT_GE(counting.CountOf(wkIndexEntry, TWorkStep::CmapMappings), 2 * characters);
  }
  const TWorkMeter counting(TWorkMeter::Unbounded());
  SavedFont(font);
  EXPECT_GE(counting.CountOf(wkIndexEntry, TWorkStep::CmapMappings), characters);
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
