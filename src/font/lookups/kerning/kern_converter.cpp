#include "font/lookups/kerning/kern_converter.h"

#include <memory>

#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/gpos/single_pos.h"
#include "font/variation/font_masters.h"

namespace quillane {

TAbstractKernConverter::TAbstractKernConverter(TOpenTypeFeatureSet* aFeatureSet)
    : fFeatureSet(aFeatureSet), fFontContainer(aFeatureSet->FontContainer()) {}

void TAbstractKernConverter::Convert() {
  ConvertLookups();
  AfterConvert();
}

void TAbstractKernConverter::ConvertLookups() {
  auto& lookups = fFeatureSet->Lookups();
  for (int32_t i = 0; i < lookups.Count(); ++i) {
    TAbstractFeatureSetLookup& lookup = *lookups.Items(i);
    if (lookup.LookupKind() == 1)
      ConvertSingleLookup(lookup);
    else if (lookup.LookupKind() == 2)
      ConvertPairLookup(lookup);
    else
      continue;
    lookup.SortItems();
  }
}

void TAbstractKernConverter::ConvertPairLookup(TAbstractFeatureSetLookup& aLookup) {
  for (int32_t i = 0; i < aLookup.SubTables().Count(); ++i)
    ConvertPairLookupSub(static_cast<TGPOSPairLookupSub&>(*aLookup.SubTables().Items(i)));
}

void TAbstractKernConverter::ConvertSingleLookup(TAbstractFeatureSetLookup& aLookup) {
  for (int32_t i = 0; i < aLookup.SubTables().Count(); ++i)
    ConvertSingleLookupSub(static_cast<TGPOSSingleLookupSub&>(*aLookup.SubTables().Items(i)));
}

void TAdvancedSingleToClassKernConverter::ConvertSingleLookupSub(TGPOSSingleLookupSub& aSubTable) {
  // The rules by default-master value, rows in order of their first rule.
  struct TRow {
    const TOTGPOSValue* Value;
    std::vector<TGPOSSingle*> Entries;
  };
  std::vector<TRow> rows;
  TGPOSSingleList& rules = aSubTable.Items();
  for (int32_t i = 0; i < rules.Count(); ++i) {
    TGPOSSingle& rule = rules.Items(i);
    const TGPOSValueLayerMasterPrimary* layer = rule.Layers().DefaultMaster();
    if (layer == nullptr || rule.GlyphClass() == nullptr) continue;
    TRow* row = nullptr;
    for (TRow& candidate : rows)
      if (candidate.Value->Matches(&layer->Value())) {
        row = &candidate;
        break;
      }
    if (row == nullptr) row = &rows.emplace_back(TRow{&layer->Value(), {}});
    row->Entries.push_back(&rule);
  }

  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  TFontMaster* defaultMaster = FontContainer()->FontMasters().DefaultMaster();
  for (TRow& row : rows) {
    if (row.Entries.size() < 4) continue;
    auto collected = std::make_unique<TGlyphClass>(FeatureSet(), gcsAuto);
    for (TGPOSSingle* rule : row.Entries) collected->Glyphs().Add(rule->GlyphClass()->PrimaryGlyph());
    TGlyphClass* glyphClass = nullptr;
    if (!classes.FindByClass(*collected, glyphClass)) {
      glyphClass = collected.get();
      classes.Add(collected.release());
      classes.CreateUniqueAutoClassName(*glyphClass, "SingleClass");
    }
    TGPOSSingle& converted = aSubTable.AddRule(glyphClass);
    // The row's value belongs to one of the rules deleted below.
    converted.Layers().AddMaster(defaultMaster).Value().Assign(*row.Value);
    for (TGPOSSingle* rule : row.Entries)
      for (int32_t i = 0; i < rules.Count(); ++i)
        if (&rules.Items(i) == rule) {
          rules.Delete(i);
          break;
        }
  }
}

}  // namespace quillane
