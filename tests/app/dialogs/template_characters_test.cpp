// The template editor's character rules without widgets: the two views,
// the empty cells, the validation report, the signature text and the
// source a store reads.
#include "app/dialogs/template_characters.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(TemplateCharacters, TheCharactersViewFollowsTheCodePointsAndTheKind) {
  const TCharactersView shown = ShowCharactersView("$41-$43, $1F600", false, false);
  EXPECT_EQ(shown.Text, "A B C \xF0\x9F\x98\x80");
  EXPECT_TRUE(shown.Enabled);
  EXPECT_FALSE(ShowCharactersView("$41", false, true).Enabled);
  const TCharactersView broken = ShowCharactersView("65 ,66", false, false);
  EXPECT_EQ(broken.Text, kCharacterDataNotValid);
  EXPECT_FALSE(broken.Enabled);
  const TCharactersView symbol = ShowCharactersView("$F041", true, false);
  EXPECT_EQ(symbol.Text, kSymbolCharactersNotAvailable);
  EXPECT_FALSE(symbol.Enabled);
}

TEST(TemplateCharacters, TypedCharactersBecomeCodePointsInTheOrderTyped) {
  EXPECT_EQ(CodepointsOfCharacters("C A B"), "$43, $41-$42");
  EXPECT_EQ(CodepointsOfCharacters("\xF0\x9F\x98\x80 A"), "$1F600, $41");
}

TEST(TemplateCharacters, EmptyCellsOnTheLastPage) {
  struct TCase {
    int32_t Count, Columns, Rows;
    bool Signature;
    int32_t SignatureColumns, Empty;
  };
  const TCase cases[] = {
      {94, 10, 11, true, 4, 12},   // 98 cells on one page
      {110, 10, 11, true, 4, 106}, // 114 cells: two pages
      {110, 10, 11, false, 4, 0},  // a full page leaves none
      {2, 10, 11, true, 4, 104},
      {5, 2, 2, true, 9, 1},       // the signature never spans more than the grid
      {0, 10, 11, false, 4, 110}, // no characters: one empty page
  };
  for (const TCase& c : cases)
    EXPECT_EQ(EmptyCells(c.Count, c.Columns, c.Rows, c.Signature, c.SignatureColumns), c.Empty) << c.Count;
  EXPECT_EQ(EmptyCellsText(104), "There are 104 empty cells left on the last page of this template. ");
  EXPECT_EQ(EmptyCellsText(0), "");
}

TEST(TemplateCharacters, TheValidationReport) {
  EXPECT_EQ(ValidationMessage(1, EmptyCellsText(104), 2),
            "Removed 1 duplicates. There are 104 empty cells left on the last page of this template. Number of "
            "characters: 2");
  EXPECT_EQ(ValidationMessage(0, "", 110), "Number of characters: 110");
}

TEST(TemplateCharacters, TheSignatureCodePointText) {
  EXPECT_EQ(SignatureCodepointText(94), "$5E");
  EXPECT_EQ(SignatureCodepointText(8364), "$20AC");
  EXPECT_EQ(SignatureCodepointText(256), "$0100");
  EXPECT_EQ(SignatureCodepointText(0x1F600), "$1F600");
  EXPECT_EQ(SignatureProposal(true), "$F05E");
  EXPECT_EQ(SignatureProposal(false), "$5E");
  EXPECT_EQ(SignatureCodepointOfText("$1F600"), 0x1F600);
  EXPECT_EQ(SignatureCodepointOfText("94"), 94);
  EXPECT_EQ(SignatureCodepointOfText("abc"), 0);
  EXPECT_EQ(SignatureCodepointOfText(""), 0);
}

TEST(TemplateCharacters, AStoreReadsTheActiveEnabledView) {
  TCharacterSelection selection;
  TCharacterSource source{true, true, "C A", "$41"};
  ReadCharacterSet(source, selection);
  EXPECT_EQ(selection.Items(), (std::vector<int32_t>{0x43, 0x41}));
  // A disabled Characters memo (a symbol template) or the other tab: the code points.
  for (const auto& [active, enabled] : {std::pair{true, false}, std::pair{false, true}}) {
    source.CharactersTabActive = active;
    source.CharactersEnabled = enabled;
    ReadCharacterSet(source, selection);
    EXPECT_EQ(selection.Items(), (std::vector<int32_t>{0x41}));
  }
  source.CodepointsText = "65 ,66";
  EXPECT_THROW(ReadCharacterSet(source, selection), ECharacterSelectionException);
  EXPECT_FALSE(TryReadCharacterSet(source, selection));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
