// The rows of the shared structure test for the layout tables: a GSUB or
// GPOS read into the layout model of the test font (the reader's own
// operation), in which one coverage, class definition, anchor, rule, lookup,
// mark array, Script, LangSys or Feature table is reached many ways.
// What the model holds is counted from it: rules, records, references,
// class glyphs, anchors and value layers.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/context/context_base.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/features.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/model/lookup.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/io/feature_set_reader.h"
#include "font/variation/item_variation_store.h"
#include "font/variation/variation_axis.h"
#include "data_sharing_fixtures.h"
#include "layout_sharing_fixtures.h"
#include "rtl/work_meter.h"
#include "shared_structure_cases.h"
#include "test_font.h"

namespace quillane {
namespace sharing_cases {

std::vector<TSharingCase> LayoutSharingCases() {
  using namespace layout_fixtures;
  // The reading of a layout table, its font and what the model holds (the
  // file's helpers are this local class's: the function is its only name).
  struct TLayoutRead {
    // The test font with empty glyphs after its own up to aLastGlyph.
    static std::unique_ptr<TFontContainer> FontOfGlyphs(int aLastGlyph) {
      auto font = std::make_unique<TFontContainer>();
      test_font::MakeTestFont(*font);
      font->BeginUpdate();
      for (int32_t i = font->GlyphCount(); i <= aLastGlyph; ++i)
        test_font::AddGlyph(*font, "g" + std::to_string(i), 0xE000 + i, 500);
      font->EndUpdate(false);
      return font;
    }

    // What the layout model holds: the rules of every subtable (each
    // reference and lookup record of a context rule, each value layer of a
    // pair rule), the glyphs of every class, every anchor set of a glyph,
    // and every reference from a language system to a feature and from a
    // feature to a lookup.
    static int64_t LayoutElements(TFontContainer& aFont) {
      TOpenTypeFeatureSet& layout = aFont.GetFeatureSet();
      int64_t held = 0;
      for (TAbstractFeatureSetLookup* lookup : layout.Lookups())
        for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables()) {
          if (const auto* context = dynamic_cast<const TAbstractContextBaseLookupSub*>(sub)) {
            for (int32_t r = 0; r < context->Rules().Count(); ++r) {
              const TContextRule& rule = context->Rules().Items(r);
              held += 1 + rule.BackTrack().Count() + rule.Input().Count() + rule.LookAhead().Count() +
                      rule.SubstTables().Count();
            }
          } else if (auto* pairs = dynamic_cast<TGPOSPairLookupSub*>(sub)) {
            for (int32_t i = 0; i < pairs->Items().Count(); ++i)
              held += 1 + pairs->Items().Items(i).LayersFirst().Count() +
                      pairs->Items().Items(i).LayersSecond().Count();
          } else {
            held += std::max(sub->ItemCount(), sub->FullItemCount());
          }
        }
      for (int32_t i = 0; i < layout.GlyphClasses().ItemCount(); ++i)
        held += layout.GlyphClasses().GetItem(i)->Glyphs().Count();
      for (int32_t g = 0; g < aFont.GlyphCount(); ++g) {
        TVarAnchorSetList* sets = nullptr;
        if (layout.Anchors().FindByGlyph(aFont.Glyph(g), sets)) held += sets->Count();
      }
      for (const TOpenTypeFeatureScript* script : layout.Scripts())
        for (const TOpenTypeFeatureLanguage* language : script->AllLanguages()) held += language->Features().Count();
      for (const TOpenTypeFeature* feature : layout.Features()) held += feature->Lookups().Count();
      return held;
    }

    // aTable read as aTag ("GSUB" or "GPOS") into the layout of the test
    // font with glyphs up to aLastGlyph, under a counting meter (the reader
    // opens its own bounded one inside it, which may refuse). With aStore,
    // the font has a weight axis and that item variation store (read
    // before, as the importer reads GDEF's; its bytes count in the file's).
    // With aSaved, the table is read outside the meter and the font saved
    // under it. With aMetricsVary, the font has a master at the axis's end
    // whose ascender is its own: the masters' metrics vary.
    static TOutcome Table(const std::string& aTag, const std::string& aTable, int aLastGlyph,
                          const std::string& aStore = {}, bool aSaved = false, bool aMetricsVary = false) {
      const std::unique_ptr<TFontContainer> font = FontOfGlyphs(aLastGlyph);
      TOutcome outcome;
      outcome.FileBytes = static_cast<int64_t>(aTable.size() + aStore.size());
      // The store's reading is counted with the table's (the saved font's
      // is not: it is read outside, as the table is).
      std::optional<TWorkMeter> storeWork;
      if (!aSaved) storeWork.emplace(TWorkMeter::Unbounded());
      if (!aStore.empty()) {
        TVariationAxis& axis = font->AddVariationAxis(-1, false);
        axis.InitByTag("wght");
        axis.minValue = 400;
        axis.defaultValue = 400;
        axis.maxValue = 700;
        TMemoryStream store;
        store.WriteBuffer(aStore);
        store.SetPosition(0);
        font->ItemVariationStore().LoadFromStream(store, 1);
        if (aMetricsVary) {
          TVarTuple end;
          end.AddRange({1.0});
          TFontMaster& master = font->FontMasters().ForceMaster(end, false);
          master.MetricsEx().SetAscender(font->FontMasters().DefaultMaster()->MetricsEx().Ascender() + 100);
        }
      }
      TOpenTypeFeatureSet& layout = font->GetFeatureSet();
      TMemoryStream stream;
      stream.WriteBuffer(aTable);
      stream.SetPosition(0);
      const auto read = [&] {
        if (aTag == "GSUB")
          TGSUBOpenTypeFeatureSetReader(&layout).LoadFromStream(stream);
        else
          TGPOSOpenTypeFeatureSetReader(&layout).LoadFromStream(stream);
      };
      if (aSaved) {
        read();
        outcome.Held = LayoutElements(*font);
      }
      std::optional<TWorkMeter> savedWork;
      if (aSaved) savedWork.emplace(TWorkMeter::Unbounded());
      const TWorkMeter& work = aSaved ? *savedWork : *storeWork;
      try {
        if (aSaved)
          sharing_fixtures::SavedFont(*font);
        else
          read();
      } catch (const EWorkBudgetSpent&) {
        outcome.Refused = true;
      }
      TakeCounts(outcome, work);
      if (!outcome.Refused && !aSaved) outcome.Held = LayoutElements(*font);
      return outcome;
    }
  };
  using Read = TLayoutRead;
  constexpr TStep kRecords{wkIndexEntry, TWorkStep::ContextLookupRecords};
  constexpr TStep kCoverage{wkIndexEntry, TWorkStep::CoverageTables};
  constexpr TStep kClasses{wkIndexEntry, TWorkStep::ClassDefinitions};
  constexpr TStep kLayoutRecords{wkIndexEntry, TWorkStep::LayoutRecords};
  constexpr TStep kDevices{wkVisit, TWorkStep::DeviceRegions};
  const auto atLeastSize = [](const TOutcome&, int aSize) { return int64_t{aSize}; };
  const auto twicePerSize = [](const TOutcome&, int aSize) { return int64_t{2} * aSize; };
  return {
      {"context lookup records calling one lookup", {16, 32, 64},
       [](int n) { return Read::Table("GSUB", ContextRecordsCallingOneLookupGSUB(n, n), n); }, kRecords, atLeastSize},
      {"chained context lookup records calling one lookup", {16, 32, 64},
       [](int n) { return Read::Table("GSUB", ChainRecordsCallingOneLookupGSUB(n, n), n); }, kRecords, atLeastSize},
      // Each rule offset makes a rule of its own, as the file declares.
      {"chained context rule offsets to one rule", {8, 16, 32},
       [](int n) { return Read::Table("GSUB", ChainRulesSharingOneRuleGSUB(n, n), n); }, kRecords, atLeastSize, true},
      {"chained context coverages, one coverage", {16, 32, 64},
       [](int n) { return Read::Table("GSUB", CoverageSharedInAChainGSUB(n, n), n); }, kCoverage, atLeastSize},
      // A range of a few bytes declares its glyphs: the coverage's entries
      // follow them, read once.
      {"chained context coverages, one coverage of one range", {16, 64, 256},
       [](int n) { return Read::Table("GSUB", CoverageSharedInAChainGSUB(n, n, true), n); }, kCoverage, atLeastSize,
       true},
      // Each subtable makes its rule of every glyph, as the file declares.
      // Each subtable is a model object of its own (besides its rules).
      {"Coverage shared by subtables", {8, 16, 32},
       [](int n) { return Read::Table("GPOS", CoverageSharedBySubtablesGPOS(n, n), n); }, kCoverage, atLeastSize,
       true, {{{wkObject, TWorkStep::LayoutObjects}, atLeastSize}}},
      // Each subtable's rules are sorted as the font is written: a key a
      // rule, made once for the sort (two sorts a list), not in each of
      // its comparisons.
      {"Coverage shared by subtables, saved", {8, 16, 32},
       [](int n) { return Read::Table("GPOS", CoverageSharedBySubtablesGPOS(n, n), n, {}, true); },
       {wkIndexEntry, TWorkStep::PositioningRules}, [](const TOutcome&, int n) { return int64_t{n} * n; }, true,
       {{{wkIndexEntry, TWorkStep::PositioningRules}, [](const TOutcome&, int n) { return int64_t{n} * n; },
         [](const TOutcome&, int n) { return int64_t{2} * n * n; }}}},
      // Each covered glyph makes its rule of the shared sequence; the rules
      // are sorted as the font is written, a key a rule made once for the
      // sort (two sorts), not in each of its comparisons.
      {"Sequence shared by coverage entries, saved", {16, 64, 256},
       [](int n) { return Read::Table("GSUB", SequenceSharedByCoverageGSUB(n, 8), n, {}, true); },
       {wkIndexEntry, TWorkStep::SubstitutionRules}, atLeastSize, false,
       {{{wkIndexEntry, TWorkStep::SubstitutionRules}, atLeastSize, [](const TOutcome&, int n) { return int64_t{2} * n; }}}},
      {"ClassDef shared by subtables", {4, 16, 64},
       [](int n) { return Read::Table("GPOS", ClassDefSharedBySubtablesGPOS(n, n), n); }, kClasses, atLeastSize},
      // Each class pair subtable written finds the rule of every cell from
      // its classes, each class and each rule once.
      {"ClassDef shared by subtables, saved", {4, 16, 64},
       [](int n) { return Read::Table("GPOS", ClassDefSharedBySubtablesGPOS(n, n), n, {}, true); },
       {wkIndexEntry, TWorkStep::PairClasses}, atLeastSize, false,
       {{{wkVisit, TWorkStep::PairClasses}, atLeastSize}, {{wkIndexEntry, TWorkStep::PositioningRules}, atLeastSize}}},
      {"chained context ClassDef shared by subtables", {4, 16, 64},
       [](int n) { return Read::Table("GSUB", ClassDefSharedByChainSubtablesGSUB(n, n), n); }, kClasses,
       atLeastSize},
      {"chained context ClassDef of one range shared by subtables", {4, 16, 64},
       [](int n) { return Read::Table("GSUB", ClassDefSharedByChainSubtablesGSUB(n, n, true), n); }, kClasses,
       atLeastSize},
      {"Anchor shared by base records", {8, 16, 32},
       [](int n) { return Read::Table("GPOS", AnchorSharedByBaseRecordsGPOS(n, n), n + 1); }, kCoverage, atLeastSize},
      // Each of the two bases holds a set of anchors a class, each found
      // once as it is made; past 8 sets a glyph's are found by an index,
      // made once (9 entries) and kept up to date as sets are added.
      {"Anchor shared by the classes of base records", {16, 64, 256},
       [](int n) { return Read::Table("GPOS", AnchorSharedByBaseRecordsGPOS(2, n), 3); }, {wkVisit, TWorkStep::AnchorSets},
       twicePerSize, false, {{{wkIndexEntry, TWorkStep::AnchorSets}, [](const TOutcome&, int) { return int64_t{2} * 9; }}}},
      // The anchor varies over the store's regions: each base's anchor
      // takes a layer at each region's master, found as it is made by an
      // index past 8 layers, made once and kept up to date.
      {"Variable anchor shared by base records", {16, 64, 256},
       [](int n) {
         return Read::Table("GPOS", AnchorSharedByBaseRecordsGPOS(2, 1, true), 3,
                            sharing_fixtures::SharedVarData(1, 1, n));
       },
       {wkObject, TWorkStep::AnchorLayers}, twicePerSize, false,
       {{{wkVisit, TWorkStep::AnchorLayers}, twicePerSize},
        {{wkIndexEntry, TWorkStep::AnchorLayers}, [](const TOutcome&, int) { return int64_t{2} * 9; }}}},
      {"MarkArray and BaseArray shared by subtables", {8, 16, 32},
       [](int n) { return Read::Table("GPOS", MarkArraysSharedBySubtablesGPOS(n, n), n + 1); }, kCoverage,
       atLeastSize, true},
      {"Script and LangSys tables shared by their records", {8, 16, 32},
       [](int n) { return Read::Table("GPOS", SharedRecordsGPOS(n, n, {0}, 1, false, {0}), 1); }, kLayoutRecords,
       atLeastSize, true},
      {"Feature table shared by feature records", {8, 16, 32},
       [](int n) {
         return Read::Table("GPOS", SharedRecordsGPOS(1, 1, Indices(n, 0, 1), n, true, Indices(n, 0, 1), n),
                            1);
       },
       kLayoutRecords, atLeastSize, true},
      // Every cell reads the shared device; most cells make no rule (their
      // first class holds no glyph), yet the masters of its regions are
      // made as for any cell. The store has a region per first class: the
      // device's regions are looked at once. (From 32 regions: below 17, the
      // regions are searched in a list, as the square of the regions.)
      {"VariationIndex shared by pair cells", {32, 128, 512},
       [](int n) {
         return Read::Table("GPOS", DeviceSharedByPairCellsGPOS(n), 2, sharing_fixtures::SharedVarData(1, 1, n));
       },
       kDevices, atLeastSize, false,
       // Each region of the store is an object and three tuples, and a
       // master at its peak. The places (the default's and the peaks) are
       // indexed twice, the device's regions gathered and their masters
       // found, once for all the cells that name it.
       {{{wkObject, TWorkStep::VariationRegions}, [](const TOutcome&, int n) { return int64_t{4} * n; }},
        {{wkObject, TWorkStep::FontMasters}, atLeastSize},
        {{wkIndexEntry, TWorkStep::SearchesOfPlaces}, [](const TOutcome&, int n) { return HashedPlaces(n + 1); },
         [](const TOutcome&, int n) { return 2 * HashedPlaces(n + 1); }},
        {{wkVisit, TWorkStep::SearchesOfPlaces}, atLeastSize}}},
      // The same where the masters' metrics vary: each master made on the
      // axis asks whether the interpolation of the metrics holds a master
      // off the axes (which a new one on an axis would change), a walk of
      // the masters it was prepared over, which stay the default and the
      // axis's end.
      {"VariationIndex shared by pair cells, the masters' metrics varying", {32, 128, 512},
       [](int n) {
         return Read::Table("GPOS", DeviceSharedByPairCellsGPOS(n), 2, sharing_fixtures::SharedVarData(1, 1, n), false,
                            true);
       },
       {wkVisit, TWorkStep::FontMasters}, atLeastSize, false, {{{wkObject, TWorkStep::FontMasters}, atLeastSize}}},
      // Each lookup record makes a lookup of its own; the save writes the
      // first and finds each other one the same as it, a comparison each.
      {"Lookup table shared by lookup records, saved", {16, 64, 256},
       [](int n) { return Read::Table("GPOS", SharedRecordsGPOS(1, 1, {0}, 1, false, Indices(n, 0, 1), n), 1, {}, true); },
       {wkCompare, TWorkStep::LookupComparisons}, [](const TOutcome&, int n) { return int64_t{n} - 1; }},
      // Each script keeps the default language system alone; the save
      // finds each one's LangSys table and Script table the same as the
      // first script's, a comparison each.
      {"Script table of a default language system shared by script records, saved", {16, 64, 256},
       [](int n) { return Read::Table("GPOS", ScriptTableSharedByScriptRecordsGPOS(n), 1, {}, true); },
       {wkCompare, TWorkStep::ScriptListTables}, [](const TOutcome&, int n) { return 2 * (int64_t{n} - 1); }},
      // Each covered glyph makes its ligature of the shared set; the save
      // finds each glyph's set the same as the first glyph's, a comparison
      // each.
      {"LigatureSet shared by coverage entries, saved", {16, 64, 256},
       [](int n) { return Read::Table("GSUB", LigatureSetSharedByCoverageGSUB(n), n + 1, {}, true); },
       {wkCompare, TWorkStep::TableComparisons}, [](const TOutcome&, int n) { return int64_t{n} - 1; }},
      // Each value takes a layer at each of the device's 16 regions.
      {"Device table shared by subtables", {16, 64, 256},
       [](int n) {
         return Read::Table("GPOS", DeviceSharedBySubtablesGPOS(n), 2, sharing_fixtures::SharedVarData(1, 1, 16));
       },
       kDevices, [](const TOutcome&, int n) { return int64_t{16} * n; }},
  };
}

}  // namespace sharing_cases
}  // namespace quillane
