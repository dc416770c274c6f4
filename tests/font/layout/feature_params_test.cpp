// The feature parameters' names in a name table and the parameter bytes of
// the matching features.
#include "font/layout/model/feature_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/glyph/name_table.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/features.h"
#include "rtl/utf.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Holds a font, which owns the feature set, and a separate name list that starts empty. A test
// fills in parameters and names, adds features, then calls AddToName once and compares the bytes
// written to the features with the strings that landed in fNames.
class FeatureParamsNames : public ::testing::Test {
 protected:
  TOpenTypeFeatureSet& Set() { return fFont.GetFeatureSet(); }
  TOpenTypeFeature* Feature(const char* aTag) { return Set().AddFeature(FeatureTag(aTag)); }
  // The parameter bytes as 16-bit values (a trailing odd byte ignored).
  static std::vector<int32_t> Words(const TOpenTypeFeature& aFeature) {
    TMemoryStream& params = aFeature.FeatureParams();
    std::vector<int32_t> words;
    // High byte first, so the bytes 1, 2 read as 0x0102. The bound i + 1 < Size() keeps the second
    // read of a pair inside the stream.
    for (int64_t i = 0; i + 1 < params.Size(); i += 2)
      words.push_back((params.Memory()[i] << 8) | params.Memory()[i + 1]);
    return words;
  }
  // The Windows string of that language and id, "-" when missing.
  std::string Name(uint16_t aLanguage, uint16_t aNameId) const {
    // The platform list can be null when no string was added, so it is tested before use. A
    // missing list and a missing string both give "-".
    const TNamePlatformList* platform = fNames.GetNamePlatformList(3, 1);
    std::u16string text;
    if (!platform || !platform->GetNameStringEx(aLanguage, aNameId, text)) return "-";
    return Utf16ToUtf8(text);
  }
  void AddToName() { Set().FeatureParams().AddToName(fNames, Set().Features()); }

  TFontContainer fFont;
  TNameList fNames;
};

TEST_F(FeatureParamsNames, CharacterVariantsTakeIdsByRoleAndStylisticSetsOnlyWithAFeature) {
  // Items counts from zero: index 1 is the variant whose bytes end up in "cv02".
  TCharacterVariant& variant = Set().FeatureParams().OTLFFeatureParamCharacterVariants().Items(1);
  // The roles go in out of order and under two languages. Ids must follow the role, not the order
  // of adding (1, 3, 100, 101 become 256 to 259), and both languages of a role share one id.
  for (const uint16_t language : {0x409, 0x407})
    for (const int32_t role : {101, 3, 100, 1})
      variant.Names().AddName(language, role, std::to_string(language) + "/" + std::to_string(role));
  variant.Characters().Add(0x1F600);
  variant.Characters().Add(0x41);
  TOpenTypeFeature* cv02 = Feature("cv02");
  // A second feature with the same tag must get the same bytes without using up further ids; ss01
  // below would not get 260 otherwise.
  TOpenTypeFeature* cv02Again = Feature("cv02");
  // A variant whose feature exists but that has no names keeps its bytes.
  TOpenTypeFeature* cv03 = Feature("cv03");
  const uint8_t kept[] = {1, 2};
  cv03->FeatureParams().Write(kept, 2);
  TFeatureParamStylisticSets& sets = Set().FeatureParams().OTLFFeatureParamStylisticSets();
  // The second argument here is the number of the set as in its tag, counted from one: 5 belongs
  // to ss05 and 1 to ss01.
  sets.Names().AddName(0x409, 5, "no feature");
  sets.Names().AddName(0x409, 1, "Alternate a");
  TOpenTypeFeature* ss01 = Feature("ss01");
  AddToName();

  // Label 256, sample text 257, first parameter 258 (the second 259); the
  // characters U+1F600 and U+0041 as 24 bits each.
  const std::vector<int32_t> expected = {0, 256, 0, 257, 2, 258, 2, 0x01F6, 0x0000, 0x0041};
  // The words are format, label, tooltip (0, as no name has that role), sample text, parameter
  // count, first parameter and character count. The characters 01 F6 00 and 00 00 41 then straddle
  // the 16-bit words, and they keep the order of adding.
  EXPECT_EQ(Words(*cv02), expected);
  // Seven 16-bit fields make 14 bytes and two 24-bit characters 6 more. The size is tested on its
  // own because Words would hide an odd byte at the end.
  EXPECT_EQ(cv02->FeatureParams().Size(), 20);
  EXPECT_EQ(Words(*cv02Again), Words(*cv02));
  EXPECT_EQ(Name(0x409, 256), "1033/1");
  EXPECT_EQ(Name(0x407, 257), "1031/3");
  EXPECT_EQ(Name(0x409, 258), "1033/100");
  EXPECT_EQ(Name(0x407, 259), "1031/101");
  EXPECT_EQ(Words(*cv03), std::vector<int32_t>{0x0102});
  // ss05 has names but no feature: no id; ss01 takes the next one.
  EXPECT_EQ(Words(*ss01), (std::vector<int32_t>{0, 260}));
  EXPECT_EQ(Name(0x409, 260), "Alternate a");
  // Four ids for cv02 and one for ss01 take 256 to 260.
  EXPECT_EQ(fNames.GetNextAvailableFontSpecificNameId(), 261);
}

TEST_F(FeatureParamsNames, OpticalSize) {
  struct TCase {
    const char* Name;
    uint16_t DesignSize, Subfamily;
    bool WithName;
    // The words are design size, subfamily, name id, range start and range end.
    std::vector<int32_t> Expected;
    const char* NameAt256;
  };
  const TCase cases[] = {
      {"no design size: bytes kept", 0, 1, true, {0x0102}, "-"},
      {"no subfamily: no name, no range", 120, 0, true, {120, 0, 0, 0, 0}, "-"},
      {"subfamily without names: an id all the same", 100, 1, false, {100, 1, 256, 80, 140}, "-"},
      {"subfamily with a name", 100, 1, true, {100, 1, 256, 80, 140}, "Caption"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFontContainer font;
    TOpenTypeFeatureSet& set = font.GetFeatureSet();
    TFeatureParamOpticalSize& size = set.FeatureParams().OTLFFeatureParamOpticalSize();
    size.SetDesignSize(c.DesignSize);
    size.SetSubfamilyValue(c.Subfamily);
    // The range is set in every case, so the zeros expected without a subfamily come from the
    // writing and not from unset values.
    size.SetRangeStartAfter(80);
    size.SetRangeEndAt(140);
    if (c.WithName) size.Names().AddName(0x409, 0, "Caption");
    TOpenTypeFeature* feature = set.AddFeature(FeatureTag("size"));
    const uint8_t kept[] = {1, 2};
    // These bytes must survive when the design size is 0. In the other cases they must be
    // replaced, not appended to, or the words would begin with 0x0102.
    feature->FeatureParams().Write(kept, 2);
    TNameList names;
    set.FeatureParams().AddToName(names, set.Features());
    EXPECT_EQ(Words(*feature), c.Expected);
    std::u16string text;
    const TNamePlatformList* platform = names.GetNamePlatformList(3, 1);
    // An id in the bytes does not imply a string: the case without names writes 256 and still
    // finds "-" here.
    EXPECT_EQ(platform && platform->GetNameStringEx(0x409, 256, text) ? Utf16ToUtf8(text) : "-", c.NameAt256);
  }
}

TEST(FeatureParamsFromFont, CharacterVariantTablesStopAtTheEndOfTheStream) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    uint16_t Label, Sample, Parameters, FirstParameter;
    std::vector<int32_t> Characters;
  };
  // The whole table reads as format 0, label 256, tooltip 0, sample 257, two parameters from 258
  // and two 24-bit characters. In the second case the count claims 65535 characters but four bytes
  // remain: one character is read and the odd byte 7 dropped. In the third, the single byte left
  // for the tooltip yields 0, like the fields after it.
  const TCase cases[] = {
      {"whole",
       {0, 0, 1, 0, 0, 0, 1, 1, 0, 2, 1, 2, 0, 2, 0x01, 0xF6, 0x00, 0, 0, 0x41},
       256, 257, 2, 258, {0x1F600, 0x41}},
      {"a character count past the end",
       {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x41, 7},
       256, 0, 0, 0, {0x41}},
      {"cut after the label", {0, 0, 1, 0, 0}, 256, 0, 0, 0, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFeatureParamCharacterVariants variants;
    TBytesStream stream{TBytes(c.Bytes)};
    variants.LoadFeatureParamsFromStream(4, stream);
    const TCharacterVariant& variant = variants.Items(4);
    // Even a table cut short marks its variant as available, with the fields read so far.
    EXPECT_TRUE(variant.IsAvailable);
    EXPECT_EQ(variant.FeatUiLabelNameId, c.Label);
    EXPECT_EQ(variant.FeatUiTooltipNameId, 0);
    EXPECT_EQ(variant.SampleTextNameId, c.Sample);
    EXPECT_EQ(variant.NumberOfNamedParameters, c.Parameters);
    EXPECT_EQ(variant.FirstParamUiLabelNamedId, c.FirstParameter);
    EXPECT_EQ(variant.Characters().Items(), c.Characters);
  }
}

TEST(FeatureParamsFromFont, AVariantWithOnlyCharactersIsIncluded) {
  TFeatureParamCharacterVariants variants;
  variants.Items(0).Characters().Add(0x61);
  EXPECT_TRUE(variants.IncludesCharacterVariant(0));
  // Indices 1 and 98 are variants without content, while -1 and 99 lie outside cv01 to cv99. Both
  // kinds must answer false instead of failing.
  for (const int32_t index : {-1, 1, 98, 99}) EXPECT_FALSE(variants.IncludesCharacterVariant(index)) << index;
}

TEST(FeatureParamsFromFont, NamingRecordsGoToTheParametersThatNameThem) {
  TFeatureParams params;
  TCharacterVariant& variant = params.OTLFFeatureParamCharacterVariants().Items(0);
  variant.FeatUiLabelNameId = 256;
  variant.SampleTextNameId = 257;
  // Two parameters starting at 258 claim the ids 258 and 259, which become roles 100 and 101.
  variant.NumberOfNamedParameters = 2;
  variant.FirstParamUiLabelNamedId = 258;
  // The index counts from zero, so id 260 belongs to set number 3, as the names listed at the end
  // show.
  params.OTLFFeatureParamStylisticSets().Ids().Put(2, 260);
  TFeatureParamOpticalSize& size = params.OTLFFeatureParamOpticalSize();
  size.SetSubfamilyValue(3);
  size.SetUISubfamilyNameID(261);
  // Name id 0 matches the unset tooltip id and still names nothing.
  EXPECT_FALSE(params.ProcessNaming(0x409, 0, "none"));
  for (const int32_t id : {256, 257, 258, 259, 260, 261}) {
    EXPECT_TRUE(params.ProcessNaming(0x409, id, "en " + std::to_string(id))) << id;
    EXPECT_TRUE(params.ProcessNaming(0x407, id, "de " + std::to_string(id))) << id;
  }
  EXPECT_FALSE(params.ProcessNaming(0x409, 262, "beyond the parameters"));
  // A second string for a set's language and number is not kept.
  EXPECT_FALSE(params.ProcessNaming(0x409, 260, "again"));

  // Lists language/number=string in list order, so a comparison covers the order and any extra
  // entry as well as the strings.
  auto names = [](const TNameInfoList& aList) {
    std::string out;
    for (int32_t i = 0; i < aList.Count(); ++i)
      out += std::to_string(aList.Get(i).LanguageID) + "/" + std::to_string(aList.Get(i).NameID) + "=" +
             aList.Get(i).NameString + ";";
    return out;
  };
  EXPECT_EQ(names(variant.Names()),
            "1033/1=en 256;1031/1=de 256;1033/3=en 257;1031/3=de 257;"
            "1033/100=en 258;1031/100=de 258;1033/101=en 259;1031/101=de 259;");
  // The number stored is that of the set, not the name id 260, and the rejected "again" has left
  // the first string in place.
  EXPECT_EQ(names(params.OTLFFeatureParamStylisticSets().Names()), "1033/3=en 260;1031/3=de 260;");
  EXPECT_EQ(names(size.Names()), "1033/0=en 261;1031/0=de 261;");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
