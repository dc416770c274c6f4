// The stored forms of the layout model: the project frame and its three
// generations, the older forms of the objects, the damaged forms, the undo
// data of a glyph deletion, of a master and of an axis, and the copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/import/open_type_importer.h"
#include "font/glyph/anchor_classes.h"
#include "font/glyph/anchor_layers.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/feature_splitter.h"
#include "font/layout/model/feature_variations.h"
#include "font/layout/model/features.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/model/lookup.h"
#include "font/layout/model/lookup_sub.h"
#include "font/lookups/gpos/mark_pos.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/gsub/gsub_ligature.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "font/variation/variation_axes.h"
#include "rtl/exception.h"
#include "rtl/streams.h"
#include "support/font_data_fixture.h"
#include "support/layout_check.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// The numbers go to AddLookup and choose the class of the subtables. They are stored values too:
// the hand-built version 4 body writes kPairKind straight into the stream, so a changed number
// would no longer match older projects.
constexpr int32_t kPairKind = 2;
constexpr int32_t kMarkKind = 3;
constexpr int32_t kSingleSubstKind = 11;
constexpr int32_t kLigatureKind = 14;

// .notdef, space, A, B, C and a weight axis from 0 to 1.
void MakeFont(TFontContainer& aFont) {
  // Init supplies .notdef and space as glyphs 0 and 1, so A, B and C get the ids 2, 3 and 4. The
  // tests use these ids as literals in AddGlyphByID, in hand-built streams and in fOther.Glyph(3).
  aFont.Init(false, 0);
  for (const char* name : {"A", "B", "C"}) aFont.AddGlyph()->SetName(name);
  TVariationAxis& axis = aFont.VariationAxes().AddVariationAxis(-1);
  axis.InitByTag("wght");
  // With the default at 0 and the maximum at 1, user values and normalized values are the same
  // number, so a condition given as 0.25 to 0.75 can be compared without conversion.
  axis.minValue = 0;
  axis.defaultValue = 0;
  axis.maxValue = 1;
  aFont.VariationAxes().RebuildIds();
}
std::string Bytes(TMemoryStream& aStream) {
  // The length is passed explicitly because the stored forms contain zero bytes, which would
  // otherwise end the string early. The result is a copy of the whole stream, whatever its current
  // position.
  return std::string(reinterpret_cast<const char*>(aStream.Memory()), static_cast<size_t>(aStream.Size()));
}

// Reading moves the stream: the position ends 4 bytes after aPosition. A caller that loads from
// the same stream afterwards has to rewind it first.
int32_t Int32At(TMemoryStream& aStream, int64_t aPosition) {
  aStream.SetPosition(aPosition);
  return ReadInt32(aStream);
}

// Two fonts with the same glyphs and the same axis. A model built in fSet can be stored and read
// into fOtherSet, where glyph ids and axis references mean the same, and the two sets can then be
// compared with EqualContent.
class FeatureSetProjectTest : public ::testing::Test {
 protected:
  FeatureSetProjectTest() {
    MakeFont(fFont);
    MakeFont(fOther);
  }

  // Looks in fFont, not in fOther, so glyphs of the second font have to be fetched from that font
  // by id. The pointer starts as null, so a name that sets nothing comes back as null.
  TGlyphContainer* Glyph(const char* aName) {
    TGlyphContainer* glyph = nullptr;
    fFont.GlyphByName(aName, glyph);
    return glyph;
  }

  // Every part of the model with content: anchors (a ligature's with a
  // NULL placeholder), classes with sub-classes, lookups of three kinds
  // with a filter class, DFLT and latn with 'TRK ', a variation record
  // and the three kinds of feature parameters.
  void MakeModel() {
    TOpenTypeFeatureSet& set = fSet;
    TAnchorClass* top = set.AnchorClasses().CreateClass("top");
    set.AnchorClasses().CreateClass("bottom");
    TOTGPOSAnchor& base = set.Anchors().ForceAnchor(Glyph("A"), top, false, 0, nullptr);
    base.SetXCoord(100);
    base.SetYCoord(700);
    set.Anchors().ForceAnchor(Glyph("B"), top, true, 0, nullptr).SetYCoord(-20);
    // Component 1 is forced without a component 0 before it. That gap is what produces the NULL
    // placeholder, which the stored form has to keep so that the anchor does not slide to the
    // first component.
    set.Anchors().ForceAnchor(Glyph("C"), top, false, 1, nullptr).SetXCoord(300);

    auto both = std::make_unique<TGlyphClass>(&set, gcsUser);
    both->SetName("AB");
    both->SetComment("letters");
    both->AddGlyphByID(2);
    both->AddGlyphByID(3);
    auto single = std::make_unique<TGlyphClass>(&set, gcsAuto);
    single->SetName("C1");
    single->AddGlyphByID(4);
    // The plain pointers are taken before the moves below, which hand ownership to the class list
    // and leave both unique_ptrs empty. They are needed afterwards for the sub-class and for the
    // filter class.
    TGlyphClass* ab = both.get();
    TGlyphClass* c1 = single.get();
    set.GlyphClasses().Add(std::move(both));
    set.GlyphClasses().Add(std::move(single));
    // AB stands at index 0 and refers to C1 at index 1, so a reader meets a class whose sub-class
    // comes later in the list.
    ab->SubClasses().Add(c1);

    TAbstractFeatureSetLookup* pair = set.AddLookup(kPairKind);
    pair->SetName("Kern");
    pair->SetComment("pairs");
    pair->SetFlags(0x0002);
    pair->SetFilterClass(c1);
    pair->AddSubTable("First");
    pair->AddSubTable("Second");
    TAbstractFeatureSetLookup* subst = set.AddLookup(kSingleSubstKind);
    subst->SetName("Alt");
    subst->AddSubTable();
    // This lookup stays without subtables, so the stored forms also cover an empty one.
    set.AddLookup(kLigatureKind)->SetName("Liga");

    TOpenTypeFeature* kern = set.AddFeature(FeatureTag("kern"));
    kern->SetName("Kerning");
    kern->Lookups().Add(pair);
    TOpenTypeFeature* ss01 = set.AddFeature(FeatureTag("ss01"));
    ss01->SetName("Set 1");
    ss01->Lookups().Add(subst);
    // Two 16-bit values make 4 bytes of raw parameters. The round trip test checks that size in
    // the second feature.
    WriteUInt16BE(ss01->FeatureParams(), 0);
    WriteUInt16BE(ss01->FeatureParams(), 256);
    // The third feature has the same tag as the first, so the two differ by name and position, not
    // by tag. Its lookups are added as Alt, Kern, the reverse of their order in the set, which
    // makes the order of references part of the content.
    TOpenTypeFeature* alternate = set.AddFeature(FeatureTag("kern"));
    alternate->SetName("Kerning bold");
    alternate->Lookups().Add(subst);
    alternate->Lookups().Add(pair);

    TOpenTypeFeatureScript* dflt = set.AddScript(ScriptTag("DFLT"));
    dflt->ForceLanguage(kDefaultLanguageTag)->Features().Add(kern);
    TOpenTypeFeatureScript* latn = set.AddScript(ScriptTag("latn"));
    latn->ForceLanguage(kDefaultLanguageTag)->Features().Add(kern);
    // The round trip test expects TRK at index 0 of Languages(), although the default language was
    // forced first: the default is not counted in that list.
    TOpenTypeFeatureLanguage* trk = latn->AddLanguage(LanguageTag("TRK "));
    trk->SetName("Turkish");
    trk->Features().Add(kern);
    trk->Features().Add(ss01);

    TOpenTypeFeatureVariation* record = set.Variations().AddVariation();
    // The condition covers the upper half of the weight axis. Within it the record replaces the
    // plain 'kern' feature by the alternate one.
    record->Conditions().AddConditionUser(&fFont.VariationAxes().Items(0), 0.5, 1);
    record->Substitutions().AddSubstitution(kern, alternate);

    TFeatureParams& params = set.FeatureParams();
    params.OTLFFeatureParamStylisticSets().AddNaming(1033, 1, "Alternate a");
    params.OTLFFeatureParamOpticalSize().SetDesignSize(100);
    params.OTLFFeatureParamOpticalSize().SetSubfamilyValue(3);
    params.OTLFFeatureParamOpticalSize().Names().AddName(1033, 0, "Fine Print");
    params.OTLFFeatureParamCharacterVariants().Items(0).Characters().Add(0x61);
  }

  // The order of the members matters: each font has to be built before the reference taken from
  // it. The constructor body fills the fonts after the references are bound, so the tests rely on
  // Init keeping the same feature set object.
  TFontContainer fFont;
  TOpenTypeFeatureSet& fSet = fFont.GetFeatureSet();
  TFontContainer fOther;
  TOpenTypeFeatureSet& fOtherSet = fOther.GetFeatureSet();
};

TEST_F(FeatureSetProjectTest, TheCurrentFormReadsBackToTheSameContent) {
  MakeModel();
  TMemoryStream stream;
  fSet.SaveToProjectStreamEx(stream);
  // The current form begins with its version, 12, and a table of eight 32-bit section offsets at
  // the bytes 4, 8 and so on up to 32.
  EXPECT_EQ(Int32At(stream, 0), 12);
  int32_t last = 0;
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t offset = Int32At(stream, 4 + 4 * i);
    // Each offset must be greater than the one before, so the sections follow one another in table
    // order and none of them shares its start with the next.
    EXPECT_GT(offset, last) << "section " << i;
    last = offset;
  }
  // The last Int32At call left the position at 36, behind the offset table, while the loader
  // expects to start at the version.
  stream.SetPosition(0);
  fOtherSet.LoadFromProjectStreamEx(stream);
  EXPECT_TRUE(fOtherSet.EqualContent(fSet));
  EXPECT_EQ(fOtherSet.Lookups().Items(0)->FilterClass()->Name(), "C1");
  EXPECT_EQ(fOtherSet.Lookups().Items(0)->SubTables().Items(1)->Name(), "Second");
  // Comparing pointers shows that the reference was resolved to the class object of the reading
  // set, not just to a class of the same name.
  EXPECT_EQ(fOtherSet.GlyphClasses().GetItem(0)->SubClasses().Items(0), fOtherSet.GlyphClasses().GetItem(1));
  EXPECT_EQ(fOtherSet.Scripts().Items(1)->Languages().Items(0)->Features().Items(1)->Name(), "Set 1");
  EXPECT_EQ(fOtherSet.Features().Items(1)->FeatureParams().Size(), 4);
  TMemoryStream again;
  // Storing the copy again and comparing bytes also catches a difference that EqualContent might
  // not look at.
  fOtherSet.SaveToProjectStreamEx(again);
  EXPECT_EQ(Bytes(again), Bytes(stream));
}

TEST_F(FeatureSetProjectTest, VersionElevenReadsToTheSameContentAlsoAfterACurrentRead) {
  MakeModel();
  TMemoryStream older;
  // SaveToProjectStream writes the body without a version in front, so the 11 is put there by
  // hand. This form has no offset table after the version.
  WriteInt32(older, 11);
  fSet.SaveToProjectStream(older);
  older.SetPosition(0);
  fOtherSet.LoadFromProjectStreamEx(older);
  EXPECT_TRUE(fOtherSet.EqualContent(fSet));

  TMemoryStream current;
  fSet.SaveToProjectStreamEx(current);
  TFontContainer third;
  MakeFont(third);
  current.SetPosition(0);
  third.GetFeatureSet().LoadFromProjectStreamEx(current);
  // The first load used the stream up, so it is rewound. The older form is now read over a set
  // that already has the whole model, and the result must equal the source: the read has to
  // replace the content, not add to it.
  older.SetPosition(0);
  third.GetFeatureSet().LoadFromProjectStreamEx(older);
  EXPECT_TRUE(third.GetFeatureSet().EqualContent(fSet));
}

TEST_F(FeatureSetProjectTest, UnknownVersionsAreRefusedAndLeaveTheSetAlone) {
  MakeModel();
  // One number below and one above the range that is read. The stream holds nothing but the
  // version, so the refusal has to come from that number alone. The message shows it as eight
  // hexadecimal digits, 14 as 0000000E.
  for (int32_t version : {1, 14}) {
    TMemoryStream stream;
    WriteInt32(stream, version);
    stream.SetPosition(0);
    try {
      fSet.LoadFromProjectStreamEx(stream);
      ADD_FAILURE() << "no exception for " << version;
    } catch (const EFeatureSetException& e) {
      EXPECT_EQ(e.Message(), version == 1 ? "Unsupported OpenType feature format 00000001"
                                          : "Unsupported OpenType feature format 0000000E");
    }
  }
  // The 3 lookups and 2 anchor classes of MakeModel are still there, so the version is checked
  // before the old content is cleared.
  EXPECT_EQ(fSet.Lookups().Count(), 3);
  EXPECT_EQ(fSet.AnchorClasses().Count(), 2);
}

TEST_F(FeatureSetProjectTest, EqualContentSeesTheOrderOfTheFeatures) {
  MakeModel();
  EXPECT_TRUE(fSet.EqualContent(fSet));
  TMemoryStream stream;
  fSet.SaveToProjectStreamEx(stream);
  stream.SetPosition(0);
  fOtherSet.LoadFromProjectStreamEx(stream);
  EXPECT_TRUE(fOtherSet.EqualContent(fSet));
  // The swap changes neither of the two features nor the references to them, only their places in
  // the list, and that alone must make the sets unequal.
  fOtherSet.Features().Exchange(0, 1);
  EXPECT_FALSE(fOtherSet.EqualContent(fSet));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Hand-built older forms.
class OlderFormTest : public FeatureSetProjectTest {
 protected:
  static void Text(TStream& aStream, const char* aText) { WriteUnicodeString(aStream, aText); }
  // A glyph class of the older forms.
  static void Class(TStream& aStream, const char* aName, TGlyphClassSource aSource, std::vector<int32_t> aGlyphs) {
    // Name, empty comment, source as a single byte, count, then the glyph ids. The count is taken
    // from the vector, because a wrong one would shift the fields that follow.
    Text(aStream, aName);
    Text(aStream, "");
    WriteUInt8(aStream, aSource);
    WriteInt32(aStream, static_cast<int32_t>(aGlyphs.size()));
    for (int32_t glyph : aGlyphs) WriteInt32(aStream, glyph);
  }
  // Version 4 up to the features: classes "one" (auto, one glyph), "user"
  // (user, one glyph) and "two"; a pair lookup with flags and no subtables;
  // a 'kern' feature on it; DFLT with the feature.
  static void Version4Body(TStream& aStream) {
    WriteInt32(aStream, 3);
    Class(aStream, "one", gcsAuto, {2});
    Class(aStream, "user", gcsUser, {3});
    Class(aStream, "two", gcsAuto, {2, 3});
    for (int32_t i = 0; i < 3; ++i) WriteInt32(aStream, 0);
    WriteInt32(aStream, 1);
    WriteInt32(aStream, kPairKind);
    Text(aStream, "Kern");
    Text(aStream, "");
    WriteUInt16(aStream, 0x0008);
    // The subtable count follows the flags directly: version 4 stores no filter class between
    // them, and the lookup must read back with a null one.
    WriteInt32(aStream, 0);
    WriteInt32(aStream, 1);
    Text(aStream, "Kerning");
    Text(aStream, "");
    WriteInt32(aStream, static_cast<int32_t>(FeatureTag("kern").Signature));
    WriteInt32(aStream, 1);
    // Index 0 is the pair lookup. The feature ends here, without the parameter size that later
    // versions store, so its parameters must read back empty.
    WriteInt32(aStream, 0);
    WriteInt32(aStream, 1);
    WriteInt32(aStream, static_cast<int32_t>(ScriptTag("DFLT").Signature));
    WriteInt32(aStream, 1);
    Text(aStream, "");
    Text(aStream, "");
    WriteInt32(aStream, 0);
    WriteInt32(aStream, 1);
    WriteInt32(aStream, 0);
    WriteInt32(aStream, 0);
  }
};

TEST_F(OlderFormTest, VersionFourMakesOneGlyphClassesSingle) {
  TMemoryStream stream;
  WriteInt32(stream, 4);
  Version4Body(stream);
  stream.SetPosition(0);
  fSet.LoadFromProjectStreamEx(stream);
  // Ending exactly at the end of the stream shows that each field was read in its proper width. A
  // field skipped or read too many would leave the position short or raise an error.
  EXPECT_EQ(stream.Position(), stream.Size());
  const TGlyphClassList& classes = fSet.GlyphClasses();
  ASSERT_EQ(classes.ItemCount(), 3);
  // A class turns single when it is automatic and has one glyph. "user" also has one glyph but
  // keeps its source, and "two" is automatic but has two glyphs, so it stays as it is.
  EXPECT_EQ(classes.GetItem(0)->Source(), gcsSingle);
  EXPECT_EQ(classes.GetItem(1)->Source(), gcsUser);
  EXPECT_EQ(classes.GetItem(2)->Source(), gcsAuto);
  ASSERT_EQ(fSet.Lookups().Count(), 1);
  EXPECT_EQ(fSet.Lookups().Items(0)->Flags(), 0x0008);
  EXPECT_EQ(fSet.Lookups().Items(0)->FilterClass(), nullptr);
  ASSERT_EQ(fSet.Features().Count(), 1);
  EXPECT_EQ(fSet.Features().Items(0)->Lookups().Items(0), fSet.Lookups().Items(0));
  EXPECT_EQ(fSet.Features().Items(0)->FeatureParams().Size(), 0);
  EXPECT_EQ(fSet.Scripts().Items(0)->DefaultLanguage()->Features().Items(0), fSet.Features().Items(0));
}

TEST_F(OlderFormTest, VersionNineParametersReadTheVariantsOnlyBehindTheMarker) {
  // The same stream is read with and without the marker. With 0 in its place the stream ends right
  // there, and a reader that went on to the variants would run past the end.
  for (const uint16_t marker : {uint16_t{0x04DC}, uint16_t{0}}) {
    TMemoryStream stream;
    WriteInt32(stream, 9);
    // Version 9 features carry a parameter size: rebuild the body with one.
    WriteInt32(stream, 0);
    WriteInt32(stream, 0);
    WriteInt32(stream, 0);
    WriteInt32(stream, 0);
    WriteBoolean(stream, true);
    // These four values use the big-endian writer, unlike the counts around them. The design size,
    // 100, comes first and the end of the range, 139, last, which are the two the test reads back.
    for (uint16_t value : {100, 3, 80, 139}) WriteUInt16BE(stream, value);
    WriteInt32(stream, 1);
    WriteInt32(stream, 1033);
    WriteInt32(stream, 0);
    Text(stream, "Fine Print");
    WriteBoolean(stream, true);
    WriteInt32(stream, 0);
    WriteBoolean(stream, true);
    WriteUInt16BE(stream, marker);
    if (marker != 0) {
      // With the marker, 99 variants follow, each with two counts. Entry 0 alone has content, one
      // character, so IncludesCharacterVariant(0) tells whether the block was read.
      for (int32_t i = 0; i < 99; ++i) {
        WriteInt32(stream, 0);
        WriteInt32(stream, i == 0 ? 1 : 0);
        if (i == 0) WriteInt32(stream, 0x61);
      }
    }
    stream.SetPosition(0);
    // A new font for each marker, so that a variant read in the first round cannot be found in the
    // second.
    TFontContainer font;
    MakeFont(font);
    // The reference is taken before the load and used after it, so loading has to fill the
    // existing parameters object and not replace it.
    TFeatureParams& params = font.GetFeatureSet().FeatureParams();
    font.GetFeatureSet().LoadFromProjectStreamEx(stream);
    EXPECT_EQ(stream.Position(), stream.Size()) << marker;
    EXPECT_EQ(params.OTLFFeatureParamOpticalSize().DesignSize(), 100);
    EXPECT_EQ(params.OTLFFeatureParamOpticalSize().RangeEndAt(), 139);
    EXPECT_EQ(params.OTLFFeatureParamOpticalSize().Names().Get(0).NameString, "Fine Print");
    EXPECT_EQ(params.OTLFFeatureParamCharacterVariants().IncludesCharacterVariant(0), marker != 0);
  }
}

TEST_F(OlderFormTest, AnchorClassesOfGenerationThirteen) {
  TMemoryStream stream;
  WriteInt32(stream, 3);
  Text(stream, "skipped");
  Text(stream, "top");
  // The third entry is a bare length of 0, a class without a name. Of the 3 entries stored, the
  // first is dropped, "top" becomes id 0 and this one becomes id 1 with a generated name.
  WriteInt32(stream, 0);
  stream.SetPosition(0);
  TAnchorClassList& classes = fSet.AnchorClasses();
  classes.LoadFromStreamLL13(stream);
  EXPECT_EQ(stream.Position(), stream.Size());
  ASSERT_EQ(classes.Count(), 2);
  EXPECT_EQ(classes.Items(0)->Name(), "top");
  EXPECT_EQ(classes.Items(0)->Id(), 0);
  EXPECT_EQ(classes.Items(1)->Id(), 1);
  // rfind from position 0 finds the text only at the very start, so this is a prefix test. The
  // rest of the generated name is left open.
  EXPECT_EQ(classes.Items(1)->Name().rfind("Anchor_", 0), 0u);
  // An empty generation-13 list reads nothing more.
  TMemoryStream empty;
  WriteInt32(empty, 0);
  empty.SetPosition(0);
  classes.LoadFromStreamLL13(empty);
  // A count of 0 does not even read the entry that is otherwise dropped, and the load leaves the
  // two classes from above in the list.
  EXPECT_EQ(classes.Count(), 2);
}

TEST_F(OlderFormTest, SubtablesSkipPrivateDataAndWriteNone) {
  MakeModel();
  TAbstractFeatureSetLookup& lookup = *fSet.Lookups().Items(0);
  // Version 10 is the first with internal flags and private data after the comment. Version 9 ends
  // with the comment, and asking for more would run past the end of the stream.
  for (const int32_t version : {9, 10}) {
    TMemoryStream stream;
    Text(stream, "");
    Text(stream, "note");
    if (version >= 10) {
      WriteUInt16(stream, 0x0001);
      WriteInt32(stream, 12);
      // The 12 bytes match the size written before them. The reader has to step over them by that
      // size, which the position check below confirms.
      for (int32_t i = 0; i < 12; ++i) WriteUInt8(stream, 0xEE);
    }
    stream.SetPosition(0);
    // The subtable belongs to the test and is not added to the lookup, so the model stays as
    // MakeModel left it.
    std::unique_ptr<TAbstractFeatureSetLookupSub> sub = lookup.CreateSubTable();
    sub->SetName("kept");
    sub->SetInternalFlags(0x0004);
    // The qualified name bypasses virtual dispatch, so just the base class part is read. The
    // stream has no pair data, which the override of the pair subtable could expect.
    sub->TAbstractFeatureSetLookupSub::LoadFromProjectStreamLL13(stream, version);
    EXPECT_EQ(stream.Position(), stream.Size()) << version;
    // A stored name of length 0 leaves the name as it is.
    EXPECT_EQ(sub->Name(), "kept");
    EXPECT_EQ(sub->Comment(), "note");
    // Version 10 replaces the flags with the stored 0x0001. Version 9 stores none, so the 0x0004
    // set above has to survive the load.
    EXPECT_EQ(sub->InternalFlags(), version >= 10 ? 0x0001 : 0x0004);
    TMemoryStream written;
    sub->TAbstractFeatureSetLookupSub::SaveToProjectStreamLL14(written);
    // In the version 10 round the bit was set before the save and is gone after it: saving changes
    // the subtable itself, because the written form has no private data for the bit to announce.
    EXPECT_EQ(sub->InternalFlags() & 0x0001, 0);
    // A 4-byte length and 8 bytes for the four characters of "kept", the same for "note", and 2
    // bytes of flags make 26. A size field or private bytes would make it longer.
    EXPECT_EQ(written.Size(), 4 + 8 + 4 + 8 + 2);
  }
}

TEST_F(OlderFormTest, DamagedFormsRaiseTheirErrors) {
  MakeModel();
  TMemoryStream saved;
  fSet.SaveToProjectStream(saved);
  // A feature reference beyond the three features.
  {
    TMemoryStream stream;
    WriteInt32(stream, 1);
    // The list resolves indices against the features of fSet. Those run from 0 to 2, so 5 is
    // beyond the end.
    WriteInt32(stream, 5);
    stream.SetPosition(0);
    TOpenTypeFeatureReferenceList list(&fSet);
    try {
      list.LoadFromProjectStream(stream);
      ADD_FAILURE() << "no exception";
    } catch (const EFeatureSetException& e) {
      EXPECT_EQ(e.Message(), "Kerning feature index out of bounds (5)");
    }
  }
  // A lookup id below 0; the lookups read before stay.
  {
    TMemoryStream stream;
    WriteInt32(stream, 2);
    // The count promises two lookups. Id 1 is valid and is added before -1 raises the error, so
    // the list ends with one entry: a failed load is not rolled back.
    WriteInt32(stream, 1);
    WriteInt32(stream, -1);
    stream.SetPosition(0);
    TFeatureSetLookupReferenceList list(&fSet);
    try {
      list.LoadFromProjectStream(stream);
      ADD_FAILURE() << "no exception";
    } catch (const EFeatureSetException& e) {
      EXPECT_EQ(e.Message(), "Lookup index out of bounds (-1)");
    }
    EXPECT_EQ(list.Count(), 1);
  }
  // A class count the stream cannot hold: nothing is allocated.
  {
    TMemoryStream stream;
    WriteInt32(stream, 0x7FFFFFFF);
    // Just 16 bytes stand behind a count of over two billion, so the count has to be checked
    // against what is left in the stream before space is reserved for it.
    for (int32_t i = 0; i < 4; ++i) WriteInt32(stream, 0);
    stream.SetPosition(0);
    EXPECT_THROW(fOtherSet.GlyphClasses().LoadFromProjectStream(stream, 12), EReadError);
    EXPECT_EQ(fOtherSet.GlyphClasses().ItemCount(), 0);
  }
  // Every cut of a whole stored model raises a read error.
  const std::string whole = Bytes(saved);
  // A step of 7 keeps the number of loads low and still cuts at each offset within a 4-byte field:
  // 7, 14, 21 and 28 leave the remainders 3, 2, 1 and 0. Cut 0 is an empty stream.
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    TMemoryStream part;
    part.WriteBuffer(whole.data(), static_cast<int64_t>(cut));
    part.SetPosition(0);
    // A fresh font for each cut, since a failed read may leave part of the model behind.
    TFontContainer font;
    MakeFont(font);
    // The bytes come from SaveToProjectStream and have no version in front, so the body reader is
    // called directly and told the version.
    EXPECT_THROW(font.GetFeatureSet().LoadFromProjectStreamLL14(part, 11), EReadError) << "cut at " << cut;
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// A glyph deletion's undo data: glyph B in a class it shares, in a class
// of its own and in an anchor set.
class LayoutUndoTest : public FeatureSetProjectTest {
 protected:
  void MakeDeletionModel() {
    TAnchorClass* top = fSet.AnchorClasses().CreateClass("top");
    fSet.Anchors().ForceAnchor(Glyph("A"), top, false, 0, nullptr).SetYCoord(700);
    fSet.Anchors().ForceAnchor(Glyph("B"), top, true, 0, nullptr).SetYCoord(-20);
    auto shared = std::make_unique<TGlyphClass>(&fSet, gcsUser);
    shared->SetName("ABC");
    for (int32_t glyph : {2, 3, 4}) shared->AddGlyphByID(glyph);
    auto own = std::make_unique<TGlyphClass>(&fSet, gcsUser);
    own->SetName("Bonly");
    own->AddGlyphByID(3);
    // This class stands behind "Bonly". When that one goes, it moves from index 2 to 1, so undo
    // has to insert the lost class at its old place and not at the end.
    auto last = std::make_unique<TGlyphClass>(&fSet, gcsUser);
    last->SetName("C");
    last->AddGlyphByID(4);
    fSet.GlyphClasses().Add(std::move(shared));
    fSet.GlyphClasses().Add(std::move(own));
    fSet.GlyphClasses().Add(std::move(last));
    fSet.AddLookup(kPairKind)->AddSubTable();
  }

  // A copy of the model through its project form.
  void CopyInto(TOpenTypeFeatureSet& aTarget) {
    // The copy lives in the other font, so a deletion in fFont does not touch it and it can serve
    // as the expected state. It depends on both fonts having the same glyph ids.
    TMemoryStream stream;
    fSet.SaveToProjectStreamEx(stream);
    stream.SetPosition(0);
    aTarget.LoadFromProjectStreamEx(stream);
  }
};

TEST_F(LayoutUndoTest, AGlyphDeletionIsUndoneThroughTheUndoData) {
  MakeDeletionModel();
  CopyInto(fOtherSet);
  TGlyphContainer* b = Glyph("B");
  b->MarkForDeletion();
  TMemoryStream undo;
  // Storing has to come between the marking and the deletion: the mark selects what is stored, and
  // after the deletion the glyph's places in classes and anchors can no longer be found.
  fFont.SaveOTLFMarkedForDeletion(undo);
  fSet.DeleteMarkedGlyphs();
  // "Bonly" loses its one glyph and leaves the list, so 3 classes become 2. The shared class keeps
  // A and C, and of the two anchor sets the one of A remains.
  EXPECT_EQ(fSet.GlyphClasses().ItemCount(), 2);
  EXPECT_EQ(fSet.GlyphClasses().GetItem(0)->Glyphs().Count(), 2);
  EXPECT_EQ(fSet.Anchors().Count(), 1);
  EXPECT_FALSE(fOtherSet.EqualContent(fSet));
  // The glyph was marked but is still in the font, so its pointer stays usable. The states of the
  // mark are taken off before the data is read back.
  b->DoStateChange({}, {gsDeletePending, gsStoreDataForUndo});
  undo.SetPosition(0);
  // Despite its name this reads back what SaveOTLFMarkedForDeletion stored, classes and anchors
  // included.
  fFont.LoadKerningPairsUndo(undo);
  EXPECT_EQ(undo.Position(), undo.Size());
  EXPECT_TRUE(fOtherSet.EqualContent(fSet));
}

// B also in a pair rule, a ligature and a mark pair; B's anchors stay the
// last of the store, where the undo data puts them back.
TEST_F(LayoutUndoTest, AGlyphDeletionFromEveryKindOfRuleIsUndone) {
  MakeDeletionModel();
  TGlyphClassList& classes = fSet.GlyphClasses();
  TGlyphClass* a = classes.ForceByGlyph(Glyph("A"));
  TGlyphClass* b = classes.ForceByGlyph(Glyph("B"));
  TGlyphClass* c = classes.ForceByGlyph(Glyph("C"));
  // The cast is unchecked. It holds because the kind given to AddLookup decides the class of the
  // subtable, so kind and cast have to be changed together, here and for the two lookups below.
  auto* pairs = static_cast<TGPOSPairLookupSub*>(fSet.AddLookup(kPairKind)->AddSubTable());
  // C comes first, so the rule for A and B is the second one. Its value is -40 and that of A and C
  // is -10, which lets the end of the test tell which rule is back at index 1.
  for (TGlyphClass* second : {c, b}) {
    TGPOSPair& rule = pairs->AddPair(a, second);
    rule.LayersFirst().SetEmpty();
    rule.LayersFirst().Items(0).Value().SetXAdvance(second == b ? -40 : -10);
    rule.LayersSecond().SetEmpty();
  }
  auto* ligatures = static_cast<TGSUBLigatureLookupSub*>(fSet.AddLookup(kLigatureKind)->AddSubTable());
  TGSUBSimpleItem& ligature = ligatures->Items().AddItem();
  ligature.Input().Add(a);
  // B is one of two inputs. Losing it removes the whole ligature rule instead of shortening it to
  // A alone, hence the count of 0 after the deletion.
  ligature.Input().Add(b);
  ligature.Output().Add(c);
  auto* marks = static_cast<TGPOSMarkToXXXLookupSub*>(fSet.AddLookup(kMarkKind)->AddSubTable());
  marks->Bases().Add(a);
  marks->AddMark(b, fSet.AnchorClasses().FindClass("top"));
  CopyInto(fOtherSet);
  // Checked before the deletion, because the comparison at the end would prove nothing if the copy
  // had missed one of the rules.
  ASSERT_TRUE(fOtherSet.EqualContent(fSet));

  Glyph("B")->MarkForDeletion();
  TMemoryStream undo;
  fFont.SaveOTLFMarkedForDeletion(undo);
  fSet.DeleteMarkedGlyphs();
  EXPECT_EQ(pairs->Items().Count(), 1);
  EXPECT_EQ(ligatures->Items().Count(), 0);
  EXPECT_EQ(marks->Pairs().Count(), 0);
  EXPECT_FALSE(fOtherSet.EqualContent(fSet));
  Glyph("B")->DoStateChange({}, {gsDeletePending, gsStoreDataForUndo});
  undo.SetPosition(0);
  fFont.LoadKerningPairsUndo(undo);
  EXPECT_EQ(undo.Position(), undo.Size());
  EXPECT_TRUE(fOtherSet.EqualContent(fSet));
  ASSERT_EQ(pairs->Items().Count(), 2);
  // The class is taken from the rule again instead of through b, because a class emptied by a
  // deletion leaves the list.
  EXPECT_EQ(pairs->Items().Items(1).ClassSecond()->Glyphs().Count(), 1);
  EXPECT_EQ(pairs->Items().Items(1).LayersFirst().Items(0).Value().XAdvance(), -40);
}

TEST_F(LayoutUndoTest, CorruptUndoDataRaisesItsErrors) {
  MakeDeletionModel();
  TGlyphClass& shared = *fSet.GlyphClasses().GetItem(0);
  const struct {
    // The first value is the number of entries, the rest one position and one index. The set has 3
    // classes, so class 9 is too high. The shared class has 3 glyphs, so position 4 is beyond its
    // list, and glyph 6 is beyond the font's last id, 4.
    std::vector<int32_t> Values;
    int32_t Target;  // 0: class list (with a kind byte), 1: class, 2: reference list
    const char* Message;
  } kCases[] = {
      {{1, 9}, 0, "Undo/Redo data corrupted: Invalid class index 9"},
      {{1, 4, 3}, 1, "Undo/Redo data corrupted: Invalid glyphlist index"},
      {{1, 0, 6}, 1, "Undo/Redo data corrupted: Invalid glyph index"},
      {{1, 7, 0}, 2, "Undo/Redo stream error: Group index out of bounds (7)"},
      {{1, 0, 7}, 2, "Undo/Redo stream error: GroupId out of bounds (7)"},
  };
  for (const auto& test : kCases) {
    TMemoryStream stream;
    WriteInt32(stream, test.Values[0]);
    if (test.Target == 0) WriteUInt8(stream, 2);
    for (size_t i = 1; i < test.Values.size(); ++i) WriteInt32(stream, test.Values[i]);
    stream.SetPosition(0);
    // The list starts empty, so position 7 is out of bounds while position 0 is accepted. That
    // lets the last case get as far as its class index 7.
    TGlyphClassReferenceList references;
    try {
      if (test.Target == 0) fSet.GlyphClasses().LoadFromUndoStream(stream);
      if (test.Target == 1) shared.LoadFromUndoStream(stream);
      if (test.Target == 2) references.LoadFromUndoStream(stream, fSet.GlyphClasses());
      ADD_FAILURE() << "no exception: " << test.Message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), test.Message);
    }
  }
  // The class still has its three glyphs, so an entry that is refused leaves no trace in it.
  EXPECT_EQ(shared.Glyphs().Count(), 3);
}

TEST_F(LayoutUndoTest, AMasterDeletionIsUndoneThroughTheUndoData) {
  TVarTuple bold;
  bold.Add(1);
  TFontMaster& second = fFont.FontMasters().AddMaster(bold);
  TAnchorClass* top = fSet.AnchorClasses().CreateClass("top");
  fSet.Anchors().ForceAnchor(Glyph("A"), top, false, 0, nullptr).SetYCoord(700);
  // The same anchor set gets a second layer: null stands for the default master, a pointer for the
  // given one.
  fSet.Anchors().ForceAnchor(Glyph("A"), top, false, 0, &second).SetYCoord(750);
  fSet.Anchors().ForceAnchor(Glyph("B"), top, true, 0, nullptr).SetYCoord(-20);
  second.MarkForDeletion();
  TMemoryStream undo;
  fFont.SaveToUndoStreamMasters(undo);
  // This drops the anchor layer of the master from the feature set and leaves the master in the
  // font. The pointer therefore stays valid as the key for finding the layer again after the undo.
  fSet.DeleteMaster(&second);
  TVarAnchorLayers& layers = fSet.Anchors().FindAnchorSet(Glyph("A"), top, false)->AnchorsLayers();
  ASSERT_EQ(layers.Count(), 1);
  undo.SetPosition(0);
  fFont.LoadFromUndoStreamMasters(undo);
  EXPECT_EQ(undo.Position(), undo.Size());
  ASSERT_EQ(layers.Count(), 2);
  ASSERT_NE(layers.FindByLayer(&second), nullptr);
  EXPECT_EQ(layers.FindByLayer(&second)->Anchors().Items(0).YCoord(), 750);
  // The set without a layer of the marked master was not stored.
  EXPECT_EQ(fSet.Anchors().FindAnchorSet(Glyph("B"), top, true)->AnchorsLayers().Count(), 1);
}

TEST_F(LayoutUndoTest, TheAxisUndoPutsAConditionBack) {
  TVariationAxis& weight = fFont.VariationAxes().Items(0);
  TOpenTypeFeatureVariation* record = fSet.Variations().AddVariation();
  record->Conditions().AddConditionUser(&weight, 0.25, 0.75);
  weight.MarkForDeletion();
  TMemoryStream undo;
  fSet.Variations().SaveToUndoStreamAxes(undo);
  // Index 0 is the weight axis. The conditions on it are dropped, but the axis stays in the font
  // and the record stays in the list without conditions, so undo has a record to fill and the same
  // axis to point to.
  fSet.Variations().DeleteVariationAxis(0);
  ASSERT_EQ(record->Conditions().Count(), 0);
  undo.SetPosition(0);
  fSet.Variations().LoadFromUndoStreamAxes(undo);
  EXPECT_EQ(undo.Position(), undo.Size());
  ASSERT_EQ(record->Conditions().Count(), 1);
  EXPECT_EQ(record->Conditions().Items(0)->Axis(), &weight);
  EXPECT_DOUBLE_EQ(record->Conditions().Items(0)->Min(), 0.25);
  EXPECT_DOUBLE_EQ(record->Conditions().Items(0)->Max(), 0.75);
}

// The font's own axis operations, on a font whose axes were all added
// through them: the width axis deleted and added again at its place, its
// undo data puts the condition back before the weight's and the bold
// master's width coordinate back.
TEST(FontAxisUndo, TheAxisUndoPutsAConditionBack) {
  TFontContainer font;
  font.Init(false, 0);
  auto addAxis = [&font](int32_t aIndex, const char* aTag, double aMin, double aDefault,
                         double aMax) -> TVariationAxis& {
    TVariationAxis& axis = font.AddVariationAxis(aIndex, false);
    axis.InitByTag(aTag);
    axis.minValue = aMin;
    axis.defaultValue = aDefault;
    axis.maxValue = aMax;
    // The returned reference is kept while further axes are added and removed. The last checks
    // compare &weight, so an axis must not move in memory when its neighbours change.
    return axis;
  };
  TVariationAxis& weight = addAxis(-1, "wght", 100, 400, 900);
  TVariationAxis& width = addAxis(-1, "wdth", 50, 100, 100);
  TVarTuple bold;
  bold.Add(1);
  // The default of the width axis is also its maximum, so its normalized values run from -1 to 0.
  // The bold master stands at the narrow end, 50.
  bold.Add(-1);
  TFontMaster& master = font.FontMasters().AddMaster(bold);
  const std::vector<float> coordinates = master.Coordinates().Items();
  ASSERT_EQ(coordinates.size(), 2u);
  TOpenTypeFeatureVariation* record = font.GetFeatureSet().Variations().AddVariation();
  record->Conditions().AddConditionUser(&width, 60, 80);
  record->Conditions().AddConditionUser(&weight, 500, 900);
  // The bounds are read back instead of being written as 60 and 80, so the test does not depend on
  // the scale in which the condition answers.
  const double min = record->Conditions().Items(0)->Min();
  const double max = record->Conditions().Items(0)->Max();

  width.MarkForDeletion();
  TMemoryStream undo;
  font.SaveToUndoStreamAxis(undo);
  // Here the font's own axis is deleted, not just the conditions on it. The reference to the old
  // width axis is not used after this line, and the master drops from two coordinates to one.
  font.DeleteVariationAxis(1);
  ASSERT_EQ(record->Conditions().Count(), 1);
  ASSERT_EQ(master.Coordinates().Items().size(), 1u);

  // The axis has to be back at index 1 before the undo data is read: that data restores the
  // condition and the master's coordinate and ties them to the axis it finds there.
  TVariationAxis& again = addAxis(1, "wdth", 50, 100, 100);
  undo.SetPosition(0);
  font.LoadFromUndoStreamAxis(undo);
  EXPECT_EQ(undo.Position(), undo.Size());
  ASSERT_EQ(record->Conditions().Count(), 2);
  EXPECT_EQ(record->Conditions().Items(0)->Axis(), &again);
  EXPECT_DOUBLE_EQ(record->Conditions().Items(0)->Min(), min);
  EXPECT_DOUBLE_EQ(record->Conditions().Items(0)->Max(), max);
  EXPECT_EQ(record->Conditions().Items(1)->Axis(), &weight);
  EXPECT_EQ(master.Coordinates().Items(), coordinates);
}

TEST_F(FeatureSetProjectTest, CloneLookupInsertsANamedCopyAfterTheLookup) {
  MakeModel();
  TAbstractFeatureSetLookup& kern = *fSet.Lookups().Items(0);
  TAbstractFeatureSetLookup* copy = fSet.CloneLookup(kern);
  ASSERT_EQ(fSet.Lookups().Count(), 4);
  EXPECT_EQ(fSet.Lookups().Items(1), copy);
  // The copy gets a suffix to keep the names apart and takes index 1, which moves "Alt" from 1 to
  // 2. Its filter class is the same object as the original's, not a second class.
  EXPECT_EQ(copy->Name(), "Kern_1");
  EXPECT_EQ(copy->Flags(), kern.Flags());
  EXPECT_EQ(copy->FilterClass(), kern.FilterClass());
  ASSERT_EQ(copy->SubTables().Count(), 2);
  EXPECT_EQ(copy->SubTables().Items(1)->Name(), "Second");
  EXPECT_EQ(fSet.Lookups().Items(2)->Name(), "Alt");

  TAbstractFeatureSetLookup& alt = *fSet.Lookups().Items(2);
  try {
    // A single substitution lookup cannot take over a pair lookup. The kinds are compared before
    // anything is copied, so name and subtable count are unchanged afterwards.
    alt.Clone(kern);
    ADD_FAILURE() << "no exception";
  } catch (const EFeatureSetException& e) {
    EXPECT_EQ(e.Message(), "Lookup type mismatch");
  }
  EXPECT_EQ(alt.Name(), "Alt");
  EXPECT_EQ(alt.SubTables().Count(), 1);
}

TEST_F(FeatureSetProjectTest, StylisticSetNamesByNumber) {
  TFeatureParamStylisticSets& sets = fSet.FeatureParams().OTLFFeatureParamStylisticSets();
  TNameInfoList names;
  names.AddName(1033, 9, "Alternate a");
  names.AddName(1031, 9, "Anderes a");
  sets.AddSet(1, names);
  // Adding the same set again must not double its names: two are found for set 1, not four. They
  // are filed under the number given to AddSet, not under the 9 they were created with.
  sets.AddSet(1, names);
  sets.AddNaming(1033, 2, "Other");
  EXPECT_TRUE(sets.IncludesStylisticSet(1));
  EXPECT_FALSE(sets.IncludesStylisticSet(3));
  std::vector<TNameInfo*> found;
  sets.GetNamesByStylisticSet(1, found);
  ASSERT_EQ(found.size(), 2u);
  // The result points into the stored name list and holds no copies, so a change made through it
  // would change the set.
  EXPECT_EQ(found[0], &sets.Names().Get(0));
  EXPECT_EQ(found[1]->NameString, "Anderes a");
  EXPECT_EQ(found[1]->LanguageID, 1031);
}

class MarkAnchorClassesTest : public testing_support::FontDataTest {};

TEST_F(MarkAnchorClassesTest, ClassesFollowTheCombiningClass) {
  TAnchorClassList classes(true);
  for (const char* name : {"top", "cedilla", "ogonek", "bottom"}) classes.CreateClass(name);
  TAnchorClassList none(true);
  const struct {
    // The acute accent sits above and the dot below sits below. Cedilla and ogonek share one
    // combining class in Unicode, so they are told apart by code point, and the ogonek gets a mark
    // class without a base class. The letter A is no mark and gets neither.
    int32_t CodePoint;
    const char* Base;
    const char* Mark;
  } kCases[] = {{0x0301, "top", "top"}, {0x0327, "cedilla", "cedilla"}, {0x0328, nullptr, "ogonek"},
                {0x0323, "bottom", "bottom"}, {0x0041, nullptr, nullptr}};
  for (const auto& test : kCases) {
    const TMarkAnchorClasses found = classes.GetMarkAnchorClasses(test.CodePoint);
    EXPECT_EQ(found.AnchorClassBase, test.Base ? classes.FindClass(test.Base) : nullptr) << test.CodePoint;
    EXPECT_EQ(found.AnchorClassMark, test.Mark ? classes.FindClass(test.Mark) : nullptr) << test.CodePoint;
    // A list without these classes answers with null for both and does not create them.
    const TMarkAnchorClasses absent = none.GetMarkAnchorClasses(test.CodePoint);
    EXPECT_EQ(absent.AnchorClassBase, nullptr);
    EXPECT_EQ(absent.AnchorClassMark, nullptr);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST_F(FeatureSetProjectTest, MergeKeepsAnchorClassesAndAnchorsAndCopiesTheRest) {
  TAnchorClass* top = fSet.AnchorClasses().CreateClass("top");
  fSet.Anchors().ForceAnchor(Glyph("A"), top, false, 0, nullptr).SetYCoord(700);
  auto letters = std::make_unique<TGlyphClass>(&fSet, gcsUser);
  letters->SetName("letters");
  letters->AddGlyphByID(2);
  fSet.GlyphClasses().Add(std::move(letters));
  fSet.AddFeature(FeatureTag("liga"))->Lookups().Add(fSet.AddLookup(kLigatureKind));

  TAnchorClass* otherTop = fOtherSet.AnchorClasses().CreateClass("top");
  TAnchorClass* bottom = fOtherSet.AnchorClasses().CreateClass("bottom");
  // Taken by id, because the fixture's Glyph searches the first font. Id 3 is B in both fonts.
  TGlyphContainer* b = fOther.Glyph(3);
  fOtherSet.Anchors().ForceAnchor(b, otherTop, true, 0, nullptr).SetYCoord(-20);
  fOtherSet.Anchors().ForceAnchor(b, bottom, false, 0, nullptr).SetYCoord(-200);
  // This lookup is there to disappear: after the merge the ligature lookup of the source is the
  // one left.
  fOtherSet.AddLookup(kPairKind);

  // Anchors are combined, with "top" of the source matched by name to the target's own class. So
  // A's anchor arrives under otherTop, and both anchors of B stay.
  fOtherSet.Merge(fSet);
  ASSERT_EQ(fOtherSet.AnchorClasses().Count(), 2);
  EXPECT_EQ(fOtherSet.AnchorClasses().Items(0), otherTop);
  EXPECT_EQ(fOtherSet.AnchorClasses().Items(1), bottom);
  EXPECT_NE(fOtherSet.Anchors().FindAnchorSet(fOther.Glyph(2), otherTop, false), nullptr);
  EXPECT_NE(fOtherSet.Anchors().FindAnchorSet(b, otherTop, true), nullptr);
  EXPECT_NE(fOtherSet.Anchors().FindAnchorSet(b, bottom, false), nullptr);
  ASSERT_EQ(fOtherSet.GlyphClasses().ItemCount(), 1);
  EXPECT_EQ(fOtherSet.GlyphClasses().GetItem(0)->Name(), "letters");
  ASSERT_EQ(fOtherSet.Lookups().Count(), 1);
  EXPECT_EQ(fOtherSet.Lookups().Items(0)->LookupKind(), kLigatureKind);
  // The copied feature has to refer to the target's copy of the lookup. A pointer to the source's
  // lookup would tie the two fonts together.
  EXPECT_EQ(fOtherSet.Features().Items(0)->Lookups().Items(0), fOtherSet.Lookups().Items(0));
}

// Records on the weight axis whose alternate features each hold one lookup.
class SplitVariationsTest : public FeatureSetProjectTest {
 protected:
  TOpenTypeFeatureVariation* Record(double aMin, double aMax, const char* aLookup) {
    TOpenTypeFeatureVariation* record = fSet.Variations().AddVariation();
    record->Conditions().AddConditionUser(&fFont.VariationAxes().Items(0), aMin, aMax);
    TOpenTypeFeature* to = fSet.AddFeature(FeatureTag("rvrn"));
    TAbstractFeatureSetLookup* lookup = fSet.AddLookup(kSingleSubstKind);
    lookup->SetName(aLookup);
    to->Lookups().Add(lookup);
    // The feature to be replaced stays empty and the alternate has the named lookup, so the names
    // in FeatureTo show which of the original records a range came from.
    record->Substitutions().AddSubstitution(fSet.AddFeature(FeatureTag("rvrn")), to);
    return record;
  }
  // Each record as "min-max:lookup,lookup".
  std::vector<std::string> Records() const {
    std::vector<std::string> result;
    for (const TOpenTypeFeatureVariation* record : fSet.Variations()) {
      const TVarCondition& condition = *record->Conditions().Items(0);
      // to_string gives six decimals, so 0.5 becomes "0.500000" and its first three characters are
      // "0.5". This suits values from 0 to 1 with one decimal; further digits would be cut off,
      // not rounded.
      std::string text = std::to_string(condition.Min()).substr(0, 3) + "-" +
                         std::to_string(condition.Max()).substr(0, 3) + ":";
      for (const TAbstractFeatureSetLookup* lookup : record->Substitutions().Items(0)->FeatureTo()->Lookups())
        text += lookup->Name() + ",";
      result.push_back(text);
    }
    return result;
  }
};

TEST_F(SplitVariationsTest, OverlapsBecomeDisjointRangesWithTheLookupsOfBoth) {
  const struct {
    // P from 0 to 0.6 and Q from 0.4 to 1 overlap between 0.4 and 0.6: P keeps 0 to 0.4, both
    // share the middle and Q keeps 0.6 to 1. Equal ranges fall together into one record. The
    // expected texts also fix the order of the records and of the lookups in them.
    double P[2];
    double Q[2];
    std::vector<std::string> Expected;
  } kCases[] = {
      {{0, 1}, {0.5, 1}, {"0.0-0.5:P,", "0.5-1.0:Q,P,"}},
      {{0, 0.6}, {0.4, 1}, {"0.0-0.4:P,", "0.4-0.6:Q,P,", "0.6-1.0:Q,"}},
      {{0.4, 1}, {0, 0.6}, {"0.4-0.6:P,Q,", "0.0-0.4:Q,", "0.6-1.0:P,"}},
      {{0, 1}, {0, 1}, {"0.0-1.0:P,Q,"}},
  };
  for (const auto& test : kCases) {
    // Removes the records, features and lookups of the case before, which would otherwise overlap
    // with the new ones.
    fSet.Clear(true);
    Record(test.P[0], test.P[1], "P");
    Record(test.Q[0], test.Q[1], "Q");
    fSet.SplitOverlappingVariations();
    EXPECT_EQ(Records(), test.Expected) << test.P[0] << " " << test.Q[0];
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class RealFontProjectTest : public testing_support::FontDataTest {};

// The GSUB, GPOS and GDEF tables our writers make of a model, as an export
// does: split into its two halves, GDEF from the whole.
std::map<std::string, std::vector<uint8_t>> LayoutTables(TOpenTypeFeatureSet& aModel) {
  // The preparation works on the model itself, so it has to come before the splitter is given the
  // model. Callers should compare or store the model first, as the test below does.
  aModel.PrepareBeforeSplit();
  TOpenTypeFeatureSplitter splitter(&aModel);
  splitter.Split();
  std::map<std::string, std::vector<uint8_t>> tables;
  const auto bytes = [](TMemoryStream& aStream) {
    return std::vector<uint8_t>(aStream.Memory(), aStream.Memory() + aStream.Size());
  };
  TOpenTypeFeatureFontStream gsub;
  splitter.GSUBSet().SaveToFontStream(gsub);
  tables["GSUB"] = bytes(gsub);
  TOpenTypeFeatureFontStream gpos;
  splitter.GPOSSet().SaveToFontStream(gpos);
  tables["GPOS"] = bytes(gpos);
  TMemoryStream gdef;
  aModel.SaveToFontGDEFStream(gdef);
  tables["GDEF"] = bytes(gdef);
  return tables;
}

// DejaVu Sans holds GSUB single, alternate, ligature and chained context
// lookups and GPOS pair, mark-to-base, -ligature and -mark lookups.
TEST_F(RealFontProjectTest, AnImportedModelReadsBackIntoAnotherImport) {
  const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(std::filesystem::exists(kDejaVu)) << "run scripts/deps.sh test";
  TFontContainer first;
  TFontContainer second;
  // Importing the same file twice gives both fonts the same glyphs and ids, which the stored model
  // refers to.
  for (TFontContainer* font : {&first, &second}) TOpenTypeImporter(*font).ImportFromFile(kDejaVu);
  TOpenTypeFeatureSet& model = first.GetFeatureSet();
  // Two empty models would compare equal and make the rest of the test meaningless, so the import
  // has to have found lookups and anchors.
  ASSERT_GT(model.Lookups().Count(), 0);
  ASSERT_GT(model.Anchors().Count(), 0);
  TMemoryStream stream;
  model.SaveToProjectStreamEx(stream);
  TOpenTypeFeatureSet& copy = second.GetFeatureSet();
  // The layout that the second import brought along is removed, so what is compared afterwards
  // comes from the stream.
  copy.Clear(true);
  stream.SetPosition(0);
  copy.LoadFromProjectStreamEx(stream);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_TRUE(copy.EqualContent(model));
  TMemoryStream again;
  copy.SaveToProjectStreamEx(again);
  EXPECT_EQ(Bytes(again), Bytes(stream));

  // The tables written from both models are the same, and so is the
  // shaping of the DejaVu file with either model's tables in place of its
  // own: ligature, kerning and mark attachment.
  const auto written = LayoutTables(model);
  const auto writtenCopy = LayoutTables(copy);
  for (const char* tag : {"GSUB", "GPOS", "GDEF"}) {
    // Two empty or header-only tables would also be equal, so each must have a real size first.
    // The comparison sits inside EXPECT_TRUE so that a failure does not print whole tables.
    ASSERT_GT(written.at(tag).size(), 100u) << tag;
    EXPECT_TRUE(written.at(tag) == writtenCopy.at(tag)) << tag;
  }
  testing_support::TLayoutCheckRequest request;
  request.fBaseFont = kDejaVu;
  request.fOffsets = true;
  // "office" gives the ffi ligature, "AVATAR" kerning pairs, and q with a combining tilde needs
  // mark attachment.
  request.fShapes.push_back({"office AVATAR q\u0303", "liga,kern,mark,mkmk"});
  const auto shape = [](const std::string& aOutput) {
    const size_t at = aOutput.find("shape 0: ");
    // Keeps the text from the marker to the end of its line. If the marker is missing, the whole
    // output is returned, so a failed run shows up in the message of the check below.
    return at == std::string::npos ? aOutput : aOutput.substr(at, aOutput.find('\n', at) - at);
  };
  request.fTables = written;
  const std::string withModel = shape(testing_support::RunLayoutCheck(request));
  request.fTables = writtenCopy;
  const std::string withCopy = shape(testing_support::RunLayoutCheck(request));
  // The result is checked for its content first, because two runs that failed in the same way
  // would also be equal to each other.
  for (const char* part : {"uniFB03=", "A=1270 V=1270", "tildecomb=0@"})
    EXPECT_NE(withModel.find(part), std::string::npos) << part << " in " << withModel;
  EXPECT_EQ(withCopy, withModel);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
