// Our GSUB in a font of box glyphs, checked from outside: ots-sanitize
// passes it, ttx decodes it, hb-shape applies each substitution kind, and
// our reader reads back the rules we wrote.
#include <gtest/gtest.h>

#include <sstream>

#include "font/lookups/io/feature_set_reader.h"
#include "gsub_test_support.h"
#include "support/layout_check.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using gsub_test::Rules;
using gsub_test::TBytesVector;

// The box font's glyphs: the first ones of the fixture's.
constexpr size_t kBoxGlyphs = 21;

// Fill puts the rules into the fixture's own set and Dump prints whatever set it is given, so one
// text form serves for the set written and the set read back.
class GsubOutsideCheck : public gsub_test::GsubTest {
 protected:
  // The order of the NewSub calls matters: the loop at the end finds each lookup by its index and
  // pairs it with the feature tag at the same index.
  void Fill() {
    auto& liga = NewSub<TGSUBLigatureLookupSub>(14);
    AddRule(liga, {S("f"), S("f"), S("i")}, {S("f_f_i")});
    AddRule(liga, {S("f"), S("i")}, {S("f_i")});
    AddRule(liga, {S("f"), S("l")}, {S("f_l")});
    // Added last on purpose or not, this rule ends up second: saving sorts f f behind f f i and
    // ahead of f i.
    AddRule(liga, {S("f"), S("f")}, {S("f_f")});
    auto& smcp = NewSub<TGSUBSingleLookupSub>(11);
    AddRule(smcp, {C({"a", "b", "c"})}, {C({"a.sc", "b.sc", "c.sc"})});
    auto& salt = NewSub<TGSUBAlternateLookupSub>(13);
    AddRule(salt, {S("a")}, {S("a.alt1"), S("a.alt2")});
    auto& ccmp = NewSub<TGSUBMultipleLookupSub>(12);
    AddRule(ccmp, {S("i")}, {S("idotless"), S("dotaccent")});
    // A rule without output deletes its input, which is why "abi" shapes to "a idotless dotaccent"
    // below.
    AddRule(ccmp, {S("b")}, {});
    const char* const features[] = {"liga", "smcp", "salt", "ccmp"};
    for (int32_t i = 0; i < 4; ++i)
      Set().AddLookupToFeature(ScriptTag("latn"), FeatureTag(features[i]), Set().Lookups().Items(i), false);
  }
  // Every lookup's kind and rules, one line each; single substitutions as
  // their glyph pairs.
  static std::string Dump(const TOpenTypeFeatureSet& aSet) {
    std::string out;
    for (int32_t l = 0; l < aSet.Lookups().Count(); ++l) {
      const TAbstractFeatureSetLookup* lookup = aSet.Lookups().Items(l);
      out += std::to_string(lookup->LookupKind()) + ":";
      for (int32_t s = 0; s < lookup->SubTables().Count(); ++s) {
        // The unchecked cast holds for the simple substitution kinds 11 to 14 that Fill creates; a
        // set with other lookups must not be passed here.
        const auto* sub = static_cast<const TAbstractGSUBSimpleLookupSub*>(lookup->SubTables().Items(s));
        // Flat pairs give the same text whether the rules are kept as one class rule or as one
        // rule per glyph.
        if (const auto* single = dynamic_cast<const TGSUBSingleLookupSub*>(sub)) {
          TFlatItemList pairs;
          single->GetFlatList(pairs);
          for (int32_t i = 0; i < pairs.Count(); ++i)
            out += " " + pairs.Items(i).Left->Name() + ">" + pairs.Items(i).Right->Name();
        } else {
          out += " " + Rules(*sub);
        }
      }
      out += "\n";
    }
    return out;
  }
};

// The glyph names of an hb-shape line ("shape 0: a=500 b=500").
std::string Names(const std::string& aOutput, int32_t aShape) {
  // The colon in the prefix keeps shape 1 from matching shape 10.
  const std::string prefix = "shape " + std::to_string(aShape) + ": ";
  const size_t at = aOutput.find(prefix);
  // A shape without a line yields a word no expectation holds, so the comparison fails legibly
  // instead of substr throwing.
  if (at == std::string::npos) return "missing";
  // For "shape 0: a=500 b=500" the prefix has 9 characters and the line ends at 20, so 11 are
  // taken. On a last line without a newline the length is huge and substr cuts it at the end.
  std::istringstream line(aOutput.substr(at + prefix.size(), aOutput.find('\n', at) - at - prefix.size()));
  std::string out, item;
  while (line >> item) out += (out.empty() ? "" : " ") + item.substr(0, item.find('='));
  return out;
}

TEST_F(GsubOutsideCheck, BoxFontShapesEverySubstitutionKind) {
  Fill();
  TOpenTypeFeatureFontStream stream;
  Set().SaveToFontStream(stream);
  const TBytesVector gsub(stream.Memory(), stream.Memory() + stream.Size());

  testing_support::TLayoutCheckRequest request;
  // GSUB stores glyph ids, not names, so the box font must list its glyphs in the fixture's order.
  request.fGlyphs.assign(gsub_test::kGlyphNames.begin(), gsub_test::kGlyphNames.begin() + kBoxGlyphs);
  request.fAdvances.assign(kBoxGlyphs, 500);
  request.fAdvances[0] = 0;
  // Each glyph is mapped from the first letter of its name; space needs its own case, or it would
  // land on "s".
  for (const char* name : {"space", "a", "b", "c", "e", "f", "i", "l", "o"})
    request.fCmap[name == std::string("space") ? 32 : static_cast<uint32_t>(name[0])] = name;
  request.fTables["GSUB"] = gsub;
  // HarfBuzz applies liga and ccmp by default, so rows testing another feature switch them off:
  // with ccmp on, "abc" would lose its b. A salt value counts alternates from 1, and 3 is past the
  // two there are, so a stays.
  const struct {
    const char* text;
    const char* features;
    const char* glyphs;
  } shapes[] = {
      {"office fi fl ff", "liga,-ccmp", "o f_f_i c e space f_i space f_l space f_f"},
      {"abc", "smcp,-ccmp,-liga", "a.sc b.sc c.sc"},
      {"a", "salt,-ccmp", "a.alt1"},
      {"a", "salt=2,-ccmp", "a.alt2"},
      {"a", "salt=3,-ccmp", "a"},
      {"abi", "ccmp,-liga", "a idotless dotaccent"},
  };
  // The position in this list is the shape number that Names looks for.
  for (const auto& shape : shapes) request.fShapes.push_back({shape.text, shape.features});
  const std::string output = testing_support::RunLayoutCheck(request);
  EXPECT_NE(output.find("ots: ok\n"), std::string::npos) << output.substr(0, 400);
  for (size_t i = 0; i < std::size(shapes); ++i)
    EXPECT_EQ(Names(output, static_cast<int32_t>(i)), shapes[i].glyphs) << shapes[i].text << " " << shapes[i].features;
  // A ligature's components leave out the first glyph, so f_i is listed with "i" alone.
  const size_t fffi = output.find("glyph=\"f_f_i\"");
  const size_t fi = output.find("components=\"i\" glyph=\"f_i\"");
  ASSERT_NE(fffi, std::string::npos) << output.substr(output.find("--- ttx"), 3000);
  ASSERT_NE(fi, std::string::npos);
  EXPECT_LT(fffi, fi) << "f_f_i first in the LigatureSet of f";

  // Our reader reads the same rules back (the reader sorts them as the
  // writer's preparation did).
  TFontContainer readFont;
  readFont.FontMasters().AddDefault();
  // The names must be added in the same order as in the writing font, since the ids read from the
  // table become these glyphs.
  for (const std::string& name : gsub_test::kGlyphNames) readFont.AddGlyph()->SetName(name);
  TBytesStream in{TBytes(gsub)};
  TGSUBOpenTypeFeatureSetReader(&readFont.GetFeatureSet()).LoadFromStream(in);
  // Lookups keep their creation order while rules are sorted: b comes before i although Fill added
  // it after. The two blanks after "b ->" are its empty output.
  EXPECT_EQ(Dump(readFont.GetFeatureSet()),
            "14: f f i -> f_f_i | f f -> f_f | f i -> f_i | f l -> f_l\n"
            "11: a>a.sc b>b.sc c>c.sc\n"
            "13: a -> a.alt1 a.alt2\n"
            "12: b ->  | i -> idotless dotaccent\n");
  // Saving sorted the rules of the source set itself, so its dump now matches too.
  EXPECT_EQ(Dump(Set()), Dump(readFont.GetFeatureSet())) << "written as prepared";
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
