// The spacing of fonts generated from completed template pages, and the
// kerning Add Kerning gives them, against the values recorded from the
// straightforward measurement: every faster way of measuring must keep
// each side bearing, class and kern value exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/kerning/optical_kerning_thread.h"
#include "platform/image_codecs.h"
#include "platform/image_test_support.h"
#include "runtime/threads/main_thread_queue.h"
#include "support/font_data_fixture.h"
#include "templates/built_in_templates.h"
#include "templates/font_finishing.h"
#include "templates/metrics/optical_metrics.h"
#include "templates/support/generation_run.h"
#include "templates/support/result_fixture.h"
#include "templates/tracing_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Every page of the template written with its letters (DejaVu Sans), a hook
// across the signature span, scanned with the generator's distortion.
std::vector<std::string> WriteCompletedPages(const TFontTemplate& aTemplate, test_support::TTempFolder& aFolder) {
  std::vector<std::string> files;
  for (int32_t page = 1; page <= aTemplate.NumPages(); ++page) {
    test_support::TTemplatePageGenerator generator(aTemplate, page, 150);
    const int32_t signatureRow = aTemplate.TableRows - 1;
    for (int32_t row = 0; row < aTemplate.TableRows; ++row)
      for (int32_t column = 0; column < aTemplate.TableColumns; ++column) {
        const int32_t part = aTemplate.PartOfSignature(page, column, row);
        if (part == 0) generator.AddShape(column, signatureRow, test_support::TShapeKind::Hook);
        if (part >= 0) continue;
        const int32_t codepoint = TemplateCellCodepoint(aTemplate, page, column, row);
        if (codepoint >= 0) generator.AddLetter(column, row, codepoint);
      }
    const TBitmap32 scan = test_support::TTemplatePageGenerator::Distort(
        generator.Render(), test_support::TScanDistortion::FromSeed(static_cast<uint32_t>(6 + page)));
    files.push_back(aFolder.File("page" + std::to_string(page) + ".png"));
    WriteFileBytes(files.back(), EncodePng(scan));
  }
  return files;
}

// One line per glyph: name, code point, advance, bearings, outline digest.
void AddGlyphLines(TFontContainer& aFont, std::vector<std::string>& aLines) {
  for (int32_t i = 0; i < aFont.GlyphCount(); ++i) {
    TGlyphContainer* glyph = aFont.Glyph(i);
    TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster();
    TOutlineContours contours;
    layer->Outline().ConvertToSimple(contours);
    test_support::TContourDigest digest;
    digest.Add(contours);
    aLines.push_back("glyph " + glyph->Name() + " " + std::to_string(glyph->FirstCodePoint()) + " aw " +
                     std::to_string(layer->Metrics().IntValueAW()) + " lsb " +
                     std::to_string(layer->Metrics().IntValueLSB()) + " rsb " +
                     std::to_string(layer->Metrics().IntValueRSB()) + " outline " + digest.Text());
  }
}

// Add Kerning as the kerning command runs it, with the generation's
// spacing factor and a trim of 5.
void AddKerningLines(TFontContainer& aFont, std::vector<std::string>& aLines) {
  TOpticalMetrics engine(&aFont, aFont.FontMasters().DefaultMaster());
  engine.SetUpemPerc(kGenerationUpemPerc);
  engine.SetFaultFactor1(kGenerationFaultFactor1);
  engine.Figures = 0;
  engine.TrimValue = 5;
  TOpenTypeFeatureSet& set = aFont.GetFeatureSet();
  auto* lookup = static_cast<TGPOSPairLookup*>(set.AddLookup(2));
  lookup->AddSubTable();
  lookup->SetName("latn_kern");
  auto thread = CreateThreadEx<TOpticalKerningThread>();
  thread->Lookup = lookup;
  thread->OpticalMetrics = &engine;
  TProgressThreadState state = TProgressThreadState::tfBusy;
  bool finished = false;
  thread->SetOnFinished([&](TObjectEx*, TProgressThreadState aState, const std::string&) {
    finished = true;
    state = aState;
  });
  thread->Start();
  // Bounded by the finishing event, not by time.
  while (!finished) CheckSynchronize(10);
  ASSERT_TRUE(thread->WaitFor(5000));
  ASSERT_EQ(state, TProgressThreadState::tfCompleted);

  for (int32_t i = 0; i < set.GlyphClasses().ItemCount(); ++i) {
    const TGlyphClass* glyphClass = set.GlyphClasses().GetItem(i);
    std::string line = "class " + glyphClass->Name() + ":";
    for (int32_t k = 0; k < glyphClass->Glyphs().Count(); ++k) line += " " + glyphClass->Glyphs().Items(k)->Name();
    aLines.push_back(line);
  }
  for (int32_t s = 0; s < lookup->SubTables().Count(); ++s) {
    const auto* sub = static_cast<const TGPOSPairLookupSub*>(lookup->SubTables().Items(s));
    for (int32_t i = 0; i < sub->Items().Count(); ++i) {
      const TGPOSPair& rule = sub->Items().Items(i);
      aLines.push_back("pair " + rule.ClassFirst()->Name() + " " + rule.ClassSecond()->Name() + " " +
                       std::to_string(rule.LayersFirst().DefaultMaster()->Value().XAdvance()));
    }
  }
}

// The Unicode data the program loads at start: the metrics and the
// kerning sort letters by script and category.
class GeneratedFontSpacing : public ::testing::TestWithParam<int32_t> {
 protected:
  static void SetUpTestSuite() { testing_support::EnsureFontData(); }
  static void TearDownTestSuite() { testing_support::ReleaseFontData(); }
};

TEST_P(GeneratedFontSpacing, BearingsClassesAndKernValuesStayAsRecorded) {
  if (!std::filesystem::exists(tracing_test::DejaVuSansPath())) FAIL() << "fonts-dejavu-core is needed";
  const std::unique_ptr<TFontTemplate> t = CreateBuiltInTemplate(GetParam());
  test_support::TTempFolder folder;
  const std::vector<std::string> files = WriteCompletedPages(*t, folder);
  TFontContainer font;
  font.Init(false, 0);
  const test_support::TGenerationEvents events = test_support::RunGeneration(font, *t, nullptr, files);
  ASSERT_EQ(events.Finished, 1);
  ASSERT_TRUE(events.Errors.empty()) << events.Errors.front().Message;
  // Most cells hold a letter: a font, not a handful of glyphs.
  ASSERT_GT(font.GlyphCount(), 90 * t->NumPages());

  std::vector<std::string> lines;
  AddGlyphLines(font, lines);
  AddKerningLines(font, lines);
  test_support::ExpectMatchesResultFixture("generated_spacing_" + std::to_string(t->NumPages()) + "_pages.txt",
                                           lines);
}

// "Basic Character Set" (one page) and "Basic and Extended Characters"
// (two pages).
INSTANTIATE_TEST_SUITE_P(Templates, GeneratedFontSpacing, ::testing::Values(0, 1));

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
