// Reverse chaining subtables read from bytes, prepared for export and
// written back: what hb-shape makes of them, and the errors that drop one.
#include <gtest/gtest.h>

#include "context_test_support.h"
#include "font/layout/context/reverse_chaining.h"
#include "font/lookups/explorer.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using context_test::ShapedNames;
using context_test::TBytesVector;
using context_test::Words;

// Takes subtables from hand-made words through the export steps and checks the shaped text, the
// read errors and the explorer's finds. ReadRev puts each subtable in a new lookup under latn
// calt, the feature the shaping calls ask for. After a read the substitution waits in
// TempRevLookups, so MoveRevToActualLookups comes before resolving, preparing or exploring.
class ReverseChaining : public context_test::ContextTest {
 protected:
  TGSUBRevChainingContextLookupSub& ReadRev(const TBytesVector& aBytes) {
    TAbstractFeatureSetLookup* lookup = Set().AddLookup(17);
    Set().AddLookupToFeature(ScriptTag("latn"), FeatureTag("calt"), lookup, false);
    auto& sub = *static_cast<TGSUBRevChainingContextLookupSub*>(lookup->AddSubTable());
    Read(sub, aBytes);
    return sub;
  }
};

TEST_F(ReverseChaining, ReadPreparedAndWritten) {
  // Offsets count bytes from the subtable's start: in the first case seven words put the coverage
  // at 14, and its three words put the lookahead at 20. Glyphs are replaced from the end of the
  // text: the last x has nothing after it, the middle one sees x and becomes x.alt, and the first
  // then sees x.alt, which its lookahead does not list.
  const struct {
    const char* name;
    TBytesVector bytes;
    std::vector<std::pair<std::string, std::string>> shapes;
    int32_t context;  // the glyph replaced and its lookahead
  } cases[] = {
      {"rsub x' x by x.alt", Words({1, 14, 0, 1, 20, 1, 10, 1, 1, 5, 1, 1, 5}), {{"xxx", "x x.alt x"}}, 2},
      {"rsub [a b]' c by [a.alt b.alt]", Words({1, 16, 0, 1, 24, 2, 7, 8, 1, 2, 1, 2, 1, 1, 3}),
       {{"abc", "a b.alt c"}, {"ac", "a.alt c"}, {"bc", "b.alt c"}}, 2},
      {"rsub a' by a.alt", Words({1, 12, 0, 0, 1, 7, 1, 1, 1}), {{"aba", "a.alt b a.alt"}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counts below are for one subtable, so the lookups of the case before must go.
    Set().Clear(true);
    TGSUBRevChainingContextLookupSub& sub = ReadRev(c.bytes);
    EXPECT_EQ(Set().TempRevLookups().Count(), 1) << "the substitution stays outside the lookup list";
    Set().MoveRevToActualLookups();
    Set().ResolveReferences(nullptr);
    Set().PrepareBeforeSplit();
    EXPECT_TRUE(sub.PreparedForExport());
    EXPECT_FALSE(sub.Empty()) << "a prepared subtable with pairs is not empty";
    EXPECT_EQ(Set().Lookups().Count(), 1) << "the single substitution went with its records";
    EXPECT_EQ(Set().GetMaxContext(), c.context);
    std::vector<std::pair<std::string, std::string>> shapes;
    for (const auto& [text, expected] : c.shapes) shapes.push_back({text, "calt"});
    const std::string output = Check("GSUB", WriteTable(), shapes);
    EXPECT_NE(output.find("ots: ok\n"), std::string::npos) << output.substr(0, 400);
    for (size_t i = 0; i < c.shapes.size(); ++i)
      EXPECT_EQ(ShapedNames(output, static_cast<int32_t>(i)), c.shapes[i].second) << c.shapes[i].first;
  }
}

TEST_F(ReverseChaining, ErrorsDropTheSubtable) {
  const struct {
    TBytesVector bytes;
    const char* message;
  } cases[] = {
      {Words({2, 0}), "Unsupported ReverseChainSingleSubstFormat"},
      {Words({1, 12, 0, 0, 1, 7, 1, 2, 1, 2}), "ReverseChainingContext: Coverage(2) and substition(1) counts do not match!"},
  };
  for (const auto& c : cases) {
    // Kept when nothing is thrown, so a read that succeeds fails the comparison.
    std::string message = "no error";
    try {
      ReadRev(c.bytes);
    } catch (const std::exception& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(ReverseChaining, ExplorerFindsInputAndContextGlyphs) {
  TGSUBRevChainingContextLookupSub& sub = ReadRev(Words({1, 14, 0, 1, 20, 1, 10, 1, 1, 5, 1, 1, 3}));
  Set().MoveRevToActualLookups();
  // x (glyph 5) is the input and c (glyph 3) the lookahead; a is in neither and adds no node.
  for (const char* glyph : {"x", "c", "a"}) {
    TOTLFExplorerGroup group(nullptr, "group");
    sub.BuildExplorer(group, G(glyph), nullptr);
    EXPECT_EQ(group.Count(), glyph[0] == 'a' ? 0 : 1) << glyph;
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
