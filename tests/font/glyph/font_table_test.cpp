/*
 * Checks how font tables keep their bytes and how warnings travel from a reader to the person who
 * sees them. The table tests fill a stream, pass it through load, save, copy or assign, and
 * compare the raw bytes afterwards. The collector tests send warnings through static calls, so
 * what receives them is shared state: a hook set by the test, and the innermost scope living on
 * the calling thread. A scope writes into a warning list, and the last test checks how such a list
 * turns its entries into lines.
 */
#include "font/glyph/font_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "font/glyph/warning_collector.h"
#include "rtl/exception.h"
#include "translation/language_file.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Copies the whole buffer from its start, whatever the stream's position, so a check never moves
// the stream it looks at.
std::vector<uint8_t> BytesOf(TMemoryStream& aStream) {
  return std::vector<uint8_t>(aStream.Memory(), aStream.Memory() + aStream.Size());
}

// Replaces the old content and leaves the position behind the last byte. A test that reads from a
// chosen place must set the position after this call.
void Fill(TMemoryStream& aStream, const std::vector<uint8_t>& aBytes) {
  aStream.Clear();
  aStream.WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
}

TEST(FontTable, KeepsAtMostFourCharactersOfTheTag) {
  EXPECT_EQ(TStreamTable("name").TableTag(), TTag("name"));
  EXPECT_EQ(TStreamTable("namesake").TableTag(), TTag("name"));
  // A short tag keeps its own length here: "cvt" has 3 characters and is not padded to 4.
  EXPECT_EQ(TStreamTable("cvt").TableTag().Length(), 3);
}

TEST(FontTable, BaseClassLoadAndSaveAreAbstract) {
  TFontTable table("abcd");
  TMemoryStream stream;
  EXPECT_THROW(table.LoadFromStream(stream), EAbstractError);
  EXPECT_THROW(table.SaveToStream(stream), EAbstractError);
  // The base class does not count as empty even though it can neither load nor save anything.
  EXPECT_FALSE(table.IsEmpty());
}

TEST(FontTable, AssignAndEqualsGoThroughTheSavedBytes) {
  TStreamTable source("DSIG");
  TStreamTable target("DSIG");
  Fill(source.MemoryStream(), {1, 2, 3, 4});
  Fill(target.MemoryStream(), {9});
  EXPECT_FALSE(target.Equals(&source));

  target.Assign(source);
  EXPECT_EQ(BytesOf(target.MemoryStream()), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_TRUE(target.Equals(&source));

  // The first four bytes still agree with the source, so only a comparison that includes the
  // length sees the fifth one.
  Fill(target.MemoryStream(), {1, 2, 3, 4, 5});
  EXPECT_FALSE(target.Equals(&source));
  EXPECT_FALSE(target.Equals(nullptr));
}

TEST(StreamTable, LoadsTheWholeStreamAndSavesAtThePosition) {
  TMemoryStream source;
  Fill(source, {10, 11, 12});
  TStreamTable table("abcd");
  table.LoadFromStream(source);  // the source is at its end: loading starts from its beginning
  EXPECT_EQ(BytesOf(table.MemoryStream()), (std::vector<uint8_t>{10, 11, 12}));

  TMemoryStream target;
  Fill(target, {0xEE, 0xEE});
  // Writing starts at offset 1: the first 0xEE stays, the second is overwritten, and the stream
  // grows from 2 to 4 bytes.
  target.SetPosition(1);
  table.SaveToStream(target);
  EXPECT_EQ(BytesOf(target), (std::vector<uint8_t>{0xEE, 10, 11, 12}));

  table.Clear();
  EXPECT_EQ(table.MemoryStream().Size(), 0);
}

TEST(StreamTable, CopyFromTakesTheCountFromThePositionOrTheWholeStream) {
  TMemoryStream source;
  Fill(source, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  TStreamTable table("abcd");
  // Six old bytes, more than the four copied next, so a copy that only overwrote the front would
  // leave two of them behind.
  Fill(table.MemoryStream(), {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA});

  source.SetPosition(3);
  table.CopyFrom(source, 4);
  EXPECT_EQ(BytesOf(table.MemoryStream()), (std::vector<uint8_t>{3, 4, 5, 6}));

  // At the end nothing is left to read, yet a count of 0 means the whole stream, so all 10 bytes
  // must arrive.
  source.SetPosition(source.Size());
  table.CopyFrom(source, 0);
  EXPECT_EQ(table.MemoryStream().Size(), 10);
  EXPECT_EQ(BytesOf(table.MemoryStream()), BytesOf(source));

  // From position 8 only 2 of the 10 bytes remain. Asking for 5 must raise rather than deliver a
  // short copy.
  source.SetPosition(8);
  EXPECT_THROW(table.CopyFrom(source, 5), EReadError);
}

// The collector keeps no list of its own: the warnings reach the hook and
// the list of the thread's scope. A format that does not fit its arguments
// gives the format's text and never raises into the reader, with or without
// anyone receiving the warning.
TEST(WarningCollector, FormatsEveryWarningAndNeverRaises) {
  std::vector<std::string> seen;
  // The hook holds a reference to the local vector, so it has to be taken out again before this
  // test returns.
  TWarningCollector::SetTestHook([&](const std::string& aMessage) { seen.push_back(aMessage); });
  TWarningCollector::AddFmt("%d", {5});
  TWarningCollector::Add("fixed text");
  EXPECT_NO_THROW(TWarningCollector::AddFmt("%d tables", {"five"}));
  // No scope is open here, so the list stays empty although the hook has received all three
  // warnings.
  EXPECT_EQ(TWarningCollector::Warnings().Count(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"5", "fixed text", "%d tables"}));

  // With the hook gone and no scope open, nobody receives warnings, and a bad format must still
  // not raise.
  TWarningCollector::SetTestHook(nullptr);
  EXPECT_FALSE(TWarningCollector::Received());
  EXPECT_NO_THROW(TWarningCollector::AddFmt("%d", {"five"}));
  TWarningList list;
  {
    const TWarningScope scope(list);
    EXPECT_TRUE(TWarningCollector::Received());
    // The format wants two arguments and gets one. The whole format text is kept, not a
    // half-filled "one and %d".
    EXPECT_NO_THROW(TWarningCollector::AddFmt("%s and %d", {"one"}));
  }
  EXPECT_EQ(list.Lines(), std::vector<std::string>{"%s and %d"});
  TWarningCollector::Clear();
  TWarningCollector::Add("unseen");
  EXPECT_EQ(TWarningCollector::Warnings().Count(), 0);
  // Still the three from the start: nothing given after the hook was removed may reach it.
  EXPECT_EQ(seen.size(), 3u);
}

// A scope gathers what its own thread gives while it lasts; a scope inside
// it takes its warnings for itself; another thread's warnings stay out.
TEST(WarningCollector, AScopeGathersTheWarningsOfItsThreadWhileItLasts) {
  TWarningCollector::Add("before");
  TWarningList outer;
  TWarningList inner;
  {
    const TWarningScope scope(outer);
    TWarningCollector::Add("first");
    {
      const TWarningScope nested(inner);
      TWarningCollector::AddFmt("nested %d", {1});
    }
    // The new thread has no scope of its own, although one is open on the thread that started it.
    // Joining at once keeps the order of the warnings fixed.
    std::thread([] {
      EXPECT_FALSE(TWarningCollector::Received());
      TWarningCollector::Add("elsewhere");
    }).join();
    TWarningCollector::Add("second");
  }
  TWarningCollector::Add("after");
  EXPECT_EQ(outer.Lines(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(inner.Lines(), std::vector<std::string>{"nested 1"});
}

// A kind has two texts: the first names a single item, the second takes the number of items and
// then their joined names.
const TSnippetRec kTestCellOne{"Test.CellOne", "The cell of %s gave no glyph."};
const TSnippetRec kTestCellMany{"Test.CellMany", "%d cells gave no glyph: %s"};
const TWarningKind kTestCell{&kTestCellOne, &kTestCellMany};
const TSnippetRec kTestTableOne{"Test.TableOne", "Table %s left out."};
const TSnippetRec kTestTableMany{"Test.TableMany", "%d tables left out: %s"};
const TWarningKind kTestTable{&kTestTableOne, &kTestTableMany};
// The cell kind once more, as another unit would declare it.
const TSnippetRec kTestCellOneAgain{"Test.CellOne", "The cell of %s gave no glyph."};
// Its first text lies at another address but has the same content, so merging by the address of
// the kind or of its texts would split one kind into two lines.
const TWarningKind kTestCellAgain{&kTestCellOneAgain, &kTestCellMany};

// Warnings given through the collector, as the readers give them.
void GiveWarnings(TWarningList& aList, const std::function<void()>& aGive) {
  // The scope ends when this function returns, so the list receives exactly what the callback
  // gives on this thread.
  const TWarningScope scope(aList);
  aGive();
}

// What the person is shown: a text given again once, the warnings of a kind
// (known by its format) merged into one line, naming the items of a kind
// that has them, in the order the lines first came; at most 20 lines and 20
// items a line, the rest counted.
TEST(WarningList, MergesKindsIntoOneLineAndCountsWhatItLeavesOut) {
  struct TCase {
    const char* Name;
    std::function<void(TWarningList&)> Fill;
    std::vector<std::string> Lines;
  };
  // The expected lines of the last case: "warning 0" to "warning 19", then one line that counts
  // the rest.
  std::vector<std::string> twentyAndTheRest;
  for (int i = 0; i < 20; ++i) twentyAndTheRest.push_back("warning " + std::to_string(i));
  // warning 20, 21 and 22 and the cell found no line.
  twentyAndTheRest.push_back("4 more warning(s) are not shown.");
  const std::vector<TCase> cases = {
      {"nothing", [](TWarningList&) {}, {}},
      {"repeats and kinds",
       [](TWarningList& aList) {
         // The cell line keeps the place of its first item, although its second item comes after
         // the table warning.
         aList.AddItem(kTestCell, "g");
         aList.Add("The MATH table is left out: it is empty");
         aList.AddItem(kTestTable, "cvt");
         aList.AddItem(kTestCell, "&");
         aList.Add("The MATH table is left out: it is empty");
       },
       {"2 cells gave no glyph: g, &", "The MATH table is left out: it is empty", "Table cvt left out."}},
      {"one kind with items, declared twice",
       [](TWarningList& aList) {
         aList.AddItem(kTestCell, "g");
         aList.AddItem(kTestCellAgain, "&");
       },
       {"2 cells gave no glyph: g, &"}},
      {"one kind without items, given in a loop",
       [](TWarningList& aList) {
         GiveWarnings(aList, [] {
           // Five calls give three different texts. The first is shown and the other two are
           // counted; the repeated 3 and 5 add nothing.
           for (const int32_t glyph : {3, 5, 3, 5, 8}) TWarningCollector::AddFmt("Glyph %d has no outline", {glyph});
         });
       },
       {"Glyph 3 has no outline (and 2 more like it)"}},
      {"one fixed text given again",
       [](TWarningList& aList) {
         GiveWarnings(aList, [] {
           for (int i = 0; i < 3; ++i) TWarningCollector::Add("no flagXYValues");
         });
       },
       {"no flagXYValues"}},
      {"different kinds",
       [](TWarningList& aList) {
         GiveWarnings(aList, [] {
           TWarningCollector::AddFmt("Glyph %d has no outline", {3});
           TWarningCollector::AddFmt("Glyph %d has no name", {3});
           // It reads like the first warning but was given as fixed text, so its format differs
           // and it stays a line of its own.
           TWarningCollector::Add("Glyph 4 has no outline");
         });
       },
       {"Glyph 3 has no outline", "Glyph 3 has no name", "Glyph 4 has no outline"}},
      {"mixed",
       [](TWarningList& aList) {
         GiveWarnings(aList, [] {
           TWarningCollector::AddFmt("The %s table is left out: %s", {"MATH", "it is empty"});
           // This form also takes the finished sentence. Once a second item of the kind arrives,
           // the line is built from the item names instead.
           TWarningCollector::AddItem(kTestCell, "g", "The cell of g gave no glyph.");
           TWarningCollector::Add("no flagXYValues");
           TWarningCollector::AddFmt("The %s table is left out: %s", {"JSTF", "it is damaged"});
           TWarningCollector::AddItem(kTestTable, "cvt", "Table cvt left out.");
           TWarningCollector::AddItem(kTestCellAgain, "h", "The cell of h gave no glyph.");
           TWarningCollector::Add("no flagXYValues");
         });
       },
       {"The MATH table is left out: it is empty (and 1 more like it)", "2 cells gave no glyph: g, h",
        "no flagXYValues", "Table cvt left out."}},
      {"too many items",
       [](TWarningList& aList) {
         // 26 letters: a to t are the 20 named items, u to z the 6 that are only counted.
         for (char c = 'a'; c <= 'z'; ++c) aList.AddItem(kTestCell, std::string(1, c));
       },
       {"26 cells gave no glyph: a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t and 6 more"}},
      {"too many lines",
       [](TWarningList& aList) {
         // i % 23 gives 0 to 22 and then 0 and 1 again, so 23 different lines. With the cell line
         // that makes 24, of which 20 are shown and 4 counted.
         for (int i = 0; i < 25; ++i) aList.Add("warning " + std::to_string(i % 23));
         aList.AddItem(kTestCell, "g");
       },
       twentyAndTheRest},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWarningList list;
    c.Fill(list);
    EXPECT_EQ(list.Lines(), c.Lines);
    // A list is empty exactly when it has no lines to show.
    EXPECT_EQ(list.Empty(), c.Lines.empty());
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
