// The table list (sorted by tag, one table per tag, the preferred data order)
// and the sfnt it writes: offset table, records, padding, checksums and the
// head adjustment.
#include "font/files/export/font_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "font/files/tables/header_tables.h"
#include "table_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

using table_testing::ValueAt;

// A raw table whose emptiness the test decides and whose freeing it sees.
class TTestTable : public TStreamTable {
 public:
  // aEmpty is independent of aBytes, so a table with data can still call itself empty. aFreed is
  // not owned and has to outlive the table, since the destructor counts through it.
  TTestTable(const TTag& aTag, const std::string& aBytes, bool aEmpty = false, int* aFreed = nullptr)
      : TStreamTable(aTag), fEmpty(aEmpty), fFreed(aFreed) {
    MemoryStream().WriteBuffer(aBytes);
  }
  ~TTestTable() override {
    if (fFreed) ++*fFreed;
  }
  bool IsEmpty() override { return fEmpty; }

 private:
  bool fEmpty;
  int* fFreed;
};

// The default of four bytes needs no padding, so such a table adds exactly 20 bytes to a font: 16
// for its record and 4 of data.
std::unique_ptr<TFontTable> Table(const TTag& aTag, const std::string& aBytes = "abcd") {
  return std::make_unique<TTestTable>(aTag, aBytes);
}

std::vector<std::string> Tags(const TFontTables& aTables) {
  std::vector<std::string> tags;
  for (int32_t i = 0; i < aTables.Count(); ++i) tags.push_back(TagToString(aTables.Get(i)->TableTag()));
  return tags;
}

std::string Written(TFontTables& aTables, const TStringList& aOrder = {}, const TSfntWriteEvents& aEvents = {}) {
  TMemoryStream stream;
  WriteSfnt(stream, aTables, kSfntVersionTrueType, aOrder, aEvents);
  // Patching the head adjustment means going back in the stream; the writer has to leave the
  // position at the end again.
  EXPECT_EQ(stream.Position(), stream.Size());
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

struct TRecord {
  std::string Tag;
  uint32_t Checksum, Offset, Length;
};

TRecord Record(const std::string& aFont, int aIndex) {
  // The offset table takes 12 bytes and each record 16, so record 2 starts at 12 + 32 = 44. Inside
  // it, tag, checksum, offset and length take four bytes each. The index follows the directory,
  // which is in tag order, not the order of the data.
  const size_t at = 12 + 16 * static_cast<size_t>(aIndex);
  return {aFont.substr(at, 4), ValueAt(aFont, at + 4, 4), ValueAt(aFont, at + 8, 4), ValueAt(aFont, at + 12, 4)};
}

// Adds up 32-bit words and lets the sum wrap. One to three bytes at the end would be ignored, so
// callers pass data that is already padded to a multiple of four.
uint32_t Checksum(const std::string& aBytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= aBytes.size(); i += 4) sum += ValueAt(aBytes, i, 4);
  return sum;
}

TEST(FontTables, KeepsTagOrderAndOneTablePerTag) {
  std::vector<std::string> adds = {"glyf", "OS/2", "cmap", "GSUB"};
  // next_permutation stops after the last order in sorting sequence, so only a sorted start runs
  // through all 24 orders of the four tags.
  std::sort(adds.begin(), adds.end());
  do {
    TFontTables tables;
    for (const std::string& tag : adds) tables.Add(Table(std::string_view(tag)));
    // Tags compare by byte value, which puts capitals before small letters: "OS/2" comes before
    // "cmap".
    EXPECT_EQ(Tags(tables), (std::vector<std::string>{"GSUB", "OS/2", "cmap", "glyf"}));
  } while (std::next_permutation(adds.begin(), adds.end()));

  TFontTables tables;
  tables.Add(Table("cmap"));
  tables.Add(Table("cvt"));
  // Remembered to show that the refused second cmap did not replace the first.
  TFontTable* cmap = tables.Get(0);
  try {
    tables.Add(Table("cmap"));
    FAIL() << "a second cmap was added";
  } catch (const FontException& e) {
    EXPECT_STREQ(e.what(), "Table cmap already exists!");
  }
  EXPECT_EQ(tables.Count(), 2);
  EXPECT_EQ(tables.Get(0), cmap);
  // Tags match after blank padding.
  EXPECT_THROW(tables.Add(Table("cvt ")), FontException);
  // The table was added as "cvt" and is found as "cvt ".
  EXPECT_EQ(tables.TableByName("cvt "), tables.Get(1));
  // An unknown tag is an ordinary answer and gives null, while an index past the end throws.
  EXPECT_EQ(tables.TableByName("glyf"), nullptr);
  EXPECT_THROW(tables.Get(2), EListError);
}

TEST(FontTables, RemovingTablesFreesOnlyWhatGoes) {
  int freed = 0;
  TFontTables tables;
  tables.Add(std::make_unique<TTestTable>("COLR", "", true, &freed));
  tables.Add(std::make_unique<TTestTable>("CPAL", "x", false, &freed));
  tables.Add(std::make_unique<TTestTable>("SVG ", "", true, &freed));
  tables.Add(std::make_unique<TTestTable>("head", "y", false, &freed));
  // Fills the preferred order from the tables now in the list. Every later removal has to shorten
  // that order as well, or it would still name a table that is gone.
  tables.InitialisePreferredTableOffsetOrder({});
  tables.RemoveEmptyTables();
  // COLR and SVG call themselves empty and are freed; CPAL and head stay.
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(Tags(tables), (std::vector<std::string>{"CPAL", "head"}));
  // The order never keeps a table the list no longer holds.
  EXPECT_EQ(tables.PreferredTableOffsetOrder.Count(), 2);

  // Extracting hands the ownership to the caller, so the count stays at 2 while the table lives on
  // here. DeleteTableByName frees its table and brings the count to 3.
  std::unique_ptr<TFontTable> extracted = tables.ExtractTableByName("head");
  ASSERT_NE(extracted, nullptr);
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(tables.ExtractTableByName("head"), nullptr);
  tables.DeleteTableByName("CPAL");
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(tables.Count(), 0);
  EXPECT_EQ(tables.PreferredTableOffsetOrder.Count(), 0);
}

TEST(FontTables, OffsetTableHoldsTheBinarySearchHeader) {
  struct TCase {
    int Tables;
    uint32_t SearchRange, EntrySelector, RangeShift;
  };
  // SearchRange is 16 times the largest power of two not above the table count, EntrySelector is
  // that power's exponent, and RangeShift is the rest. For 9 tables: 8 * 16 = 128, exponent 3, 9 *
  // 16 - 128 = 16. No tables have no such power, and all three fields are 0.
  for (const TCase& c : {TCase{0, 0, 0, 0}, TCase{1, 16, 0, 0}, TCase{9, 128, 3, 16}, TCase{16, 256, 4, 0}}) {
    TFontTables tables;
    // The letter makes the tags TAxx, TBxx and so on, as the list refuses a tag it already holds.
    for (int i = 0; i < c.Tables; ++i) tables.Add(Table(std::string_view(std::string("T") + static_cast<char>('A' + i) + "xx")));
    const std::string font = Written(tables);
    EXPECT_EQ(ValueAt(font, 0, 4), kSfntVersionTrueType);
    EXPECT_EQ(ValueAt(font, 4, 2), static_cast<uint32_t>(c.Tables));
    EXPECT_EQ(ValueAt(font, 6, 2), c.SearchRange) << c.Tables;
    EXPECT_EQ(ValueAt(font, 8, 2), c.EntrySelector) << c.Tables;
    EXPECT_EQ(ValueAt(font, 10, 2), c.RangeShift) << c.Tables;
    EXPECT_EQ(font.size(), 12u + 20u * static_cast<size_t>(c.Tables));
  }
}

TEST(FontTables, PadsEachTableAndPatchesTheHeadAdjustment) {
  TFontTables tables;
  // Four 32-bit words and one 16-bit word make 18 bytes, which pad to 20. The third word, at
  // offset 8, is the adjustment field and starts with an outdated value.
  tables.Add(Table("head", table_testing::Bytes({table_testing::U32(0x00010000), table_testing::U32(0x00005000),
                                                  table_testing::U32(0x12345678), table_testing::U32(0x5F0F3CF5),
                                                  table_testing::U16(3)})));
  tables.Add(Table("aaaa", "12345"));
  tables.Add(Table("bbbb", "xyz!"));
  // The built-in order puts head first; aaaa and bbbb follow in tag order.
  const std::string font = Written(tables, BuiltInTableOffsetOrder(false));
  const int64_t dataStart = 12 + 16 * 3;

  // The directory is in tag order, so head has record 2 although its data comes first.
  const TRecord head = Record(font, 2);
  const TRecord five = Record(font, 0);
  const TRecord four = Record(font, 1);
  EXPECT_EQ(head.Tag, "head");
  EXPECT_EQ(head.Offset, dataStart);
  EXPECT_EQ(head.Length, 18u);
  EXPECT_EQ(five.Tag, "aaaa");
  // The data starts at 12 + 16 * 3 = 60. The head's 18 bytes take 20, so aaaa begins at 80; its 5
  // bytes take 8, so bbbb begins at 88 and the font ends at 92. The records keep the unpadded
  // lengths, while the checksums include the zero padding.
  EXPECT_EQ(five.Offset, head.Offset + 20);
  EXPECT_EQ(five.Length, 5u);
  EXPECT_EQ(font.substr(five.Offset, 8), std::string("12345\0\0\0", 8));
  EXPECT_EQ(five.Checksum, Checksum(std::string("12345\0\0\0", 8)));
  EXPECT_EQ(four.Offset, five.Offset + 8);
  EXPECT_EQ(font.size(), four.Offset + 4);

  // The old adjustment of a loaded head plays no part: the record's checksum
  // is taken over a zero there, and the font sums to the magic number.
  std::string headData = font.substr(head.Offset, 20);
  const uint32_t adjustment = ValueAt(headData, 8, 4);
  EXPECT_NE(adjustment, 0x12345678u);
  headData.replace(8, 4, std::string(4, '\0'));
  EXPECT_EQ(head.Checksum, Checksum(headData));
  // The sum includes the patched adjustment, which is what brings the whole file to the magic
  // number.
  EXPECT_EQ(Checksum(font), kChecksumMagic);
}

TEST(FontTables, TheHeadObjectKeepsTheAdjustment) {
  TFontTables tables;
  auto head = std::make_unique<TTableHead>();
  head->CheckSumAdjustment = 0x12345678;
  // The list takes over the head, so this pointer only watches it and is good as long as tables
  // lives.
  TTableHead* object = head.get();
  tables.Add(std::move(head));
  tables.Add(Table("glyf", "123456"));
  const std::string font = Written(tables);
  // Without a preferred order both directory and data are in tag order: glyf is record 0 and head
  // record 1.
  const TRecord record = Record(font, 1);
  // The writer puts the computed value into the object as well as into the stream, replacing the
  // 0x12345678 set above.
  EXPECT_EQ(object->CheckSumAdjustment, ValueAt(font, record.Offset + 8, 4));
  EXPECT_EQ(Checksum(font), kChecksumMagic);
}

TEST(FontTables, AHeadTooShortForTheFieldIsLeftAlone) {
  TFontTables tables;
  // The adjustment field covers bytes 8 to 11, but this head has only 10. Patching it would
  // overwrite "IJ" and the two padding bytes.
  tables.Add(Table("head", "ABCDEFGHIJ"));
  // Its data directly follows the padded head, so anything written past the head would show here.
  tables.Add(Table("hhea", "0123456789abcdef"));
  const std::string font = Written(tables, BuiltInTableOffsetOrder(false));
  const TRecord head = Record(font, 0);
  const TRecord hhea = Record(font, 1);
  EXPECT_EQ(font.substr(head.Offset, 12), std::string("ABCDEFGHIJ\0\0", 12));
  EXPECT_EQ(font.substr(hhea.Offset, 16), "0123456789abcdef");
}

TEST(FontTables, DataFollowsThePreferredOrderAndTheDirectoryStaysInTagOrder) {
  const fs::path dir = fs::path(::testing::TempDir()) / "table_order";
  fs::create_directories(dir);
  auto build = [](TFontTables& aTables) {
    for (const char* tag : {"post", "OS/2", "head", "glyf", "cmap", "cvt "}) aTables.Add(Table(tag));
  };
  // Recovers the order of the data by sorting the records by offset. Every table holds four bytes,
  // so no two offsets are equal and the tag never decides.
  auto dataOrder = [](const std::string& aFont) {
    std::vector<std::pair<uint32_t, std::string>> byOffset;
    for (int i = 0; i < 6; ++i) byOffset.emplace_back(Record(aFont, i).Offset, Record(aFont, i).Tag);
    std::sort(byOffset.begin(), byOffset.end());
    std::vector<std::string> tags;
    for (const auto& item : byOffset) tags.push_back(item.second);
    return tags;
  };
  const std::vector<std::string> directory = {"OS/2", "cmap", "cvt ", "glyf", "head", "post"};

  // A byte-order mark, CR LF, a comment and an empty line; "cvt" stands for
  // "cvt " and "head" given twice places head once.
  const std::string orderFile = (dir / "TableOffsetOrder.txt").string();
  const std::string text = "\xEF\xBB\xBF;comment\r\nglyf\r\nhead\r\n\r\nhead\r\n";
  SaveToFileAtomically(orderFile, text.data(), text.size());
  const TStringList order = ReadPreferredTableOffsetOrder(dir.string(), false);
  // The reader drops the byte-order mark, the comment and the line ends, but keeps the empty line
  // as a tag of four blanks and the repeated head. The writer has to cope with both: no table
  // carries the blank tag.
  EXPECT_EQ(order.Strings(), (std::vector<std::string>{"glyf", "head", "    ", "head"}));
  {
    TFontTables tables;
    build(tables);
    const std::string font = Written(tables, order);
    // The tables the file names come first, and those it leaves out follow in tag order.
    EXPECT_EQ(dataOrder(font), (std::vector<std::string>{"glyf", "head", "OS/2", "cmap", "cvt ", "post"}));
    std::vector<std::string> records;
    for (int i = 0; i < 6; ++i) records.push_back(Record(font, i).Tag);
    EXPECT_EQ(records, directory);
  }

  // Without a file: the built-in order of the outline format.
  fs::remove(orderFile);
  // The second argument selects the order for CFF outlines; with no file in the folder each call
  // returns its built-in list.
  EXPECT_EQ(ReadPreferredTableOffsetOrder(dir.string(), false).Count(), 20);
  EXPECT_EQ(ReadPreferredTableOffsetOrder(dir.string(), true).Count(), 16);
  TFontTables tables;
  build(tables);
  EXPECT_EQ(dataOrder(Written(tables, ReadPreferredTableOffsetOrder(dir.string(), false))),
            (std::vector<std::string>{"head", "OS/2", "cmap", "cvt ", "glyf", "post"}));
  // The CFF file is a file of its own.
  const std::string cffText = "post\n";
  SaveToFileAtomically((dir / "TableOffsetOrderCFF.txt").string(), cffText.data(), cffText.size());
  EXPECT_EQ(ReadPreferredTableOffsetOrder(dir.string(), true).Strings(), (std::vector<std::string>{"post"}));
  // The CFF file is present now, yet the TrueType order still falls back to its 20 built-in
  // entries.
  EXPECT_EQ(ReadPreferredTableOffsetOrder(dir.string(), false).Count(), 20);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

TEST(FontTables, WritingReportsProgressAndChecksForAbort) {
  TFontTables tables;
  for (const char* tag : {"head", "hhea", "maxp", "name"}) tables.Add(Table(tag));
  std::vector<std::string> reports;
  int checks = 0;
  TSfntWriteEvents events;
  events.CheckAbort = [&] { ++checks; };
  events.Progress = [&](int32_t aPercentage, const std::optional<std::string>& aActivity) {
    reports.push_back(std::to_string(aPercentage) + (aActivity ? " " + *aActivity : ""));
  };
  // With an empty order the four tables are written in tag order. Only the report that opens the
  // table writing carries an activity text; the others pass a percentage alone.
  Written(tables, {}, events);
  EXPECT_EQ(reports, (std::vector<std::string>{"67", "68", "69", "70", "71 Export font data", "71", "73", "75", "78",
                                               "80", "81", "90"}));
  // Offset table, order, table writing, each of the 4 tables, adjustment.
  EXPECT_EQ(checks, 8);

  // An abort before the third table stops the writing there.
  int tablesSeen = 0;
  events.CheckAbort = [&] {
    // The count includes the three checks made before any table. Checks 4, 5 and 6 belong to the
    // first three tables, so the sixth throws before the third one is written. WriteSfnt lets the
    // exception through to its caller.
    if (++tablesSeen == 6) throw std::runtime_error("aborted");
  };
  TMemoryStream stream;
  EXPECT_THROW(WriteSfnt(stream, tables, kSfntVersionTrueType, {}, events), std::runtime_error);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
