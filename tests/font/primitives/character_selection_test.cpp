// Character selections: the typed text form, its errors and the text made
// from a list.
#include "font/primitives/character_selection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/work_refusal.h"
namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::vector<int32_t> Parsed(const char* aText) {
  TCharacterSelection list;
  list.AssignCharactersEx(aText);
  return list.Items();
}

TEST(CharacterSelection, ParsesNumbersRangesAndSeparators) {
  const struct {
    const char* Text;
    std::vector<int32_t> Values;
  } cases[] = {
      {"", {}},
      {" \t\r\n ", {}},
      {" 65-67, $41 0x42,$20AC  9", {65, 66, 67, 0x41, 0x42, 0x20AC, 9}},
      {"$41-$43, $61", {0x41, 0x42, 0x43, 0x61}},
      {"$41-$43 $61", {0x41, 0x42, 0x43, 0x61}},
      {"$41-$43 , $61", {0x41, 0x42, 0x43, 0x61}},
      {"65 66", {0x41, 0x42}},
      {"0x41,0x42", {0x41, 0x42}},
      {"65- 70", {65, 66, 67, 68, 69, 70}},
      {"$41-$41", {0x41}},
      {"$41\r\n$42", {0x41, 0x42}},
      {"$10FFFF", {0x10FFFF}},
      // A range across the surrogates takes only the characters around them.
      {"$D7FF-$E000", {0xD7FF, 0xE000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Parsed(c.Text), c.Values);
  }
}

TEST(CharacterSelection, ErrorsNameTheItemAndKeepWhatWasRead) {
  const struct {
    const char* Text;
    const char* Message;
    std::vector<int32_t> Kept;
  } cases[] = {
      // A blank may precede a comma only after a range.
      {"65 ,66", "Unexpected character [,] near [,66].", {65}},
      {"65,", "Unexpected end of content [65,].", {65}},
      {"$41-$42,", "Unexpected end of content [$41-$42,].", {0x41, 0x42}},
      {"A", "Unexpected content [A].", {}},
      {"65 - 70", "Unexpected character [-] near [- 70].", {65}},
      {"$44-$41", "Invalid end of range [$44-$41].", {}},
      {"$D800", "Invalid code-point [$D800].", {}},
      {"$110000", "Invalid code-point [$110000].", {}},
      {"1,,x", "Unexpected character [,] near [,x].", {1}},
      {"65-", "Unexpected content [65-].", {}},
      {"6a", "Unexpected content [6a].", {}},
      {"$", "Unexpected content [$].", {}},
      {"70-65", "Invalid end of range [70-65].", {}},
      {"1 2;3", "Unexpected character [;] near [2;3].", {1}},
      // The context is the first 16 characters (UTF-16 units) of the item,
      // and the unexpected character is whole.
      {"$41 $42 é", "Unexpected character [é] near [é].", {0x41, 0x42}},
      {"1 0x12345678901234567890", "Unexpected content [0x12345678901234].", {1}},
      {"1 0x10FFFF😀😀😀😀😀😀😀", "Unexpected character [😀] near [0x10FFFF😀😀😀😀].", {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TCharacterSelection list;
    try {
      list.AssignCharactersEx(c.Text);
      ADD_FAILURE() << "no error";
    } catch (const ECharacterSelectionException& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(list.Items(), c.Kept);
    EXPECT_FALSE(list.TryAssignCharactersEx(c.Text));
    EXPECT_EQ(list.Items(), c.Kept);
  }
  TCharacterSelection list;
  EXPECT_TRUE(list.TryAssignCharactersEx("$41"));
  EXPECT_THROW(TCharacterSelection().Get(0), EArgumentOutOfRangeException);
}

TEST(CharacterSelection, TextOfTheList) {
  TCharacterSelection list;
  list.AddRange({0x41, 0x42});
  EXPECT_EQ(list.ToStringEx(false), "$41-$42");
  list.Clear();
  list.AddRange({0x43, 0x41});
  EXPECT_EQ(list.ToStringEx(false), "$43, $41");
  EXPECT_EQ(list.ToStringEx(true), "$41, $43");
  EXPECT_EQ(list.Items(), (std::vector<int32_t>{0x41, 0x43}));  // sorting changed the list
  list.AssignCharactersEx("$61 $41-$5A $20AC $20AD $1F600");
  EXPECT_EQ(list.ToStringEx(true), "$41-$5A, $61, $20AC-$20AD, $1F600");

  // The text reads back as the same list.
  TCharacterSelection again;
  again.AssignCharactersEx(list.ToStringEx(false));
  EXPECT_TRUE(again.Matches(list));
}

// The runs a text names stand for the list it makes until the list is
// made: the same count, the same text written, the same answer whether a
// code point is listed, and the same list when made.
TEST(CharacterSelection, RunsAgreeWithTheListTheyMake) {
  const char* const texts[] = {
      "",
      "$41",
      "$41-$5A, $5B-$60 $61",                       // runs that continue one another are written as one
      "$5B-$60, $41-$5A",                           // in their order, not sorted
      "$41-$5A, $41-$5A",                           // named twice, counted twice
      "$D000-$E100",                                // around the surrogates
      "$D7FF, $E000-$E001",                         // the two sides touch in value only
      "$0-$10FFFF",                                 // every character
      "65-67, $44 0x45, $10FFFF, $10FFFE-$10FFFF",  // a last run ending at the last code point
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    TCharacterSelection made;
    made.AssignCharactersEx(text);
    TCharacterRuns runs;
    ParseCharacterRuns(text, runs);
    EXPECT_EQ(CharacterRunsCount(runs), made.Count());
    EXPECT_EQ(CharacterRunsToText(runs), made.ToStringEx(false));
    for (const int32_t cp : {0, 0x40, 0x41, 0x5A, 0x5B, 0x60, 0x61, 0xD7FF, 0xD800, 0xDFFF, 0xE000, 0xE100, 0xE101,
                             0x10FFFE, 0x10FFFF})
      EXPECT_EQ(CharacterRunsContain(runs, cp), made.Contains(cp)) << std::hex << cp;
    TCharacterSelection fromRuns;
    fromRuns.AssignRuns(runs);
    EXPECT_TRUE(fromRuns.Matches(made));
  }
  // A syntax error keeps the runs read before it, as the list keeps its
  // characters.
  TCharacterRuns runs;
  EXPECT_THROW(ParseCharacterRuns("$41-$42, $50 ,", runs), ECharacterSelectionException);
  EXPECT_EQ(runs, (TCharacterRuns{{0x41, 0x42}, {0x50, 0x50}}));
}

TEST(CharacterSelection, StringsDuplicatesAndComparison) {
  TCharacterSelection list;
  list.AssignStringEx("a b\tA😀a");
  EXPECT_EQ(list.Items(), (std::vector<int32_t>{'a', 'b', 'A', 0x1F600, 'a'}));

  list.Clear();
  list.AddRange({3, 1, 3, 2, 1});
  list.ResetChanges();
  EXPECT_EQ(list.RemoveDuplicates(), 2);
  EXPECT_EQ(list.Items(), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_TRUE(list.Changed());
  EXPECT_EQ(list.RemoveDuplicates(), 0);

  list.Clear();
  list.AddRange({5, 4, 5, 4});
  EXPECT_EQ(list.SortAndRemoveDuplicates(), 2);
  EXPECT_EQ(list.Items(), (std::vector<int32_t>{4, 5}));

  TCharacterSelection other;
  other.AddRange({5, 4});
  EXPECT_TRUE(list.MatchesEx(other));
  EXPECT_EQ(other.Items(), (std::vector<int32_t>{4, 5}));
  other.Add(6);
  EXPECT_FALSE(list.MatchesEx(other));
}

TEST(CharacterSelection, TextOfOneCodepoint) {
  EXPECT_EQ(CodepointToText(0x41, false), "A");
  EXPECT_EQ(CodepointToText(0x1F600, false), "😀");
  EXPECT_EQ(CodepointToText(-1, false), " ");
  EXPECT_EQ(CodepointToText(0x110000, false), "");
  EXPECT_EQ(CodepointToText(0xF041, true), "A");
  EXPECT_EQ(CodepointToText(0xF020, true), " ");
  EXPECT_EQ(CodepointToText(0xF07F, true), "");
  EXPECT_EQ(CodepointToText(0x41, true), "");
}

// A selection's storage is held by the step of its domain. A glyph's code
// points (the cmap's characters) spend what an import admitted to the
// mappings; any other selection (a template's characters) is held by the
// character ranges, which admit nothing: its bytes are the operation's,
// judged against the input's own bound beside that admission. Either way
// the holding is what the storage is, while it lives, and nothing after.
TEST(CharacterSelection, TheStorageIsHeldByTheStepOfItsDomain) {
  constexpr int64_t kMB = 1 << 20;
  const struct {
    const char* What;
    TWorkStep HeldBy;
    bool Refused;  // 4 MB more of another step pass the bound
  } kCases[] = {{"a glyph's code points", TWorkStep::CmapMappings, false},
                {"a template's characters", TWorkStep::CharacterRanges, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    // A 0-byte input: a bound of a few megabytes, and 64 admitted to the
    // mappings.
    const TWorkMeter work("font", 0);
    TWorkMeter::Admit(wkIndexEntry, 0, 64 * kMB, TWorkStep::CmapMappings);
    std::string refusal;
    {
      auto selection = c.HeldBy == TWorkStep::CharacterRanges ? std::make_unique<TCharacterSelection>()
                                                              : std::make_unique<TCharacterSelection>(c.HeldBy);
      selection->AssignCharactersEx("$0-$FFFFF");
      const auto storage = static_cast<int64_t>(selection->Items().capacity() * sizeof(int32_t));
      ASSERT_GT(storage, 3 * kMB);
      EXPECT_EQ(work.HeldMemory(c.HeldBy), storage);
      refusal = testing_support::RefusalOfBlock(TWorkStep::LayoutObjects, 4 * kMB);
    }
    EXPECT_EQ(refusal, c.Refused ? "The font needs more memory than its size allows (layout objects)" : "not refused");
    EXPECT_EQ(work.HeldMemory(c.HeldBy), 0);
  }
}

// Removing duplicates keeps the list's own storage (its holding says what
// that is), whether any value went or not.
TEST(CharacterSelection, RemovingDuplicatesKeepsTheStorageItsHoldingHolds) {
  for (const bool withDuplicates : {false, true}) {
    SCOPED_TRACE(withDuplicates ? "a duplicate removed" : "none removed");
    const TWorkMeter work("font", 0);
    TCharacterSelection selection(TWorkStep::CmapMappings);
    selection.AssignCharactersEx("$0-$FFFF");
    selection.Clear();
    selection.AddRange({66, 65});
    if (withDuplicates) selection.Add(66);
    EXPECT_EQ(selection.RemoveDuplicates(), withDuplicates ? 1 : 0);
    EXPECT_EQ(selection.Items(), (std::vector<int32_t>{66, 65}));
    EXPECT_EQ(work.HeldMemory(TWorkStep::CmapMappings),
              static_cast<int64_t>(selection.Items().capacity() * sizeof(int32_t)));
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
